// The app's main executor: jobs posted from other threads run on the main
// loop, each thread's in the order posted, and none once its object is gone.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <QThread>
#include <memory>
#include <thread>
#include <vector>

#include "ToviApp/Entry/QtMainExecutor.h"
#include "ToviTesting/BoundedWaits.h"

namespace ToviApp {
namespace {

TEST(QtMainExecutor, RunsEveryThreadsJobsOnTheMainLoopInTheirOrder) {
    ASSERT_NE(QCoreApplication::instance(), nullptr);
    QObject context;
    QtMainExecutor main(&context);
    EXPECT_TRUE(main.isMainThread());

    constexpr int threads = 4;
    constexpr int jobs = 200;
    // Written by the jobs only, so on the main thread alone.
    std::vector<std::vector<int>> ran(threads);
    bool offTheMainThread = false;
    std::vector<std::thread> posters;
    for (int t = 0; t < threads; ++t)
        posters.emplace_back([&, t] {
            for (int j = 0; j < jobs; ++j)
                main.post([&, t, j, payload = std::make_shared<int>(j)] {
                    offTheMainThread |= QThread::currentThread() != context.thread();
                    ran[t].push_back(*payload);
                });
        });
    // Run while they post: a join first would order every post before the runs.
    EXPECT_TRUE(ToviTesting::eventually([&] {
        QCoreApplication::processEvents();
        std::size_t total = 0;
        for (const auto& r : ran) total += r.size();
        return total == threads * jobs;
    }));
    for (auto& poster : posters) poster.join();
    EXPECT_FALSE(offTheMainThread);
    for (const auto& r : ran) {
        ASSERT_EQ(r.size(), std::size_t{jobs});
        for (int j = 0; j < jobs; ++j) EXPECT_EQ(r[j], j);
    }
}

TEST(QtMainExecutor, JobsStillQueuedWhenTheContextOrTheExecutorGoesNeverRun) {
    int ran = 0;
    {
        auto context = std::make_unique<QObject>();
        QtMainExecutor main(context.get());
        main.post([&] { ++ran; });
        context.reset();
        QCoreApplication::processEvents();
    }
    {
        QObject context;
        auto main = std::make_unique<QtMainExecutor>(&context);
        main->post([&] { ++ran; });
        main.reset();
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(ran, 0);
}

}  // namespace
}  // namespace ToviApp
