/*
 * Tests how Watchers hands values to its watches: publish() passes on a changed state, deliver()
 * passes on each event, and add() ties a handler to a run loop. The run loop chosen decides what a
 * test can see: a recorder's own queue for races, a held one for exact order, a serial queue for
 * blocking, and a bare counter for posts.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "ToviPlatform/Desktop/Watchers.h"
#include "ToviPlatform/Desktop/tests/WatchRecorder.h"

namespace ToviPlatform {
namespace {

using Contract::HeldRunLoop;
using Contract::WatchRecorder;

TEST(Watchers, AWatcherAddedWhilePublishingGetsTheLatestThenOnlyNewerInOrder) {
    Watchers<int> watchers;
    constexpr int last = 2000;
    std::vector<std::unique_ptr<WatchRecorder<int>>> recorders;
    std::vector<std::shared_ptr<Watch>> watches;
    std::thread publisher([&] {
        for (int i = 1; i <= last; ++i) watchers.publish(i);
    });
    for (int k = 0; k < 16; ++k) {
        // Each recorder is on the heap because its handler keeps its address; growing the vector
        // then moves only the pointers.
        recorders.push_back(std::make_unique<WatchRecorder<int>>());
        watches.push_back(watchers.add(recorders.back()->runLoop(), recorders.back()->handler()));
    }
    publisher.join();
    for (auto& recorder : recorders) {
        const auto got = recorder->values();
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got.back(), last);
        // Strictly rising: 5, 5 or 7, 6 fails, while a gap passes. A watcher added after the last
        // publish must still have been given 2000.
        for (std::size_t i = 1; i < got.size(); ++i) ASSERT_LT(got[i - 1], got[i]);
    }
    watches.clear();
}

TEST(Watchers, AnEqualStateIsNotPublishedAgainButAnEventIsDeliveredEachTime) {
    Watchers<int> watchers;
    HeldRunLoop held;
    std::vector<int> got;
    auto watch = watchers.add(held.runLoop(), [&](const int& value) { got.push_back(value); });
    watchers.publish(1);
    watchers.publish(1);
    watchers.publish(2);
    watchers.deliver(2);
    watchers.deliver(2);
    held.runAll();
    // The second publish(1) equals the state and is dropped; both deliver(2) calls arrive although
    // the state is already 2.
    EXPECT_EQ(got, (std::vector{1, 2, 2, 2}));
}

TEST(Watchers, CancelWaitsForTheHandlerRunningElsewhere) {
    Watchers<int> watchers;
    std::mutex lock;
    std::condition_variable changed;
    bool entered = false;
    bool released = false;
    std::atomic<bool> finished{false};
    SerialQueue queue("tovi.test.watch");
    auto watch = watchers.add([&](std::function<void()> job) { queue.async(std::move(job)); },
                              [&](const int&) {
                                  std::unique_lock<std::mutex> guard(lock);
                                  entered = true;
                                  changed.notify_all();
                                  changed.wait(guard, [&] { return released; });
                                  finished = true;
                              });
    watchers.deliver(1);
    {
        std::unique_lock<std::mutex> guard(lock);
        ASSERT_TRUE(changed.wait_for(guard, std::chrono::seconds(10), [&] { return entered; }));
    }
    bool finishedWhenCancelled = false;
    // Cancels from a thread of its own, since cancel() may block until the handler returns, and
    // the handler waits for released, which this thread sets below. The wait for entered ensures
    // that the handler is already running.
    std::thread canceller([&] {
        watch->cancel();
        finishedWhenCancelled = finished;
    });
    {
        std::lock_guard<std::mutex> guard(lock);
        released = true;
    }
    changed.notify_all();
    canceller.join();
    EXPECT_TRUE(finishedWhenCancelled);
    queue.flush();
}

TEST(Watchers, ACancelledWatchIsForgottenAndItsRunLoopNotCalledAgain) {
    Watchers<int> watchers;
    int posted = 0;
    // Counts the jobs and drops them, so posted shows calls to the run loop alone.
    auto watch = watchers.add([&](std::function<void()>) { ++posted; }, [](const int&) {});
    watchers.deliver(1);
    EXPECT_EQ(watchers.count(), 1u);
    watch->cancel();
    watch->cancel();
    EXPECT_EQ(watchers.count(), 0u);
    watchers.deliver(2);
    EXPECT_EQ(posted, 1);
}

}  // namespace
}  // namespace ToviPlatform
