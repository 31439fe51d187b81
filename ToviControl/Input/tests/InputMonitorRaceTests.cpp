/*
 * Stresses InputMonitor from several threads, then checks that agent input is never taken for the
 * person's. In the first phase a task, two hands, two agent workers and a clock run at once, and
 * the test asks only that all finish and that some activity is reported. In the second phase only
 * marked events are posted while armed, and no counter may change. The clock is manual, so delayed
 * reports come due only when the test advances it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <vector>

#include "ToviControl/Input/InputMonitor.h"
#include "ToviCore/Gate/ToviInput.h"
#include "ToviCore/Runtime/Clock.h"
#include "ToviPlatform/Desktop/Desktop.h"
#include "ToviSim/Facilities/SimDesktop.h"
#include "ToviTesting/BoundedWaits.h"

using namespace ToviControl;
namespace P = ToviPlatform;

// The person's input and the agent's marked events arrive from several
// threads while a task arms, suspends and disarms the monitor and time moves.
TEST(InputMonitorRace, InterleavedInputWhileATaskArmsAndDisarms) {
    ToviCore::ManualClock clock(100);
    ToviSim::SimDesktop sim(clock, ToviSim::Scene::standard());
    P::ScopedDesktop installed(sim.desktop());
    std::atomic<int> escapes{0}, takeovers{0}, reports{0};
    InputMonitor monitor(clock, clock);  // stops before the counters its handlers use go

    monitor.setOnEscape([&] { ++escapes; });
    monitor.setOnTakeover([&](std::string) {
        ++takeovers;
        (void)monitor.armed();  // handlers may call back into the monitor
    });
    monitor.setOnUserActivity([&](UserActivity) { ++reports; });
    ASSERT_TRUE(monitor.start());

    constexpr int rounds = 150;
    // One place for each runner: the task, two hands, two workers and the clock. A runner added or
    // removed must change this number too.
    ToviTesting::StartLine start(6);
    std::vector<std::future<bool>> runners;
    // The task.
    runners.push_back(ToviTesting::runAsync([&] {
        if (!start.arriveAndWait()) return false;
        for (int i = 0; i < rounds; ++i) {
            monitor.setArmed(true);
            monitor.suspendTakeover();
            monitor.expectWarp({static_cast<double>(i), 10});
            monitor.resumeTakeover();
            monitor.graceMotion(0.01);
            // Each round ends disarmed, so the first phase leaves the monitor disarmed whatever
            // the interleaving.
            monitor.setArmed(false);
        }
        return true;
    }));
    // The person, at two hands.
    for (int hand = 0; hand < 2; ++hand) {
        runners.push_back(ToviTesting::runAsync([&, hand] {
            if (!start.arriveAndWait()) return false;
            for (int i = 0; i < rounds; ++i) {
                sim.person().moveMouse({100.0 + (i % 50) * 7 + hand, 300});
                // One hand presses Escape and the other key 0, each on every fifth round, so both
                // the escape and the plain key path run.
                if (i % 5 == 0) sim.person().pressKey(static_cast<std::uint16_t>(hand ? 53 : 0));
                // Multiples of 7 alternate between even and odd, so Shift goes down at 7, up at
                // 14, down at 21.
                if (i % 7 == 0) sim.person().flagsChanged(i % 2 ? P::EventFlags::shift : 0);
            }
            return true;
        }));
    }
    // The agent, from two workers.
    for (int worker = 0; worker < 2; ++worker) {
        runners.push_back(ToviTesting::runAsync([&, worker] {
            if (!start.arriveAndWait()) return false;
            P::EventSource source;
            // This tag is all that tells the agent's Escape presses below from the person's.
            source.userData = ToviCore::ToviInput::eventTag;
            auto& events = P::desktop().events();
            for (int i = 0; i < rounds; ++i) {
                const P::Point at{200.0 + i, 400.0 + worker};
                events.post(P::EventTapLocation::hid,
                            P::makeMouseEvent(&source, P::EventType::mouseMoved, at, P::MouseButton::left));
                events.post(P::EventTapLocation::hid, P::makeKeyboardEvent(&source, 53, true));
                events.post(P::EventTapLocation::hid, P::makeKeyboardEvent(&source, 53, false));
            }
            return true;
        }));
    }
    // Time moves meanwhile, so delayed reports fire.
    runners.push_back(ToviTesting::runAsync([&] {
        if (!start.arriveAndWait()) return false;
        // Adds up to 1.5 seconds, enough for many report intervals of 0.1 seconds.
        for (int i = 0; i < rounds; ++i) clock.advance(0.01);
        return true;
    }));
    for (auto& runner : runners) {
        // Bounded, so a deadlock fails the test instead of hanging in get().
        ASSERT_TRUE(ToviTesting::settles(runner));
        EXPECT_TRUE(runner.get());
    }
    ASSERT_TRUE(monitor.waitUntilHandled());
    // Takeovers and escapes depend on whether an event falls into an armed stretch, so no count is
    // expected of them here.
    EXPECT_GT(reports.load(), 0);

    // Now only the agent acts while armed: nothing is the person's.
    clock.advance(1);
    // Lets a report left over from the first phase go out before the counts are taken; otherwise
    // it would look like a new one.
    ASSERT_TRUE(monitor.waitUntilHandled());
    const int takeoversBefore = takeovers, escapesBefore = escapes, reportsBefore = reports;
    // Armed, so that only the tag keeps these events from counting.
    monitor.setArmed(true);
    P::EventSource source;
    source.userData = ToviCore::ToviInput::eventTag;
    for (int i = 0; i < 50; ++i) {
        P::desktop().events().post(P::EventTapLocation::hid, P::makeMouseEvent(&source, P::EventType::mouseMoved,
                                                                               {10.0 * i, 10}, P::MouseButton::left));
        P::desktop().events().post(P::EventTapLocation::hid, P::makeKeyboardEvent(&source, 53, true));
    }
    ASSERT_TRUE(monitor.waitUntilHandled());
    // A wrongly recorded activity could still be held back by the report interval; this second
    // brings it out before the counts are compared.
    clock.advance(1);
    ASSERT_TRUE(monitor.waitUntilHandled());
    EXPECT_EQ(takeovers.load(), takeoversBefore);
    EXPECT_EQ(escapes.load(), escapesBefore);
    EXPECT_EQ(reports.load(), reportsBefore);
    monitor.stop();
}
