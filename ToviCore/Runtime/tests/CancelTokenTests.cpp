/*
 * Checks the token's promises one at a time on a single thread, then all together under
 * contention. The single-threaded tests cover handler order and keys, late handlers, the first
 * reason winning, calls back into the token, throwing handlers and the release of captures. The
 * stress test counts how often each handler ran while threads add, remove and cancel at once.
 * Handlers run on the thread that cancels or adds, so the single-threaded tests can record into
 * plain vectors, while the stress test needs atomics.
 */
#include "ToviCore/Runtime/CancelToken.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <stdexcept>
#include <string>
#include <vector>

#include "ToviPlatform/System/Log.h"
#include "ToviTesting/BoundedWaits.h"

using ToviCore::CancelToken;

TEST(CancelTokenBasics, RunsRemainingHandlersInKeyOrderOnce) {
    auto token = CancelToken::make();
    std::vector<int> ran;
    auto k1 = token->addHandler([&] { ran.push_back(1); });
    auto k2 = token->addHandler([&] { ran.push_back(2); });
    auto k3 = token->addHandler([&] { ran.push_back(3); });
    // Keys are counted up from 0 before use, so the first is 1.
    EXPECT_EQ(k1, 1);
    EXPECT_EQ(k2, 2);
    EXPECT_EQ(k3, 3);
    token->removeHandler(k2);
    EXPECT_TRUE(token->cancel("stop"));
    EXPECT_EQ(ran, (std::vector<int>{1, 3}));
    // The first cancel emptied the handler map, and the second returns false before it touches
    // anything, so ran stays at 1 and 3.
    EXPECT_FALSE(token->cancel("again"));
    EXPECT_EQ(ran, (std::vector<int>{1, 3}));
}

TEST(CancelTokenBasics, LateHandlerRunsBeforeAddReturns) {
    auto token = CancelToken::make();
    token->cancel("done");
    bool ran = false;
    auto key = token->addHandler([&] { ran = true; });
    EXPECT_TRUE(ran);
    EXPECT_EQ(key, std::nullopt);
    // Neither the empty key from a late add nor a key that was never given out, here 42, has any
    // effect.
    token->removeHandler(key);
    token->removeHandler(std::optional<int64_t>(42));
    int count = 0;
    token->onCancel([&] { ++count; });
    EXPECT_EQ(count, 1);
}

// Removing key 1 does not free it for the next handler, so a stale key cannot remove somebody
// else's handler.
TEST(CancelTokenBasics, KeysAreNeverReused) {
    auto token = CancelToken::make();
    auto a = token->addHandler([] {});
    token->removeHandler(a);
    auto b = token->addHandler([] {});
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
}

TEST(CancelTokenBasics, ReasonKeepsTheFirst) {
    auto token = CancelToken::make();
    EXPECT_EQ(token->reason(), "");
    EXPECT_FALSE(token->isCancelled());
    EXPECT_TRUE(token->cancel("user stopped"));
    // A refused cancel returns before it stores its reason, so "time out" is dropped.
    EXPECT_FALSE(token->cancel("time out"));
    EXPECT_TRUE(token->isCancelled());
    EXPECT_EQ(token->reason(), "user stopped");
}

TEST(CancelTokenBasics, CheckThrowsOnlyWhenCancelled) {
    auto token = CancelToken::make();
    EXPECT_NO_THROW(token->check());
    token->cancel("x");
    EXPECT_THROW(token->check(), ToviCore::CancellationError);
    try {
        token->check();
    } catch (const ToviPlatform::CancellationError& e) {
        EXPECT_STREQ(e.what(), "The operation was cancelled.");
    }
}

// This works because cancel runs handlers after releasing its lock; a std::mutex must not be
// locked again by the thread that holds it. The flag is set by then, so the inner cancel is
// refused and the inner add runs its handler at once, which puts "nested" ahead of "ran".
TEST(CancelTokenBasics, HandlersMayCallBackIntoTheToken) {
    auto token = CancelToken::make();
    std::vector<std::string> log;
    token->onCancel([&] {
        log.push_back(token->isCancelled() ? "cancelled" : "open");
        log.push_back(token->cancel("inner") ? "recancelled" : "refused");
        auto key = token->addHandler([&] { log.push_back("nested"); });
        log.push_back(key ? "kept" : "ran");
        // Key 1 belongs to the handler now running. It has left the map, so this finds nothing.
        token->removeHandler(std::optional<int64_t>(1));
    });
    EXPECT_TRUE(token->cancel("outer"));
    EXPECT_EQ(log, (std::vector<std::string>{"cancelled", "refused", "nested", "ran"}));
    EXPECT_EQ(token->reason(), "outer");
}

