// The settings side wired to the coordinator: the stop a change of the task
// controls makes, the store's save, and the sides that keep a copy of the
// settings or follow them (the model and its server, the voice, the person's
// machine, the router of the wake word).
#include "ToviKit/Coordinator/Coordinator.h"
#include "ToviKit/MachineSide/MachineSide.h"
#include "ToviKit/ModelChoice/ModelSide.h"
#include "ToviKit/ServerSide/ServerSide.h"
#include "ToviKit/SettingsSide/SettingsSide.h"
#include "ToviKit/VoicePipeline/VoiceSide.h"
#include "ToviKit/Workflows/WorkflowSide.h"

namespace ToviKit {

void Coordinator::makeSettings(ToviSettings settings) {
    // The side is the coordinator's own and goes with it: what it is handed may read it.
    settings_ = std::make_unique<SettingsSide>(SettingsSide::Parts{
        .model = model_,
        .settings = std::move(settings),
        .save = deps_.saveSettings,
        .live = deps_.live,
        .engine = engineBox_,
        .audit = deps_.audit,
        .running = [this] { return running(); },
        .stopWork =
            [this](const std::string& reason) {
                stopEverything(reason);
                workflows_->discardRecording();
            },
        .backendFollows = deps_.makeBackend != nullptr,
        .installBackend = [this] { models_->installBackend(false); },
        .configureServer = [this](const ToviSettings& next, bool force) { server().monitor().configure(next, force); },
        .serverFollows =
            [this](const ToviSettings& next, const ToviSettings& effective) {
                server().monitor().host = next.serverHost;
                auto& driver = server().driver();
                driver.setKeepAlive(deps_.makeKeepAlive(effective));
                driver.configure(next.serverHours);
            },
        .voiceFollows = [this](const ToviSettings& next) { voice_->applySettings(next); },
        .gateChanged = [this] { machine_->updateTakeoverGate(); },
        .listenModeChanged = [this] { voice_->listen().applyListenMode(false); },
        .wakeWordChanged =
            [this] {
                if (!deps_.makeRouter) return;
                routerBox_->set(deps_.makeRouter(wakeName()));
                voice_->routerChanged();
            },
        .shortcutsChanged =
            [this] {
                if (started_) machine_->registerHotkeys();
            },
    });
}

const ToviSettings& Coordinator::settings() const { return settings_->settings(); }

}  // namespace ToviKit
