// Recorded workflows wired to the coordinator: when a recording, a replay
// or a pointing may start, and a replay queued as a task.
#include "ToviAgent/Routes/RouteNotes.h"
#include "ToviKit/Assembly/RunningSystem.h"
#include "ToviKit/Coordinator/Coordinator.h"
#include "ToviKit/LiveSystem/LiveSystem.h"
#include "ToviKit/MachineSide/MachineSide.h"
#include "ToviKit/Settings/SettingsMapping.h"
#include "ToviKit/Workflows/WorkflowSide.h"

namespace ToviKit {

namespace {

constexpr const char* finishFirst =
    "Finish the current task or sharing session and leave Guide before starting a workflow.";

}  // namespace

void Coordinator::makeWorkflows() {
    // The side is the coordinator's own and goes with it: what it is handed may read it.
    workflows_ = WorkflowSide::make({
        .model = model_,
        .store = deps_.workflowStore,
        .idle = [this] { return workflowIdle(); },
        .ready = [this] { return workflowReady(); },
        .mayPoint =
            [this] {
                const auto permissions = deps_.permissions
                                             ? deps_.permissions()
                                             : std::map<ToviUI::UIPermissionKind, ToviUI::UIPermissionState>{};
                return workflowIdle() && !machine_->screenUnavailable() && !model_->companionOpen() && !gateSharing() &&
                       settings().autonomy != ToviUI::UIAutonomy::guide &&
                       settings().provider != ToviUI::UIProvider::demo && isMainWindowShowing() &&
                       MachineSide::granted(permissions, ToviUI::UIPermissionKind::accessibility);
            },
        .frontApp = deps_.frontApp,
        .excluded =
            [this](const std::string& bundleID) {
                return SettingsMapping::excludedBundleIDs(settings()).count(bundleID) > 0;
            },
        .stopGeneration = [this] { return stopGeneration_->get(); },
        .makeWork = [this] { return makeWork(); },
        .offMain =
            [this](std::function<ToviCore::Observation()> look, std::function<void(ToviCore::Observation)> done) {
                offMain([look = std::move(look), done = std::move(done)]() -> std::function<void()> {
                    return [done, seen = look()]() mutable { done(std::move(seen)); };
                });
            },
        .notice = [this](const std::string& text) { showNotice(text); },
        .replay = [this](const ToviAgent::RecordedWorkflow& workflow,
                         std::map<std::size_t, std::string> inputs) { replayWorkflow(workflow, std::move(inputs)); },
        .perceiver = [this]() -> std::shared_ptr<ToviCore::Perceiver> {
            if (!deps_.live) return nullptr;
            return deps_.live->perceiver();
        },
    });
}

bool Coordinator::gateSharing() const { return system_ && system_->gate().sharing(); }

bool Coordinator::workflowIdle() const {
    return !engineRunning() && !engineAwaitingAnswer() && !model_->isRunning() &&
           events_->book().pendingOrigins.empty() && !model_->replayingWorkflow() && !model_->question() &&
           !model_->confirm();
}

bool Coordinator::workflowReady() {
    if (!workflowIdle() || workflows_->recording() || gateSharing() || model_->companionOpen() ||
        settings().autonomy == ToviUI::UIAutonomy::guide) {
        showNotice(finishFirst);
        return false;
    }
    if (const auto& why = machine_->screenUnavailable()) {
        showNotice(*why);
        return false;
    }
    return !blockReason(Source::typed);
}

void Coordinator::replayWorkflow(const ToviAgent::RecordedWorkflow& workflow,
                                 std::map<std::size_t, std::string> texts) {
    const std::string title = ToviAgent::RouteNotes::replayTitle(workflow.name);
    model_->dismissMessage();
    model_->notice.set(std::nullopt);
    model_->replayingWorkflow.set(true);
    events_->book().pendingOrigins.emplace_back(title, Source::typed);
    std::weak_ptr<Coordinator> weak = weak_from_this();
    queue(
        acceptTask(title, false),
        [workflow, texts = std::move(texts)](EngineDriving& engine) { return engine.replay(workflow, texts); },
        [weak](bool) {
            if (const auto self = weak.lock()) self->model_->replayingWorkflow.set(false);
        });
}

}  // namespace ToviKit
