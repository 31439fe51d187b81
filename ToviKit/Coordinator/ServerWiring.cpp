// The model server's side wired to the coordinator, the timers' work, the
// sides' work off the main thread, and the shared server's tunnel standing
// in for the configured server.
#include "ToviKit/Backends/BackendFactory.h"
#include "ToviKit/Coordinator/Coordinator.h"
#include "ToviKit/ServerSide/ServerSide.h"
#include "ToviKit/ModelChoice/ModelSide.h"
#include "ToviKit/Coordinator/EngineEvents.h"
#include "ToviKit/ModelServer/TunnelEligibility.h"

namespace ToviKit {

std::shared_ptr<MonitorWork> Coordinator::makeWork() {
    if (deps_.makeWork) return deps_.makeWork();
    return std::make_shared<ThreadedMonitorWork>(lent(*main_), lent<ToviCore::Sleeper>(ToviCore::systemTime().sleeper));
}

std::function<void(std::function<void()>)> Coordinator::sideWork() {
    // The sides are the coordinator's own and go with it: they call this only while it lives.
    return [this](std::function<void()> work) {
        offMain<bool>(
            [work = std::move(work)] {
                work();
                return true;
            },
            [](Coordinator&, bool) {});
    };
}

ToviSettings Coordinator::effectiveSettings() const {
    ToviSettings settings = settings_;
    if (!usingTamarin_) return settings;
    settings.baseURL = "http://127.0.0.1:" + std::to_string(TamarinTunnel::localPort) + "/v1";
    settings.model = std::string(TamarinTunnel::modelID);
    settings.reasoningEffort = "low";
    settings.thinkingEffort = "low";
    settings.decisionURL.clear();
    settings.decisionModel.clear();
    return settings;
}

bool Coordinator::selectTamarin(bool wanted) {
    if (wanted == usingTamarin_) return true;
    // Without a maker the back-end in use could not follow the switch.
    if (running() || !deps_.makeBackend) return false;
    if (wanted && !TamarinTunnel::eligible(ModelServerMonitor::tunnelChoice(settings_))) return false;
    usingTamarin_ = wanted;
    if (const auto engine = engineBox_->get()) engine->resetConversation();
    models_->installBackend(false);
    return true;
}

ServerSide& Coordinator::server() {
    if (server_) return *server_;
    std::weak_ptr<Coordinator> weak = weak_from_this();
    server_ = ServerSide::make({
        .main = main_,
        .model = model_,
        .clock = deps_.serverClock,
        .makeWork = [this] { return makeWork(); },
        .probe = deps_.serverProbe,
        .starter = deps_.serverStarter,
        .modelsScript = deps_.modelsScript,
        .connector = deps_.serverConnector,
        .mainWindowVisible = deps_.mainWindowVisible,
        .makeKeepAlive = deps_.makeKeepAlive,
        .wallClock = deps_.wallClock,
        .zone = deps_.zone,
        .networkPath = deps_.networkPath,
        .wakeEvents = deps_.wakeEvents,
        .audit = deps_.audit,
        .settings = [this] { return settings_; },
        .amendSettings =
            [weak](const std::function<void(ToviSettings&)>& change, bool show) {
                const auto self = weak.lock();
                if (!self) return;
                change(self->settings_);
                if (self->deps_.saveSettings) self->deps_.saveSettings(self->settings_);
                if (show) self->model_->settings.set(self->settings_.ui());
            },
        .selectTamarin =
            [weak](bool wanted) {
                const auto self = weak.lock();
                return self && self->selectTamarin(wanted);
            },
        .clearNotices =
            [weak] {
                if (const auto self = weak.lock()) self->clearServerNotices();
            },
    });
    return *server_;
}

void Coordinator::clearServerNotices() { TaskRows::clearServerNotices(*model_); }

}  // namespace ToviKit
