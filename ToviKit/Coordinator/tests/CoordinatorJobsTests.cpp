#include "ToviKit/Coordinator/CoordinatorJobs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "ToviTesting/BoundedWaits.h"

namespace ToviKit {
namespace {

// The wait ends at its time while the job goes on; the close then joins it.
TEST(CoordinatorJobs, AWaitedJobPastItsTimeGoesOnUntilTheCloseJoinsIt) {
    ToviPlatform::ManualMainExecutor main;
    ToviCore::ManualClock clock(100);
    CoordinatorJobs jobs(main);
    std::promise<void> release;
    auto released = release.get_future().share();
    std::atomic<bool> ended{false};
    auto waited = ToviTesting::runAsync([&] {
        return jobs.runWaiting(
            [&, released] {
                ASSERT_EQ(released.wait_for(ToviTesting::kGuard), std::future_status::ready);
                ended = true;
            },
            0.5, clock, clock);
    });
    ASSERT_TRUE(clock.waitForSleepers(1));
    clock.advance(0.5);
    ASSERT_TRUE(ToviTesting::settles(waited));
    EXPECT_FALSE(waited.get()) << "the job had not ended";
    auto closed = ToviTesting::runAsync([&] { jobs.close(); });
    release.set_value();
    ASSERT_TRUE(ToviTesting::settles(closed));
    EXPECT_TRUE(ended);
}

// What a job leaves for the main thread is dropped once the jobs are closed.
TEST(CoordinatorJobs, AFollowUpAfterTheCloseIsDropped) {
    ToviPlatform::ManualMainExecutor main;
    CoordinatorJobs jobs(main);
    int followed = 0;
    jobs.offMain([&]() -> std::function<void()> { return [&] { ++followed; }; });
    jobs.close();
    main.runUntilIdle();
    EXPECT_EQ(followed, 0);
    jobs.offMain([&]() -> std::function<void()> { return [&] { ++followed; }; });
    main.runUntilIdle();
    EXPECT_EQ(followed, 0) << "no job starts once closed";
}

}  // namespace
}  // namespace ToviKit
