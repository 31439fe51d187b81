/*
 * Feeds agent events to an EventApplier and checks what comes out in the window's model, the
 * stored history, the applier's book and the recorded hook calls. Tests take one of two paths:
 * through the handler that attach returns, where model changes wait until the main executor is
 * drained, or straight into taskStarted, apply and taskFinished, which act at once. The hooks read
 * the fixture's settings and flags on each call and write to its vectors, so a test sets a field,
 * sends events and compares. Stored entries are read back after a flush of the history.
 */
#include "ToviKit/Coordinator/EventApplier.h"

#include <gtest/gtest.h>

#include "ToviModels/Backends/ModelBackends.h"

#include "ToviCore/Runtime/Clock.h"
#include "ToviKit/Backends/BackendFactory.h"
#include "ToviPlatform/Data/Crypto.h"
#include "ToviPlatform/System/tests/TemporaryFolder.h"

namespace ToviKit {
namespace {

using ToviAgent::AgentEvent;
using ToviAgent::Phase;
using ToviAgent::StepRecord;
using ToviAgent::TaskRecord;
using ToviAgent::TaskState;
using ToviUI::UIMessageKind;
using ToviUI::UITaskState;

// The window's model, the applier over it with every hook recorded, a
// history in a fresh folder, the main thread drained by hand and one clock.
class EventApplierTest : public ::testing::Test {
protected:
    // Time stands still until a test calls advance, which counts in seconds, so deadlines such as
    // now plus 8 can be compared exactly.
    ToviCore::ManualClock clock{100, ToviPlatform::Date{1767225600}};
    std::shared_ptr<ToviUI::ManualUIScheduler> scheduler = std::make_shared<ToviUI::ManualUIScheduler>();
    ToviUI::AppModel model{scheduler};
    ToviPlatform::ManualMainExecutor main;
    ToviPlatform::Testing::TemporaryFolder folder{"tovi-events"};
    // Takes the folder's path and the clock, so both have to be declared above it.
    std::shared_ptr<ToviAgent::HistoryStore> history =
        std::make_shared<ToviAgent::HistoryStore>(folder.path(), 500, clock);
    ToviSettings settings;
    // The hooks read this flag and the next through the captured fixture when they are called, so
    // a test can flip them after the applier is made.
    bool engineRunning = false;
    bool awaitingAnswer = false;
    std::vector<std::string> waitersResolved;
    // One log shared by several hooks, so a test can compare the order of calls across them, not
    // just whether each one came.
    std::vector<std::string> calls;
    std::vector<FinishTone> tones;
    // Has to stay below model and history: members are constructed in declaration order, and
    // hooks() copies the history pointer while make takes the model. Destruction runs in reverse,
    // so the fixture lets go of the applier before the fields its hooks reach through this.
    std::shared_ptr<EventApplier> applier = EventApplier::make(model, hooks());

    // Builds a fresh set on each call, so a test can change one hook and make a second applier
    // over the same model, history and logs. The lambdas capture the fixture by pointer and must
    // not be called after it is gone.
    EventApplier::Hooks hooks() {
        return {
            .queue = {.stepFinished =
                          [this](const std::string& action, bool ok, const std::string&, const std::string&) {
                              calls.push_back("gate " + action + (ok ? " ok" : " failed"));
                          },
                      .suspendTakeover = [this](const std::string& id) { calls.push_back("suspend " + id); },
                      .resumeTakeover = [this](const std::string& id) { calls.push_back("resume " + id); },
                      .resumeAllTakeover = [this] { calls.push_back("resume all"); },
                      .uptime = [this] { return clock.now(); }},
            .settings = [this] { return settings; },
            .engineRunning = [this] { return engineRunning; },
            .engineAwaitingAnswer = [this] { return awaitingAnswer; },
            .endPending = [this](const std::string& id) { calls.push_back("end cards " + id); },
            .ruleBackstop = [this] { calls.push_back("backstop"); },
            .takeRuleOrigin = [](const std::string& text) -> std::optional<std::string> {
                // One fixed text stands for a request started by a rule, and its trigger is
                // "doorbell". Nothing is used up here: the same text gives the same answer each
                // time, and other texts have no rule origin.
                if (text == "rule request") return "doorbell";
                return std::nullopt;
            },
            .ruleStep =
                [](const std::string& trigger) {
                    // For "doorbell" this gives the id "rule-doorbell" and the summary "Heard
                    // doorbell". The action "rule_fired" is what the rule test looks for in the
                    // stored entry.
                    return StepRecord{.id = "rule-" + trigger,
                                      .action = "rule_fired",
                                      .summary = "Heard " + trigger,
                                      .ok = true,
                                      .gate = "allow"};
                },
            .ruleTaskEnded = [this](const std::string& trigger) { calls.push_back("rule ended " + trigger); },
            .resolveWaiter = [this](const TaskRecord& done) { waitersResolved.push_back(done.text); },
            .playTone = [this](FinishTone tone) { tones.push_back(tone); },
            .redact =
                [](const TaskRecord& record) {
                    // Changes a copy, and just its text. An entry that reads "Type text" therefore
                    // shows that the hook ran, while the reply and the error pass through
                    // unchanged.
                    auto hidden = record;
                    hidden.text = "Type text";
                    return hidden;
                },
            .history = history,
            .now = [this] { return clock.now(); },
            .date = [this] { return clock.date(); },
        };
    }

