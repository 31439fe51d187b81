/*
 * Races jobs through Waits::first against a time-out and the caller's token, on a ManualClock that
 * the tests advance by hand. The first job to return a value gives the answer; a time-out, a
 * cancelled caller or a lack of results gives none. Once the race is decided, its token tells the
 * jobs still running to stop. Jobs run on a pool, on threads or inline on the calling thread,
 * depending on the runner passed last.
 */
#include "ToviCore/Waits.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using ToviCore::CancelToken;
using ToviCore::ManualClock;
using ToviCore::OneShotSignal;
namespace Waits = ToviCore::Waits;

namespace {

// A job that has no result until its race token is cancelled, then reports
// that it was told to stop.
Waits::Job<std::string> blocksUntilStopped(std::shared_ptr<OneShotSignal> stopped) {
    return [stopped](const CancelToken& race) -> std::optional<std::string> {
        auto woken = OneShotSignal::make();
        // The callback shares ownership of the signal, so the signal does not depend on this job's
        // stack.
        race.onCancel([woken] { woken->resolve({}); });
        woken->wait();
        // Resolved only after the wake-up, so a test waiting on it knows that the job saw the
        // cancellation.
        stopped->resolve({});
        // By now the race is decided, so this value must not become the answer.
        return "too late";
    };
}

}  // namespace

TEST(WaitsFirst, AJobWinsAndTheOthersAreStopped) {
    ManualClock clock;
    ToviPlatform::ThreadPool pool(4, "test.waits");
    auto stopped = OneShotSignal::make();
    std::vector<Waits::Job<std::string>> jobs{
        blocksUntilStopped(stopped),
        [](const CancelToken&) -> std::optional<std::string> { return "quick"; },
    };
    auto result = Waits::first(std::move(jobs), 10.0, clock, clock, nullptr, Waits::onPool(pool));
    EXPECT_EQ(result, "quick");
    // Blocks until the losing job has woken, which needs the win to cancel the race token.
    EXPECT_EQ(stopped->wait(), std::monostate{});
    EXPECT_EQ(clock.now(), 0.0);
}

TEST(WaitsFirst, TheTimeOutWinsOnTheClock) {
    ManualClock clock;
    auto stopped = OneShotSignal::make();
    auto race = std::async(std::launch::async, [&] {
        return Waits::first<std::string>({blocksUntilStopped(stopped)}, 3.0, clock, clock, nullptr,
                                         Waits::onThreads());
    });
    // The time-out has to be asleep before the clock moves. If the clock reached 2.5 first, the
    // deadline would be 5.5 and the advances below would not reach it.
    ASSERT_TRUE(clock.waitForSleepers(1));
    clock.advance(2.5);
    // 2.5 is short of the 3.0 deadline; the next 0.5 reaches it exactly.
    EXPECT_EQ(clock.sleeperCount(), 1u);
    clock.advance(0.5);
    EXPECT_EQ(race.get(), std::nullopt);
    stopped->wait();
}

TEST(WaitsFirst, CallerCancellationEndsTheRace) {
    ManualClock clock;
    auto token = CancelToken::make();
    auto stopped = OneShotSignal::make();
    auto race = std::async(std::launch::async, [&] {
        return Waits::first<std::string>({blocksUntilStopped(stopped)}, 60.0, clock, clock, token.get(),
                                         Waits::onThreads());
    });
    // Makes the cancellation arrive during the race; the case of a token cancelled beforehand
    // follows below.
    ASSERT_TRUE(clock.waitForSleepers(1));
    token->cancel("user");
    EXPECT_EQ(race.get(), std::nullopt);
    stopped->wait();

    // Already cancelled: no job starts.
    bool started = false;
    // The runner is inline, so a job that did start would have set the flag before first()
    // returns.
    auto none = Waits::first<std::string>(
        {[&](const CancelToken&) -> std::optional<std::string> { started = true; return "x"; }}, 60.0, clock,
        clock, token.get(), [](std::function<void()> job) { job(); });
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
    // A job that throws counts as one without a result. Nobody advances the clock here, so a race
    // that waited for its time-out would hang.
    EXPECT_EQ(Waits::first(std::move(jobs), 60.0, clock, clock, nullptr, inline_), std::nullopt);
    EXPECT_EQ(Waits::first<int>({}, 60.0, clock, clock), std::nullopt);

    // The broken job comes first, to show that its exception does not keep the next one from
    // running and winning.
    std::vector<Waits::Job<int>> oneGood{
        [](const CancelToken&) -> std::optional<int> { throw std::runtime_error("broken"); },
        [](const CancelToken&) -> std::optional<int> { return 5; },
    };
    EXPECT_EQ(Waits::first(std::move(oneGood), 60.0, clock, clock, nullptr, inline_), 5);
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
    // All six jobs block at the barrier together, so the pool needs a thread for each; with fewer
    // the barrier would never fill.
    ToviPlatform::ThreadPool pool(6, "test.waits.stress");
    constexpr int kJobs = 6;
    for (int round = 0; round < 300; ++round) {
        ManualClock clock;
        auto token = CancelToken::make();
        // Six jobs, the canceller and the timer make eight arrivals. Cancellation and time-out act
        // only past the barrier, so every job has started by then.
        std::barrier start(kJobs + 2);
        std::vector<Waits::Job<int>> jobs;
        for (int j = 0; j < kJobs; ++j) {
            jobs.push_back([&start, j, round](const CancelToken& race) -> std::optional<int> {
                start.arrive_and_wait();
                // In round 0 jobs 0 and 3 give no result, while 1, 2, 4 and 5 can win.
                if ((j + round) % 3 == 0) return std::nullopt;
                if (race.isCancelled()) return -1;  // must never win
                return j;
            });
        }
        std::thread canceller([&] {
            start.arrive_and_wait();
            if (round % 2) token->cancel("stop");
        });
        std::thread timer([&] {
            start.arrive_and_wait();
            // The deadline (5) was set before any job started.
            if (round % 3 == 1) clock.advance(5);
        });
        const std::optional<int> got =
            Waits::first(std::move(jobs), 5.0, clock, clock, token.get(), Waits::onPool(pool));
        canceller.join();
        timer.join();
        if (got) {
            EXPECT_GE(*got, 0) << "round " << round;
            EXPECT_LT(*got, kJobs) << "round " << round;
            // A job for which this sum divides by 3 returned nothing, so its number cannot be the
            // answer.
            EXPECT_NE((*got + round) % 3, 0) << "round " << round;
        } else {
            // Even rounds have no canceller; rounds without a timer then
            // always have a job that returns its result.
            if (round % 2 == 0 && round % 3 != 1) ADD_FAILURE() << "no result in round " << round;
        }
    }
}
