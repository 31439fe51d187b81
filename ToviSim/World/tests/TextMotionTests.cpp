#include "ToviSim/World/TextMotion.h"

#include <gtest/gtest.h>

#include <string>

namespace ToviSim::TextMotion {
namespace {

// Texts are written with "|" where the caret starts; each case names where it ends.
struct Case {
    const char* text;
    std::size_t (*move)(std::string_view, std::size_t);
    const char* expected;
};

std::string withoutCaret(std::string s) { return s.erase(s.find('|'), 1); }

TEST(TextMotion, MovesAsAMacTextViewDoes) {
    const Case cases[] = {
        {"ab|c", previousCluster, "a|bc"},
        {"e\u0301|x", previousCluster, "|e\u0301x"},  // a letter and its accent go together
        {"x|🇫🇷🇩🇪", nextCluster, "x🇫🇷|🇩🇪"},            // one flag at a time
        {"a\r\n|b", previousCluster, "a|\r\nb"},      // CR LF is one
        {"|a\r\nb", lineEnd, "a|\r\nb"},
        {"one two|", wordStartBefore, "one |two"},
        {"one two  |", wordStartBefore, "one |two  "},
        {"|  don't stop", wordEndAfter, "  don't| stop"},  // the apostrophe joins
        {"pi |3.14 now", wordEndAfter, "pi 3.14| now"},
        {"end. |Next", wordStartBefore, "|end. Next"},
        {"first\nsecond li|ne", lineStart, "first\n|second line"},
        {"first\nsecond li|ne", lineAbove, "first|\nsecond line"},  // the shorter line's end
        {"ab|cdef\nxy", lineBelow, "abcdef\nxy|"},
        {"ab|c\nxyz", lineBelow, "abc\nxy|z"},
        {"top |line", lineAbove, "|top line"},  // from the first line: the start
        {"last |line", lineBelow, "last line|"},
    };
    for (const Case& c : cases) {
        const std::string from = c.text, to = c.expected;
        const std::string text = withoutCaret(from);
        ASSERT_EQ(text, withoutCaret(to)) << c.text;
        EXPECT_EQ(c.move(text, from.find('|')), to.find('|')) << c.text << " → " << c.expected;
    }
}

TEST(TextMotion, ClicksPickAWordOrALine) {
    const std::string text = "Hello, wörld  again\nnext";
    EXPECT_EQ(wordAround(text, 2), (std::pair<std::size_t, std::size_t>{0, 5}));
    EXPECT_EQ(wordAround(text, 8), (std::pair<std::size_t, std::size_t>{7, 13}));    // ö is two bytes
    EXPECT_EQ(wordAround(text, 5), (std::pair<std::size_t, std::size_t>{5, 6}));     // the comma alone
    EXPECT_EQ(wordAround(text, 14), (std::pair<std::size_t, std::size_t>{13, 15}));  // the run of spaces
    EXPECT_EQ(lineAround(text, 3), (std::pair<std::size_t, std::size_t>{0, 21}));    // with its line feed
    EXPECT_EQ(lineAround(text, 22), (std::pair<std::size_t, std::size_t>{21, 25}));
}

}  // namespace
}  // namespace ToviSim::TextMotion
