/*
 * Exercises the AX functions against a simulated desktop whose time moves only when a test
 * advances a manual clock. Most tests share a fixture with one editor application, find its
 * elements by key and compare what AX returns with the scene. Time-out tests run the blocking read
 * asynchronously, wait until it sleeps on the clock and then advance past the limit. The
 * conversion and name tests need no desktop, and the last test builds a scene of its own to check
 * which application is chosen behind this process.
 */
#include <gtest/gtest.h>

#include "ToviAX/Accessibility/AX.h"
#include "ToviCore/Runtime/Clock.h"
#include "ToviPlatform/Desktop/Desktop.h"
#include "ToviSim/Facilities/SimDesktop.h"
#include "ToviTesting/BoundedWaits.h"

using namespace ToviAX;
namespace P = ToviPlatform;

namespace {

// The keys, frames and window number set here are what the tests look up, so a change to one of
// them needs a matching change in the expectations.
ToviSim::Scene editorScene() {
    auto scene = ToviSim::Scene::standard();
    auto& editor = scene.addApp(ToviSim::AppSpec::make("Editor", "com.example.editor", "editor"));
    editor.frontmost = true;
    auto window = ToviSim::WindowSpec::make("Notes", P::makeRect(100, 100, 800, 600), "doc");
    // Chosen by the scene so that the window-number test has a known value to expect.
    window.number = 77;
    window.add(ToviSim::NodeSpec::button("Save").withKey("save").withFrame(P::makeRect(120, 130, 60, 20)));
    window.add(ToviSim::NodeSpec::textField("name", "Ada").withFrame(P::makeRect(120, 170, 200, 24)));
    window.add(ToviSim::NodeSpec::checkBox("Bold", true).withKey("bold").withFrame(P::makeRect(120, 210, 80, 20)));
    window.add(ToviSim::NodeSpec::link("Home", "https://example.com/home").withKey("home"));
    editor.addWindow(std::move(window));
    return scene;
}

// Member order matters: sim is built on clock and installed on sim's desktop. Destruction runs the
// other way, so the desktop is uninstalled before the simulation and its clock go away.
class AXTest : public ::testing::Test {
protected:
    ToviCore::ManualClock clock;
    ToviSim::SimDesktop sim{clock, editorScene()};
    P::ScopedDesktop installed{sim.desktop()};

    P::Element node(const char* key) { return sim.axElement(key); }
    std::int32_t editorPid() { return *sim.pidOf("editor"); }
};

}  // namespace

TEST_F(AXTest, ReadsGiveValuesOrAbsent) {
    const auto save = node("save");
    EXPECT_EQ(AX::role(save), "AXButton");
    EXPECT_EQ(AX::string(save, "AXTitle"), "Save");
    EXPECT_EQ(AX::frame(save), P::makeRect(120, 130, 60, 20));
    EXPECT_EQ(AX::string(node("name"), "AXValue"), "Ada");
    EXPECT_EQ(AX::boolean(node("bold"), "AXValue"), true);
    // The same check box read as text, which shows the digit form of a boolean.
    EXPECT_EQ(AX::string(node("bold"), "AXValue"), "1");
    EXPECT_EQ(AX::boolean(save, "AXEnabled"), true);
    EXPECT_FALSE(AX::string(save, "AXNoSuchAttribute"));
    EXPECT_FALSE(AX::boolean(save, "AXTitle"));  // text is no Boolean
    EXPECT_EQ(AX::pid(save), editorPid());
    EXPECT_TRUE(AX::isSettable(node("name"), "AXValue"));
    EXPECT_FALSE(AX::isSettable(save, "AXNoSuchAttribute"));
    EXPECT_FALSE(AX::actions(save).empty());
    EXPECT_FALSE(AX::attributeNames(save).empty());
    const auto window = AX::element(save, "AXWindow");
    ASSERT_TRUE(window);
    EXPECT_EQ(*window, node("doc"));
    // A lower bound, for the four nodes added to the scene; the window may have further children.
    EXPECT_GE(AX::children(*window).size(), 4u);
}

