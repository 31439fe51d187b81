/*
 * Connects the window's buttons and fields to the coordinator and its sides. fillActions builds
 * one AppActions value, mostly from small functions wrapped by bound, which checks that the
 * coordinator still lives and is not closed. Settings changes go through changeSettings; the
 * workflow and voice sides then add their own actions. The finished set is moved into the model as
 * the last step.
 */
#include "ToviKit/Coordinator/ActionWiring.h"

#include "ToviKit/CompanionSide/CompanionSide.h"
#include "ToviKit/Coordinator/Coordinator.h"
#include "ToviKit/Coordinator/PracticeDesk.h"
#include "ToviKit/MachineSide/MachineSide.h"
#include "ToviKit/ModelChoice/ModelSide.h"
#include "ToviKit/NotesHistory/NotesPage.h"
#include "ToviKit/ReadingAloud/ReplyReading.h"
#include "ToviKit/ServerSide/ServerSide.h"
#include "ToviKit/SettingsSide/SettingsSide.h"
#include "ToviKit/VoicePipeline/VoiceSide.h"
#include "ToviKit/Workflows/WorkflowSide.h"

namespace ToviKit {

namespace {

using Source = Coordinator::Source;

// The settings panes: each change is a copy of the settings in force.
void changeSettings(Coordinator& c, const std::function<void(ToviSettings&)>& change) {
    // The change works on a copy, so the settings in force stay untouched until update receives
    // the whole result. Fields that the change leaves alone keep their present values.
    ToviSettings next = c.settings();
    change(next);
    c.settingsSide().update(std::move(next));
}

}  // namespace

void fillActions(Coordinator& coordinator) {
    // The actions end up in the coordinator's own model, where a strong pointer could keep the
    // coordinator alive through itself. The coordinator must already be owned by a shared_ptr:
    // otherwise this pointer is empty and the bound actions do nothing.
    std::weak_ptr<Coordinator> weak = coordinator.weak_from_this();
    // `act` on the coordinator while it lives.
    const auto bound = [weak](auto act) {
        // self keeps the coordinator alive until act returns, even if act leads to its last other
        // owner letting go. Whatever act returns is dropped, so an action that must report a
        // result cannot use bound.
        return [weak, act](auto&&... arguments) {
            if (const auto self = weak.lock(); self && !self->closed()) act(*self, arguments...);
        };
    };
    ToviUI::AppActions actions;
    actions.submit = bound([](Coordinator& c, const std::string& text) { (void)c.handle(text, Source::typed); });
    actions.stop = bound([](Coordinator& c) { (void)c.stopEverything("stopped"); });
    actions.answerConfirm = bound([](Coordinator& c, bool yes) { c.app.resolveConfirm(yes, true); });
    // An answer takes the same path as typed text, through handle; it does not resolve the
    // question directly.
    actions.answerQuestion =
        bound([](Coordinator& c, const std::string& answer) { (void)c.handle(answer, Source::typed); });
    actions.typingBegan = bound([](Coordinator& c) { c.typingBegan(); });
    actions.newConversation =
        bound([](Coordinator& c) { c.perform(ToviReflex::ControlIntent::newConversation, Source::typed); });
    actions.readReply = bound([](Coordinator& c, const std::string& id) { c.replies().toggle(id); });
    // Written without bound because the window needs the result. False means that the coordinator
    // is gone or closed, or that saveModel itself returned false.
    actions.saveModel = [weak](const ToviUI::UIModelSettings& choice, const std::optional<std::string>& key) {
        const auto self = weak.lock();
        return self && !self->closed() && self->models().saveModel(choice, key);
    };
    actions.forgetModelKey = [weak] {
        const auto self = weak.lock();
        return self && !self->closed() && self->models().forgetModelKey();
    };
    actions.saveSettings = bound([](Coordinator& c, const ToviUI::UISettings& view) {
        changeSettings(c, [&](ToviSettings& next) {
            // apply may write the hours held in the view, so they are saved before it and put back
            // after it. If the hours were changed in their own pane while this view still held the
            // earlier ones, saving the view does not undo that change.
            const auto hours = next.serverHours;  // changed only by their own pane
            next.apply(view);
            next.serverHours = hours;
        });
    });
    actions.applyServerHours = bound([](Coordinator& c, const ToviUI::UIServerHours& hours) {
        changeSettings(c, [&](ToviSettings& next) { next.serverHours = hours; });
    });
    actions.setServerHost = bound([](Coordinator& c, ToviUI::UIServerHost host) {
        // Choosing the host already in force does not trigger a settings update.
        if (host == c.settings().serverHost) return;
        changeSettings(c, [&](ToviSettings& next) { next.serverHost = host; });
    });
    actions.completeOnboarding =
        bound([](Coordinator& c) { changeSettings(c, [](ToviSettings& next) { next.onboardingDone = true; }); });
    actions.clearHistory = bound([](Coordinator& c) { c.notes().clearHistory(); });
    actions.addNote =
        bound([](Coordinator& c, const std::string& text, const std::string& app) { c.notes().add(text, app); });
    actions.deleteNote = bound([](Coordinator& c, const std::string& id) { c.notes().remove(id); });
    actions.testModel = bound([](Coordinator& c) { c.models().testModel(); });
    actions.requestPermission =
        bound([](Coordinator& c, ToviUI::UIPermissionKind kind) { c.machine().requestPermission(kind); });
    actions.openPermissionSettings =
        bound([](Coordinator& c, ToviUI::UIPermissionKind kind) { c.machine().openPermissionSettings(kind); });
    actions.refreshPermissions = bound([](Coordinator& c) { c.machine().refreshPermissions(); });
    actions.revealAuditLog = bound([](Coordinator& c) { c.machine().revealAuditLog(); });
    // Needs no coordinator, so it still gives the list after the coordinator has closed.
    actions.installedApps = [] { return MachineSide::installedApps(); };
    actions.startModelServer = bound([](Coordinator& c) {
        (void)c.server().driver();
        auto& monitor = c.server().monitor();
        // Starts with the host the monitor already holds; the window passes none.
        monitor.start(monitor.host);
    });
    actions.cancelModelServerStart = bound([](Coordinator& c) {
        c.server().monitor().cancelStart(std::string("Stopped waiting. The machine may still be starting."));
    });
    actions.resumeServerHoursNow = bound([](Coordinator& c) { c.server().driver().resumeNow(); });
    actions.skipServerHoursNow = bound([](Coordinator& c) { c.server().driver().skipNow(); });
    actions.refreshModelServer = bound([](Coordinator& c) { c.server().monitor().checkEagerly(); });
    actions.loadModels = bound([](Coordinator& c) { c.models().loadModels(); });
    // The practice board runs an engine and gate of its own, off the main thread.
    actions.practice = [weak](const std::string& text, std::optional<bool> expected, std::function<void(bool)> done) {
        // When the coordinator is gone, done is not called at all, so a caller must not count on
        // an answer.
        const auto self = weak.lock();
        if (!self) return;
        // The text and the expected value are copied, since the caller's may be gone when the work
        // runs. The work does not call done itself: it returns a second function holding done and
        // the result, which keeps the callback out of the practice run.
        self->offMain([text, expected, done = std::move(done)]() -> std::function<void()> {
            auto& time = ToviCore::systemTime();
            const bool passed =
                PracticeDesk::run(text, expected, {.clock = time.clock, .sleeper = time.sleeper, .wall = time.wall});
            return [done, passed] {
                if (done) done(passed);
            };
        });
    };
    // Work is told to stop before the app is asked to quit, while the coordinator can still handle
    // it.
    actions.quit = bound([](Coordinator& c) {
        (void)c.stopEverything("quitting");
        c.app.onQuit();
    });
    actions.toggleCompanion = bound([](Coordinator& c) { c.companionSide().toggle(); });
    // Both sides must add their actions before the set is moved into the model; anything written
    // to it after the move would not reach the window. They run after the assignments above, so an
    // entry they also set replaces the one made here.
    coordinator.workflows().installActions(actions);
    coordinator.voice().installActions(actions);
    coordinator.model().actions.set(std::move(actions));
}

}  // namespace ToviKit
