// App names typed and spoken against the names of apps: the normal form,
// the score ladder, the aliases, picking among names and the nearest names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ToviAct/Apps/AppMatcher.h"

namespace ToviAct {
namespace {

using AppMatcher::Score;

TEST(AppMatcher, NormalFormOfNamesAndQueries) {
    struct Case {
        std::string in, name, query;
    };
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
    struct Case {
        std::string query, candidate;
        Score plain, open;
    };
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
        {"safrai", "Safari", std::nullopt, std::nullopt},  // two edits, tolerance 1
        {"calcualtor", "Calculator", 10, 10},              // two edits, tolerance 2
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
        EXPECT_EQ(AppMatcher::score(c.query, c.candidate, false), c.plain) << c.query << " / " << c.candidate;
        EXPECT_EQ(AppMatcher::score(c.query, c.candidate, true), c.open) << c.query << " / " << c.candidate;
    }
}

TEST(AppMatcher, TheContainsRuleNeedsFourCharacters) {
    EXPECT_EQ(AppMatcher::score("tosh", "Photoshop"), 12);
    EXPECT_EQ(AppMatcher::score("tos", "Photoshop"), std::nullopt);
}

TEST(AppMatcher, WholeNames) {
    EXPECT_TRUE(AppMatcher::isWholeName(0));
    EXPECT_TRUE(AppMatcher::isWholeName(5));
    for (int s : {1, 2, 3, 4, 6, 7, 12}) EXPECT_FALSE(AppMatcher::isWholeName(s)) << s;
    EXPECT_FALSE(AppMatcher::isWholeName(std::nullopt));
}

TEST(AppMatcher, PickTheBestNameOfAList) {
    struct Case {
        std::string query;
        std::vector<std::string> names;
        std::optional<std::string> best, fuzzy;
    };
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
    EXPECT_EQ(AppMatcher::pick("safari", {" Safari.app "}, 0, false), " Safari.app ");  // as listed
}

TEST(AppMatcher, LeadingNames) {
    struct Case {
        std::string query;
        std::vector<std::string> names;
        std::optional<std::string> lead;
    };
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
    EXPECT_EQ(AppMatcher::closest("safary", {"Safari", "Safari", "Mail"}, 3), (V{"Safari", "Mail"}));
    EXPECT_EQ(AppMatcher::closest("mail", {"Messages", "Mailbox", "Mail"}, 2), (V{"Mail", "Mailbox"}));
    EXPECT_EQ(AppMatcher::closest("zzzz", {"Calendar", "Notes", "Maps"}, 3), (V{"Maps", "Notes", "Calendar"}));
    EXPECT_EQ(AppMatcher::closest("x", {}, 3), V{});
    EXPECT_EQ(AppMatcher::closest("notes", {"Notes", "Maps"}, 1), V{"Notes"});
}

TEST(AppMatcher, BuildingBlocks) {
    EXPECT_EQ(AppMatcher::initials("visual studio code"), "vsc");
    EXPECT_EQ(AppMatcher::initials("  a  b "), "ab");
    EXPECT_EQ(AppMatcher::distance("", "abc"), 3u);
    EXPECT_EQ(AppMatcher::distance("kitten", "sitting"), 3u);
    EXPECT_EQ(AppMatcher::distance("café", "cafe"), 1u);
    EXPECT_EQ(AppMatcher::distance("😀", "a"), 2u);  // two UTF-16 units
    using W = std::vector<std::string>;
    EXPECT_TRUE(AppMatcher::containsWordRun({"login", "item", "x"}, {"login", "item"}));
    EXPECT_FALSE(AppMatcher::containsWordRun({"item", "login"}, {"login", "item"}));
    EXPECT_FALSE(AppMatcher::containsWordRun({"a"}, W{}));
    EXPECT_FALSE(AppMatcher::containsWordRun({"a"}, {"a", "b"}));
}

TEST(AppMatcher, TheAliasTablesAsWritten) {
    EXPECT_EQ(AppMatcher::aliases().size(), 73u);
    EXPECT_EQ(AppMatcher::aliases().at("system preferences"),
              (std::vector<std::string>{"system settings", "system preferences"}));
    EXPECT_EQ(AppMatcher::aliases().at("control panel"), std::vector<std::string>{"system settings"});
    EXPECT_EQ(AppMatcher::openAliases().size(), 2u);
}

TEST(AppMatcher, TheCacheIsEmptiedWholeWhenFull) {
    // Fill past the ceiling with names no other test uses.
    for (int i = 0; AppMatcher::cachedCount() <= 5000; ++i)
        (void)AppMatcher::cachedNormalize("Filler App " + std::to_string(i));
    EXPECT_EQ(AppMatcher::cachedCount(), 5001u);
    EXPECT_EQ(AppMatcher::cachedNormalize("One More.app"), "one more");
    EXPECT_EQ(AppMatcher::cachedCount(), 1u);
    EXPECT_EQ(AppMatcher::cachedNormalize("One More.app"), "one more");
    EXPECT_EQ(AppMatcher::cachedCount(), 1u);
}

}  // namespace
}  // namespace ToviAct