// Once cancel has taken the handlers out, removing one no longer stops it.
TEST(CancelTokenBasics, RemovingDuringCancelCannotStopATakenHandler) {
    auto token = CancelToken::make();
    std::vector<int> ran;
    std::optional<int64_t> second;
    token->onCancel([&] {
        ran.push_back(1);
        token->removeHandler(second);
    });
    // The first handler captures second by reference, so it sees the key assigned here although it
    // was added earlier.
    second = token->addHandler([&] { ran.push_back(2); });
    EXPECT_TRUE(token->cancel("stop"));
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
}

TEST(CancelTokenBasics, AThrowingHandlerDoesNotStopTheOthers) {
    std::vector<std::string> logged;
    ToviPlatform::setLogSinkForTesting([&](const ToviPlatform::LogRecord& r) {
        if (r.category == "runtime") logged.push_back(r.message);
    });
    auto token = CancelToken::make();
    std::vector<int> ran;
    token->onCancel([&] { ran.push_back(1); });
    token->onCancel([] { throw std::runtime_error("handler broke"); });
    token->onCancel([&] { ran.push_back(3); });
    EXPECT_TRUE(token->cancel("stop"));
    EXPECT_EQ(ran, (std::vector<int>{1, 3}));
    // A late handler that throws does not reach the adder either.
    EXPECT_EQ(token->addHandler([] { throw 5; }), std::nullopt);
    // The sink refers to the local vector, so it is taken out before the assertions: a failing
    // ASSERT leaves the test early.
    ToviPlatform::setLogSinkForTesting({});
    // One record comes from the runtime_error and one from the thrown int, which takes the
    // catch-all branch.
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_NE(logged[0].find("handler broke"), std::string::npos);
}

TEST(CancelTokenBasics, CancelReleasesHandlers) {
    auto token = CancelToken::make();
    auto held = std::make_shared<int>(0);
    std::weak_ptr<int> watch = held;
    token->onCancel([held] {});
    // From here the handler's capture is the only owner of the int, so watch shows when the token
    // lets the handler go.
    held.reset();
    EXPECT_FALSE(watch.expired());
    token->cancel("x");
    EXPECT_TRUE(watch.expired());
}

// Threads add, remove and cancel at once. Each handler runs at most once;
// a handler removed before cancel never runs; a kept handler runs exactly
// once, either from cancel or at once from a late add; exactly one cancel wins.
TEST(CancelTokenStress, SixteenThreadsRaceCancelAndHandlers) {
    constexpr int kThreads = 16;
    constexpr int kPerThread = 200;
    for (int round = 0; round < 20; ++round) {
        auto token = CancelToken::make();
        std::vector<std::atomic<int>> removedEarly(kThreads * kPerThread);
        std::vector<std::atomic<int>> kept(kThreads * kPerThread);
        std::vector<std::atomic<int>> raced(kThreads * kPerThread);
        std::atomic<int> winners{0};
        std::atomic<int> lateButNotRun{0};

        // These are added and removed before any thread starts, so none can be taken by a cancel
        // and their counts must stay 0.
        for (int i = 0; i < kThreads * kPerThread; ++i) {
            auto key = token->addHandler([&, i] { removedEarly[i]++; });
            token->removeHandler(key);
        }
        ToviTesting::StartLine start(kThreads);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                EXPECT_TRUE(start.arriveAndWait());
                for (int j = 0; j < kPerThread; ++j) {
                    // Each thread has its own range of slots, so no two share one: thread 3 at j =
                    // 5 uses slot 605.
                    const int i = t * kPerThread + j;
                    auto keep = token->addHandler([&, i] { kept[i]++; });
                    // No key means the token was cancelled already and the handler has run on this
                    // thread, so the count must be 1 by now.
                    if (!keep && kept[i].load() != 1) lateButNotRun++;
                    auto drop = token->addHandler([&, i] { raced[i]++; });
                    token->removeHandler(drop);
                    // Threads 0, 4, 8 and 12 each try to cancel at j = 100. Handlers are therefore
                    // added both before and after the cancel, and one of the four wins.
                    if (t % 4 == 0 && j == kPerThread / 2 && token->cancel("race")) winners++;
                }
            });
        }
        // The winning cancel runs its handlers on its own thread, so after the joins the counts
        // are final.
        for (auto& th : threads) th.join();
        EXPECT_EQ(winners.load(), 1);
        EXPECT_EQ(lateButNotRun.load(), 0);
        for (int i = 0; i < kThreads * kPerThread; ++i) {
            ASSERT_EQ(removedEarly[i].load(), 0) << i;
            ASSERT_EQ(kept[i].load(), 1) << i;
            // 0 when the removal came first, 1 when the cancel had taken the handler or it was
            // added late.
            ASSERT_LE(raced[i].load(), 1) << i;
        }
    }
}
