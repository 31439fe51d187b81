// The coordinator's side of the standing rules over a fake sound listener:
// the gate, firing a rule as a request, the rule's task marked and its end
// told, the window's rows and notices, and the ends of every rule.
#include <gtest/gtest.h>

#include "ToviAgent/Records/EngineEvents.h"
#include "ToviKit/MachineSide/MachineSide.h"
#include "ToviKit/StandingRules/RuleSide.h"
#include "ToviKit/Coordinator/tests/CoordinatorDesk.h"
#include "ToviKit/StandingRules/tests/FakeEars.h"
#include "ToviPlatform/Data/Crypto.h"
#include "ToviPlatform/System/tests/TemporaryFolder.h"

namespace ToviKit {
namespace {

using CoordinatorTesting::Desk;
using CoordinatorTesting::Source;
using RuleTesting::FakeEars;
using ToviAgent::AgentEvent;
using ToviAgent::TaskRecord;
using ToviAgent::TaskState;

// Wraps a Desk whose sound listener is a fake, so a test decides when a sound is heard and how
// long ago. Events reach the coordinator through the desk's main queue, which is why the helpers
// run it until idle before a test looks at the result.
struct RuleDesk {
    explicit RuleDesk(std::shared_ptr<ToviAgent::HistoryStore> history = nullptr)
        : desk(Desk::granted(), std::make_shared<MemorySecrets>(),
               {.history = std::move(history), .soundHearing = ears}) {}

    // A snap rule set through the book the engine holds, its report applied.
    void snapRule(const std::string& request = "press return") {
        // A failed ASSERT_ here returns from this helper and not from the test that called it, so
        // the lines after the call still run.
        ASSERT_TRUE(desk.engine->ruleBook());
        ASSERT_TRUE(desk.engine->ruleBook()->set(SoundTrigger::snap, request).ok);
        desk.main.runUntilIdle();
        // With the default of 0.1 seconds ago, the next snap lies 0.9 seconds after the rule was
        // set. Without this step it would lie before the rule and be ignored.
        desk.now += 1;  // a snap heard now comes after the rule
    }
    // A snap heard `ago` seconds before now, handled on the main thread.
    void snap(double ago = 0.1) {
        ears->hear(SoundTrigger::snap, ago);
        desk.main.runUntilIdle();
    }
    // The text is copied out, so a test can compare it with a literal, or with nullopt when no
    // message is shown. The model's notice is a separate value and is not read here.
    [[nodiscard]] std::optional<std::string> message() const {
        const auto& shown = desk.model->message();
        return shown ? std::optional(shown->text) : std::nullopt;
    }
    // Needs a living coordinator: a test that resets desk.coordinator must take what it still
    // wants from here beforehand.
    Coordinator& c() { return *desk.coordinator; }