    // Each call makes a new id, so two records with the same text are different tasks. To finish a
    // task, pass the same record to ended instead of building another.
    static TaskRecord record(const std::string& text, std::optional<TaskState> state = std::nullopt,
                             std::string kind = "model") {
        return {.id = ToviPlatform::Crypto::uuid(), .text = text, .kind = std::move(kind), .state = state};
    }
    // Works on a copy that keeps the id, kind and error, so the end matches the row its start
    // added. A reply already on the record is overwritten.
    static TaskRecord ended(TaskRecord task, TaskState state, std::string reply = "") {
        task.state = state;
        task.reply = std::move(reply);
        return task;
    }
    // Serves for both started and finished steps. The id ties the two together, so a test has to
    // pass the same one for both.
    static StepRecord step(const std::string& id, const std::string& action = "click", bool ok = true) {
        return {.id = id, .action = action, .summary = "Click OK", .ok = ok, .via = "ax", .gate = "allow"};
    }
    // Needs at least one task, because back() on an empty list is undefined. Copy the row when
    // comparing it across events, as the next event may change or move it.
    [[nodiscard]] const ToviUI::UITask& lastTask() const { return model.tasks().back(); }
};

TEST_F(EventApplierTest, EventsAreAppliedOnTheMainThreadInOrder) {
    auto handler = applier->attach(main);
    const auto task = record("send it");
    handler(AgentEvent::taskStarted(task));
    handler(AgentEvent::phase(Phase::acting));
    handler(AgentEvent::stepStarted(step("s1")));
    handler(AgentEvent::replyDelta("Sent"));
    // The count and the live task id change as soon as an event is handed over, ahead of the
    // model, which is still empty here.
    EXPECT_EQ(applier->line()->pendingHops(), 4);
    EXPECT_EQ(applier->line()->liveTaskID(), task.id);
    EXPECT_TRUE(model.tasks().empty());  // nothing before the main thread runs

    main.runUntilIdle();
    EXPECT_EQ(applier->line()->pendingHops(), 0);
    ASSERT_EQ(model.tasks().size(), 1u);
    EXPECT_EQ(lastTask().reply, "Sent");
    ASSERT_EQ(lastTask().steps.size(), 1u);
    // The step record passed in says ok is true, but a step that has merely started has no result,
    // so its row leaves ok empty.
    EXPECT_EQ(lastTask().steps[0].ok, std::nullopt);
    EXPECT_EQ(model.statusLine(), "Clicking OK");
    EXPECT_TRUE(model.isRunning());

    handler(AgentEvent::stepFinished(step("s1")));
    handler(AgentEvent::taskFinished(ended(task, TaskState::done, "Sent")));
    // The live id is cleared by the handover of the finish, before the main thread has run it.
    EXPECT_EQ(applier->line()->liveTaskID(), std::nullopt);
    main.runUntilIdle();
    EXPECT_EQ(lastTask().state, UITaskState::done);
    EXPECT_EQ(lastTask().steps[0].ok, true);
    EXPECT_FALSE(model.isRunning());
    EXPECT_EQ(model.phase(), ToviUI::UIPhase::idle);
    // The finished step reports to the gate and then resumes its own takeover watch. The task's
    // end then resumes all watches, ends the task's cards and runs the backstop. The start of a
    // click adds no "suspend" entry.
    EXPECT_EQ(calls, (std::vector<std::string>{"gate click ok", "resume s1", "resume all", "end cards " + task.id,
                                               "backstop"}));
}

TEST_F(EventApplierTest, EventsFromTheEnginesQueueKeepTheirOrder) {
    auto handler = applier->attach(main);
    const auto task = record("many steps");
    {
        // Events come from the queue's thread while this thread drains the executor, so handing
        // over and applying overlap. The block ends the queue before the handler and task its
        // lambdas refer to go away.
        ToviPlatform::SerialQueue events("tovi.engine.events");
        events.async([&] { handler(AgentEvent::taskStarted(task)); });
        // The index is captured by value because the loop moves on before the lambda runs.
        for (int i = 0; i < 30; ++i)
            events.async([&, i] { handler(AgentEvent::stepFinished(step("s" + std::to_string(i)))); });
        for (int i = 0; i < 5; ++i) main.runUntilIdle();  // while the queue is still handing events on
        // Waits until the queue has handed on its last event. Without it, the final drain could
        // run too early and miss steps.
        events.flush();
    }
    main.runUntilIdle();
    EXPECT_EQ(applier->line()->pendingHops(), 0);
    ASSERT_EQ(model.tasks().size(), 1u);
    ASSERT_EQ(lastTask().steps.size(), 30u);
    // Row ids are derived from step ids, so the expected id can be worked out again here. Thirty
    // steps are few enough that none are folded into a summary row, and index i is still step i.
    for (int i = 0; i < 30; ++i) EXPECT_EQ(lastTask().steps[i].id, TaskRows::stableUUID("s" + std::to_string(i)));
}

TEST_F(EventApplierTest, EventsOfAReplacedEngineAreDropped) {
    auto first = applier->attach(main);
    first(AgentEvent::taskStarted(record("old")));
    // Attaching again makes the first handler stale, both for the event it has already queued and
    // for the one it is given next. Of three starts, one becomes a row.
    auto second = applier->attach(main);  // a new engine before the hop ran
    first(AgentEvent::taskStarted(record("older still")));
    second(AgentEvent::taskStarted(record("new")));
    main.runUntilIdle();
    ASSERT_EQ(model.tasks().size(), 1u);
    EXPECT_EQ(lastTask().text, "new");
    EXPECT_EQ(applier->line()->pendingHops(), 0);  // dropped hops are counted out too
}

TEST_F(EventApplierTest, EventsAfterTheApplierIsGoneAreDropped) {
    auto handler = applier->attach(main);
    // Kept apart from the applier so that the count can still be read after the applier is reset.
    const auto line = applier->line();
    handler(AgentEvent::taskStarted(record("late")));
    applier.reset();
    // The queued hop still runs and counts itself out, but finds no applier to act on. This also
    // shows that neither the handler nor the hop keeps the applier alive.
    EXPECT_EQ(main.runUntilIdle(), 1u);
    EXPECT_TRUE(model.tasks().empty());
    EXPECT_EQ(line->pendingHops(), 0);
}

TEST_F(EventApplierTest, StepsThatDriveTheMachineSuspendTakeoverWatching) {
    auto handler = applier->attach(main);
    for (const std::string action : {"shell", "applescript", "system", "click"})
        handler(AgentEvent::stepStarted(step(action + "-1", action)));
    // The main executor was not drained, so the suspensions happen during the handover itself. A
    // click is a step too, but adds no entry.
    EXPECT_EQ(calls, (std::vector<std::string>{"suspend shell-1", "suspend applescript-1", "suspend system-1"}));
}

TEST_F(EventApplierTest, AStopsLatencyIsMeasuredToTheTasksEnd) {
    auto handler = applier->attach(main);
    const auto task = record("long");
    handler(AgentEvent::taskStarted(task));
    // The measured span runs from the time given here to the task's finish and is kept in
    // milliseconds: 0.25 seconds becomes 250.
    applier->line()->stopAsked(clock.now());
    clock.advance(0.25);
    handler(AgentEvent::taskFinished(ended(task, TaskState::stopped)));
    main.runUntilIdle();
    ASSERT_TRUE(applier->book().lastStopMS);
    EXPECT_DOUBLE_EQ(*applier->book().lastStopMS, 250);
}

TEST_F(EventApplierTest, RowsNeedATaskIdThatIsAUUID) {
    auto task = record("odd");
    task.id = "not-a-uuid";
    // The start still adds a row. The later events look for a row by UUID, and as this id is not
    // one they match nothing and leave the row as it was.
    applier->taskStarted(task);
    ASSERT_EQ(model.tasks().size(), 1u);
    // A copy, not a reference, or the comparison at the end would set the row against itself.
    const auto before = lastTask();
    applier->apply(AgentEvent::replyDelta("x"), task.id);
    applier->apply(AgentEvent::stepStarted(step("s")), task.id);
    applier->apply(AgentEvent::stepFinished(step("s")), task.id);
    applier->apply(AgentEvent::handedOver(task.id), task.id);
    EXPECT_EQ(lastTask(), before);
}

TEST_F(EventApplierTest, AFinishedStepTakesItsRunningRowsPlaceOrIsAdded) {
    const auto task = record("two steps");
    applier->taskStarted(task);
    applier->apply(AgentEvent::stepStarted(step("a")), task.id);
    // Copied before the clock moves, to show that the finished step keeps the start time of the
    // row it replaces instead of taking a new one.
    const auto started = lastTask().steps[0].started;
    ASSERT_TRUE(started);
    clock.advance(1);
    auto pointed = step("a");
    pointed.point = ToviCore::Point{.x = 10, .y = 20};
    applier->apply(AgentEvent::stepFinished(pointed), task.id);
    // No row has this id, so the step is appended. It carries no point either, which leaves the
    // pointer at 10, 20 and its tick at 1.
    applier->apply(AgentEvent::stepFinished(step("b")), task.id);  // its start was missed
    ASSERT_EQ(lastTask().steps.size(), 2u);
    EXPECT_EQ(lastTask().steps[0].started, started);
    EXPECT_EQ(lastTask().steps[0].ok, true);
    EXPECT_EQ(lastTask().steps[1].ok, true);
    EXPECT_EQ(model.pointer(), (ToviUI::UIPoint{10, 20}));
    EXPECT_EQ(model.pointerTick(), 1);
}

TEST_F(EventApplierTest, ACardIsCappedAsStepsFinish) {
    const auto task = record("many");
    applier->taskStarted(task);
    for (int i = 0; i < 51; ++i) applier->apply(AgentEvent::stepFinished(step("s" + std::to_string(i))), task.id);
    // The newest 40 steps keep their rows and the rest share one summary row in front: 51 less 40
    // makes 11 earlier steps, and 40 plus 1 makes 41 rows.
    ASSERT_EQ(lastTask().steps.size(), 41u);
    EXPECT_EQ(lastTask().steps[0].title, "11 earlier steps");
}

TEST_F(EventApplierTest, TaskStartedAddsARunningRowFromItsOrigin) {
    // The origin is found by the request's text, not by position. The match is taken off the
    // pending list and filed under the task's id, while "other" stays for its own task.
    applier->book().pendingOrigins = {{"other", TaskSource::typed}, {"say hi", TaskSource::voice}};
    auto task = record("say hi", std::nullopt, "reflex");
    task.started = ToviPlatform::Date{42};
    applier->taskStarted(task);
    EXPECT_EQ(applier->book().pendingOrigins.size(), 1u);
    EXPECT_EQ(applier->book().taskOrigins.at(task.id), TaskSource::voice);
    EXPECT_EQ(applier->book().currentTaskID, task.id);
    EXPECT_EQ(lastTask().id, task.id);
    // The voice origin makes the row spoken, and the kind "reflex" makes it instant.
    EXPECT_TRUE(lastTask().spoken);
    EXPECT_TRUE(lastTask().instant);
    EXPECT_EQ(lastTask().state, UITaskState::running);
    // The start time comes from the record, not from the fixture's clock.
    EXPECT_EQ(lastTask().started, ToviPlatform::Date{42});
    EXPECT_TRUE(model.isRunning());
    EXPECT_EQ(model.statusLine(), "Starting");
}

TEST_F(EventApplierTest, TheTwoHundredAndFirstTaskDropsTheOldest) {
    for (int i = 0; i < 201; ++i) applier->taskStarted(record("task " + std::to_string(i)));
    ASSERT_EQ(model.tasks().size(), 200u);
    // Numbering starts at 0, so the 201st start pushes out "task 0" and leaves "task 1" in front.
    EXPECT_EQ(model.tasks().front().text, "task 1");
}

TEST_F(EventApplierTest, AFinishedTaskIsKeptInTheHistoryOnceAndHidden) {
    const auto task = record("type my password");
    applier->taskStarted(task);
    const auto done = ended(task, TaskState::done, "Typed.");
    applier->taskFinished(done);
    // The same end may arrive twice. The second must not add another entry to the stored or the
    // shown history.
    applier->taskFinished(done);
    history->flush();
    const auto kept = history->list();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].text, "Type text");
    ASSERT_EQ(model.history().size(), 1u);
    EXPECT_EQ(model.history()[0].text, "Type text");
    // The book and the message carry the reply as it came; the hook replaced just the request's
    // text in the two histories.
    EXPECT_EQ(applier->book().lastReply, "Typed.");
    ASSERT_TRUE(model.message());
    EXPECT_EQ(model.message()->text, "Typed.");
}

