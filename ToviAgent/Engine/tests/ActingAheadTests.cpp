/*
 * Tests how the engine acts on a person's first words before any task has begun, and how the
 * direct routes wait for further words. Fakes for the gate, settler and actuator record what the
 * engine asks of them, and their hooks let a test stop or reset the engine in the middle of a
 * step. Time moves only when a test advances the manual clock, so the ages of notes and the polls
 * are exact. Most cases act ahead once and then take the note, which is gone after the first
 * taking.
 */
#include <gtest/gtest.h>

#include "ToviAgent/Engine/AgentEngine.h"
#include "ToviAgent/Engine/tests/EngineTestSupport.h"
#include "ToviAgent/Engine/tests/ModelFakes.h"
#include "ToviTesting/BoundedWaits.h"

namespace ToviAgent {
namespace {

using EngineTesting::AgentEngineTest;
using ToviCore::GateVerdict;

// Gives one verdict to every step, after running `during` when one is given.
class FixedGate : public ToviCore::ActionGate {
public:
    // Keeps the words of each question, so an empty list proves that the gate was not reached. The
    // hook runs on the caller's thread before the verdict is returned, which puts a test in the
    // middle of the judging.
    GateVerdict assess(const ToviCore::Action&, const ToviCore::Observation*, const std::string& task) override {
        asked.push_back(task);
        if (during) during();
        return verdict;
    }
    GateVerdict verdict = GateVerdict::allow();
    std::function<void()> during;
    std::vector<std::string> asked;
};

class CountingSettler : public ToviCore::Settler {
public:
    // Returns at once, so no test waits for a screen to settle; the count alone shows whether the
    // engine got as far as settling.
    double settle(const ToviCore::Action&, const ToviCore::ActionResult&,
                  const std::shared_ptr<ToviCore::CancelToken>&) override {
        ++settles;
        return 0;
    }
    std::atomic<int> settles{0};
};

class ActingAhead : public AgentEngineTest {
protected:
    void SetUp() override {
        actuator->answer = ToviCore::ActionResult::success("Mail is in front.", "workspace");
        // The gate and settler must be in place before makeEngine; a test that wants another gate
        // has to build another engine. The actuator's answer can still be changed later.
        AgentEngineTest::gate = fixedGate;
        AgentEngineTest::settler = countingSettler;
        engine = makeEngine(noCeiling(), threads.spawn());
    }
    void TearDown() override { threads.joinAll(); }

