// Recorded workflows on the coordinator's side: when a recording or a
// replay may start, the tasks a recording takes, saving, renaming and
// deleting, pointing at a step on the simulated desktop with its countdown
// on the work clock, and a workflow recorded from a real task and replayed
// through the gate.
#include <gtest/gtest.h>

#include <algorithm>

#include "ToviAX/Accessibility/AX.h"
#include "ToviAgent/Records/tests/StoreTestSupport.h"
#include "ToviKit/Coordinator/ActionWiring.h"
#include "ToviKit/MachineSide/MachineSide.h"
#include "ToviKit/SettingsSide/SettingsSide.h"
#include "ToviKit/Workflows/WorkflowSide.h"
#include "ToviKit/Coordinator/tests/CoordinatorDesk.h"
#include "ToviKit/Coordinator/tests/LiveRound.h"
#include "ToviKit/LiveSystem/LiveSystem.h"
#include "ToviKit/Scripts/ModelScript.h"
#include "ToviKit/Scripts/ScriptedPerson.h"
#include "ToviPlatform/System/Files.h"
#include "ToviSim/Library/SceneLibrary.h"
#include "ToviTesting/BoundedWaits.h"

namespace ToviKit {
namespace {

using CoordinatorTesting::Desk;
using CoordinatorTesting::DeskParts;
using CoordinatorTesting::LiveDesk;
using CoordinatorTesting::LiveRound;
using ToviAgent::RecordedWorkflow;
using ToviAgent::WorkflowRecording;
using ToviAgent::WorkflowStep;
using ToviAgent::WorkflowStore;

// The refusal shared by starting a recording and starting a replay: the cases below expect it for
// whatever keeps the coordinator busy, and the replay test at the end expects it in Guide.
const std::string finishFirst =
    "Finish the current task or sharing session and leave Guide before starting a workflow.";
// Shown when the countdown has run out and the app in front is no longer the one it was started
// for.
const std::string pointChanged = "The selected app or permissions changed. Try again.";

// A step that needs no control on a desktop. It is summarised as "Open Notes", so tests that only
// need a recording of some length can add it as often as they like.
const WorkflowStep openNotes{WorkflowStep::Open{"Notes"}};

// Order is kept and nothing is merged, so one comparison of the result checks the number of steps,
// their order and their wording.
std::vector<std::string> summaries(const std::vector<ToviUI::UIWorkflowStep>& steps) {
    std::vector<std::string> out;
    for (const auto& step : steps) out.push_back(step.summary);
    return out;
}

// A desk whose window's actions are bound.
struct WorkflowDesk : Desk {
    // The body runs after the base has built the coordinator, which fillActions needs. `parts`
    // lets a test put in a workflow store of its own, such as one whose file is already written.
    explicit WorkflowDesk(ToviSettings settings = granted(), DeskParts parts = {})
        : Desk(std::move(settings), std::make_shared<MemorySecrets>(), std::move(parts)) {
        fillActions(*coordinator);
    }
    [[nodiscard]] ToviUI::AppActions actions() const { return model->actions(); }
    // A recording open with `steps` steps taught to it.
    void recording(std::size_t steps = 0) {
        // ASSERT_TRUE needs a function returning void, and a failure leaves only this helper: the
        // calling test goes on to its next line.
        ASSERT_TRUE(actions().startWorkflowRecording());
        for (std::size_t i = 0; i < steps; ++i)
            ASSERT_TRUE(coordinator->workflows().recording()->addReviewedStep(openNotes));
        // The steps above were put straight into the recording, past the coordinator, so the
        // model's draft has to be brought up to date by hand.
        coordinator->workflows().refresh();
    }
    // The sentence on show, but only when the message is of the notice kind; no message, or one of
    // another kind, gives none. The tests compare it beside `model->notice()` because a refusal
    // has to set both.
    [[nodiscard]] std::optional<std::string> shownNotice() const {
        const auto& message = model->message();
        if (!message || message->kind != ToviUI::UIMessageKind::notice) return std::nullopt;
        return message->text;
    }
};

// Each case makes one change to a fresh, quiet desk and then tries to start a recording. The first
// case changes nothing and shows that the desk would otherwise allow it, so a refusal in the
// others comes from their one change.
TEST(CoordinatorWorkflows, AWorkflowStartsOnlyOnAQuietMacOutsideGuide) {
    const std::string permissionSentence =
        "Lanternfly needs Accessibility access to do that. Turn it on in System Settings \u203A Privacy & Security.";
    struct Case {
        const char* name;
        std::function<void(WorkflowDesk&)> before;
        std::optional<std::string> sentence;  // none: it starts
    };
    const std::vector<Case> cases = {
        {"quiet", [](WorkflowDesk&) {}, std::nullopt},
        {"a confirmation card",
         [](WorkflowDesk& d) { d.model->confirm.set(ToviUI::UIConfirm{.id = "c", .question = "Send it?"}); },
         finishFirst},
        {"a question", [](WorkflowDesk& d) { d.model->question.set("Which file?"); }, finishFirst},
        {"a task running", [](WorkflowDesk& d) { d.engine->running = true; }, finishFirst},
        {"an answer awaited", [](WorkflowDesk& d) { d.engine->awaiting = true; }, finishFirst},
        {"a request waiting",
         [](WorkflowDesk& d) {
             // A request that was accepted but whose task has not begun also counts as busy.
             // Entries pair the request's text with where it came from.
             d.coordinator->events().book().pendingOrigins.emplace_back("open notes", Coordinator::Source::typed);
         },
         finishFirst},
        {"a replay", [](WorkflowDesk& d) { d.model->replayingWorkflow.set(true); }, finishFirst},
        {"the companion", [](WorkflowDesk& d) { d.model->companionOpen.set(true); }, finishFirst},
        {"Guide",
         [](WorkflowDesk& d) {
             // Starts from a copy of the current settings, so autonomy is the only thing that
             // differs in the update.
             ToviSettings next = d.coordinator->settings();
             next.autonomy = ToviUI::UIAutonomy::guide;
             d.coordinator->settingsSide().update(next);
         },
         finishFirst},
        {"a recording already open", [](WorkflowDesk& d) { d.recording(); }, finishFirst},
        {"the screen locked",
         [](WorkflowDesk& d) { d.coordinator->machine().setScreenUnavailable("Stopped: the screen locked."); },
         "Stopped: the screen locked."},
        {"Accessibility missing", [](WorkflowDesk& d) { d.permissions.erase(ToviUI::UIPermissionKind::accessibility); },
         permissionSentence},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WorkflowDesk desk;
        c.before(desk);
        // Clears what the set-up may have put on show, so that the message compared below comes
        // from the attempt to start.
        desk.model->dismissMessage();
        const bool started = desk.actions().startWorkflowRecording();
        EXPECT_EQ(started, !c.sentence);
        if (c.sentence) {
            EXPECT_EQ(desk.model->notice(), c.sentence);
            EXPECT_EQ(desk.shownNotice(), c.sentence);
        } else {
            // An open recording without steps is an empty draft, while no recording is no draft at
            // all; the model keeps the two apart.
            ASSERT_TRUE(desk.model->workflowDraft());
            EXPECT_TRUE(desk.model->workflowDraft()->empty());
        }
    }
}

// Follows one recording through its life: two tasks recorded, saved, renamed, replayed, deleted.
// The first request comes before the recording and must run as an ordinary task that leaves
// nothing in it.
TEST(CoordinatorWorkflows, EachTaskWhileRecordingGoesIntoTheRecordingThenSavesUnderATrimmedName) {
    WorkflowDesk desk;
    // The fake engine calls this for each task it is asked to record, so every recorded task adds
    // exactly one "Open Notes" step.
    desk.engine->onRecord = [](WorkflowRecording& into) { (void)into.addReviewedStep(openNotes); };
    EXPECT_EQ(desk.handle("write a note"), "submitted");
    desk.pump();
    // The fake engine starts no task, so nothing takes its request off the waiting list.
    desk.coordinator->events().book().pendingOrigins.clear();
    // With the first request still on the waiting list this start would be refused, as in the "a
    // request waiting" case above.
    desk.recording();
    EXPECT_EQ(desk.handle("open safari"), "actions: 1");
    EXPECT_EQ(desk.handle("write another note"), "submitted");
    desk.pump();
    // One plain run from before the recording and two recorded tasks make three calls. They arrive
    // from other threads, so the test waits for the count before reading them.
    ASSERT_TRUE(desk.engine->waitForCalls(3));
    auto calls = desk.engine->calls();
    std::sort(calls.begin(), calls.end());  // each task runs on a thread of its own
    EXPECT_EQ(calls, (std::vector<std::string>{"record open safari (1 actions)", "record write another note",
                                               "run write a note"}));
    // The end of a task shows what it left in the recording.
    desk.coordinator->attachEngine()(ToviAgent::AgentEvent::taskFinished({.text = "write another note"}));
    // Lets the main queue deal with the finished task before the draft is read.
    desk.main.runUntilIdle();
    ASSERT_TRUE(desk.model->workflowDraft());
    // Two steps for two recorded tasks; the note written before the recording added none.
    EXPECT_EQ(summaries(*desk.model->workflowDraft()), (std::vector<std::string>{"Open Notes", "Open Notes"}));

    // Saving also needs a quiet desk, and the request left waiting would refuse it.
    desk.coordinator->events().book().pendingOrigins.clear();  // the fake engine starts no task
    // Trimming comes before the one-line rule: the newline at the end of this name is cut off and
    // the save succeeds, while the newline inside "Evening\nnotes" below is refused.
    EXPECT_TRUE(desk.actions().saveWorkflow("  Morning notes \n"));
    EXPECT_FALSE(desk.model->workflowDraft()) << "saving closes the recording";
    EXPECT_FALSE(desk.coordinator->workflows().recording());
    ASSERT_EQ(desk.model->workflows().size(), 1u);
    const auto saved = desk.model->workflows()[0];
    EXPECT_EQ(saved.name, "Morning notes");
    EXPECT_EQ(summaries(saved.steps), (std::vector<std::string>{"Open Notes", "Open Notes"}));
    // The store has to hold the trimmed name too, not just the list the window shows.
    EXPECT_EQ(desk.coordinator->workflows().store()->items()[0].name, "Morning notes");

    // Renamed, trimmed the same way; a name on two lines is refused.
    EXPECT_TRUE(desk.actions().renameWorkflow(saved.id, "\tEvening notes  "));
    EXPECT_EQ(desk.model->workflows()[0].name, "Evening notes");
    EXPECT_FALSE(desk.actions().renameWorkflow(saved.id, "Evening\nnotes"));
    EXPECT_EQ(desk.model->notice(), "Use a short name on one line and record at least one action.");
    // A well-formed name can still be refused for what it contains: an address in it counts as a
    // private detail and gets a sentence of its own.
    EXPECT_FALSE(desk.actions().renameWorkflow(saved.id, "Send to ann@example.com"));
    EXPECT_EQ(desk.model->notice(),
              "Check the workflow name and recorded labels. Remove private details before saving.");
    // An unknown id changes nothing; the name checked next is still the one from the last rename
    // that was accepted.
    EXPECT_FALSE(desk.actions().renameWorkflow("no such id", "Anything"));
    EXPECT_EQ(desk.model->workflows()[0].name, "Evening notes");

    // Replayed under its title, inputs by step index; replaying until the task returns.
    EXPECT_TRUE(desk.actions().runWorkflow(saved.id, {{1, "Hello"}, {-1, "dropped"}}));
    // The flag is up as soon as the replay is accepted, before any queue is pumped, so nothing
    // else can start between acceptance and the engine's first work.
    EXPECT_TRUE(desk.model->replayingWorkflow());
    EXPECT_EQ(desk.coordinator->pendingOrigins().back().first, "Workflow \u00B7 Evening notes");
    desk.pump();
    // The fourth call, after the three from the recording part.
    ASSERT_TRUE(desk.engine->waitForCalls(4));
    // The flag falls only once the engine's task has returned and that news has been pumped back,
    // so the desk is pumped on every try.
    ASSERT_TRUE(ToviTesting::eventually([&] {
        desk.pump();
        return !desk.model->replayingWorkflow();
    }));
    // The input under index -1 is dropped on the way, and the engine sees just the one for index
    // 1.
    EXPECT_EQ(desk.engine->calls().back(), "replay Evening notes 1=Hello");

    desk.coordinator->events().book().pendingOrigins.clear();
    desk.actions().deleteWorkflow(saved.id);
    EXPECT_TRUE(desk.model->workflows().empty());
    EXPECT_TRUE(desk.coordinator->workflows().store()->items().empty());
}

// Takes the reasons a save is refused one at a time: no recording, no steps, a running task, and a
// recording spoilt by a task that did not finish.
TEST(CoordinatorWorkflows, SavingNeedsAQuietMacAndARecordingWithoutAProblem) {
    WorkflowDesk desk;
    EXPECT_FALSE(desk.actions().saveWorkflow("Nothing open"));
    desk.recording();
    // The name is fine here; an empty recording gets the same sentence as a bad name, since that
    // sentence covers both.
    EXPECT_FALSE(desk.actions().saveWorkflow("No steps"));
    EXPECT_EQ(desk.model->notice(), "Use a short name on one line and record at least one action.");
    // From here the recording could be saved, so the refusal that follows is down to the running
    // task alone.
    ASSERT_TRUE(desk.coordinator->workflows().recording()->addReviewedStep(openNotes));
    desk.engine->running = true;
    // The refusal before left its sentence in the notice. Emptying it first lets the check below
    // prove that this refusal writes nothing.
    desk.model->notice.set(std::nullopt);
    EXPECT_FALSE(desk.actions().saveWorkflow("While a task runs"));
    EXPECT_FALSE(desk.model->notice()) << "refused without a word";
    desk.engine->running = false;

    // A task that did not finish spoils the recording until it is dropped.
    desk.coordinator->workflows().recording()->finished(ToviAgent::TaskState::stopped);
    // The recording was told directly that its task was stopped, so the model learns of the
    // problem only through this refresh.
    desk.coordinator->workflows().refresh();
    EXPECT_EQ(desk.model->workflowProblem(), WorkflowRecording::unfinished);
    // No task runs now and there is a step to save, so it is the problem itself that blocks the
    // save.
    EXPECT_FALSE(desk.actions().saveWorkflow("Spoilt"));
    // Dropping the recording clears the draft and the problem together, and nothing of it reaches
    // the saved workflows.
    desk.actions().discardWorkflowRecording();
    EXPECT_FALSE(desk.model->workflowDraft());
    EXPECT_FALSE(desk.model->workflowProblem());
    EXPECT_TRUE(desk.model->workflows().empty());
}

TEST(CoordinatorWorkflows, AChangeOfTaskControlsDropsTheRecording) {
    WorkflowDesk desk;
    desk.recording(1);
    ToviSettings next = desk.coordinator->settings();
    // Flipping the value makes this a real change whatever the default is.
    next.sounds = !next.sounds;
    desk.coordinator->settingsSide().update(next);
    EXPECT_TRUE(desk.coordinator->workflows().recording()) << "not a task control";
    // `next` still carries the flipped sounds, so this second update differs from the settings in
    // force by the task minutes alone.
    next.taskMinutes = 30;
    desk.coordinator->settingsSide().update(next);
    EXPECT_FALSE(desk.coordinator->workflows().recording());
    EXPECT_FALSE(desk.model->workflowDraft());
}

TEST(CoordinatorWorkflows, NoClinicalReviewStartsWhileRecording) {
    WorkflowDesk desk;
    desk.recording();
    EXPECT_EQ(desk.handle("Physician review: Ann Lee"),
              "blocked: Type the physician review in Lanternfly on this Mac after ending other tasks, recording, "
              "sharing and Guide.");
    desk.actions().discardWorkflowRecording();
    // The same words go through once the recording is dropped, which shows that the recording was
    // what blocked them.
    EXPECT_EQ(desk.handle("Physician review: Ann Lee"), "submitted");
}

// Gives a test a store whose file is written as bytes beforehand. That way it can hold workflows
// which saving or renaming through the coordinator would have refused.
class CoordinatorWorkflowFile : public ToviAgent::StoreTest::StoreFolderTest {
protected:
    // A store whose file holds `workflow`, as another version may have left it.
    std::shared_ptr<WorkflowStore> storeHolding(const RecordedWorkflow& workflow) {
        // The file is written before any store exists, so the folder has to be made here.
        ToviPlatform::Files::createFolder(dir);
        ToviAgent::StoreTest::writeAll(
            dir / WorkflowStore::fileName,
            ToviAgent::StoreFiles::encode(ToviAgent::StoreFiles::Fields::encodeList(std::vector{workflow})));
        // Made only after the file is in place, so that the store starts out with the workflow.
        return std::make_shared<WorkflowStore>(dir, true, clock);
    }
    // Moves only when a test moves it, so nothing here depends on the day the tests are run.
    ToviCore::ManualClock clock{0, ToviPlatform::Date{1767225600}};
};

TEST_F(CoordinatorWorkflowFile, AnUnsafeWorkflowIsRefusedBeforeAnyMessageGoes) {
    // The name carries an address yet the workflow is valid: validity does not cover private
    // details, which are checked separately when a replay is asked for.
    const auto unsafe =
        RecordedWorkflow::make("0B5E1B9A-3C41-4E7F-8D6A-2F9C7E1D4A33", "Write to ann@example.com", {openNotes});
    ASSERT_TRUE(unsafe.valid());
    WorkflowDesk desk(Desk::granted(), {.workflowStore = storeHolding(unsafe)});
    ASSERT_EQ(desk.model->workflows().size(), 1u) << "shown from the start";
    // An older notice is put up first, to show that the refusal replaces it.
    desk.model->notice.set("Earlier notice");
    EXPECT_FALSE(desk.actions().runWorkflow(unsafe.id, {}));
    const std::string sentence = "Check the name or record a new workflow. This one may contain private details.";
    EXPECT_EQ(desk.model->notice(), sentence);
    EXPECT_EQ(desk.shownNotice(), sentence);
    EXPECT_FALSE(desk.model->replayingWorkflow());
    EXPECT_TRUE(desk.coordinator->pendingOrigins().empty());
    // The engine is looked at only after a pump, so a replay that had been queued in spite of the
    // refusal would show up in its calls.
    desk.pump();
    EXPECT_TRUE(desk.engine->calls().empty());
}

TEST_F(CoordinatorWorkflowFile, AStoreWithAWarningShowsItAndRefusesARecording) {
    ToviPlatform::Files::createFolder(dir);
    // The same workflow goes into the list twice, so two entries share one id and the store
    // reports the file as invalid.
    const auto twice = RecordedWorkflow::make("0B5E1B9A-3C41-4E7F-8D6A-2F9C7E1D4A33", "Twice", {openNotes});
    ToviAgent::StoreTest::writeAll(
        dir / WorkflowStore::fileName,
        ToviAgent::StoreFiles::encode(ToviAgent::StoreFiles::Fields::encodeList(std::vector{twice, twice})));
    WorkflowDesk desk(Desk::granted(), {.workflowStore = std::make_shared<WorkflowStore>(dir, true, clock)});
    EXPECT_EQ(desk.model->workflowProblem(), WorkflowStore::invalidFile);
    // While the store has a warning no recording opens, even on an otherwise quiet desk with all
    // permissions granted.
    EXPECT_FALSE(desk.actions().startWorkflowRecording());
    EXPECT_FALSE(desk.model->workflowDraft());
}

// Saves one workflow normally, then makes every write fail. A failed save must keep the recording
// and a failed delete must keep the workflow, both on disk and in the window.
TEST_F(CoordinatorWorkflowFile, AFileThatCannotBeWrittenKeepsTheRecordingAndSaysSo) {
    WorkflowDesk desk(Desk::granted(), {.workflowStore = std::make_shared<WorkflowStore>(dir, true, clock)});
    desk.recording(1);
    ASSERT_TRUE(desk.actions().saveWorkflow("Kept"));
    const std::string id = desk.model->workflows().at(0).id;
    desk.recording(1);
    // Every write loses its temporary file before it is put in place.
    ToviPlatform::Files::setBeforeWriteHookForTesting(
        [](const ToviPlatform::Files::Path& temporary) { std::filesystem::remove(temporary); });
    EXPECT_FALSE(desk.actions().saveWorkflow("Lost"));
    EXPECT_EQ(desk.model->notice(),
              "Couldn\u2019t save this workflow. Check that Lanternfly can write to its data folder.");
    EXPECT_TRUE(desk.coordinator->workflows().recording()) << "the steps are still there to save";
    // Deleting has to write the file again without the workflow, so it fails under the same hook.
    desk.actions().deleteWorkflow(id);
    EXPECT_EQ(desk.model->notice(), "Couldn\u2019t remove that workflow from this Mac.");
    // The hook belongs to the whole process and would break the writes of later tests. The checks
    // since it was set are EXPECTs, so a failed one still reaches this line.
    ToviPlatform::Files::setBeforeWriteHookForTesting({});
    // A new store on the same folder reads what is really on disk: the first workflow, neither
    // deleted nor joined by "Lost".
    EXPECT_EQ(WorkflowStore(dir, true, clock).items().size(), 1u);
    ASSERT_EQ(desk.model->workflows().size(), 1u);
    EXPECT_EQ(desk.model->workflows()[0].name, "Kept");
}

// --- Pointing at a step -------------------------------------------------------------

// The coordinator over Calculator on the simulated desktop, its perceiver
// a live system's, the pointer on the key "7"; the countdown's seconds go
// by on the desk's work clock.
struct PointDesk : LiveDesk {
    PointDesk() : LiveDesk(ToviSim::Library::named("calculator")) {
        fillActions(*desk.coordinator);
        // Asks the simulated desktop for its frontmost app, so the front app given to the
        // coordinator is the very one the perceiver will look at.
        calculator = ToviAX::AX::appInfo(*ToviAX::AX::frontmostApp(true));
        // Tests stand in for a switch of app by changing or emptying `desk.front`.
        desk.front = calculator;
        const auto key = sim.element("calculator.key.7");
        sim.person().moveMouse(key->frame->center());
    }
    // This body runs before `live` is destroyed, so the coordinator is shut down while the
    // perceiver that pointing was given still exists. One test shuts down by itself first, so a
    // second shutdown has to do no harm.
    ~PointDesk() { desk.coordinator->shutdown(); }
    // Unlike the helper in WorkflowDesk this does not refresh the model: steps added here are in
    // the recording but not yet in the draft.
    void recording(std::size_t steps = 0) {
        ASSERT_TRUE(desk.model->actions().startWorkflowRecording());
        for (std::size_t i = 0; i < steps; ++i)
            ASSERT_TRUE(desk.coordinator->workflows().recording()->addReviewedStep(openNotes));
    }
    void point(int seconds = 3) {
        desk.coordinator->workflows().pointToStep(live.perceiver(), seconds, WorkflowSide::windowNumberAt);
    }
    // One second of the countdown.
    void second() {
        // The timer becomes due when the clock moves, but its work runs only when pumped, so both
        // are needed. A countdown of three seconds takes three calls.
        desk.serverClock->advance(1);
        desk.pump();
    }
    // Until the look's answer is in.
    bool looked() {
        // True once there is a review or pointing has ended without one, so callers still have to
        // check which it was. During the countdown neither holds, so let the seconds go by first.
        return ToviTesting::eventually([&] {
            desk.pump();
            return desk.model->workflowPointReview() || !desk.model->workflowPointActive();
        });
    }

