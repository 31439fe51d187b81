#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "ToviControl/Input/InputMonitor.h"
#include "ToviCore/Gate/ToviInput.h"
#include "ToviCore/Runtime/Clock.h"
#include "ToviPlatform/Desktop/Desktop.h"
#include "ToviSim/Facilities/SimDesktop.h"
#include "ToviTesting/BoundedWaits.h"

using namespace ToviControl;
namespace P = ToviPlatform;

namespace {

// What the handlers heard, in order, on the monitor thread.
class Heard {
public:
    void add(std::string what) {
        {
            std::lock_guard<std::mutex> guard(lock_);
            items_.push_back(std::move(what));
        }
        cv_.notify_all();
    }
    std::vector<std::string> items() const {
        std::lock_guard<std::mutex> guard(lock_);
        return items_;
    }
    void clear() {
        std::lock_guard<std::mutex> guard(lock_);
        items_.clear();
    }
    // True once `n` items arrived (bounded).
    bool waitFor(std::size_t n) const {
        std::unique_lock<std::mutex> guard(lock_);
        return cv_.wait_for(guard, ToviTesting::kGuard, [&] { return items_.size() >= n; });
    }

private:
    mutable std::mutex lock_;
    mutable std::condition_variable cv_;
    std::vector<std::string> items_;
};

std::string describe(const UserActivity& a) {
    switch (a.kind) {
        case UserActivity::Kind::mouseMoved:
            return "moved " + std::to_string(static_cast<int>(a.distance + 0.5));
        case UserActivity::Kind::scroll:
            return "scroll";
        case UserActivity::Kind::keyDown:
            return "key";
        case UserActivity::Kind::mouseDown:
            return "down";
    }
    return "?";
}

ToviSim::Scene scene() {
    auto s = ToviSim::Scene::standard();
    s.cursor = {500, 500};
    return s;
}

class InputMonitorTest : public ::testing::Test {
protected:
    ToviCore::ManualClock clock{100};
    ToviSim::SimDesktop sim{clock, scene()};
    P::ScopedDesktop installed{sim.desktop()};
    Heard heard;                         // escape and takeover, in order
    Heard activity;                      // activity reports
    InputMonitor monitor{clock, clock};  // stops before what its handlers use goes

    void SetUp() override {
        monitor.setOnEscape([this] { heard.add("escape"); });
        monitor.setOnTakeover([this](std::string sentence) { heard.add(sentence); });
        monitor.setOnUserActivity([this](UserActivity a) { activity.add(describe(a)); });
    }

    void settle() { ASSERT_TRUE(monitor.waitUntilHandled()); }

    // The agent's own events, marked as the actuator marks them.
    static P::EventSource agentSource() {
        P::EventSource source;
        source.userData = ToviCore::ToviInput::eventTag;
        return source;
    }
    void agentMove(P::Point to) {
        auto source = agentSource();
        P::desktop().events().post(P::EventTapLocation::hid,
                                   P::makeMouseEvent(&source, P::EventType::mouseMoved, to, P::MouseButton::left));
    }
    void agentClick(P::Point at) {
        auto source = agentSource();
        auto& events = P::desktop().events();
        events.post(P::EventTapLocation::hid,
                    P::makeMouseEvent(&source, P::EventType::leftMouseDown, at, P::MouseButton::left));
        events.post(P::EventTapLocation::hid,
                    P::makeMouseEvent(&source, P::EventType::leftMouseUp, at, P::MouseButton::left));
    }
    void agentKey(std::uint16_t code) {
        auto source = agentSource();
        auto& events = P::desktop().events();
        events.post(P::EventTapLocation::hid, P::makeKeyboardEvent(&source, code, true));
        events.post(P::EventTapLocation::hid, P::makeKeyboardEvent(&source, code, false));
    }
};

using Items = std::vector<std::string>;

bool has(const Items& items, const std::string& what) {
    for (const auto& item : items)
        if (item == what) return true;
    return false;
}

}  // namespace

