// The model side wired to the coordinator: the settings it reads and
// changes, the engine and the model server that follow its back-end, and
// its slow work on the coordinator's own threads.
#include "ToviKit/Backends/BackendFactory.h"
#include "ToviKit/Coordinator/Coordinator.h"
#include "ToviKit/ModelChoice/ModelSide.h"
#include "ToviKit/ServerSide/ServerSide.h"
#include "ToviKit/SettingsSide/SettingsSide.h"

namespace ToviKit {

void Coordinator::makeModels(std::shared_ptr<ToviCore::ModelBackend> backend) {
    // The side is the coordinator's own and goes with it: what it is handed may read it.
    models_ = ModelSide::make({
        .main = main_,
        .model = model_,
        .backend = std::move(backend),
        .makeBackend = deps_.makeBackend,
        .secrets = deps_.secrets,
        .settingsStore = deps_.settingsStore,
        .requestModel = deps_.requestModel,
        .settings = [this] { return settings(); },
        .effective = [this] { return settings_->effective(); },
        .update = [this](ToviSettings next) { settings_->update(std::move(next)); },
        .useConfiguredServer = [this] { settings_->useConfiguredServer(); },
        .beforeInstall =
            [this] {
                if (!engineAwaitingAnswer()) return;
                events_->book().askedAt = now();
                events_->book().awaitingAnswerUntil.reset();
            },
        .serverFollows =
            [this](const ToviSettings& effective) {
                if (server_ && server_->builtDriver())
                    server_->builtDriver()->setKeepAlive(deps_.makeKeepAlive(effective));
                TaskRows::clearServerNotices(*model_);
            },
        .engineTakes =
            [box = engineBox_](const std::shared_ptr<ToviCore::ModelBackend>& chosen, const ToviSettings& effective) {
                if (const auto engine = box->get()) {
                    engine->swap(chosen);
                    engine->setClickRouter(BackendFactory::clickRouter(effective));
                }
            },
        .notice = [this](const std::string& text) { showNotice(text); },
        .offMain = [this](std::function<std::function<void()>()> work) { offMain(std::move(work)); },
        .active = [this] { return started_ && !shutDown_; },
    });
}

}  // namespace ToviKit
