/*
 * Exercises the real and the manual clock together with the sleepers that block on them, from
 * plain readings to cancelled, notified and timed-out waits. A wait that should block runs on
 * another thread through runAsync, and the test then waits until it is asleep or has made its
 * first look before it notifies, cancels or advances, wherever that order affects the result.
 * settles() comes before get() on such a future, so a lost wake-up fails the test instead of
 * hanging it. Real-clock deadlines are mostly an hour away, so only the intended wake-up can end
 * those waits in time.
 */
#include "ToviCore/Runtime/Clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "ToviTesting/BoundedWaits.h"

using ToviCore::CancelToken;
using ToviCore::ManualClock;
using ToviTesting::runAsync;
using ToviTesting::settles;

TEST(ClockSystem, ReadingsStartNearZeroAndNeverDecrease) {
    ToviCore::SystemClock clock;
    ToviCore::ContinuousClock continuous;
    const double first = clock.now();
    EXPECT_GE(first, 0);
    EXPECT_LT(first, 1.0);
    EXPECT_LT(continuous.now(), 1.0);
    double last = first;
    for (int i = 0; i < 10000; ++i) {
        const double t = clock.now();
        // Equal readings are allowed, since two calls can fall within one tick of the clock.
        ASSERT_GE(t, last);
        last = t;
    }
    // A copy has to keep the origin of its source; if it started again from zero, its first
    // reading would drop below last.
    ToviCore::SystemClock copy = clock;
    EXPECT_GE(copy.now(), last);
}

TEST(ClockSystem, WallClockReadsTheSystemDate) {
    // Read against the same fine clock: time() is coarse and may lag a
    // second boundary behind it.
    const auto realNow = [] {
        return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    };
    ToviCore::SystemWallClock wall;
    const double before = realNow();
    const double seen = wall.date().secondsSince1970;
    const double after = realNow();
    // The millisecond on either side absorbs rounding between the two conversions to double; it is
    // far coarser than a double's own step at this size, about 0.0000002 seconds.
    EXPECT_GE(seen, before - 0.001);
    EXPECT_LE(seen, after + 0.001);
}

TEST(ClockSystem, SystemTimeIsOneSharedClockWithItsSleeper) {
    ToviCore::SystemTime& time = ToviCore::systemTime();
    EXPECT_EQ(&time, &ToviCore::systemTime());
    const double before = time.clock.now();
    EXPECT_GE(time.clock.now(), before);
    // The sleeper measures deadlines on the shared clock: one already past ends the wait at once.
    EXPECT_FALSE(time.sleeper.waitFor([] { return false; }, before - 1));
    EXPECT_TRUE(time.sleeper.waitFor([] { return true; }, before + 3600));
    // 1.6e9 seconds after 1970 falls in September 2020, so a value counted from the start of the
    // process would fail here.
    EXPECT_GT(time.wall.date().secondsSince1970, 1.6e9);
}

TEST(ClockReal, SleepAndWaitWithoutWaiting) {
    ToviCore::SystemClock clock;
    ToviCore::RealSleeper sleeper(clock);
    // A sleep of zero or less counts as completed and returns true; false is what a cancelled
    // sleep returns, as the call with the token below shows.
    EXPECT_TRUE(sleeper.sleep(0));
    EXPECT_TRUE(sleeper.sleep(-1));
    auto token = CancelToken::make();
    token->cancel("x");
    EXPECT_FALSE(sleeper.sleep(3600, token.get()));
    EXPECT_TRUE(sleeper.waitFor([] { return true; }, clock.now() + 3600));
    EXPECT_FALSE(sleeper.waitFor([] { return false; }, clock.now() - 1));
    EXPECT_FALSE(sleeper.waitFor([] { return false; }, clock.now() + 3600, token.get()));
}