    const ToviCore::Action openMail = ToviCore::Action::App{ToviCore::AppVerb::activate, "Mail"};
    std::shared_ptr<FixedGate> fixedGate = std::make_shared<FixedGate>();
    std::shared_ptr<CountingSettler> countingSettler = std::make_shared<CountingSettler>();
    std::shared_ptr<AgentEngine> engine;
    EngineTesting::JoinedSpawn threads;
};

TEST_F(ActingAhead, ADoneActionLeavesTheNoteNotToDoItAgain) {
    EXPECT_TRUE(engine->actAhead(openMail, "open mail and"));
    EXPECT_EQ(fixedGate->asked, std::vector<std::string>{"open mail and"}) << "the words heard stand for the request";
    EXPECT_EQ(countingSettler->settles, 1);
    const auto note = engine->ahead().takeNote();
    ASSERT_TRUE(note);
    EXPECT_EQ(note->text,
              "While the person was still speaking, Lanternfly already did this (do not do it again): Switch to Mail.");
    EXPECT_TRUE(note->ok);
    EXPECT_FALSE(engine->ahead().takeNote()) << "taken once";
}

// The return value says that the step was tried, not that it worked: it is true here too, and the
// failure shows only in the note and in the missing settle.
TEST_F(ActingAhead, AFailedActionLeavesItsFailure) {
    actuator->answer = ToviCore::ActionResult::failure("Mail is not installed.", "workspace");
    EXPECT_TRUE(engine->actAhead(openMail, "open mail"));
    EXPECT_EQ(countingSettler->settles, 0);
    const auto note = engine->ahead().takeNote();
    ASSERT_TRUE(note);
    EXPECT_EQ(note->text,
              "While the person was still speaking, Lanternfly tried this and it failed: Switch to Mail (Mail is not "
              "installed.).");
    EXPECT_FALSE(note->ok);
}

// The refusal comes before the gate is asked, not only before the action.
TEST_F(ActingAhead, NothingIsDoneWhileATaskRuns) {
    engine->begin("t", "model");
    EXPECT_FALSE(engine->actAhead(openMail, "open mail"));
    EXPECT_EQ(actuator->performs, 0);
    EXPECT_TRUE(fixedGate->asked.empty());
}

// The same count is passed twice. It still matches at first; the stop moves the engine's count on,
// so the second call is refused and the number of performs stays at 1.
TEST_F(ActingAhead, AStopSinceTheWordsWereHeardRefuses) {
    const auto seen = engine->stopCount();
    EXPECT_TRUE(engine->actAhead(openMail, "open mail", seen));
    engine->stop();
    EXPECT_FALSE(engine->actAhead(openMail, "open mail", seen));
    EXPECT_EQ(actuator->performs, 1);
}

// A verdict that would need a question to the person is refused just like a denial, since nobody
// is asked while acting ahead.
TEST_F(ActingAhead, AStepTheGateWouldConfirmIsNotDone) {
    fixedGate->verdict = GateVerdict::confirm({.question = "Quit Mail?", .reason = "unsaved mail"});
    EXPECT_FALSE(engine->actAhead(openMail, "quit mail"));
    fixedGate->verdict = GateVerdict::deny("no");
    EXPECT_FALSE(engine->actAhead(openMail, "quit mail"));
    EXPECT_EQ(actuator->performs, 0);
    fixedGate->verdict = GateVerdict::allow();
    EXPECT_TRUE(engine->actAhead(openMail, "open mail")) << "the slot is free again";
}

// Starting at true, the flag can only end as false if the hook ran and got through the lock. The
// call runs on another thread with a bounded wait, so a deadlock fails the test instead of hanging
// it.
TEST_F(ActingAhead, TheGateIsAskedOutsideTheEnginesLock) {
    std::atomic<bool> running{true};
    fixedGate->during = [&] { running = engine->isRunning(); };  // takes the engine's lock
    auto acting = ToviTesting::runAsync([&] { return engine->actAhead(openMail, "open mail"); });
    ASSERT_TRUE(ToviTesting::settles(acting));
    EXPECT_TRUE(acting.get());
    EXPECT_FALSE(running);
}

// The verdict is still allow, so the refusal must come from checking for a stop again after the
// gate has answered.
TEST_F(ActingAhead, AStopWhileTheGateIsAskedRefuses) {
    fixedGate->during = [&] { engine->stop(); };
    EXPECT_FALSE(engine->actAhead(openMail, "open mail"));
    EXPECT_EQ(actuator->performs, 0);
}

// Both calls return true because the action had already begun when the stop came. Even the
// successful one is not settled after a stop, but its note stays, since the model must know what
// was done.
TEST_F(ActingAhead, AStopDuringTheActionLetsGoAndKeepsOnlyASuccess) {
    actuator->during = [&] { engine->stop(); };
    EXPECT_TRUE(engine->actAhead(openMail, "open mail"));
    EXPECT_EQ(actuator->releases, 2) << "the stop's and the ahead action's own";
    EXPECT_EQ(countingSettler->settles, 0);
    EXPECT_TRUE(engine->ahead().takeNote()) << "it was done";
    actuator->answer = ToviCore::ActionResult::failure("stopped", "none");
    EXPECT_TRUE(engine->actAhead(openMail, "open mail"));
    EXPECT_FALSE(engine->ahead().takeNote()) << "a failure cut short says nothing";
}

// A gate that counts every step judged for the task in its ledger until the step ends, and
// judges a step on its own without counting it.
class TaskLedgerGate : public ToviCore::ActionGate {
public:
    // Each judgement raises both counts and each end lowers unended, so a value other than zero
    // means that judgements and ends do not pair up.
    GateVerdict assess(const ToviCore::Action&, const ToviCore::Observation*, const std::string&) override {
        ++counted;
        ++unended;
        return verdict;
    }
    GateVerdict assessAlone(const ToviCore::Action&, const ToviCore::Observation*, const std::string&) override {
        ++alone;
        return verdict;
    }
    void stepEnded(const ToviCore::Action&, bool, ToviCore::StepEnd) override { --unended; }
    GateVerdict verdict = GateVerdict::allow();
    int counted = 0, unended = 0, alone = 0;
};

// Acting ahead belongs to no task: whether it acts or not, it spends nothing of a task's
// waivers and leaves no judgement waiting for an end.
TEST_F(ActingAhead, TheGatesAnswerSpendsNoTasksWaivers) {
    auto ledgerGate = std::make_shared<TaskLedgerGate>();
    AgentEngineTest::gate = ledgerGate;
    auto ahead = makeEngine(noCeiling(), threads.spawn());
    EXPECT_TRUE(ahead->actAhead(openMail, "open mail"));
    ledgerGate->verdict = GateVerdict::confirm({.question = "Open Mail?", .reason = "r"});
    EXPECT_FALSE(ahead->actAhead(openMail, "open mail"));
    // One allowed and one refused step make two judgements, both through assessAlone. An unended
    // of -1 would mean that the engine had reported the end of a step the ledger never counted.
    EXPECT_EQ(ledgerGate->alone, 2);
    EXPECT_EQ(ledgerGate->counted, 0);
    EXPECT_EQ(ledgerGate->unended, 0);
}

struct NoteAge {
    double seconds;
    bool shown;
};

class AheadNoteAges : public ActingAhead, public testing::WithParamInterface<NoteAge> {};

TEST_P(AheadNoteAges, AreShownForSixSeconds) {
    ASSERT_TRUE(engine->actAhead(openMail, "open mail"));
    clock.advance(GetParam().seconds);
    EXPECT_EQ(engine->ahead().takeNote().has_value(), GetParam().shown);
}

// The limit itself still counts as fresh: 6 seconds is shown, 6.5 is not.
INSTANTIATE_TEST_SUITE_P(Ages, AheadNoteAges, testing::Values(NoteAge{6, true}, NoteAge{6.5, false}));

// Words still coming (each getting the engine ready) keep the note fresh past its six seconds; a pause of more
// than 1.5 s between them drops it.
struct WordGaps {
    // Seconds the clock moves before each call of prepare.
    std::vector<double> gaps;
    bool shown;
};

class AheadNoteWhileSpeaking : public ActingAhead, public testing::WithParamInterface<WordGaps> {};

TEST_P(AheadNoteWhileSpeaking, KeepsWhileTheWordsKeepComing) {
    perceiver = std::make_shared<EngineTesting::FakePerceiver>(true);  // getting ready looks at the screen
    // Built again because the engine from SetUp was made before the perceiver was replaced.
    engine = makeEngine(noCeiling(), threads.spawn());
    ASSERT_TRUE(engine->actAhead(openMail, "open mail"));
    for (const double gap : GetParam().gaps) {
        clock.advance(gap);
        engine->prepare(false);
    }
    EXPECT_EQ(engine->ahead().takeNote().has_value(), GetParam().shown);
}

// Eight gaps of 1 s keep the note for 8 s, past its usual six. A gap of exactly 1.5 s still keeps
// it, while 1.6 s drops it at an age of only 2.6 s, and a single gap of 2 s does the same.
INSTANTIATE_TEST_SUITE_P(Gaps, AheadNoteWhileSpeaking,
                         testing::Values(WordGaps{{1, 1, 1, 1, 1, 1, 1, 1}, true}, WordGaps{{1, 1.5, 1.5}, true},
                                         WordGaps{{1, 1.6}, false}, WordGaps{{2}, false}));

// The reset comes while the action is being performed, so the step still counts as done, but its
// note belongs to the conversation that has just ended.
TEST_F(ActingAhead, ANoteOfAnEarlierConversationIsNotShown) {
    actuator->during = [&] { engine->resetConversation(); };
    EXPECT_TRUE(engine->actAhead(openMail, "open mail"));
    EXPECT_FALSE(engine->ahead().takeNote());
}

TEST_F(ActingAhead, AReflexTaskClearsTheNoteAModelTaskKeepsIt) {
    ASSERT_TRUE(engine->actAhead(openMail, "open mail"));
    engine->begin("the rest", "model");
    EXPECT_TRUE(engine->ahead().takeNote());
    // The model task has to be stopped first, because nothing is done ahead while a task runs.
    engine->stop();
    ASSERT_TRUE(engine->actAhead(openMail, "open mail"));
    engine->begin("mute", "reflex");
    EXPECT_FALSE(engine->ahead().takeNote());
}

// The direct routes' wait for more words, on the manual clock.
class WordsArrive : public AgentEngineTest {
protected:
    void SetUp() override { engine = makeEngine(noCeiling(), jobs.spawn()); }
    std::shared_ptr<AgentEngine> engine;
};

// The wait blocks on the manual clock, so it runs on another thread while this one advances the
// time. Each step waits until the other thread sleeps, so no advance is lost; if no sleeper shows
// up, the loop looks again whether the wait has ended. 30 polls of 5 ms make the 150 ms.
TEST_F(WordsArrive, NobodySpeakingEndsTheGraceWithFalse) {
    auto task = engine->begin("click Save", "model");
    auto waiting = ToviTesting::runAsync([&] { return engine->wordsArrive(task); });
    int polls = 0;
    while (waiting.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        if (!clock.waitForSleepers(1, 1)) continue;
        clock.advance(AgentEngine::wordsPollSeconds);
        ++polls;
    }
    EXPECT_FALSE(waiting.get());
    EXPECT_EQ(polls, 30) << "150 ms in 5 ms steps";
}

// The words come while the waiter sleeps, so a single poll is enough to find them and the rest of
// the grace is not waited out.
TEST_F(WordsArrive, WordsWithinTheGraceEndItAtOnce) {
    auto task = engine->begin("click Save", "model");
    auto waiting = ToviTesting::runAsync([&] { return engine->wordsArrive(task); });
    ASSERT_TRUE(clock.waitForSleepers(1));
    engine->steer("and then close it");
    clock.advance(AgentEngine::wordsPollSeconds);
    ASSERT_TRUE(ToviTesting::settles(waiting));
    EXPECT_TRUE(waiting.get());
}

// The words are there before the wait begins, so it returns without any advance of the clock and
// can be called on this thread. After the stop the answer is false, although words had come
// earlier.
TEST_F(WordsArrive, WordsKeptForTheNextModelTurnCountToo) {
    auto task = engine->begin("click Save", "reflex");
    engine->steer("no, Cancel");
    EXPECT_TRUE(engine->wordsArrive(task));
    engine->stop();
    EXPECT_FALSE(engine->wordsArrive(task)) << "a stopped task waits for nothing";
}

}  // namespace
}  // namespace ToviAgent
