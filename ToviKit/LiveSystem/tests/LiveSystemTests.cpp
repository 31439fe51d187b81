#include "ToviKit/LiveSystem/LiveSystem.h"

#include <gtest/gtest.h>

#include <mutex>
#include <utility>
#include <vector>

#include "ToviKit/LiveSystem/TakeoverRules.h"
#include "ToviPlatform/Desktop/AppWindows.h"
#include "ToviPlatform/Desktop/Desktop.h"
#include "ToviPlatform/Desktop/Events.h"
#include "ToviPlatform/Desktop/ScreenCapture.h"
#include "ToviSim/Facilities/SimDesktop.h"
#include "ToviTesting/BoundedWaits.h"
#include "ToviTesting/SteppingSleeper.h"

namespace ToviKit {
namespace {

using ToviControl::Shortcut;

constexpr std::uint32_t keyA = 0;
constexpr std::uint32_t keyB = 11;
const Shortcut cmdShiftA(keyA, Shortcut::cmdKey | Shortcut::shiftKey);
const Shortcut controlB(keyB, Shortcut::controlKey);

TEST(TakeoverRules, OnlyTheLeftAndTopEdgesOfAWindowAreInside) {
    const std::vector<ToviCore::Rect> frames{{.x = 10, .y = 20, .w = 100, .h = 50}};
    const struct {
        ToviCore::Point point;
        bool inside;
    } cases[] = {
        {{10, 20}, true}, {{109.9, 69.9}, true}, {{110, 30}, false}, {{50, 70}, false}, {{9.9, 30}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(TakeoverRules::inside(c.point, frames), c.inside) << c.point.x;
    EXPECT_FALSE(TakeoverRules::inside({0, 0}, {}));
}

TEST(TakeoverRules, TheKeysHeldAreOneOfTheHotKeysOrWhatIsLeftOfOne) {
    const std::vector<Shortcut> hotkeys{cmdShiftA, controlB};
    const struct {
        std::string name;
        std::uint32_t held;
        std::set<std::uint32_t> pressed;
        std::vector<Shortcut> hotkeys;
        bool justFired;
        bool ours;
    } cases[] = {
        {"all released after a hot key", 0, {}, hotkeys, true, true},
        {"all released, no hot key fired", 0, {}, hotkeys, false, false},
        {"command left of command-shift-A", Shortcut::cmdKey, {}, hotkeys, false, true},
        {"command and A still down", Shortcut::cmdKey, {keyA}, hotkeys, false, false},
        {"command-shift-A held", Shortcut::cmdKey | Shortcut::shiftKey, {keyA}, hotkeys, false, true},
        {"option is none of them", Shortcut::optionKey, {}, hotkeys, false, false},
        {"a key down with no hot keys", 0, {keyA}, {}, false, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TakeoverRules::isHotkeyChord(c.held, c.pressed, c.hotkeys, c.justFired), c.ours) << c.name;
}

class LiveSystemTest : public testing::Test {
protected:
    ToviCore::ManualClock clock{100};
    ToviSim::SimDesktop sim{clock, ToviSim::Scene::standard()};
    ToviPlatform::ScopedDesktop installed{sim.desktop()};
    std::shared_ptr<ToviControl::InputMonitor> monitor = std::make_shared<ToviControl::InputMonitor>(clock, clock);
    LiveSystem live{{.clock = clock, .sleeper = clock, .wall = clock, .readsPictures = false, .monitor = monitor}};

    [[nodiscard]] int suspended() const { return monitor->detectorSettings().suspended(); }
    // Lets the delayed resumptions that are asleep now run out.
    void resumesRun(std::size_t sleeping) {
        ASSERT_TRUE(clock.waitForSleepers(sleeping));
        clock.advance(LiveSystem::resumeDelay);
    }
};

TEST_F(LiveSystemTest, AStepSuspendsTakeoverOnceAndItComesBackALittleAfterTheStep) {
    live.suspendTakeover("s1");
    live.suspendTakeover("s1");
    EXPECT_EQ(suspended(), 1);
    live.resumeTakeover("s1");
    ASSERT_TRUE(clock.waitForSleepers(1));
    clock.advance(LiveSystem::resumeDelay - 0.01);
    EXPECT_EQ(suspended(), 1) << "not before 0.3 s";
    clock.advance(0.01);
    EXPECT_TRUE(ToviTesting::eventually([&] { return suspended() == 0; }));
    live.resumeTakeover("never suspended");
    resumesRun(1);
    live.shutdown();
    EXPECT_EQ(suspended(), 0);
}

TEST_F(LiveSystemTest, TheTasksEndResumesEveryStepOnce) {
    live.resumeAllTakeover();  // nothing suspended: nothing scheduled
    for (const char* id : {"a", "b", "c"}) live.suspendTakeover(id);
    EXPECT_EQ(suspended(), 3);
    live.resumeAllTakeover();
    live.resumeTakeover("a");  // the step's own end, just after
    resumesRun(4);
    EXPECT_TRUE(ToviTesting::eventually([&] { return suspended() == 0; }));
    live.shutdown();
    EXPECT_EQ(suspended(), 0) << "a is resumed once, not twice";
}

TEST_F(LiveSystemTest, ShutdownEndsTheResumptionsStillWaiting) {
    live.suspendTakeover("s1");
    live.resumeTakeover("s1");
    ASSERT_TRUE(clock.waitForSleepers(1));
    live.shutdown();
    EXPECT_EQ(suspended(), 1) << "cancelled, not run";
    live.resumeTakeover("s1");  // after shutdown nothing starts
    EXPECT_FALSE(clock.waitForSleepers(1, 0.05));
}

TEST_F(LiveSystemTest, AKeyReleasedCountsAsTheAppsOwnOnlyRightAfterOneOfItsHotKeys) {
    live.setHotkeys({cmdShiftA, controlB});
    const std::string key = "You pressed a key";
    EXPECT_FALSE(live.isInputForTovi(key)) << "a quick key of the person's own";
    live.hotkeyPressed();
    clock.advance(0.4);
    EXPECT_TRUE(live.isInputForTovi(key));
    clock.advance(0.2);
    EXPECT_FALSE(live.isInputForTovi(key));

    // What the session holds now is read from the desktop.
    sim.person().flagsChanged(ToviPlatform::EventFlags::command);
    EXPECT_TRUE(live.isInputForTovi(key)) << "command is part of command-shift-A";
    sim.person().keyDown(keyA, ToviPlatform::EventFlags::command);
    EXPECT_EQ(LiveSystem::pressedKeys(), std::set<std::uint32_t>{keyA});
    EXPECT_FALSE(live.isInputForTovi(key)) << "command-A is not command-shift-A";
    sim.person().keyUp(keyA, ToviPlatform::EventFlags::command);
    sim.person().flagsChanged(ToviPlatform::EventFlags::option);
    EXPECT_FALSE(live.isInputForTovi(key));
}

// A click lands on the app's own bar, or beside it.
TEST_F(LiveSystemTest, AClickOnOneOfTheAppsWindowsIsItsOwn) {
    auto bar = ToviSim::WindowSpec::make("own.bar", ToviPlatform::makeRect(500, 780, 440, 56), "own.bar");
    bar.panel = true;
    bar.layer = 3;
    bar.appRole = ToviPlatform::AppWindowRole::bar;
    sim.addOwnWindow(bar);
    live.ownWindows()->refresh();
    sim.person().moveMouse({520, 800});
    EXPECT_TRUE(live.isInputForTovi("You clicked"));
    sim.person().moveMouse({520, 700});
    EXPECT_FALSE(live.isInputForTovi("You clicked"));
}

TEST_F(LiveSystemTest, SettingsReachTheActuatorThePerceiverAndTheStream) {
    ToviSettings settings;
    settings.inputStyle = ToviUI::UIInputStyle::background;
    settings.readPictures = true;
    settings.watchScreen = false;
    live.apply(settings);  // stopping a stream never started is harmless
    EXPECT_EQ(live.actuator()->settings().style, ToviAct::InputStyle::background);
    EXPECT_TRUE(live.actuator()->settings().restorePointer);
    EXPECT_EQ(live.actuator()->settings().shellTimeout, 20);
    EXPECT_TRUE(live.perceiver()->readsPictures());
    settings.inputStyle = ToviUI::UIInputStyle::reliable;
    live.apply(settings);
    EXPECT_EQ(live.actuator()->settings().style, ToviAct::InputStyle::reliable);
}

// Each capture of a display, with the scale it was asked at.
class ScaleRecorder final : public ToviPlatform::ScreenCapture {
public:
    explicit ScaleRecorder(std::shared_ptr<ToviPlatform::ScreenCapture> inner) : inner_(std::move(inner)) {}
    ToviPlatform::CapturedFrame captureDisplay(std::uint32_t displayID,
                                               const ToviPlatform::CaptureOptions& options) override {
        {
            std::lock_guard guard(lock_);
            scales_.push_back(options.scale);
        }
        return inner_->captureDisplay(displayID, options);
    }
    ToviPlatform::CapturedFrame captureRect(const ToviPlatform::Rect& area,
                                            const ToviPlatform::CaptureOptions& options) override {
        return inner_->captureRect(area, options);
    }
    std::unique_ptr<ToviPlatform::FrameStream> startStream(
        std::uint32_t displayID, const ToviPlatform::StreamOptions& options,
        std::function<void(const ToviPlatform::CapturedFrame&)> onFrame) override {
        return inner_->startStream(displayID, options, std::move(onFrame));
    }
    std::vector<double> taken() {
        std::lock_guard guard(lock_);
        return std::exchange(scales_, {});
    }

private:
    std::shared_ptr<ToviPlatform::ScreenCapture> inner_;
    std::mutex lock_;
    std::vector<double> scales_;
};

// The settle's frames are the main display at the size the look before took
// it, so the look after the settle finds its picture painted.
TEST(LiveSystemSight, TheSettlesFramesAreTakenAtTheLooksSize) {
    ToviCore::ManualClock clock{100};
    ToviTesting::SteppingSleeper stepper{clock};
    ToviSim::SimDesktop sim{clock, ToviSim::Scene::standard()};
    auto desktop = std::make_shared<ToviPlatform::Desktop>(*sim.desktop());
    auto recorder = std::make_shared<ScaleRecorder>(desktop->screenCaptureFacility);
    desktop->screenCaptureFacility = recorder;
    const ToviPlatform::ScopedDesktop installed{desktop};
    LiveSystem live{{.clock = clock, .sleeper = stepper, .wall = clock, .readsPictures = false}};
    auto options = ToviCore::ObserveOptions::full();
    options.seen = false;
    (void)live.perceiver()->observe(options);
    const std::vector<double> looked = recorder->taken();
    ASSERT_EQ(looked.size(), 1u);
    EXPECT_DOUBLE_EQ(looked.front(), 1280.0 / 1440) << "the look's picture is 1280 wide, the display 1440 points";
    (void)live.screenSettler()->settle(ToviCore::Action::Wait{10}, ToviCore::ActionResult::success("Waited.", "none"),
                                       ToviCore::CancelToken::make());
    const std::vector<double> settled = recorder->taken();
    ASSERT_FALSE(settled.empty());
    for (const double scale : settled) EXPECT_DOUBLE_EQ(scale, looked.front());
}

}  // namespace
}  // namespace ToviKit
