#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ToviKit/ModelServer/ScriptText.h"
#include "ToviPlatform/Text/Regex.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviKit::ScriptText {
namespace {

struct CleanCase {
    std::string name;
    std::string given;
    std::string expected;
};

class Clean : public ::testing::TestWithParam<CleanCase> {};

TEST_P(Clean, TakesOutWhatIsNotForThePerson) { EXPECT_EQ(clean(GetParam().given), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    Lines, Clean,
    ::testing::Values(CleanCase{"AddressAndMachine", "Could not reach 54.12.3.4 on i-0abc12345def  for now",
                                "Could not reach on for now"},
                      CleanCase{"Range", "Allowed 81.2.69.160/32 in sg-0a1b2c3d4e", "Allowed in"},
                      CleanCase{"Link", "See https://console.aws.amazon.com/ec2?x=1 for more", "See for more"},
                      CleanCase{"Paths", "cannot open /home/ann/.ssh/key.pem or ~/x: denied", "cannot open or denied"},
                      CleanCase{"QuotedPathLeavesNoQuotes", "Identity file \"/tmp/k\" not accessible",
                                "Identity file not accessible"},
                      CleanCase{"ShortIdsStay", "i-12345 and sg-abc are not ids", "i-12345 and sg-abc are not ids"},
                      CleanCase{"UppercaseHexIsNoMachineId", "i-0ABCDEF1 stays", "i-0ABCDEF1 stays"},
                      CleanCase{"TrimsSpacesAndTabs", " \t  ready \t", "ready"},
                      CleanCase{"KeyShapedTextIsCut", "key rpa_ABCDEFGHIJKLMNOPQRSTUV refused", "key *** refused"},
                      CleanCase{"Empty", "", ""}),
    [](const auto& info) { return info.param.name; });

TEST(Clean, LongTextEndsAtItsLastSpaceWithAnEllipsis) {
    std::string text;
    for (int i = 0; i < 30; ++i) text += "word" + std::to_string(i) + ", ";
    const std::string shown = clean(text);
    EXPECT_TRUE(shown.ends_with("word15\u2026")) << shown;
    EXPECT_LE(ToviPlatform::Text::clusterCount(shown), 120u);
}

TEST(Clean, CountsCharactersNotBytes) {
    // 120 accented letters: within the limit, kept whole.
    std::string accented;
    for (int i = 0; i < 120; ++i) accented += "e\u0301";
    EXPECT_EQ(clean(accented), accented);
    // 130 without a space: the first 119 characters and the ellipsis.
    std::string longer;
    for (int i = 0; i < 130; ++i) longer += "\u00e9";
    std::string expected;
    for (int i = 0; i < 119; ++i) expected += "\u00e9";
    EXPECT_EQ(clean(longer), expected + "\u2026");
}

// The deletions as regular expressions, the reading the scanner follows.
std::string cleanedByExpressions(const std::string& text) {
    static const std::vector<std::string> deletions = {R"(https?://\S+)",        R"(\bi-[0-9a-f]{6,}\b)",
                                                       R"(\bsg-[0-9a-f]{6,}\b)", R"(\b\d{1,3}(\.\d{1,3}){3}(/\d+)?\b)",
                                                       R"((~|/)[^\s"']*)",       R"("\s*")"};
    std::string out = text;
    for (const auto& pattern : deletions) out = ToviPlatform::Regex(pattern).replace(out, "");
    return ToviPlatform::Text::trimmed(ToviPlatform::Regex(R"(\s{2,})").replace(out, " "),
                                       ToviPlatform::Text::CharSet::whitespaces);
}

TEST(Clean, DeletesWhatTheExpressionsWould) {
    const std::vector<std::string> pieces = {
        "i-", "sg-", "0",  "7",       "a",        "f",  "g",   "Q",    ".",      "/",      "~", "\"", "'", " ",
        "  ", "\t",  "\n", "http://", "https://", "12", "123", "1234", "\u00e9", "\u0663", "_", "-",  ":", "\u00a0"};
    std::uint32_t seed = 12345;
    const auto next = [&] { return seed = seed * 1103515245u + 12345u; };
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        const auto count = 1 + next() % 16;
        for (std::uint32_t i = 0; i < count; ++i) text += pieces[(next() >> 8) % pieces.size()];
        const std::string expected = cleanedByExpressions(text);
        if (ToviPlatform::Text::clusterCount(expected) > maxShownCharacters) continue;
        ASSERT_EQ(clean(text), expected) << "for: " << text;
    }
}

TEST(Clean, ExactlyOneHundredTwentyIsKept) {
    const std::string text(120, 'x');
    EXPECT_EQ(clean(text), text);
    EXPECT_EQ(clean(text + "y"), std::string(119, 'x') + "\u2026");
}

struct SecretCase {
    std::string name;
    std::string given;
    std::vector<std::string> values;
    std::string expected;
};

class CutSecrets : public ::testing::TestWithParam<SecretCase> {};

TEST_P(CutSecrets, LeavesNoKey) { EXPECT_EQ(cutSecrets(GetParam().given, GetParam().values), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    Lines, CutSecrets,
    ::testing::Values(
        SecretCase{"ExactValueEverywhere", "k=hunter22 and hunter22.", {"hunter22"}, "k=*** and ***."},
        SecretCase{"LongerValueFirst", "abcdefgh", {"abcd", "abcdefgh"}, "***"},
        SecretCase{"TooShortValueKept", "a b c", {"b"}, "a b c"},
        SecretCase{"RunpodKey", "using rpa_0123456789ABCDEFGHIJ now", {}, "using *** now"},
        SecretCase{"AwsKeyId", "id AKIAIOSFODNN7EXAMPLE", {}, "id ***"},
        SecretCase{"RandomToken", "x wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY y", {}, "x *** y"},
        SecretCase{
            "LongWordsStay", "supercalifragilisticexpialidociousness", {}, "supercalifragilisticexpialidociousness"},
        SecretCase{"ModelNamesStay",
                   "serving opal-tamarin-1.5-30b on i-0abc1234",
                   {},
                   "serving opal-tamarin-1.5-30b on i-0abc1234"},
        SecretCase{"BearerMasked", "Authorization: Bearer sk-abcdefghijklmnop", {}, "Authorization: Bearer sk-a***"}),
    [](const auto& info) { return info.param.name; });

// Feeds `bytes` cut at `at`, so every split point of a case is tried.
std::vector<std::string> split(const std::string& bytes, std::size_t at) {
    std::vector<std::string> lines;
    LineSplitter splitter([&](std::string line) { lines.push_back(std::move(line)); });
    splitter.feed(std::string_view(bytes).substr(0, at));
    splitter.feed(std::string_view(bytes).substr(at));
    splitter.finish();
    return lines;
}

struct SplitCase {
    std::string name;
    std::string bytes;
    std::vector<std::string> lines;
};

class Splitting : public ::testing::TestWithParam<SplitCase> {};

TEST_P(Splitting, GivesTheSameLinesHoweverTheBytesArrive) {
    const auto& c = GetParam();
    for (std::size_t at = 0; at <= c.bytes.size(); ++at) EXPECT_EQ(split(c.bytes, at), c.lines) << "split at " << at;
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, Splitting,
    ::testing::Values(SplitCase{"CRLF", "Tunnel open\r\n", {"Tunnel open"}}, SplitCase{"LoneCR", "a\rb\r", {"a", "b"}},
                      SplitCase{"NoFinalEnd", "a\nb", {"a", "b"}}, SplitCase{"BlankDropped", " \t \n\n x \n", {" x "}},
                      SplitCase{"Invalid", "\xff\xfe ok\n", {"\uFFFD\uFFFD ok"}},
                      SplitCase{"CharacterAcrossChunks", "caf\xc3\xa9\n", {"caf\u00e9"}}, SplitCase{"Empty", "", {}}),
    [](const auto& info) { return info.param.name; });

TEST(Splitting, LongLineIsCutAtTheCapOnACharacterBoundary) {
    // Two-byte characters straddle the cap: the cut goes before the one
    // that would be split, so no replacement character appears.
    std::string bytes = "x";
    while (bytes.size() < maxLineBytes + 100) bytes += "\u00e9";
    for (std::size_t at : {std::size_t{0}, std::size_t{1}, maxLineBytes, maxLineBytes + 1, bytes.size()}) {
        const auto lines = split(bytes, at);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0].size(), maxLineBytes - 1);
        EXPECT_EQ(lines[0] + lines[1], bytes);
    }
}

TEST(Splitting, LineOfExactlyTheCapStaysWhole) {
    const std::string line(maxLineBytes, 'a');
    EXPECT_EQ(split(line + "\n", 10), std::vector<std::string>{line});
    EXPECT_EQ(split(line + "b", 10), (std::vector<std::string>{line, "b"}));
}

}  // namespace
}  // namespace ToviKit::ScriptText
