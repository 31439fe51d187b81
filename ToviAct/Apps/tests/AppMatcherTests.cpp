// App names typed and spoken against the names of apps: the normal form,
// the score ladder, the aliases, picking among names and the nearest names.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "ToviAct/Apps/AppMatcher.h"

namespace ToviAct {
namespace {

using AppMatcher::Score;

TEST(AppMatcher, NormalFormOfNamesAndQueries) {
    // One input with both of its normal forms: the name as an app would bear it, and the query as
    // a person would say it.
    struct Case {
        std::string in, name, query;
    };
    // The rows fix these rules: ".app" falls away in either case, punctuation and runs of space
    // become one space, accents and full-width letters are folded. A query also loses "the", "my"
    // and "app", unless nothing would be left. "Open" is no filler word and stays.
    const std::vector<Case> cases{
        {"Safari.app", "safari", "safari"},
        {"  SAFARI  ", "safari", "safari"},
        {"safari.APP", "safari", "safari"},
        {"Visual-Studio  Code!", "visual studio code", "visual studio code"},
        {"Café", "cafe", "cafe"},
        {"ＳＡＦＡＲＩ", "safari", "safari"},  // full-width letters
        {"the app", "the app", "the app"},     // only filler words: all kept
        {"my mail app", "my mail app", "mail"},
        {"open the chrome app", "open the chrome app", "open chrome"},
        {"!!!", "", ""},
        {"", "", ""},
        {"Zoom\t\n", "zoom", "zoom"},
        {"Microsoft Word 2019", "microsoft word 2019", "microsoft word 2019"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AppMatcher::normalize(c.in), c.name) << c.in;
        EXPECT_EQ(AppMatcher::normalizeQuery(c.in), c.query) << c.in;
    }
}

TEST(AppMatcher, ScoresOnTheLadder) {
    // The plain column leaves out the opening aliases and the open column allows them. nullopt
    // means no match at all, and a lower score is a better one.
    struct Case {
        std::string query, candidate;
        Score plain, open;
    };
    // 0 is the same name. An alias gives 1 plus its place in the list counted from 0, or 3 plus
    // that place when the name goes on after it. 5 is the same but for spaces, 6 a name that
    // starts with the query, 7 words from inside it, 8 initials, 9 a short start such as "saf", 10
    // a near miss, 11 a near miss of one word, and 12 mere containment. The first rule that fits
    // decides.
    const std::vector<Case> cases{
        {"Safari.app", "safari", 0, 0},
        {" SAFARI ", "Safari", 0, 0},
        {"chrome", "Google Chrome", 1, 1},
        {"chrome", "Google Chrome Canary", 3, 3},
        {"settings", "System Settings", 1, 1},
        {"settings", "System Preferences", 2, 2},
        {"preferences", "System Preferences Beta", 4, 4},  // second listed name, longer: 1 + 3
        {"zoom", "zoom.us", 1, 1},
        {"iterm", "iTerm2", 1, 1},
        {"iterm", "iTerm", 0, 0},
        {"firefox", "Firefox Developer Edition", 3, 3},  // a key that lists itself: alias prefix
        {"visualstudiocode", "Visual Studio Code", 5, 5},
        {"visual", "Visual Studio Code", 6, 6},
        {"studio code", "Visual Studio Code", 7, 7},
        {"vsc", "Visual Studio Code", 1, 1},  // the alias before the initials
        {"ab", "Activity Broker", 8, 8},
        {"saf", "Safari", 9, 9},
        {"sfari", "Safari", 10, 10},
        {"safrai", "Safari", std::nullopt, std::nullopt},       // two edits, tolerance 1
        {"calcualtor", "Calculator", 10, 10},                   // two edits, tolerance 2
        {"calcultr", "Calculator", 10, 10},                     // two deletions
        {"xcalculatorx", "Calculator", 10, 10},                 // two insertions
        {"calcutr", "Calculator", std::nullopt, std::nullopt},  // three edits
        {"qalculatoq", "Calculator", 10, 10},                   // two substitutions at the ends
        {"alculato", "Calculator", 10, 10},
        {"photsop", "Adobe Photoshop Express", 11, 11},
        {"shop", "Adobe Photoshop", 12, 12},  // no word within one edit: only the contains rule
        {"claude code", "Claude", std::nullopt, 1},
        {"claude desktop", "Claude", std::nullopt, 1},
        {"chrome", "Chrome Beta", 6, 6},  // an alias key that fits none of its names goes on down the ladder
        {"", "Safari", std::nullopt, std::nullopt},
        {"...", "Safari", std::nullopt, std::nullopt},
        {"safari", "", std::nullopt, std::nullopt},
        {"xy", "Safari", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        // Every row is scored both ways. Only the two Claude rows differ, so the opening aliases
        // must not disturb any other score.
        EXPECT_EQ(AppMatcher::score(c.query, c.candidate, false), c.plain) << c.query << " / " << c.candidate;
        EXPECT_EQ(AppMatcher::score(c.query, c.candidate, true), c.open) << c.query << " / " << c.candidate;
    }
}

TEST(AppMatcher, TheContainsRuleNeedsFourCharacters) {
    // Both pieces stand inside "photoshop", so length alone decides: four letters are enough,
    // while three would turn up in too many names.
    EXPECT_EQ(AppMatcher::score("tosh", "Photoshop"), 12);
    EXPECT_EQ(AppMatcher::score("tos", "Photoshop"), std::nullopt);
}

TEST(AppMatcher, WholeNames) {
    // Only 0, the same name, and 5, the same name but for its spaces, count as whole. An alias at
    // 1 is a better score than 5 and still does not, so this cannot be replaced by a comparison
    // with a limit.
    EXPECT_TRUE(AppMatcher::isWholeName(0));
    EXPECT_TRUE(AppMatcher::isWholeName(5));
    for (int s : {1, 2, 3, 4, 6, 7, 12}) EXPECT_FALSE(AppMatcher::isWholeName(s)) << s;
    EXPECT_FALSE(AppMatcher::isWholeName(std::nullopt));
}

TEST(AppMatcher, PickTheBestNameOfAList) {
    struct Case {
        std::string query;
        std::vector<std::string> names;
        // best is the stricter pick and fuzzy the looser one; a name that best finds is found by
        // fuzzy as well in all of these rows.
        std::optional<std::string> best, fuzzy;
    };
    // best still takes a score of 6 but no longer a 7, and it does not use the opening aliases, so
    // "claude code" finds Claude by the fuzzy way alone. Between equal scores the shorter name
    // wins, then the earlier one.
    const std::vector<Case> cases{
        {"notes", {"Notes Archive", "Notes"}, "Notes", "Notes"},
        {"mail", {"Mailbox Pro", "Mail Drop"}, "Mail Drop", "Mail Drop"},  // both 6: the shorter
        {"mail", {"Mail Two", "Mail One"}, "Mail Two", "Mail Two"},        // equal score and length: the first
        {"studio code", {"Visual Studio Code"}, std::nullopt, "Visual Studio Code"},  // 7: only fuzzy
        {"claude code", {"Claude"}, std::nullopt, "Claude"},
        {"", {"Safari"}, std::nullopt, std::nullopt},
        {"...", {"Safari"}, std::nullopt, std::nullopt},
        {"safari", {}, std::nullopt, std::nullopt},
        {"calc", {"Calendar", "Calculator"}, "Calculator", "Calculator"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AppMatcher::best(c.query, c.names), c.best) << c.query;
        EXPECT_EQ(AppMatcher::bestFuzzy(c.query, c.names), c.fuzzy) << c.query;
    }
    // The match is made on normal forms, but what comes back is the string from the list, spaces
    // and suffix included, so a caller can find it there again.
    EXPECT_EQ(AppMatcher::pick("safari", {" Safari.app "}, 0, false), " Safari.app ");  // as listed
}

TEST(AppMatcher, LeadingNames) {
    struct Case {
        std::string query;
        std::vector<std::string> names;
        // The listed name that the query starts with, or nullopt if it starts with none.
        std::optional<std::string> lead;
    };
    // The name has to stand at the very start, so Mail is not found behind "open the". Aliases do
    // not count: "chrome" does not lead to Google Chrome here. The longest fitting start is the
    // one taken, which is why Visual Studio Code is found whole.
    const std::vector<Case> cases{
        {"safari search for cats", {"Safari"}, "Safari"},
        {"safari", {"Safari"}, std::nullopt},  // the whole query is never tried
        {"chrome open gmail", {"Google Chrome"}, std::nullopt},
        {"chrome open gmail", {"Chrome"}, "Chrome"},
        {"visual studio code new file", {"Code", "Visual Studio Code"}, "Visual Studio Code"},
        {"textedit hello", {"Text Edit"}, "Text Edit"},  // without spaces on the second pass
        {"open the mail app now", {"Mail"}, std::nullopt},
        {"a b", {"A"}, std::nullopt},  // a one-character prefix is passed over
        {"notes today", {}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(AppMatcher::leadingName(c.query, c.names), c.lead) << c.query;
}

TEST(AppMatcher, ClosestNames) {
    using V = std::vector<std::string>;
    // Three names are asked for but two come back, since the repeated Safari is listed once.
    EXPECT_EQ(AppMatcher::closest("safary", {"Safari", "Safari", "Mail"}, 3), (V{"Safari", "Mail"}));
    // Mail is at distance 0 and Mailbox at 3; the limit of two cuts off Messages, although it is
    // listed first.
    EXPECT_EQ(AppMatcher::closest("mail", {"Messages", "Mailbox", "Mail"}, 2), (V{"Mail", "Mailbox"}));
    // Nothing is near, but names are given all the same. None shares a letter with "zzzz", so the
    // distances are the lengths, 4, 5 and 8, and the shortest name comes first.
    EXPECT_EQ(AppMatcher::closest("zzzz", {"Calendar", "Notes", "Maps"}, 3), (V{"Maps", "Notes", "Calendar"}));
    EXPECT_EQ(AppMatcher::closest("x", {}, 3), V{});
    EXPECT_EQ(AppMatcher::closest("notes", {"Notes", "Maps"}, 1), V{"Notes"});
}

TEST(AppMatcher, BuildingBlocks) {
    EXPECT_EQ(AppMatcher::initials("visual studio code"), "vsc");
    // Extra spaces at the ends or between words add no empty initials.
    EXPECT_EQ(AppMatcher::initials("  a  b "), "ab");
    EXPECT_EQ(AppMatcher::distance("", "abc"), 3u);
    // Two letters change and one is added, which makes 3.
    EXPECT_EQ(AppMatcher::distance("kitten", "sitting"), 3u);
    // The accented letter counts as one unit although it takes two bytes in UTF-8, so the distance
    // is 1 and not 2.
    EXPECT_EQ(AppMatcher::distance("café", "cafe"), 1u);
    EXPECT_EQ(AppMatcher::distance("😀", "a"), 2u);  // two UTF-16 units
    using W = std::vector<std::string>;
    // The run has to stand together and in order. An empty run counts as not contained, and
    // neither does one longer than the words searched.
    EXPECT_TRUE(AppMatcher::containsWordRun({"login", "item", "x"}, {"login", "item"}));
    EXPECT_FALSE(AppMatcher::containsWordRun({"item", "login"}, {"login", "item"}));
    EXPECT_FALSE(AppMatcher::containsWordRun({"a"}, W{}));
    EXPECT_FALSE(AppMatcher::containsWordRun({"a"}, {"a", "b"}));
}

// The plain table of edit distances, to check the fast ways against.
std::size_t referenceDistance(const std::string& a, const std::string& b) {
    // d[i][j] is the distance between the first i characters of a and the first j of b. The extra
    // row and column stand for the empty start. It compares bytes, so it agrees with distance()
    // only for plain ASCII, which is all the test below makes.
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    // Reaching an empty string from i characters takes i deletions; the next line does the same
    // for insertions.
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    // Row by row, so the cells above, to the left and diagonally before are ready. For "ab"
    // against "b", d[1][1] is 1, and d[2][1] is the least of 2, 3 and 1: the two b's match, which
    // leaves one deletion.
    for (std::size_t i = 1; i <= a.size(); ++i)
        for (std::size_t j = 1; j <= b.size(); ++j)
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
    return d[a.size()][b.size()];
}

TEST(AppMatcher, DistancesAgreeWithThePlainTable) {
    // A fixed seed gives the same texts on each run, so a failure can be repeated.
    std::mt19937 random(7);
    // The length runs from 0 to the given most, so empty strings are among the cases.
    auto text = [&](std::size_t most) {
        std::string out(random() % (most + 1), 'a');
        for (auto& c : out) c = static_cast<char>('a' + random() % 4);  // few letters: many near misses
        return out;
    };
    for (int i = 0; i < 3000; ++i) {
        // Most pairs are short, every third a may reach 80 letters and every fifth b 70. Both may
        // be long where i is divisible by 15, so long against short and long against long are
        // covered too.
        const std::string a = text(i % 3 == 0 ? 80 : 14), b = text(i % 5 == 0 ? 70 : 14);
        ASSERT_EQ(AppMatcher::distance(a, b), referenceDistance(a, b)) << a << " / " << b;
    }
    // The near-miss rules and the nearest names see the same distances.
    for (int i = 0; i < 2000; ++i) {
        const std::string q = text(10), c = text(12);
        // The same letter is put at the end of both, so neither is ever empty. A shared last
        // letter leaves the edit distance as it was, so d can be worked out from q and c without
        // it.
        const auto s = AppMatcher::score(q + "q", c + "q");
        const std::size_t d = referenceDistance(q, c);
        // The length of the query as scored, with its added letter; the tolerance goes by this and
        // not by the length of q.
        const std::size_t length = q.size() + 1;
        // One direction: a score of 10 is given only within the tolerance, one edit for up to six
        // letters and two beyond that.
        if (s == 10) {
            EXPECT_LE(d, length <= 6 ? 1u : 2u) << q << " / " << c;
        }
        // The other direction: a query of four letters or more that is near enough has to score.
        // The bound is "at most 10" because a better rule may fit first. Five random letters make
        // a length of 6 and allow one edit; six make 7 and allow two.
        if (length >= 4 && d <= (length <= 6 ? 1u : 2u)) {
            // 99 stands in for no match, so that a missing score fails the bound.
            EXPECT_LE(s.value_or(99), 10) << q << " / " << c;
        }
    }
}

TEST(AppMatcher, TheAliasTablesAsWritten) {
    // The size is pinned, so adding or removing an alias has to be matched here.
    EXPECT_EQ(AppMatcher::aliases().size(), 73u);
    // The order inside a list counts as well, because a name's place in it is added to its score.
    EXPECT_EQ(AppMatcher::aliases().at("system preferences"),
              (std::vector<std::string>{"system settings", "system preferences"}));
    EXPECT_EQ(AppMatcher::aliases().at("control panel"), std::vector<std::string>{"system settings"});
    EXPECT_EQ(AppMatcher::openAliases().size(), 2u);
}

TEST(AppMatcher, TheCacheIsEmptiedWholeWhenFull) {
    // Fill past the ceiling with names no other test uses.
    for (int i = 0; AppMatcher::cachedCount() <= 5000; ++i)
        (void)AppMatcher::cachedNormalize("Filler App " + std::to_string(i));
    // The loop stops at the first count above 5000, so the cache now holds one entry more than
    // that and the next new name has to empty it.
    EXPECT_EQ(AppMatcher::cachedCount(), 5001u);
    // A name new to the cache on every run, repeated runs included.
    static int runs = 0;
    const auto more = "One More " + std::to_string(++runs) + ".app";
    const auto normal = "one more " + std::to_string(runs);
    EXPECT_EQ(AppMatcher::cachedNormalize(more), normal);
    // All 5001 entries went at once, and the new name alone is left.
    EXPECT_EQ(AppMatcher::cachedCount(), 1u);
    // Asked again, the name is found in the cache: the answer is the same and the count does not
    // grow.
    EXPECT_EQ(AppMatcher::cachedNormalize(more), normal);
    EXPECT_EQ(AppMatcher::cachedCount(), 1u);
}

}  // namespace
}  // namespace ToviAct