    // Must stay declared above the desk. Members are initialised in the order of declaration, and
    // the desk's setup copies this pointer; the other way round it would read a pointer not yet
    // made.
    std::shared_ptr<FakeEars> ears = std::make_shared<FakeEars>();
    Desk desk;
};

// One row of the gate's table: `arrange` brings a fresh desk into a state, and the other fields
// say what reading the gate must then return and record.
struct GateCase {
    const char* name;
    std::function<void(RuleDesk&)> arrange;
    RuleGate gate;
    bool asks;  // the reading moves the last-asked time to now
};

// Rows that set two states at once pin the order of the checks. A locked screen wins over an open
// card, a running task over an awaited answer, and a held talk key over a running task.
TEST(RuleGate, ByTheTableTheFirstMatchWins) {
    const auto card = [](RuleDesk& d) { d.desk.model->confirm.set(ToviUI::UIConfirm{.id = "c", .question = "Send?"}); };
    const std::vector<GateCase> cases = {
        {"nothing going on", [](RuleDesk&) {}, RuleGate::free(), false},
        {"the screen locked, with a card open",
         [&](RuleDesk& d) {
             d.c().machine().setScreenUnavailable("Stopped: the screen locked.");
             card(d);
         },
         RuleGate::blocked("the screen is locked"), false},
        {"a confirmation shown", card, RuleGate::blocked("answer Yes or No first"), true},
        {"a question shown", [](RuleDesk& d) { d.desk.model->question.set("Which one?"); },
         RuleGate::blocked("answer the question first"), true},
        {"the engine awaits an answer", [](RuleDesk& d) { d.desk.engine->awaiting = true; },
         RuleGate::blocked("Lanternfly is waiting for your answer"), true},
        {"awaiting, but a task runs",
         [](RuleDesk& d) {
             d.desk.engine->awaiting = true;
             d.desk.engine->running = true;
         },
         RuleGate::busy(), false},
        {"the talk key held, a task running",
         [](RuleDesk& d) {
             d.desk.model->talkHeld.set(true);
             d.desk.engine->running = true;
         },
         RuleGate::speaking(), false},
        {"an utterance under way", [](RuleDesk& d) { (void)d.c().voice().hearPartial("open the"); },
         RuleGate::speaking(), false},
        {"the engine runs", [](RuleDesk& d) { d.desk.engine->running = true; }, RuleGate::busy(), false},
        {"the window shows a task running", [](RuleDesk& d) { d.desk.model->isRunning.set(true); }, RuleGate::busy(),
         false},
        {"a request accepted, not started",
         [](RuleDesk& d) { d.c().events().book().pendingOrigins.emplace_back("open mail", Source::typed); },
         RuleGate::busy(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RuleDesk d;
        c.arrange(d);
        // The time is set after the arranging and the last-asked time is cleared, so a value of
        // 1234 can come from nothing but the gate reading below. A row that does not ask must
        // leave it empty.
        d.desk.now = 1234;
        d.c().events().book().askedAt.reset();
        EXPECT_EQ(d.c().ruleGate(), c.gate);
        EXPECT_EQ(d.c().events().book().askedAt, c.asks ? std::optional<double>(1234) : std::nullopt);
    }
}

// The last-asked time joins two sources, the moment a question was last seen open and the end of
// the window for an answer. A window that closes because the answer came must not count as a later
// question.
TEST(RuleGate, TheLastAskedTimeAndTheWindowAfterATaskThatAwaitsAnAnswer) {
    RuleDesk d;
    auto& book = d.c().events().book();
    // A desk that has asked nothing gives a time far in the past instead of an empty value, so
    // callers can compare it with the time of a sound directly.
    EXPECT_EQ(d.c().lastAskedTime(), -1000000);
    book.askedAt = 990;
    book.awaitingAnswerUntil = 1100;
    d.desk.engine->awaiting = true;
    EXPECT_EQ(d.c().lastAskedTime(), 990);
    // The answer came: the window closes.
    d.desk.engine->awaiting = false;
    // With the engine no longer awaiting, the open window up to 1100 is dropped rather than taken
    // as the last-asked time, so 990 stands. The window end of 995 set below does count, being
    // later than 990.
    EXPECT_EQ(d.c().lastAskedTime(), 990);
    EXPECT_FALSE(book.awaitingAnswerUntil);
    book.awaitingAnswerUntil = 995;
    EXPECT_EQ(d.c().lastAskedTime(), 995);
}

// Follows one firing through its whole life: the snap submits the request, the task's start takes
// up the origin by the request's words, and the task's end releases the sound and lets rules be
// changed again.
TEST(RuleFiring, ASnapRunsTheRuleAsARequestAndItsTaskIsMarkedInTheHistory) {
    ToviPlatform::Testing::TemporaryFolder folder{"tovi-rules"};
    auto history = std::make_shared<ToviAgent::HistoryStore>(folder.path(), 500);
    RuleDesk d(history);
    d.snapRule("open the report");
    d.c().events().book().followUpUntil = 1003;
    d.snap();
    EXPECT_EQ(d.message(), "Snap: open the report");
    EXPECT_EQ(d.desk.earcons, std::vector<ToviVoice::Earcons::Kind>{ToviVoice::Earcons::Kind::heardYou});
    EXPECT_EQ(d.c().events().book().followUpUntil, 1003) << "a rule leaves the follow-up window alone";
    EXPECT_EQ(d.c().rules().runner()->inFlight(), std::set<SoundTrigger>{SoundTrigger::snap});
    EXPECT_TRUE(d.c().rules().book()->ruleTaskActive());
    ASSERT_TRUE(d.desk.engine->waitForCalls(1));
    EXPECT_EQ(d.desk.engine->calls()[0], "run open the report");
    // While the rule's own task is active, the book that the engine uses refuses changes, so a
    // task started by a sound cannot rewrite the rules.
    EXPECT_EQ(d.c().rules().book()->set(SoundTrigger::snap, "hit send").message, SoundRuleBook::ruleCannotChangeRules);

    // The test plays the engine's part by passing events to this handler. They take effect once
    // the main queue has run, hence the runUntilIdle after each one.
    const auto handler = d.c().attachEngine();
    // The text has to equal the rule's request, because that is how the task is matched with the
    // sound that started it.
    TaskRecord task{.id = "7F1C4D52-8C5B-4B7E-9A2E-3D6C1B0A9F11", .text = "open the report", .kind = "model"};
    handler(AgentEvent::taskStarted(task));
    d.desk.main.runUntilIdle();
    ASSERT_EQ(d.desk.model->tasks().size(), 1u);
    ASSERT_FALSE(d.desk.model->tasks()[0].steps.empty());
    EXPECT_EQ(d.desk.model->tasks()[0].steps[0].title, "Started by your snap (a standing rule)");

    task.state = TaskState::done;
    task.reply = "Opened.";
    handler(AgentEvent::taskFinished(task));
    d.desk.main.runUntilIdle();
    EXPECT_TRUE(d.c().rules().runner()->inFlight().empty());
    EXPECT_FALSE(d.c().rules().book()->ruleTaskActive());
    // Finishes the store's outstanding work before the list is read, so the check covers what was
    // really kept and not just what the window shows.
    history->flush();
    const auto kept = history->list();
    ASSERT_EQ(kept.size(), 1u);
    ASSERT_FALSE(kept[0].steps.empty());
    EXPECT_EQ(kept[0].steps[0].summary, "Started by your snap (a standing rule)");
    EXPECT_EQ(kept[0].steps[0].action, "rule_fired");
    EXPECT_EQ(kept[0].steps[0].gate, "rule");
}

TEST(RuleFiring, TheRuleStep) {
    const auto step = RuleSide::ruleStep(SoundTrigger::knock);
    EXPECT_TRUE(ToviPlatform::Crypto::isUUID(step.id));
    // The id is made anew for each step, so it is checked for its form above and then copied into
    // the expected record; the other fields are compared by value.
    EXPECT_EQ(step, (ToviAgent::StepRecord{.id = step.id,
                                           .index = 0,
                                           .action = "rule_fired",
                                           .summary = "Started by your knock (a standing rule)",
                                           .ok = true,
                                           .via = "standing rule",
                                           .gate = "rule"}));
}

// A command such as "stop" starts no task, so no task end would ever release the sound. If it were
// put in flight, later snaps would find it still held.
TEST(RuleFiring, AControlCommandShowsItsNoticeButLeavesNothingInFlight) {
    RuleDesk d;
    d.snapRule("stop");
    d.snap();
    EXPECT_EQ(d.message(), "Snap: stop");
    EXPECT_TRUE(d.c().rules().runner()->inFlight().empty());
    // Clearing the message makes the second check meaningful: the same words can then come from
    // nothing but a second firing.
    d.desk.model->dismissMessage();
    d.snap();
    EXPECT_EQ(d.message(), "Snap: stop") << "the next snap runs it again at once";
}

// The origin noted for a refused request has to be taken back. Left behind, it would mark a later
// task with the same words as started by a snap.
TEST(RuleFiring, ARefusedRequestShowsNothingAndForgetsItsOrigin) {
    RuleDesk d;
    d.snapRule("open the report");
    d.desk.permissions.clear();  // the coordinator refuses new tasks
    d.desk.model->dismissMessage();
    d.desk.model->notice.set(std::nullopt);
    d.snap();
    // Rules out the firing's own words and not messages in general, so the refusal may still
    // explain itself.
    EXPECT_NE(d.message(), "Snap: open the report");
    EXPECT_TRUE(d.desk.earcons.empty());
    EXPECT_TRUE(d.c().rules().runner()->inFlight().empty());
    EXPECT_FALSE(d.c().rules().takeOrigin("open the report"));
}

// Origins are matched by text alone, so equal requests are told apart by age. Each take removes
// one entry: first the snap, then the clap, then nothing is left.
TEST(RuleFiring, TwoRulesOfOneRequestTheFirstTaskTakesTheOlderOrigin) {
    RuleDesk d;
    d.snapRule("open the report");
    d.snap();
    // The same words from a second sound, queued behind the first.
    const StandingRule clap{.id = "B2", .trigger = SoundTrigger::clap, .request = "open the report"};
    // Drops the coordinator's record that the first request was accepted, so it no longer counts
    // as waiting to start. The rules keep their own record of origins, which this leaves
    // untouched.
    d.c().events().book().pendingOrigins.clear();
    ASSERT_TRUE(d.c().rules().fire(clap));
    EXPECT_EQ(d.c().rules().takeOrigin("open the report"), SoundTrigger::snap);
    EXPECT_EQ(d.c().rules().takeOrigin("open the report"), SoundTrigger::clap);
    EXPECT_FALSE(d.c().rules().takeOrigin("open the report"));
}

TEST(RuleFiring, TheBackstopLetsGoOfSoundsWhoseTaskEndWasNeverTold) {
    RuleDesk d;
    d.snapRule();
    d.snap();
    ASSERT_FALSE(d.c().rules().runner()->inFlight().empty());
    // Called directly, the backstop holds back while an accepted request is still on its way,
    // since that request's task may yet start and end normally.
    d.c().rules().backstop();
    EXPECT_FALSE(d.c().rules().runner()->inFlight().empty()) << "the request is still accepted";
    d.c().events().book().pendingOrigins.clear();
    // Going idle runs the same backstop. With nothing accepted any more it releases the sound,
    // ends the rule task's mark and forgets the origin.
    d.c().events().markIdle();
    EXPECT_TRUE(d.c().rules().runner()->inFlight().empty());
    EXPECT_FALSE(d.c().rules().book()->ruleTaskActive());
    EXPECT_FALSE(d.c().rules().takeOrigin("press return"));
}

TEST(RuleFiring, ASnapWhileBusyRunsOnceTheAgentIsFreeOnTheCoordinatorsTimers) {
    RuleDesk d;
    d.snapRule();
    d.desk.engine->running = true;
    d.snap();
    EXPECT_EQ(d.message(), "Snap heard: \u201Cpress return\u201D will run when Lanternfly is free.");
    d.desk.engine->running = false;
    // The waiting snap is tried again by a timer on this manual clock, so a quarter of a second
    // passes without real waiting; the pump then runs what came due.
    d.desk.serverClock->advance(0.25);
    d.desk.pump();
    EXPECT_EQ(d.message(), "Snap: press return");
    EXPECT_TRUE(d.c().rules().runner()->pending().empty());
}

// A snap that waits for a busy agent must not fire once a question is open, or its request could
// be taken for the answer. Raising the card therefore drops it and says so.
TEST(RuleFiring, ACardRaisedDropsTheWaitingSnap) {
    RuleDesk d;
    d.snapRule();
    d.desk.engine->running = true;
    d.snap();
    d.c().events().book().currentTaskID = "T1";
    // A clock of its own that nobody advances, so no time passes for the reply while the test
    // looks at the card.
    const auto clock = std::make_shared<ToviCore::ManualClock>();
    d.c().cards()->beginAsk("Which report?", "T1",
                            std::make_shared<AskReply>(ReplyTime{.clock = clock, .sleeper = clock}, 60));
    ASSERT_TRUE(d.desk.model->question());
    EXPECT_TRUE(d.c().rules().runner()->pending().empty());
    EXPECT_EQ(d.message(), "Snap ignored: Lanternfly asked you something.");
}

TEST(RuleFiring, TimersAndCallbacksAfterTheCoordinatorIsGoneDoNothing) {
    RuleDesk d;
    d.snapRule();
    d.desk.engine->running = true;
    d.snap();
    // The runner and the engine are held by shared pointers so they outlive the coordinator. The
    // snap left waiting above gives the timers something to do if they were still connected.
    const auto runner = d.c().rules().runner();
    const auto engine = d.desk.engine;
    d.desk.coordinator.reset();
    d.desk.serverClock->advance(1);
    d.desk.pump();
    // The engine is made free again, so that a sound still able to reach it would run a request
    // and show up in its calls.
    engine->running = false;
    runner->heard(SoundTrigger::snap, 0.1);
    runner->check();
    d.ears->hear(SoundTrigger::snap, 0.1);
    d.desk.main.runUntilIdle();
    // Tearing down may itself tell the engine to stop, so a last call of that kind is allowed; a
    // "run" call at the end would mean a sound got through.
    EXPECT_TRUE(engine->calls().empty() || engine->calls().back().starts_with("stop"));
}

// MARK: - Rows, notices and endings

TEST(RuleRows, ChangesAreShownAsRowsAndNotices) {
    RuleDesk d;
    d.snapRule();
    ASSERT_EQ(d.desk.model->standingRules().size(), 1u);
    // A copy, because the model's rows change with the rules and this row's id is used again after
    // its rule has been replaced.
    const auto row = d.desk.model->standingRules()[0];
    EXPECT_EQ(row.trigger, "snap");
    EXPECT_EQ(row.when, "When you snap your fingers");
    EXPECT_EQ(row.request, "press return");
    EXPECT_EQ(row.id, d.c().rules().book()->rule(SoundTrigger::snap)->id);
    EXPECT_EQ(d.message(), "Rule set. When you snap your fingers: \u201Cpress return\u201D");
    // The old message has to go first, or the check for silence below would find it still
    // standing.
    d.desk.model->dismissMessage();
    d.snapRule();
    EXPECT_EQ(d.message(), std::nullopt) << "the same request again says nothing";
    d.snapRule("hit send");
    EXPECT_EQ(d.message(), "Rule set. When you snap your fingers: \u201Chit send\u201D");
    d.desk.model->removeStandingRule(row.id);  // gone already: nothing
    (void)d.c().rules().book()->remove(SoundTrigger::snap);
    d.desk.main.runUntilIdle();
    EXPECT_TRUE(d.desk.model->standingRules().empty());
    EXPECT_EQ(d.message(), "Rule removed: when you snap your fingers, \u201Chit send\u201D.");
}

// The listener's state belongs to no single rule, so its reason is copied onto the rows. The rules
// themselves do not change here, which shows that a change of state is enough to rebuild them.
TEST(RuleRows, APausedListenerPausesEveryRowAndAStateChangeAloneRefreshesThem) {
    RuleDesk d;
    d.snapRule();
    d.ears->change(ToviVoice::EarsState::paused("no sound is coming from the microphone"));
    d.desk.main.runUntilIdle();
    ASSERT_EQ(d.desk.model->standingRules().size(), 1u);
    EXPECT_EQ(d.desk.model->standingRules()[0].paused, "no sound is coming from the microphone");
    d.ears->change(ToviVoice::EarsState::listening());
    d.desk.main.runUntilIdle();
    EXPECT_EQ(d.desk.model->standingRules()[0].paused, std::nullopt);
}

// The refusal to change rules during a rule's task is meant for the task, not for the person at
// the window, so the button must get past it.
TEST(RuleRows, TheRemoveButtonWorksWhileTheRulesOwnTaskRuns) {
    RuleDesk d;
    d.snapRule();
    d.snap();
    ASSERT_TRUE(d.c().rules().book()->ruleTaskActive());
    // Counted before the button is pressed, so the wait below ends on the call that the removal
    // causes and not on an earlier one.
    const auto listens = d.ears->listens().size();
    d.desk.model->removeStandingRule(d.desk.model->standingRules()[0].id);
    ASSERT_TRUE(d.ears->waitForListens(listens + 1));
    (void)d.c().rules().book()->rules();  // the removal has left the book
    d.desk.main.runUntilIdle();
    EXPECT_TRUE(d.desk.model->standingRules().empty());
    EXPECT_EQ(d.ears->listens().back(), std::set<SoundTrigger>{});
}

TEST(RuleRows, ASnapBetweenAChangeAndItsReportCameBeforeTheRule) {
    RuleDesk d;
    // Sets the rule without snapRule, which would apply the report and move the time on by a
    // second. The snap of half a second ago therefore falls before the rule.
    ASSERT_TRUE(d.desk.engine->ruleBook()->set(SoundTrigger::snap, "press return").ok);
    d.ears->hear(SoundTrigger::snap, 0.5);
    d.desk.main.runUntilIdle();
    EXPECT_EQ(d.message(), "Snap ignored: it came before this rule was set.");
}

TEST(RuleEndings, LockingTheScreenEndsEveryRuleAndSaysWhy) {
    RuleDesk d;
    d.snapRule();
    d.desk.engine->running = true;
    d.snap();
    ASSERT_FALSE(d.c().rules().runner()->pending().empty());
    d.desk.model->dismissMessage();
    // The waiting snap is dropped and the notice is set before this call returns. The empty rows
    // and the message about the removal follow when the main queue runs.
    d.c().screenBecameUnavailable("Stopped: the screen locked.");
    EXPECT_TRUE(d.c().rules().runner()->pending().empty());
    EXPECT_EQ(d.desk.model->notice(), "Standing rules ended when the screen locked. Ask again to set one.");
    d.desk.main.runUntilIdle();
    EXPECT_TRUE(d.desk.model->standingRules().empty());
    EXPECT_EQ(d.message(), "Rule removed: when you snap your fingers, \u201Cpress return\u201D.");
}

// The notice tells of rules that ended, so with none set it would be untrue and must stay away.
TEST(RuleEndings, LockingTheScreenWithoutRulesShowsNothing) {
    RuleDesk d;
    d.c().screenBecameUnavailable("Stopped: the screen locked.");
    d.desk.main.runUntilIdle();
    EXPECT_EQ(d.desk.model->notice(), std::nullopt);
    EXPECT_EQ(d.message(), std::nullopt);
}

// The match ignores case, and the Mac's sleep is preferred where the display is named too, as in
// the fifth row. A reason that fits nothing falls back to the locked screen.
TEST(RuleEndings, TheCauseOfAnAbsence) {
    const std::pair<const char*, const char*> cases[] = {
        {"Stopped: the screen locked.", "when the screen locked"},
        {"Stopped: the display went to sleep.", "when the display went to sleep"},
        {"Stopped: the session was switched away.", "when you switched to another user"},
        {"Stopped: the Mac went to sleep.", "when the Mac went to sleep"},
        {"STOPPED: THE MAC WENT TO SLEEP; the display too", "when the Mac went to sleep"},
        {"something else", "when the screen locked"},
    };
    for (const auto& [reason, cause] : cases) EXPECT_EQ(RuleSide::absenceCause(reason), cause) << reason;
}

TEST(RuleEndings, QuittingWithoutRulesStillTellsTheListenerToListenForNothing) {
    RuleDesk d;
    EXPECT_TRUE(d.ears->hasCallbacks());
    // Shutdown has to take back the callbacks as well as the sounds, since a listener that kept
    // them could call into a coordinator that is ending.
    d.c().shutdown();
    EXPECT_EQ(d.ears->listens().back(), std::set<SoundTrigger>{});
    EXPECT_FALSE(d.ears->hasCallbacks());
}

}  // namespace
}  // namespace ToviKit
