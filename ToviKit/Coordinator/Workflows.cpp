// Recorded workflows on the coordinator's side: a recording opened, fed by
// the tasks the person runs and by steps taught by pointing, then saved,
// renamed, deleted and replayed, each change published to the window. Main
// thread only; the pointing look runs on one of the coordinator's threads.
#include <algorithm>

#include "ToviAct/Core/Desktop.h"
#include "ToviAgent/Routes/RouteNotes.h"
#include "ToviKit/Assembly/RunningSystem.h"
#include "ToviKit/Coordinator/Coordinator.h"
#include "ToviKit/LiveSystem/LiveSystem.h"
#include "ToviKit/Settings/SettingsMapping.h"
#include "ToviPlatform/Data/Crypto.h"
#include "ToviPlatform/Text/AssistantName.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviKit {

namespace {

namespace Text = ToviPlatform::Text;
using ToviAgent::RecordedWorkflow;
using ToviAgent::WorkflowStep;
using ToviAgent::WorkflowStore;

constexpr const char* finishFirst =
    "Finish the current task or sharing session and leave Guide before starting a workflow.";
constexpr const char* invalidWorkflow = "Use a short name on one line and record at least one action.";
constexpr const char* privateWorkflow =
    "Check the workflow name and recorded labels. Remove private details before saving.";
// storeWorkflow() fills in the name marker before it shows this text. Messages shown without
// AssistantName::named(), such as removeFailed, must not contain the marker.
constexpr const char* saveFailed = "Couldn\u2019t save this workflow. Check that @NAME@ can write to its data folder.";
constexpr const char* removeFailed = "Couldn\u2019t remove that workflow from this Mac.";
constexpr const char* replayPrivate = "Check the name or record a new workflow. This one may contain private details.";
constexpr const char* chooseApp = "Choose a visible app outside @NAME@ and try again.";
constexpr const char* pointChanged = "The selected app or permissions changed. Try again.";
constexpr const char* noControl = "No single safe control matched. Point to a visible, uniquely named button or field.";

// Length of the countdown, which shows 5 s down to 1 s and then takes the look.
constexpr int pointSeconds = 5;
constexpr std::size_t maxRecordedSteps = ToviAgent::RecordedWorkflow::maxSteps;

// The window gets only the summary and the input label; the rest of a step stays on this side.
ToviUI::UIWorkflowStep uiStep(const WorkflowStep& step) {
    return {.summary = step.summary(), .inputLabel = step.inputLabel()};
}

std::vector<ToviUI::UIWorkflowStep> uiSteps(const std::vector<WorkflowStep>& steps) {
    std::vector<ToviUI::UIWorkflowStep> out;
    out.reserve(steps.size());
    for (const auto& step : steps) out.push_back(uiStep(step));
    return out;
}

}  // namespace

// MARK: - The window's actions

void Coordinator::installWorkflowActions(ToviUI::AppActions& actions) {
    // The window keeps these actions, so they hold the coordinator weakly and do not extend its
    // life.
    std::weak_ptr<Coordinator> weak = weak_from_this();
    // The coordinator while it lives and is not shut down.
    const auto alive = [weak]() -> std::shared_ptr<Coordinator> {
        auto self = weak.lock();
        // A coordinator that is shut down counts as gone: a late click does nothing, and the
        // actions that return a bool answer false.
        return self && !self->shutDown_ ? self : nullptr;
    };
    actions.startWorkflowRecording = [alive] {
        const auto self = alive();
        return self && self->startWorkflowRecording();
    };
    actions.pointToWorkflowStep = [alive] {
        const auto self = alive();
        if (!self || !self->deps_.live) return;
        // The perceiver, the countdown and the window finder are passed in, so the pointing itself
        // does not depend on the live system.
        self->pointToWorkflowStep(self->deps_.live->perceiver(), pointSeconds, windowNumberAt);
    };
    actions.cancelWorkflowPoint = [alive] {
        if (const auto self = alive()) self->cancelWorkflowPoint();
    };
    actions.keepWorkflowPoint = [alive] {
        if (const auto self = alive()) self->keepWorkflowPoint();
    };
    actions.discardWorkflowRecording = [alive] {
        if (const auto self = alive()) self->discardWorkflowRecording();
    };
    actions.saveWorkflow = [alive](const std::string& name) {
        const auto self = alive();
        return self && self->saveWorkflow(name);
    };
    actions.renameWorkflow = [alive](const std::string& id, const std::string& name) {
        const auto self = alive();
        return self && self->renameWorkflow(id, name);
    };
    actions.deleteWorkflow = [alive](const std::string& id) {
        if (const auto self = alive()) self->deleteWorkflow(id);
    };
    actions.runWorkflow = [alive](const std::string& id, const std::map<int, std::string>& inputs) {
        const auto self = alive();
        return self && self->runWorkflow(id, inputs);
    };
}

