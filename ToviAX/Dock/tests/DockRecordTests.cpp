#include <gtest/gtest.h>

#include "ToviAX/Dock/DockPrefs.h"

using namespace ToviAX;
using ToviPlatform::PlistArray;
using ToviPlatform::PlistDict;
using ToviPlatform::PlistValue;

namespace {

PlistValue tile(PlistDict tileData) { return PlistDict{{"tile-data", PlistValue(std::move(tileData))}}; }

PlistDict fileData(const char* location) { return PlistDict{{"_CFURLString", location}}; }

}  // namespace

TEST(DockRecord, ReadsTilesInOrder) {
    PlistArray record{
        tile({{"file-label", " Safari\n"},
              {"bundle-identifier", "com.apple.Safari"},
              {"file-data", fileData("file:///Applications/Safari.app/")}}),
        tile({{"file-label", "Visual Studio Code"},
              {"file-data", fileData("file:///Applications/Visual%20Studio%20Code.app/")}}),
        tile({{"file-label", "Root"}, {"file-data", fileData("/")}}),
        tile({{"file-label", "Plain"}, {"file-data", fileData("/Applications/Plain.app/")}}),
        tile({{"file-label", "Host"}, {"file-data", fileData("file://localhost/Applications/Host.app")}}),
    };
    auto apps = DockPrefs::parse(PlistValue(record));
    ASSERT_EQ(apps.size(), 5u);
    EXPECT_EQ(apps[0], (DockApp{"Safari", "com.apple.Safari", "/Applications/Safari.app"}));
    EXPECT_EQ(apps[1], (DockApp{"Visual Studio Code", std::nullopt, "/Applications/Visual Studio Code.app"}));
    EXPECT_EQ(apps[2].path, "/");
    EXPECT_EQ(apps[3].path, "/Applications/Plain.app");
    EXPECT_EQ(apps[4].path, "/Applications/Host.app");
}

TEST(DockRecord, MalformedRecordsAndTilesAreSkipped) {
    EXPECT_TRUE(DockPrefs::parse(std::nullopt).empty());
    EXPECT_TRUE(DockPrefs::parse(PlistValue("persistent-apps")).empty());
    EXPECT_TRUE(DockPrefs::parse(PlistValue(PlistDict{{"tile-data", PlistDict{{"file-label", "A"}}}})).empty());
    PlistArray record{
        PlistValue("not a tile"),
        PlistValue(std::int64_t{7}),
        PlistValue(PlistDict{{"tile-data", "text"}}),
        PlistValue(PlistDict{{"tile-type", "spacer-tile"}}),
        tile({}),
        tile({{"file-label", "   "}}),
        tile({{"file-label", std::int64_t{3}}}),
        tile({{"file-label", "No URL"}, {"file-data", "text"}}),
        tile({{"file-label", "Bad escape"}, {"file-data", fileData("file:///Applications/A%zz.app")}}),
        tile({{"file-label", "No path"}, {"file-data", fileData("file://host-only")}}),
        tile({{"file-label", "Numeric bundle"},
              {"bundle-identifier", std::int64_t{1}},
              {"file-data", PlistValue(PlistDict{})}}),
        tile({{"file-label", "Odd bytes"}, {"file-data", fileData("file:///A%FF.app")}}),
    };
    auto apps = DockPrefs::parse(PlistValue(record));
    ASSERT_EQ(apps.size(), 5u);
    EXPECT_EQ(apps[0], (DockApp{"No URL", std::nullopt, std::nullopt}));
    EXPECT_EQ(apps[1], (DockApp{"Bad escape", std::nullopt, std::nullopt}));
    EXPECT_EQ(apps[2], (DockApp{"No path", std::nullopt, std::nullopt}));
    EXPECT_EQ(apps[3], (DockApp{"Numeric bundle", std::nullopt, std::nullopt}));
    EXPECT_EQ(apps[4], (DockApp{"Odd bytes", std::nullopt, std::nullopt}));
}

TEST(DockRecord, TilePaths) {
    EXPECT_EQ(DockPrefs::tilePath("file:///Applications/Mail.app/"), "/Applications/Mail.app");
    EXPECT_EQ(DockPrefs::tilePath("/"), "/");
    EXPECT_EQ(DockPrefs::tilePath("file:///"), "/");
    EXPECT_EQ(DockPrefs::tilePath("file:///A%2Fb/"), "/A/b");
    EXPECT_EQ(DockPrefs::tilePath("file:///A.app/?x=1#f"), "/A.app");
    EXPECT_EQ(DockPrefs::tilePath("~/Apps/"), "~/Apps");
    EXPECT_EQ(DockPrefs::tilePath(""), "");
    EXPECT_FALSE(DockPrefs::tilePath("file:///A%2"));
}
