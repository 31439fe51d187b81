#pragma once
// The running app: the main window over one app model, and the running
// system on a scene of the simulated desktop, with a viewer window of that
// desktop, or on this machine's own desktop, where the floating bar, its
// cards, the click marker and the reading card float over the person's
// apps (the window manager told so) and no viewer is needed. Started once the event loop runs; stopped in order: the
// coordinator shut down (history and audit flushed), then the windows.
//
// With an account service (`AppOptions::account`), nothing of the agent is
// built before the stored session is verified or a new one made through the
// browser (AccountFlow); without one the app runs as the simulated desktop's
// demo without an account: no sign-in screen and no sign-out item. The
// settings are the person's stored ones (the preferences files the command
// line reads too), the keys and the session are in the keychain (the Secret
// Service); until a model is chosen the scripted demo model plays. On an
// X display the talk, stop and summon shortcuts are grabbed on it, and a
// summon of the floating bar gives the focus back to the window that was
// in front, as the window manager tells it.
#include <QObject>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "ToviApp/Entry/QtMainExecutor.h"
#include "ToviApp/Viewer/SceneViewer.h"
#include "ToviCore/Runtime/Clock.h"
#include "ToviKit/Assembly/AccountFlow.h"
#include "ToviKit/Assembly/ProgramAssembly.h"
#include "ToviKit/Assembly/ModelPick.h"
#include "ToviKit/Coordinator/Coordinator.h"
#include "ToviPlatform/Desktop/Desktop.h"
#include "ToviPlatform/Text/DesktopWords.h"
#include "ToviSim/Facilities/SimDesktop.h"
#include "ToviUI/State/AppModel.h"
#include "ToviUI/Views/MainView.h"
#include "ToviUI/Views/FloatingBar.h"
#include "ToviUI/Views/PointerMarkerView.h"
#include "ToviUI/Views/SettingsView.h"

namespace ToviApp {

struct AppOptions {
    // The practice desktop (a scene of the simulated desktop, in a viewer)
    // or this machine's own desktop, where the app floats over the
    // person's apps.
    ToviPlatform::DesktopKind desktop = ToviPlatform::DesktopKind::practice;
    std::string scene = "editor";
    // The history, the audit log, the notes; the simulated apps' files under it.
    ToviPlatform::Files::Path store;
    bool viewer = true;
    // The account service to sign in to; none: no sign-in.
    std::optional<ToviKit::AccountService> account;
    // The maker's privacy page the sign-in screen links to; empty: no link.
    std::string privacyPage;
    // Listen from the start, whatever listening the settings keep.
    bool listen = false;
    // A script the scripted model plays for its request (its desktop's).
    std::optional<ToviKit::ModelPick::GivenScript> script;
};

class AppSession {
public:
    AppSession(AppOptions options, QObject* context);
    ~AppSession();
    AppSession(const AppSession&) = delete;
    AppSession& operator=(const AppSession&) = delete;

    // Shows the main window and, once signed in (at once without an account
    // service), builds the running system; the problem when either failed.
    [[nodiscard]] std::optional<std::string> start();
    // Brings the main window forward.
    void raise();
    // Stops the session check, saves the settings window's pending edits,
    // shuts the coordinator down, then closes the windows; once.
    void stop();
    // Asked for by the coordinator (a spoken or typed quit) and the menu.
    std::function<void()> onQuit = [] {};
    // The person chose another desktop (stored already): the app starts
    // again there.
    std::function<void(ToviPlatform::DesktopKind)> onSwitchDesktop = [](ToviPlatform::DesktopKind) {};
    // Said in the window once it shows (the stored desktop could not be had).
    std::optional<std::string> startingNotice;

private:
    // The desktop the agent works on, as the app's profile says: a scene of
    // the simulated desktop, or this machine's own with the app's windows
    // as Qt knows them; the problem when it could not be built.
    [[nodiscard]] std::optional<std::string> buildDesktop();
    // The running system, its windows and overlays; the problem when it could not be built.
    [[nodiscard]] std::optional<std::string> startSystem();
    // Shuts the running system down and drops its overlays; again does nothing.
    void stopSystem();
    // The main window and the viewer on the screen, side by side where they fit.
    void placeWindows();
    // The click marker over the viewer, the floating bar and its reading
    // card, each mirrored into the simulated desktop as a window of the
    // agent's own, which captures leave out and the actuator refuses.
    void startOverlays();
    [[nodiscard]] std::function<void(const ToviPlatform::Rect&, bool)> ownWindowMirror(ToviSim::WindowSpec spec);
    // The person's choice of desktop kept, and the app started again on it;
    // what this desktop lacks said instead.
    void chooseDesktop(ToviPlatform::DesktopKind desktop);
    // The log-in start written or removed, as the person turned it.
    void startAtLogin(bool on);
    // The main window is shown, not minimised, and has the keyboard.
    [[nodiscard]] bool mainWindowIsKey() const;

    AppOptions options_;
    QtMainExecutor main_;
    std::shared_ptr<ToviUI::UIScheduler> scheduler_;
    std::shared_ptr<ToviUI::AppModel> model_;
    ToviUI::ToviRouter& router_;
    std::unique_ptr<ToviUI::MainView> view_;
    std::unique_ptr<ToviUI::SettingsView> settingsView_;
    ToviCore::SleeperTimebase timebase_;
    // The practice desktop's; none on this machine's own.
    std::unique_ptr<ToviSim::SimMachine> sim_;
    // This machine's own desktop: the app's windows, which the agent keeps out of.
    std::shared_ptr<ToviPlatform::AppWindows> appWindows_;
    // The desktop the app's profile gives it, with this host's preferences
    // files (where the settings are kept) and, on an X display, the window
    // in front (given the focus back when a summon of the floating bar
    // ends); the keys, the settings and the model servers' probe on it.
    std::optional<ToviKit::AssembledProgram> program_;
    std::optional<ToviPlatform::ScopedDesktop> scoped_;
    std::shared_ptr<ToviKit::Coordinator> coordinator_;
    std::unique_ptr<SceneViewer> viewer_;
    std::unique_ptr<ToviUI::PointerMarkerView> marker_;
    std::unique_ptr<ToviUI::FloatingBar> bar_;
    std::set<std::string> mirrored_;
    std::shared_ptr<ToviKit::AccountFlow> account_;
    // Tell the sign-in screen's sentences, its page's link, the browser's
    // failure and its return to the two ways in on the standard output.
    std::optional<ToviUI::Observation> accountWatch_;
    std::optional<ToviUI::Observation> signInPageWatch_;
    std::optional<ToviUI::Observation> signInIdleWatch_;
    // Tells push-to-talk's hold and release on the standard output.
    std::optional<ToviUI::Observation> talkWatch_;
    std::optional<ToviUI::Observation> listenWatch_;
    // The microphone's state last told on the standard output.
    const char* listenTold_ = nullptr;
    bool stopped_ = false;
};

}  // namespace ToviApp
