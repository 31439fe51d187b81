/*
 * Checks how wording about a Mac and shortcut symbols changes with the desktop kind. The table
 * tests run every case for both kinds: practice must give the text back unchanged, thisComputer
 * must give the second column. The last test ties each kind to its raw word, in both directions.
 */
#include "ToviPlatform/Text/DesktopWords.h"

#include <gtest/gtest.h>

namespace {

using ToviPlatform::DesktopKind;
namespace W = ToviPlatform::DesktopWords;

TEST(DesktopWords, NameTheComputerTheAgentWorksOn) {
    struct Case {
        const char* text;
        const char* onThisComputer;
    };
    // Only the whole word Mac changes: "this Mac's" becomes "this computer's", while Macintosh and
    // MacBook stay. The capital in "Your" or "This" is kept.
    const Case cases[] = {
        {"Lanternfly uses your Mac for you.", "Lanternfly uses your computer for you."},
        {"To hear you. Speech stays on this Mac.", "To hear you. Speech stays on this computer."},
        {"On this Mac · qwen3-vl", "On this computer · qwen3-vl"},
        {"Your Mac, this Mac's files and This Mac", "Your computer, this computer's files and This computer"},
        {"Macintosh and MacBook stay", "Macintosh and MacBook stay"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(W::worded(c.text, DesktopKind::practice), c.text) << "the practice desktop is a simulated Mac";
        EXPECT_EQ(W::worded(c.text, DesktopKind::thisComputer), c.onThisComputer);
    }
}

TEST(DesktopWords, ShowShortcutsWithThisKeyboardsKeys) {
    struct Case {
        const char* text;
        const char* onThisComputer;
    };
    // Shift is expected before Super even when ⌘ is written first, and pluses between keys are
    // separators, whereas the plus in "⌃+" is the key itself, hence "Ctrl++". Modifiers with no
    // key after them stay as symbols.
    const Case cases[] = {
        {"⌃Space", "Ctrl+Space"},
        {"⌃⌥.", "Ctrl+Alt+."},
        {"⌥Space", "Alt+Space"},
        {"⇧⌘4", "Shift+Super+4"},
        {"⌘ + ⇧ + Z", "Shift+Super+Z"},
        {"⌃+", "Ctrl++"},
        {"F5", "F5"},
        {"", ""},
        {"⌃⌥", "⌃⌥"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(W::shortcutShown(c.text, DesktopKind::practice), c.text);
        EXPECT_EQ(W::shortcutShown(c.text, DesktopKind::thisComputer), c.onThisComputer) << c.text;
    }
    using M = ToviPlatform::ShortcutText::Modifier;
    EXPECT_EQ(W::modifierShown(M::option, DesktopKind::practice), "⌥");
    EXPECT_EQ(W::modifierShown(M::option, DesktopKind::thisComputer), "Alt");
}

TEST(DesktopWords, NameTheSymbolsInASentence) {
    struct Case {
        const char* text;
        const char* onThisComputer;
    };
    // Here modifiers are named even without a key. The period after a lone ⌥ ends the sentence and
    // gives "Alt.", but after ⌃⌥ it counts as the key and gives "Ctrl+Alt+.".
    const Case cases[] = {
        {"Add ⌃, ⌥ or ⌘", "Add Ctrl, Alt or Super"},
        {"⌘Q is used by every app. Add ⌃ or ⌥.", "Super+Q is used by every app. Add Ctrl or Alt."},
        {"Press ⌃⌥. to stop", "Press Ctrl+Alt+. to stop"},
        {"Hold ⌃Space to talk.", "Hold Ctrl+Space to talk."},
        {"⌃⌥…", "Ctrl+Alt+…"},
        {"no symbols here", "no symbols here"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(W::glyphsNamed(c.text, DesktopKind::practice), c.text);
        EXPECT_EQ(W::glyphsNamed(c.text, DesktopKind::thisComputer), c.onThisComputer) << c.text;
    }
}

TEST(DesktopWords, KindsAreTheWordsOfTheDesktopOption) {
    EXPECT_EQ(ToviPlatform::rawValue(DesktopKind::practice), "practice");
    EXPECT_EQ(ToviPlatform::rawValue(DesktopKind::thisComputer), "this");
    // Reading back a kind's own raw word must return that kind, so the two mappings have to change
    // together.
    for (const auto kind : {DesktopKind::practice, DesktopKind::thisComputer})
        EXPECT_EQ(ToviPlatform::desktopKindFromRaw(ToviPlatform::rawValue(kind)), kind);
    // An unknown word gives no kind rather than a default one.
    EXPECT_EQ(ToviPlatform::desktopKindFromRaw("mac"), std::nullopt);
}

}  // namespace
