/*
 * Checks the two steps that turn app names into a word list. clean() is tried alone on single
 * names, giving the joined words or nullopt. build() is then tried on whole lists, where the
 * product names come first, then running apps, then installed ones, until the limit is reached.
 * The expected lists are put together from VoiceVocabulary::productNames, so they follow that
 * table when its entries change.
 */
#include <gtest/gtest.h>

#include "ToviVoice/Listener/VoiceVocabulary.h"

namespace ToviVoice {
namespace {

struct CleanCase {
    const char* name;
    std::string candidate;
    std::optional<std::string> cleaned;
};

class VoiceVocabularyClean : public ::testing::TestWithParam<CleanCase> {};

TEST_P(VoiceVocabularyClean, GivesTheJoinedWordsOrNone) {
    EXPECT_EQ(VoiceVocabulary::clean(GetParam().candidate), GetParam().cleaned);
}

// Length is judged after the spaces are joined: the three-word alphabet is 38 characters as given
// but 28 once joined, so it passes the bound of 32. The accented case is 33 code points, yet it is
// kept, because the combining accent counts with the letter before it. "http" rules a name out at
// its start in any case, but not further in.
INSTANTIATE_TEST_SUITE_P(
    Cases, VoiceVocabularyClean,
    ::testing::Values(
        CleanCase{"SpacesCollapse", "  Visual   Studio  Code ", "Visual Studio Code"},
        CleanCase{"TabsAndNoBreakSpaces", "Final\tCut\u00a0Pro", "Final Cut Pro"},
        CleanCase{"CaseKept", "iMovie", "iMovie"}, CleanCase{"FourWords", "One Two Three Four", std::nullopt},
        CleanCase{"DigitsOnly", "2048", std::nullopt}, CleanCase{"DigitThenLetter", "1Password", "1Password"},
        CleanCase{"AtSign", "me@home", std::nullopt}, CleanCase{"Slash", "AC/DC", std::nullopt},
        CleanCase{"HttpLower", "http thing", std::nullopt}, CleanCase{"HttpMixedCase", "HtTpS Site", std::nullopt},
        CleanCase{"HttpInside", "Get http", "Get http"},
        CleanCase{"ThirtyTwoCharacters", std::string(32, 'a'), std::string(32, 'a')},
        CleanCase{"ThirtyThreeCharacters", std::string(33, 'a'), std::nullopt},
        CleanCase{"LongOnlyBeforeJoining", "abcdefghij      klmnopqrst      uvwxyz", "abcdefghij klmnopqrst uvwxyz"},
        CleanCase{"AccentedCountsOnce", std::string(16, 'a') + std::string(16, 'e') + "\u0301",
                  std::string(16, 'a') + std::string(16, 'e') + "\u0301"},
        CleanCase{"Empty", "", std::nullopt}, CleanCase{"OnlySpaces", "   ", std::nullopt},
        CleanCase{"PunctuationOnly", "+ -", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// The first `count` product names; `count` must not exceed the size of the table, since the end
// iterator is reckoned without a check.
std::vector<std::string> products(std::size_t count = VoiceVocabulary::productNames.size()) {
    return {VoiceVocabulary::productNames.begin(), VoiceVocabulary::productNames.begin() + count};
}

std::vector<std::string> plus(std::vector<std::string> words, const std::vector<std::string>& more) {
    words.insert(words.end(), more.begin(), more.end());
    return words;
}

struct BuildCase {
    const char* name;
    std::vector<std::string> running;
    std::vector<std::string> installed;
    std::size_t limit;
    std::vector<std::string> words;
};

class VoiceVocabularyBuild : public ::testing::TestWithParam<BuildCase> {};

TEST_P(VoiceVocabularyBuild, TakesProductsThenRunningThenInstalled) {
    const auto& c = GetParam();
    EXPECT_EQ(VoiceVocabulary::build(c.running, c.installed, c.limit), c.words);
}

// Comparison ignores case and works on cleaned names, so "  Quill   Pad " and "Quill Pad" give one
// entry, spelled as first met. An ordinary word is left out only as a whole name: "SETTINGS" goes,
// "System Settings" stays.
INSTANTIATE_TEST_SUITE_P(
    Cases, VoiceVocabularyBuild,
    ::testing::Values(
        BuildCase{"NoApps", {}, {}, 100, products()},
        BuildCase{"OrdinaryAndRepeatedLeftOut",
                  {"Mail", "Quillpad", "Notes"},
                  {"quillpad", "Slack"},
                  100,
                  plus(products(), {"Quillpad"})},
        BuildCase{"LimitFive", {"Quillpad"}, {}, 5, products(5)},
        BuildCase{"FirstSpellingWins", {"BirdWatch"}, {"BIRDWATCH", "birdwatch"}, 100, plus(products(), {"BirdWatch"})},
        BuildCase{"OrdinaryInAnyCase",
                  {"SETTINGS", "Console", "System  Settings"},
                  {},
                  100,
                  plus(products(), {"System Settings"})},
        BuildCase{"CleanedBeforeCompared",
                  {"  Quill   Pad "},
                  {"Quill Pad", "http://x"},
                  100,
                  plus(products(), {"Quill Pad"})},
        BuildCase{"LimitCutsInstalled", {"Alpha"}, {"Beta", "Gamma"}, 16, plus(products(), {"Alpha", "Beta"})}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VoiceVocabulary, StopsAtTheDefaultLimit) {
    std::vector<std::string> installed;
    // More names than the limit can take, and all different, so it is the limit and not the
    // removal of repeats that ends the list.
    for (int i = 0; i < 200; ++i) installed.push_back("App" + std::to_string(i));
    const auto words = VoiceVocabulary::build({}, installed);
    ASSERT_EQ(words.size(), VoiceVocabulary::limit);
    // Numbering starts at 0, so App85 is the 86th app; the product names fill the places before
    // App0.
    EXPECT_EQ(words.back(), "App85");
}

}  // namespace
}  // namespace ToviVoice
