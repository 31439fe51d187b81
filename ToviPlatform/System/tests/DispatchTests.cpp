/*
 * Checks the ordering, draining and failure rules of SerialQueue, ThreadPool and the two
 * main-thread executors, mostly with real threads. Latches and start lines hold jobs at known
 * points, so that most results do not hang on timing, and the tests check the bool their waits
 * return. Some plain variables are shared between threads on purpose: the queue or loop under test
 * is what orders the accesses to them.
 */
#include "ToviPlatform/System/Dispatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "ToviPlatform/System/Log.h"
#include "ToviTesting/BoundedWaits.h"

using ToviPlatform::ManualMainExecutor;
using ToviPlatform::SerialQueue;
using ToviPlatform::ThreadPool;

namespace {

// Collects the runtime's log records for one test.
class LogCapture {
public:
    LogCapture() {
        // The sink captures `this` and can be called from worker threads, hence the lock here and
        // the reset in the destructor before the members go.
        ToviPlatform::setLogSinkForTesting([this](const ToviPlatform::LogRecord& r) {
            std::lock_guard<std::mutex> guard(lock_);
            if (r.category == "runtime") records_.push_back(r);
        });
    }
    ~LogCapture() { ToviPlatform::setLogSinkForTesting({}); }
    // Returns a copy made under the lock, so the caller can look through it while workers go on
    // logging.
    std::vector<ToviPlatform::LogRecord> records() {
        std::lock_guard<std::mutex> guard(lock_);
        return records_;
    }

private:
    std::mutex lock_;
    std::vector<ToviPlatform::LogRecord> records_;
};

}  // namespace

TEST(DispatchSerialQueue, ManyProducersKeepTheirOrder) {
    SerialQueue queue("tovi.test.order");
    EXPECT_EQ(queue.label(), "tovi.test.order");
    constexpr int kProducers = 8;
    constexpr int kJobs = 2000;
    std::vector<std::pair<int, int>> seen;  // touched only on the queue
    ToviTesting::StartLine start(kProducers);
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&, p] {
            EXPECT_TRUE(start.arriveAndWait());
            for (int i = 0; i < kJobs; ++i) queue.async([&seen, p, i] { seen.emplace_back(p, i); });
            // Everything this producer queued has run once flush returns.
            queue.flush();
            // Counted on the queue itself, because jobs of the other producers may still be adding
            // to `seen`.
            const size_t mine = queue.syncValue([&] {
                size_t n = 0;
                for (auto& s : seen) n += s.first == p;
                return n;
            });
            EXPECT_EQ(mine, static_cast<size_t>(kJobs));
        });
    }
    for (auto& t : producers) t.join();
    queue.flush();
    ASSERT_EQ(seen.size(), static_cast<size_t>(kProducers * kJobs));
    // `next[p]` is the job number due from producer `p`. Producers may interleave freely, but a
    // lost, repeated or swapped job shows: 0, 1, 3 from one producer fails at 3, where 2 is due.
    std::vector<int> next(kProducers, 0);
    for (auto& [p, i] : seen) {
        ASSERT_EQ(i, next[static_cast<size_t>(p)]) << "producer " << p;
        next[static_cast<size_t>(p)]++;
    }
}

TEST(DispatchSerialQueue, SyncFromInsideRunsInline) {
    SerialQueue queue("tovi.test.sync");
    EXPECT_FALSE(queue.isCurrent());
    std::vector<int> order;
    queue.sync([&] {
        EXPECT_TRUE(queue.isCurrent());
        order.push_back(1);
        // The worker is busy with the outer job, so a nested sync or flush that waited for its
        // turn would block forever; both have to finish inline.
        queue.sync([&] { order.push_back(2); });
        queue.flush();
        order.push_back(3);
    });
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(queue.syncValue([] { return 41 + 1; }), 42);
}

TEST(DispatchSerialQueue, FailuresReachSyncCallersAndSpareTheWorker) {
    LogCapture capture;
    SerialQueue queue("tovi.test.errors");
    // A sync failure goes to its caller and is not logged, while an async one has no caller and
    // is. That is why exactly one record is expected below.
    EXPECT_THROW(queue.sync([] { throw std::runtime_error("sync failed"); }), std::runtime_error);
    queue.async([] { throw std::runtime_error("async failed"); });
    bool ran = false;
    // Queued behind the throwing job, so its return also shows that the worker got past the
    // failure.
    queue.sync([&] { ran = true; });
    EXPECT_TRUE(ran);
    auto records = capture.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].subsystem, "Tovi");
    EXPECT_EQ(records[0].level, ToviPlatform::LogLevel::error);
    EXPECT_NE(records[0].message.find("async failed"), std::string::npos);
    EXPECT_NE(records[0].message.find("tovi.test.errors"), std::string::npos);
}

