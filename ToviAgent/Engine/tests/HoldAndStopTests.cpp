/*
 * Exercises the person's controls over a running task: words, holds, releases and stops. The
 * engine queues each hold's timer as a job, and a test starts it by hand on a thread of its own,
 * where it sleeps on the manual clock. Tests then advance the clock in steps and wait after each
 * step until the expected number of timers still sleeps, so no step overtakes a timer that is
 * waking. Results are read from the event lines, the count of key releases and the task's final
 * record.
 */
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "ToviAgent/Engine/AgentEngine.h"
#include "ToviAgent/Engine/tests/EngineTestSupport.h"
#include "ToviTesting/BoundedWaits.h"

namespace ToviAgent {
namespace {

using EngineTesting::AgentEngineTest;

class HoldAndStop : public AgentEngineTest {
protected:
    void SetUp() override { engine = makeEngine(noCeiling(), jobs.spawn()); }
    // Runs the hold's timer queued by the last hold on a thread of its own, and waits until it sleeps.
    void startTimer() {
        // Counted before the job starts, so the wait below is for one sleeper more than there
        // were. The job needs another thread because it blocks until the clock is advanced or the
        // task ends.
        const std::size_t asleep = clock.sleeperCount();
        timers.push_back(ToviTesting::runAsync([this] { jobs.runOne(); }));
        ASSERT_TRUE(clock.waitForSleepers(asleep + 1));
    }
    // stillAsleep is the number of timers that should remain after the step. Without this wait a
    // woken timer might not yet have looked at the hold when the test goes on.
    void advanceAndSettle(double seconds, std::size_t stillAsleep) {
        clock.advance(seconds);
        ASSERT_TRUE(ToviTesting::eventually([&] { return clock.sleeperCount() == stillAsleep; }));
    }
    void TearDown() override {
        // Must come before the wait on the timers: nobody advances the clock any more, so only the
        // end of the task gets a sleeping timer to return.
        engine->stop();
        for (auto& timer : timers) EXPECT_TRUE(ToviTesting::settles(timer));
    }
    // The event lines, once as many have been delivered as expected.
    std::vector<std::string> delivered(std::size_t expected) {
        // Waits for at least the expected number but returns all lines, so an event too many makes
        // the comparison in the test fail.
        EXPECT_TRUE(ToviTesting::eventually([&] { return events.lines().size() >= expected; }));
        return events.lines();
    }

