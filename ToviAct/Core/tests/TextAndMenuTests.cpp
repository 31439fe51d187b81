// Text insertion (which ways to try, whether the text went in, chunks for
// key events, the steps before untargeted typing) and menu title matching.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ToviAct/Core/InsertPlanner.h"
#include "ToviAct/Core/MenuMatch.h"

namespace ToviAct {
namespace {

using S = InsertStrategy;

// The expected lists are ordered: the first strategy is the one to try first, and vector equality
// fails if two change places.
TEST(InsertPlanner, StrategiesByField) {
    // The two texts sit on either side of the limit: 400 characters may still be typed as key
    // events, 401 may not.
    const std::string shortText(400, 'x');
    const std::string longText(401, 'x');
    struct Case {
        std::string text;
        bool axSettable, isWeb, canPostEvents, isSecure;
        std::vector<S> want;
    };
    // Accessibility insertion needs a settable field and is passed over for web fields, unless
    // events cannot be posted; then it is the one way left, even on the web. Key events drop out
    // for long texts and for any line break, \n or \r. Paste needs events too, so an unsettable
    // field without them gets an empty list. Empty text and secure fields give no strategy at all.
    const Case cases[] = {
        {shortText, true, false, true, false, {S::axInsert, S::keyEvents, S::paste}},
        {longText, true, false, true, false, {S::axInsert, S::paste}},
        {"line\n", true, false, true, false, {S::axInsert, S::paste}},
        {"a\rb", false, false, true, false, {S::paste}},
        {"hello", true, true, true, false, {S::keyEvents, S::paste}},
        {longText, true, true, true, false, {S::paste}},
        {"hello", false, true, true, false, {S::keyEvents, S::paste}},
        {"hello", false, false, true, false, {S::keyEvents, S::paste}},
        {"hello", true, true, false, false, {S::axInsert}},
        {longText, true, false, false, false, {S::axInsert}},
        {"hello", false, false, false, false, {}},
        {"hello", true, false, true, true, {}},  // never into a secure field
        {"", true, false, true, false, {}},
    };
    for (const auto& c : cases) {
        // Fields are set by name because Case lists canPostEvents before isSecure and the context
        // has them the other way round. Filling it by position would swap two booleans without a
        // compiler error.
        const InsertContext context{.text = c.text,
                                    .axSettable = c.axSettable,
                                    .isWeb = c.isWeb,
                                    .isSecure = c.isSecure,
                                    .canPostEvents = c.canPostEvents};
        EXPECT_EQ(InsertPlanner::strategies(context), c.want) << c.text.size() << " " << c.axSettable << c.isWeb;
    }
    // Characters, not bytes, count toward the 400.
    std::string accents;
    // Each of these letters takes two bytes in UTF-8, so the string has 800 bytes but 400
    // characters. A limit on bytes would drop key events here.
    for (int i = 0; i < 400; ++i) accents += "\u00E9";
    EXPECT_EQ(InsertPlanner::strategies({.text = accents}), (std::vector<S>{S::keyEvents, S::paste}));
    EXPECT_EQ(rawValue(S::axInsert), "ax-insert");
    EXPECT_EQ(rawValue(S::keyEvents), "key-events");
}

TEST(InsertPlanner, DidTheTextGoIn) {
    struct Case {
        std::string text, before, after;
        bool want;
    };
    // The text counts as inserted when it occurs more often after than before, so a field that
    // held it all along does not pass: hello in hello stays at one. Both sides are normalised
    // first, which is why turning a no-break space into a space adds nothing. Occurrences are
    // counted without overlap: aaa holds aa once and aaaa twice. An empty text is false even if
    // the field changed.
    const Case cases[] = {
        {"a", "banana", "bananaa", true},  // four against three
        {"hello", "", "hello", true},     {"hello", "hello", "hello", false},
        {"hello", "abc", "abd", false},   {"", "", "x", false},
        {"x y", "", "x\u00A0y", true},    // a no-break space reads as a space
        {"x", "a\u00A0x", "a x", false},  // only a no-break space turned into a space
        {"a\r\nb", "", "a\nb", true},     // line endings read alike
        {"a\rb", "", "a\nb", true},       {"ab", "ab ab", "ab ab", false},
        {"aa", "aa", "aaaa", true},  // occurrences that do not overlap: one, then two
        {"aa", "aaa", "aaaa", true},
    };
    for (const auto& c : cases) EXPECT_EQ(InsertPlanner::didInsert(c.text, c.before, c.after), c.want) << c.after;
}

TEST(TextChunker, PiecesNeverSplitACharacter) {
    struct Case {
        std::string text;
        std::int64_t maxUnits;
        std::vector<std::string> want;
    };
    // The limit counts UTF-16 units, while cuts fall between whole characters. With a limit of 2,
    // the a and the accented e take one unit each and fill a piece; the emoji needs two and gets
    // the next. Limits of 0 and -3 act like 1, so the split still moves forward.
    const Case cases[] = {
        {"a\u00E9\U0001F600", 2, {"a\u00E9", "\U0001F600"}},
        {"abcde", 2, {"ab", "cd", "e"}},
        {"\U0001F600", 1, {"\U0001F600"}},  // longer than the limit: a piece of its own
        {"ab", 0, {"a", "b"}},
        {"ab", -3, {"a", "b"}},
        {"", 5, {}},
        {"e\u0301x", 2, {"e\u0301", "x"}},  // an accent joined to its letter stays with it
    };
    for (const auto& c : cases) EXPECT_EQ(TextChunker::chunks(c.text, c.maxUnits), c.want) << c.text;
}

// The order is part of the result. Focus is read last, because bringing an app or window forward
// can move it and an earlier reading could name the wrong field. Passing true leaves out
// bringFront and nothing else.
TEST(TypePrep, StepsBeforeUntargetedTyping) {
    EXPECT_EQ(TypePreps::untargeted(false),
              (std::vector<TypePrep>{TypePrep::bringFront, TypePrep::keyWindowOnTop, TypePrep::readFocus}));
    EXPECT_EQ(TypePreps::untargeted(true), (std::vector<TypePrep>{TypePrep::keyWindowOnTop, TypePrep::readFocus}));
}

TEST(MenuMatch, Normalised) {
    struct Case {
        std::string title, want;
    };
    // Dots, ellipsis characters, colons and spaces are stripped from the end in any mixture, so an
    // ellipsis, a space and a colon in a row all go. Inner runs of tabs and no-break spaces shrink
    // to one space, and an ampersand becomes the word and. Lower-casing reaches beyond ASCII. A
    // title made of punctuation alone ends up empty, which the matcher has to treat apart.
    const Case cases[] = {
        {"Save As...", "save as"},
        {"Save As\u2026", "save as"},
        {"Find & Replace", "find and replace"},
        {"  Show\tAll\u00A0 Tabs  ", "show all tabs"},
        {"Options: ", "options"},
        {"Print\u22EF :", "print"},
        {"...:.", ""},
        {"Zoom In", "zoom in"},
        {"\u00C9DITER", "\u00E9diter"},
    };
    for (const auto& c : cases) EXPECT_EQ(MenuMatch::normalize(c.title), c.want) << c.title;
}

TEST(MenuMatch, FindsTheOneItem) {
    struct Case {
        std::string wanted;
        std::vector<std::string> titles;
        std::optional<std::size_t> want;
    };
    // An equal title after normalising wins, and the first of several equal ones is taken.
    // Otherwise a title may extend undo or redo by further words, or put Enter or Exit before full
    // screen, provided one title fits: Undo Typing beside Undo Paste gives nothing. Whole words
    // count, so Undoing is no match, and Close does not reach Close Window. A wanted title that
    // normalises to nothing matches nothing, even an equal one.
    const Case cases[] = {
        {"Save As...", {"Save", "Save As\u2026"}, 1},
        {"Find and Replace", {"Find & Replace"}, 0},
        {"Options:", {"Options"}, 0},
        {"Options", {"Options:"}, 0},
        {"undo", {"Cut", "Undo Typing"}, 1},
        {"undo", {"Undo Typing", "Undo Paste"}, std::nullopt},
        {"Redo", {"Redo Paste"}, 0},
        {"undo", {"Undoing"}, std::nullopt},
        {"full screen", {"Enter Full Screen"}, 0},
        {"Full Screen", {"Minimize", "Exit Full Screen"}, 1},
        {"full screen", {"Enter Full Screen", "Full Screen"}, 1},  // the exact title wins
        {"full screen", {"Enter Full Screen", "Exit Full Screen"}, std::nullopt},
        {"Close", {"Close Window"}, std::nullopt},
        {"...:", {"", "..."}, std::nullopt},
        {"Copy", {"copy", "Copy"}, 0},  // the first of equal titles
    };
    for (const auto& c : cases) EXPECT_EQ(MenuMatch::index(c.wanted, c.titles), c.want) << c.wanted;
}

// Case and spacing are ignored, but trailing dots are not stripped as in normalize, so the title
// with three dots is refused. U+F8FF is the private-use character that Apple's fonts draw as the
// logo.
TEST(MenuMatch, AppleMenu) {
    EXPECT_TRUE(MenuMatch::isAppleMenu("Apple"));
    EXPECT_TRUE(MenuMatch::isAppleMenu("  APPLE   Menu "));
    EXPECT_TRUE(MenuMatch::isAppleMenu("\uF8FF"));
    EXPECT_FALSE(MenuMatch::isAppleMenu("Apple Music"));
    EXPECT_FALSE(MenuMatch::isAppleMenu("Apple..."));
}

}  // namespace
}  // namespace ToviAct
