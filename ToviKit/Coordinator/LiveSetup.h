#pragma once
// What a live coordinator and the running system under it are built from.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ToviAgent/Records/EngineEvents.h"
#include "ToviAgent/Records/StoreFiles.h"
#include "ToviCore/Gate/UserLink.h"
#include "ToviCore/Runtime/Clock.h"
#include "ToviKit/Coordinator/CoordinatorDeps.h"
#include "ToviPlatform/Text/DesktopWords.h"

namespace ToviSense {
class SeenScheduler;
}  // namespace ToviSense

namespace ToviKit {

// What the whole running system is built from. Those left out take the
// app's own: the stored settings, the keychain, the window's cards, the
// back-end of the settings, the system's clocks.
struct CoordinatorLiveSetup {
    std::shared_ptr<ToviUI::AppModel> model;
    // The main thread; it outlives the coordinator.
    ToviPlatform::MainExecutor* main = nullptr;
    // Where the history, the audit log, the notes, the lessons and the workflows are kept.
    ToviPlatform::Files::Path storeFolder = ToviAgent::StoreFiles::defaultDirectory();
    std::string version = "1.0.0";
    // The agent's own process, left out of every look.
    std::int32_t ownPID = 0;
    // The desktop the agent works on, as the program chose it: on this
    // machine's own, the model is told so and the window names it so.
    ToviPlatform::DesktopKind desktop = ToviPlatform::DesktopKind::practice;
    // Uptime and its sleeper, and the calendar; they outlive the coordinator.
    const ToviCore::Clock* clock = nullptr;
    ToviCore::Sleeper* sleeper = nullptr;
    const ToviCore::WallClock* wall = nullptr;
    // Where the person answers the engine's questions; none: the window's cards.
    std::shared_ptr<ToviCore::UserLink> user;
    // The model; none: the back-end of the settings.
    std::shared_ptr<ToviCore::ModelBackend> backend;
    // A model of a request's own for that request's task (a scene's script
    // for the words it scripts); none: the model above answers every request.
    std::function<std::shared_ptr<ToviCore::ModelBackend>(const std::string& request)> requestModel;
    // None: the keychain under the app's identifier.
    std::shared_ptr<MutableSecretStore> secrets;
    // The settings in force; none: those of the settings store (the
    // standard domain's when none is given), kept there as they change.
    std::optional<ToviSettings> settings;
    std::shared_ptr<SettingsStore> settingsStore;
    // None: an HTTP probe of the configured server.
    std::shared_ptr<const ServerProbing> serverProbe;
    // Told every engine event too, on the engine's event queue.
    ToviAgent::AgentEventHandler onEvent;
    ToviSense::SeenScheduler* scheduler = nullptr;  // none: the shared runner
    double settlePollMS = 50;
    // The least time between two frames of the screen, seconds.
    double frameInterval = 1.0 / 10;
    // The phone companion's needs and time; none: the app's own
    // (CompanionHost::standard) on real time.
    std::optional<CompanionHost> companionHost;
    ToviPlatform::Timebase* companionTime = nullptr;
    // Opens a link the person must see (the companion's dashboard) on
    // this host's own desktop; none: the installed desktop's workspace.
    std::function<bool(const std::string& url)> openLink;
    // Spoken requests: the speech listener, the tones and the listener's
    // vocabulary feed (made for the listener with the desktop's
    // workspace and the app index's cache); none: nothing is heard.
    std::shared_ptr<ListenerDriving> listener;
    std::function<void(ToviVoice::Earcons::Kind)> earcon;
    std::shared_ptr<VocabularyFeed> vocabularyFeed;
    // The standing rules' sound listener; none: the app's own over the
    // microphone, idle until a rule wants a sound.
    std::shared_ptr<ToviVoice::SoundHearing> soundHearing;
};

}  // namespace ToviKit