// MARK: - What the window shows

void Coordinator::refreshWorkflows() {
    const auto& store = *deps_.workflowStore;
    const auto warning = store.warning();
    // An open recording without steps publishes an empty draft, while no recording publishes none,
    // so the window can tell the two apart.
    if (recording_) {
        auto snapshot = recording_->snapshot();
        model_->workflowDraft.set(uiSteps(snapshot.steps));
        // The recording's own problem is shown ahead of the store's warning, which appears only if
        // the recording has none.
        model_->workflowProblem.set(snapshot.problem ? snapshot.problem : warning);
    } else {
        model_->workflowDraft.set(std::nullopt);
        model_->workflowProblem.set(warning);
    }
    std::vector<ToviUI::UIWorkflow> shown;
    for (const auto& workflow : store.items())
        shown.push_back({.id = workflow.id, .name = workflow.name, .steps = uiSteps(workflow.steps)});
    model_->workflows.set(std::move(shown));
}

// MARK: - When work may start

bool Coordinator::gateSharing() const { return system_ && system_->gate().sharing(); }

// True only if no sign of work is left, queued work included. runWorkflow() adds to pendingOrigins
// before the engine starts, so a second start in that gap is refused.
bool Coordinator::workflowIdle() const {
    return !engineRunning() && !engineAwaitingAnswer() && !model_->isRunning() &&
           events_->book().pendingOrigins.empty() && !model_->replayingWorkflow() && !model_->question() &&
           !model_->confirm();
}

// The stricter test for starting something. Renaming, deleting and saving ask only workflowIdle(),
// so they still work in Guide or with the screen unavailable.
bool Coordinator::workflowReady() {
    if (!workflowIdle() || recording_ || gateSharing() || model_->companionOpen() ||
        settings_.autonomy == ToviUI::UIAutonomy::guide) {
        showNotice(finishFirst);
        return false;
    }
    if (screenUnavailable_) {
        showNotice(*screenUnavailable_);
        return false;
    }
    return !blockReason(Source::typed);
}

// Asked again at the start, at the look, after the look and when the step is kept, because a task,
// a permission or the recording may change between them.
bool Coordinator::canPointToStep() const {
    if (!recording_) return false;
    const auto snapshot = recording_->snapshot();
    // Checked before the person points, so nobody points at a step for which the recording has no
    // room.
    if (snapshot.problem || snapshot.steps.size() >= maxRecordedSteps) return false;
    const auto permissions =
        deps_.permissions ? deps_.permissions() : std::map<ToviUI::UIPermissionKind, ToviUI::UIPermissionState>{};
    return workflowIdle() && !screenUnavailable_ && !model_->companionOpen() && !gateSharing() &&
           settings_.autonomy != ToviUI::UIAutonomy::guide && settings_.provider != ToviUI::UIProvider::demo &&
           isMainWindowShowing() && granted(permissions, ToviUI::UIPermissionKind::accessibility);
}

// MARK: - The recording

bool Coordinator::startWorkflowRecording() {
    // A store with a warning refuses a new recording at once, before steps are collected that
    // might not be saved. refreshWorkflows() publishes that warning.
    if (!workflowReady() || deps_.workflowStore->warning()) return false;
    // Shared, because tasks made by taskRun() keep their own hold on it and write to it while they
    // run.
    recording_ = std::make_shared<ToviAgent::WorkflowRecording>();
    refreshWorkflows();
    return true;
}

void Coordinator::discardWorkflowRecording() {
    if (!recording_) return;
    // Pointing ends before the recording goes, so no countdown or review is left over for a
    // recording that no longer exists.
    cancelWorkflowPoint();
    // Drops only the coordinator's share. A task already queued may go on writing to its own
    // share, which is no longer shown.
    recording_.reset();
    refreshWorkflows();
}

