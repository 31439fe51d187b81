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

// Hands the workflow side its rules as callbacks. The ready check reads workflows_ itself, which
// is set only once make() has returned, so the side must not call it while being built.
void Coordinator::makeWorkflows() {
    // Nothing runs, waits or is asked, and no workflow replays.
    const auto idle = [this] {
        // Queued tasks count as work too: pendingOrigins can hold an entry while the engine is
        // still quiet.
        return !engineRunning() && !engineAwaitingAnswer() && !model_->isRunning() &&
               events_->book().pendingOrigins.empty() && !model_->replayingWorkflow() && !model_->question() &&
               !model_->confirm();
    };
    // The side is the coordinator's own and goes with it: what it is handed may read it.
    workflows_ = WorkflowSide::make({
        .model = model_,
        .store = deps_.workflowStore,
        .idle = idle,
        // Whether a recording or a replay may start now; says why not.
        .ready =
            [this, idle] {
                // The first condition that fails decides the notice, so a busy coordinator is
                // reported before an unavailable screen.
                if (!idle() || workflows_->recording() || gateSharing() || model_->companionOpen() ||
                    settings().autonomy == ToviUI::UIAutonomy::guide) {
                    showNotice(finishFirst);
                    return false;
                }
                if (const auto& why = machine_->screenUnavailable()) {
                    showNotice(*why);
                    return false;
                }
                // A workflow is started by hand, so whatever blocks a typed request blocks it as
                // well.
                return !blockReason(Source::typed);
            },
        .mayPoint =
            [this, idle] {
                // Without a permissions source the map is empty, so no permission is listed as
                // granted.
                const auto permissions = deps_.permissions
                                             ? deps_.permissions()
                                             : std::map<ToviUI::UIPermissionKind, ToviUI::UIPermissionState>{};
                // Answers without a notice, unlike the ready check. It also asks for a provider
                // other than the demo, a main window that is showing, and accessibility.
                return idle() && !machine_->screenUnavailable() && !model_->companionOpen() && !gateSharing() &&
                       settings().autonomy != ToviUI::UIAutonomy::guide &&
                       settings().provider != ToviUI::UIProvider::demo && app.isMainWindowShowing() &&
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
                    // look() runs inside the capture, while this closure is being built off the
                    // main thread. Only done() is left for the closure's own call, so moving
                    // look() into the body would move the slow read along with it.
                    return [done, seen = look()]() mutable { done(std::move(seen)); };
                });
            },
        .notice = [this](const std::string& text) { showNotice(text); },
        .replay =
            [this](const ToviAgent::RecordedWorkflow& workflow, std::map<std::size_t, std::string> texts) {
                // The workflow arrives by reference but the queued task runs later, so the closure
                // keeps its own copy of it and takes over the texts.
                queueAlone(ToviAgent::RouteNotes::replayTitle(workflow.name),
                           [workflow, texts = std::move(texts)](EngineDriving& engine) {
                               return engine.replay(workflow, texts);
                           });
            },
        .perceiver = [this]() -> std::shared_ptr<ToviCore::Perceiver> {
            // No live system means nothing to look with; the caller gets a null pointer and has to
            // test for it.
            if (!deps_.live) return nullptr;
            return deps_.live->perceiver();
        },
    });
}

// Answers false as long as there is no running system, so it can be asked at any time.
bool Coordinator::gateSharing() const { return system_ && system_->gate().sharing(); }

}  // namespace ToviKit
