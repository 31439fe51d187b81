/*
 * Pins down how a shortcut is judged, written, read and spoken. A key press goes to outcome, which
 * names the key and answers with Set, Reserved, NeedsModifier, Clear or Cancel; apply then moves a
 * Recording by that answer. Between the stored text and its parts, display writes modifiers and
 * key as one text and parse splits such a text again.
 */
#include <gtest/gtest.h>

#include "ToviUI/Settings/ShortcutFormat.h"

namespace ToviUI {
namespace {

namespace F = ShortcutFormat;
using M = ShortcutModifiers;

constexpr M none{};
constexpr M ctrl{M::control};
constexpr M opt{M::option};
constexpr M shift{M::shift};
constexpr M cmd{M::command};
// Modifiers are bits joined with |, so the order they are written in here has no effect on the
// order of the symbols shown.
constexpr M shiftCmd{M::shift | M::command};
constexpr M ctrlCmd{M::control | M::command};
constexpr M ctrlOpt{M::control | M::option};

struct Press {
    const char* name;
    std::uint16_t keyCode;
    // Empty when the press typed nothing, as with function keys; then only the key code can name
    // the key.
    std::optional<std::string_view> characters;
    M modifiers;
    F::Outcome outcome;
};

// A std::string, so that a literal such as "⌘K" can be joined to it with +.
const std::string everyApp = " is used by every app. Add ⌃ or ⌥.";

// Escape and Delete steer the recorder only when pressed bare. With a modifier they are judged
// like other keys: ⇧ is not enough, while ⌃Escape becomes the shortcut ⌃⎋.
TEST(ShortcutFormat, JudgesKeyPresses) {
    // The modifier rule needs ⌃, ⌥ or ⌘, except for function keys, which may stand alone or with
    // ⇧. A key without a name also ends in NeedsModifier, even with ⌃ held, as code 200 shows.
    // Reserved combinations match exactly: ⌘K is refused but ⌃⌘K is set, and ⇧⌘Z is refused but
    // ⇧⌘A is set.
    const Press presses[] = {
        {"Escape", 53, "\x1b", none, F::Cancel{}},
        {"Delete", 51, "\x7f", none, F::Clear{}},
        {"Forward Delete", 117, std::nullopt, none, F::Clear{}},
        {"⇧Escape", 53, "\x1b", shift, F::NeedsModifier{}},
        {"⇧Delete", 51, "\x7f", shift, F::NeedsModifier{}},
        {"A alone", 0, "a", none, F::NeedsModifier{}},
        {"⇧A", 0, "A", shift, F::NeedsModifier{}},
        {"no name, no characters", 200, std::nullopt, ctrl, F::NeedsModifier{}},
        {"only blanks typed", 200, " \n", ctrl, F::NeedsModifier{}},
        {"F6", 97, std::nullopt, none, F::Set{"F6"}},
        {"⇧F5", 96, std::nullopt, shift, F::Set{"⇧F5"}},
        {"⌘F6", 97, std::nullopt, cmd, F::Set{"⌘F6"}},
        {"⌘Q", 12, "q", cmd, F::Reserved{"⌘Q is used by macOS"}},
        {"⌘W", 13, "w", cmd, F::Reserved{"⌘W is used by macOS"}},
        {"⌘⇥", 48, "\t", cmd, F::Reserved{"⌘⇥ is used by macOS"}},
        {"⌘Space", 49, " ", cmd, F::Reserved{"⌘Space is used by macOS"}},
        {"⌘H", 4, "h", cmd, F::Reserved{"⌘H is used by macOS"}},
        {"⌥⇥ switches windows", 48, "\t", ShortcutModifiers{ShortcutModifiers::option},
         F::Reserved{"⌥⇥ is used by the desktop"}},
        {"⌥⇧⇥ switches back", 48, "\t", ShortcutModifiers{ShortcutModifiers::option | ShortcutModifiers::shift},
         F::Reserved{"⌥⇧⇥ is used by the desktop"}},
        {"⌥F4 closes a window", 118, std::nullopt, ShortcutModifiers{ShortcutModifiers::option},
         F::Reserved{"⌥F4 is used by the desktop"}},
        {"⌘K", 40, "k", cmd, F::Reserved{"⌘K" + everyApp}},
        {"⇧⌘Z", 6, "z", shiftCmd, F::Reserved{"⇧⌘Z" + everyApp}},
        {"⇧⌘A", 0, "a", shiftCmd, F::Set{"⇧⌘A"}},
        {"⌃⌘K", 40, "k", ctrlCmd, F::Set{"⌃⌘K"}},
        {"⌃ with a typed a", 0, "a", ctrl, F::Set{"⌃A"}},
        {"⌃Space by name", 49, " ", ctrl, F::Set{"⌃Space"}},
        {"⌥ and ⌃ with Space", 49, " ", M{M::option | M::control}, F::Set{"⌃⌥Space"}},
        {"⌃⌥.", 47, ".", ctrlOpt, F::Set{"⌃⌥."}},
        {"⌥ with an accented letter", 0, "é", opt, F::Set{"⌥É"}},
        {"⌃Escape", 53, "\x1b", ctrl, F::Set{"⌃⎋"}},
    };
    // Outcomes are compared whole, so the wording of a refusal and the order of symbols in a set
    // shortcut count too.
    for (const auto& p : presses) EXPECT_EQ(F::outcome(p.keyCode, p.characters, p.modifiers), p.outcome) << p.name;
}

TEST(ShortcutFormat, ModifierSymbolsComeInOneOrder) {
    EXPECT_EQ(M{}.glyphs(), "");
    // The flags are given in reverse to show that the order comes from glyphs(), not from the
    // caller.
    EXPECT_EQ((M{M::command | M::shift | M::option | M::control}).glyphs(), "⌃⌥⇧⌘");
    EXPECT_EQ(F::display(M{M::command | M::option}, "K"), "⌥⌘K");
}

TEST(ShortcutFormat, ParsesTheTextForm) {
    struct Case {
        const char* text;
        std::optional<F::Parsed> parsed;
    };
    // Symbols are taken from the front, with blanks and + between them skipped and repeats counted
    // once; the rest is the key. So "⌃A⌘" has the key "A⌘", and in "⌃+" the plus is the key
    // because nothing follows it. A text with modifiers but no key gives nothing.
    const Case cases[] = {
        {"⌃Space", F::Parsed{ctrl, "Space"}},
        {"⌘⌃⌃K", F::Parsed{ctrlCmd, "K"}},
        {"⌃⌥.", F::Parsed{ctrlOpt, "."}},
        {"F5", F::Parsed{none, "F5"}},
        {"⌃A⌘", F::Parsed{ctrl, "A⌘"}},
        {"⌃⌥", std::nullopt},
        {"", std::nullopt},
        // The texts the hot keys read too (ShortcutParse.WrittenAndSpokenForms).
        {"⌃ Space", F::Parsed{ctrl, "Space"}},
        {"⌃+Space", F::Parsed{ctrl, "Space"}},
        {"⌃⌥Space", F::Parsed{ctrlOpt, "Space"}},
        {"⌃+⌥+Space", F::Parsed{ctrlOpt, "Space"}},
        {"⌃ + ⌥ Space", F::Parsed{ctrlOpt, "Space"}},
        {" ⌃Space ", F::Parsed{ctrl, "Space"}},
        // Written words are no symbols here: the whole text is the key, which
        // no key press names.
        {"Ctrl+Space", F::Parsed{none, "Ctrl+Space"}},
        {"⌃+", F::Parsed{ctrl, "+"}},
        {"⌃", std::nullopt},
        {"⌃ + ⌥", std::nullopt},
        {"  ", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(F::parse(c.text), c.parsed) << c.text;
}

TEST(ShortcutFormat, FunctionKeysStandAlone) {
    for (const char* name : {"F1", "F9", "F15", "F20"}) EXPECT_TRUE(F::allowsNoModifiers(name)) << name;
    // The name must be a capital F followed by digits up to its end, so "f5" and "F5A" both fail.
    for (const char* name : {"F", "FA", "Space", "A", "f5", "F5A"}) EXPECT_FALSE(F::allowsNoModifiers(name)) << name;
    // The key code goes before the typed text: 122 is F1 even though "x" was typed.
    EXPECT_EQ(F::keyName(122, "x"), "F1");
    // Code 7 has no fixed name, so the typed text is used, trimmed and in capitals.
    EXPECT_EQ(F::keyName(7, " x "), "X");
    EXPECT_EQ(F::keyName(7, std::nullopt), std::nullopt);
    EXPECT_EQ(F::keyName(0, std::nullopt), std::nullopt);
    int named = 0;
    // The counter is an int because a 16-bit one would wrap to 0 after 65535 and the loop would
    // never end.
    for (int code = 0; code < 65536; ++code) named += F::named(static_cast<std::uint16_t>(code)).has_value();
    // Fixes the size of the table of named keys, so a key added or lost by accident shows up; a
    // deliberate addition has to raise this number.
    EXPECT_EQ(named, 30);
    EXPECT_EQ(F::named(76), "⌤");
    EXPECT_EQ(F::named(113), "F15");
}

TEST(ShortcutFormat, ReadAloud) {
    EXPECT_EQ(F::spoken("⌃⌥."), "Control Option .");
    EXPECT_EQ(F::spoken("⇧⌘Z"), "Shift Command Z");
    // An empty text means that no shortcut is set, and it is read out as a word instead of
    // silence.
    EXPECT_EQ(F::spoken(""), "None");
}

TEST(ShortcutRecording, OutcomesMoveTheControl) {
    struct Case {
        const char* name;
        F::Outcome outcome;
        F::Recording after;
    };
    // Starts with a hint so that each case shows what becomes of it: Set removes it, a refusal or
    // a missing modifier replaces it, Cancel and Clear leave it. Only the two that replace it keep
    // the recording going.
    const F::Recording before{.shortcut = "⌃Space", .hint = "earlier", .recording = true};
    const Case cases[] = {
        {"set", F::Set{"⌃K"}, {.shortcut = "⌃K", .hint = std::nullopt, .recording = false}},
        {"refused",
         F::Reserved{"⌘Q is used by macOS"},
         {.shortcut = "⌃Space", .hint = "⌘Q is used by macOS", .recording = true}},
        {"cancel", F::Cancel{}, {.shortcut = "⌃Space", .hint = "earlier", .recording = false}},
        {"clear", F::Clear{}, {.shortcut = "", .hint = "earlier", .recording = false}},
        {"needs a modifier", F::NeedsModifier{}, {.shortcut = "⌃Space", .hint = "Add ⌃, ⌥ or ⌘", .recording = true}},
    };
    for (const auto& c : cases) {
        // A fresh copy for each case, since apply changes the state in place.
        F::Recording state = before;
        F::apply(state, c.outcome);
        EXPECT_EQ(state, c.after) << c.name;
    }
}

}  // namespace
}  // namespace ToviUI
