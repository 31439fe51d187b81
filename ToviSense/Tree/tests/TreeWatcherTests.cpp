/*
 * Drives a TreeWatcher through a FakePort that stands in for the system's observers. Watching a
 * process makes the watcher subscribe on its own thread, and post then delivers a notification
 * through the stored callback. Tests call drain to wait for queued work before they look at the
 * port or at the watcher's current state. The fixture can also hold the watcher's thread inside a
 * listener, which fixes the order of calls that would otherwise race.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>

#include "ToviSense/Tree/TreeWatcher.h"
#include "ToviTesting/BoundedWaits.h"

namespace ToviSense {
namespace {

// Records subscriptions; tests post notifications through it.
class FakePort : public ObserverPort {
public:
    // Stands for one live subscription: destroying it removes the callback from the port. It keeps
    // a plain pointer, so the port must outlive it.
    struct Sub : Subscription {
        FakePort* port;
        std::int32_t pid;
        explicit Sub(FakePort* p, std::int32_t id) : port(p), pid(id) {}
        ~Sub() override {
            std::lock_guard<std::mutex> guard(port->lock);
            port->live.erase(pid);
            ++port->ended;
        }
    };
    // Subscriptions begin and end on the watcher's thread while tests post and look from their
    // own, so these methods take the lock before touching the tables.
    std::mutex lock;
    std::atomic<bool> trusted{true};
    bool failing = false;
    std::map<std::int32_t, Callback> live;
    std::vector<std::int32_t> attached;
    std::vector<std::string> names;
    double timeout = 0;
    int ended = 0;

    bool isTrusted() override { return trusted; }
    std::unique_ptr<Subscription> subscribe(std::int32_t pid, const std::vector<std::string>& wanted, double t,
                                            Callback callback) override {
        std::lock_guard<std::mutex> guard(lock);
        // A failed subscription returns null and leaves no trace in attached or live.
        if (failing) return nullptr;
        attached.push_back(pid);
        names = wanted;
        timeout = t;
        live[pid] = std::move(callback);
        return std::make_unique<Sub>(this, pid);
    }
    // Delivers a notification on the calling thread; a process with no live subscription is
    // ignored.
    void post(std::int32_t pid, const std::string& name) {
        Callback cb;
        {
            std::lock_guard<std::mutex> guard(lock);
            auto found = live.find(pid);
            if (found == live.end()) return;
            // The callback is copied and then called without the lock. Under the lock, a callback
            // that subscribed or ended a subscription would wait for a mutex its own thread
            // already holds.
            cb = found->second;
        }
        cb(name);
    }
    std::vector<std::int32_t> attachedPids() {
        std::lock_guard<std::mutex> guard(lock);
        return attached;
    }
    std::size_t liveCount() {
        std::lock_guard<std::mutex> guard(lock);
        return live.size();
    }
};

struct WatcherTest : ::testing::Test {
    ToviCore::ManualClock clock{100};
    std::shared_ptr<FakePort> port = std::make_shared<FakePort>();
    // Made before the watcher, so they outlive its thread.
    ToviTesting::Latch inside{1}, release{1};
    std::shared_ptr<TreeWatcher> watcher = TreeWatcher::make(clock, port);
    // Tests that shut the watcher down themselves reach this as a second shutdown.
    void TearDown() override { watcher->shutdown(); }

    // Watches `pid` and holds the observer's thread inside a listener until
    // release is counted down.
    bool holdTheThread(std::int32_t pid) {
        watcher->watch(pid);
        // The subscription must be in place before the post below, which would otherwise find no
        // callback and leave the listener unentered.
        if (!watcher->drain()) return false;
        watcher->addListener([this](double, const std::string&) {
            inside.countDown();
            (void)release.wait();
        });
        port->post(pid, "AXCreated");
        // True means that the listener has been entered, so work queued from here on waits behind
        // it.
        return inside.wait();
    }
};

TEST_F(WatcherTest, NotificationTables) {
    EXPECT_EQ(TreeWatcher::notifications().size(), 31u);
    EXPECT_EQ(TreeWatcher::reactions().size(), 19u);
    // Every reaction must also be a notification that is subscribed to, or it could never arrive.
    // AXLayoutChanged shows that the reverse does not hold.
    for (const auto& r : TreeWatcher::reactions())
        EXPECT_NE(std::find(TreeWatcher::notifications().begin(), TreeWatcher::notifications().end(), r),
                  TreeWatcher::notifications().end())
            << r;
    EXPECT_FALSE(TreeWatcher::reactions().count("AXLayoutChanged"));
}

TEST_F(WatcherTest, WatchingTheSamePidTwiceAttachesOnce) {
    // Infinity stands for not attached; a real time appears once a subscription succeeds.
    EXPECT_TRUE(std::isinf(watcher->current().attachedAt));
    watcher->watch(7);
    watcher->watch(7);
    ASSERT_TRUE(watcher->drain());
    EXPECT_EQ(port->attachedPids(), (std::vector<std::int32_t>{7}));
    // The second watch of the same process changes nothing, so the generation rises once.
    EXPECT_EQ(watcher->current().generation, 1u);
    EXPECT_EQ(watcher->current().attachedAt, 100);
    EXPECT_EQ(port->names.size(), 31u);
    EXPECT_DOUBLE_EQ(port->timeout, 0.2);
}

TEST_F(WatcherTest, ASupersededAttachAttachesNothing) {
    // Both watches land before the first attach runs.
    ASSERT_TRUE(holdTheThread(5));
    // Taken while the thread is held, so the earlier watch and notification are already counted
    // and the checks can use differences.
    const auto before = watcher->current().generation;
    watcher->watch(7);
    watcher->watch(8);
    release.countDown();
    ASSERT_TRUE(watcher->drain());
    // Both watches count, even though the one for 7 is overtaken before it runs and never reaches
    // the port.
    EXPECT_EQ(watcher->current().generation, before + 2);
    EXPECT_EQ(port->attachedPids(), (std::vector<std::int32_t>{5, 8}));
    EXPECT_EQ(port->liveCount(), 1u);
    clock.advance(5);
    // After a stop, the same process is attached anew instead of being treated as already watched.
    // The generation goes from before + 2 to before + 3, so the stop itself adds nothing.
    watcher->stop();
    watcher->watch(8);
    ASSERT_TRUE(watcher->drain());
    EXPECT_EQ(port->attachedPids(), (std::vector<std::int32_t>{5, 8, 8}));
    EXPECT_EQ(watcher->current().generation, before + 3);
    EXPECT_EQ(watcher->current().attachedAt, 105);
}

TEST_F(WatcherTest, EveryNotificationCountsAndReachesListeners) {
    watcher->watch(7);
    ASSERT_TRUE(watcher->drain());
    std::mutex heardLock;
    std::vector<std::pair<double, std::string>> heard;
    ToviTesting::Latch two(2);
    const auto key = watcher->addListener([&](double t, const std::string& name) {
        {
            std::lock_guard<std::mutex> guard(heardLock);
            heard.emplace_back(t, name);
        }
        two.countDown();
    });
    EXPECT_EQ(key, 1u);
    // The clock moves from 100 to 101 before the posts, so the time heard is that of the
    // notification and not of the attach.
    clock.advance(1);
    port->post(7, "AXLayoutChanged");
    port->post(7, "AXValueChanged");
    ASSERT_TRUE(two.wait());
    ASSERT_TRUE(watcher->drain());
    // One for the watch and one for each of the two notifications.
    EXPECT_EQ(watcher->current().generation, 3u);
    {
        std::lock_guard<std::mutex> guard(heardLock);
        ASSERT_EQ(heard.size(), 2u);
        EXPECT_EQ(heard[0], std::make_pair(101.0, std::string("AXLayoutChanged")));
    }
    watcher->removeListener(key);
    // Removing a key that was never given out is harmless.
    watcher->removeListener(99);
    port->post(7, "AXTitleChanged");
    ASSERT_TRUE(watcher->drain());
    std::lock_guard<std::mutex> guard(heardLock);
    // The drain has let the third notification pass, so an unchanged size shows that the removed
    // listener was not called.
    EXPECT_EQ(heard.size(), 2u);
    // Keys are not reused: the first was removed, and the next is still 2.
    EXPECT_EQ(watcher->addListener([](double, const std::string&) {}), 2u);
}

TEST_F(WatcherTest, AListenerAddedDuringDeliveryHearsTheNextOne) {
    watcher->watch(7);
    ASSERT_TRUE(watcher->drain());
    std::atomic<int> late{0};
    std::atomic<bool> added{false};
    // A listener holding a shared pointer to the watcher that stores it would keep the watcher
    // alive in a cycle; the weak pointer avoids this.
    std::weak_ptr<TreeWatcher> w = watcher;
    watcher->addListener([&, w](double, const std::string&) {
        // The exchange lets the first delivery alone add a listener, so late counts the calls of
        // exactly one.
        if (!added.exchange(true))
            if (auto self = w.lock()) self->addListener([&](double, const std::string&) { ++late; });
    });
    port->post(7, "AXCreated");
    ASSERT_TRUE(watcher->drain());
    EXPECT_EQ(late, 0);
    port->post(7, "AXCreated");
    ASSERT_TRUE(watcher->drain());
    EXPECT_EQ(late, 1);
}

TEST_F(WatcherTest, WithoutTrustNothingIsAttached) {
    port->trusted = false;
    watcher->watch(7);
    ASSERT_TRUE(watcher->drain());
    // The process and the generation are recorded even without trust; the infinite attach time is
    // what shows that no observer exists.
    EXPECT_EQ(watcher->current().pid, 7);
    EXPECT_EQ(watcher->current().generation, 1u);
    EXPECT_TRUE(std::isinf(watcher->current().attachedAt));
    EXPECT_TRUE(port->attachedPids().empty());
    port->trusted = true;
    // Trust is restored so that the subscription itself is what fails; the outcome is the same as
    // without trust.
    port->failing = true;
    watcher->watch(8);
    ASSERT_TRUE(watcher->drain());
    EXPECT_TRUE(std::isinf(watcher->current().attachedAt));
}

TEST_F(WatcherTest, ShutdownDetachesAndLaterWorkNeverRuns) {
    watcher->watch(7);
    ASSERT_TRUE(watcher->drain());
    watcher->shutdown();
    // The detach runs before the thread ends: once it has ended the
    // observer is gone.
    ASSERT_TRUE(watcher->waitUntilEnded());
    EXPECT_EQ(port->liveCount(), 0u);
    // Once the thread has ended, drain reports false instead of waiting for work that cannot run.
    EXPECT_FALSE(watcher->drain());
    watcher->watch(9);
    EXPECT_EQ(port->attachedPids(), (std::vector<std::int32_t>{7}));
    // A late watch still records the process it was given, but nothing is attached for it.
    EXPECT_EQ(watcher->current().pid, 9);
}

// A shutdown that lands while the observer's thread is busy: the thread
// does not end, and the observer stays, until the work before it is done.
TEST_F(WatcherTest, ShutdownWhileTheThreadIsBusyEndsAfterTheDetach) {
    ASSERT_TRUE(holdTheThread(7));
    watcher->shutdown();
    // The short wait is expected to run out, because the listener still holds the thread and the
    // detach is queued behind it.
    EXPECT_FALSE(watcher->waitUntilEnded(0.01));
    EXPECT_EQ(port->liveCount(), 1u);
    release.countDown();
    ASSERT_TRUE(watcher->waitUntilEnded());
    EXPECT_EQ(port->liveCount(), 0u);
    EXPECT_EQ(watcher->current().pid, 0);
}

TEST(TreeWatcherLife, ReleasedWhileObservingEndsCleanly) {
    ToviCore::ManualClock clock;
    // The port is owned outside the inner scope, so it can be examined after the watcher is gone.
    auto port = std::make_shared<FakePort>();
    {
        auto watcher = TreeWatcher::make(clock, port);
        watcher->watch(3);
        ASSERT_TRUE(watcher->drain());
    }
    // There is no shutdown call and no wait: releasing the last reference must itself have ended
    // the subscription by now.
    EXPECT_EQ(port->liveCount(), 0u);
    // With the subscription gone the post finds no callback, so nothing calls into the destroyed
    // watcher.
    port->post(3, "AXCreated");
}

}  // namespace
}  // namespace ToviSense
