// The whole running system built once, in the order each part needs the
// ones before it, and handed to the coordinator that owns it.
#include "ToviKit/LiveModels/PerceiverFrames.h"
#include "ToviAct/Apps/AppIndex.h"
#include "ToviCore/Support/AssistantName.h"
#include "ToviKit/Backends/BackendFactory.h"
#include "ToviKit/Assembly/RunningSystem.h"
#include "ToviKit/Coordinator/ActionWiring.h"
#include "ToviKit/Coordinator/Cards.h"
#include "ToviKit/Coordinator/Coordinator.h"
#include "ToviKit/LiveSystem/LiveSystem.h"
#include "ToviKit/Coordinator/LiveAppDirectory.h"
#include "ToviKit/Coordinator/SystemEngine.h"
#include "ToviKit/ModelServer/ModelsScript.h"
#include "ToviKit/ModelServer/ScriptServerConnector.h"
#include "ToviKit/ModelServer/ScriptServerStarter.h"
#include "ToviKit/ModelServer/ServerProbe.h"
#include "ToviKit/ModelServer/SharedConnection.h"
#include "ToviKit/Secrets/KeychainSecrets.h"
#include "ToviKit/Settings/SettingsMapping.h"
#include "ToviPlatform/Desktop/Desktop.h"
#include "ToviVoice/Listener/VoiceListener.h"
#include "ToviVoice/Listener/VoiceVocabulary.h"
#include "ToviVoice/Audio/MicrophoneSource.h"
#include "ToviVoice/Playback/PlaybackMonitor.h"