TEST_F(EventApplierTest, TypedTextIsKeptOnlyWhenThePersonAskedForIt) {
    settings.historyIncludesTypedText = true;
    const auto task = record("type hello");
    // The task was not started first: a finish without a row is still written to the history. With
    // the setting on, the text stays as typed and does not become "Type text".
    applier->taskFinished(ended(task, TaskState::done));
    history->flush();
    ASSERT_EQ(history->list().size(), 1u);
    EXPECT_EQ(history->list()[0].text, "type hello");
}

// Typed text kept, a secret the request states is still kept in neither the
// stored nor the shown history (without it, the wired redaction hides it).
TEST_F(EventApplierTest, ASecretTheRequestStatesIsKeptWithTypedTextNeither) {
    settings.historyIncludesTypedText = true;
    applier->taskFinished(ended(record("sign in to the portal, my password is hunter22"), TaskState::done));
    history->flush();
    // The eight characters of the password become four bullets, so its length does not show, and
    // the words around it stay.
    const std::string kept = "sign in to the portal, my password is \u2022\u2022\u2022\u2022";
    ASSERT_EQ(history->list().size(), 1u);
    EXPECT_EQ(history->list()[0].text, kept);
    ASSERT_EQ(model.history().size(), 1u);
    EXPECT_EQ(model.history()[0].text, kept);
}

