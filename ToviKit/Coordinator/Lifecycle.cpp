// Bringing the built coordinator to life: what the window shows from the
// stores at once, the person's machine, the model server's side, the
// warm-ups, and the watch of the model pane.
#include "ToviKit/Assembly/RunningSystem.h"
#include "ToviKit/Coordinator/Coordinator.h"
#include "ToviKit/MachineSide/MachineSide.h"
#include "ToviKit/ServerSide/ServerSide.h"
#include "ToviKit/ModelChoice/ModelSide.h"
#include "ToviKit/NotesHistory/NotesPage.h"
#include "ToviKit/VoicePipeline/VoiceSide.h"
#include "ToviKit/Coordinator/EngineEvents.h"
#include "ToviKit/ModelServer/ModelsScript.h"

namespace ToviKit {

void Coordinator::start() {
    if (started_ || shutDown_) return;
    started_ = true;
    model_->appVersion.set(version_);
    model_->serverStartCommand.set(ModelsScript::startCommand());
    notes_->load();
    std::weak_ptr<Coordinator> weak = weak_from_this();
    if (deps_.lessons)
        deps_.lessons->setOnChange([weak, main = main_] {
            main->post([weak] {
                if (const auto self = weak.lock(); self && !self->shutDown_) self->notes_->load();
            });
        });
    if (const auto history = deps_.history)
        offMain([history, model = model_]() -> std::function<void()> {
            return [model, records = history->list(200)] {
                std::vector<ToviUI::UITask> shown;
                shown.reserve(records.size());
                for (const auto& record : records) shown.push_back(TaskRows::uiTask(record));
                // A task that ended before the read came back stays.
                model->history.modify(
                    [&](auto& listed) { listed = TaskRows::mergedHistory(std::move(listed), shown); });
            };
        });
    machine_->start();
    auto& monitor = server().monitor();
    monitor.configure(settings(), true);
    monitor.watchSystem();
    // The window shows the model in effect from the start, not its own first guess.
    models_->loadState();
    models_->refreshHasKey();
    auto& driver = server().driver();
    driver.configure(settings().serverHours);
    driver.run();
    models_->warmBackend();
    models_->watchPane();
    // The router's caches are built before the first real request.
    if (const auto router = routerBox_->get())
        offMain([router] {
            (void)router->route("open finder", ToviReflex::ReflexContext{});
            return std::function<void()>();
        });
    // Last: listening as the settings ask, off included.
    voice_->listen().applyListenMode(false);
}

}  // namespace ToviKit
