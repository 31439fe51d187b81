#include <gtest/gtest.h>

#include "ToviAX/Dock/DockPrefs.h"

using namespace ToviAX;

namespace {

using Names = std::vector<std::string>;

DockApp app(const char* name, std::optional<std::string> bundle = std::nullopt,
            std::optional<std::string> path = std::nullopt) {
    return DockApp{name, std::move(bundle), std::move(path)};
}

}  // namespace

TEST(DockPrefsMerge, FinderFirstThenKeptThenRunningEachOnce) {
    const std::vector<DockApp> kept{
        app("Finder", "com.apple.finder"),
        app("Safari", "com.apple.Safari", "/Applications/Safari.app"),
        app("Notes"),
        app("notes"),
        app("Mail", "com.apple.mail"),
    };
    const std::vector<DockApp> running{
        app("Safari Technology", "com.apple.Safari"),
        app("Terminal", "com.apple.Terminal"),
        app("Secret", "com.example.hidden"),
        app("NOTES"),
    };
    EXPECT_EQ(DockPrefs::merge(kept, running, {"com.example.hidden"}, 40),
              (Names{"Finder", "Safari Technology", "Notes", "Mail", "Terminal"}));
    EXPECT_EQ(DockPrefs::merge(kept, running, {"com.example.hidden"}, 3),
              (Names{"Finder", "Safari Technology", "Notes"}));
    EXPECT_TRUE(DockPrefs::merge(kept, running, {}, 0).empty());
    EXPECT_TRUE(DockPrefs::merge(kept, running, {}, -1).empty());
    // Finder excluded: not even its kept tile is listed.
    EXPECT_EQ(DockPrefs::merge(kept, running, {"com.apple.finder", "com.example.hidden"}, 40),
              (Names{"Safari Technology", "Notes", "Mail", "Terminal"}));
    EXPECT_EQ(DockPrefs::merge({}, {}, {}, 40), (Names{"Finder"}));
}

TEST(DockPrefsMatch, KeptBeforeRunningWithTheRunningPath) {
    const std::vector<DockApp> kept{
        app("Safari", "com.apple.Safari"),
        app("Mail", "com.apple.mail", "/Applications/Mail.app"),
        app("Notes"),
    };
    const std::vector<DockApp> running{
        app("Safari Technology", "com.apple.Safari", "/Applications/STP.app"),
        app("Mail", "com.apple.mail", "/System/Mail.app"),
        app("Terminal", "com.apple.Terminal", "/Applications/Terminal.app"),
    };
    EXPECT_EQ(DockPrefs::match("  safari \n", kept, running),
              app("Safari", "com.apple.Safari", "/Applications/STP.app"));
    EXPECT_EQ(DockPrefs::match("safari technology", kept, running),
              app("Safari", "com.apple.Safari", "/Applications/STP.app"));
    EXPECT_EQ(DockPrefs::match("MAIL", kept, running), app("Mail", "com.apple.mail", "/Applications/Mail.app"));
    EXPECT_EQ(DockPrefs::match("notes", kept, running), app("Notes"));
    EXPECT_EQ(DockPrefs::match("terminal", kept, running), running[2]);
    EXPECT_FALSE(DockPrefs::match("Term", kept, running));
    EXPECT_FALSE(DockPrefs::match("   ", kept, running));
}
