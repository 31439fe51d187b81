/*
 * Checks the sound-based name matcher from its parts up to the finished note. The first test fixes
 * the building blocks: the sound key of a word or phrase, the word splitter and the edit distance.
 * The second runs find() on a spoken request and a list of names, then passes the matches to
 * noteLine() for the text.
 */
#include <gtest/gtest.h>

#include "ToviAgent/Requests/SoundAlike.h"

using namespace ToviAgent;
using SoundAlike::Match;
using SoundAlike::Name;

namespace {

TEST(SoundAlike, Keys) {
    struct Case {
        const char* word;
        const char* key;
    } cases[] = {{"smith", "SMIT"},    {"smyth", "SMIT"}, {"john", "JON"},  {"jon", "JON"},
                 {"knight", "NIT"},    {"night", "NIT"},  {"phone", "FON"}, {"nation", "NAXON"},
                 {"report", "RIPORT"}, {"c", "SI"},       {"yes", "YS"},    {"badge", "PAJ"},
                 {"box", "POKS"},      {"wright", "RIT"}, {"shaw", "XO"},   {"church", "XORX"}};
    for (const auto& c : cases) EXPECT_EQ(SoundAlike::key({c.word}, true), c.key) << c.word;
    // The flag matters for a lone letter: "c" is keyed as its spoken name, SI, when true and as
    // the plain sound K when false.
    EXPECT_EQ(SoundAlike::key({"c"}, false), "K");
    EXPECT_EQ(SoundAlike::key({"sam", "smith"}, true), "SAMSMIT");
    // The key runs across the word break, so the m that ends "tom" and the one that starts
    // "miller" give a single M.
    EXPECT_EQ(SoundAlike::key({"tom", "miller"}, true), "TOMILIR");
    EXPECT_EQ(SoundAlike::words("O'Brien & D\u2019Arcy 2go"), (std::vector<std::string>{"obrien", "darcy", "go"}));
    EXPECT_EQ(SoundAlike::levenshtein("kitten", "sitting"), 3u);
    EXPECT_EQ(SoundAlike::levenshtein("", "abc"), 3u);
}

TEST(SoundAlike, FindsHeardNames) {
    std::vector<Name> report{{"Smith Report", "button", false}};
    auto matches = SoundAlike::find("open the smyth report", report, 4);
    EXPECT_EQ(matches, (std::vector<Match>{{"smyth report", "Smith Report", "button"}}));
    EXPECT_EQ(SoundAlike::noteLine(matches), "Sounds like: \"smyth report\" \u2248 Smith Report (button)");
    // A name spelled exactly as heard needs no hint, so the result is empty.
    EXPECT_TRUE(SoundAlike::find("open the smith report", report, 4).empty());

    // The exact "Smith Report" also silences the similar "Smyth", which would otherwise compete
    // for the same word.
    std::vector<Name> both{{"Smith Report", "button", false}, {"Smyth", "window", true}};
    EXPECT_TRUE(SoundAlike::find("open the smith report", both, 4).empty());

    std::vector<Name> simon{{"Simon", "contact", true}};
    EXPECT_EQ(SoundAlike::find("call simom", simon, 4).size(), 1u);
    EXPECT_TRUE(SoundAlike::find("call simom now", std::vector<Name>{{"Simon Lee", "contact", false}}, 4).empty());

    std::vector<Name> cat{{"Cat", "row", true}};
    EXPECT_TRUE(SoundAlike::find("open the kat", cat, 4).empty());
    EXPECT_EQ(SoundAlike::find("open kat", cat, 4), (std::vector<Match>{{"kat", "cat", "row"}}));

    EXPECT_TRUE(SoundAlike::find("open the window", std::vector<Name>{{"Window", "w1", false}}, 4).empty());
    EXPECT_TRUE(SoundAlike::find("", report, 4).empty());

    std::vector<Name> two{{"Jon", "row", true}, {"John", "button", true}};
    // The last argument caps the matches: both names fit "jhon", but a limit of 1 keeps one.
    EXPECT_EQ(SoundAlike::find("call jhon", two, 1).size(), 1u);
    auto grouped = SoundAlike::find("call jhon", two, 4);
    ASSERT_EQ(grouped.size(), 2u);
    EXPECT_EQ(SoundAlike::noteLine(grouped), "Sounds like: \"jhon\" \u2248 jon (row), john (button)");
    // A detail that already contains the name replaces it, so "Jon" is not written twice.
    EXPECT_EQ(SoundAlike::noteLine({{"jhon", "Jon", "window \"Jon's notes\""}}),
              "Sounds like: \"jhon\" \u2248 window \"Jon's notes\"");
    EXPECT_EQ(SoundAlike::noteLine({}), std::nullopt);
}

}  // namespace