TEST_F(EventApplierTest, WithoutARedactionNothingPrivateIsWritten) {
    EventApplier::Hooks bare = hooks();
    // An empty hook with typed text not allowed: the entry is left out of both histories, not
    // written with its raw text.
    bare.redact = {};
    auto plain = EventApplier::make(model, std::move(bare));
    plain->taskFinished(ended(record("type my password"), TaskState::done));
    history->flush();
    EXPECT_TRUE(history->list().empty());
    EXPECT_TRUE(model.history().empty());
}

TEST_F(EventApplierTest, ATaskRunningAtQuitIsWrittenStoppedOnce) {
    const auto task = record("type a letter");
    applier->taskStarted(task);
    // The first write for a task id wins. The repeat and the engine's own end add nothing, so the
    // entry keeps the error "quitting", and its text still goes through the redact hook.
    applier->recordStoppedAtQuit(task.id, lastTask());
    applier->recordStoppedAtQuit(task.id, lastTask());
    applier->taskFinished(ended(task, TaskState::stopped));  // the engine's own end, later
    history->flush();
    const auto kept = history->list();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].error, "quitting");
    EXPECT_EQ(kept[0].text, "Type text");
}

TEST_F(EventApplierTest, TheUIHistoryKeepsTwoHundredNewestFirst) {
    settings.historyIncludesTypedText = true;
    for (int i = 0; i < 201; ++i) applier->taskFinished(ended(record("task " + std::to_string(i)), TaskState::done));
    ASSERT_EQ(model.history().size(), 200u);
    EXPECT_EQ(model.history().front().text, "task 200");
    // New entries go in at the front and the cap cuts the back, so "task 0" is the one dropped.
    EXPECT_EQ(model.history().back().text, "task 1");
}