TEST_F(InputMonitorTest, StartNeedsListenAccessOrTrust) {
    ToviSim::PermissionsSpec none;
    none.accessibility = false;
    none.listenEvents = false;
    sim.setPermissions(none);
    EXPECT_FALSE(monitor.start());
    EXPECT_FALSE(monitor.isRunning());

    ToviSim::PermissionsSpec trustOnly = none;
    trustOnly.accessibility = true;
    sim.setPermissions(trustOnly);
    EXPECT_TRUE(monitor.start());
    EXPECT_TRUE(monitor.start());
    EXPECT_TRUE(monitor.isRunning());
    monitor.setArmed(true);
    sim.person().pressKey(0);
    settle();
    EXPECT_EQ(heard.items(), (Items{"You pressed a key"}));  // one tap hears it once
    heard.clear();
    monitor.setArmed(false);
    monitor.stop();
    EXPECT_FALSE(monitor.isRunning());

    ToviSim::PermissionsSpec listenOnly = none;
    listenOnly.listenEvents = true;
    sim.setPermissions(listenOnly);
    EXPECT_TRUE(monitor.start());
    // A new tap after the restart still hears the person.
    monitor.setArmed(true);
    sim.person().pressKey(0);
    settle();
    EXPECT_EQ(heard.items(), (Items{"You pressed a key"}));
}

TEST_F(InputMonitorTest, ThePersonTakesOverWhileTheAgentActs) {
    ASSERT_TRUE(monitor.start());
    monitor.setArmed(true);
    sim.person().moveMouse({600, 500});
    settle();
    EXPECT_EQ(heard.items(), (Items{"You moved the pointer"}));
    heard.clear();
    sim.person().type("a");
    settle();
    EXPECT_EQ(heard.items(), (Items{"You pressed a key"}));
    heard.clear();
    sim.person().click({300, 300});
    settle();
    EXPECT_TRUE(has(heard.items(), "You clicked"));
    heard.clear();
    sim.person().scroll({300, 300}, 3);
    settle();
    EXPECT_TRUE(has(heard.items(), "You scrolled"));
}

TEST_F(InputMonitorTest, TheAgentsOwnEventsAreNeverThePersons) {
    ASSERT_TRUE(monitor.start());
    monitor.setArmed(true);
    agentMove({900, 700});
    agentClick({900, 700});
    agentKey(0);
    agentKey(53);  // the agent's own Escape stops nothing
    agentMove({100, 100});
    settle();
    EXPECT_TRUE(heard.items().empty());
    clock.advance(1);
    settle();
    EXPECT_TRUE(activity.items().empty());
}

TEST_F(InputMonitorTest, RealPointerLandingWhereTheAgentPutItIsForgiven) {
    ASSERT_TRUE(monitor.start());
    monitor.setArmed(true);
    sim.person().moveMouse({500, 500});  // the monitor's first sight of the pointer
    settle();
    heard.clear();
    activity.clear();
    clock.advance(1);
    agentMove({800, 500});
    clock.advance(0.05);
    sim.person().moveMouse({801, 501});
    settle();
    EXPECT_TRUE(heard.items().empty());
    ASSERT_TRUE(activity.waitFor(1));
    // Travel is counted from where the agent left the pointer.
    EXPECT_EQ(activity.items(), (Items{"moved 1"}));
}

TEST_F(InputMonitorTest, DisarmedThePersonIsOnlyActivity) {
    ASSERT_TRUE(monitor.start());
    sim.person().click({300, 300});
    sim.person().pressKey(53);
    settle();
    EXPECT_TRUE(heard.items().empty());
    EXPECT_FALSE(activity.items().empty());
    monitor.setArmed(true);
    monitor.setArmed(false);
    sim.person().pressKey(0);
    settle();
    EXPECT_TRUE(heard.items().empty());
}

