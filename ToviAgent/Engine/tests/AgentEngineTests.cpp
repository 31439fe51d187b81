/*
 * Drives an engine through run, or through begin and end, and checks the record, the event lines
 * and the conversation memory that a task leaves behind. Calling begin and end directly lets a
 * test choose the ending itself, with no model turn. Time comes from the fixture's manual clock
 * and spawned jobs wait in a queue, so limits can be checked to the second. The Watchdog tests run
 * that queue on a thread beside the test, because the watchdog sleeps on the clock that the test
 * moves.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "ToviAgent/Engine/AgentEngine.h"
#include "ToviAgent/Engine/tests/EngineTestSupport.h"
#include "ToviTesting/BoundedWaits.h"

namespace ToviAgent {
namespace {

using EngineTesting::ManualSpawn;
using ToviCore::ManualClock;

using EngineTesting::AgentEngineTest;

// No model is set here, so run ends the task as failed with the fixed modelUnavailable reply. The
// idle phase must come last, after the finished event.
TEST_F(AgentEngineTest, ARequestEndsWithItsRecordAndItsEventsInOrder) {
    auto engine = makeEngine(noCeiling());
    const TaskRecord record = engine->run("  book a table ");
    EXPECT_EQ(record.text, "  book a table ") << "a model request keeps its text exactly";
    EXPECT_EQ(record.kind, "model");
    EXPECT_EQ(record.state, TaskState::failed);
    EXPECT_EQ(record.reply, AgentEngine::modelUnavailable);
    EXPECT_EQ(events.lines(),
              (std::vector<std::string>{"started:  book a table ", "finished:  book a table ", "phase:idle"}));
    EXPECT_FALSE(engine->isRunning());
}

// Unlike a model request, a review loses its outer blanks and line break before it is recorded.
// The prefix matches in either case, but the words alone in another order do not.
TEST_F(AgentEngineTest, AClinicalReviewIsAReflexTaskWithItsTextTrimmed) {
    auto engine = makeEngine(noCeiling());
    const TaskRecord record = engine->run("  Physician review: Ann Lee \n");
    EXPECT_EQ(record.text, "Physician review: Ann Lee");
    EXPECT_EQ(record.kind, "reflex");
    EXPECT_EQ(record.reply, PhysicianReview::Screen::incompleteRefusal) << "no eyes: no chart";
    EXPECT_TRUE(PhysicianReview::handles("physician REVIEW: x"));
    EXPECT_FALSE(PhysicianReview::handles("review the physician"));
}

// Only one task runs at a time: begin seals the running task as stopped, with the error and cancel
// reason "replaced", before it starts the next. The event order shows this, as "finished:first"
// and an idle phase come ahead of "started:second".
TEST_F(AgentEngineTest, ANewTaskReplacesTheRunningOne) {
    auto engine = makeEngine(noCeiling(), jobs.spawn());
    auto first = engine->begin("first", "model");
    EXPECT_TRUE(engine->currentTaskUsesModel());
    // The configure callback has already changed the task by the time begin returns.
    auto second = engine->begin("second", "reflex", [](TaskContext& task) { task.addressed = false; });
    EXPECT_FALSE(engine->currentTaskUsesModel());
    EXPECT_FALSE(second->addressed);
    const TaskRecord replaced = recordOf(first);
    EXPECT_EQ(replaced.state, TaskState::stopped);
    EXPECT_EQ(replaced.reply, "Stopped.");
    EXPECT_EQ(replaced.error, "replaced");
    EXPECT_EQ(first->token->reason(), "replaced");
    EXPECT_EQ(actuator->releases, 1);
    // A done ending releases no keys, so the count stays at the one release made by the
    // replacement.
    engine->end(second, TaskState::done, "", std::nullopt, false);
    recordOf(second);
    EXPECT_EQ(events.lines(), (std::vector<std::string>{"started:first", "finished:first", "phase:idle",
                                                        "started:second", "finished:second", "phase:idle"}));
    EXPECT_EQ(actuator->releases, 1) << "held keys are released once";
}

// The age of the last reply in seconds, and whether the next task should still receive it.
struct CarriedCase {
    double after;
    bool carried;
};

// The engine fixture is already a gtest test class, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class PreviousReply : public AgentEngineTest, public testing::WithParamInterface<CarriedCase> {};

TEST_P(PreviousReply, IsCarriedForLessThanTenMinutes) {
    auto engine = makeEngine(noCeiling(), jobs.spawn());
    auto first = engine->begin("what time is it", "model");
    engine->end(first, TaskState::done, "It is noon.", std::nullopt, false);
    clock.advance(GetParam().after);
    auto next = engine->begin("and now", "model");
    {
        // The task's fields are shared with other threads, so they are read under its lock. The
        // inner scope frees the lock before end is called with the same task.
        std::lock_guard<std::mutex> guard(next->lock);
        EXPECT_EQ(next->previousReply.has_value(), GetParam().carried);
    }
    engine->end(next, TaskState::done, "", std::nullopt, false);
}

// The two sides of the limit: 599 s is still under ten minutes, while exactly 600 s is already too
// old.
INSTANTIATE_TEST_SUITE_P(Ages, PreviousReply, testing::Values(CarriedCase{599, true}, CarriedCase{600, false}));

// The spawn queue holds jobs until runAll, so its length tells whether begin started a watchdog:
// none with noCeiling(), one with the default settings.
TEST_F(AgentEngineTest, WithoutACeilingNoWatchdogStarts) {
    auto engine = makeEngine(noCeiling(), jobs.spawn());
    auto task = engine->begin("x", "model");
    EXPECT_EQ(jobs.pending(), 0u);
    engine->end(task, TaskState::stopped, "", std::nullopt, false);
    auto watched = makeEngine({}, jobs.spawn());
    auto other = watched->begin("y", "model");
    EXPECT_EQ(jobs.pending(), 1u);
    watched->end(other, TaskState::stopped, "", std::nullopt, false);
    jobs.runAll();  // the watchdog sees the task ended and stops at once
}

// A done ending counts as a question when its reply ends in a question mark, even with blanks
// after it. The age is measured from the end: 119 s is still awaited, 120 s is not.
TEST_F(AgentEngineTest, AQuestionIsAwaitedForLessThanTwoMinutes) {
    auto engine = makeEngine(noCeiling(), jobs.spawn());
    auto task = engine->begin("send it", "model", [](TaskContext& t) { t.modelTurnStarted = true; });
    engine->end(task, TaskState::done, "Shall I send it now?  ", std::nullopt, false);
    clock.advance(119);
    EXPECT_TRUE(engine->isAwaitingAnswer());
    clock.advance(1);
    EXPECT_FALSE(engine->isAwaitingAnswer());
}

// The calls share one engine and build on each other, so their order matters. Each result is also
// the starting state for the next call, which may set the awaited answer, clear it or leave it.
TEST_F(AgentEngineTest, EndingsSetOrClearTheAwaitedAnswer) {
    auto engine = makeEngine(noCeiling(), jobs.spawn());
    auto seal = [&](TaskState state, const std::string& reply, bool turnStarted) {
        auto task = engine->begin("q", "model", [&](TaskContext& t) { t.modelTurnStarted = turnStarted; });
        engine->end(task, state, reply, std::nullopt, false);
        return engine->isAwaitingAnswer();
    };
    EXPECT_TRUE(seal(TaskState::asked, "Which one?", true));
    EXPECT_TRUE(seal(TaskState::failed, "", false)) << "no model turn: left as it was";
    // A done reply without a question clears what the first call had set.
    EXPECT_FALSE(seal(TaskState::done, "Sent.", true));
    EXPECT_TRUE(seal(TaskState::done, "Which?", true));
    // Stopping clears the wait even though the reply is a question; the call before had just set
    // it, so the false result is a real change.
    EXPECT_FALSE(seal(TaskState::stopped, "Which?", true));
}

// Four tasks, 0 to 3, are ended and task 0 drops out, leaving the oldest first. Each entry must
// stay on one line inside double quotes, so inner double quotes become single ones and the line
// break in the reply becomes a space.
TEST_F(AgentEngineTest, RecentHoldsTheLastThreeModelTasks) {
    auto engine = makeEngine(noCeiling(), jobs.spawn());
    for (int i = 0; i < 4; ++i) {
        auto task = engine->begin("task \"" + std::to_string(i) + "\"", "model");
        engine->end(task, TaskState::done, "ok\nfine", std::nullopt, false);
    }
    EXPECT_EQ(engine->recent(),
              (std::vector<std::string>{"\"task '1'\" → done: ok fine", "\"task '2'\" → done: ok fine",
                                        "\"task '3'\" → done: ok fine"}));
}

// The last argument of end makes it silent. An asked ending after a model turn would otherwise
// enter recent() and set the awaited answer; here both stay empty, while the record and the events
// still go out.
TEST_F(AgentEngineTest, ASilentSealKeepsTheConversationsMemoryButDeliversTheEnd) {
    auto engine = makeEngine(noCeiling(), jobs.spawn());
    auto task = engine->begin("hmm", "model", [](TaskContext& t) { t.modelTurnStarted = true; });
    engine->end(task, TaskState::asked, "Which?", std::nullopt, false, true);
    const TaskRecord record = recordOf(task);
    EXPECT_EQ(record.notForTovi, true);
    EXPECT_TRUE(engine->recent().empty());
    EXPECT_FALSE(engine->isAwaitingAnswer());
    EXPECT_EQ(events.lines(), (std::vector<std::string>{"started:hmm", "finished:hmm", "phase:idle"}));
    std::lock_guard<std::mutex> guard(task->lock);
    EXPECT_TRUE(task->endedSilently);
}

// The first end wins: the second, as failed, adds no finished event, and neither the emitted nor
// the enqueued phase after it gets through. "other" is the line for the reply delta sent before
// the end.
TEST_F(AgentEngineTest, NothingOfATaskReachesTheAppAfterItsEnd) {
    auto engine = makeEngine(noCeiling(), jobs.spawn());
    auto task = engine->begin("t", "model");
    engine->emit(AgentEvent::replyDelta("before"), task);
    engine->enqueue(AgentEvent::phase(Phase::acting), task);
    engine->end(task, TaskState::done, "", std::nullopt, false);
    engine->end(task, TaskState::failed, "again", std::nullopt, false);
    engine->emit(AgentEvent::phase(Phase::thinking), task);
    engine->enqueue(AgentEvent::phase(Phase::settling), task);  // queued after the final block: dropped
    recordOf(task);
    // A second task serves as a marker. Its events come after all of the first task's, so a late
    // phase of the first would show up in the compared lines.
    auto marker = engine->begin("next", "reflex");
    engine->end(marker, TaskState::done, "", std::nullopt, false);
    recordOf(marker);
    EXPECT_EQ(events.lines(), (std::vector<std::string>{"started:t", "other", "phase:acting", "finished:t",
                                                        "phase:idle", "started:next", "finished:next", "phase:idle"}));
}

// While the task is held, the acting phase produces no event; after unhold, the settling phase is
// sent as usual.
TEST_F(AgentEngineTest, APhaseWhileHeldIsKeptButNotSent) {
    auto engine = makeEngine(noCeiling(), jobs.spawn());
    auto task = engine->begin("t", "model");
    task->hold(clock.now());
    engine->phase(Phase::acting, task);
    task->unhold(clock.now());
    engine->phase(Phase::settling, task);
    engine->end(task, TaskState::done, "", std::nullopt, false);
    recordOf(task);
    EXPECT_EQ(events.lines(), (std::vector<std::string>{"started:t", "phase:settling", "finished:t", "phase:idle"}));
    std::lock_guard<std::mutex> guard(task->lock);
    EXPECT_EQ(task->lastPhase, Phase::settling);
}

// Sentences are compared without their outer blanks, so the second call repeats the first and adds
// nothing, and a blank sentence is ignored. The stored summary still keeps its blanks. Four calls
// therefore give two steps, numbered from 1.
TEST_F(AgentEngineTest, ProgressSentencesAreStepsOncePerChange) {
    auto engine = makeEngine(noCeiling(), jobs.spawn());
    auto task = engine->begin("t", "model");
    engine->showProgress(task, " Opening Mail ");
    engine->showProgress(task, "Opening Mail");
    engine->showProgress(task, " \n ");
    engine->showProgress(task, "Writing");
    ASSERT_EQ(task->stepCount(), 2);
    const auto steps = task->steps();
    EXPECT_EQ(steps[0].action, "say");
    EXPECT_EQ(steps[0].summary, " Opening Mail ");
    EXPECT_EQ(steps[1].index, 2);
    EXPECT_EQ(steps[1].gate, "allow");
    engine->end(task, TaskState::done, "", std::nullopt, false);
    recordOf(task);
}

// Builds a step with just the fields these notes are made from; the rest keep their defaults.
StepRecord stepOf(std::string summary, bool ok, std::string message, std::string gate = "allow") {
    return StepRecord{.summary = std::move(summary), .ok = ok, .message = std::move(message), .gate = std::move(gate)};
}

// Each step takes the wording of its outcome: done, declined, denied, done with a message, or
// stopped. A bare "ok" is left out even with blanks around it, and so is the message of a declined
// step, here "money".
TEST_F(AgentEngineTest, AReflexRunThatHandsOverLeavesANoteForTheModel) {
    auto engine = makeEngine(noCeiling(), jobs.spawn());
    auto task = engine->begin("mute and play", "reflex", [](TaskContext& t) { t.handsOver = true; });
    task->append(stepOf("Mute", true, " ok "));
    task->append(stepOf("Buy", false, "money", "declined"));
    task->append(stepOf("Send", false, "not asked", "denied"));
    task->append(stepOf("Open", true, "opened it"));
    task->append(stepOf("Play", false, "stopped"));
    engine->end(task, TaskState::stopped, "", std::nullopt, false);
    ASSERT_EQ(engine->fastNotes().size(), 1u);
    EXPECT_EQ(engine->fastNotes()[0].text,
              "Earlier the person said \"mute and play\": Lanternfly did \"Mute\"; then asked to confirm \"Buy\"; the "
              "person declined; then did not do \"Send\": not asked; then did \"Open\" (opened it); then began "
              "\"Play\"; the person stopped it.");
    EXPECT_TRUE(engine->recent().empty()) << "a reflex run is not a model task";
}

// Seven runs, r0 to r6, leave r2 to r6, so the first note kept is that of r2. It also shows the
// wording for a step that failed by itself.
TEST_F(AgentEngineTest, FastNotesKeepTheFiveNewest) {
    auto engine = makeEngine(noCeiling(), jobs.spawn());
    for (int i = 0; i < 7; ++i) {
        auto task = engine->begin("r" + std::to_string(i), "reflex", [](TaskContext& t) { t.handsOver = true; });
        task->append(stepOf("Mute", false, "no sound"));
        engine->end(task, TaskState::failed, "", std::nullopt, false);
    }
    const auto notes = engine->fastNotes();
    ASSERT_EQ(notes.size(), 5u);
    EXPECT_EQ(notes[0].text, "Earlier the person said \"r2\": Lanternfly tried \"Mute\"; it failed: no sound.");
}

// A click note is kept only if its gen matches the engine's conversation: 0 does on a new engine,
// 7 does not. The stopped task has no gen set and its stop note is kept, so two of the three notes
// remain.
TEST_F(AgentEngineTest, AFastPathNoteOfAnEarlierConversationIsNotKept) {
    auto engine = makeEngine(noCeiling(), jobs.spawn());
    auto kept = engine->begin("click Save", "model", [](TaskContext& t) {
        t.fastSeal = FastSeal{.active = true, .gen = 0, .clickNote = "clicked Save"};
    });
    engine->end(kept, TaskState::done, "", std::nullopt, false);
    auto stale = engine->begin("click Open", "model", [](TaskContext& t) {
        t.fastSeal = FastSeal{.active = true, .gen = 7, .clickNote = "clicked Open"};
    });
    engine->end(stale, TaskState::done, "", std::nullopt, false);
    auto stopped = engine->begin("click Buy", "model", [](TaskContext& t) {
        t.fastSeal = FastSeal{.active = true, .stopNote = "stopped on Buy", .delivering = true};
    });
    engine->end(stopped, TaskState::stopped, "", std::nullopt, false);
    const auto notes = engine->fastNotes();
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].text, "clicked Save");
    EXPECT_EQ(notes[1].text, "stopped on Buy");
}

// Whole hours are used from two up, so 3600 reads as 60 minutes and 7200 as 2 hours. 150 s is not
// a whole number of minutes and stays in seconds.
TEST(AgentEngineCeiling, MessagesCountInWholeUnits) {
    EXPECT_EQ(AgentEngine::timeCeilingMessage(7200), "I stopped after 2 hours without finishing.");
    EXPECT_EQ(AgentEngine::timeCeilingMessage(3600), "I stopped after 60 minutes without finishing.");
    EXPECT_EQ(AgentEngine::timeCeilingMessage(90), "I stopped after 90 seconds without finishing.");
    EXPECT_EQ(AgentEngine::timeCeilingMessage(150), "I stopped after 150 seconds without finishing.");
    EXPECT_EQ(AgentEngine::timeCeilingMessage(14400), "I stopped after 4 hours without finishing.");
}

// Runs the watchdog for real on a second thread while the test moves the clock. Call watched()
// first, then advanceTo() with rising times.
class Watchdog : public AgentEngineTest {
protected:
    // Begins a task with a ceiling of 90 s whose watchdog runs on a thread of its own.
    std::shared_ptr<TaskContext> watched(const std::function<void(TaskContext&)>& configure = {}) {
        EngineSettings settings;
        settings.maxSeconds = 90;
        engine = makeEngine(settings, jobs.spawn());
        auto task = engine->begin("long", "model", configure);
        dog = ToviTesting::runAsync([this] { jobs.runAll(); });
        // The watchdog must be asleep before the test moves the clock, or its first sleep would
        // start from a later time.
        EXPECT_TRUE(clock.waitForSleepers(1));
        return task;
    }
    // Takes seconds since the clock's start at 1000, not a step: from 1104.5, advanceTo(105) moves
    // it by 0.5. It then waits until the watchdog sleeps again or has returned, since after firing
    // it sleeps no more.
    void advanceTo(double seconds) {
        clock.advance(1000 + seconds - clock.now());
        ASSERT_TRUE(ToviTesting::eventually([&] {
            return clock.sleeperCount() == 1 || dog.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        }));
    }

    std::shared_ptr<AgentEngine> engine;
    // Ready once runAll has returned, which means that the watchdog is finished.
    std::future<void> dog;
};

// The 90 s ceiling has 15 s of grace, so the task lives at 104.5 s and ends at 105 s. The same
// sentence serves as reply, error and cancel reason.
TEST_F(Watchdog, FiresOnlyPastTheCeilingAndItsGrace) {
    auto task = watched();
    advanceTo(104.5);
    EXPECT_TRUE(task->isLive());
    advanceTo(105);
    const TaskRecord record = recordOf(task);
    ASSERT_TRUE(ToviTesting::settles(dog));
    EXPECT_EQ(record.state, TaskState::failed);
    EXPECT_EQ(record.reply, "I stopped after 90 seconds without finishing.");
    EXPECT_EQ(record.error, record.reply);
    EXPECT_EQ(task->token->reason(), record.reply);
    EXPECT_EQ(actuator->releases, 1);
}

// Held from 1010 to 1610, the task gains 600 s: 90 + 15 + 600 = 705.
TEST_F(Watchdog, AHoldAddsItsTimeBeforeTheCeiling) {
    auto task = watched();
    task->hold(1010);  // ten minutes held
    advanceTo(610);
    task->unhold(clock.now());
    advanceTo(704);
    EXPECT_TRUE(task->isLive());
    advanceTo(705);
    EXPECT_EQ(recordOf(task).state, TaskState::failed);
    ASSERT_TRUE(ToviTesting::settles(dog));
}

// The card is open from 1050 to 1500, so 450 s are left out of the count: 90 + 15 + 450 = 555. At
// 500 s only the first 50 have counted.
TEST_F(Watchdog, ACardWaitingOnThePersonDoesNotCount) {
    auto task = watched();
    task->personWaitBegan(1050);
    advanceTo(500);
    EXPECT_TRUE(task->isLive()) << "the person is still reading the card";
    task->personWaitEnded(1500);
    advanceTo(554);
    EXPECT_TRUE(task->isLive());
    advanceTo(555);
    EXPECT_EQ(recordOf(task).state, TaskState::failed);
    ASSERT_TRUE(ToviTesting::settles(dog));
}

// The clock is never moved here, so the watchdog has to return because the task ended, not because
// its sleep ran out.
TEST_F(Watchdog, StopsWhenTheTaskEnds) {
    auto task = watched();
    engine->end(task, TaskState::done, "", std::nullopt, false);
    ASSERT_TRUE(ToviTesting::settles(dog));
    EXPECT_EQ(recordOf(task).state, TaskState::done);
    EXPECT_EQ(actuator->releases, 0);
}

}  // namespace
}  // namespace ToviAgent
