/*
 * Checks the word layer under routing: tokenize cuts text into tokens, stripFillers drops polite
 * and hesitant words, and norms yields the normalized words that the tables compare. Further tests
 * feed word lists straight to key, number and times. The two helpers run the first steps in that
 * order, so their tables read as text in, words out.
 */
#include <gtest/gtest.h>

#include "ToviReflex/Routing/Words.h"

using namespace ToviReflex;

namespace {

std::vector<std::string> normsOf(std::string_view text) { return Words::norms(Words::tokenize(text)); }
std::vector<std::string> cleaned(std::string_view text) {
    return Words::norms(Words::stripFillers(Words::tokenize(text)));
}
using V = std::vector<std::string>;

TEST(RoutingWords, TokensAreLowerCasedTrimmedAndSplitInside) {
    EXPECT_EQ(normsOf("Hey, can you please open Safari for me?"),
              (V{"hey", "can", "you", "please", "open", "safari", "for", "me"}));
    // The curly apostrophe becomes a plain one inside a word, while the same character at the end
    // of a quoted word is trimmed away.
    EXPECT_EQ(normsOf("Don\u2019t"), V{"don't"});
    EXPECT_EQ(normsOf("\u2018quoted\u2019"), V{"quoted"});
    EXPECT_EQ(normsOf("google.com 3:30 twenty-five"), (V{"google.com", "3:30", "twenty-five"}));
    EXPECT_TRUE(normsOf("...").empty());
    EXPECT_TRUE(normsOf(" \t\r\n ").empty());

    auto tokens = Words::tokenize("hello,world");
    // One written chunk can give two tokens; the first carries the whole chunk as its second field
    // and the next carries an empty one, so the chunk appears once.
    ASSERT_EQ(tokens.size(), 2u);
    EXPECT_EQ(tokens[0], (Token{"hello", "hello,world"}));
    EXPECT_EQ(tokens[1], (Token{"world", ""}));
}

// Position decides what is filler: "um" goes before the command but stays after "type" or
// "search". A trailing "please" goes after "search cats" but stays after "type hello". "please"
// alone leaves nothing, yet "thanks" alone is kept.
TEST(RoutingWords, FillersAndPolitenessGoAroundTheCommand) {
    struct Case {
        const char* text;
        V words;
    } cases[] = {
        {"Hey, can you please open Safari for me?", {"open", "safari"}},
        {"type um hello", {"type", "um", "hello"}},
        {"search cats please", {"search", "cats"}},
        {"please", {}},
        {"thanks", {"thanks"}},
        {"open mail now", {"open", "mail"}},
        {"um uh open notes", {"open", "notes"}},
        {"search um cats", {"search", "um", "cats"}},
        {"could you please open please mail thank you", {"open", "mail"}},
        {"type hello please thank you", {"type", "hello", "please", "thank", "you"}},
        {"ok so just hello hi", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(cleaned(c.text), c.words) << c.text;
}

TEST(RoutingWords, KeysLeaveArticlesOut) {
    V words{"the", "downloads", "folder"};
    EXPECT_EQ(Words::key(words), "downloads folder");
    V only{"the"};
    EXPECT_EQ(Words::key(only), "");
}

// The flag lets sound-alikes count, so "to" is 2 only when it is true. "a hundred" is 100 but
// "three hundred" has no value, and digits too large for 64 bits give nullopt instead of wrapping.
TEST(RoutingWords, NumbersAndCounts) {
    struct Case {
        V words;
        bool homophones;
        std::optional<std::int64_t> value;
    } cases[] = {
        {{"25"}, false, 25},
        {{"25%"}, false, 25},
        {{"25", "percent"}, false, 25},
        {{"+5"}, false, 5},
        {{"-3"}, false, -3},
        {{"twenty", "five"}, false, 25},
        {{"twenty-five"}, false, 25},
        {{"hundred"}, false, 100},
        {{"a", "hundred"}, false, 100},
        {{"three", "hundred"}, false, std::nullopt},
        {{"twenty", "to"}, false, std::nullopt},
        {{"to"}, false, std::nullopt},
        {{"to"}, true, 2},
        {{"twenty", "once"}, false, 21},
        {{"99999999999999999999"}, false, std::nullopt},
        {{"-9223372036854775808"}, false, INT64_MIN},
        {{}, false, std::nullopt},
        {{"one", "two", "three"}, false, std::nullopt},
        {{"twenty-ten"}, false, std::nullopt},
        {{"seventy-nine"}, false, 79},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Words::number(c.words, c.homophones), c.value) << ::testing::PrintToString(c.words);

    // "twice" stands alone, but a number needs "time" or "times" after it. Sound-alikes count here
    // without a flag, so "to times" is 2.
    struct Count {
        V words;
        std::optional<std::int64_t> value;
    } counts[] = {{{"twice"}, 2},        {{"3", "times"}, 3},       {{"to", "times"}, 2},
                  {{"for", "times"}, 4}, {{"three"}, std::nullopt}, {{"times"}, std::nullopt},
                  {{"a", "time"}, 1},    {{}, std::nullopt}};
    for (const auto& c : counts) EXPECT_EQ(Words::times(c.words), c.value) << ::testing::PrintToString(c.words);
}

}  // namespace