    std::shared_ptr<AgentEngine> engine;
    std::vector<std::future<void>> timers;
};

TEST_F(HoldAndStop, WordsOfNothingAreIgnoredAndWordsWithoutAModelTaskWait) {
    // Words are trimmed first; blanks and a line break leave nothing, so nothing is kept.
    engine->steer(" \n ");
    EXPECT_TRUE(engine->pendingSteer().empty());
    engine->steer(" first ");
    // A reflex task takes no words. Those said before it and during it therefore line up in the
    // engine in the order spoken, and its own personWords stays empty.
    auto reflex = engine->begin("mute", "reflex");
    engine->steer("during the reflex");
    EXPECT_EQ(engine->pendingSteer(), (std::vector<std::string>{"first", "during the reflex"}));
    std::lock_guard<std::mutex> guard(reflex->lock);
    EXPECT_TRUE(reflex->personWords.empty());
}

TEST_F(HoldAndStop, WordsForAModelTaskAreHeldForItsNextInput) {
    auto task = engine->begin("write the letter", "model");
    // The trimmed words go to the running task in two places, its list of the person's words and
    // its held steers, and not to the engine's pending list.
    engine->steer("  sign it Ann ");
    EXPECT_TRUE(engine->pendingSteer().empty());
    std::lock_guard<std::mutex> guard(task->lock);
    EXPECT_EQ(task->personWords, std::vector<std::string>{"sign it Ann"});
    ASSERT_EQ(task->steers.held.size(), 1u);
    EXPECT_EQ(task->steers.held[0].text, "sign it Ann");
}

// Counted from the first hold, which would end at 10 s. The second hold comes at 5 s and moves the
// end to 15 s. At 10 s the first timer wakes and leaves the hold alone, at 14.5 s the task is
// still held, and at 15 s the second timer ends the hold. The app sees a single held phase, while
// the keys are let go twice.
TEST_F(HoldAndStop, ALaterHoldProlongsTheFirstAndSaysHeldOnce) {
    auto task = engine->begin("t", "model");
    engine->hold(10);
    startTimer();
    advanceAndSettle(5, 1);
    engine->hold(10);
    startTimer();
    advanceAndSettle(5, 1);  // the first timer wakes and finds a newer hold
    EXPECT_TRUE(engine->isHeld());
    advanceAndSettle(4.5, 1);
    EXPECT_TRUE(engine->isHeld());
    advanceAndSettle(0.5, 0);
    EXPECT_TRUE(ToviTesting::eventually([&] { return !engine->isHeld(); }));
    EXPECT_EQ(actuator->releases, 2) << "keys are let go at every hold";
    EXPECT_EQ(delivered(3), (std::vector<std::string>{"started:t", "phase:held", "phase:observing"}));
}

TEST_F(HoldAndStop, AHoldOfNoTimeHoldsAndResumesAtOnce) {
    auto task = engine->begin("t", "model");
    engine->phase(Phase::thinking, task);
    engine->hold(0);
    // Runs on the test's own thread, which is possible only because a hold of 0 s gives the timer
    // nothing to sleep for. The hold is still announced, and the phase from before it is sent
    // again.
    jobs.runOne();
    EXPECT_FALSE(engine->isHeld());
    EXPECT_EQ(actuator->releases, 1);
    EXPECT_EQ(delivered(4), (std::vector<std::string>{"started:t", "phase:thinking", "phase:held", "phase:thinking"}));
}

TEST_F(HoldAndStop, ReleaseEndsAHoldAndSendsThePhaseKeptMeanwhile) {
    auto task = engine->begin("t", "model");
    engine->release();  // not held: nothing
    engine->hold(60);
    // Not delivered while the hold lasts, only kept. The release then sends acting, the latest
    // phase, and not the one in force when the hold began.
    engine->phase(Phase::acting, task);
    engine->release();
    EXPECT_FALSE(engine->isHeld());
    startTimer();  // the timer of the ended hold sleeps on and does nothing
    EXPECT_EQ(delivered(3), (std::vector<std::string>{"started:t", "phase:held", "phase:acting"}));
}

// Once the token is cancelled, hold has no effect at all: no held state, no key release and no
// timer in the queue.
TEST_F(HoldAndStop, NoHoldForATaskAlreadyStopping) {
    auto task = engine->begin("t", "model");
    task->token->cancel("stopped");
    engine->hold(10);
    EXPECT_FALSE(engine->isHeld());
    EXPECT_EQ(actuator->releases, 0) << "not even the keys";
    EXPECT_EQ(jobs.pending(), 0u);
}

// The hold still had 70 of its 100 s to run when the stop came. The stop closes it and books the
// 30 s that really passed, 30000 ms, as the person's time.
TEST_F(HoldAndStop, TimeHeldBeforeAStopIsThePersons) {
    auto task = engine->begin("t", "model");
    engine->hold(100);
    startTimer();
    advanceAndSettle(30, 1);
    engine->stop();
    const TaskRecord record = recordOf(task);
    EXPECT_EQ(record.state, TaskState::stopped);
    EXPECT_EQ(record.reply, "Stopped.");
    EXPECT_FALSE(record.error) << "the ordinary reason leaves no error";
    EXPECT_DOUBLE_EQ(record.timings.userMS, 30000);
    EXPECT_FALSE(engine->isHeld());
}

// A reason given to stop and the error expected in the record; nullopt means that the record has
// none.
struct StopCase {
    std::string reason;
    std::optional<std::string> error;
};

class StopReasons : public HoldAndStop, public testing::WithParamInterface<StopCase> {};

TEST_P(StopReasons, BecomeTheRecordsError) {
    auto task = engine->begin("t", "model");
    engine->stop(GetParam().reason);
    const TaskRecord record = recordOf(task);
    EXPECT_EQ(record.state, TaskState::stopped);
    EXPECT_EQ(record.error, GetParam().error);
    // The token keeps the reason as given, even the plain "stopped" that the record leaves out of
    // its error.
    EXPECT_EQ(task->token->reason(), GetParam().reason);
    EXPECT_EQ(actuator->releases, 1);
    EXPECT_FALSE(engine->isRunning());
}

INSTANTIATE_TEST_SUITE_P(Reasons, StopReasons,
                         testing::Values(StopCase{"stopped", std::nullopt}, StopCase{"replaced", "replaced"},
                                         StopCase{"the person took over", "the person took over"}));

TEST_F(HoldAndStop, AStopWithNothingRunningCountsAndForgetsTheQuestion) {
    auto asking = engine->begin("which one?", "model", [](TaskContext& t) { t.modelTurnStarted = true; });
    // Ending with asked leaves no task running but a question open. The stop that follows has no
    // task to end, yet it closes the question, counts itself and lets the keys go.
    engine->end(asking, TaskState::asked, "Which file?", std::nullopt, false);
    ASSERT_TRUE(engine->isAwaitingAnswer());
    engine->stop();
    EXPECT_FALSE(engine->isAwaitingAnswer());
    EXPECT_EQ(engine->stopCount(), 1);
    EXPECT_EQ(actuator->releases, 1);
    auto task = engine->begin("t", "model");
    engine->stop();
    // The count belongs to the engine, not to a task: the stop without a task and this one add up
    // to 2.
    EXPECT_EQ(engine->stopCount(), 2);
}

TEST_F(HoldAndStop, StoppingATaskSealedAMomentEarlierStillLetsGo) {
    auto task = engine->begin("t", "model");
    engine->end(task, TaskState::done, "Done.", std::nullopt, false);
    engine->stop();  // nothing runs any more
    // The record was sealed as done before the stop, and a later stop does not rewrite it.
    EXPECT_EQ(recordOf(task).state, TaskState::done);
    EXPECT_EQ(actuator->releases, 1);
}

TEST_F(HoldAndStop, LateWordsReachTheAppOnceAfterTheEnd) {
    auto task = engine->begin("t", "model");
    engine->stop();
    task->routeSteer("too late");  // handed back by the session after the seal
    engine->reportLateSteers(task);
    // The second call finds nothing left to report, so the lines below hold the words once.
    engine->reportLateSteers(task);
    // Waits until the end events are out, which puts the unused line after finished and idle.
    recordOf(task);
    EXPECT_EQ(delivered(4), (std::vector<std::string>{"started:t", "finished:t", "phase:idle", "unused:too late"}));
}

// The person's controls from other threads while the task's own work waits at a pause point.
TEST_F(HoldAndStop, ControlsFromOtherThreadsEndInOneStoppedRecord) {
    auto task = engine->begin("t", "model");
    engine->hold(1000);
    startTimer();
    auto paused = ToviTesting::runAsync([task] { task->waitWhileHeld(); });
    std::vector<std::thread> people;
    for (int i = 0; i < 4; ++i)
        people.emplace_back([this, i] {
            // Each thread says 20 words, holds at n = 0, 5, 10 and 15 and releases at n = 0, 7 and
            // 14, so holds and releases of the four threads interleave freely.
            for (int n = 0; n < 20; ++n) {
                engine->steer("word " + std::to_string(i) + "." + std::to_string(n));
                if (n % 5 == 0) engine->hold(1000);
                if (n % 7 == 0) engine->release();
                (void)engine->isHeld();
            }
        });
    // Joined before the stop so that all words arrive while the task still runs; words after the
    // end would take the late path instead of the record.
    for (auto& person : people) person.join();
    engine->stop();
    ASSERT_TRUE(ToviTesting::settles(paused));
    const TaskRecord record = recordOf(task);
    EXPECT_EQ(record.state, TaskState::stopped);
    // 4 threads times 20 words. No model turn takes any of them, so all 80 end up in the record as
    // unused.
    EXPECT_EQ(record.unused.value_or(std::vector<std::string>{}).size(), 80u) << "every word is accounted for";
    // The 16 later holds left timers that never started. They run one after another on one thread,
    // so a single timer that went to sleep would block the rest, as the clock no longer moves.
    auto more = ToviTesting::runAsync([this] { jobs.runAll(); });
    EXPECT_TRUE(ToviTesting::settles(more)) << "every later timer ends with the task";
}

}  // namespace
}  // namespace ToviAgent