// Chooses how a task will run at the moment it is made, not when its turn comes. A recording
// opened later does not pick up tasks that are already queued.
std::function<ToviAgent::TaskRecord(EngineDriving&)> Coordinator::taskRun(
    const std::string& text, bool addressed, std::optional<ToviAgent::AgentEngine::Instant> instant) {
    // Recording wins over the instant shortcut. The instant is passed along, so the recording sees
    // this request as well.
    if (recording_)
        return [text, addressed, instant = std::move(instant), into = recording_](EngineDriving& engine) {
            return engine.recordRequest(text, addressed, instant, into);
        };
    // With ready actions the words serve as the title, and the final `true` is the hand-over flag
    // of runActions().
    if (instant)
        return [text, instant = std::move(*instant)](EngineDriving& engine) {
            return engine.runActions(instant.actions, text, instant.reply, true);
        };
    return [text, addressed](EngineDriving& engine) { return engine.run(text, addressed); };
}

// Wraps a run so that it uses its own model. The engine gets that model before the run and the
// chosen one after it; if none is chosen, the run's own model stays in place.
std::function<ToviAgent::TaskRecord(EngineDriving&)> Coordinator::playedBy(
    std::shared_ptr<ToviCore::ModelBackend> own, std::function<ToviAgent::TaskRecord(EngineDriving&)> run) const {
    return [own = std::move(own), run = std::move(run), chosen = chosenModel_](EngineDriving& engine) {
        engine.swap(own);
        auto record = run(engine);
        // Under the choice's lock, so a model chosen meanwhile is the one that stays.
        chosen->modify([&](const std::shared_ptr<ToviCore::ModelBackend>& model) {
            if (model) engine.swap(model);
        });
        return record;
    };
}

// MARK: - Saved workflows

bool Coordinator::storeWorkflow(const RecordedWorkflow& workflow) {
    // The checks run in order and the first failure names the problem, so the store is written
    // only after the workflow passed both tests. The caller gets false and the person one notice.
    const char* problem = nullptr;
    if (!workflow.valid())
        problem = invalidWorkflow;
    else if (!workflow.safeToSave())
        problem = privateWorkflow;
    else if (deps_.workflowStore->save(workflow) != WorkflowStore::Outcome::saved)
        problem = saveFailed;
    if (problem) {
        showNotice(ToviPlatform::AssistantName::named(problem));
        return false;
    }
    refreshWorkflows();
    return true;
}

bool Coordinator::saveWorkflow(const std::string& name) {
    // An open pointing has to be kept or cancelled first, since saving ends the recording it
    // belongs to.
    if (!workflowIdle() || model_->workflowPointActive() || !recording_) return false;
    auto snapshot = recording_->snapshot();
    if (snapshot.problem) return false;
    // A recording is saved under a newly made id, whereas a rename below keeps the id it found.
    const auto workflow =
        RecordedWorkflow::make(Text::uppercased(ToviPlatform::Crypto::uuid()), name, std::move(snapshot.steps));
    // A failed save leaves the recording open, so the person can try another name without
    // recording again.
    if (!storeWorkflow(workflow)) return false;
    discardWorkflowRecording();
    return true;
}

bool Coordinator::renameWorkflow(const std::string& id, const std::string& name) {
    if (!workflowIdle()) return false;
    const auto items = deps_.workflowStore->items();
    const auto found = std::find_if(items.begin(), items.end(), [&](const auto& item) { return item.id == id; });
    if (found == items.end()) return false;
    // The same steps go through storeWorkflow() under the new name, so a rename meets the same
    // checks as a first save.
    return storeWorkflow(RecordedWorkflow::make(found->id, name, found->steps));
}

void Coordinator::deleteWorkflow(const std::string& id) {
    if (!workflowIdle()) return;
    // The store reports a successful removal with the same `saved` outcome as a successful save.
    if (deps_.workflowStore->remove(id) != WorkflowStore::Outcome::saved) {
        showNotice(removeFailed);
        return;
    }
    refreshWorkflows();
}