TEST_F(InputMonitorTest, EscapeStopsOnlyABarePersonsPressWhileArmed) {
    ASSERT_TRUE(monitor.start());
    monitor.setArmed(true);
    sim.person().pressKey(53);
    settle();
    EXPECT_EQ(heard.items(), (Items{"escape", "You pressed a key"}));

    struct Case {
        const char* name;
        std::uint64_t flags;
        bool autorepeat;
        bool escapes;
    } cases[] = {
        {"shift", P::EventFlags::shift, false, false},
        {"control", P::EventFlags::control, false, false},
        {"option", P::EventFlags::option, false, false},
        {"command", P::EventFlags::command, false, false},
        {"auto-repeat", 0, true, false},
        {"caps lock", P::EventFlags::alphaShift, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        heard.clear();
        sim.person().keyDown(53, c.flags, c.autorepeat);
        sim.person().keyUp(53, c.flags);
        settle();
        const auto items = heard.items();
        EXPECT_EQ(!items.empty() && items.front() == "escape", c.escapes);
    }

    // Suspended during one of the agent's own steps: Escape still stops it,
    // nothing else counts.
    heard.clear();
    monitor.suspendTakeover();
    sim.person().pressKey(53);
    sim.person().moveMouse({900, 900});
    settle();
    EXPECT_EQ(heard.items(), (Items{"escape"}));
    monitor.resumeTakeover();
    monitor.resumeTakeover();  // never below zero
    heard.clear();
    sim.person().click({10, 10});
    settle();
    EXPECT_TRUE(has(heard.items(), "You clicked"));
}

TEST_F(InputMonitorTest, MotionGraceAfterAnAnswer) {
    ASSERT_TRUE(monitor.start());
    monitor.setArmed(true);
    monitor.graceMotion(2);
    sim.person().moveMouse({900, 500});
    clock.advance(1.9);
    sim.person().moveMouse({100, 500});
    settle();
    EXPECT_TRUE(heard.items().empty());
    clock.advance(0.2);
    sim.person().moveMouse({900, 500});
    settle();
    EXPECT_EQ(heard.items(), (Items{"You moved the pointer"}));
}

TEST_F(InputMonitorTest, ActivityIsReportedAtMostEveryTenthOfASecond) {
    ASSERT_TRUE(monitor.start());
    // The very first move reports at once, with no travel.
    sim.person().moveMouse({510, 500});
    settle();
    ASSERT_TRUE(activity.waitFor(1));
    EXPECT_EQ(activity.items(), (Items{"moved 0"}));

    // Moves within the tenth are summed into one report at its end.
    clock.advance(0.02);
    sim.person().moveMouse({520, 500});
    clock.advance(0.02);
    sim.person().moveMouse({540, 500});
    settle();
    EXPECT_EQ(activity.items().size(), 1u);
    ASSERT_TRUE(clock.waitForSleepers(1));
    clock.advance(0.06);
    ASSERT_TRUE(activity.waitFor(2));
    EXPECT_EQ(activity.items().back(), "moved 30");

    // A click soon after a report, then moves: one report, the click; the
    // travel goes with it.
    clock.advance(0.03);
    sim.person().click({540, 500});
    clock.advance(0.01);
    sim.person().moveMouse({600, 500});
    settle();
    ASSERT_TRUE(clock.waitForSleepers(1));
    clock.advance(0.06);
    ASSERT_TRUE(activity.waitFor(3));
    EXPECT_EQ(activity.items().back(), "down");
    clock.advance(1);
    settle();
    EXPECT_EQ(activity.items().size(), 3u);

    // Later than a tenth after the last report: at once. A modifier change
    // alone is a key.
    sim.person().flagsChanged(P::EventFlags::shift);
    settle();
    ASSERT_TRUE(activity.waitFor(4));
    EXPECT_EQ(activity.items().back(), "key");
    // A scroll or a click starts with a move to its place (reported at once);
    // the scroll or click outranks it at the end of the tenth.
    for (const char* expected : {"scroll", "down"}) {
        clock.advance(0.5);
        const auto before = activity.items().size();
        if (std::string(expected) == "scroll") {
            sim.person().scroll({600, 500}, -2);
        } else {
            sim.person().click({600, 500});
        }
        clock.advance(0.1);
        settle();
        EXPECT_EQ(activity.items().size(), before + 2) << expected;
        EXPECT_EQ(activity.items().back(), expected);
    }
}

TEST_F(InputMonitorTest, DetectorSettingsKeepTheArmedFlagAndGrace) {
    monitor.setArmed(true);
    monitor.graceMotion(5);
    TakeoverDetector settings;
    settings.scrollCountsAsTakeover = false;
    monitor.setDetectorSettings(settings);
    const auto now = monitor.detectorSettings();
    EXPECT_TRUE(now.armed());
    EXPECT_DOUBLE_EQ(now.motionGraceUntil(), 105);
    EXPECT_FALSE(now.scrollCountsAsTakeover);
    ASSERT_TRUE(monitor.start());
    sim.person().scroll({10, 10}, 1);
    settle();
    EXPECT_TRUE(heard.items().empty());
}

TEST_F(InputMonitorTest, AHandlerMayStopTheMonitor) {
    monitor.setOnTakeover([this](std::string sentence) {
        heard.add(sentence);
        monitor.stop();
    });
    ASSERT_TRUE(monitor.start());
    monitor.setArmed(true);
    sim.person().pressKey(0);
    ASSERT_TRUE(heard.waitFor(1));
    settle();
    EXPECT_FALSE(monitor.isRunning());
    sim.person().pressKey(1);  // no tap any more
    EXPECT_EQ(heard.items().size(), 1u);
    ASSERT_TRUE(monitor.start());  // a new tap and thread
    sim.person().pressKey(2);
    ASSERT_TRUE(heard.waitFor(2));
}