TEST_F(AXTest, BatchedReadsKeepOneSlotPerName) {
    const auto save = node("save");
    EXPECT_TRUE(AX::values(save, {}).empty());
    // The unknown name sits in the middle on purpose: if its slot were dropped, the title would
    // move to index 1.
    auto slots = AX::values(save, {"AXRole", "AXNoSuchAttribute", "AXTitle"});
    ASSERT_EQ(slots.size(), 3u);
    EXPECT_EQ(AX::string(slots[0]), "AXButton");
    EXPECT_FALSE(slots[1]);
    EXPECT_EQ(AX::string(slots[2]), "Save");

    // Makes one attribute of an existing element fail, to show that its neighbour in the same
    // batch is still read.
    sim.setUnsupported("name", "AXValue");
    auto field = AX::values(node("name"), {"AXValue", "AXRole"});
    EXPECT_FALSE(field[0]);
    EXPECT_EQ(AX::string(field[1]), "AXTextField");

    sim.setUnsupported("save", "AXSize");
    EXPECT_FALSE(AX::frame(save));  // a position alone is no frame
}

TEST_F(AXTest, AnAppThatQuitGivesAbsentReadsAndErrorCodes) {
    // Taken while the application still runs, so the reads below use a handle whose target has
    // gone.
    const auto save = node("save");
    sim.apply(ToviSim::Effect::quitApp("editor"));
    auto slots = AX::values(save, {"AXRole", "AXTitle"});
    // The whole request fails here, yet both slots must exist, since callers such as frame index
    // them unchecked.
    ASSERT_EQ(slots.size(), 2u);
    EXPECT_FALSE(slots[0]);
    EXPECT_FALSE(slots[1]);
    EXPECT_FALSE(AX::role(save));
    EXPECT_TRUE(AX::children(node("doc")).empty());
    EXPECT_FALSE(AX::isSettable(save, "AXTitle"));
    EXPECT_EQ(AX::perform(save, "AXPress"), P::AXErrors::invalidUIElement);
    // Only failure is required here, not a particular code.
    EXPECT_NE(AX::set(save, "AXFocused", true), P::AXErrors::success);
}

TEST_F(AXTest, AReadKeepsTheErrorAndTheTimeOutHoldsForEveryCopy) {
    const auto save = node("save");
    auto role = AX::read(save, "AXRole");
    ASSERT_TRUE(role.ok());
    EXPECT_EQ(AX::string(role.value), "AXButton");
    EXPECT_EQ(AX::read(save, "AXNoSuchAttribute").error, P::AXErrors::attributeUnsupported);

    sim.setHung("editor", true);
    const auto copy = save;
    // Set through the copy while the read below goes through the original, so the read ends in
    // time only if both share one setting.
    AX::setTimeout(copy, 0.05f);
    // Counted before the read starts, so that one more sleeper means the read is now waiting.
    const auto others = clock.sleeperCount();
    auto hung = ToviTesting::runAsync([&] { return AX::read(save, "AXRole"); });
    // Advancing before the read sleeps would start its wait at the later time, and nothing would
    // then move the clock far enough to end it.
    ASSERT_TRUE(clock.waitForSleepers(others + 1));
    // Just over the limit: 0.05f is slightly more than 0.05 as a double, so a step of exactly 0.05
    // might fall short.
    clock.advance(0.051);
    ASSERT_TRUE(ToviTesting::settles(hung));
    EXPECT_EQ(hung.get().error, P::AXErrors::cannotComplete);
}

TEST_F(AXTest, ActionsAndWritesReturnTheCode) {
    EXPECT_EQ(AX::set(node("name"), "AXValue", "Grace"), P::AXErrors::success);
    // Reads the value back, so a write that reported success without taking effect would be
    // caught.
    EXPECT_EQ(AX::string(node("name"), "AXValue"), "Grace");
    EXPECT_EQ(AX::perform(node("save"), "AXPress"), P::AXErrors::success);
    EXPECT_EQ(AX::perform(node("save"), "AXNoSuchAction"), P::AXErrors::actionUnsupported);
}

