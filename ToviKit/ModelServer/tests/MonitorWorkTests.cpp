// The monitor on real threads: its timers on the clock, and a monitor
// destroyed while a check blocks or a timer sleeps joins them and runs
// nothing afterwards.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "ToviKit/ModelServer/ModelServerMonitor.h"
#include "ToviKit/ModelServer/tests/MonitorDesk.h"

namespace ToviKit {
namespace {

using namespace MonitorTesting;

// A flag a thread raises and another waits for, within a bound.
struct Signal {
    void raise() {
        std::lock_guard<std::mutex> guard(lock);
        raised = true;
        cv.notify_all();
    }
    bool wait(double seconds = 10) {
        std::unique_lock<std::mutex> guard(lock);
        return cv.wait_for(guard, std::chrono::duration<double>(seconds), [&] { return raised; });
    }
    std::mutex lock;
    std::condition_variable cv;
    bool raised = false;
};

// Blocks every check until it is cancelled.
class BlockingProbe : public ServerProbing {
public:
    ServerProbeResult check(std::string_view, double,
                            const std::shared_ptr<ToviCore::CancelToken>& cancel = {}) const override {
        Signal ended;
        auto key = cancel ? cancel->addHandler([&] { ended.raise(); }) : std::nullopt;
        entered.raise();
        ended.wait(30);
        if (cancel) cancel->removeHandler(key);
        returned = true;
        return ServerProbeResult::up;
    }
    mutable Signal entered;
    mutable std::atomic<bool> returned{false};
};

// A main executor that tells the test when something was posted.
class SignallingMain : public ToviPlatform::ManualMainExecutor {
public:
    void post(std::function<void()> job) override {
        ToviPlatform::ManualMainExecutor::post(std::move(job));
        posted.raise();
    }
    Signal posted;
};

// The monitor's parts on real threads and the test's clock.
ModelServerMonitor::Parts threadedParts(const std::shared_ptr<SignallingMain>& main,
                                        const std::shared_ptr<ToviCore::ManualClock>& clock,
                                        std::shared_ptr<const ServerProbing> probe,
                                        std::shared_ptr<ServerConnecting> connector = nullptr) {
    return {
        .main = main,
        .clock = clock,
        .work = std::make_shared<ThreadedMonitorWork>(main, clock),
        .probe = std::move(probe),
        .scriptURL = [] { return std::optional<ToviPlatform::Files::Path>("/opt/lanternfly/models.sh"); },
        .windowVisible = [] { return true; },
        .connector = std::move(connector),
    };
}

TEST(ThreadedMonitorWork, ATimerPostsOnceDueAndAtOnceWhenCancelled) {
    auto main = std::make_shared<SignallingMain>();
    auto clock = std::make_shared<ToviCore::ManualClock>();
    ThreadedMonitorWork work(main, clock);
    std::vector<bool> fired;
    work.after(5, ToviCore::CancelToken::make(), [&](bool elapsed) { fired.push_back(elapsed); });
    ASSERT_TRUE(clock->waitForSleepers(1));
    clock->advance(4.9);
    main->runUntilIdle();
    EXPECT_TRUE(fired.empty());
    clock->advance(0.1);
    ASSERT_TRUE(main->posted.wait());
    work.close();
    main->runUntilIdle();
    EXPECT_EQ(fired, std::vector<bool>{true});

    ThreadedMonitorWork second(main, clock);
    auto cancel = ToviCore::CancelToken::make();
    second.after(5, cancel, [&](bool elapsed) { fired.push_back(elapsed); });
    second.after(500, ToviCore::CancelToken::make(), [&](bool elapsed) { fired.push_back(elapsed); });
    ASSERT_TRUE(clock->waitForSleepers(2));
    cancel->cancel("test");
    second.close();  // ends the other sleep too
    main->runUntilIdle();
    EXPECT_EQ(fired, (std::vector<bool>{true, false, false}));
    second.after(1, ToviCore::CancelToken::make(), [&](bool elapsed) { fired.push_back(elapsed); });
    main->runUntilIdle();
    EXPECT_EQ(fired.back(), false) << "after close a timer answers at once";
}

TEST(ModelServerMonitorThreads, DestroyedWhileACheckBlocks) {
    auto main = std::make_shared<SignallingMain>();
    auto clock = std::make_shared<ToviCore::ManualClock>(100);
    auto probe = std::make_shared<BlockingProbe>();
    auto connector = std::make_shared<ScriptedConnector>();
    auto monitor = std::make_unique<ModelServerMonitor>(threadedParts(main, clock, probe, connector));
    int changes = 0;
    monitor->onChange = [&](const auto&, const auto&) { ++changes; };
    monitor->configure(MonitorDesk::settings(ownServer), true);
    ASSERT_TRUE(probe->entered.wait());
    EXPECT_EQ(changes, 1);
    monitor.reset();
    EXPECT_TRUE(probe->returned) << "the destructor joined the check";
    EXPECT_EQ(connector->disconnects, 1);
    main->runUntilIdle();
    EXPECT_EQ(changes, 1) << "the check's result is not applied";
}

TEST(ModelServerMonitorThreads, DestroyedWhileTheLoopSleeps) {
    auto main = std::make_shared<SignallingMain>();
    auto clock = std::make_shared<ToviCore::ManualClock>(100);
    auto probe = std::make_shared<ScriptedProbe>();
    auto monitor = std::make_unique<ModelServerMonitor>(threadedParts(main, clock, probe));
    monitor->configure(MonitorDesk::settings(otherServer), true);
    // The check, then its result on the main thread, then the loop's sleep.
    while (!monitor->loopScheduled()) {
        ASSERT_TRUE(main->posted.wait());
        {
            std::lock_guard<std::mutex> guard(main->posted.lock);
            main->posted.raised = false;
        }
        main->runUntilIdle();
    }
    ASSERT_TRUE(clock->waitForSleepers(1));
    EXPECT_EQ(monitor->loopWakesAt(), 120);
    monitor.reset();
    EXPECT_EQ(clock->sleeperCount(), 0u);
    main->runUntilIdle();
}

}  // namespace
}  // namespace ToviKit
