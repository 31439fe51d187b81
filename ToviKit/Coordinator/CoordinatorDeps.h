#pragma once
// What the coordinator is given: the app's facilities, stores and
// services, each with what stands in when it is left out, and the parts it
// is made from.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "ToviCore/Actions/ActingContracts.h"
#include "ToviAgent/Records/TaskHistory.h"
#include "ToviControl/Input/InputMonitor.h"
#include "ToviKit/Companion/Companion.h"
#include "ToviKit/Coordinator/OnceReply.h"
#include "ToviKit/Driving/Driving.h"
#include "ToviKit/ModelServer/KeepAlivePing.h"
#include "ToviKit/ModelServer/ServerProbe.h"
#include "ToviKit/ModelServer/MonitorWork.h"
#include "ToviKit/Secrets/MutableSecretStore.h"
#include "ToviKit/Settings/SettingsStore.h"
#include "ToviKit/Settings/ToviSettings.h"
#include "ToviKit/VoicePipeline/ListenerDriving.h"
#include "ToviKit/VoicePipeline/VocabularyFeed.h"
#include "ToviPlatform/Desktop/SessionEvents.h"
#include "ToviPlatform/System/Dispatch.h"
#include "ToviUI/State/AppModel.h"
#include "ToviVoice/Tones/Earcons.h"

namespace ToviAgent {
class AuditLog;
class LessonStore;
class MemoryStore;
class WorkflowStore;
}  // namespace ToviAgent

namespace ToviVoice {
class SoundHearing;
}  // namespace ToviVoice

namespace ToviPlatform {
class NetworkPath;
class WakeEvents;
}  // namespace ToviPlatform

namespace ToviKit {

class LiveSystem;
class ServerConnecting;
class ServerStarting;

// What the coordinator is given. Those without a default are required.
struct CoordinatorDeps {
    // The application in front; none when it cannot be told.
    std::function<std::optional<ToviCore::AppInfo>()> frontApp = [] { return std::nullopt; };
    // The privacy permissions as they stand; a kind left out counts as missing.
    std::function<std::map<ToviUI::UIPermissionKind, ToviUI::UIPermissionState>()> permissions;
    // Seconds, for every time stamp and window of the coordinator.
    std::function<double()> clock;
    // The time the quit waits on (0.5 s at most) for listening to end and
    // the screen's frames to stop; both outlive the coordinator. None: the system's.
    const ToviCore::Clock* quitClock = nullptr;
    ToviCore::Sleeper* quitSleeper = nullptr;
    // Keeps the settings (the settings store's save); none: kept in memory only.
    std::function<void(const ToviSettings&)> saveSettings;
    // The settings store itself, for the model choice's own keys; none: not kept.
    std::shared_ptr<SettingsStore> settingsStore;
    // The providers' keys.
    std::shared_ptr<MutableSecretStore> secrets;
    // The remembered notes, the learned lessons and the task history.
    std::shared_ptr<ToviAgent::MemoryStore> memory;
    std::shared_ptr<ToviAgent::LessonStore> lessons;
    std::shared_ptr<ToviAgent::HistoryStore> history;
    // The audit log; none: nothing is recorded.
    std::shared_ptr<ToviAgent::AuditLog> audit;
    // The saved workflows; none: kept in memory only.
    std::shared_ptr<ToviAgent::WorkflowStore> workflowStore;
    // The person's Escape and own input while a task runs, started by
    // start(); none: the live system's, else neither stops anything.
    std::shared_ptr<ToviControl::InputMonitor> inputMonitor;
    // The live stack the engine acts through: the takeover bracket of the
    // app's own scripted steps, input meant for the app, the settings it
    // takes; none: takeover counts every input and nothing is bracketed.
    std::shared_ptr<LiveSystem> live;
    // The calendar date, for the lessons still valid.
    std::function<ToviPlatform::Date()> date = [] { return ToviCore::systemTime().wall.date(); };
    // The display name of the installed application with this bundle identifier.
    std::function<std::optional<std::string>(const std::string& bundleID)> appName = [](const std::string&) {
        return std::optional<std::string>();
    };
    // The reflex router for the assistant's name; none: the router is kept.
    std::function<std::shared_ptr<const Routing>(const std::string& name)> makeRouter;
    // The model back-end for settings; none: the back-end is not rebuilt here.
    std::function<std::shared_ptr<ToviCore::ModelBackend>(const ToviSettings&)> makeBackend;
    // A model of a request's own (a scene's script for the words it
    // scripts), which answers that request's task only; none: the chosen
    // model answers every request.
    std::function<std::shared_ptr<ToviCore::ModelBackend>(const std::string& request)> requestModel;