TEST_F(AXTest, AHungAppCostsAtMostTheMessagingTimeOut) {
    sim.setHung("editor", true);
    const auto app = AX::application(editorPid(), 0.05f);
    const auto others = clock.sleeperCount();  // the desktop's own timers
    auto read = ToviTesting::runAsync([&] { return AX::string(app, "AXTitle"); });
    ASSERT_TRUE(clock.waitForSleepers(others + 1));
    clock.advance(0.04);
    // A wait of zero only polls: after 0.04 of 0.05 seconds the read must still be blocked.
    EXPECT_EQ(read.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    // Brings the total to 0.051 seconds, just past the limit.
    clock.advance(0.011);
    ASSERT_TRUE(ToviTesting::settles(read));
    EXPECT_FALSE(read.get());

    auto batch = ToviTesting::runAsync([&] { return AX::values(app, {"AXRole", "AXTitle"}); });
    // The first read has settled, so its sleeper is gone and the earlier count holds again.
    ASSERT_TRUE(clock.waitForSleepers(others + 1));
    // One step past a single time-out must free the two-name batch; a separate wait for each name
    // would need a second step.
    clock.advance(0.051);
    ASSERT_TRUE(ToviTesting::settles(batch));
    auto slots = batch.get();
    ASSERT_EQ(slots.size(), 2u);
    EXPECT_FALSE(slots[0]);
    EXPECT_FALSE(slots[1]);
}

TEST_F(AXTest, HitTestingAndWindowNumbers) {
    const auto app = AX::application(editorPid(), AX::defaultTimeout);
    // The point lies inside the Save button, which spans 120 to 180 across and 130 to 150 down.
    const auto hit = AX::elementAt({130, 135}, app);
    ASSERT_TRUE(hit);
    EXPECT_EQ(*hit, node("save"));
    EXPECT_FALSE(AX::elementAt({5000, 5000}, app));
    EXPECT_EQ(AXWindowID::of(node("doc")), 77u);
    EXPECT_FALSE(AXWindowID::of(node("save")));  // reported as window 0 or unknown
}

TEST_F(AXTest, FrontmostApplication) {
    auto front = AX::frontmostApp(false);
    ASSERT_TRUE(front);
    EXPECT_EQ(front->bundleIdentifier, "com.example.editor");
    EXPECT_EQ(AX::appInfo(*front), (ToviCore::AppInfo{"Editor", "com.example.editor", editorPid()}));
    // The editor isn't this process, so excluding this process changes nothing.
    EXPECT_EQ(AX::frontmostApp(true)->pid, editorPid());
}

TEST_F(AXTest, ElementsOfAMixedList) {
    using V = P::AttributeValue;
    // Two real elements among a text and an empty handle: the result must keep the two, in their
    // order.
    const V mixed(V::Array{V(node("save")), V("text"), V(node("name")), V(P::Element())});
    const auto found = AX::elements(mixed);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0], node("save"));
    EXPECT_EQ(found[1], node("name"));
    EXPECT_EQ(AX::element(V(node("save"))), node("save"));
}