// Cases that end before any waiting, on both sleepers.
TEST(ClockSleepers, WaitForEndsAtOnceWhenItNeedNotWait) {
    ToviCore::SystemClock system;
    ToviCore::RealSleeper real(system);
    ManualClock manual(100);
    auto cancelled = CancelToken::make();
    cancelled->cancel("x");
    struct Sleeper {
        const char* name;
        // The references let one ManualClock fill both places, as the clock that sets deadlines
        // and as the sleeper that waits on them.
        const ToviCore::Clock& clock;
        ToviCore::Sleeper& sleeper;
    };
    const Sleeper sleepers[] = {{"real", system, real}, {"manual", manual, manual}};
    struct Case {
        const char* name;
        bool holds;
        // Seconds added to the clock's reading just before each call. With 0 on the manual clock
        // the deadline equals now() exactly, so a deadline that is merely reached must already end
        // the wait.
        double fromNow;
        const CancelToken* token;
        bool expected;
    };
    const Case cases[] = {
        {"condition holds", true, 3600, nullptr, true},
        {"holds though cancelled", true, 3600, cancelled.get(), true},
        {"deadline passed", false, -1, nullptr, false},
        {"deadline now", false, 0, nullptr, false},
        {"NaN deadline", false, std::nan(""), nullptr, false},
        {"cancelled", false, 3600, cancelled.get(), false},
    };
    for (const bool notified : {false, true}) {
        for (const auto& s : sleepers) {
            for (const auto& c : cases) {
                SCOPED_TRACE(std::string(s.name) + (notified ? " notified: " : ": ") + c.name);
                // 99 is a count this test cannot produce, so a condition that is never called
                // fails the check for zero below.
                size_t countedWhileChecking = 99;
                int looks = 0;
                // The condition calls back into the manual clock, so waitFor and waitForNotified
                // must not hold anything that sleeperCount() needs while they evaluate it.
                auto condition = [&] {
                    ++looks;
                    countedWhileChecking = manual.sleeperCount();
                    return c.holds;
                };
                // Adding NaN gives a NaN deadline, and every ordered comparison with NaN is false.
                // A wait that only tested now >= deadline would never see it pass, yet the table
                // expects false at once.
                const double deadline = s.clock.now() + c.fromNow;
                const bool got = notified ? s.sleeper.waitForNotified(condition, deadline, c.token)
                                          : s.sleeper.waitFor(condition, deadline, c.token);
                EXPECT_EQ(got, c.expected);
                // One look is needed even when the token is cancelled or the deadline is past,
                // because a condition that holds wins over both. A second look would mean that the
                // wait had gone round its loop.
                EXPECT_EQ(looks, 1);
                // A waiter whose condition has not failed yet is not asleep.
                EXPECT_EQ(countedWhileChecking, 0u);
                EXPECT_EQ(manual.sleeperCount(), 0u);
            }
        }
    }
}

TEST(ClockReal, CancellationAndNotifyWakeLongWaits) {
    ToviCore::SystemClock clock;
    ToviCore::RealSleeper sleeper(clock);
    auto token = CancelToken::make();
    auto asleep = runAsync([&] { return sleeper.sleep(3600, token.get()); });
    // The cancellation may arrive before or after the other thread falls asleep; either order has
    // to end the hour-long sleep with false.
    token->cancel("stop");
    ASSERT_TRUE(settles(asleep));
    EXPECT_FALSE(asleep.get());

    std::atomic<bool> flag{false};
    auto waiting = runAsync([&] { return sleeper.waitFor([&] { return flag.load(); }, clock.now() + 3600); });
    // The flag is set before notify(), so a waiter that is woken sees it, and one that has not
    // started yet finds it at its first look.
    flag = true;
    sleeper.notify();
    ASSERT_TRUE(settles(waiting));
    EXPECT_TRUE(waiting.get());
}