TEST_F(EventApplierTest, AFailureWithoutWordsStillSaysItFailed) {
    const auto task = record("do it");
    applier->taskStarted(task);
    // With neither an error nor a reply to show, the message falls back to a stock sentence and is
    // marked as a failure.
    applier->taskFinished(ended(task, TaskState::failed));
    ASSERT_TRUE(model.message());
    EXPECT_EQ(model.message()->text, "That did not work.");
    EXPECT_EQ(model.message()->kind, UIMessageKind::failure);
    EXPECT_EQ(lastTask().state, UITaskState::failed);
}

// A request that failed for want of the key of the provider in force leads
// to the key's field; another failure, or another provider's, does not.
TEST_F(EventApplierTest, AFailureForWantOfTheKeyLeadsToItsField) {
    settings.provider = ToviUI::UIProvider::anthropic;
    struct Case {
        std::string error;
        bool wantsKey;
    };
    // The error has to be the missing key sentence of the provider set above. The third case names
    // that same provider but reports a refused key, so it does not lead to the field.
    const Case cases[] = {
        {ToviModels::ModelBackends::missingKeySentence(ToviCore::ProviderKind::anthropic), true},
        {ToviModels::ModelBackends::missingKeySentence(ToviCore::ProviderKind::openAI), false},
        {"Anthropic refused the key.", false},
    };
    for (const auto& c : cases) {
        auto task = record("do it");
        task.error = c.error;
        applier->taskStarted(task);
        applier->taskFinished(ended(task, TaskState::failed));
        EXPECT_EQ(lastTask().reply, c.error);
        EXPECT_EQ(lastTask().wantsKey, c.wantsKey) << c.error;
    }
}