TEST(DispatchSerialQueue, DestructionDrainsQueuedWork) {
    std::atomic<int> ran{0};
    {
        // Made before the queue so it outlives the worker's first job.
        ToviTesting::Latch hold(1);
        SerialQueue queue("tovi.test.drain");
        // Keeps the worker busy until the hundred jobs are queued, so that none of them has run
        // before the last one is in.
        queue.async([&] { EXPECT_TRUE(hold.wait()); });
        for (int i = 0; i < 100; ++i) {
            queue.async([&, i] {
                ran++;
                // Queued by the last job, perhaps while the destructor is already draining. It has
                // to run as well, which makes 100 + 1 = 101.
                if (i == 99) queue.async([&] { ran++; });
            });
        }
        hold.countDown();
    }
    EXPECT_EQ(ran.load(), 101);
}

TEST(DispatchSerialQueue, MayBeDestroyedByItsOwnJob) {
    auto queue = std::make_shared<SerialQueue>("tovi.test.self");
    ToviTesting::Latch done(1);
    std::atomic<bool> laterRan{false};
    // The closure shares ownership of the queue. Whichever reset comes last destroys it; when that
    // is the one inside the job, the destructor runs on the queue's own worker with another job
    // still waiting, and that job must run too.
    queue->async([&, q = queue]() mutable {
        q->async([&] {
            laterRan = true;
            done.countDown();
        });
        q.reset();
    });
    queue.reset();  // the job now holds the last reference
    ASSERT_TRUE(done.wait());
    EXPECT_TRUE(laterRan.load());
}

TEST(DispatchThreadPool, RunsJobsConcurrentlyAndSurvivesFailures) {
    LogCapture capture;
    constexpr size_t kWorkers = 4;
    ThreadPool pool(kWorkers, "tovi.test.pool");
    EXPECT_EQ(pool.workerCount(), kWorkers);
    // Completes only if all four jobs are running at the same time.
    ToviTesting::StartLine together(kWorkers);
    ToviTesting::Latch finished(kWorkers);
    for (size_t i = 0; i < kWorkers; ++i) {
        pool.post([&] {
            EXPECT_TRUE(together.arriveAndWait());
            finished.countDown();
        });
    }
    ASSERT_TRUE(finished.wait());

    // Twice as many failures as workers: if a throw ended its worker, none would be left for the
    // job posted next. An int is not a std::exception, so catching that type alone would not be
    // enough.
    for (size_t i = 0; i < kWorkers * 2; ++i) pool.post([] { throw 7; });
    ToviTesting::Latch after(1);
    pool.post([&] { after.countDown(); });
    ASSERT_TRUE(after.wait());
    // Asking for no workers still gives one, or posted jobs would never run.
    EXPECT_EQ(ThreadPool(0).workerCount(), 1u);
    EXPECT_GE(ThreadPool::shared().workerCount(), 4u);
    EXPECT_EQ(&ThreadPool::shared(), &ThreadPool::shared());
}

TEST(DispatchThreadPool, DestructionRunsWhatIsQueued) {
    std::atomic<int> ran{0};
    {
        ThreadPool pool(2);
        // The pool is destroyed right after the posting, so the exact count of 500 shows that
        // waiting jobs are run and not dropped.
        for (int i = 0; i < 500; ++i) pool.post([&] { ran++; });
    }
    EXPECT_EQ(ran.load(), 500);
}

TEST(DispatchThreadPool, MayEndOnceAPostedJobIsSeenDone) {
    // Repeated because the overlap of reset() and post() depends on timing.
    for (int round = 0; round < 10; ++round) {
        auto pool = std::make_unique<ThreadPool>(1, "tovi.test.end");
        std::atomic<bool> done{false};
        std::thread poster([p = pool.get(), &done] { p->post([&done] { done = true; }); });
        const bool ran = ToviTesting::eventually([&] { return done.load(); });
        pool.reset();  // while the poster may still be on its way out of post()
        poster.join();
        // Asserted after the join: leaving the test earlier would destroy a joinable thread, which
        // terminates the process.
        ASSERT_TRUE(ran) << round;
    }
}