    // Runs on the simulated desktop's clock, not on the `serverClock` that drives the countdown: a
    // second of counting does not move the perceiver's time.
    LiveSystem live{{.clock = clock, .sleeper = clock, .wall = clock, .readsPictures = false, .monitor = monitor}};
    ToviCore::AppInfo calculator;
};

TEST(CoordinatorWorkflowPoint, ACountdownThenTheControlUnderThePointerIsKept) {
    PointDesk d;
    auto& model = *d.desk.model;
    d.recording();
    d.point();
    EXPECT_TRUE(model.workflowPointActive());
    EXPECT_EQ(model.workflowPointMessage(), "Point at a control in Calculator \u00B7 3 s");
    d.second();
    EXPECT_EQ(model.workflowPointMessage(), "Point at a control in Calculator \u00B7 2 s");
    d.point();  // a second pointing while one runs does nothing
    EXPECT_EQ(model.workflowPointMessage(), "Point at a control in Calculator \u00B7 2 s");
    d.second();
    EXPECT_EQ(model.workflowPointMessage(), "Point at a control in Calculator \u00B7 1 s");
    // The third second ends the countdown and the look at the pointer begins. Its answer comes
    // later, hence the wait.
    d.second();
    ASSERT_TRUE(d.looked());
    ASSERT_TRUE(model.workflowPointReview()) << model.workflowPointMessage().value_or("");
    EXPECT_EQ(model.workflowPointReview()->summary, "Calculator \u00B7 Click button \u201C7\u201D");
    EXPECT_FALSE(model.workflowPointMessage());
    // Finding the control does not end the pointing: it stays active until the person keeps the
    // step.
    EXPECT_TRUE(model.workflowPointActive());

    model.actions().keepWorkflowPoint();
    EXPECT_FALSE(model.workflowPointActive());
    EXPECT_FALSE(model.workflowPointReview());
    ASSERT_TRUE(model.workflowDraft());
    EXPECT_EQ(summaries(*model.workflowDraft()),
              std::vector<std::string>{"Calculator \u00B7 Click button \u201C7\u201D"});
}

TEST(CoordinatorWorkflowPoint, AFullRecordingTakesNoPointedStep) {
    PointDesk d;
    // Forty-nine steps leave one free place under the limit of fifty, so pointing may still begin.
    d.recording(49);
    d.point(1);
    d.second();
    ASSERT_TRUE(d.looked());
    ASSERT_TRUE(d.desk.model->workflowPointReview());
    // The last place is taken while the pointed step is waiting for its review, so keeping that
    // step has to check the limit again.
    ASSERT_TRUE(d.desk.coordinator->workflows().recording()->addReviewedStep(openNotes));
    d.desk.model->actions().keepWorkflowPoint();
    EXPECT_EQ(d.desk.coordinator->workflows().recording()->snapshot().steps.size(), 50u);
    // The review closes although its step was not taken; otherwise the person would be left with a
    // card that cannot be kept.
    EXPECT_FALSE(d.desk.model->workflowPointReview());
    EXPECT_FALSE(d.desk.model->workflowPointActive());

    d.point(1);
    EXPECT_FALSE(d.desk.model->workflowPointActive()) << "fifty steps: no pointing at all";
    EXPECT_FALSE(d.desk.model->workflowPointMessage());
}

TEST(CoordinatorWorkflowPoint, PointingDoesNothingWhereItCannotTeachAStep) {
    // Changes a copy of the current settings and passes it through the normal update, with
    // whatever that update does to an open recording.
    const auto settings = [](PointDesk& d, auto change) {
        ToviSettings next = d.desk.coordinator->settings();
        change(next);
        d.desk.coordinator->settingsSide().update(next);
    };
    struct Case {
        const char* name;
        std::function<void(PointDesk&)> before;
    };
    const std::vector<Case> cases = {
        {"the main window hidden",
         [](PointDesk& d) {
             d.recording();
             d.desk.coordinator->app.isMainWindowShowing = [] { return false; };
         }},
        {"the demo provider",
         [&](PointDesk& d) {
             settings(d, [](ToviSettings& s) { s.provider = ToviUI::UIProvider::demo; });
             // Opened after the provider was changed, so a recording is there when pointing is
             // tried and the provider is what stops it.
             d.recording();
         }},
        // Going into Guide drops the recording, and none starts there.
        {"Guide",
         [&](PointDesk& d) {
             d.recording();
             settings(d, [](ToviSettings& s) { s.autonomy = ToviUI::UIAutonomy::guide; });
         }},
        {"Accessibility missing",
         [](PointDesk& d) {
             d.recording();
             // Taken away only after the recording is open, since a recording does not start
             // without this permission.
             d.desk.permissions.erase(ToviUI::UIPermissionKind::accessibility);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PointDesk d;
        c.before(d);
        d.point(1);
        EXPECT_FALSE(d.desk.model->workflowPointActive());
        EXPECT_FALSE(d.desk.model->workflowPointMessage());
        // Lets the one second pass, so that a countdown begun without showing itself would have
        // run out before the last check.
        d.second();
        EXPECT_FALSE(d.desk.model->workflowPointReview());
    }
}

TEST(CoordinatorWorkflowPoint, AnAppThatCannotBeRecordedIsNamedBeforeAnyCountdown) {
    for (const bool hidden : {false, true}) {
        SCOPED_TRACE(hidden ? "a hidden app" : "no app in front");
        PointDesk d;
        if (hidden) {
            ToviSettings next = d.desk.coordinator->settings();
            // This is Calculator's own bundle id, so the app in front becomes one the person has
            // hidden.
            next.hiddenApps = {"com.apple.calculator"};
            d.desk.coordinator->settingsSide().update(next);
        } else {
            d.desk.front.reset();
        }
        d.recording();
        d.point();
        // The refusal comes at once: there is a message to read, but no countdown is running
        // behind it.
        EXPECT_FALSE(d.desk.model->workflowPointActive());
        EXPECT_EQ(d.desk.model->workflowPointMessage(), "Choose a visible app outside Lanternfly and try again.");
    }
}

TEST(CoordinatorWorkflowPoint, AStopInTheCountdownEndsItSilentlyASwitchOfAppSaysSo) {
    PointDesk stopped;
    stopped.recording();
    stopped.point();
    stopped.second();
    stopped.desk.model->actions().stop();
    EXPECT_FALSE(stopped.desk.model->workflowPointActive());
    EXPECT_FALSE(stopped.desk.model->workflowPointMessage());
    // One of the three seconds was used before the stop, leaving two. Three more go past the end,
    // so a timer that had survived the stop would show itself.
    for (int i = 0; i < 3; ++i) stopped.second();
    EXPECT_FALSE(stopped.desk.model->workflowPointMessage());
    EXPECT_FALSE(stopped.desk.model->workflowPointReview());

    PointDesk switched;
    switched.recording();
    switched.point();
    switched.second();
    // The switch happens with two seconds left. The next second still counts down under
    // Calculator's name, because the apps are compared when the countdown ends.
    switched.desk.front = ToviCore::AppInfo{.name = "Finder", .bundleID = "com.apple.finder", .pid = 5};
    switched.second();
    EXPECT_EQ(switched.desk.model->workflowPointMessage(), "Point at a control in Calculator \u00B7 1 s");
    switched.second();
    EXPECT_FALSE(switched.desk.model->workflowPointActive());
    EXPECT_EQ(switched.desk.model->workflowPointMessage(), pointChanged);
}

TEST(CoordinatorWorkflowPoint, AShutdownWhileLookingLeavesNothingToShow) {
    PointDesk d;
    d.recording();
    d.point(1);
    // Does by hand what `second()` does with one pump, but runs each queue just once, so that the
    // shutdown comes while the look is still under way.
    d.desk.serverClock->advance(1);
    d.desk.main.runUntilIdle();
    for (const auto& work : d.desk.works) work->pump();
    d.desk.coordinator->shutdown();
    // Gives a late answer the chance to arrive; it must find nothing to update, and no job may be
    // left in flight.
    d.desk.pump();
    EXPECT_EQ(d.desk.coordinator->jobsInFlight(), 0u);
    EXPECT_FALSE(d.desk.model->workflowPointActive());
    EXPECT_FALSE(d.desk.model->workflowPointMessage());
    EXPECT_FALSE(d.desk.model->workflowPointReview());
}

TEST(CoordinatorWorkflowPoint, ThePointerOverNoSingleControlIsSaid) {
    PointDesk d;
    // The display shows the number and is no button or field that could be taught, so a look at
    // its centre finds no match.
    const auto display = d.sim.element("calculator.display");
    d.sim.person().moveMouse(display->frame->center());
    d.recording();
    d.point(1);
    d.second();
    // Here the wait ends through its second condition: pointing has stopped and there is no
    // review.
    ASSERT_TRUE(d.looked());
    EXPECT_FALSE(d.desk.model->workflowPointActive());
    EXPECT_EQ(d.desk.model->workflowPointMessage(),
              "No single safe control matched. Point to a visible, uniquely named button or field.");
}

TEST(CoordinatorWorkflowPoint, TheWindowAtAPointIsTheTopmostOnScreen) {
    PointDesk d;
    const auto calculator = d.sim.window("calculator.window");
    ASSERT_TRUE(calculator);
    const auto centre = calculator->frame.center();
    EXPECT_EQ(WorkflowSide::windowNumberAt({centre.x, centre.y}), static_cast<std::int64_t>(calculator->number));
    // With no desktop installed there is no window to find, and the answer is 0. `none` is
    // declared after `d` and so is destroyed first, which keeps it out of the shutdown in `d`'s
    // destructor.
    ToviPlatform::ScopedDesktop none(nullptr);
    EXPECT_EQ(WorkflowSide::windowNumberAt({centre.x, centre.y}), 0);
}

// --- Recorded from a real task, replayed through the gate -----------------------------

// The whole running system over Calculator, the person answering every card yes.
struct ReplayDesk {
    ReplayDesk() { fillActions(*round.coordinator); }
    void autonomy(ToviUI::UIAutonomy autonomy) {
        ToviSettings next = round.coordinator->settings();
        next.autonomy = autonomy;
        round.coordinator->settingsSide().update(next);
    }
    [[nodiscard]] ToviUI::AppActions actions() const { return round.model->actions(); }

    // Declared before `round`, whose initialiser takes it: members are initialised in the order of
    // declaration. The replay below uses five of the ten yeses, one for each key.
    std::shared_ptr<ScriptedPerson> person = std::make_shared<ScriptedPerson>(std::vector<std::string>(10, "y"));
    LiveRound round{scriptedModel(*libraryScript("calculator", "what is 12 times 7")), {}, "calculator", person};
};

TEST(CoordinatorWorkflowReplay, RecordedFromATaskRenamedAndReplayedWithEveryStepPutToThePerson) {
    ReplayDesk d;
    auto& model = *d.round.model;
    ASSERT_TRUE(d.actions().startWorkflowRecording());
    const auto recorded = d.round.ask("what is 12 times 7");
    ASSERT_TRUE(recorded);
    ASSERT_EQ(recorded->state, ToviAgent::TaskState::done) << recorded->reply;
    // The task has returned, but the draft follows only when the main queue has run.
    d.round.main.runUntilIdle();
    ASSERT_TRUE(model.workflowDraft());
    // "12 times 7" as the task presses it: two digits, the sign, a digit and equals. These five
    // keys give both the expected steps and the number of questions in the replay.
    const std::vector<std::string> keys{"1", "2", "\u00D7", "7", "="};
    std::vector<std::string> clicks;
    for (const auto& key : keys) clicks.push_back("Calculator \u00B7 Click button \u201C" + key + "\u201D");
    EXPECT_EQ(summaries(*model.workflowDraft()), clicks);

    ASSERT_TRUE(d.actions().saveWorkflow(" Twelve times seven\n"));
    ASSERT_EQ(model.workflows().size(), 1u);
    const std::string id = model.workflows()[0].id;
    ASSERT_TRUE(d.actions().renameWorkflow(id, "Times seven"));
    // Opens a second store on the round's own folder, so the new name is read from disk and not
    // from the model.
    EXPECT_EQ(WorkflowStore(d.round.home.path() / "Tovi", true, d.round.time).items().at(0).name, "Times seven")
        << "kept in the store folder";

    // In Guide a replay is refused before it starts.
    d.autonomy(ToviUI::UIAutonomy::guide);
    EXPECT_FALSE(d.actions().runWorkflow(id, {}));
    EXPECT_EQ(model.notice(), finishFirst);

    // Under Review every replayed step is put to the person first.
    d.autonomy(ToviUI::UIAutonomy::review);
    // Counted beforehand because the person may already have been asked during the recorded task;
    // only the difference belongs to the replay.
    const auto askedBefore = d.person->asked().size();
    ASSERT_TRUE(d.actions().runWorkflow(id, {}));
    EXPECT_TRUE(model.replayingWorkflow());
    const auto replayed = d.round.taskReturned();
    ASSERT_TRUE(replayed);
    EXPECT_EQ(replayed->text, "Workflow \u00B7 Times seven");
    EXPECT_EQ(replayed->state, ToviAgent::TaskState::done) << replayed->reply;
    EXPECT_EQ(d.person->asked().size() - askedBefore, keys.size());
    // The replaying flag is taken down on the main queue, after the task's record has come back.
    d.round.main.runUntilIdle();
    EXPECT_FALSE(model.replayingWorkflow());
    const auto display = d.round.sim.element("calculator.display");
    // Stops the test unless the display has a value and that value is text, since the next line
    // dereferences both.
    ASSERT_TRUE(display && display->value && display->value->as<std::string>());
    EXPECT_EQ(*display->value->as<std::string>(), "84") << "the keys pressed again";
}

}  // namespace
}  // namespace ToviKit
