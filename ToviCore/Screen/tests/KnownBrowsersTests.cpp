/*
 * Checks that an app counts as a browser when either its bundle ID or its name is in the matching
 * built-in set. Both sets are looked at first, then single apps and bare names, and last the
 * lookup from eight threads at once.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "ToviCore/Screen/KnownBrowsers.h"
#include "ToviPlatform/Text/Text.h"

using namespace ToviCore;

TEST(KnownBrowsersSets, SizesAndCase) {
    EXPECT_EQ(KnownBrowsers::bundleIDs().size(), 26u);
    EXPECT_EQ(KnownBrowsers::names().size(), 24u);
    // Entries must be stored in lowercase: a query folded to lowercase would never meet an entry
    // holding a capital.
    for (const auto& id : KnownBrowsers::bundleIDs()) EXPECT_EQ(ToviPlatform::Text::lowercased(id), id);
    for (const auto& name : KnownBrowsers::names()) EXPECT_EQ(ToviPlatform::Text::lowercased(name), name);
}

TEST(KnownBrowsersRecognition, ByBundleThenName) {
    struct Case {
        const char* name;
        std::optional<std::string> bundleID;
        bool browser;
    };
    // "Arc" passes by name despite an unlisted bundle ID. Case is ignored but spaces count, so
    // "Safari " fails.
    const Case cases[] = {
        {"Whatever", "com.Google.Chrome", true},   {"Google Chrome", std::nullopt, true},
        {" Safari", std::nullopt, false},          {"Arc", "com.example.notarc", true},
        {"Chrome Canary", std::nullopt, false},    {"Google Chrome Canary", std::nullopt, true},
        {"TextEdit", "com.apple.TextEdit", false}, {"ZEN BROWSER", std::nullopt, true},
        {"Safari ", "com.apple.safari ", false},   {"Helper", "APP.ZEN-BROWSER.ZEN", true},
    };
    for (const auto& c : cases) {
        AppInfo app{c.name, c.bundleID, 42};
        EXPECT_EQ(KnownBrowsers::isBrowser(app), c.browser) << c.name;
        EXPECT_EQ(KnownBrowsers::isBrowser(std::optional<AppInfo>(app)), c.browser) << c.name;
    }
    EXPECT_FALSE(KnownBrowsers::isBrowser(std::optional<AppInfo>()));
    EXPECT_TRUE(KnownBrowsers::isBrowserName("OPERA GX"));
    EXPECT_FALSE(KnownBrowsers::isBrowserName("opera  gx"));
    EXPECT_FALSE(KnownBrowsers::isBrowserName("com.apple.safari"));
}

TEST(KnownBrowsersSets, FirstUseFromManyThreads) {
    std::vector<std::thread> threads;
    // Ints rather than bools: a vector of bool packs its elements into shared bytes, and threads
    // writing neighbours would race.
    std::vector<int> found(8, 0);
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&found, i] { found[i] = KnownBrowsers::isBrowserName("Vivaldi") ? 1 : 0; });
    for (auto& t : threads) t.join();
    for (int f : found) EXPECT_EQ(f, 1);
}
