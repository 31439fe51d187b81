#include "ToviCore/Runtime/Waits.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ToviTesting/BoundedWaits.h"

using ToviCore::CancelToken;
using ToviCore::ManualClock;
using ToviCore::OneShotSignal;
using ToviTesting::runAsync;
using ToviTesting::settles;
namespace Waits = ToviCore::Waits;

namespace {

// True once `signal` is resolved; false when the real-time guard ran out.
bool resolvedInTime(const OneShotSignal& signal) {
    ToviCore::SystemClock clock;
    ToviCore::RealSleeper sleeper(clock);
    const double guard = std::chrono::duration<double>(ToviTesting::kGuard).count();
    return signal.waitFor(sleeper, clock.now() + guard).has_value();
}

// Signals of a job that has no result until its race token is cancelled.
struct Stoppable {
    std::shared_ptr<OneShotSignal> started = OneShotSignal::make();
    std::shared_ptr<OneShotSignal> stopped = OneShotSignal::make();

    Waits::Job<std::string> job() const {
        return [started = started, stopped = stopped](const CancelToken& race) -> std::optional<std::string> {
            auto woken = OneShotSignal::make();
            race.onCancel([woken] { woken->resolve({}); });
            started->resolve({});
            if (!resolvedInTime(*woken)) return std::nullopt;
            stopped->resolve({});
            return "too late";
        };
    }
};

}  // namespace

TEST(WaitsFirst, AJobWinsAndTheOthersAreStopped) {
    ManualClock clock;
    ToviPlatform::ThreadPool pool(4, "test.waits");
    Stoppable slow;
    std::vector<Waits::Job<std::string>> jobs{
        slow.job(),
        [](const CancelToken&) -> std::optional<std::string> { return "quick"; },
    };
    auto result = Waits::first(std::move(jobs), 10.0, clock, clock, nullptr, Waits::onPool(pool));
    EXPECT_EQ(result, "quick");
    // Stopped if it started; a job whose race is over never starts.
    if (slow.started->isResolved()) {
        EXPECT_TRUE(resolvedInTime(*slow.stopped));
    }
    EXPECT_EQ(clock.now(), 0.0);
}

