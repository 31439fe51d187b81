#include <gtest/gtest.h>

#include "ToviAX/Accessibility/AX.h"
#include "ToviAX/Dock/DockList.h"
#include "ToviCore/Runtime/Clock.h"
#include "ToviPlatform/Desktop/Desktop.h"
#include "ToviSim/Facilities/SimDesktop.h"

using namespace ToviAX;
namespace P = ToviPlatform;

namespace {

using Names = std::vector<std::string>;

ToviSim::Scene dockScene() {
    ToviSim::Scene scene;
    auto finder = ToviSim::AppSpec::make("Finder", "com.apple.finder", "finder");
    finder.bundlePath = "/System/Library/CoreServices/Finder.app";
    finder.frontmost = true;
    scene.addApp(std::move(finder));
    scene.addApp(ToviSim::AppSpec::make("Safari", "com.apple.Safari", "safari"));
    auto mail = ToviSim::AppSpec::make("Mail", "com.apple.mail", "mail");
    mail.running = false;
    scene.addApp(std::move(mail));
    scene.addApp(ToviSim::AppSpec::make("Terminal", "com.apple.Terminal", "terminal"));
    auto helper = ToviSim::AppSpec::make("Helper", "com.example.helper", "helper");
    helper.policy = P::ActivationPolicy::accessory;
    scene.addApp(std::move(helper));
    scene.addDock({"Finder", "Safari", "Mail"});
    return scene;
}

P::PlistValue tiles(const std::vector<P::PlistDict>& tileData) {
    P::PlistArray record;
    for (const auto& data : tileData) record.push_back(P::PlistValue(P::PlistDict{{"tile-data", P::PlistValue(data)}}));
    return P::PlistValue(std::move(record));
}

class DockListDesktopTest : public ::testing::Test {
protected:
    ToviCore::ManualClock clock;
    ToviSim::SimDesktop sim{clock, dockScene()};
    P::ScopedDesktop installed{sim.desktop()};
    DockList list{{}, {}, &clock};
    std::int32_t self = P::desktop().workspace().currentApplication().pid;

    void storeRecord(std::optional<P::PlistValue> record) {
        ASSERT_TRUE(P::desktop().preferences().setValue(P::PreferencesKey::persistentApps, std::move(record),
                                                        P::PreferencesDomain::dock));
    }
    // The application tiles of the Dock's own accessibility list.
    Names axTiles() {
        Names names;
        const auto dock = AX::application(*sim.pidOf("dock"), 0.05f);
        for (const auto& child : AX::children(dock))
            for (const auto& item : AX::children(child))
                if (AX::string(item, "AXSubrole") == "AXApplicationDockItem")
                    names.push_back(AX::string(item, "AXTitle").value_or(""));
        return names;
    }
};

}  // namespace

TEST_F(DockListDesktopTest, KeptTilesAgreeWithTheDocksOwnList) {
    const auto entries = list.entries(std::nullopt, self);
    Names kept{"Finder"};  // the Finder tile is the Dock's own, never in the record
    for (const auto& app : entries.kept) kept.push_back(app.name);
    EXPECT_EQ(kept, axTiles());
    ASSERT_FALSE(entries.kept.empty());
    EXPECT_EQ(entries.kept[0], (DockApp{"Safari", "com.apple.Safari", "/Applications/Safari.app"}));
    EXPECT_EQ(list.names(std::nullopt, self, {}, 40), (Names{"Finder", "Safari", "Mail", "Terminal"}));
    EXPECT_EQ(list.names(std::nullopt, self, {"com.apple.Terminal"}, 3), (Names{"Finder", "Safari", "Mail"}));
    EXPECT_EQ(list.match(" mail ", std::nullopt, self)->bundleID, "com.apple.mail");
    EXPECT_FALSE(list.match("Helper", std::nullopt, self));  // no Dock icon
}

TEST_F(DockListDesktopTest, AMalformedRecordLeavesTheRunningApps) {
    storeRecord(P::PlistValue("garbage"));
    EXPECT_TRUE(list.entries(std::nullopt, self).kept.empty());
    EXPECT_EQ(list.names(std::nullopt, self, {}, 40), (Names{"Finder", "Safari", "Terminal"}));
}

TEST_F(DockListDesktopTest, CachesFollowTheUptimeClock) {
    (void)list.entries(std::nullopt, self);
    storeRecord(std::nullopt);
    sim.apply(ToviSim::Effect::quitApp("terminal"));
    clock.advance(0.5);
    auto cached = list.entries(std::nullopt, self);
    EXPECT_EQ(cached.kept.size(), 2u);
    EXPECT_EQ(cached.running.size(), 3u);  // Finder, Safari, Terminal
    clock.advance(0.5);
    EXPECT_EQ(list.entries(std::nullopt, self).running.size(), 2u);
    EXPECT_EQ(list.entries(std::nullopt, self).kept.size(), 2u);
    clock.advance(29);
    EXPECT_TRUE(list.entries(std::nullopt, self).kept.empty());
}

TEST_F(DockListDesktopTest, TheProgramItselfIsLeftOutOfTheNamesButMatched) {
    storeRecord(tiles({{{"file-label", "Lanternfly"}, {"bundle-identifier", "com.lanternfly.app"}},
                       {{"file-label", "tovi"}},
                       {{"file-label", "Safari"}, {"bundle-identifier", "com.apple.Safari"}}}));
    EXPECT_EQ(list.names(std::nullopt, self, {}, 40), (Names{"Finder", "Safari", "Terminal"}));
    ASSERT_TRUE(list.match("lanternfly", std::nullopt, self));
    EXPECT_EQ(list.match("lanternfly", std::nullopt, self)->bundleID, "com.lanternfly.app");
}
