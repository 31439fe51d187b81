#include "ToviPlatform/System/Threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "ToviPlatform/System/Dispatch.h"
#include "ToviTesting/BoundedWaits.h"

using ToviPlatform::JobGate;
using ToviPlatform::ThreadGroup;

namespace {

// What a job reads: gone the moment its owner is, so a job that outlives it
// fails under the address sanitizer.
struct Owned {
    std::atomic<int> touched{0};
};

}  // namespace

TEST(ThreadGroup, TheDestructorWaitsForEveryJob) {
    auto owned = std::make_unique<Owned>();
    ToviTesting::Latch started(8);
    ToviTesting::Latch go(1);
    ToviTesting::Latch counted(1);
    auto done = ToviTesting::runAsync([&] {
        ThreadGroup group("tovi.test");
        for (int i = 0; i < 8; ++i) {
            group.start([&] {
                started.countDown();
                EXPECT_TRUE(go.wait());
                owned->touched++;
            });
        }
        EXPECT_TRUE(started.wait());
        EXPECT_EQ(group.running(), 8u);
        counted.countDown();
    });
    // The group is being destroyed while every job still waits.
    ASSERT_TRUE(counted.wait());
    go.countDown();
    ASSERT_TRUE(ToviTesting::settles(done));
    EXPECT_EQ(owned->touched.load(), 8);
    owned.reset();
}

TEST(ThreadGroup, EndedThreadsAreJoinedAsNewOnesStart) {
    ThreadGroup group;
    for (int i = 0; i < 200; ++i) {
        std::atomic<bool> ran{false};
        group.start([&] { ran = true; });
        group.join();
        EXPECT_TRUE(ran.load());
    }
    EXPECT_EQ(group.running(), 0u);
}

TEST(ThreadGroup, AJobThatThrowsEndsOnlyItself) {
    ThreadGroup group;
    std::atomic<int> after{0};
    group.start([] { throw std::runtime_error("broken"); });
    group.start([&] { after++; });
    group.join();
    EXPECT_EQ(after.load(), 1);
}

// A job drops the last hold on its group's owner: the owner is destroyed on
// the group's own thread, which joins the other threads and not itself.
TEST(ThreadGroup, AnOwnerDestroyedByItsOwnJobJoinsTheOthers) {
    struct Owner {
        std::atomic<int> others{0};
        ThreadGroup group{"tovi.test"};
    };
    auto owner = std::make_shared<Owner>();
    ToviTesting::Latch othersStarted(3);
    ToviTesting::Latch go(1);
    std::atomic<int> othersDone{0};
    for (int i = 0; i < 3; ++i) {
        owner->group.start([&, raw = owner.get()] {
            othersStarted.countDown();
            EXPECT_TRUE(go.wait());
            raw->others++;
            othersDone++;
        });
    }
    ASSERT_TRUE(othersStarted.wait());
    ToviTesting::Latch destroyed(1);
    owner->group.start([&, held = owner]() mutable {
        go.countDown();
        held.reset();  // the last hold: ~Owner runs here
        destroyed.countDown();
    });
    owner.reset();
    ASSERT_TRUE(destroyed.wait());
    // The others ran to their end before the owner went.
    EXPECT_EQ(othersDone.load(), 3);
}

// The last hold on the owner is in a job's captures: the owner goes as that
// job returns, on the group's thread, once the other jobs have ended.
TEST(ThreadGroup, AnOwnerHeldByAJobsCapturesGoesAsThatJobReturns) {
    struct Owner {
        explicit Owner(std::atomic<bool>& flag) : gone(flag) {}
        struct Gone {
            explicit Gone(std::atomic<bool>& f) : flag(f) {}
            ~Gone() { flag = true; }
            std::atomic<bool>& flag;
        } gone;  // before the group: it goes once the group has joined
        ThreadGroup group{"tovi.test"};
    };
    for (int round = 0; round < 20; ++round) {
        std::atomic<bool> gone{false};
        std::atomic<bool> otherDone{false};
        auto owner = std::make_shared<Owner>(gone);
        ToviTesting::Latch go(1);
        owner->group.start([&] {
            EXPECT_TRUE(go.wait());
            otherDone = true;
        });
        owner->group.start([held = owner, &go] { go.countDown(); });
        owner.reset();
        ASSERT_TRUE(ToviTesting::eventually([&] { return gone.load(); })) << round;
        EXPECT_TRUE(otherDone.load()) << round;
    }
}

TEST(JobGate, CloseWaitsForTheJobsInsideAndLetsNoneInAfter) {
    auto gate = JobGate::make();
    ToviTesting::Latch inside(1);
    ToviTesting::Latch leave(1);
    std::atomic<bool> left{false};
    std::thread job([&, gate] {
        auto pass = gate->enter();
        ASSERT_TRUE(pass);
        inside.countDown();
        EXPECT_TRUE(leave.wait());
        left = true;
    });
    ASSERT_TRUE(inside.wait());
    auto closing = ToviTesting::runAsync([&] {
        gate->close();
        return left.load();
    });
    // Closed while the job is inside: a new job is refused at once.
    ASSERT_TRUE(ToviTesting::eventually([&] { return gate->isClosed(); }));
    EXPECT_FALSE(gate->enter());
    leave.countDown();
    ASSERT_TRUE(ToviTesting::settles(closing));
    EXPECT_TRUE(closing.get()) << "close() returned before the job left";
    job.join();
    EXPECT_EQ(gate->inside(), 0u);
}

TEST(JobGate, AJobMayCloseItsOwnGate) {
    auto gate = JobGate::make();
    auto done = ToviTesting::runAsync([gate] {
        auto pass = gate->enter();
        gate->close();
        return gate->isClosed();
    });
    ASSERT_TRUE(ToviTesting::settles(done));
    EXPECT_TRUE(done.get());
}

// Many jobs racing one close: once close() returns, none is inside and none
// enters again, so what they read may go.
TEST(JobGate, NoJobRunsOnceCloseReturned) {
    for (int round = 0; round < 50; ++round) {
        auto gate = JobGate::make();
        auto owned = std::make_shared<std::atomic<bool>>(true);  // false: gone
        std::atomic<int> lateRuns{0};
        ToviPlatform::ThreadGroup jobs;
        ToviTesting::StartLine start(9);
        for (int i = 0; i < 8; ++i) {
            jobs.start([&, gate, owned] {
                EXPECT_TRUE(start.arriveAndWait());
                for (int k = 0; k < 100; ++k) {
                    auto pass = gate->enter();
                    if (!pass) return;
                    if (!owned->load()) lateRuns++;
                }
            });
        }
        EXPECT_TRUE(start.arriveAndWait());
        gate->close();
        owned->store(false);
        jobs.join();
        EXPECT_EQ(lateRuns.load(), 0) << "round " << round;
    }
}
