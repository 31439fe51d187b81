#pragma once
// The person's settings as the app keeps them: the settings in force, a
// change of them (what it stops, where it is kept, every module that keeps
// a copy brought up to date) and the shared server's tunnel standing in for
// the configured server. Main thread. What follows a change elsewhere comes
// in as Parts, every function required.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ToviKit/Driving/Driving.h"
#include "ToviKit/Settings/ToviSettings.h"
#include "ToviUI/State/AppModel.h"

namespace ToviAgent {
class AuditLog;
}  // namespace ToviAgent

namespace ToviKit {

class LiveSystem;

class SettingsSide {
public:
    struct Parts {
        std::shared_ptr<ToviUI::AppModel> model;
        // The settings in force at the start.
        ToviSettings settings;
        // Keeps the settings (the settings store's save); none: kept in memory only.
        std::function<void(const ToviSettings&)> save;
        // The modules that keep a copy of them; each may be left out.
        std::shared_ptr<LiveSystem> live;
        std::shared_ptr<EngineBox> engine;
        std::shared_ptr<ToviAgent::AuditLog> audit;
        // A task runs now: the tunnel is not switched under it.
        std::function<bool()> running;
        // Everything the agent does stops, and a recording is let go, for `reason`.
        std::function<void(const std::string& reason)> stopWork;
        // Whether the back-end is rebuilt for new settings; without it the
        // tunnel is refused, since the back-end in use could not follow.
        bool backendFollows = false;
        // The back-end of the settings in effect goes into the engine.
        std::function<void()> installBackend;
        // The model server's monitor takes these settings (`force`: even
        // for the server it already watches).
        std::function<void(const ToviSettings&, bool force)> configureServer;
        // The model server and the server hours follow new settings: the
        // host, the keep-alive of those in effect, the hours.
        std::function<void(const ToviSettings& next, const ToviSettings& effective)> serverFollows;
        // The voice's copy of the settings.
        std::function<void(const ToviSettings&)> voiceFollows;
        // The takeover gate is read again (after every change).
        std::function<void()> gateChanged;
        // The listen mode, the wake word (and the first time) and the three
        // shortcuts changed.
        std::function<void()> listenModeChanged;
        std::function<void()> wakeWordChanged;
        std::function<void()> shortcutsChanged;
    };
    explicit SettingsSide(Parts parts);
    SettingsSide(const SettingsSide&) = delete;
    SettingsSide& operator=(const SettingsSide&) = delete;

    [[nodiscard]] const ToviSettings& settings() const { return settings_; }
    // Pushes the settings in force into every module that keeps a copy of
    // them, as the front door is made; the model server and the server
    // hours are left alone.
    void applyFirst() { applyModules(settings_, std::nullopt); }
    // New settings in force: a change of the engine's own settings stops
    // the work and starts a new conversation, a change of the task limits
    // only stops the work; then they are saved, shown and pushed on.
    void update(ToviSettings next);
    // Changes the settings in force and keeps them, pushing them nowhere;
    // with `show`, the window shows them too.
    void amend(const std::function<void(ToviSettings&)>& change, bool show);

    // --- The shared server's tunnel ----------------------------------------------------
    // The stored settings, with the tunnel in place of the configured
    // server while it stands in for it.
    [[nodiscard]] ToviSettings effective() const;
    [[nodiscard]] bool usingTamarin() const { return usingTamarin_; }
    // Uses the tunnel's model (true) or the configured server again; whether
    // that is the choice in force afterwards. Refused while a task runs, and
    // the tunnel when the settings do not let it stand in.
    bool selectTamarin(bool wanted);
    // The configured server again in place of the tunnel, told to the monitor.
    void useConfiguredServer();

private:
    // `old` is none the first time.
    void applyModules(const ToviSettings& next, const std::optional<ToviSettings>& old);

    Parts parts_;
    ToviSettings settings_;
    bool usingTamarin_ = false;
};

}  // namespace ToviKit