TEST(AXConversions, ValuesAsTextBooleansAndElements) {
    using V = P::AttributeValue;
    EXPECT_EQ(AX::string(V(std::int64_t{3})), "3");
    EXPECT_EQ(AX::string(V(2.5)), "2.5");
    EXPECT_EQ(AX::string(V(4.0)), "4");
    EXPECT_EQ(AX::string(V(true)), "1");
    EXPECT_EQ(AX::string(V(false)), "0");
    EXPECT_EQ(AX::string(V(P::Url{"https://example.com/a?b=1"})), "https://example.com/a?b=1");
    EXPECT_EQ(AX::string(V(P::AttributedString{"styled"})), "styled");
    EXPECT_FALSE(AX::string(V(P::Point{1, 2})));
    EXPECT_FALSE(AX::string(std::nullopt));
    EXPECT_FALSE(AX::boolean(V("true")));
    EXPECT_EQ(AX::boolean(V(std::int64_t{0})), false);
    EXPECT_EQ(AX::boolean(V(0.5)), true);
    EXPECT_FALSE(AX::element(V("AXButton")));
    EXPECT_TRUE(AX::elements(V("AXButton")).empty());
    EXPECT_FALSE(AX::frame(V(P::Point{1, 2}), std::nullopt));
    // Position and size are swapped, and neither is converted to the other.
    EXPECT_FALSE(AX::frame(V(P::Size{1, 2}), V(P::Point{1, 2})));
    EXPECT_EQ(AX::frame(V(P::Point{1, 2}), V(P::Size{-3, 0})), P::makeRect(1, 2, -3, 0));  // as read
}

TEST(AXAppInfo, NamesFallBackToTheBundleThenApp) {
    P::RunningApplication app;
    app.pid = 42;
    // With neither name nor bundle the fixed fallback appears, and the bundle identifier stays
    // absent instead of copying it.
    EXPECT_EQ(AX::appInfo(app), (ToviCore::AppInfo{"App", std::nullopt, 42}));
    app.bundleIdentifier = "com.example.tool";
    EXPECT_EQ(AX::appInfo(app).name, "com.example.tool");
    app.localizedName = "Tool";
    EXPECT_EQ(AX::appInfo(app), (ToviCore::AppInfo{"Tool", "com.example.tool", 42}));
    // What kind of app the workspace says it is goes with it to the gate.
    app.categories = {"System", "TerminalEmulator"};
    EXPECT_EQ(AX::appInfo(app).categories, app.categories);
}

TEST(AXFrontmost, WithTheProgramInFrontTheFrontmostOrdinaryWindowOfARegularApp) {
    ToviCore::ManualClock clock;
    auto scene = ToviSim::Scene::standard();
    auto helper = ToviSim::AppSpec::make("Helper", "com.example.helper", "helper");
    // The policy is the one thing that should rule the helper out, since its window is otherwise a
    // valid candidate.
    helper.policy = P::ActivationPolicy::accessory;
    helper.addWindow(ToviSim::WindowSpec::make("Palette", P::makeRect(0, 0, 300, 300), "palette"));
    helper.frontmost = true;  // its window lies above the editor's
    auto editor = ToviSim::AppSpec::make("Editor", "com.example.editor", "editor");
    editor.addWindow(ToviSim::WindowSpec::make("Notes", P::makeRect(100, 100, 800, 600), "doc"));
    scene.addApp(std::move(editor));
    scene.addApp(std::move(helper));
    ToviSim::SimDesktop sim(clock, scene);
    P::ScopedDesktop installed(sim.desktop());
    auto& workspace = P::desktop().workspace();
    const auto self = workspace.currentApplication().pid;
    // Puts this process in front, so that excluding it forces the search through the windows.
    ASSERT_TRUE(workspace.activate(self, P::ActivationOptions::activateIgnoringOtherApps));
    clock.advance(1);
    ASSERT_EQ(workspace.frontmostApplication()->pid, self);
    // The helper's palette is the frontmost ordinary window, and is skipped.
    std::optional<std::int32_t> firstOrdinary;
    // Picks the first on-screen row of layer 0, as the search does, but without looking at the
    // owner's policy.
    for (const auto& row : sim.windowsFrontToBack())
        if (row.layer == 0 && row.onScreen && !firstOrdinary) firstOrdinary = row.pid;
    // Guards the test itself: were the editor's window in front, the final check would pass
    // without the policy ever mattering.
    ASSERT_EQ(firstOrdinary, sim.pidOf("helper"));

    EXPECT_EQ(AX::frontmostApp(false)->pid, self);
    auto other = AX::frontmostApp(true);
    ASSERT_TRUE(other);
    EXPECT_EQ(other->bundleIdentifier, "com.example.editor");
}
