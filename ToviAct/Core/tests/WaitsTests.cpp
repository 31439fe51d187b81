// The actuator's waits on a manual clock: cancellation wakes them at once
// and is reported as false, polls test first and sleep between tests.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

#include "ToviAct/Core/Waits.h"
#include "ToviCore/Runtime/Clock.h"
#include "ToviTesting/BoundedWaits.h"

namespace ToviAct {
namespace {

TEST(CancellableSleep, EndsOnTimeOrOnTheToken) {
    ToviCore::ManualClock clock;
    auto token = ToviCore::CancelToken::make();
    EXPECT_TRUE(cancellableSleep(0, *token, clock));  // a yield, no time
    // Negative and NaN durations count as zero. Nothing advances the clock at this point, so a
    // real sleep would block the test here.
    EXPECT_TRUE(cancellableSleep(-5, *token, clock));
    EXPECT_TRUE(cancellableSleep(std::nan(""), *token, clock));
    EXPECT_EQ(clock.now(), 0);

    // Durations are in milliseconds and the manual clock in seconds, so 2000 ends at clock time 2.
    // The sleep runs on another thread because this one has to move the clock.
    auto slept = ToviTesting::runAsync([&] { return cancellableSleep(2000, *token, clock); });
    // Waits until the sleeper is registered. Advancing earlier would let it start from a later
    // time and miss its deadline.
    ASSERT_TRUE(clock.waitForSleepers(1));
    clock.advance(1.999);
    // At 1.999 the sleep must still be going; the last 0.001 brings it to 2 exactly.
    EXPECT_EQ(slept.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    clock.advance(0.001);
    // Checks within a bounded wait that the future is ready, so the get below cannot hang the run.
    ASSERT_TRUE(ToviTesting::settles(slept));
    EXPECT_TRUE(slept.get());

    // Two sleeps on one token both wake when it is cancelled mid-way.
    auto first = ToviTesting::runAsync([&] { return cancellableSleep(2000, *token, clock); });
    // Both sleeps begin at clock time 2, so their own ends would be 4 and 7. Advancing by 1 leaves
    // them both short of that when the token is cancelled.
    auto second = ToviTesting::runAsync([&] { return cancellableSleep(5000, *token, clock); });
    ASSERT_TRUE(clock.waitForSleepers(2));
    clock.advance(1);
    token->cancel("stop");
    ASSERT_TRUE(ToviTesting::settles(first));
    ASSERT_TRUE(ToviTesting::settles(second));
    EXPECT_FALSE(first.get());
    EXPECT_FALSE(second.get());
    EXPECT_EQ(clock.now(), 3);  // woken at once, not at 4 or 7

    // A cancelled token: false at once, nothing slept.
    EXPECT_FALSE(cancellableSleep(10, *token, clock));
    EXPECT_FALSE(cancellableSleep(0, *token, clock));
    // None of the calls on the cancelled token left a sleeper registered with the clock.
    EXPECT_EQ(clock.sleeperCount(), 0u);
}

TEST(Poll, TestsFirstThenSleepsUntilTheTimeOut) {
    ToviCore::ManualClock clock;
    // Both clocks of the pair are the one manual clock, so advancing it moves everything poll
    // measures and sleeps by.
    const ActClock time{clock, clock};
    auto token = ToviCore::CancelToken::make();
    auto cancelled = ToviCore::CancelToken::make();
    cancelled->cancel("stop");
    // Counts how often the condition is called. Asking for more than 5 cannot succeed on a first
    // call, so the count shows whether poll tried again.
    int tests = 0;
    // A condition that holds wins even over a cancelled token.
    EXPECT_TRUE(poll(100, 10, *cancelled, time, [&] { return ++tests > 0; }));
    tests = 0;
    EXPECT_FALSE(poll(0, 10, *token, time, [&] { return ++tests > 5; }));
    EXPECT_EQ(tests, 1);  // a time-out of 0 tests once, no sleep
    tests = 0;
    // A NaN time-out behaves like 0: one test and no sleep.
    EXPECT_FALSE(poll(std::nan(""), 10, *token, time, [&] { return ++tests > 5; }));
    EXPECT_EQ(tests, 1);

    // Atomic because the polling thread reads it while this one writes it.
    std::atomic<bool> ready{false};
    auto found = ToviTesting::runAsync([&] { return poll(300, 10, *token, time, [&] { return ready.load(); }); });
    // Each round waits for poll to be asleep and then ends one 10 ms interval. Tests fall at 0,
    // 0.01 and so on up to 0.05, six in all.
    for (int step = 0; step < 5; ++step) {
        ASSERT_TRUE(clock.waitForSleepers(1));
        clock.advance(0.01);
    }
    ASSERT_TRUE(clock.waitForSleepers(1));  // asleep after its sixth test
    // Set while poll sleeps, so the seventh test, at 0.06, is the first to see it.
    ready = true;
    clock.advance(0.01);
    ASSERT_TRUE(ToviTesting::settles(found));
    EXPECT_TRUE(found.get());
    EXPECT_NEAR(clock.now(), 0.06, 1e-9);

    // The clock already stands at 0.06, so the time-out is measured as a difference.
    const double start = clock.now();
    auto timedOut = ToviTesting::runAsync([&] { return poll(300, 10, *token, time, [] { return false; }); });
    // The number of sleeps is not assumed. The clock moves only when poll is asleep, and the short
    // wait for a sleeper lets the loop look at the future again once poll has returned.
    while (timedOut.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        if (clock.waitForSleepers(1, 0.01)) clock.advance(0.01);
    EXPECT_FALSE(timedOut.get());
    EXPECT_NEAR(clock.now() - start, 0.3, 1e-9);

    // The clock is not advanced here, so cancelling is the one thing that can end this poll. It
    // comes last because the token stays cancelled.
    auto stopped = ToviTesting::runAsync([&] { return poll(300, 10, *token, time, [] { return false; }); });
    ASSERT_TRUE(clock.waitForSleepers(1));
    token->cancel("stop");
    ASSERT_TRUE(ToviTesting::settles(stopped));
    EXPECT_FALSE(stopped.get());
}

TEST(WaitForTask, EndsWhenTheTaskEndsOrTheTokenFires) {
    ToviCore::ManualClock clock;
    auto task = ToviCore::OneShotSignal::make();
    auto token = ToviCore::CancelToken::make();
    // Nobody advances the clock in this test: each wait has to end through its signal or its
    // token. The waiter still shows up as a sleeper, which is how the test knows it has begun
    // waiting.
    auto waited = ToviTesting::runAsync([&] { return waitFor(*task, *token, clock); });
    ASSERT_TRUE(clock.waitForSleepers(1));
    task->resolve({});
    ASSERT_TRUE(ToviTesting::settles(waited));
    EXPECT_TRUE(waited.get());
    EXPECT_TRUE(waitFor(*task, *token, clock));  // already done

    // Needs a new signal, since the first is resolved and would end the wait at once with true.
    auto pending = ToviCore::OneShotSignal::make();
    auto stopped = ToviTesting::runAsync([&] { return waitFor(*pending, *token, clock); });
    ASSERT_TRUE(clock.waitForSleepers(1));
    token->cancel("stop");
    ASSERT_TRUE(ToviTesting::settles(stopped));
    EXPECT_FALSE(stopped.get());
}

// The slot starts empty, and setting nullopt empties it again, so readers must handle an absent
// value at any time.
TEST(ValueSlot, AValueBehindALock) {
    ValueSlot<int> slot;
    EXPECT_FALSE(slot.get());
    slot.set(3);
    EXPECT_EQ(slot.get(), 3);
    slot.set(std::nullopt);
    EXPECT_FALSE(slot.get());
}

}  // namespace
}  // namespace ToviAct
