// Bringing the built coordinator to life: what the window shows from the
// stores at once, the model server's side, the warm-ups, and the watch of
// the model pane.
#include "ToviKit/Assembly/RunningSystem.h"
#include "ToviKit/Coordinator/Coordinator.h"
#include "ToviKit/LiveSystem/LiveSystem.h"
#include "ToviKit/ServerSide/ServerSide.h"
#include "ToviKit/ModelChoice/ModelSide.h"
#include "ToviKit/NotesHistory/NotesPage.h"
#include "ToviKit/VoicePipeline/VoiceSide.h"
#include "ToviKit/Coordinator/EngineEvents.h"
#include "ToviKit/ModelServer/ModelsScript.h"
#include "ToviControl/Permissions/Permissions.h"
#include "ToviPlatform/Data/FileURLs.h"
#include "ToviPlatform/Desktop/Desktop.h"
#include "ToviPlatform/System/Files.h"
#include "ToviPlatform/Text/AssistantName.h"

#include <algorithm>
#include <filesystem>

namespace ToviKit {

namespace {

constexpr double permissionPollSeconds = 1;

// The desktop the agent runs on asks and tells the privacy permissions
// (this host's own desktop does not).
bool permissionsAreLive() {
    const auto desktop = ToviPlatform::currentDesktop();
    return desktop && desktop->permissionsFacility;
}

std::optional<ToviControl::PermissionKind> controlKind(ToviUI::UIPermissionKind kind) {
    return ToviCore::fromRaw<ToviControl::PermissionKind>(ToviUI::rawValue(kind));
}

// What an "away" notice says; none for one that means the person is back.
std::optional<std::string> awaySentence(ToviPlatform::SessionNotice notice) {
    using ToviPlatform::SessionNotice;
    switch (notice) {
        case SessionNotice::screenLocked:
            return "Stopped: the screen locked.";
        case SessionNotice::screensDidSleep:
            return "Stopped: the display went to sleep.";
        case SessionNotice::sessionDidResignActive:
            return "Stopped: the session was switched away.";
        case SessionNotice::willSleep:
            return "Stopped: the Mac went to sleep.";
        case SessionNotice::screenUnlocked:
        case SessionNotice::screensDidWake:
        case SessionNotice::sessionDidBecomeActive:
            break;
    }
    return std::nullopt;
}

}  // namespace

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
        offMain<std::vector<ToviAgent::TaskRecord>>([history] { return history->list(200); },
                                                    [](Coordinator& self, std::vector<ToviAgent::TaskRecord> records) {
                                                        std::vector<ToviUI::UITask> shown;
                                                        shown.reserve(records.size());
                                                        for (const auto& record : records)
                                                            shown.push_back(TaskRows::uiTask(record));
                                                        // A task that ended before the read came back stays.
                                                        self.model_->history.modify([&](auto& listed) {
                                                            listed = TaskRows::mergedHistory(std::move(listed), shown);
                                                        });
                                                    });
    refreshPermissions();
    startPermissionPolling();
    registerHotkeys();
    watchInput();
    watchScreenLock();
    auto& monitor = server().monitor();
    monitor.configure(settings_, true);
    monitor.watchSystem();
    // The window shows the model in effect from the start, not its own first guess.
    models_->loadState();
    models_->refreshHasKey();
    auto& driver = server().driver();
    driver.configure(settings_.serverHours);
    if (settings_.listenMode != ToviUI::UIListenMode::off) voice_->listen().applyListenMode(false);
    driver.run();
    models_->warmBackend();
    models_->watchPane();
    // The router's caches are built before the first real request.
    if (const auto router = routerBox_->get())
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
        // With the app's windows known, only a card the person can see is declined.
        .declineFirst = [waiting = waitingForPerson_,
                         own = deps_.live ? deps_.live->ownWindows()
                                          : nullptr] { return waiting->get() && (!own || own->cardCanBeSeen()); },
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
        .ignore = deps_.live ? std::function<bool(const std::string&)>([live = deps_.live](const std::string& input) {
            return live->isInputForTovi(input);
        })
                             : nullptr,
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
    inputWatched_ = true;
    (void)input->start();
}

