/*
 * Pins down how app names and web addresses are recognised: a name is normalized, looked up in an
 * app list and resolved to one installed name, while words are turned into a URL or refused. The
 * matching tests build an AppIndex::List directly from names, and the cache tests go through an
 * AppDirectory so that its revision and its reads can be watched. Where a lookup has no answer, or
 * two that are equally good, the expected result is nullopt rather than a guess.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <set>

#include "ToviReflex/Routing/AppNames.h"

using namespace ToviReflex;

namespace {

// The default empty set means the helpers are known and there are none. Passing nullopt means they
// are unknown, which is a different case: near matches are then expected to give nothing.
AppIndex::List list(std::vector<std::string> names,
                    std::optional<std::set<std::string>> helpers = std::set<std::string>{}) {
    return AppIndex::List(std::move(names), helpers);
}

TEST(RoutingAppNames, Normalize) {
    // The ".app" ending, capitals and outer spaces go, and so do commas, exclamation marks and
    // brackets, but "+" and "&" stay because they can be part of a name. The last row needs
    // lower-casing that reaches beyond ASCII, since "Ü" has to become "ü".
    EXPECT_EQ(AppNames::normalize("Google Chrome.app"), "google chrome");
    EXPECT_EQ(AppNames::normalize("  Hello, World!! "), "hello world");
    EXPECT_EQ(AppNames::normalize("Fish + Chips & Co"), "fish + chips & co");
    EXPECT_EQ(AppNames::normalize("Visual Studio Code.app"), "visual studio code");
    EXPECT_EQ(AppNames::normalize("Microsoft Word (2024)"), "microsoft word 2024");
    EXPECT_EQ(AppNames::normalize("Café Über"), "café über");
}

TEST(RoutingAppNames, ExactAliasAndFuzzyMatches) {
    auto apps = list({"Google Chrome", "Visual Studio Code", "Claude", "Spotify", "Note", "Affinity Photo 2",
                      "Affinity Designer 2"});
    for (const char* q : {"the google chrome app", "Google Chrome", "googlechrome"})
        EXPECT_EQ(AppNames::exactName(q, apps), "Google Chrome") << q;
    // exactName knows no aliases, so the short form is found only from exactOrAlias onwards.
    EXPECT_EQ(AppNames::exactName("chrome", apps), std::nullopt);
    EXPECT_EQ(AppNames::exactOrAlias("chrome", apps, false), "Google Chrome");
    EXPECT_EQ(AppNames::match("chrome", apps), "Google Chrome");
    EXPECT_EQ(AppNames::match("google chrome application", apps), "Google Chrome");
    EXPECT_EQ(AppNames::exactOrAlias("code", apps, false), "Visual Studio Code");

    // The last argument admits a looser set of aliases meant for opening. With false, "claude
    // code" must not fall back to "Claude"; match behaves here as if it were true.
    EXPECT_EQ(AppNames::exactOrAlias("claude code", apps, false), std::nullopt);
    EXPECT_EQ(AppNames::exactOrAlias("claude code", apps, true), "Claude");
    EXPECT_EQ(AppNames::match("claude code", apps), "Claude");

    EXPECT_EQ(AppNames::match("one two three four five six", apps), std::nullopt);
    // Being one letter away is not enough by itself: "notes" is refused for "Note", while "spotfy"
    // is accepted for "Spotify".
    EXPECT_EQ(AppNames::match("notes", apps), std::nullopt);
    EXPECT_EQ(AppNames::match("spotfy", apps), "Spotify");
    // Two installed names begin with "affinity", so the word alone is ambiguous; adding "photo"
    // leaves one, and the missing "2" is tolerated.
    EXPECT_EQ(AppNames::match("affinity", apps), std::nullopt);
    EXPECT_EQ(AppNames::match("affinity photo", apps), "Affinity Photo 2");

    // "spotfy" lacks one letter of each name, an "i" for the first and an "l" for the second, so
    // neither wins.
    auto twoNear = list({"Spotify", "Spotfly"});
    EXPECT_EQ(AppNames::match("spotfy", twoNear), std::nullopt);
    auto unknownHelpers = list({"Spotify", "Affinity Photo 2"}, std::nullopt);
    EXPECT_EQ(AppNames::match("spotfy", unknownHelpers), std::nullopt);
    EXPECT_EQ(AppNames::match("affinity photo", unknownHelpers), std::nullopt);
    EXPECT_EQ(AppNames::match("spotify", unknownHelpers), "Spotify");
    // An alias whose targets are missing gives none, even when an open alias has the key.
    auto noTargets = list({"Safari"});
    EXPECT_EQ(AppNames::exactOrAlias("zoom", noTargets, true), std::nullopt);
}

TEST(RoutingAppNames, SoleSkipsHelpersAndMixedNames) {
    auto apps = list({"Helper Thing", "Helper Thing", "Other"}, std::set<std::string>{"Helper Thing"});
    // sole takes positions in the list. Both positions hold the same name, but that name is a
    // helper, so nothing is left to return.
    EXPECT_EQ(apps.sole({0, 1}), std::nullopt);
    auto mixed = AppIndex::List({"Tool", "Tool.app"}, std::set<std::string>{"Tool"});
    // Helpers are compared by the name as written: "Tool" is skipped and "Tool.app" remains,
    // although the two normalize alike.
    EXPECT_EQ(mixed.sole({0, 1}), "Tool.app");
    // Skipping the helper would leave just "Other", yet the answer is nothing, because these two
    // names still differ once normalized.
    EXPECT_EQ(apps.sole({0, 2}), std::nullopt);
}

TEST(RoutingSites, AddressesSpelledInWords) {
    using V = std::vector<std::string>;
    struct Case {
        V words;
        bool strict;
        std::optional<std::string> url;
    } cases[] = {
        {{"example", "dot", "com"}, false, "https://example.com"},
        {{"notes.md"}, false, std::nullopt},
        {{"script.py"}, false, std::nullopt},
        {{"thing.io"}, false, "https://thing.io"},
        {{"thing.io"}, true, std::nullopt},
        {{"a.b.io"}, true, "https://a.b.io"},
        {{"me@example.com"}, false, std::nullopt},
        {{"xn--bcher-kva.com"}, false, std::nullopt},
        {{"https://example.com:8080/x"}, false, std::nullopt},
        {{"https://user@example.com"}, false, std::nullopt},
        {{"https://example.com/path"}, false, "https://example.com/path"},
        {{"javascript:alert(1).com"}, false, std::nullopt},
        {{"Example.COM/Some/Path"}, false, "https://example.com/Some/Path"},
        {{"two", "words"}, false, std::nullopt},
        {{"news", "dot", "ycombinator", "dot", "com", "slash", "item"}, false, "https://news.ycombinator.com/item"},
        {{"a", "b", "c", "d", "e", "f", "dot", "com"}, false, std::nullopt},
        {{"under_score.com"}, false, std::nullopt},
        {{"example..com"}, false, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Sites::urlLike(c.words, c.strict), c.url) << ::testing::PrintToString(c.words);
}

TEST(RoutingSites, TableAndDisplayNames) {
    // A set counts distinct addresses, so several keys leading to one site count once.
    std::set<std::string> urls;
    for (const auto& [key, site] : Sites::table()) {
        urls.insert(site.url);
        EXPECT_TRUE(site.url.starts_with("https://")) << key;
    }
    EXPECT_EQ(urls.size(), 98u);
    EXPECT_EQ(Sites::table().at("you tube").display, "YouTube");
    EXPECT_EQ(Sites::displayName("www.youtube.com"), "YouTube");
    EXPECT_EQ(Sites::displayName("youtube.com"), "YouTube");
    EXPECT_EQ(Sites::displayName("WWW.GitHub.com"), "GitHub");
    EXPECT_EQ(Sites::displayName("example.org"), std::nullopt);
    // The exact sizes make an accidental loss or duplicate key in a table show up; a deliberate
    // change to a table has to change its number here too.
    EXPECT_EQ(AppNames::generic().size(), 78u);
    EXPECT_EQ(AppNames::aliases().size(), 47u);
    EXPECT_EQ(Sites::tlds().size(), 52u);
    EXPECT_EQ(Sites::fileExtensions().size(), 63u);
}

class CountingDirectory : public AppDirectory {
public:
    // Counts its calls, which is how a test sees whether the cache rebuilt or reused an index. The
    // method is const, hence the mutable counter.
    std::vector<std::string> installed() const override {
        ++reads;
        return names;
    }
    std::vector<std::string> running() const override { return {}; }
    std::optional<std::int64_t> revision() const override { return rev; }
    std::vector<std::string> names{"Safari"};
    std::optional<std::int64_t> rev = 1;
    mutable std::atomic<int> reads{0};
};

TEST(RoutingAppIndexCache, RebuildsOnlyWhenTheRevisionChanges) {
    AppIndexCache cache;
    CountingDirectory apps;
    auto first = cache.index(apps);
    auto again = cache.index(apps);
    // Equal results and a single read together show that an unchanged revision reuses the first
    // index.
    EXPECT_EQ(first, again);
    EXPECT_EQ(apps.reads, 1);
    apps.names = {"Safari", "Notes"};
    // The revision has to move along with the names, because while it stays the same the cache
    // does not look at the names again.
    apps.rev = 2;
    auto rebuilt = cache.index(apps);
    EXPECT_NE(rebuilt, first);
    EXPECT_EQ(rebuilt->installed.names.size(), 2u);

    // Without a revision the contents decide.
    apps.rev = std::nullopt;
    auto byContent = cache.index(apps);
    auto sameContent = cache.index(apps);
    EXPECT_EQ(byContent, sameContent);

    StaticAppDirectory a({"A"}, {"B"}), b({"A"}, {"B"}), c({"A"}, {"C"});
    // Separate objects with equal lists share a revision, so it follows from the contents and not
    // from the object. The third directory differs in its running list alone, and that is enough
    // to change it.
    EXPECT_EQ(a.revision(), b.revision());
    EXPECT_NE(a.revision(), c.revision());
}

TEST(RoutingAppIndexCache, AllListsInstalledThenRunning) {
    AppIndexCache cache;
    StaticAppDirectory apps({"Safari", "Notes"}, {"Safari", "Helper"}, std::set<std::string>{"Helper"});
    auto index = cache.index(apps);
    EXPECT_EQ(index->all.names, (std::vector<std::string>{"Safari", "Notes", "Safari", "Helper"}));
    // Duplicates stay in the combined list, and the lookup keeps the first position: "safari"
    // stands at 0 and 2 and maps to 0, the installed entry.
    EXPECT_EQ(index->all.byNorm.at("safari"), 0u);
    // The helper flags run parallel to the names, so position 1 of the running list is "Helper".
    EXPECT_TRUE(index->running.helper[1]);
    EXPECT_TRUE(index->running.helpersKnown);
}

}  // namespace
