/*
 * Checks that a OneShot keeps the first value it is given and hands that value to whoever waits,
 * before or after it is resolved. Bounded waits run on a ManualClock, so time-outs are reached by
 * advancing it rather than by real delay. The stress test adds racing resolvers and compares what
 * every waiter got with the stored value.
 */
#include "ToviCore/Runtime/OneShot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "ToviTesting/BoundedWaits.h"

using ToviCore::CancelToken;
using ToviCore::ManualClock;
using ToviCore::OneShot;
using ToviTesting::runAsync;
using ToviTesting::settles;

TEST(OneShotBasics, FirstResolveWins) {
    auto shot = OneShot<std::string>::make();
    EXPECT_FALSE(shot->isResolved());
    EXPECT_EQ(shot->peek(), std::nullopt);
    EXPECT_TRUE(shot->resolve("first"));
    EXPECT_FALSE(shot->resolve("second"));
    EXPECT_TRUE(shot->isResolved());
    EXPECT_EQ(shot->peek(), "first");
    // wait() has no deadline, so it is called here only once a value is present.
    EXPECT_EQ(shot->wait(), "first");

    auto signal = ToviCore::OneShotSignal::make();
    EXPECT_TRUE(signal->resolve({}));
    EXPECT_FALSE(signal->resolve({}));
}

TEST(OneShotBasics, BoundedWaitOnManualClock) {
    ManualClock clock;
    auto shot = OneShot<int>::make();
    auto timedOut = runAsync([&] { return shot->waitFor(clock, 5.0); });
    ASSERT_TRUE(clock.waitForSleepers(1));
    // The deadline is an absolute 5.0: at 4.999 the waiter must still be asleep, and the last
    // 0.001 releases it.
    clock.advance(4.999);
    EXPECT_EQ(clock.sleeperCount(), 1u);
    clock.advance(0.001);
    ASSERT_TRUE(settles(timedOut));
    EXPECT_EQ(timedOut.get(), std::nullopt);

    auto token = CancelToken::make();
    // The same shot is used again, because neither a time-out nor a cancelled wait resolves it.
    auto cancelled = runAsync([&] { return shot->waitFor(clock, 100.0, token.get()); });
    ASSERT_TRUE(clock.waitForSleepers(1));
    token->cancel("stop");
    ASSERT_TRUE(settles(cancelled));
    EXPECT_EQ(cancelled.get(), std::nullopt);

    auto resolved = runAsync([&] { return shot->waitFor(clock, 100.0); });
    ASSERT_TRUE(clock.waitForSleepers(1));
    // The test does not notify the clock; resolve() itself has to wake the waiter.
    shot->resolve(7);
    ASSERT_TRUE(settles(resolved));
    EXPECT_EQ(resolved.get(), 7);
    EXPECT_EQ(clock.now(), 5.0);
    // Already resolved: no wait, even past the deadline or when cancelled.
    EXPECT_EQ(shot->waitFor(clock, 0.0, token.get()), 7);
}

// Sixteen resolvers race; exactly one wins and every waiter, blocking or
// bounded, sees its value.
TEST(OneShotStress, SixteenResolversOneWinner) {
    ManualClock clock;
    for (int round = 0; round < 50; ++round) {
        auto shot = OneShot<int>::make();
        constexpr int kResolvers = 16;
        std::atomic<int> wins{0};
        std::vector<std::future<int>> waiters;
        for (int w = 0; w < 4; ++w) {
            waiters.push_back(runAsync([shot] { return shot->wait(); }));
            // The clock is never advanced, so 1e9 is not reached; a -1, which no resolver offers,
            // would expose a bounded wait that ended without a value.
            waiters.push_back(runAsync([shot, &clock] { return shot->waitFor(clock, 1e9).value_or(-1); }));
        }
        ToviTesting::StartLine start(kResolvers);
        std::vector<std::thread> resolvers;
        for (int r = 0; r < kResolvers; ++r) {
            resolvers.emplace_back([&, r] {
                EXPECT_TRUE(start.arriveAndWait());
                if (shot->resolve(r)) wins++;
            });
        }
        // Joining first makes the count of wins final and guarantees that peek() has a value to
        // dereference.
        for (auto& t : resolvers) t.join();
        ASSERT_EQ(wins.load(), 1);
        const int winner = *shot->peek();
        for (auto& w : waiters) {
            ASSERT_TRUE(settles(w));
            ASSERT_EQ(w.get(), winner);
        }
    }
}