// A notified wait looks at its condition at once, on each notify() or
// cancellation and once at its deadline, never on a timer; a Timebase over
// it stops at once on wake().
TEST(ClockReal, ANotifiedWaitLooksOnlyWhenWokenAndAtItsDeadline) {
    ToviCore::SystemClock clock;
    ToviCore::RealSleeper sleeper(clock);
    std::atomic<int> looks{0};
    std::atomic<bool> stop{false};
    const auto condition = [&] {
        ++looks;
        return stop.load();
    };

    // Woken by nothing: asleep to its deadline, looked at when it starts and when it ends.
    const double deadline = clock.now() + 0.2;
    EXPECT_FALSE(sleeper.waitForNotified(condition, deadline));
    // Together with the count of two looks, this rules out a wait that gives up early.
    EXPECT_GE(clock.now(), deadline);
    EXPECT_EQ(looks.load(), 2);

    // A notify() with nothing changed is one more look, and the wait goes on.
    looks = 0;
    auto waiting = runAsync([&] { return sleeper.waitForNotified(condition, clock.now() + 3600); });
    // Without this the notify() could come before the wait's first look; that notify would add no
    // look of its own and the count might never reach 2.
    ASSERT_TRUE(ToviTesting::eventually([&] { return looks.load() == 1; }));
    sleeper.notify();
    ASSERT_TRUE(ToviTesting::eventually([&] { return looks.load() == 2; }));
    EXPECT_EQ(waiting.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    // Set before the notify(): the wait has no timer, so a look that still read false would send
    // it back to sleep for the hour. The third look is this last one, after the first and the idle
    // notify.
    stop = true;
    sleeper.notify();
    ASSERT_TRUE(settles(waiting));
    EXPECT_TRUE(waiting.get());
    EXPECT_EQ(looks.load(), 3);

    // Cancellation ends it at once.
    stop = false;
    auto token = CancelToken::make();
    auto cancelledWait = runAsync([&] { return sleeper.waitForNotified(condition, clock.now() + 3600, token.get()); });
    token->cancel("stop");
    ASSERT_TRUE(settles(cancelledWait));
    EXPECT_FALSE(cancelledWait.get());

    // A stop set with wake() ends a Timebase's sleep at once.
    looks = 0;
    ToviCore::SleeperTimebase timebase(clock, sleeper);
    auto sleeping = runAsync([&] { return timebase.sleepUntil(timebase.now() + 3600, condition); });
    // Once the first look has read false, only wake() can bring the second, which makes the count
    // of 2 below exact.
    ASSERT_TRUE(ToviTesting::eventually([&] { return looks.load() == 1; }));
    stop = true;
    timebase.wake();
    ASSERT_TRUE(settles(sleeping));
    EXPECT_FALSE(sleeping.get());
    EXPECT_EQ(looks.load(), 2);
}

TEST(ClockManual, TimeAndDateMoveOnlyOnAdvance) {
    ManualClock clock(5, ToviPlatform::Date{1000});
    EXPECT_EQ(clock.now(), 5.0);
    EXPECT_EQ(clock.date().secondsSince1970, 1000.0);
    // The comparison with 6.0 is exact, so rounding must not build up over the steps. Ten plain
    // additions of 0.1 to a double zero, for example, give 0.9999999999999999.
    for (int i = 0; i < 10; ++i) clock.advance(0.1);
    EXPECT_EQ(clock.now(), 6.0);
    // A negative step is ignored by both readings: the time stays at 6 and the date at 1001.
    clock.advance(-3);
    EXPECT_EQ(clock.now(), 6.0);
    EXPECT_DOUBLE_EQ(clock.date().secondsSince1970, 1001.0);
    // Setting the date leaves now() alone. The next advance moves both by 2.5, the date from 2000
    // to 2002.5 and the time from 6 to 8.5.
    clock.setDate(ToviPlatform::Date{2000});
    clock.advance(2.5);
    EXPECT_DOUBLE_EQ(clock.date().secondsSince1970, 2002.5);
    EXPECT_EQ(clock.now(), 8.5);
}

TEST(ClockManual, SleepersWakeExactlyAtTheirDeadlines) {
    ManualClock clock;
    std::vector<std::future<bool>> sleepers;
    for (int i = 1; i <= 5; ++i) {
        sleepers.push_back(runAsync([&clock, i] { return clock.sleep(0.1 * i); }));
    }
    // Each sleep is measured from the clock's time when it begins, so advancing before all five
    // are asleep would push a late one's deadline back.
    ASSERT_TRUE(clock.waitForSleepers(5));
    clock.advance(0.05);
    EXPECT_EQ(clock.sleeperCount(), 5u);
    for (int i = 1; i <= 5; ++i) {
        // The clock already stands at 0.05, so the first step is only the other half; the steps
        // then reach 0.1, 0.2 and so on, one deadline each.
        clock.advance(i == 1 ? 0.05 : 0.1);
        // Read straight after advance(), before the woken thread is known to have run, so
        // advance() itself must take due sleepers off the count. After i = 2, three remain.
        EXPECT_EQ(clock.sleeperCount(), static_cast<size_t>(5 - i)) << i;
        auto& woken = sleepers[static_cast<size_t>(i - 1)];
        ASSERT_TRUE(settles(woken)) << i;
        EXPECT_TRUE(woken.get());
    }
    EXPECT_DOUBLE_EQ(clock.now(), 0.5);
}

TEST(ClockManual, TellsWhichThreadsAreWaiting) {
    ManualClock clock;
    std::promise<std::thread::id> started;
    auto asleep = runAsync([&] {
        started.set_value(std::this_thread::get_id());
        return clock.waitFor([] { return false; }, 1);
    });
    const auto thread = started.get_future().get();
    // The id is published before the wait begins, so having it does not yet mean that the thread
    // is asleep.
    ASSERT_TRUE(clock.waitForSleepers(1));
    EXPECT_TRUE(clock.isWaiting(thread));
    EXPECT_FALSE(clock.isWaiting(std::this_thread::get_id()));
    clock.advance(1);
    EXPECT_FALSE(clock.isWaiting(thread));
    ASSERT_TRUE(settles(asleep));
    EXPECT_FALSE(asleep.get());
}

TEST(ClockManual, CancellationWakesASleeperAtOnce) {
    ManualClock clock;
    auto token = CancelToken::make();
    auto asleep = runAsync([&] { return clock.sleep(120, token.get()); });
    ASSERT_TRUE(clock.waitForSleepers(1));
    token->cancel("stop");
    ASSERT_TRUE(settles(asleep));
    EXPECT_FALSE(asleep.get());
    EXPECT_EQ(clock.now(), 0.0);
    EXPECT_EQ(clock.sleeperCount(), 0u);

    // The token stays cancelled, so this returns on the test's own thread, where nobody else would
    // advance the clock to end the sleep.
    EXPECT_FALSE(clock.sleep(1, token.get()));
    EXPECT_TRUE(clock.sleep(0));
    EXPECT_EQ(clock.sleeperCount(), 0u);
}

TEST(ClockManual, WaitForSleepersTimesOutWhenNobodySleeps) {
    ManualClock clock;
    EXPECT_TRUE(clock.waitForSleepers(0));
    // Nothing advances the manual clock here, so the 0.01 limit has to run on real time.
    EXPECT_FALSE(clock.waitForSleepers(1, 0.01));
}

TEST(ClockManual, WaitForEndsOnConditionDeadlineOrCancel) {
    ManualClock clock;
    std::atomic<bool> flag{false};
    auto met = runAsync([&] { return clock.waitFor([&] { return flag.load(); }, clock.now() + 10); });
    ASSERT_TRUE(clock.waitForSleepers(1));
    flag = true;
    clock.notify();
    ASSERT_TRUE(settles(met));
    EXPECT_TRUE(met.get());

    // No notify: the periodic re-check still sees the change.
    std::atomic<bool> quiet{false};
    auto unnotified = runAsync([&] { return clock.waitFor([&] { return quiet.load(); }, clock.now() + 10); });
    ASSERT_TRUE(clock.waitForSleepers(1));
    quiet = true;
    ASSERT_TRUE(settles(unnotified));
    EXPECT_TRUE(unnotified.get());

    // Deadlines are absolute: the clock is still at 0, so 1.5 leaves this waiter asleep and the
    // further 0.5 reaches 2.0 exactly.
    auto timedOut = runAsync([&] { return clock.waitFor([] { return false; }, 2.0); });
    ASSERT_TRUE(clock.waitForSleepers(1));
    clock.advance(1.5);
    EXPECT_EQ(clock.sleeperCount(), 1u);
    clock.advance(0.5);
    ASSERT_TRUE(settles(timedOut));
    EXPECT_FALSE(timedOut.get());

    auto token = CancelToken::make();
    auto cancelled = runAsync([&] { return clock.waitFor([] { return false; }, 100, token.get()); });
    ASSERT_TRUE(clock.waitForSleepers(1));
    token->cancel("stop");
    ASSERT_TRUE(settles(cancelled));
    EXPECT_FALSE(cancelled.get());
}

TEST(ClockManual, ManyThreadsSleepAndWakeTogether) {
    ManualClock clock;
    constexpr int kThreads = 16;
    auto token = CancelToken::make();
    std::vector<std::future<bool>> sleepers;
    for (int i = 0; i < kThreads; ++i) {
        sleepers.push_back(
            runAsync([&, i] { return clock.sleep(i % 2 ? 1.0 : 1000.0, i % 2 ? nullptr : token.get()); }));
    }
    ASSERT_TRUE(clock.waitForSleepers(kThreads));
    clock.advance(1.0);
    EXPECT_EQ(clock.sleeperCount(), static_cast<size_t>(kThreads / 2));
    token->cancel("stop");
    for (int i = 0; i < kThreads; ++i) {
        auto& sleeper = sleepers[static_cast<size_t>(i)];
        ASSERT_TRUE(settles(sleeper)) << i;
        EXPECT_EQ(sleeper.get(), i % 2 == 1) << i;
    }
}