namespace ToviKit {

namespace {

// Each router gets its own directory, and with it its own revision count, over the one shared app
// index.
std::shared_ptr<const Routing> routerFor(const std::string& name) {
    return std::make_shared<ReflexRouting>(
        std::make_shared<ToviReflex::IntentRouter>(std::make_shared<LiveAppDirectory>(), name));
}

// The speech listener, idle until a listen mode asks for it, with the feed
// of application names for its recogniser. Like the ears it keeps the
// system's own time, as the microphone's audio does. While it holds the
// microphone the standing rules' ears hear through it.
std::pair<std::shared_ptr<ListenerDriving>, std::shared_ptr<VocabularyFeed>> speechListener(
    const ToviSettings& settings, const std::shared_ptr<ToviVoice::SoundHearing>& hearing) {
    auto& time = ToviCore::systemTime();
    auto voice = ToviVoice::VoiceListener::make({
        .playback = std::make_shared<ToviVoice::SystemPlaybackMonitor>(time.clock, time.sleeper),
    });
    // This is a copy, so the changed silence length takes effect only through setSettings.
    auto voiceSettings = voice->settings();
    voiceSettings.setEndSilenceMS(static_cast<std::int64_t>(settings.endSilenceMS));
    voice->setSettings(voiceSettings);
    // Ears of another kind, given from outside, are left unconnected. The callbacks hold the ears
    // weakly, so the listener does not keep them alive.
    if (const auto ears = std::dynamic_pointer_cast<ToviVoice::SoundEars>(hearing)) {
        const std::weak_ptr<ToviVoice::SoundEars> weak = ears;
        voice->setOnRawAudio([weak](const ToviVoice::PCMBuffer& buffer, ToviVoice::MicrophoneAudio audio) {
            if (const auto held = weak.lock()) held->feed(buffer, audio);
        });
        voice->setOnMicrophoneWanted([weak](bool wants) {
            if (const auto held = weak.lock()) held->listenerWantsMicrophone(wants);
        });
    }
    // The voice is moved in here, so its settings and callbacks must be in place before this line.
    auto driven = std::make_shared<DrivenListener<ToviVoice::VoiceListener>>(std::move(voice));
    std::shared_ptr<ToviPlatform::Workspace> workspace;
    if (const auto desktop = ToviPlatform::currentDesktop()) workspace = desktop->workspaceFacility;
    VocabularyFeed::Parts feed{
        .listener = driven,
        .installed = [] { return ToviAct::AppIndex::shared().cachedInstalledNames(); },
        .build = [](const std::vector<std::string>& running, const std::vector<std::string>& installed,
                    std::size_t limit) { return ToviVoice::VoiceVocabulary::build(running, installed, limit); },
        .clock = lent(time.clock),
        .sleeper = lent(time.sleeper),
    };
    // The installed names follow the index, which reads them again when apps
    // are put on or taken off the machine.
    VocabularyFeed::WatchApps installed = [](std::function<void()> changed) -> std::function<void()> {
        // Returns the function that ends the watch; it needs only the token, as the index is
        // shared.
        auto& index = ToviAct::AppIndex::shared();
        const auto token = index.watchInstalled(std::move(changed));
        return [token] { ToviAct::AppIndex::shared().unwatchInstalled(token); };
    };
    // Without a workspace there are no running names to read and no launches to watch, so the feed
    // follows the installed names alone.
    if (workspace) {
        feed.running = VocabularyFeed::runningNames(workspace);
        feed.watchApps = VocabularyFeed::both(VocabularyFeed::watchLaunches(workspace), std::move(installed));
    } else {
        feed.watchApps = std::move(installed);
    }
    return {driven, VocabularyFeed::make(std::move(feed))};
}

}  // namespace

// Parts that need each other are joined in two steps: an empty holder is passed in first and
// filled once its target exists. That is how the back-end gets its frames, the engine its way to
// ask the person, and the events their way to the window. Whatever setup supplies is used in place
// of the standard part.
std::shared_ptr<Coordinator> Coordinator::live(LiveSetup setup) {
    auto& time = ToviCore::systemTime();
    // These are references, and lambdas and pointers kept in the dependencies go on using them. A
    // clock or sleeper given in setup must therefore outlive the coordinator.
    const ToviCore::Clock& clock = setup.clock ? *setup.clock : time.clock;
    ToviCore::Sleeper& sleeper = setup.sleeper ? *setup.sleeper : time.sleeper;
    const ToviCore::WallClock& wall = setup.wall ? *setup.wall : time.wall;

    std::shared_ptr<SettingsStore> store = setup.settingsStore;
    // A store is made only when setup gives neither a store nor settings. With settings alone
    // there is no store at all, so nothing is loaded and saveSettings stays null; with both, the
    // given settings are used and the store only saves.
    if (!store && !setup.settings) store = std::make_shared<SettingsStore>();
    const ToviSettings settings = setup.settings ? *setup.settings : store->load();
    std::shared_ptr<MutableSecretStore> secrets = setup.secrets;
    if (!secrets) secrets = std::make_shared<KeychainSecrets>(std::string(KeychainSecrets::appService));
    // The live back-end's frames come from the perceiver, bound once it exists.
    auto frames = std::make_shared<PerceiverFrames>();
    // A back-end passed in setup is used as it is and gets neither the keys nor the frames holder.
    auto backend =
        setup.backend ? setup.backend : BackendFactory::make(settings, keysFor(secrets, settings.baseURL), frames);

    // The engine asks the person through the coordinator's cards, which
    // exist only once the coordinator does; its events reach the window
    // the same way.
    auto pending = std::make_shared<PendingLink>();
    // Stays empty until the coordinator attaches below. Events before that reach only the onEvent
    // given in setup.
    auto toWindow = std::make_shared<Locked<ToviAgent::AgentEventHandler>>();
    auto system = std::make_shared<RunningSystem>(RunningSystem::Setup{
        .backend = backend,
        .user = setup.user ? setup.user : pending,
        .storeFolder = setup.storeFolder,
        .historyIncludesTypedText = settings.historyIncludesTypedText,
        .settings = SettingsMapping::engine(settings, ToviAgent::EngineSettings{}),
        .autonomy = settings.autonomy,
        .ownPID = setup.ownPID,
        .clock = clock,
        .sleeper = sleeper,
        .wall = wall,
        .main = setup.main,
        .readsPictures = settings.readPictures,
        .scheduler = setup.scheduler,
        .settlePollMS = setup.settlePollMS,
        .frameInterval = setup.frameInterval,
        .onEvent =
            [onEvent = std::move(setup.onEvent), toWindow](const ToviAgent::AgentEvent& event) {
                // The caller's handler sees each event before the window does.
                if (onEvent) onEvent(event);
                if (const auto handler = toWindow->get()) handler(event);
            },
    });

    // Back-ends made later by makeBackend share this same holder, so this one call serves them as
    // well.
    frames->bind(system->live()->perceiver());

    CoordinatorDeps deps{
        .frontApp =
            [provider = system->appOnly()] {
                // No front application gives nullopt, the same as a front without a known app.
                const auto front = provider->currentFront();
                return front ? front->app : std::nullopt;
            },
        .permissions = [] { return LiveSystem::permissions(); },
        .clock = [&clock] { return clock.now(); },
        .quitClock = &clock,
        .quitSleeper = &sleeper,
        .saveSettings = store ? std::function<void(const ToviSettings&)>(
                                    [store](const ToviSettings& changed) { store->save(changed); })
                              : nullptr,
        .settingsStore = store,
        .secrets = secrets,
        .memory = system->memory(),
        .lessons = system->lessons(),
        .history = system->historyStore(),
        .audit = system->auditLog(),
        .workflowStore = std::make_shared<ToviAgent::WorkflowStore>(setup.storeFolder, true, wall),
        .live = system->live(),
        .makeRouter = routerFor,
        // A model server's key is the one kept for its address (the session
        // token for the account's hosted model).
        .makeBackend =
            [secrets, frames](const ToviSettings& changed) {
                return BackendFactory::make(changed, keysFor(secrets, changed.baseURL), frames);
            },
        .serverProbe = setup.serverProbe ? setup.serverProbe : std::make_shared<HTTPServerProbe>(),
        .serverStarter = std::make_shared<ScriptServerStarter>(),
        .modelsScript = [] { return ModelsScript::bundledScript(); },
        .makeKeepAlive = [secrets](const ToviSettings& changed) -> std::shared_ptr<const ServerKeepAlive> {
            return std::make_shared<ModelKeepAlive>(changed.baseURL, changed.model, keysFor(secrets, changed.baseURL));
        },
    };
    // From here on parts are moved out of setup, so a field must not be read again after its move.
    deps.requestModel = std::move(setup.requestModel);
    deps.companionTime = setup.companionTime;
    deps.listener = std::move(setup.listener);
    deps.earcon = std::move(setup.earcon);
    deps.vocabularyFeed = std::move(setup.vocabularyFeed);
    if (setup.companionHost) {
        deps.companionHost = std::move(setup.companionHost);
    } else {
        deps.companionHost =
            CompanionHost::standard(setup.ownPID, setup.companionTime ? *setup.companionTime : Companion::realTime());
    }
    // Comes after the host is chosen, because it replaces the opener on a given host as well as on
    // the standard one.
    if (setup.openLink) deps.companionHost->openDashboard = std::move(setup.openLink);
    // What the desktop tells of the network, wakes, the screen lock and the session.
    if (const auto desktop = ToviPlatform::currentDesktop()) {
        deps.networkPath = desktop->networkPathFacility;
        deps.wakeEvents = desktop->wakeEventsFacility;
        deps.sessionEvents = desktop->sessionEventsFacility;
    }
    // The ears keep the system's own time, as the microphone's audio does;
    // they tell each sound with its age, which any clock can place.
    deps.soundHearing = setup.soundHearing;
    // Must be settled before the listener is built below, since speechListener connects the
    // listener's audio to these ears.
    if (!deps.soundHearing)
        deps.soundHearing = ToviVoice::SoundEars::make({
            .makeSource = [](bool echo) { return ToviVoice::MicrophoneSource::make(echo); },
            .playback = std::make_shared<ToviVoice::SystemPlaybackMonitor>(time.clock, time.sleeper),
        });
    if (!deps.earcon) deps.earcon = [](ToviVoice::Earcons::Kind kind) { ToviVoice::Earcons::play(kind); };
    // A given listener gets no feed of its own; only a feed from setup is used with it. When the
    // listener is built here, a feed from setup still wins over the one built with it.
    if (!deps.listener) {
        auto [listener, feed] = speechListener(settings, deps.soundHearing);
        deps.listener = std::move(listener);
        if (!deps.vocabularyFeed) deps.vocabularyFeed = std::move(feed);
    }
    // Without a bundled shared connection the connector stays unset.
    if (const auto& shared = SharedConnection::bundled())
        deps.serverConnector =
            std::make_shared<ScriptServerConnector>(*shared, ScriptServerConnector::defaultStateDirectory());

    auto coordinator = make({
        .model = std::move(setup.model),
        .main = setup.main,
        .engine = std::make_shared<SystemEngine>(*system),
        .router = routerFor(std::string(ToviCore::AssistantName::display)),
        .replyTime = setup.user ? std::nullopt
                                : std::optional<ReplyTime>(ReplyTime{.clock = lent(clock), .sleeper = lent(sleeper)}),
        .backend = backend,
        .settings = settings,
        .deps = std::move(deps),
        .version = std::move(setup.version),
    });
    // The last links need a finished coordinator: its actions, then the person's answers, then the
    // window's events. Only after these is it handed back, so the caller never holds one that is
    // half joined.
    fillActions(*coordinator);
    // With a user given in setup the engine asks that one, and the pending link is never used.
    if (!setup.user) pending->setTarget(coordinator->userLink());
    toWindow->set(coordinator->attachEngine());
    // Hands the system over to the coordinator, so that it lives on after this function's own
    // pointer is gone.
    coordinator->system_ = std::move(system);
    return coordinator;
}

}  // namespace ToviKit