bool Coordinator::runWorkflow(const std::string& id, const std::map<int, std::string>& inputs) {
    if (!workflowReady()) return false;
    const auto items = deps_.workflowStore->items();
    const auto found = std::find_if(items.begin(), items.end(), [&](const auto& item) { return item.id == id; });
    if (found == items.end()) return false;
    // Tested again before the replay and not only on saving, so an item that entered the store
    // some other way is held to the same rule.
    if (!found->safeToSave()) {
        showNotice(replayPrivate);
        return false;
    }
    const std::string title = ToviAgent::RouteNotes::replayTitle(found->name);
    model_->dismissMessage();
    model_->notice.set(std::nullopt);
    // Set before the task is queued, so workflowIdle() turns false at once. The callback below
    // clears it whichever result it is given.
    model_->replayingWorkflow.set(true);
    // Uses the same title that acceptTask() gets below; keep the two alike when changing either.
    events_->book().pendingOrigins.emplace_back(title, Source::typed);
    // Negative indexes are left out, because the cast to an unsigned type would turn -1 into a
    // huge step number. Inputs {-1: "a", 2: "b"} become {2: "b"}.
    std::map<std::size_t, std::string> texts;
    for (const auto& [index, text] : inputs)
        if (index >= 0) texts.emplace(static_cast<std::size_t>(index), text);
    std::weak_ptr<Coordinator> weak = weak_from_this();
    queue(
        acceptTask(title, false),
        [workflow = *found, texts = std::move(texts)](EngineDriving& engine) { return engine.replay(workflow, texts); },
        [weak](bool) {
            if (const auto self = weak.lock()) self->model_->replayingWorkflow.set(false);
        });
    return true;
}

// MARK: - Pointing at a step

void Coordinator::cancelWorkflowPoint() {
    // Cancelling the token ends a running countdown and makes a look already under way drop its
    // result. This may be called with no pointing open.
    if (const auto token = std::exchange(workflowPointTask_, nullptr)) (void)token->cancel("pointing ended");
    workflowPointStep_.reset();
    model_->workflowPointActive.set(false);
    // Clears the message too, so callers that want to explain why pointing ended must set theirs
    // after this call.
    model_->workflowPointMessage.set(std::nullopt);
    model_->workflowPointReview.set(std::nullopt);
}

void Coordinator::pointToWorkflowStep(std::shared_ptr<ToviCore::Perceiver> perceiver, int seconds,
                                      WindowFinder windowAt) {
    if (model_->workflowPointActive() || !canPointToStep() || !perceiver || shutDown_) return;
    const auto target = deps_.frontApp();
    // An app that is unknown, has no bundle id or is on the excluded list is turned down before
    // the countdown, with a message in the pointing view and not a notice.
    if (!target || !target->bundleID || target->bundleID->empty() ||
        SettingsMapping::excludedBundleIDs(settings_).count(*target->bundleID) > 0) {
        model_->workflowPointMessage.set(ToviPlatform::AssistantName::named(chooseApp));
        return;
    }
    // Made at the first pointing and then reused; each pointing brings its own token.
    if (!pointWork_) pointWork_ = makeWork();
    workflowPointTask_ = ToviCore::CancelToken::make();
    model_->workflowPointActive.set(true);
    pointCountdown(
        {
            .target = *target,
            .generation = stopGeneration_->get(),
            .token = workflowPointTask_,
            .perceiver = std::move(perceiver),
            .windowAt = std::move(windowAt),
        },
        seconds);
}

// Compares the present with what was true at the start. Escape raises the stop generation, so a
// stop ends the pointing even if the same app is still in front.
bool Coordinator::stillPointing(const Pointing& pointing) const {
    return canPointToStep() && stopGeneration_->get() == pointing.generation && deps_.frontApp() == pointing.target;
}

void Coordinator::pointCountdown(Pointing pointing, int left) {
    // With 5 to begin with, the calls show 5, 4, 3, 2 and 1 s, and the call with 0 takes the look.
    if (left <= 0) return pointLook(std::move(pointing));
    model_->workflowPointMessage.set("Point at a control in " + pointing.target.name + " \u00B7 " +
                                     std::to_string(left) + " s");
    std::weak_ptr<Coordinator> weak = weak_from_this();
    // Copied out first, because the next call also moves `pointing` into its closure, and the
    // order in which arguments are evaluated is not fixed.
    const auto token = pointing.token;
    pointWork_->after(1, token, [weak, pointing = std::move(pointing), left](bool elapsed) mutable {
        const auto self = weak.lock();
        // A wait that was cut short ends here. The token is tested as well, for a cancel that came
        // after the wait had run out but before this callback.
        if (!elapsed || !self || self->shutDown_ || pointing.token->isCancelled()) return;
        self->pointCountdown(std::move(pointing), left - 1);
    });
}

