/*
 * Drives DelayedJobs from a ManualClock, so due times pass only when a test advances the clock.
 * Jobs append numbers to a plain vector on their own thread, and settle() must return before the
 * test reads it. The last test cannot settle a destroyed object, so it waits on a condition
 * variable instead.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "ToviCore/Runtime/Clock.h"
#include "ToviTesting/NotifiedSleeper.h"
#include "ToviVoice/Sounds/DelayedJobs.h"

namespace ToviVoice {
namespace {

TEST(DelayedJobs, RunInDueOrderWhenTheirTimeComes) {
    ToviCore::ManualClock clock;
    DelayedJobs jobs(clock, clock, "test.delayed");
    std::vector<int> ran;  // written by the jobs' thread, read after settle()
    jobs.after(2.0, [&] { ran.push_back(2); });
    jobs.after(0.5, [&] { ran.push_back(1); });
    const auto dropped = jobs.after(1.0, [&] { ran.push_back(99); });
    jobs.after(2.0, [&] { ran.push_back(3); });
    // A negative delay is already due, so this job runs before the clock has moved.
    jobs.after(-1, [&] { ran.push_back(0); });
    jobs.cancel(dropped);
    ASSERT_TRUE(jobs.settle());
    EXPECT_EQ(ran, std::vector<int>{0});
    // At 1.99 the 0.5 job is due and both 2.0 jobs are not; the next 0.01 releases those two, in
    // the order they were added.
    clock.advance(1.99);
    ASSERT_TRUE(jobs.settle());
    EXPECT_EQ(ran, (std::vector<int>{0, 1}));
    clock.advance(0.01);
    ASSERT_TRUE(jobs.settle());
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(jobs.pending(), 0u);
}

// Idle, the thread waits on notify alone; every change still reaches it.
TEST(DelayedJobs, EveryChangeWakesAThreadThatNeverLooksByItself) {
    ToviCore::ManualClock clock;
    ToviTesting::NotifiedSleeper sleeper(clock);
    DelayedJobs jobs(clock, sleeper, "test.delayed");
    std::vector<int> ran;  // written by the jobs' thread, read after settle()
    ASSERT_TRUE(clock.waitForSleepers(1));
    const auto late = jobs.after(10, [&] { ran.push_back(99); });
    ASSERT_TRUE(clock.waitForSleepers(1));
    jobs.after(1, [&] { ran.push_back(1); });  // sooner than the one it waits for
    ASSERT_TRUE(clock.waitForSleepers(1));
    clock.advance(1);
    ASSERT_TRUE(jobs.settle());
    EXPECT_EQ(ran, std::vector<int>{1});
    jobs.cancel(late);
    jobs.after(0, [&] { ran.push_back(2); });
    ASSERT_TRUE(jobs.settle());
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
    // Moves the clock from 1 to 21, past the cancelled job's due time of 10, so a surviving 99
    // would show.
    clock.advance(20);
    ASSERT_TRUE(jobs.settle());
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
    EXPECT_EQ(sleeper.timedWaits(), 0);
}

TEST(DelayedJobs, AJobMayDropItsOwner) {
    ToviCore::ManualClock clock;
    auto jobs = std::make_shared<DelayedJobs>(clock, clock, "test.delayed");
    std::mutex lock;
    std::condition_variable changed;
    bool done = false;
    std::weak_ptr<DelayedJobs> weak = jobs;
    // The job's copy of holder shares this inner pointer, so one reset inside the job releases the
    // last owner.
    auto holder = std::make_shared<std::shared_ptr<DelayedJobs>>(jobs);
    jobs->after(1.0, [holder, &lock, &changed, &done] {
        holder->reset();  // the last owner goes, on the jobs' own thread
        // Setting done after the reset makes expired() certain once the test wakes; notifying
        // under the lock keeps the test's locals alive until notify_all returns.
        std::lock_guard guard(lock);
        done = true;
        changed.notify_all();
    });
    jobs.reset();
    clock.advance(1.0);
    std::unique_lock guard(lock);
    ASSERT_TRUE(changed.wait_for(guard, std::chrono::seconds(10), [&] { return done; }));
    EXPECT_TRUE(weak.expired());
}

}  // namespace
}  // namespace ToviVoice
