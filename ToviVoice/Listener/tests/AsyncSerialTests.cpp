/*
 * Checks that the lock passes to waiters in the order they asked, stays busy during a handover,
 * lets a cancelled waiter go without it and admits one thread at a time. Where order matters, a
 * test holds the lock itself, starts threads that block in acquire, and watches waiting() to know
 * they are queued before it releases or cancels.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "ToviTesting/BoundedWaits.h"
#include "ToviVoice/Listener/AsyncSerial.h"

namespace ToviVoice {
namespace {

TEST(AsyncSerial, WaitersGetTheLockInTheOrderTheyAsked) {
    AsyncSerial serial;
    ASSERT_TRUE(serial.acquire());
    std::mutex lock;
    std::vector<int> order;
    std::vector<std::thread> threads;
    for (int i = 1; i <= 3; ++i) {
        threads.emplace_back([&, i] {
            serial.acquire();
            {
                std::lock_guard guard(lock);
                order.push_back(i);
            }
            serial.release();
        });
        // The next one asks only once this one waits.
        ASSERT_TRUE(ToviTesting::eventually([&] { return serial.waiting() == static_cast<std::size_t>(i); }));
    }
    // One release starts the chain: thread 1 records itself and releases to thread 2, which does
    // the same for thread 3.
    serial.release();
    for (auto& t : threads) t.join();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_FALSE(serial.isBusy());
}

TEST(AsyncSerial, AReleaseWithNobodyWaitingFreesIt) {
    AsyncSerial serial;
    ASSERT_TRUE(serial.acquire());
    EXPECT_TRUE(serial.heldByCaller());
    serial.release();
    EXPECT_FALSE(serial.isBusy());
    EXPECT_TRUE(serial.acquire());
    serial.release();
}

TEST(AsyncSerial, AReleaseHandsTheLockToTheWaiterAndKeepsItBusy) {
    AsyncSerial serial;
    ASSERT_TRUE(serial.acquire());
    std::atomic<bool> holds{false};
    std::atomic<bool> done{false};
    std::thread waiter([&] {
        serial.acquire();
        holds = serial.heldByCaller();
        while (!done) std::this_thread::yield();
        serial.release();
    });
    ASSERT_TRUE(ToviTesting::eventually([&] { return serial.waiting() == 1; }));
    serial.release();
    // Holds whether or not the waiter has woken, since it cannot release before done is set; false
    // here would mean the lock came free between the two holders.
    EXPECT_TRUE(serial.isBusy());
    ASSERT_TRUE(ToviTesting::eventually([&] { return holds.load(); }));
    EXPECT_FALSE(serial.heldByCaller());
    EXPECT_EQ(serial.waiting(), 0u);
    done = true;
    waiter.join();
    EXPECT_FALSE(serial.isBusy());
}

TEST(AsyncSerial, ACancelledWaiterLeavesTheQueueWithoutTheLock) {
    AsyncSerial serial;
    ASSERT_TRUE(serial.acquire());
    const auto token = ToviCore::CancelToken::make();
    // Stays -1 until acquire returns, then 0 for a refusal or 1 for the lock.
    std::atomic<int> got{-1};
    std::thread waiter([&] { got = serial.acquire(token.get()) ? 1 : 0; });
    ASSERT_TRUE(ToviTesting::eventually([&] { return serial.waiting() == 1; }));
    token->cancel("gone");
    waiter.join();
    EXPECT_EQ(got, 0);
    EXPECT_EQ(serial.waiting(), 0u);
    // The main thread has held the lock throughout; with the queue empty, this release frees it.
    serial.release();
    EXPECT_FALSE(serial.isBusy());
}

TEST(AsyncSerial, ManyThreadsNeverHoldItTogether) {
    AsyncSerial serial;
    std::atomic<int> inside{0};
    std::atomic<int> most{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            for (int k = 0; k < 200; ++k) {
                SerialTurn turn(serial);
                // Two overlapping turns would make this 2, and most would show it after the join.
                const int now = ++inside;
                most = std::max(most.load(), now);
                --inside;
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(most, 1);
    EXPECT_FALSE(serial.isBusy());
}

#ifndef NDEBUG
TEST(AsyncSerialDeathTest, AcquiringItAgainOnTheHoldingThreadStops) {
    // This style runs the test program afresh for the child process instead of continuing from a
    // plain fork, which is unreliable once other threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            AsyncSerial serial;
            serial.acquire();
            serial.acquire();
        },
        "invariant broken");
}
#endif

}  // namespace
}  // namespace ToviVoice
