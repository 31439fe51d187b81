// Bringing the built coordinator to life: what the window shows from the
// stores at once, the model server's side, the warm-ups, and the watch of
// the model pane.
#include "ToviKit/Coordinator/Coordinator.h"
#include "ToviKit/Coordinator/EngineEvents.h"
#include "ToviUI/State/ToviRouter.h"

namespace ToviKit {

void Coordinator::start() {
    if (started_ || shutDown_) return;
    started_ = true;
    model_->appVersion.set(version_);
    loadNotes();
    std::weak_ptr<Coordinator> weak = weak_from_this();
    if (deps_.lessons)
        deps_.lessons->setOnChange([weak, main = main_] {
            main->post([weak] {
                if (const auto self = weak.lock(); self && !self->shutDown_) self->loadNotes();
            });
        });
    if (const auto history = deps_.history)
        offMain<std::vector<ToviAgent::TaskRecord>>([history] { return history->list(200); },
                                                    [](Coordinator& self, std::vector<ToviAgent::TaskRecord> records) {
                                                        std::vector<ToviUI::UITask> shown;
                                                        shown.reserve(records.size());
                                                        for (const auto& record : records)
                                                            shown.push_back(TaskRows::uiTask(record));
                                                        self.model_->history.set(std::move(shown));
                                                    });
    refreshPermissions();
    registerHotkeys();
    watchInput();
    auto& monitor = serverMonitor();
    monitor.configure(settings_, true);
    monitor.watchSystem();
    auto& driver = serverHoursDriver();
    driver.configure(settings_.serverHours);
    driver.run();
    warmBackend();
    watchModelSettingsPane();
    // The router's caches are built before the first real request.
    if (const auto router = routerBox_.get())
        offMain<bool>(
            [router] {
                (void)router->route("open finder", ToviReflex::ReflexContext{});
                return true;
            },
            [](Coordinator&, bool) {});
}

void Coordinator::watchInput() {
    const auto& input = deps_.inputMonitor;
    if (!input) return;
    std::weak_ptr<Coordinator> weak = weak_from_this();
    input->setOnEscape(escapeHandler({
        .box = engineBox_,
        .line = events_->line(),
        // A card waits for the person: a first press declines it.
        .declineFirst = [waiting = waitingForPerson_] { return waiting->get(); },
        .lastEscapeAt = lastEscapeAt_,
        .decline =
            [weak] {
                if (const auto self = weak.lock(); self && !self->shutDown_) self->didEscapeDecline();
            },
        .stopGeneration = stopGeneration_,
        .main =
            [weak] {
                if (const auto self = weak.lock(); self && !self->shutDown_) self->stopEverything("you pressed Escape");
            },
        .executor = main_,
        .uptime = deps_.clock,
    }));
    input->setOnTakeover(takeoverHandler({
        .box = engineBox_,
        .line = events_->line(),
        .enabled = takeoverStops_,
        .main =
            [weak] {
                const auto self = weak.lock();
                if (!self || self->shutDown_) return;
                self->stopEverything("you took over");
                self->showNotice("Stopped because you used the mouse or keyboard.");
            },
        .executor = main_,
        .uptime = deps_.clock,
    }));
    (void)input->start();
}

void Coordinator::warmBackend() {
    if (!backend_ ||
        (settings_.provider != ToviUI::UIProvider::chatGPTPlan && settings_.provider != ToviUI::UIProvider::demo))
        return;
    offMain<bool>(
        [warmed = backend_] {
            warmed->warm();
            return true;
        },
        [](Coordinator&, bool) {});
}

void Coordinator::watchModelSettingsPane() {
    std::weak_ptr<Coordinator> weak = weak_from_this();
    paneWatch_ = ToviUI::ToviRouter::shared().destination.observe([weak, main = main_] {
        // Read once the change is done.
        main->post([weak] {
            const auto self = weak.lock();
            if (!self || !self->started_ || self->shutDown_) return;
            const auto* settings = ToviUI::ToviRouter::shared().destination().asSettings();
            if (settings && settings->pane == ToviUI::SettingsPane::model) self->refreshHasKey();
        });
    });
}

void Coordinator::refreshPermissions() {
    auto now =
        deps_.permissions ? deps_.permissions() : std::map<ToviUI::UIPermissionKind, ToviUI::UIPermissionState>{};
    std::vector<ToviUI::UIPermission> shown;
    for (const auto kind : {ToviUI::UIPermissionKind::accessibility, ToviUI::UIPermissionKind::screenRecording,
                            ToviUI::UIPermissionKind::microphone}) {
        const auto found = now.find(kind);
        shown.push_back(
            {.kind = kind, .state = found == now.end() ? ToviUI::UIPermissionState::notDetermined : found->second});
    }
    lastPermissions_ = std::move(now);
    model_->permissions.set(std::move(shown));
}

}  // namespace ToviKit
