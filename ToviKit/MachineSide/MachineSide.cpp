/*
 * Connects the system's permissions, global shortcuts, input monitor and session notices to the
 * app, through the callbacks and shared objects in parts_. start() reads the permissions, begins
 * polling them, registers the shortcuts, and then watches the input and the screen lock. Escape
 * and takeover stop the engine right where the input is reported and post the rest to the main
 * executor. updateTakeoverGate() sets the shared flags those handlers read, so they work without
 * touching the object. Delayed work holds a weak pointer and checks open_, which shutdown()
 * clears, so it does nothing afterwards.
 */
#include "ToviKit/MachineSide/MachineSide.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <utility>

#include "ToviAgent/Records/AuditLog.h"
#include "ToviControl/Permissions/Permissions.h"
#include "ToviKit/LiveSystem/LiveSystem.h"
#include "ToviPlatform/Data/FileURLs.h"
#include "ToviPlatform/Desktop/Desktop.h"
#include "ToviPlatform/Desktop/HotKeysHost.h"
#include "ToviPlatform/System/Files.h"
#include "ToviPlatform/Text/AssistantName.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviKit {

namespace {

constexpr double permissionPollSeconds = 1;
// Presses closer than this stop even with a card open.
constexpr double escapeDoublePress = 1.5;
// A template: AssistantName::named() has to fill in the name before the text is shown.
constexpr const char* unreadable = "@NAME@ could not read ";

// The desktop the agent runs on asks and tells the privacy permissions
// (this host's own desktop does not).
bool permissionsAreLive() {
    const auto desktop = ToviPlatform::currentDesktop();
    return desktop && desktop->permissionsFacility;
}

std::optional<ToviControl::PermissionKind> controlKind(ToviUI::UIPermissionKind kind) {
    // The two enums are matched by their raw values, so these must stay the same on both sides. A
    // kind without a counterpart gives none, and the callers then do nothing.
    return ToviCore::fromRaw<ToviControl::PermissionKind>(ToviUI::rawValue(kind));
}

// What an "away" notice says; none for one that means the person is back.
std::optional<std::string> awaySentence(ToviPlatform::SessionNotice notice) {
    using ToviPlatform::SessionNotice;
    // There is no default branch, so a compiler that checks switches can point out a new notice.
    // watchScreenLock() takes none as a sign that the screen is back.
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

std::shared_ptr<MachineSide> MachineSide::make(Parts parts) {
    // The object must be owned by a shared pointer from the start. Otherwise weak_from_this()
    // would give an empty pointer, and each delayed callback would silently do nothing.
    return std::shared_ptr<MachineSide>(new MachineSide(std::move(parts)));
}

void MachineSide::start() {
    if (!open_) return;
    refreshPermissions();
    startPermissionPolling();
    registerHotkeys();
    watchInput();
    watchScreenLock();
}

void MachineSide::shutdown() {
    // The exchange makes a second call do nothing. It also clears open_ before anything is
    // cancelled, so a callback that arrives meanwhile already finds the object closed.
    if (!std::exchange(open_, false)) return;
    if (sessionWatch_) sessionWatch_->cancel();
    if (screenWakeWatch_) screenWakeWatch_->cancel();
    if (hotkeyCenter_) hotkeyCenter_->unregisterAll();
    if (permissionPoll_) (void)permissionPoll_->cancel("quitting");
    if (permissionWork_) permissionWork_->close();
    if (const auto& input = parts_.input) {
        // The monitor is stopped before its handlers are emptied. Emptying them also releases the
        // engine box and the other shared objects they hold.
        input->stop();
        input->setOnEscape({});
        input->setOnTakeover({});
    }
}

// MARK: - The privacy permissions

void MachineSide::refreshPermissions() {
    auto now = parts_.permissions ? parts_.permissions() : Permissions{};
    std::vector<ToviUI::UIPermission> shown;
    // The list shown has this fixed order, whatever the map holds, and a kind the map lacks
    // appears as not determined.
    for (const auto kind : {ToviUI::UIPermissionKind::accessibility, ToviUI::UIPermissionKind::screenRecording,
                            ToviUI::UIPermissionKind::microphone}) {
        const auto found = now.find(kind);
        shown.push_back(
            {.kind = kind, .state = found == now.end() ? ToviUI::UIPermissionState::notDetermined : found->second});
    }
    // The old states are kept for comparison. If nothing was read before, `before` is empty, and a
    // permission that was granted long ago counts as newly granted.
    const auto before = std::exchange(lastPermissions_, std::move(now));
    auto& model = *parts_.model;
    model.permissions.set(std::move(shown));
    // The model has its list by now. On a desktop that does not handle permissions, nothing is
    // restarted because of them.
    if (!permissionsAreLive()) return;
    const auto newly = [&](ToviUI::UIPermissionKind kind) {
        return granted(lastPermissions_, kind) && !granted(before, kind);
    };
    if (newly(ToviUI::UIPermissionKind::screenRecording)) restartScreen();
    // Before watchInput() has run the monitor has no handlers, so it is left for that method to
    // start. One that is already running is not started again.
    if (newly(ToviUI::UIPermissionKind::accessibility) && inputWatched_ && !parts_.input->isRunning())
        (void)parts_.input->start();
    // A microphone granted while listening is chosen: the listener starts again.
    if (newly(ToviUI::UIPermissionKind::microphone) && !before.empty() &&
        settings().listenMode != ToviUI::UIListenMode::off)
        parts_.microphoneGranted();
    // Only texts that begin with the assistant's name and "needs" are taken away. Any other notice
    // or message stays, even when the last permission has just been granted.
    if (model.allRequiredPermissionsGranted()) {
        const std::string needs = ToviPlatform::AssistantName::named("@NAME@ needs");
        if (const auto& notice = model.notice(); notice && notice->starts_with(needs)) model.notice.set({});
        if (const auto& message = model.message();
            message && message->kind == ToviUI::UIMessageKind::notice && message->text.starts_with(needs))
            model.dismissMessage(message->id);
    }
}

void MachineSide::startPermissionPolling() {
    // A poll token that is already set means that polling has begun, so a second call cannot start
    // another chain of timers.
    if (!permissionsAreLive() || permissionPoll_ || !open_) return;
    permissionWork_ = parts_.makeWork();
    permissionPoll_ = ToviCore::CancelToken::make();
    pollPermissions();
}

void MachineSide::pollPermissions() {
    std::weak_ptr<MachineSide> weak = weak_from_this();
    // Each timer fires once and the callback arms the next, so there is one poll pending at a
    // time. The weak pointer keeps the timer from holding the object alive.
    permissionWork_->after(permissionPollSeconds, permissionPoll_, [weak](bool elapsed) {
        const auto self = weak.lock();
        if (!elapsed || !self || !self->open_) return;
        // Looks at the list the model shows and does not ask the system, so a tick with nothing to
        // do costs little.
        const auto shown = [&](ToviUI::UIPermissionKind kind) {
            for (const auto& permission : self->parts_.model->permissions())
                if (permission.kind == kind) return permission.state == ToviUI::UIPermissionState::granted;
            return false;
        };
        const bool listening = self->settings().listenMode != ToviUI::UIListenMode::off;
        // The system is asked only while a needed permission is missing or the main window has the
        // keys. For example, with listening off, a denied microphone alone causes no refresh.
        if (!shown(ToviUI::UIPermissionKind::accessibility) || !shown(ToviUI::UIPermissionKind::screenRecording) ||
            (listening && !shown(ToviUI::UIPermissionKind::microphone)) || self->parts_.mainWindowKey())
            self->refreshPermissions();
        self->pollPermissions();
    });
}

void MachineSide::requestPermission(ToviUI::UIPermissionKind kind) {
    const auto control = controlKind(kind);
    if (!control || !permissionsAreLive() || !open_) return;
    // The system's prompt may wait for the person.
    parts_.offMain([control, weak = weak_from_this(), main = parts_.main] {
        (void)ToviControl::Permissions::request(*control);
        // The result of the request is not used. The states are read afresh on the main executor,
        // where the model is updated.
        main->post([weak] {
            if (const auto self = weak.lock(); self && self->open_) self->refreshPermissions();
        });
    });
}

void MachineSide::openPermissionSettings(ToviUI::UIPermissionKind kind) {
    const auto control = controlKind(kind);
    if (!control || !permissionsAreLive()) return;
    if (!ToviControl::Permissions::openSettings(*control))
        parts_.notice(ToviControl::Permissions::settingsUnavailable(*control));
}

bool MachineSide::granted(const Permissions& states, ToviUI::UIPermissionKind kind) {
    // A kind that the map does not hold counts as not granted.
    const auto found = states.find(kind);
    return found != states.end() && found->second == ToviUI::UIPermissionState::granted;
}

// MARK: - The global shortcuts

std::string MachineSide::takenSentence(const std::string& shortcut, const std::optional<std::string>& desktop) {
    // None means that the desktop gave no hot key host, and the wording is then the one for macOS.
    // An empty name means a host whose desktop is unknown, so only "another program" is named.
    if (!desktop) return shortcut + " is already used by macOS or another app.";
    const std::string holder = desktop->empty() ? "another program" : *desktop + " or another program";
    return shortcut + " is already used by " + holder + " on this desktop. Click the shortcut to record another.";
}

void MachineSide::registerHotkeys() {
    // A desktop without global hot keys (this host's own) registers none.
    const auto desktop = ToviPlatform::currentDesktop();
    if (!desktop || !desktop->hotKeysFacility || !open_) return;
    // The center is kept between calls, so registering again after a change works on the shortcuts
    // already held, and the press watcher is set just once.
    if (!hotkeyCenter_) {
        hotkeyCenter_ = std::make_unique<ToviControl::HotkeyCenter>(*parts_.main);
        // Told where the system reports it, before its release reaches the input monitor.
        if (const auto live = parts_.live) hotkeyCenter_->setPressWatcher([live] { live->hotkeyPressed(); });
    }
    auto& center = *hotkeyCenter_;
    const auto* host = dynamic_cast<const ToviPlatform::HotKeysHost*>(desktop->hotKeysFacility.get());
    std::weak_ptr<MachineSide> weak = weak_from_this();
    // Wraps an action so that it runs only while the object exists and is open. The action gets
    // parts_ as an argument, so it needs no pointer to the object.
    const auto on = [weak](auto act) {
        return [weak, act] {
            if (const auto self = weak.lock(); self && self->open_) act(self->parts_);
        };
    };
    // `text` refers into the settings, so these must not change before the loop below has
    // finished.
    struct Key {
        const char* name;
        const std::string& text;
        std::function<void()> press;
        std::function<void()> release;
    };
    const auto& shortcuts = settings();
    const Key keys[] = {
        // Push-to-talk: held down, the listener captures one request.
        {"talk", shortcuts.talkShortcut, on([](Parts& p) { p.talkDown(); }), on([](Parts& p) { p.talkUp(); })},
        {"stop",
         shortcuts.stopShortcut,
         on([](Parts& p) {
             // The time of the request is reported before the engine is told to stop, and only if
             // it was running. stopEverything follows in either case, so the shortcut also ends
             // work that has no engine.
             if (const auto engine = p.engine->get(); engine && engine->isRunning()) {
                 p.stopAsked(p.clock());
                 engine->stop("stopped");
             }
             p.stopEverything("stopped");
         }),
         {}},
        {"summon", shortcuts.summonShortcut, on([](Parts& p) { p.summon(); }), {}},
    };
    std::map<std::string, std::string> problems;
    std::vector<ToviControl::Shortcut> registered;
    for (const auto& key : keys) {
        // A line break is part of what was written.
        const std::string text = ToviPlatform::Text::trimmed(key.text, ToviPlatform::Text::CharSet::whitespaces);
        // An emptied shortcut gives its keys back and is not reported as a problem.
        if (text.empty()) {
            center.unregister(key.name);
            continue;
        }
        const auto shortcut = ToviControl::Shortcut::parse(text);
        if (!shortcut) {
            problems[key.name] = ToviPlatform::AssistantName::named(unreadable) + text + " as a shortcut.";
        } else if (center.registerHotkey(key.name, *shortcut, key.press, key.release)) {
            registered.push_back(*shortcut);
            continue;
        } else {
            problems[key.name] =
                takenSentence(shortcut->display(), host ? std::optional(host->desktopName()) : std::nullopt);
        }
        // Reached only after a failure. If the center still holds an earlier shortcut under this
        // name, that one remains in force and belongs in the list of registered ones.
        if (const auto earlier = center.shortcut(key.name)) registered.push_back(*earlier);
    }
    if (parts_.live) parts_.live->setHotkeys(registered);
    hotkeyList_->set(std::move(registered));
    // Noted before the map is moved into the model. The map is set even when it is empty, which
    // clears the problems of an earlier try.
    const bool anyProblem = !problems.empty();
    parts_.model->shortcutProblems.set(std::move(problems));
    if (anyProblem) parts_.model->notice.set("A shortcut could not be set. See Settings › Shortcuts.");
}

// MARK: - The person's input

std::function<void()> MachineSide::escapeHandler(EscapeParts parts) {
    return [parts = std::move(parts)] {
        const double now = parts.uptime();
        // The new time is stored and the old one taken in a single locked step, so two presses in
        // quick succession cannot both see the same earlier time.
        const double previous = parts.lastEscapeAt->modify([&](double& at) { return std::exchange(at, now); });
        // With a card waiting, a press long after the last one declines it. If the next comes 1.0
        // s later it falls through to the stop, since 1.0 is less than 1.5. The declining press
        // counts as the previous one, because its time is already stored.
        if (now - previous >= escapeDoublePress && parts.declineFirst && parts.declineFirst() && parts.decline) {
            parts.executor->post(parts.decline);
            return;
        }
        const auto engine = parts.box->get();
        if (engine && engine->isRunning() && parts.stopAsked) parts.stopAsked(now);
        // Counted up before the engine is stopped, and also when no engine is running.
        if (parts.stopGeneration) parts.stopGeneration->modify([](std::int64_t& generation) { ++generation; });
        if (engine) engine->stop("you pressed Escape");
        parts.executor->post(parts.main);
    };
}

std::function<void(const std::string&)> MachineSide::takeoverHandler(TakeoverParts parts) {
    return [parts = std::move(parts)](const std::string& input) {
        // The cheap gate comes first, then the check for input meant for the app itself. With no
        // engine running the person is simply using the machine, so nothing is stopped or
        // announced.
        if (!parts.enabled->get()) return;
        if (parts.ignore && parts.ignore(input)) return;
        const auto engine = parts.box->get();
        if (!engine || !engine->isRunning()) return;
        if (parts.stopAsked) parts.stopAsked(parts.uptime());
        engine->stop("you took over");
        parts.executor->post(parts.main);
    };
}

void MachineSide::watchInput() {
    const auto& input = parts_.input;
    if (!input || !open_) return;
    std::weak_ptr<MachineSide> weak = weak_from_this();
    const auto& live = parts_.live;
    // The handler gets shared flags and callbacks instead of the object. Without a live system
    // there are no known windows, and an open card alone is enough for the first press to decline
    // it.
    escape_ = escapeHandler({
        .box = parts_.engine,
        .stopAsked = parts_.stopAsked,
        // A card waits for the person: a first press declines it.
        // With the app's windows known, only a card the person can see is declined.
        .declineFirst = [waiting = waitingForPerson_,
                         own = live ? live->ownWindows()
                                    : nullptr] { return waiting->get() && (!own || own->cardCanBeSeen()); },
        .lastEscapeAt = lastEscapeAt_,
        .decline =
            [weak] {
                if (const auto self = weak.lock(); self && self->open_) self->parts_.escapeDecline();
            },
        .stopGeneration = parts_.stopGeneration,
        .main =
            [weak] {
                if (const auto self = weak.lock(); self && self->open_)
                    self->parts_.stopEverything("you pressed Escape");
            },
        .executor = parts_.main,
        .uptime = parts_.clock,
    });
    input->setOnEscape(escape_);
    input->setOnTakeover(takeoverHandler({
        .box = parts_.engine,
        .stopAsked = parts_.stopAsked,
        .enabled = takeoverStops_,
        .ignore = live ? std::function<bool(const std::string&)>(
                             [live](const std::string& input) { return live->isInputForTovi(input); })
                       : nullptr,
        .main =
            [weak] {
                const auto self = weak.lock();
                if (!self || !self->open_) return;
                self->parts_.stopEverything("you took over");
                self->parts_.notice("Stopped because you used the mouse or keyboard.");
            },
        .executor = parts_.main,
        .uptime = parts_.clock,
    }));
    // Set whatever start() returns, so that refreshPermissions() can start the monitor later, once
    // accessibility is granted.
    inputWatched_ = true;
    (void)input->start();
}

void MachineSide::armInput(bool armed) {
    if (parts_.input) parts_.input->setArmed(armed);
    grabEscape(armed);
}

void MachineSide::grabEscape(bool armed) {
    const auto desktop = ToviPlatform::currentDesktop();
    const auto* host =
        desktop ? dynamic_cast<const ToviPlatform::HotKeysHost*>(desktop->hotKeysFacility.get()) : nullptr;
    // Needs the hot key center from registerHotkeys() and the handler from watchInput(), so it has
    // no effect before both have run. Where keys reach the event taps Escape is heard there, and
    // no grab is made.
    if (!hotkeyCenter_ || !escape_ || !host || host->keysReachEventTaps()) return;
    if (!armed) return hotkeyCenter_->unregister(escapeHotkey);
    // The grab takes Escape from the app's own window too, where it answers
    // the open card first, as the window's own key does.
    std::weak_ptr<MachineSide> weak = weak_from_this();
    const auto pressed = [weak, escape = escape_] {
        const auto self = weak.lock();
        if (!self || !self->open_) return;
        // With the main window holding the keys and a card open, Escape declines at once, without
        // the double-press rule. Otherwise the press goes through the same handler as one heard by
        // the input monitor.
        if (self->parts_.mainWindowKey() && self->parts_.cardOpen()) return self->parts_.escapeDecline();
        escape();
    };
    // Taken by another program (or as the stop shortcut): the taps still hear it in the app's own desktop.
    (void)hotkeyCenter_->registerHotkey(escapeHotkey, ToviControl::Shortcut(ToviControl::Shortcut::escapeKeyCode, 0),
                                        pressed);
}

void MachineSide::graceMotion(double seconds) {
    if (parts_.input) parts_.input->graceMotion(seconds);
}

void MachineSide::updateTakeoverGate() {
    const bool cardOpen = parts_.cardOpen();
    // An open card turns the takeover stop off, because the person needs the mouse and keys to
    // answer it. With no card open, the setting decides.
    takeoverStops_->set(!cardOpen && settings().takeover == ToviUI::UITakeover::stop);
    waitingForPerson_->set(cardOpen);
    // Called after both flags are set, so whoever is told already finds the new values.
    parts_.gateChanged();
}

MachineSide::StepBracket MachineSide::stepBracket(std::shared_ptr<ToviControl::InputMonitor> input,
                                                  std::shared_ptr<LiveSystem> live) {
    if (live)
        return {
            .suspend = [live](const std::string& stepID) { live->suspendTakeover(stepID); },
            .resume = [live](const std::string& stepID) { live->resumeTakeover(stepID); },
            .resumeAll = [live] { live->resumeAllTakeover(); },
        };
    // Steps that drive the machine directly (by id): the person's input is
    // no takeover while one runs.
    auto steps = std::make_shared<Locked<std::set<std::string>>>();
    return {
        .suspend =
            [input, steps](const std::string& stepID) {
                // Only the first of several overlapping steps suspends. If step a begins and then
                // b, the set grows from 1 to 2 and b changes nothing; the same id given twice is
                // ignored as well.
                const bool first =
                    steps->modify([&](auto& ids) { return ids.insert(stepID).second && ids.size() == 1; });
                if (first && input) input->suspendTakeover();
            },
        .resume =
            [input, steps](const std::string& stepID) {
                // Only the end of the last step resumes. An id that was never added, or was
                // already removed, erases nothing and so cannot cause a second resume.
                const bool last = steps->modify([&](auto& ids) { return ids.erase(stepID) > 0 && ids.empty(); });
                if (last && input) input->resumeTakeover();
            },
        .resumeAll =
            [input, steps] {
                // The set is emptied in one locked step, and the monitor resumes only if something
                // was in it.
                const bool any = steps->modify([](auto& ids) { return !std::exchange(ids, {}).empty(); });
                if (any && input) input->resumeTakeover();
            },
    };
}

// MARK: - The desktop's workspace

void MachineSide::revealAuditLog() {
    if (!parts_.audit) {
        parts_.notice("The action log is not kept here.");
        return;
    }
    const auto folder = parts_.audit->url().parent_path();
    std::error_code error;
    // This form reports a failed check through `error` instead of throwing. The answer is then
    // false, and making the folder is tried.
    if (!std::filesystem::exists(folder, error)) {
        try {
            // Mode 0700 leaves the folder to its owner alone.
            ToviPlatform::Files::createFolder(folder, 0700);
        } catch (const std::exception&) {
            parts_.notice("The action log's folder could not be made.");
            return;
        }
    }
    const auto desktop = ToviPlatform::currentDesktop();
    const auto workspace = desktop ? desktop->workspaceFacility : nullptr;
    if (!workspace || !workspace->openURL(ToviPlatform::FileURLs::fileURL(folder.string())))
        parts_.notice("The action log's folder could not be opened.");
}

std::vector<ToviUI::UIInstalledApp> MachineSide::installedApps() {
    std::vector<ToviUI::UIInstalledApp> apps;
    const auto desktop = ToviPlatform::currentDesktop();
    if (!desktop || !desktop->workspaceFacility) return apps;
    // A key that is absent and a value that is not a string both give an empty text, so the checks
    // below need to test only for that.
    const auto text = [](const ToviPlatform::PlistDict& info, const char* key) -> std::string {
        const auto found = info.find(key);
        if (found == info.end()) return {};
        const auto value = found->second.as<std::string>();
        return value ? *value : std::string();
    };
    for (const auto& installed : desktop->workspaceFacility->installedApplications()) {
        if (!installed.info) continue;
        const std::string id = text(*installed.info, "CFBundleIdentifier");
        // The identifier is what tells apps apart here, so an entry without one is left out.
        if (id.empty()) continue;
        std::string name = text(*installed.info, "CFBundleName");
        if (name.empty()) {
            // Without a name in its info the app is called after its folder: "Notes.app" becomes
            // "Notes". A folder called just ".app" keeps its name, since cutting it would leave
            // nothing.
            name = std::filesystem::path(installed.path).filename().string();
            if (name.size() > 4 && name.ends_with(".app")) name.resize(name.size() - 4);
        }
        // If two copies share an identifier, the first one found is kept.
        if (std::none_of(apps.begin(), apps.end(), [&](const auto& app) { return app.bundleID == id; }))
            apps.push_back({.bundleID = id, .name = name});
    }
    // Plain string order, so capitals sort before small letters. Apps with equal names stay in the
    // order they were found.
    std::stable_sort(apps.begin(), apps.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    return apps;
}

// MARK: - The screen

void MachineSide::restartScreen() {
    if (!parts_.live || !open_) return;
    // The streams take a moment to start; the main thread does not wait for them.
    auto start = [live = parts_.live] { live->restartScreen(); };
    // With no way to leave the main thread, the restart runs right here and the caller waits for
    // it.
    if (parts_.offMain)
        parts_.offMain(std::move(start));
    else
        start();
}

void MachineSide::watchScreenLock() {
    if (!open_) return;
    std::weak_ptr<MachineSide> weak = weak_from_this();
    // Notices are handed to the main executor, so the handlers below change the object's state
    // there and not on the thread that reports them.
    const ToviPlatform::RunLoop onMain = [main = parts_.main](std::function<void()> job) {
        main->post(std::move(job));
    };
    if (parts_.sessionEvents)
        sessionWatch_ = parts_.sessionEvents->watch(onMain, [weak](const ToviPlatform::SessionNotice& notice) {
            const auto self = weak.lock();
            if (!self || !self->open_) return;
            // A notice with a sentence means the screen is gone, and the work is told why. One
            // without, such as an unlock after a lock, clears the note that the screen was
            // unavailable.
            if (const auto sentence = awaySentence(notice))
                self->parts_.screenGone(*sentence);
            else
                self->screenUnavailable_.reset();
        });
    if (parts_.wakeEvents)
        screenWakeWatch_ = parts_.wakeEvents->watch(onMain, [weak](const ToviPlatform::WakeEvent&) {
            // A wake event clears the same note, so the return of the screen is noticed even if
            // only one of the two sources is present.
            if (const auto self = weak.lock(); self && self->open_) self->screenUnavailable_.reset();
        });
}

}  // namespace ToviKit