void Coordinator::pointLook(Pointing pointing) {
    if (!stillPointing(pointing)) {
        // Cancel first, then the message, since cancelling clears it.
        cancelWorkflowPoint();
        model_->workflowPointMessage.set(pointChanged);
        return;
    }
    model_->workflowPointMessage.set("Checking the control in " + pointing.target.name + "\u2026");
    // Elements only, no picture: the control under the pointer is read from the app.
    const auto perceiver = pointing.perceiver;
    // The closure that looks holds only its own copy of the perceiver, because `pointing` is moved
    // into the second closure within the same call.
    offMain<ToviCore::Observation>([perceiver] { return perceiver->observe(ToviCore::ObserveOptions::elementsOnly()); },
                                   [pointing = std::move(pointing)](Coordinator& self, ToviCore::Observation look) {
                                       self.pointLooked(pointing, look);
                                   });
}

void Coordinator::pointLooked(const Pointing& pointing, const ToviCore::Observation& look) {
    // Whoever cancelled has already reset the pointing state, and a new pointing may have begun,
    // so this result must change nothing.
    if (pointing.token->isCancelled()) return;
    std::optional<WorkflowStep> step;
    // The look takes time, so the app, the generation and the permissions are tested once more
    // before its result is used.
    if (stillPointing(pointing) && look.cursor) {
        // The cursor is given in the coordinates of the look, while the window finder expects
        // global ones.
        const ToviCore::Point at = look.map.toGlobal(*look.cursor);
        const auto front =
            std::find_if(look.windows.begin(), look.windows.end(), [](const auto& window) { return window.front; });
        // The window under the pointer has to be the front window of the look. Otherwise something
        // else covers that spot, and the control read there is not the one the person sees.
        if (front != look.windows.end() && pointing.windowAt(at) == static_cast<std::int64_t>(front->windowID))
            step = WorkflowStep::pointing(look, pointing.target);
    }
    if (!step) {
        cancelWorkflowPoint();
        model_->workflowPointMessage.set(noControl);
        return;
    }
    model_->workflowPointMessage.set(std::nullopt);
    // The step is only offered here. workflowPointActive stays true until it is kept or cancelled,
    // which also holds back saveWorkflow() and a second pointing.
    model_->workflowPointReview.set(uiStep(*step));
    workflowPointStep_ = std::move(step);
}

void Coordinator::keepWorkflowPoint() {
    // Conditions may have changed during the review, so they are tested again, and the recording
    // itself can still refuse the step. Pointing ends in both cases, but only an added step
    // refreshes the draft.
    if (workflowPointStep_ && canPointToStep() && recording_ && recording_->addReviewedStep(*workflowPointStep_)) {
        cancelWorkflowPoint();
        refreshWorkflows();
        return;
    }
    cancelWorkflowPoint();
}

// Returns the number of the window that would take a click at this point, or 0 if there is none or
// no display is present. The first row that passes is the answer, which relies on the rows running
// from front to back.
std::int64_t Coordinator::windowNumberAt(ToviCore::Point point) {
    if (ToviAct::Desktop::displays().empty()) return 0;
    const auto rows = ToviAct::Desktop::readWindows();
    const auto passThrough = ToviAct::Desktop::passThroughPIDs(rows);
    for (const auto& row : rows) {
        // Written as a negated comparison so that a size that is not a number is skipped along
        // with empty and negative ones.
        if (!(row.bounds.w > 0) || !(row.bounds.h > 0) || !row.bounds.contains(point.x, point.y)) continue;
        // Clear windows and the window server's and the Dock's overlays take no clicks.
        if (row.alpha <= 0 || (row.layer != 0 && passThrough.count(row.pid) > 0)) continue;
        return row.id;
    }
    return 0;
}

}  // namespace ToviKit
