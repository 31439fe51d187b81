/*
 * Runs single steps through the runner with a scripted gate, person, actuator and clock, and
 * checks what each leaves behind: outcome, step records, events and audit. In a plain step the
 * engine's caps come first, then the gate, then the person's card, then the actuator or a verb the
 * engine serves itself. Tests set the fixture's members before calling run, and the during hooks
 * change something while a step is under way. The chart steps at the end add a fresh look that
 * must match before anything is delivered.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "ToviAgent/ActionLanguage/ActionCodec.h"
#include "ToviAgent/ActionLanguage/PointCheck.h"

#include "ToviAgent/Steps/tests/ChartTestSupport.h"
#include "ToviAgent/Steps/tests/StepTestSupport.h"

namespace ToviAgent {
namespace {

using ToviCore::Action;
using ToviCore::GateVerdict;
using ToviTesting::element;
using ToviTesting::look;

const ToviCore::AppInfo mail{"Mail", "com.apple.mail", 42};

Action click(std::int64_t id) { return Action(Action::Click{.target = ToviCore::Target::element(id)}); }
// This and commandQ reach the same result by different routes, which lets a test show that a
// refusal follows the result and not the wording of the action.
Action quitMenu() { return Action(Action::Menu{.path = {"Mail", "Quit Mail"}}); }
Action commandQ() { return Action(Action::Key{.combo = "cmd+q"}); }

// Send has a frame that covers x 10 to 50 and y 10 to 30, so the point (20, 15) lies on it. The
// password field is both secure and focused, so typing without a target would land there. Subject
// is the ordinary field for text that may be recorded.
ToviCore::Observation mailLook(std::uint64_t id = 1) {
    return look(
        {.id = id,
         .app = mail,
         .windowTitle = "Inbox",
         .elements = {element({.id = 3, .role = "button", .label = "Send", .frame = {10, 10, 40, 20}}),
                      element({.id = 4, .role = "textfield", .label = "Password", .focused = true, .secure = true}),
                      element({.id = 5, .role = "textfield", .label = "Subject"})}});
}

// It sets no onDecline text, so a refusal of this card gets the runner's own advice.
ToviCore::ConfirmRequest sendCard() { return {.question = "Send the message?", .reason = "It goes to Carla."}; }

class StepRunnerTest : public StepTesting::StepTest {
protected:
    // The base set-up comes first because the look and the actuator used here belong to it. Acting
    // succeeds by default; tests that need a failure replace the answer.
    void SetUp() override {
        StepTest::SetUp();
        show(mailLook());
        actuator->answer = ToviCore::ActionResult::success("clicked", "ax-press");
    }
};

// --- Confirmation with the person ---------------------------------------------------

TEST_F(StepRunnerTest, ADeclinedStepIsAnnouncedWaitedOnAndNeverActed) {
    gate->verdict = GateVerdict::confirm(sendCard());
    person->seconds = 2.5;
    person->yes = false;

    const StepOutcome out = run(click(3));

    // Neither stepStarted nor phase(acting) appears: a declined step finishes without having
    // started.
    EXPECT_EQ(events(), (std::vector<std::string>{"confirming", "phase(waitingForUser)", "stepFinished"}));
    EXPECT_EQ(actuator->performs, 0);
    EXPECT_TRUE(out.declined);
    EXPECT_FALSE(out.ran);
    EXPECT_EQ(out.result.message, "The person declined.");
    EXPECT_EQ(out.result.via, "gate");
    EXPECT_EQ(out.note,
              "the person declined: it was not done. Do not try to reach the same result another way; "
              "ask what they want instead, or finish and say it was not done.");
    // 2.5 seconds at the card are 2500 ms, booked on the outcome and on the task. Active time
    // leaves them out and stays at 0.
    EXPECT_DOUBLE_EQ(out.userMS, 2500);
    EXPECT_DOUBLE_EQ(task->snapshot().timings.userMS, 2500);
    EXPECT_DOUBLE_EQ(task->activeElapsed(clock.now()), 0);

    const auto steps = task->steps();
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0].via, "gate");
    EXPECT_EQ(steps[0].gate, "declined");
    EXPECT_EQ(steps[0].message, "The person declined.");
    EXPECT_FALSE(steps[0].ok);
    // The refusals are read directly from the task, hence under its lock. A std::mutex cannot be
    // taken twice by one thread, so calls that may lock it themselves belong before this guard.
    std::lock_guard<std::mutex> guard(task->lock);
    ASSERT_EQ(task->refusals.size(), 1u);
    EXPECT_EQ(task->refusals[0].why, "you said no");
}

TEST_F(StepRunnerTest, ADeclinedStepReadsTheCardsOwnWordsForTheModel) {
    ToviCore::ConfirmRequest card = sendCard();
    // The card's own words replace the general advice after the first sentence; the statement that
    // it was not done stays in front.
    card.onDecline = "Leave the draft as it is.";
    gate->verdict = GateVerdict::confirm(card);
    person->yes = false;
    EXPECT_EQ(run(click(3)).note, "the person declined: it was not done. Leave the draft as it is.");
}

TEST_F(StepRunnerTest, AConfirmedStepIsPerformedWithThePersonsTimeApart) {
    gate->verdict = GateVerdict::confirm(sendCard());
    person->seconds = 2.5;

    const StepOutcome out = run(click(3));

    EXPECT_EQ(actuator->performs, 1);
    EXPECT_TRUE(out.ran);
    EXPECT_TRUE(out.result.ok);
    EXPECT_DOUBLE_EQ(out.userMS, 2500);
    EXPECT_DOUBLE_EQ(task->snapshot().timings.userMS, 2500);
    ASSERT_EQ(task->steps().size(), 1u);
    EXPECT_EQ(task->steps()[0].gate, "confirmed");
    // The confirmation comes before stepStarted, so the step counts as started once the person has
    // agreed.
    EXPECT_EQ(events(), (std::vector<std::string>{"confirming", "phase(waitingForUser)", "stepStarted", "phase(acting)",
                                                  "stepFinished"}));
}

TEST_F(StepRunnerTest, AStopWhileTheCardIsOpenEndsTheStepWithItsTimeBooked) {
    gate->verdict = GateVerdict::confirm(sendCard());
    person->seconds = 4;
    // Cancels while the card is open. The person's default answer is yes, so this shows that the
    // stop outweighs an agreement.
    person->during = [this] { task->token->cancel("stopped"); };

    const StepOutcome out = run(click(3));

    EXPECT_TRUE(out.stopped);
    // The stopped outcome reports no time of the person, but the 4 seconds still reach the task's
    // timings as 4000 ms. Unlike a declined step, it leaves no step record.
    EXPECT_DOUBLE_EQ(out.userMS, 0);
    EXPECT_EQ(out.result.message, "stopped");
    EXPECT_EQ(out.result.via, "none");
    EXPECT_TRUE(task->steps().empty());
    EXPECT_DOUBLE_EQ(task->snapshot().timings.userMS, 4000);
    EXPECT_EQ(actuator->performs, 0);
}

TEST_F(StepRunnerTest, AReplayedStepIsPutToThePersonEvenWhenAllowed) {
    // Two earlier steps make this the third, which is where the number in the card's question
    // comes from.
    task->append({.id = "a", .index = 1});
    task->append({.id = "b", .index = 2});
    // Returning the action unchanged means that the step still fits. The card must come up all the
    // same, because here it stems from the replay and not from the gate.
    ReplayStep replay{.summary = "Type into Subject",
                      .revalidated = [](const Action& a, const ToviCore::Observation&, const ToviCore::Observation&) {
                          return std::optional(a);
                      }};
    const StepOutcome out = [&] {
        person->yes = false;
        return run(Action(Action::Type{.text = "Notes", .into = ToviCore::Target::element(5)}), {.replay = replay});
    }();
    ASSERT_EQ(person->asked.size(), 1u);
    EXPECT_EQ(person->asked[0].question, "Run workflow step 3?");
    // The card shows the summary of the replayed step and, on a line of its own, the text about to
    // be typed.
    EXPECT_EQ(person->asked[0].reason, "Type into Subject\nNotes");
    EXPECT_TRUE(out.declined);
}

TEST_F(StepRunnerTest, TheGateIsToldHowEachStepItPassedEnded) {
    using ToviCore::StepEnd;
    // An empty optional says that the step no longer fits the look.
    const ReplayStep refused{.summary = "Click Send",
                             .revalidated = [](const Action&, const ToviCore::Observation&,
                                               const ToviCore::Observation&) { return std::optional<Action>(); }};
    // asks says whether the gate itself wants a card, and the gate gets that flag back with the
    // ending. In "replay declined" the person says no to the replay's card although the gate
    // allowed the step, so the flag stays false while the ending is declined. Of the two rows
    // whose replay no longer fits, the person's no comes first; with a yes, the step is refused
    // before acting.
    const struct {
        const char* name;
        bool asks;
        bool yes;
        bool works;
        std::optional<ReplayStep> replay;
        StepEnd end;
    } cases[] = {
        {"declined card", true, false, true, std::nullopt, StepEnd::declined},
        {"confirmed card", true, true, true, std::nullopt, StepEnd::succeeded},
        {"allowed, failed", false, true, false, std::nullopt, StepEnd::failedWhileActing},
        {"replay declined", false, false, true, refused, StepEnd::declined},
        {"replay no longer fits", false, true, true, refused, StepEnd::refusedBeforeActing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        task = TaskTesting::makeTask(clock);  // a declined step's result stays refused in its task
        show(mailLook());
        gate->ended.clear();
        gate->verdict = c.asks ? GateVerdict::confirm(sendCard()) : GateVerdict::allow();
        person->yes = c.yes;
        actuator->answer = c.works ? ToviCore::ActionResult::success("clicked", "ax-press")
                                   : ToviCore::ActionResult::failure("no", "ax-press");
        // The later look against which a replayed step is checked again. It is set anew for each
        // case, like the task and the gate's list of endings.
        workflowLook = std::make_shared<const ToviCore::Observation>(mailLook(2));
        (void)run(click(3), {.replay = c.replay});
        EXPECT_EQ(gate->ended, (std::vector<StepTesting::SetGate::Ended>{{"click", c.asks, c.end}}));
    }

    // A denied step, and one refused before the gate, are not told.
    gate->ended.clear();
    // The denied menu choice makes quitting Mail a refused result, so the key press after it is
    // turned away before the gate is asked. Neither ending is reported.
    gate->verdict = GateVerdict::deny("not asked for");
    (void)run(quitMenu());
    (void)run(commandQ());
    EXPECT_TRUE(gate->ended.empty());
}

TEST_F(StepRunnerTest, AStopWhileTheCardIsOpenIsToldAsStopped) {
    gate->verdict = GateVerdict::confirm(sendCard());
    person->during = [this] { task->token->cancel("stopped"); };
    (void)run(click(3));
    // The gate still hears how the step ended, although such a stop leaves no step record in the
    // task.
    EXPECT_EQ(gate->ended, (std::vector<StepTesting::SetGate::Ended>{{"click", true, ToviCore::StepEnd::stopped}}));
}

// --- The gate -----------------------------------------------------------------

TEST_F(StepRunnerTest, ADenialIsToldToTheModelAndItsResultStaysRefused) {
    gate->verdict = GateVerdict::deny("quitting Mail was not asked for");

    const StepOutcome denied = run(quitMenu());
    EXPECT_TRUE(denied.refused);
    EXPECT_EQ(denied.note,
              "not allowed, so it was not done: quitting Mail was not asked for. Do not try to reach the "
              "same result another way. Tell the person in one sentence that it was not done, or do the "
              "rest of the request that does not need it.");
    ASSERT_EQ(task->steps().size(), 1u);
    EXPECT_EQ(task->steps()[0].via, "gate");
    EXPECT_EQ(task->steps()[0].gate, "denied");

    // The gate would now allow anything, so the refusal below has to come from the result the task
    // remembers. The count of 1 is the first question; the key press never gets that far.
    gate->verdict = GateVerdict::allow();
    const StepOutcome again = run(commandQ());
    EXPECT_EQ(gate->asked, 1);
    EXPECT_EQ(actuator->performs, 0);
    EXPECT_TRUE(again.refused);
    // The model is told which earlier step was refused and why, in full. The step record of the
    // same refusal keeps just a short sentence.
    EXPECT_EQ(again.result.message,
              "not run: it does what \"Choose Mail > Quit Mail\" would have done, which was refused (quitting Mail "
              "was not asked for). Do not try to reach the same result another way. Tell the person in one sentence "
              "that it was not done, or do the rest of the request that does not need it.");
    ASSERT_EQ(task->steps().size(), 2u);
    EXPECT_EQ(task->steps()[1].message, "not run: the same result was refused");
}

TEST_F(StepRunnerTest, TheGateReadsTheRequestAndThePersonsLaterWords) {
    task->addPersonWords("and send it");
    (void)run(click(3));
    // The gate judges by the request together with what the person added later, each on a line of
    // its own.
    EXPECT_EQ(gate->lastTask, "open the report\nand send it");
}

TEST_F(StepRunnerTest, AClickBySightOutsideAnyControlShowsTheGateAButton) {
    // The point (300, 300) lies outside the frame of Send, so the view for the gate gains a button
    // that carries the words the model used for the spot.
    Sight::Found seen{.names = {.own = Sight::Ask{.words = "the blue link"}}, .points = {{300, 300}}};
    (void)run(Action(Action::Click{.target = ToviCore::Target::point(300, 300)}), {.seen = seen});
    ASSERT_TRUE(gate->lastView);
    const auto& added = gate->lastView->elements.back();
    EXPECT_EQ(added.role, "button");
    EXPECT_EQ(added.label, "the blue link");
    // The number lies 100000 above 5, the highest id in the look, so it cannot be mistaken for a
    // listed element.
    EXPECT_EQ(added.id, 100005);
    // An 8 by 8 square centred on the click: 300 - 4 = 296 on both axes.
    EXPECT_EQ(added.frame, (ToviCore::Rect{296, 296, 8, 8}));

    // This point falls inside the frame of Send, so the gate sees the real button and no element
    // is added.
    Sight::Found onButton{.names = {.own = Sight::Ask{.words = "Send"}}, .points = {{20, 15}}};
    (void)run(Action(Action::Click{.target = ToviCore::Target::point(20, 15)}), {.seen = onButton});
    EXPECT_EQ(gate->lastView->elements.size(), mailLook().elements.size());
}

TEST(StepEffects, ResultKindsOfClosingSteps) {
    const ToviCore::Observation o = mailLook();
    struct Case {
        Action action;
        // The key under which a refusal is remembered. It stays unset for steps that neither
        // close, quit nor hide something.
        std::optional<std::string> target;
    };
    // Keys are in lower case and name the app, or the app and the window title joined by a bar.
    // Hiding counts towards the app like quitting, and minimizing towards the window like closing.
    // Both cmd and command are understood, and a plain q closes nothing. A force quit takes the
    // name from the action, so Safari is meant even while Mail is in front.
    const std::vector<Case> cases{
        {quitMenu(), "app:mail"},
        {Action(Action::Menu{.path = {"File", "Close Window"}}), "window:mail|inbox"},
        {Action(Action::Menu{.path = {"View", "Hide Sidebar"}}), "app:mail"},
        {Action(Action::Menu{.path = {"File", "Save"}}), std::nullopt},
        {Action(Action::App{.verb = ToviCore::AppVerb::forceQuit, .name = "Safari"}), "app:safari"},
        {Action(Action::App{.verb = ToviCore::AppVerb::activate, .name = "Safari"}), std::nullopt},
        {Action(Action::Window{.verb = ToviCore::WindowVerb::minimize}), "window:mail|inbox"},
        {Action(Action::Window{.verb = ToviCore::WindowVerb::zoom}), std::nullopt},
        {commandQ(), "app:mail"},
        {Action(Action::Key{.combo = "command+w"}), "window:mail|inbox"},
        {Action(Action::HoldKey{.combo = "cmd+h", .ms = 100}), "app:mail"},
        {Action(Action::Key{.combo = "q"}), std::nullopt},
        {click(3), std::nullopt},
    };
    for (const auto& c : cases) {
        const auto got = StepRunner::effect(c.action, &o);
        EXPECT_EQ(got ? std::optional(got->target) : std::nullopt, c.target) << c.action.name();
    }
    // For a click the label of the button decides: "Close Tab" yields the same kind of key as
    // cmd+w, while the click on Send above yields none.
    ToviCore::Observation withClose = o;
    withClose.elements.push_back(element({.id = 9, .role = "button", .label = "Close Tab"}));
    EXPECT_EQ(StepRunner::effect(click(9), &withClose), (StepRunner::Effect{"close", "window:mail|inbox"}));
}

// --- The engine's caps and checks ------------------------------------------------------

struct CapCase {
    const char* what;
    std::function<void(TaskContext&)> before;
    Action action;
    std::optional<std::string> refusal;
};

TEST(StepCaps, MediaCapsInTheirOrder) {
    ToviCore::ManualClock clock;
    const std::string tail = " Answer from what you have, or say in a few words what is in the way.";
    const Action capture(Action::Capture{});
    // The counters hold what has been done already, so a value at the limit refuses the next step:
    // 6 captures in a row, 30 in the task, 8 camera pictures, 6 recordings. Recording also has a
    // total length, where 180 s at once is allowed but 180 + 1 is not. When both capture limits
    // are reached, the sentence about the row is the one given; the cases for the total keep the
    // row at 1 so that it stays out of the way.
    const std::vector<CapCase> cases{
        {"the seventh capture in a row",
         [](TaskContext& t) {
             t.capturesInARow = 6;
             t.captures = 6;
         },
         capture, "not run: 6 captures in a row with nothing else done." + tail},
        {"in a row is checked first",
         [](TaskContext& t) {
             t.capturesInARow = 6;
             t.captures = 30;
         },
         capture, "not run: 6 captures in a row with nothing else done." + tail},
        {"the thirty-first capture",
         [](TaskContext& t) {
             t.capturesInARow = 1;
             t.captures = 30;
         },
         capture, "not run: 30 captures in this task already." + tail},
        {"the thirtieth capture",
         [](TaskContext& t) {
             t.capturesInARow = 1;
             t.captures = 29;
         },
         capture,
         {}},
        {"the ninth camera picture", [](TaskContext& t) { t.cameraShots = 8; }, Action(Action::Camera{}),
         "not run: 8 camera pictures in this task already." + tail},
        {"the eighth camera picture", [](TaskContext& t) { t.cameraShots = 7; }, Action(Action::Camera{}), {}},
        {"a first recording of 180 s", [](TaskContext&) {}, Action(Action::Record{.seconds = 180}), {}},
        {"one second over 180",
         [](TaskContext& t) {
             t.recordings = 1;
             t.recordSeconds = 180;
         },
         Action(Action::Record{.seconds = 1}),
         "not run: this task has made 1 recordings (180 s); the most is 6 or 180 s." + tail},
        {"a seventh recording",
         [](TaskContext& t) {
             t.recordings = 6;
             t.recordSeconds = 6;
         },
         Action(Action::Record{.seconds = 1}),
         "not run: this task has made 6 recordings (6 s); the most is 6 or 180 s." + tail},
    };
    for (const auto& c : cases) {
        // A new task for every case, so counters set by one do not add to the next.
        auto task = TaskTesting::makeTask(clock);
        c.before(*task);
        EXPECT_EQ(StepRunner::capRefusal(c.action, *task), c.refusal) << c.what;
    }
}

TEST(StepCaps, WritesNeedTheDocumentReadExactly) {
    const std::string field =
        "not run: this document's text is in a field: type into its id with replace true (write is only for a "
        "document read from its saved file).";
    const std::string first =
        "not run: write needs the document's text first: read it (no id), then write in your next reply; or, if its "
        "text is in a field, type into the field's id with replace true.";
    // Text that was read exactly permits a write, whether its state is armed or still pending. If
    // the text could not be shown exactly, the write is refused and reading again is not
    // suggested.
    EXPECT_EQ(StepRunner::writeRefusal(DocRead::armed(true), false), std::nullopt);
    EXPECT_EQ(StepRunner::writeRefusal(DocRead::pending(true), false), std::nullopt);
    EXPECT_EQ(StepRunner::writeRefusal(DocRead::armed(false), false),
              "not run: the document's text could not be shown to you exactly, so Lanternfly does not write it. Tell "
              "the person.");
    // Nothing has been read in either of these calls. The second argument changes the advice: with
    // true the model is sent straight to the field, otherwise it is told to read first.
    EXPECT_EQ(StepRunner::writeRefusal(DocRead{}, true), field);
    EXPECT_EQ(StepRunner::writeRefusal(DocRead{}, false), first);
}

TEST_F(StepRunnerTest, AnEngineRefusalLeavesADeniedStepAndNeverReachesTheGate) {
    {
        // The inner block ends this guard before the step runs, since the runner works on the same
        // task and the mutex is not recursive.
        std::lock_guard<std::mutex> guard(task->lock);
        task->cameraShots = 8;
    }
    const StepOutcome out = run(Action(Action::Camera{}));
    EXPECT_TRUE(out.engineRefused);
    EXPECT_EQ(out.result.via, "engine");
    // For an engine refusal the model's note and the result's message are the same sentence. The
    // record says "denied" although the gate was not asked; via tells the two apart.
    EXPECT_EQ(out.note, out.result.message);
    EXPECT_EQ(gate->asked, 0);
    ASSERT_EQ(task->steps().size(), 1u);
    EXPECT_EQ(task->steps()[0].gate, "denied");
    EXPECT_EQ(task->steps()[0].via, "engine");
}

TEST_F(StepRunnerTest, ARectangleOnAScreenNotPicturedIsAGuess) {
    // Coordinates need a picture to refer to, and none has been shown in this task. A capture
    // without an area names no coordinates, so it passes at the end of the test.
    const Action rect(Action::Capture{.area = {ToviCore::Rect{10, 10, 100, 100}}});
    const StepOutcome out = run(rect);
    EXPECT_TRUE(out.refused);
    EXPECT_EQ(out.note,
              "not run: no picture of this screen was shown, so a rectangle is a guess. Look first, or use the "
              "element's id (or nothing, for the front window).");
    // The step record carries a shorter sentence than the advice given to the model.
    EXPECT_EQ(task->steps().back().message, "not run: Lanternfly had not seen what is there");

    EXPECT_FALSE(run(Action(Action::Capture{})).refused);
}

TEST_F(StepRunnerTest, AReflexTaskHandedToTheModelGetsTheModelsChecks) {
    // Built by hand because the kind has to be "reflex". One manual clock serves as clock, sleeper
    // and wall time, so no real time passes.
    task = TaskContext::make({.text = "open the report",
                              .kind = "reflex",
                              .t0 = clock.now(),
                              .clock = clock,
                              .sleeper = clock,
                              .wall = clock,
                              .spawn = {}});
    show(mailLook());
    const Action rect(Action::Capture{.area = {ToviCore::Rect{10, 10, 100, 100}}});
    EXPECT_FALSE(run(rect).refused);  // a reflex run's own steps
    {
        std::lock_guard<std::mutex> guard(task->lock);
        // The task and the action stay the same; setting this flag alone brings the check for
        // unseen rectangles into force.
        task->beganAsReflex = true;
    }
    EXPECT_TRUE(run(rect).refused);
}

TEST_F(StepRunnerTest, ASecondBlindClickAtTheSamePointIsWordedAsRepeated) {
    // The fractions are deliberate, because refused points are counted under whole coordinates.
    const Action blind(Action::Click{.target = ToviCore::Target::point(700.4, 500.2)});
    const StepOutcome first = run(blind);
    const StepOutcome second = run(blind);
    ASSERT_TRUE(first.refused);
    ASSERT_TRUE(second.refused);
    EXPECT_NE(first.note, second.note);
    EXPECT_EQ(second.note, PointCheck::refusal({700.4, 500.2}, true, true));
    std::lock_guard<std::mutex> guard(task->lock);
    // The point (700.4, 500.2) is filed as "700,500". Both clicks share that key, so the count
    // reaches 2 and the second refusal can be worded differently.
    EXPECT_EQ(task->refusedPoints.at("700,500"), 2);
}

// --- Summaries, step records and the audit ---------------------------------------------

TEST_F(StepRunnerTest, TypedSecretsReachNeitherTheStepsNorTheAudit) {
    // Three ways to reach the password field: through the focus, by its id, and by setting its
    // value.
    const std::vector<Action> secrets{
        Action(Action::Type{.text = "hunter2"}),
        Action(Action::Type{.text = "hunter2", .into = ToviCore::Target::element(4)}),
        Action(Action::SetValue{.element = 4, .value = "hunter2"}),
    };
    for (const auto& action : secrets) (void)run(action);
    // Without a current look the runner cannot tell which field has the focus, so the typed text
    // must be withheld here as well.
    task->setCurrent(nullptr);
    (void)run(Action(Action::Type{.text = "hunter2"}));
    // Permission to record text does not extend to secure fields. The look is shown again because
    // the step before this one ran without any.
    audit->setIncludeText(true);
    show(mailLook(2));
    (void)run(Action(Action::Type{.text = "hunter2", .into = ToviCore::Target::element(4)}));

    for (const auto& step : task->steps()) EXPECT_EQ(step.summary.find("hunter2"), std::string::npos) << step.summary;
    const auto entries = audit->entries();
    // Three actions, one without a look and one with text recording on make five entries. The
    // count ensures that the loop below has something to examine.
    ASSERT_EQ(entries.size(), 5u);
    for (const auto& entry : entries) EXPECT_EQ(entry.summary.find("hunter2"), std::string::npos) << entry.summary;
}

TEST_F(StepRunnerTest, TheAuditHoldsNoTypedTextUnlessItIsToldTo) {
    (void)run(Action(Action::Type{.text = "quarterly notes", .into = ToviCore::Target::element(5)}));
    // The same action runs before and after the switch, so the setting is what makes the
    // difference: it affects later entries and leaves the first one as it was.
    audit->setIncludeText(true);
    (void)run(Action(Action::Type{.text = "quarterly notes", .into = ToviCore::Target::element(5)}));
    const auto entries = audit->entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].summary.find("quarterly"), std::string::npos);
    EXPECT_NE(entries[1].summary.find("quarterly"), std::string::npos);
    EXPECT_EQ(entries[0].app, "Mail");
}

TEST_F(StepRunnerTest, AFailedStepTellsThePersonAndTheAuditKeepsTheModelsWords) {
    actuator->answer = ToviCore::ActionResult::failure("no element 3 in the window", "none");
    (void)run(click(3));
    const auto steps = task->steps();
    ASSERT_EQ(steps.size(), 1u);
    // The record is worded for the person from the action and the look, not copied from the
    // actuator's message.
    EXPECT_EQ(steps[0].message, ActionCodec::personFailure(click(3), task->current().get()));
    // Rebuilds the record with the actuator's own message, which is what the audit's detail has to
    // be made from.
    StepRecord raw = steps[0];
    raw.message = "no element 3 in the window";
    EXPECT_EQ(audit->entries().at(0).detail, AuditLog::detail(click(3), raw, false));
    // Without this check the test would also pass if both wordings were the same.
    EXPECT_NE(steps[0].message, raw.message);
}

// --- The verbs the engine serves --------------------------------------------------------

struct WaitCase {
    std::int64_t ms;
    double slept;
    const char* message;
    bool keepsSight;
};

TEST_F(StepRunnerTest, WaitsAreCutToTheLongestWait) {
    // 8000 ms is cut to 5000, that is 5 seconds, and the message says so. A negative wait passes
    // no time at all, so what was seen still holds and the sight is kept; any real wait drops it.
    const std::vector<WaitCase> cases{
        {8000, 5, "waited 5000 ms (the longest wait)", false}, {2000, 2, "ok", false}, {-5, 0, "ok", true}};
    for (const auto& c : cases) {
        {
            std::lock_guard<std::mutex> guard(task->lock);
            // The lock is already held here, hence currentLocked and not current().
            task->sight = std::make_pair(std::int64_t{0}, task->currentLocked());
        }
        const double before = clock.now();
        // The wait runs on its own thread, because this one has to move the clock.
        auto waiting = ToviTesting::runAsync([&] { return run(Action(Action::Wait{.ms = c.ms})); });
        // The clock may move only after the runner has begun to sleep; otherwise the time would
        // pass before the wait starts, and the wait would not end. A wait of zero never sleeps, so
        // there is no sleeper to wait for.
        if (c.slept > 0) {
            ASSERT_TRUE(clock.waitForSleepers(1));
            clock.advance(c.slept);
        }
        const StepOutcome out = waiting.get();
        EXPECT_EQ(out.result.message, c.message) << c.ms;
        EXPECT_DOUBLE_EQ(clock.now() - before, c.slept);
        std::lock_guard<std::mutex> guard(task->lock);
        EXPECT_EQ(task->sight.has_value(), c.keepsSight) << c.ms;
    }
    EXPECT_EQ(actuator->performs, 0);
}

TEST_F(StepRunnerTest, EngineVerbsAnswerWithTheirSentences) {
    struct Case {
        Action action;
        bool ok;
        const char* message;
    };
    // The last two verbs need a service that this fixture does not supply, so they fail with a
    // sentence for the model. They still count as run, because the engine did serve them.
    const std::vector<Case> cases{
        {Action(Action::Say{.text = "Halfway there"}), true, "ok"},
        {Action(Action::Remember{.note = "Carla prefers mornings"}), true, "saved"},
        {Action(Action::Done{.summary = "Sent it"}), true, "noted"},
        {Action(Action::Rule{.request = "lights off"}), false,
         "This copy of Lanternfly cannot keep standing rules. Tell the person."},
        {Action(Action::Camera{}), false, "This copy of Lanternfly cannot look through the camera. Tell the person."},
    };
    for (const auto& c : cases) {
        const StepOutcome out = run(c.action);
        EXPECT_EQ(out.result.ok, c.ok) << c.action.name();
        EXPECT_EQ(out.result.message, c.message) << c.action.name();
        EXPECT_TRUE(out.ran);
    }
    // The text of Say does not go through the person's channel here. The one saved note comes from
    // Remember.
    EXPECT_TRUE(person->said.empty());
    EXPECT_EQ(memory->notes().size(), 1u);
    std::lock_guard<std::mutex> guard(task->lock);
    EXPECT_EQ(task->doneSummary, "Sent it");
}

TEST_F(StepRunnerTest, AnAnswerThatCountsAsConsentJoinsThePersonsWords) {
    person->seconds = 3;
    // Consent makes the answer part of the words the gate judges by, so later steps can rest on
    // it.
    person->answer = ToviCore::UserAnswer{.text = "yes, to Carla", .countsAsConsent = true};
    const StepOutcome out = run(Action(Action::Ask{.question = "Whom to?"}));
    EXPECT_TRUE(out.result.ok);
    EXPECT_EQ(out.result.output, "yes, to Carla");
    EXPECT_DOUBLE_EQ(out.userMS, 3000);
    EXPECT_EQ(task->gateText(), "open the report\nyes, to Carla");

    // An empty text counts as no answer: the result says so to the model, and the step record
    // keeps a shorter form.
    person->answer = ToviCore::UserAnswer{.text = ""};
    const StepOutcome empty = run(Action(Action::Ask{.question = "Whom to?"}));
    EXPECT_EQ(empty.result.message, "The person did not answer.");
    EXPECT_EQ(empty.result.via, "engine");
    EXPECT_EQ(task->steps().back().message, "no answer");
}

// A camera that can be made to hang. While hang is set it gives no picture and ends just when its
// token is cancelled, which is how the time limit of the runner is tested.
class Camera : public ToviCore::CameraEye {
public:
    ToviCore::Screenshot snapshot(std::int64_t maxEdge, const std::shared_ptr<ToviCore::CancelToken>& cancel) override {
        edges.push_back(maxEdge);
        if (hang) {
            while (!cancel->isCancelled()) std::this_thread::yield();
            throw ToviCore::SenseFailure("cancelled");
        }
        return picture;
    }
    ToviCore::Screenshot picture{.jpeg = "jpeg", .width = 1280, .height = 720};
    // Atomic because the test's thread sets it while the snapshot reads it on another.
    std::atomic<bool> hang{false};
    std::vector<std::int64_t> edges;
};

TEST_F(StepRunnerTest, ACameraPictureComesWithTheResult) {
    auto eye = std::make_shared<Camera>();
    camera = eye;
    const StepOutcome out = run(Action(Action::Camera{}));
    EXPECT_EQ(out.result.message, "took a picture with the camera (1280\u00D7720); it comes with this result");
    EXPECT_EQ(out.result.via, "camera");
    EXPECT_EQ(out.picture, eye->picture.jpeg);
    // One picture was asked for, with a longest edge of 1920, even though the one returned is
    // smaller.
    EXPECT_EQ(eye->edges, (std::vector<std::int64_t>{1920}));
    const auto seen = events();
    EXPECT_NE(std::find(seen.begin(), seen.end(), "cameraPicture"), seen.end());
    std::lock_guard<std::mutex> guard(task->lock);
    EXPECT_EQ(task->cameraShots, 1);
}

TEST_F(StepRunnerTest, TheFirstCameraWaitIsLongerThanLaterOnes) {
    auto eye = std::make_shared<Camera>();
    camera = eye;
    eye->hang = true;
    // Runs on its own thread, so that this one can wait for the runner's time limit to begin
    // before moving the clock.
    auto first = ToviTesting::runAsync([&] { return run(Action(Action::Camera{})); });
    ASSERT_TRUE(clock.waitForSleepers(1));
    clock.advance(30);
    EXPECT_EQ(first.get().result.message, "The camera did not give a picture within 30 seconds.");

    eye->hang = false;
    // One good picture ends the longer first allowance. From here on the limit is 8 seconds, not
    // 30.
    ASSERT_TRUE(run(Action(Action::Camera{})).result.ok);
    eye->hang = true;
    auto later = ToviTesting::runAsync([&] { return run(Action(Action::Camera{})); });
    ASSERT_TRUE(clock.waitForSleepers(1));
    clock.advance(8);
    // Moving the clock by 8 seconds is enough to end this wait; under the first limit it would
    // have had 22 seconds left.
    EXPECT_EQ(later.get().result.message, "The camera did not give a picture within 8 seconds.");
}

TEST_F(StepRunnerTest, AStopWhileActingLetsGoOfEverythingHeld) {
    // The stop arrives while the key is being held, after the actuator has been called. That is
    // why the outcome is both run and stopped.
    actuator->during = [this] { task->token->cancel("stopped"); };
    const StepOutcome out = run(Action(Action::HoldKey{.combo = "shift", .ms = 5000}));
    EXPECT_TRUE(out.ran);
    EXPECT_TRUE(out.stopped);
    // Without the release, shift would stay down after the stop and alter whatever the person
    // types next.
    EXPECT_EQ(actuator->releases, 1);
    ASSERT_EQ(task->steps().size(), 1u);
    EXPECT_EQ(task->steps()[0].message, "stopped");
}

TEST_F(StepRunnerTest, CapturesInARowCountOnlyCapturesThatWorked) {
    actuator->answer = ToviCore::ActionResult::success("saved", "capture");
    (void)run(Action(Action::Capture{}));
    (void)run(Action(Action::Capture{}));
    // The failed capture neither adds to the counts nor breaks the row: two successes and one
    // failure leave both at 2.
    actuator->answer = ToviCore::ActionResult::failure("no", "capture");
    (void)run(Action(Action::Capture{}));
    {
        std::lock_guard<std::mutex> guard(task->lock);
        EXPECT_EQ(task->captures, 2);
        EXPECT_EQ(task->capturesInARow, 2);
    }
    (void)run(click(3));
    std::lock_guard<std::mutex> guard(task->lock);
    // Any capture limit in a row starts over once another step is done, here a click.
    EXPECT_EQ(task->capturesInARow, 0);
}

TEST_F(StepRunnerTest, OnlyStepsThatMayChangeTheScreenForgetItsLabelledBoardAndGrids) {
    // Scrolling keys and typed text keep what was labelled, and the key names may be in either
    // case. A modifier, even shift, makes a key count as one that may change the screen, as do
    // return and a click.
    const struct {
        Action action;
        bool kept;
    } cases[] = {
        {Action(Action::Key{.combo = "pagedown"}), true},
        {Action(Action::Key{.combo = "Space"}), true},
        {Action(Action::HoldKey{.combo = "down", .ms = 300}), true},
        {Action(Action::Type{.text = "e4"}), true},
        {Action(Action::Key{.combo = "shift+space"}), false},
        {Action(Action::Key{.combo = "cmd+down"}), false},
        {Action(Action::Key{.combo = "return"}), false},
        {click(3), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ActionCodec::describe(c.action, nullptr, true));
        {
            // All three are filled again for every case, because a case that may change the screen
            // has emptied them.
            std::lock_guard<std::mutex> guard(task->lock);
            task->board = KeptBoard{.key = "board"};
            task->grids["seats"] = KeptGrid{.key = "grid"};
            task->labelled = Labelled{.words = "seats"};
        }
        (void)run(c.action);
        std::lock_guard<std::mutex> guard(task->lock);
        EXPECT_EQ(task->board.has_value(), c.kept);
        EXPECT_EQ(task->grids.size(), c.kept ? 1u : 0u);
        EXPECT_EQ(task->labelled.has_value(), c.kept);
    }
}

TEST_F(StepRunnerTest, AStepThatNeverActsKeepsTheLabelledBoard) {
    {
        std::lock_guard<std::mutex> guard(task->lock);
        task->board = KeptBoard{.key = "board"};
    }
    // Two steps that leave the screen alone: one declined at its card, and one that just says
    // something. The board must outlive both.
    gate->verdict = GateVerdict::confirm(sendCard());
    person->yes = false;
    (void)run(click(3));
    (void)run(Action(Action::Say{.text = "Your move"}));
    std::lock_guard<std::mutex> guard(task->lock);
    EXPECT_TRUE(task->board.has_value());
}

// --- Guide mode ----------------------------------------------------------------------

TEST_F(StepRunnerTest, GuideMarksAHoveredElementAndSendsNothing) {
    settings.autonomyLabel = "guide";
    ToviCore::Observation o = mailLook();
    // The link has no label, so the summary falls back on its role and reads "Point to link".
    o.elements.push_back(element({.id = 8, .role = "link", .label = "", .frame = {100, 200, 20, 10}}));
    show(o);

    const StepOutcome out = run(Action(Action::Hover{.target = ToviCore::Target::element(8)}));
    EXPECT_EQ(out.result.message, "Marked on screen only");
    EXPECT_FALSE(out.ran);
    const StepRecord step = task->steps().at(0);
    EXPECT_EQ(step.action, "point");
    EXPECT_EQ(step.summary, "Point to link");
    EXPECT_EQ(step.message, "No input sent");
    // The mark sits at the centre of the frame: 100 + 20 / 2 = 110 and 200 + 10 / 2 = 205.
    EXPECT_EQ(step.point, (ToviCore::Point{110, 205}));
    EXPECT_EQ(actuator->performs, 0);
    // Since nothing is sent, there is nothing for the gate to judge.
    EXPECT_EQ(gate->asked, 0);
}

TEST_F(StepRunnerTest, GuideSkipsWhatWouldChangeTheComputer) {
    settings.autonomyLabel = "guide";
    // Hovering was allowed for the link above but is skipped for element 4, which is a secure
    // field. The other three would click, write or use the camera.
    const std::vector<Action> skipped{click(3), Action(Action::Hover{.target = ToviCore::Target::element(4)}),
                                      Action(Action::Write{.text = "x"}), Action(Action::Camera{})};
    for (const auto& action : skipped) {
        const StepOutcome out = run(action);
        EXPECT_EQ(out.note, StepRunner::guideMessage) << action.name();
        EXPECT_TRUE(out.engineRefused);
        EXPECT_EQ(task->steps().back().summary, "Skipped " + action.name());
        EXPECT_EQ(task->steps().back().gate, "denied");
    }
    EXPECT_EQ(actuator->performs, 0);
    // Done touches nothing on the computer, so guide mode still serves it.
    EXPECT_TRUE(run(Action(Action::Done{.summary = "ok"})).result.ok);
}

TEST_F(StepRunnerTest, AGuideCaptureGivesThePictureWithoutSavingIt) {
    settings.autonomyLabel = "guide";
    perceiver->look = mailLook(7);
    // The picture has to come from a new look by the perceiver, because the actuator, which would
    // save a capture, is not called.
    perceiver->look.screenshot = ToviCore::Screenshot{.jpeg = "picture", .width = 1280, .height = 800};

    const StepOutcome out = run(Action(Action::Capture{}));
    EXPECT_EQ(actuator->performs, 0);
    EXPECT_TRUE(out.result.ok);
    EXPECT_EQ(out.picture, "picture");
    // The look is asked for its picture alone.
    EXPECT_TRUE(perceiver->lastOptions.pictureOnly);
    EXPECT_EQ(task->steps().back().via, "guide");
}

// --- Live actions -----------------------------------------------------------------

TEST_F(StepRunnerTest, LiveActionsNeedPicturesAndAModelThatReadsThem) {
    // With pictures off, that reason is given first. Once they are on, the next check shows:
    // whether the model can be asked about a picture.
    settings.observe.screenshot = false;
    const Action watch(Action::Watch{.seconds = 2});
    EXPECT_EQ(run(watch).note, "pictures of the screen are off, so Lanternfly cannot watch the screen.");
    settings.observe.screenshot = true;
    const Action each(ToviCore::EachSpec{});
    EXPECT_EQ(run(each).note,
              "this model cannot be asked about a picture, so this is not available. Look, then act on what the "
              "picture shows.");
    // A watch with something to see asks the model about the picture, so it fails for the same
    // reason as each.
    const Action watchFor(Action::Watch{.seconds = 2, .see = "the spinner"});
    EXPECT_EQ(run(watchFor).note, run(each).note);
    EXPECT_EQ(task->steps().back().gate, "engine");
}

TEST_F(StepRunnerTest, UnderReviewALiveActionWaitsForTheGate) {
    settings.autonomyLabel = "review";
    // The engine would refuse this watch for lack of pictures, but under review the gate has to be
    // asked before that, so its denial is what comes back.
    settings.observe.screenshot = false;
    gate->verdict = GateVerdict::deny("not now");
    const StepOutcome out = run(Action(Action::Watch{.seconds = 2}));
    EXPECT_EQ(gate->asked, 1);
    EXPECT_TRUE(out.refused);

    gate->verdict = GateVerdict::allow();
    task->append({.id = "x"});
    // Asks for 3 seconds and not the 2 that were denied, so it is not the same action over again.
    // The engine's own refusal now shows, and the record names the gate's verdict, "allow", where
    // the test above has "engine".
    const StepOutcome allowed = run(Action(Action::Watch{.seconds = 3}));
    EXPECT_EQ(allowed.note, "pictures of the screen are off, so Lanternfly cannot watch the screen.");
    EXPECT_EQ(task->steps().back().gate, "allow");
}

TEST(LiveTiming, MediansAreTheUpperMiddleAndNeverReadPastTheEnd) {
    EXPECT_EQ(StepRunner::upperMedian({}), std::nullopt);
    // With an even count the later of the two middle values is taken: sorted, {100, 300} has index
    // 2 / 2 = 1, which is 300. No values give an empty optional.
    EXPECT_EQ(StepRunner::upperMedian({300, 100}), 300);
    EXPECT_EQ(StepRunner::upperMedian({5, 1, 3}), 3);
    EXPECT_EQ(StepRunner::timingNote({}, {}), "");
    EXPECT_EQ(StepRunner::timingNote({100, 300}, {}), " [picture to act: median 300 ms]");
    // The leading space lets the note follow a message directly. The sorted question times are 20,
    // 30 and 40, so their median is 30; a list without values leaves out its part.
    EXPECT_EQ(StepRunner::timingNote({100, 300}, {40, 20, 30}),
              " [picture to act: median 300 ms; question median 30 ms]");
}

// Shift is accepted here, which is a looser rule than the one for keeping the labelled board,
// where shift+space already makes it forgotten.
TEST(StepKeys, PlainKeysHaveOnlyShiftBeforeTheLast) {
    EXPECT_TRUE(StepRunner::plainKeys("pagedown"));
    EXPECT_TRUE(StepRunner::plainKeys("Shift+Space"));
    EXPECT_FALSE(StepRunner::plainKeys("cmd+shift+s"));
    EXPECT_FALSE(StepRunner::plainKeys("ctrl+a"));
}

// --- Chart steps --------------------------------------------------------------------

class ChartStepTest : public StepRunnerTest {
protected:
    // The inherited set-up shows the mail look, so the chart has to be put in place after it.
    void SetUp() override {
        StepRunnerTest::SetUp();
        freshTask();
    }
    // A new task on the chart, and a fresh look that shows the same chart.
    void freshTask() {
        task = TaskTesting::makeTask(clock);
        show(ChartTesting::chartLook(1, "Seen today."));
        workflowLook = std::make_shared<const ToviCore::Observation>(ChartTesting::chartLook(2, "Seen today."));
        chart = *ClinicalPlanning::Form::read(*task->current()).chart;
    }
    StepOutcome runChart(const Action& action) { return run(action, {.clinical = true, .chart = chart}); }

    // Replaces the text of the empty "Email draft". It is a plain replacement without submit, the
    // kind of typing that Form::sameTarget accepts.
    const Action draft{Action::Type{.text = "Dear Ana", .into = ToviCore::Target::element(9), .replace = true}};
    ClinicalPlanning::Form chart;
};

TEST_F(ChartStepTest, AnUnchangedChartIsDeliveredOnTheFreshLook) {
    const StepOutcome out = runChart(draft);
    EXPECT_TRUE(out.ran);
    EXPECT_EQ(actuator->performs, 1);
    EXPECT_EQ(gate->lastTask, "");  // judged without the request
    // The fresh look reads the written drafts back in full, without the draft checks.
    ASSERT_EQ(lookAsked.size(), 1u);
    EXPECT_FALSE(lookAsked[0].first);
    EXPECT_EQ(lookAsked[0].second, std::set<std::string>{"EHR addendum draft"});
    // The later look, id 2, has become the current one, so the step acts on the look that was just
    // compared.
    EXPECT_EQ(task->current()->id, 2u);
}

TEST_F(ChartStepTest, AnythingChangedSinceTheJudgementStopsTheDelivery) {
    // Each change happens while the card is open, between the judgement and the delivery, and each
    // alone must be enough to hold the step back. The last one shows that the gate is asked again
    // after the person has agreed.
    const struct {
        const char* name;
        std::function<void()> meanwhile;
    } cases[] = {
        {"the chart",
         [this] {
             workflowLook = std::make_shared<const ToviCore::Observation>(ChartTesting::chartLook(2, "Seen twice."));
         }},
        {"no fresh look", [this] { workflowLook = nullptr; }},
        {"the target",
         [this] {
             auto o = ChartTesting::chartLook(2, "Seen today.");
             // Index 8 holds element 9, the target of the draft. Its label and text stay as they
             // were; the moved frame alone makes it a different target.
             o.elements[8].frame = {0, 40, 10, 10};
             workflowLook = std::make_shared<const ToviCore::Observation>(o);
         }},
        {"the autonomy", [this] { settings.autonomyLabel = "autonomous"; }},
        {"the person's words", [this] { task->addPersonWords("and sign it"); }},
        {"the approval", [this] { gate->verdict = GateVerdict::deny("signing is not drafting"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        freshTask();
        // Cases change the settings and the verdict, so both are put back here, along with the
        // count of performed actions.
        settings = {};
        actuator->performs = 0;
        // A card is needed in every case, because the change is hooked to the moment the person is
        // being asked.
        gate->verdict = GateVerdict::confirm({.question = "Write the email draft?", .reason = "It fills a draft."});
        person->during = c.meanwhile;
        const StepOutcome out = runChart(draft);
        EXPECT_EQ(actuator->performs, 0);
        EXPECT_FALSE(out.ran);
        // The outcome is neither a refusal nor a decline and carries no note; the reason is in the
        // result's message and in the step record.
        EXPECT_FALSE(out.refused);
        EXPECT_FALSE(out.declined);
        EXPECT_FALSE(out.note);
        EXPECT_EQ(out.result.message, "The chart, task or approval changed. This step was not delivered.");
        EXPECT_EQ(out.result.via, "gate");
        ASSERT_FALSE(task->steps().empty());
        EXPECT_EQ(task->steps().back().gate, "denied");
        EXPECT_EQ(task->steps().back().message, out.result.message);
        // The later look is not adopted when the step is held back, so the task stays on look 1.
        EXPECT_EQ(task->current()->id, 1u);
    }
}

TEST_F(ChartStepTest, AClinicalReplayNeedsTheSameChartScreenInBothLooks) {
    const ReplayStep replay{.summary = "Type into Email draft",
                            .revalidated = [](const Action& a, const ToviCore::Observation&,
                                              const ToviCore::Observation&) { return std::optional(a); }};
    EXPECT_TRUE(run(draft, {.replay = replay, .clinical = true}).ran);
    ASSERT_EQ(lookAsked.size(), 1u);
    // A clinical replay asks for the fresh look with the draft checks on, unlike the delivery of a
    // judged chart step above.
    EXPECT_TRUE(lookAsked[0].first);

    // After the first run the current look is number 2 with "Seen today.". This one differs in the
    // addendum draft, which the step does not touch, and still the whole chart screen has to
    // match.
    workflowLook = std::make_shared<const ToviCore::Observation>(ChartTesting::chartLook(3, "Seen twice."));
    const StepOutcome changed = run(draft, {.replay = replay, .clinical = true});
    EXPECT_FALSE(changed.ran);
    EXPECT_EQ(changed.result.message,
              "The target or its approval requirements changed. Nothing was sent for this step.");
    // Still the one action from the first run.
    EXPECT_EQ(actuator->performs, 1);
    // Without the clinical flag the drafts' text plays no part.
    EXPECT_TRUE(run(draft, {.replay = replay}).ran);
}

}  // namespace
}  // namespace ToviAgent