void Coordinator::watchScreenLock() {
    std::weak_ptr<Coordinator> weak = weak_from_this();
    const ToviPlatform::RunLoop onMain = [main = main_](std::function<void()> job) { main->post(std::move(job)); };
    if (deps_.sessionEvents)
        sessionWatch_ = deps_.sessionEvents->watch(onMain, [weak](const ToviPlatform::SessionNotice& notice) {
            const auto self = weak.lock();
            if (!self || self->shutDown_) return;
            if (const auto sentence = awaySentence(notice))
                self->screenBecameUnavailable(*sentence);
            else
                self->screenUnavailable_.reset();
        });
    if (deps_.wakeEvents)
        screenWakeWatch_ = deps_.wakeEvents->watch(onMain, [weak](const ToviPlatform::WakeEvent&) {
            if (const auto self = weak.lock(); self && !self->shutDown_) self->screenUnavailable_.reset();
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
    const auto before = std::exchange(lastPermissions_, std::move(now));
    model_->permissions.set(std::move(shown));
    if (!permissionsAreLive()) return;
    const auto newly = [&](ToviUI::UIPermissionKind kind) {
        return granted(lastPermissions_, kind) && !granted(before, kind);
    };
    if (newly(ToviUI::UIPermissionKind::accessibility) && inputWatched_ && !deps_.inputMonitor->isRunning())
        (void)deps_.inputMonitor->start();
    // A microphone granted while listening is chosen: the listener starts again.
    if (newly(ToviUI::UIPermissionKind::microphone) && !before.empty() &&
        settings_.listenMode != ToviUI::UIListenMode::off)
        voice_->listen().applyListenMode(true);
    if (model_->allRequiredPermissionsGranted()) {
        const std::string needs = ToviPlatform::AssistantName::named("@NAME@ needs");
        if (const auto& notice = model_->notice(); notice && notice->starts_with(needs)) model_->notice.set({});
        if (const auto& message = model_->message();
            message && message->kind == ToviUI::UIMessageKind::notice && message->text.starts_with(needs))
            model_->dismissMessage(message->id);
    }
}

void Coordinator::startPermissionPolling() {
    if (!permissionsAreLive() || permissionPoll_ || shutDown_) return;
    permissionWork_ = makeWork();
    permissionPoll_ = ToviCore::CancelToken::make();
    pollPermissions();
}

void Coordinator::pollPermissions() {
    std::weak_ptr<Coordinator> weak = weak_from_this();
    permissionWork_->after(permissionPollSeconds, permissionPoll_, [weak](bool elapsed) {
        const auto self = weak.lock();
        if (!elapsed || !self || self->shutDown_) return;
        const auto shown = [&](ToviUI::UIPermissionKind kind) {
            for (const auto& permission : self->model_->permissions())
                if (permission.kind == kind) return permission.state == ToviUI::UIPermissionState::granted;
            return false;
        };
        const bool listening = self->settings_.listenMode != ToviUI::UIListenMode::off;
        if (!shown(ToviUI::UIPermissionKind::accessibility) || !shown(ToviUI::UIPermissionKind::screenRecording) ||
            (listening && !shown(ToviUI::UIPermissionKind::microphone)) || self->isMainWindowKey())
            self->refreshPermissions();
        self->pollPermissions();
    });
}

void Coordinator::requestPermission(ToviUI::UIPermissionKind kind) {
    const auto control = controlKind(kind);
    if (!control || !permissionsAreLive()) return;
    // The system's prompt may wait for the person.
    offMain<bool>(
        [control] {
            (void)ToviControl::Permissions::request(*control);
            return true;
        },
        [](Coordinator& self, bool) { self.refreshPermissions(); });
}

void Coordinator::openPermissionSettings(ToviUI::UIPermissionKind kind) {
    const auto control = controlKind(kind);
    if (!control || !permissionsAreLive()) return;
    if (!ToviControl::Permissions::openSettings(*control))
        showNotice(ToviControl::Permissions::settingsUnavailable(*control));
}

void Coordinator::revealAuditLog() {
    if (!deps_.audit) {
        showNotice("The action log is not kept here.");
        return;
    }
    const auto folder = deps_.audit->url().parent_path();
    std::error_code error;
    if (!std::filesystem::exists(folder, error)) {
        try {
            ToviPlatform::Files::createFolder(folder, 0700);
        } catch (const std::exception&) {
            showNotice("The action log's folder could not be made.");
            return;
        }
    }
    const auto desktop = ToviPlatform::currentDesktop();
    const auto workspace = desktop ? desktop->workspaceFacility : nullptr;
    if (!workspace || !workspace->openURL(ToviPlatform::FileURLs::fileURL(folder.string())))
        showNotice("The action log's folder could not be opened.");
}

std::vector<ToviUI::UIInstalledApp> Coordinator::installedApps() {
    std::vector<ToviUI::UIInstalledApp> apps;
    const auto desktop = ToviPlatform::currentDesktop();
    if (!desktop || !desktop->workspaceFacility) return apps;
    const auto text = [](const ToviPlatform::PlistDict& info, const char* key) -> std::string {
        const auto found = info.find(key);
        if (found == info.end()) return {};
        const auto value = found->second.as<std::string>();
        return value ? *value : std::string();
    };
    for (const auto& installed : desktop->workspaceFacility->installedApplications()) {
        if (!installed.info) continue;
        const std::string id = text(*installed.info, "CFBundleIdentifier");
        if (id.empty()) continue;
        std::string name = text(*installed.info, "CFBundleName");
        if (name.empty()) {
            name = std::filesystem::path(installed.path).filename().string();
            if (name.size() > 4 && name.ends_with(".app")) name.resize(name.size() - 4);
        }
        if (std::none_of(apps.begin(), apps.end(), [&](const auto& app) { return app.bundleID == id; }))
            apps.push_back({.bundleID = id, .name = name});
    }
    std::stable_sort(apps.begin(), apps.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    return apps;
}

}  // namespace ToviKit