TEST(DispatchMainExecutor, RunsPostedJobsOnTheCallingThread) {
    ManualMainExecutor main;
    EXPECT_TRUE(main.isMainThread());
    EXPECT_EQ(main.runUntilIdle(), 0u);

    std::vector<int> order;
    std::atomic<bool> otherIsMain{true};
    std::thread other([&] {
        otherIsMain = main.isMainThread();
        main.post([&] { order.push_back(1); });
        main.post([&] {
            order.push_back(2);
            EXPECT_TRUE(main.isMainThread());
            main.post([&] { order.push_back(3); });
        });
    });
    other.join();
    EXPECT_FALSE(otherIsMain.load());
    // Two, not three: the third job is posted by the second when it runs, and runUntilIdle() then
    // takes it within the same call.
    EXPECT_EQ(main.pendingCount(), 2u);
    EXPECT_EQ(order, std::vector<int>{});
    EXPECT_EQ(main.runUntilIdle(), 3u);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(main.pendingCount(), 0u);

    // A worker thread that runs the loop becomes main.
    std::thread loop([&] {
        main.post([] { throw std::runtime_error("ui job failed"); });
        main.post([&] { order.push_back(main.isMainThread() ? 4 : -4); });
        // The job that threw counts as run, and the one behind it still gets its turn.
        EXPECT_EQ(main.runUntilIdle(), 2u);
    });
    loop.join();
    EXPECT_EQ(order.back(), 4);
    // The role moved to the thread that last ran the loop, so the thread that made the executor
    // has lost it.
    EXPECT_FALSE(main.isMainThread());
}

TEST(DispatchLoopExecutor, RunsJobsInOrderOnItsThreadUntilQuit) {
    ToviPlatform::LoopMainExecutor main;
    std::vector<int> order;
    std::thread poster([&] {
        EXPECT_FALSE(main.isMainThread());
        for (int i = 1; i <= 3; ++i) main.post([&order, i] { order.push_back(i); });
        main.post([&] {
            EXPECT_TRUE(main.isMainThread());
            main.quit();
            order.push_back(4);
        });
        main.post([&] { order.push_back(-1); });
    });
    main.run();
    poster.join();
    // The job that quit finished; the one after it never ran.
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));

    // Once quit, run() returns at once.
    main.run();
    // The job that would add -1 is not run by this second call either.
    EXPECT_EQ(order.size(), 4u);
}

TEST(DispatchLoopExecutor, RunsUntilAJobMakesItDoneThenRunsAgain) {
    ToviPlatform::LoopMainExecutor main;
    int ran = 0;
    bool done = false;
    std::thread poster([&] {
        main.post([&] { ++ran; });
        main.post([&] {
            ++ran;
            done = true;
        });
    });
    // `ran` and `done` need no lock, as the jobs that change them run on the thread that called
    // runUntil().
    EXPECT_TRUE(main.runUntil([&] { return done; }));
    poster.join();
    EXPECT_EQ(ran, 2);
    // Already done: returns before the job posted meanwhile runs.
    main.post([&] { ++ran; });
    EXPECT_TRUE(main.runUntil([&] { return done; }));
    EXPECT_EQ(ran, 2);
    done = false;
    main.post([&] { main.quit(); });
    // The job left over from before runs first and makes `ran` 3. The next one quits while `done`
    // is still false, so the result is false.
    EXPECT_FALSE(main.runUntil([&] { return done; }));
    EXPECT_EQ(ran, 3);
}

TEST(DispatchLoopExecutor, AQuitFromAnotherThreadWakesAnIdleLoop) {
    ToviPlatform::LoopMainExecutor main;
    std::atomic<bool> running{false};
    main.post([&] { running = true; });
    std::thread quitter([&] {
        // Quits once the loop has run a job, while it runs or waits.
        ASSERT_TRUE(ToviTesting::eventually([&] { return running.load(); }));
        // The loop has no further job at this point, so quit() is what lets run() return.
        main.quit();
    });
    main.run();
    quitter.join();
    EXPECT_TRUE(running.load());
}
