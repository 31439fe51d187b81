#include <algorithm>

#include "ToviAct/Core/Desktop.h"
#include "ToviKit/Workflows/WorkflowSide.h"
#include "ToviPlatform/Data/Crypto.h"
#include "ToviPlatform/Text/AssistantName.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviKit {

namespace {

namespace Text = ToviPlatform::Text;
using ToviAgent::RecordedWorkflow;
using ToviAgent::WorkflowStep;
using ToviAgent::WorkflowStore;

constexpr const char* invalidWorkflow = "Use a short name on one line and record at least one action.";
constexpr const char* privateWorkflow =
    "Check the workflow name and recorded labels. Remove private details before saving.";
constexpr const char* saveFailed = "Couldn\u2019t save this workflow. Check that @NAME@ can write to its data folder.";
constexpr const char* removeFailed = "Couldn\u2019t remove that workflow from this Mac.";
constexpr const char* replayPrivate = "Check the name or record a new workflow. This one may contain private details.";
constexpr const char* chooseApp = "Choose a visible app outside @NAME@ and try again.";
constexpr const char* pointChanged = "The selected app or permissions changed. Try again.";
constexpr const char* noControl = "No single safe control matched. Point to a visible, uniquely named button or field.";

constexpr int pointSeconds = 5;
constexpr std::size_t maxRecordedSteps = ToviAgent::RecordedWorkflow::maxSteps;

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

std::shared_ptr<WorkflowSide> WorkflowSide::make(Parts parts) {
    return std::shared_ptr<WorkflowSide>(new WorkflowSide(std::move(parts)));
}

void WorkflowSide::installActions(ToviUI::AppActions& actions) {
    std::weak_ptr<WorkflowSide> weak = weak_from_this();
    // The side while it lives and is not shut down.
    const auto alive = [weak]() -> std::shared_ptr<WorkflowSide> {
        auto self = weak.lock();
        return self && self->open_ ? self : nullptr;
    };
    actions.startWorkflowRecording = [alive] {
        const auto self = alive();
        return self && self->startRecording();
    };
    actions.pointToWorkflowStep = [alive] {
        const auto self = alive();
        if (!self) return;
        if (auto perceiver = self->parts_.perceiver ? self->parts_.perceiver() : nullptr)
            self->pointToStep(std::move(perceiver), pointSeconds, windowNumberAt);
    };
    actions.cancelWorkflowPoint = [alive] {
        if (const auto self = alive()) self->cancelPoint();
    };
    actions.keepWorkflowPoint = [alive] {
        if (const auto self = alive()) self->keepPoint();
    };
    actions.discardWorkflowRecording = [alive] {
        if (const auto self = alive()) self->discardRecording();
    };
    actions.saveWorkflow = [alive](const std::string& name) {
        const auto self = alive();
        return self && self->save(name);
    };
    actions.renameWorkflow = [alive](const std::string& id, const std::string& name) {
        const auto self = alive();
        return self && self->rename(id, name);
    };
    actions.deleteWorkflow = [alive](const std::string& id) {
        if (const auto self = alive()) self->remove(id);
    };
    actions.runWorkflow = [alive](const std::string& id, const std::map<int, std::string>& inputs) {
        const auto self = alive();
        return self && self->run(id, inputs);
    };
}

// MARK: - What the window shows

void WorkflowSide::refresh() {
    const auto& store = *parts_.store;
    const auto warning = store.warning();
    if (recording_) {
        auto snapshot = recording_->snapshot();
        parts_.model->workflowDraft.set(uiSteps(snapshot.steps));
        parts_.model->workflowProblem.set(snapshot.problem ? snapshot.problem : warning);
    } else {
        parts_.model->workflowDraft.set(std::nullopt);
        parts_.model->workflowProblem.set(warning);
    }
    std::vector<ToviUI::UIWorkflow> shown;
    for (const auto& workflow : store.items())
        shown.push_back({.id = workflow.id, .name = workflow.name, .steps = uiSteps(workflow.steps)});
    parts_.model->workflows.set(std::move(shown));
}

// MARK: - When work may start

bool WorkflowSide::canPointToStep() const {
    if (!recording_) return false;
    const auto snapshot = recording_->snapshot();
    if (snapshot.problem || snapshot.steps.size() >= maxRecordedSteps) return false;
    return parts_.mayPoint();
}

// MARK: - The recording

bool WorkflowSide::startRecording() {
    if (!parts_.ready() || parts_.store->warning()) return false;
    recording_ = std::make_shared<ToviAgent::WorkflowRecording>();
    refresh();
    return true;
}

void WorkflowSide::discardRecording() {
    if (!recording_) return;
    cancelPoint();
    recording_.reset();
    refresh();
}

// MARK: - Saved workflows

bool WorkflowSide::storeWorkflow(const RecordedWorkflow& workflow) {
    const char* problem = nullptr;
    if (!workflow.valid())
        problem = invalidWorkflow;
    else if (!workflow.safeToSave())
        problem = privateWorkflow;
    else if (parts_.store->save(workflow) != WorkflowStore::Outcome::saved)
        problem = saveFailed;
    if (problem) {
        parts_.notice(ToviPlatform::AssistantName::named(problem));
        return false;
    }
    refresh();
    return true;
}

bool WorkflowSide::save(const std::string& name) {
    if (!parts_.idle() || parts_.model->workflowPointActive() || !recording_) return false;
    auto snapshot = recording_->snapshot();
    if (snapshot.problem) return false;
    const auto workflow =
        RecordedWorkflow::make(Text::uppercased(ToviPlatform::Crypto::uuid()), name, std::move(snapshot.steps));
    if (!storeWorkflow(workflow)) return false;
    discardRecording();
    return true;
}

bool WorkflowSide::rename(const std::string& id, const std::string& name) {
    if (!parts_.idle()) return false;
    const auto items = parts_.store->items();
    const auto found = std::find_if(items.begin(), items.end(), [&](const auto& item) { return item.id == id; });
    if (found == items.end()) return false;
    return storeWorkflow(RecordedWorkflow::make(found->id, name, found->steps));
}

void WorkflowSide::remove(const std::string& id) {
    if (!parts_.idle()) return;
    if (parts_.store->remove(id) != WorkflowStore::Outcome::saved) {
        parts_.notice(removeFailed);
        return;
    }
    refresh();
}

bool WorkflowSide::run(const std::string& id, const std::map<int, std::string>& inputs) {
    if (!parts_.ready()) return false;
    const auto items = parts_.store->items();
    const auto found = std::find_if(items.begin(), items.end(), [&](const auto& item) { return item.id == id; });
    if (found == items.end()) return false;
    if (!found->safeToSave()) {
        parts_.notice(replayPrivate);
        return false;
    }
    std::map<std::size_t, std::string> texts;
    for (const auto& [index, text] : inputs)
        if (index >= 0) texts.emplace(static_cast<std::size_t>(index), text);
    parts_.replay(*found, std::move(texts));
    return true;
}

// MARK: - Pointing at a step

void WorkflowSide::cancelPoint() {
    if (const auto token = std::exchange(pointTask_, nullptr)) (void)token->cancel("pointing ended");
    pointStep_.reset();
    parts_.model->workflowPointActive.set(false);
    parts_.model->workflowPointMessage.set(std::nullopt);
    parts_.model->workflowPointReview.set(std::nullopt);
}

void WorkflowSide::pointToStep(std::shared_ptr<ToviCore::Perceiver> perceiver, int seconds, WindowFinder windowAt) {
    if (parts_.model->workflowPointActive() || !canPointToStep() || !perceiver || !open_) return;
    const auto target = parts_.frontApp();
    if (!target || !target->bundleID || target->bundleID->empty() || parts_.excluded(*target->bundleID)) {
        parts_.model->workflowPointMessage.set(ToviPlatform::AssistantName::named(chooseApp));
        return;
    }
    if (!pointWork_) pointWork_ = parts_.makeWork();
    pointTask_ = ToviCore::CancelToken::make();
    parts_.model->workflowPointActive.set(true);
    pointCountdown(
        {
            .target = *target,
            .generation = parts_.stopGeneration(),
            .token = pointTask_,
            .perceiver = std::move(perceiver),
            .windowAt = std::move(windowAt),
        },
        seconds);
}

bool WorkflowSide::stillPointing(const Pointing& pointing) const {
    return canPointToStep() && parts_.stopGeneration() == pointing.generation && parts_.frontApp() == pointing.target;
}

void WorkflowSide::pointCountdown(Pointing pointing, int left) {
    if (left <= 0) return pointLook(std::move(pointing));
    parts_.model->workflowPointMessage.set("Point at a control in " + pointing.target.name + " \u00B7 " +
                                           std::to_string(left) + " s");
    std::weak_ptr<WorkflowSide> weak = weak_from_this();
    const auto token = pointing.token;
    pointWork_->after(1, token, [weak, pointing = std::move(pointing), left](bool elapsed) mutable {
        const auto self = weak.lock();
        if (!elapsed || !self || !self->open_ || pointing.token->isCancelled()) return;
        self->pointCountdown(std::move(pointing), left - 1);
    });
}

void WorkflowSide::pointLook(Pointing pointing) {
    if (!stillPointing(pointing)) {
        cancelPoint();
        parts_.model->workflowPointMessage.set(pointChanged);
        return;
    }
    parts_.model->workflowPointMessage.set("Checking the control in " + pointing.target.name + "\u2026");
    // Elements only, no picture: the control under the pointer is read from the app.
    const auto perceiver = pointing.perceiver;
    std::weak_ptr<WorkflowSide> weak = weak_from_this();
    parts_.offMain([perceiver] { return perceiver->observe(ToviCore::ObserveOptions::elementsOnly()); },
                   [weak, pointing = std::move(pointing)](ToviCore::Observation look) {
                       if (const auto self = weak.lock()) self->pointLooked(pointing, look);
                   });
}

void WorkflowSide::pointLooked(const Pointing& pointing, const ToviCore::Observation& look) {
    if (pointing.token->isCancelled()) return;
    std::optional<WorkflowStep> step;
    if (stillPointing(pointing) && look.cursor) {
        const ToviCore::Point at = look.map.toGlobal(*look.cursor);
        const auto front =
            std::find_if(look.windows.begin(), look.windows.end(), [](const auto& window) { return window.front; });
        if (front != look.windows.end() && pointing.windowAt(at) == static_cast<std::int64_t>(front->windowID))
            step = WorkflowStep::pointing(look, pointing.target);
    }
    if (!step) {
        cancelPoint();
        parts_.model->workflowPointMessage.set(noControl);
        return;
    }
    parts_.model->workflowPointMessage.set(std::nullopt);
    parts_.model->workflowPointReview.set(uiStep(*step));
    pointStep_ = std::move(step);
}

void WorkflowSide::keepPoint() {
    if (pointStep_ && canPointToStep() && recording_ && recording_->addReviewedStep(*pointStep_)) {
        cancelPoint();
        refresh();
        return;
    }
    cancelPoint();
}

std::int64_t WorkflowSide::windowNumberAt(ToviCore::Point point) {
    if (ToviAct::Desktop::displays().empty()) return 0;
    const auto rows = ToviAct::Desktop::readWindows();
    const auto passThrough = ToviAct::Desktop::passThroughPIDs(rows);
    for (const auto& row : rows) {
        if (!(row.bounds.w > 0) || !(row.bounds.h > 0) || !row.bounds.contains(point.x, point.y)) continue;
        // Clear windows and the window server's and the Dock's overlays take no clicks.
        if (row.alpha <= 0 || (row.layer != 0 && passThrough.count(row.pid) > 0)) continue;
        return row.id;
    }
    return 0;
}

void WorkflowSide::shutdown() {
    open_ = false;
    if (pointWork_) pointWork_->close();
}

}  // namespace ToviKit