TEST_F(EventApplierTest, TonesFollowHowTheTaskEndedAndWhereItCameFrom) {
    struct Case {
        std::string kind;
        TaskSource source;
        TaskState state;
        std::vector<FinishTone> tones;
    };
    // A reflex task sounds when done even if it was typed, and stays silent when it fails. A model
    // task sounds when it came by voice, where a question counts as a good end and a stop makes no
    // sound.
    const std::vector<Case> cases{
        {"reflex", TaskSource::typed, TaskState::done, {FinishTone::done}},
        {"reflex", TaskSource::typed, TaskState::failed, {}},
        {"model", TaskSource::typed, TaskState::done, {}},
        {"model", TaskSource::voice, TaskState::done, {FinishTone::done}},
        {"model", TaskSource::voice, TaskState::asked, {FinishTone::done}},
        {"model", TaskSource::voice, TaskState::failed, {FinishTone::error}},
        {"model", TaskSource::voice, TaskState::stopped, {}},
    };
    for (const auto& c : cases) {
        tones.clear();
        // Set again each round, since the start takes the origin off the list and the finish
        // chooses the tone from it.
        applier->book().pendingOrigins = {{"open Mail", c.source}};
        const auto task = record("open Mail", std::nullopt, c.kind);
        applier->taskStarted(task);
        applier->taskFinished(ended(task, c.state, "Opened Mail."));
        EXPECT_EQ(tones, c.tones) << c.kind << " " << ToviAgent::rawValue(c.state);
    }
    settings.sounds = false;
    tones.clear();
    // The same kind and end as the first case, which did sound, so the setting alone accounts for
    // the silence.
    applier->taskFinished(ended(record("open Mail", std::nullopt, "reflex"), TaskState::done));
    EXPECT_TRUE(tones.empty());
}

TEST_F(EventApplierTest, AReflexTaskThatIsDoneShowsNoReply) {
    const auto task = record("open Mail", std::nullopt, "reflex");
    applier->taskStarted(task);
    applier->taskFinished(ended(task, TaskState::done, "Opened Mail."));
    // No message appears, but the task's row still keeps the reply.
    EXPECT_FALSE(model.message());
    EXPECT_EQ(lastTask().reply, "Opened Mail.");
}

