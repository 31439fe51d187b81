// The observer's thread ends with its owner: destroyed idle, with blocks
// queued, or from one of its own blocks, nothing of it runs afterwards.
#include "ToviSense/Tree/RunLoopThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "ToviTesting/BoundedWaits.h"

namespace ToviSense {
namespace {

TEST(RunLoopThread, DestroyedAtEveryPhaseNothingRunsAfter) {
    struct Case {
        const char* name;
        int queued;      // blocks queued before the end
        bool fromBlock;  // the last owner lets go inside a block
    };
    const Case cases[] = {{"idle", 0, false}, {"blocks queued", 5, false}, {"from its own block", 3, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto ran = std::make_shared<std::atomic<int>>(0);
        auto held = std::make_shared<int>(0);  // held by the thread's last block while it runs
        std::weak_ptr<int> heldByBlock = held;
        auto thread = std::make_shared<RunLoopThread>("tovi.test.loop");
        ToviTesting::Latch release(1);
        ASSERT_TRUE(thread->perform([&release] { EXPECT_TRUE(release.wait()); }));
        for (int i = 0; i < c.queued; ++i) ASSERT_TRUE(thread->perform([ran] { ++*ran; }));
        std::atomic<bool> destroyedInBlock{false};
        if (c.fromBlock) {
            std::weak_ptr<RunLoopThread> weak = thread;
            ASSERT_TRUE(
                thread->perform([owner = std::move(thread), held = std::move(held), &destroyedInBlock]() mutable {
                    owner.reset();  // the last owner: the destructor runs here, on the thread itself
                    destroyedInBlock = true;
                }));
            // Queued behind the block that ends it: dropped with it.
            ASSERT_TRUE(weak.lock()->perform([ran] { *ran += 100; }));
            release.countDown();
            ASSERT_TRUE(ToviTesting::eventually([&] { return destroyedInBlock.load(); }));
            // The thread lets go of the block as it ends.
            EXPECT_TRUE(ToviTesting::eventually([&] { return heldByBlock.expired(); }));
        } else {
            release.countDown();
            thread.reset();
        }
        EXPECT_EQ(ran->load(), c.queued) << "the blocks queued before the end ran, and none after";
    }
}

}  // namespace
}  // namespace ToviSense