    // The self-hosted model server and the server hours, built on first use.
    // Uptime seconds for the monitor; none: the system's.
    std::shared_ptr<const ToviCore::Clock> serverClock;
    // Where the monitor's work, the driver's and the coordinator's own
    // timers run, one each; none: threads that sleep on the system's sleeper.
    std::function<std::shared_ptr<MonitorWork>()> makeWork;
    std::shared_ptr<const ServerProbing> serverProbe = std::make_shared<SilentServerProbe>();
    // None: every start fails.
    std::shared_ptr<ServerStarting> serverStarter;
    // The models script; none when the app carries none.
    std::function<std::optional<ToviPlatform::Files::Path>()> modelsScript = [] {
        return std::optional<ToviPlatform::Files::Path>();
    };
    // None without the shared server's credentials.
    std::shared_ptr<ServerConnecting> serverConnector;
    std::function<bool()> mainWindowVisible = [] { return true; };
    // The keep-alive ping for the settings in effect.
    std::function<std::shared_ptr<const ServerKeepAlive>(const ToviSettings&)> makeKeepAlive = [](const ToviSettings&) {
        return std::make_shared<NoKeepAlive>();
    };
    // The calendar time and zone the server hours are placed in; none: the system's.
    std::shared_ptr<const ToviCore::WallClock> wallClock;
    std::function<ToviPlatform::TimeZone()> zone = [] { return ToviPlatform::TimeZone::current(); };
    // Watched once the monitor watches the system; either may be left out.
    std::shared_ptr<ToviPlatform::NetworkPath> networkPath;
    std::shared_ptr<ToviPlatform::WakeEvents> wakeEvents;
    // The screen lock and the session, watched from start; none: not watched.
    std::shared_ptr<ToviPlatform::SessionEvents> sessionEvents;
    // What a phone companion session needs of the app; none: no browser
    // and no application to share.
    std::optional<CompanionHost> companionHost;
    // The time the companion's state test and the end of its host run on;
    // none: real time. It outlives the coordinator.
    ToviPlatform::Timebase* companionTime = nullptr;
    // The speech listener; none: nothing is heard, and listening reports
    // "not available yet".
    std::shared_ptr<ListenerDriving> listener;
    // Plays a feedback tone; none: no tones.
    std::function<void(ToviVoice::Earcons::Kind)> earcon;
    // The listener's vocabulary feed in the running app; none: not fed.
    std::shared_ptr<VocabularyFeed> vocabularyFeed;
    // The listener for the sounds of standing rules; none: no sound is heard.
    std::shared_ptr<ToviVoice::SoundHearing> soundHearing;
    // The microphone permission now and the system's prompt for it, from
    // any thread; none: the microphone of `permissions`, and the prompt
    // asked for on the main thread.
    std::function<ToviUI::UIPermissionState()> microphoneAccess;
    std::function<void()> askForMicrophone;
};

// What the coordinator is made from: the window's model, the main thread,
// the engine and router, its settings and its dependencies.
struct CoordinatorParts {
    std::shared_ptr<ToviUI::AppModel> model;
    // The main thread; it outlives the coordinator.
    ToviPlatform::MainExecutor* main = nullptr;
    std::shared_ptr<EngineDriving> engine;
    std::shared_ptr<const Routing> router;
    // The clock and sleeper the engine's waits for the person's answers
    // run on; none: the coordinator makes no link to its cards.
    std::optional<ReplyTime> replyTime;
    // The model back-end the engine was built with; none: not known here.
    std::shared_ptr<ToviCore::ModelBackend> backend;
    ToviSettings settings;
    CoordinatorDeps deps;
    // The application's version, as the window shows it.
    std::string version = "1.0.0";
};

}  // namespace ToviKit