TEST_F(EventApplierTest, ARuleStartedTaskOpensNoFollowUpWindow) {
    // A marker value that shows any write to the window. The rule's task leaves it at 50, while
    // the typed task below moves it to 8 seconds from now.
    applier->book().followUpUntil = 50;
    applier->book().pendingOrigins = {{"rule request", TaskSource::rule}};
    const auto task = record("rule request");
    applier->taskStarted(task);
    ASSERT_EQ(lastTask().steps.size(), 1u);
    // The rule's step is put in at the start, before the agent has done anything. It also reaches
    // the stored entry, although the finished record passed in has no steps of its own.
    EXPECT_EQ(lastTask().steps[0].symbol, "ear");
    applier->taskFinished(ended(task, TaskState::done, "Answered the door."));
    EXPECT_EQ(applier->book().followUpUntil, 50);
    EXPECT_NE(std::find(calls.begin(), calls.end(), "rule ended doorbell"), calls.end());
    history->flush();
    ASSERT_EQ(history->list().size(), 1u);
    EXPECT_EQ(history->list()[0].steps.at(0).action, "rule_fired");

    const auto typed = record("hello");
    applier->taskStarted(typed);
    applier->taskFinished(ended(typed, TaskState::done, "Hi."));
    EXPECT_EQ(applier->book().followUpUntil, clock.now() + 8);
}

TEST_F(EventApplierTest, WordsNotMeantForTheAgentAreIgnored) {
    // The value to go back to if the words turn out not to be meant for the agent. The finish puts
    // followUpUntil back from 90 to 7, so ignored words do not lengthen the window.
    applier->book().followUpBeforeAccept = 7;
    applier->book().followUpUntil = 90;
    auto task = record("nice weather");
    applier->taskStarted(task);
    task.notForTovi = true;
    applier->taskFinished(ended(task, TaskState::done, "It is."));
    EXPECT_TRUE(model.tasks().empty());
    EXPECT_FALSE(model.isRunning());
    EXPECT_EQ(applier->book().followUpUntil, 7);
    ASSERT_TRUE(model.message());
    EXPECT_EQ(model.message()->text, "Ignored: \u201Cnice weather\u201D");
    EXPECT_EQ(model.message()->kind, UIMessageKind::progress);
    history->flush();
    ASSERT_EQ(history->list().size(), 1u);
    // The stored entry gets a fixed reply in place of "It is.", which is not shown in the message
    // either.
    EXPECT_EQ(history->list()[0].reply, "Ignored: not meant for Lanternfly.");
}

TEST_F(EventApplierTest, AQuestionOpensTheAnswerWindowAndWaitersHearTheEnd) {
    awaitingAnswer = true;
    struct Case {
        std::string kind;
        TaskState state;
        bool opens;
    };
    // A model task that ends as done opens the window too, because the engine says it is awaiting
    // an answer. A failure or a reflex task does not, whatever the engine says.
    const std::vector<Case> cases{{"model", TaskState::asked, true},
                                  {"model", TaskState::done, true},
                                  {"model", TaskState::failed, false},
                                  {"reflex", TaskState::asked, false}};
    for (const auto& c : cases) {
        // Cleared each round, or the window opened by the second case would still be set when the
        // third is checked.
        applier->book().askedAt.reset();
        applier->book().awaitingAnswerUntil.reset();
        applier->taskFinished(ended(record("which one", std::nullopt, c.kind), c.state, "Which one?"));
        EXPECT_EQ(applier->book().awaitingAnswerUntil.has_value(), c.opens) << c.kind;
        if (c.opens) {
            EXPECT_EQ(applier->book().awaitingAnswerUntil, clock.now() + 120);
        }
    }
    // Waiters are told of each end, including those that open no window.
    EXPECT_EQ(waitersResolved.size(), cases.size());
}