TEST(WaitsFirst, TheTimeOutWinsOnTheClock) {
    ManualClock clock;
    Stoppable slow;
    ToviPlatform::ThreadGroup threads;  // joined before what its jobs read goes
    auto race = runAsync(
        [&] { return Waits::first<std::string>({slow.job()}, 3.0, clock, clock, nullptr, Waits::onGroup(threads)); });
    ASSERT_TRUE(resolvedInTime(*slow.started));
    ASSERT_TRUE(clock.waitForSleepers(1));
    clock.advance(2.5);
    EXPECT_EQ(clock.sleeperCount(), 1u);
    EXPECT_NE(race.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    clock.advance(0.5);
    ASSERT_TRUE(settles(race));
    EXPECT_EQ(race.get(), std::nullopt);
    EXPECT_TRUE(resolvedInTime(*slow.stopped));
}

TEST(WaitsFirst, CallerCancellationEndsTheRace) {
    ManualClock clock;
    auto token = CancelToken::make();
    Stoppable slow;
    ToviPlatform::ThreadGroup threads;  // joined before what its jobs read goes
    auto race = runAsync([&] {
        return Waits::first<std::string>({slow.job()}, 60.0, clock, clock, token.get(), Waits::onGroup(threads));
    });
    ASSERT_TRUE(resolvedInTime(*slow.started));
    ASSERT_TRUE(clock.waitForSleepers(1));
    token->cancel("user");
    ASSERT_TRUE(settles(race));
    EXPECT_EQ(race.get(), std::nullopt);
    EXPECT_TRUE(resolvedInTime(*slow.stopped));
    EXPECT_EQ(clock.now(), 0.0);

    // Already cancelled: no job starts.
    bool started = false;
    auto none = Waits::first<std::string>({[&](const CancelToken&) -> std::optional<std::string> {
                                              started = true;
                                              return "x";
                                          }},
                                          60.0, clock, clock, token.get(), [](std::function<void()> job) { job(); });
    EXPECT_EQ(none, std::nullopt);
    EXPECT_FALSE(started);
}

TEST(WaitsFirst, NoResultFromAnyJobEndsWithoutTheTimeOut) {
    ManualClock clock;
    auto inline_ = [](std::function<void()> job) { job(); };
    std::vector<Waits::Job<int>> jobs{
        [](const CancelToken&) -> std::optional<int> { return std::nullopt; },
        [](const CancelToken&) -> std::optional<int> { throw std::runtime_error("broken"); },
    };
    EXPECT_EQ(Waits::first(std::move(jobs), 60.0, clock, clock, nullptr, inline_), std::nullopt);
    EXPECT_EQ(Waits::first<int>({}, 60.0, clock, clock), std::nullopt);

    std::vector<Waits::Job<int>> oneGood{
        [](const CancelToken&) -> std::optional<int> { throw std::runtime_error("broken"); },
        [](const CancelToken&) -> std::optional<int> { return 5; },
    };
    EXPECT_EQ(Waits::first(std::move(oneGood), 60.0, clock, clock, nullptr, inline_), 5);
    EXPECT_EQ(clock.now(), 0.0);
}

TEST(WaitsFirst, ZeroTimeOutAndALateCancellation) {
    ManualClock clock;
    Stoppable slow;
    ToviPlatform::ThreadGroup threads;  // joined before what its jobs read goes
    // A time-out of zero ends the race at once; the job is told to stop.
    auto none = Waits::first<std::string>({slow.job()}, 0.0, clock, clock, nullptr, Waits::onGroup(threads));
    EXPECT_EQ(none, std::nullopt);
    if (slow.started->isResolved()) {
        EXPECT_TRUE(resolvedInTime(*slow.stopped));
    }

    // A token cancelled after the race ended finds no handler of it left.
    auto token = CancelToken::make();
    auto inline_ = [](std::function<void()> job) { job(); };
    auto won = Waits::first<int>({[](const CancelToken&) -> std::optional<int> { return 3; }}, 60.0, clock, clock,
                                 token.get(), inline_);
    EXPECT_EQ(won, 3);
    std::atomic<int> handlers{0};
    token->addHandler([&] { handlers += 1; });
    token->cancel("late");
    EXPECT_EQ(handlers, 1);
    EXPECT_EQ(clock.now(), 0.0);
}

TEST(WaitsFirst, RunsOnTheSharedPoolByDefault) {
    ManualClock clock;
    auto result = Waits::first<int>({[](const CancelToken&) -> std::optional<int> { return 9; }}, 1.0, clock, clock);
    EXPECT_EQ(result, 9);
}

// Jobs, the caller's cancellation and the time-out all race. The answer is
// always one job's own result or none; none only when a job could not have
// won (all stopped or failed) or the race was cut short; late results after
// the cut never leak out.
TEST(WaitsStress, JobsCancellationAndTimeOutRace) {
    ToviPlatform::ThreadPool pool(6, "test.waits.stress");
    constexpr int kJobs = 6;
    for (int round = 0; round < 300; ++round) {
        ManualClock clock;
        auto token = CancelToken::make();
        // Shared: a losing job may still be leaving it when the round ends.
        auto start = std::make_shared<ToviTesting::StartLine>(kJobs + 2);
        std::vector<Waits::Job<int>> jobs;
        for (int j = 0; j < kJobs; ++j) {
            jobs.push_back([start, j, round](const CancelToken& race) -> std::optional<int> {
                EXPECT_TRUE(start->arriveAndWait()) << "round " << round;
                if ((j + round) % 3 == 0) return std::nullopt;
                if (race.isCancelled()) return -1;  // must never win
                return j;
            });
        }
        std::thread canceller([&] {
            EXPECT_TRUE(start->arriveAndWait());
            if (round % 2) token->cancel("stop");
        });
        std::thread timer([&] {
            EXPECT_TRUE(start->arriveAndWait());
            // The deadline (5) was set before any job started.
            if (round % 3 == 1) clock.advance(5);
        });
        auto race = runAsync(
            [&] { return Waits::first(std::move(jobs), 5.0, clock, clock, token.get(), Waits::onPool(pool)); });
        canceller.join();
        timer.join();
        ASSERT_TRUE(settles(race)) << "round " << round;
        const std::optional<int> got = race.get();
        if (got) {
            EXPECT_GE(*got, 0) << "round " << round;
            EXPECT_LT(*got, kJobs) << "round " << round;
            EXPECT_NE((*got + round) % 3, 0) << "round " << round;
        } else {
            // Even rounds have no canceller; rounds without a timer then
            // always have a job that returns its result.
            if (round % 2 == 0 && round % 3 != 1) ADD_FAILURE() << "no result in round " << round;
        }
    }
}