TEST_F(EventApplierTest, ReconcilingWaitsForEventsInFlight) {
    auto handler = applier->attach(main);
    const auto task = record("stuck");
    handler(AgentEvent::taskStarted(task));
    main.runUntilIdle();
    handler(AgentEvent::stepStarted(step("s")));  // still on its way
    // One hop is pending, so the model may simply be behind, and this call leaves it running.
    applier->reconcileRunning(false);
    EXPECT_TRUE(model.isRunning());
    engineRunning = true;
    // Passing true does not end a task while the engine itself reports that it is running.
    applier->reconcileRunning(true);
    EXPECT_TRUE(model.isRunning());
    engineRunning = false;
    (void)model.showMessage("Working on it", UIMessageKind::progress);
    // The step's hop is still queued, yet the task is now ended: true overrides the wait for
    // pending events once the engine is idle. The progress message and the current task go with
    // it.
    applier->reconcileRunning(true);
    EXPECT_FALSE(model.isRunning());
    EXPECT_FALSE(model.message());
    EXPECT_EQ(applier->book().currentTaskID, std::nullopt);
    EXPECT_NE(std::find(calls.begin(), calls.end(), "end cards " + task.id), calls.end());
}

TEST_F(EventApplierTest, LateWordsReplaceTheReplyAndTheHistoryEntry) {
    settings.historyIncludesTypedText = true;
    const auto task = record("send it");
    applier->taskStarted(task);
    applier->taskFinished(ended(task, TaskState::done, "Sent."));
    auto late = ended(task, TaskState::done, "Sent.");
    // Adds the note about the unused word to late's reply, so the checks below compare with the
    // longer text and not with "Sent."
    late.addUnused({"blue"}, {});
    applier->unusedWordsCameBack(late);
    EXPECT_EQ(lastTask().reply, late.reply);
    EXPECT_EQ(applier->book().lastReply, late.reply);
    EXPECT_EQ(model.history().front().reply, late.reply);
    history->flush();
    EXPECT_EQ(history->list().front().reply, late.reply);
    // Two paragraphs: the reply comes back as the reading card.
    ASSERT_TRUE(model.card());
    EXPECT_EQ(model.card()->text, late.reply);
}

TEST_F(EventApplierTest, LateWordsOfAnEarlierTaskAreANotice) {
    const auto first = record("first");
    applier->taskStarted(first);
    applier->taskFinished(ended(first, TaskState::stopped));
    const auto second = record("second");
    applier->taskStarted(second);  // running now
    auto late = ended(first, TaskState::stopped);
    late.addUnused({"blue"}, {});
    // The first task is no longer the latest, so its words must not replace the reply of the one
    // running. They appear as a notice that says which request they belong to.
    applier->unusedWordsCameBack(late);
    ASSERT_TRUE(model.message());
    EXPECT_EQ(model.message()->kind, UIMessageKind::notice);
    EXPECT_EQ(model.message()->text, "From your previous request: " + *late.unusedNoteText());
}

TEST_F(EventApplierTest, ASuccessClearsAServerNotice) {
    // Set directly on the model, as if an earlier request had failed; the successful finish has to
    // remove it.
    model.notice.set("The model server is starting. Try again in a moment.");
    const auto task = record("hi");
    applier->taskStarted(task);
    applier->taskFinished(ended(task, TaskState::done, "Hello."));
    EXPECT_EQ(model.notice(), std::nullopt);
}

TEST_F(EventApplierTest, AnUnreachableServerBecomesTheNotice) {
    // Declared ahead of the applier, whose hook counts through a reference to it.
    int unreachable = 0;
    auto withMonitor = hooks();
    // This hook is not set by hooks(), so the other tests run without it.
    withMonitor.serverUnreachable = [&] { ++unreachable; };
    auto watched = EventApplier::make(model, std::move(withMonitor));
    auto task = record("hi");
    task.error = BackendFactory::unreachableMessage(settings.baseURL);
    watched->taskFinished(ended(task, TaskState::failed));
    EXPECT_EQ(model.notice(), task.error);
    EXPECT_EQ(unreachable, 1);
    auto slow = record("hi");
    // A timeout counts as an unreachable server as well, and the odd capitals do not keep the
    // phrase from being recognised.
    slow.error = "The model Took Too Long to answer.";
    watched->taskFinished(ended(slow, TaskState::failed));
    EXPECT_EQ(unreachable, 2);
}

}  // namespace
}  // namespace ToviKit
