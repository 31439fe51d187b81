/*
 * Wires the live screen, the safety gate, the stores and the agent engine into one system and
 * passes tasks through it. The gate and the actuator share one app-only provider, and the meter
 * wraps what the engine uses to think, look, act, settle and ask. Each way to run a task goes
 * through oneTask, which opens the meter and the gate around the engine call. Finished records
 * come back as engine events and are redacted into the history before the outside listener hears
 * of them.
 */
#include "ToviKit/Assembly/RunningSystem.h"

#include "ToviAX/Accessibility/AX.h"
#include "ToviAct/Apps/AppIndex.h"
#include "ToviCore/Support/AssistantName.h"
#include "ToviKit/History/HistoryRedaction.h"
#include "ToviKit/LiveSystem/FrontAppActuator.h"
#include "ToviPlatform/Desktop/Desktop.h"
#include "ToviPlatform/Desktop/Pasteboard.h"
#include "ToviSense/Clips/MacCamera.h"

namespace ToviKit {

namespace {

// Looks up the desktop at each call, so the gate sees the clipboard as it is then. A desktop
// without pasteboards reads the same as an empty answer: none.
std::optional<std::string> clipboardText() {
    const auto& desktop = ToviPlatform::desktop();
    if (!desktop.pasteboardsFacility) return std::nullopt;
    auto board = desktop.pasteboardsFacility->general();
    return board ? board->string() : std::nullopt;
}

// The app in front other than this one, or none.
std::optional<ToviCore::AppInfo> frontApp(std::int32_t ownPID) {
    auto front = ToviAX::AX::frontmostApp(true);
    if (!front || front->pid == ownPID) return std::nullopt;
    return ToviAX::AX::appInfo(*front);
}

// An entry without a process id is dropped, since the callers need an app that input can reach.
std::optional<ToviCore::AppInfo> runningApp(const std::string& name) {
    auto entry = ToviAct::AppIndex::shared().resolveRunning(name);
    if (!entry || !entry->pid) return std::nullopt;
    return ToviCore::AppInfo{.name = entry->name, .bundleID = entry->bundleID, .pid = *entry->pid};
}

// Tells the settler of each act before it runs, so the settle after it sees
// what landed during the act.
class SettlerWarnedActuator final : public ToviCore::Actuator {
public:
    SettlerWarnedActuator(std::shared_ptr<ToviCore::Actuator> inner, std::shared_ptr<ToviSense::ScreenSettler> settler)
        : inner_(std::move(inner)), settler_(std::move(settler)) {}
    using ToviCore::Actuator::perform;
    ToviCore::ActionResult perform(const ToviCore::Action& action, const ToviCore::Observation* observation,
                                   const ToviCore::ScreenWindow* dropOnto,
                                   const std::shared_ptr<ToviCore::CancelToken>& cancel) override {
        settler_->beforeAct();
        return inner_->perform(action, observation, dropOnto, cancel);
    }
    // Passed straight on, like the note below: only perform warns the settler.
    void releaseAll() override { inner_->releaseAll(); }
    void noteLastClickHadNoVisibleEffect() override { inner_->noteLastClickHadNoVisibleEffect(); }

private:
    std::shared_ptr<ToviCore::Actuator> inner_;
    std::shared_ptr<ToviSense::ScreenSettler> settler_;
};

}  // namespace

// Parts are built before those that take them: the live system, the provider over its actuator,
// the gate over the provider, then the engine over all of them.
RunningSystem::RunningSystem(Setup setup) {
    meter_ = std::make_shared<TaskMeter>(setup.meterClock ? *setup.meterClock : setup.clock);
    // A reference into `setup`, used again for the engine below, so storeFolder must not be moved
    // out on the way.
    const auto& folder = setup.storeFolder;
    history_ = std::make_shared<ToviAgent::HistoryStore>(folder, 500, setup.wall);
    audit_ = std::make_shared<ToviAgent::AuditLog>(folder, false, ToviAgent::AuditLog::defaultMaxBytes, setup.wall);
    memory_ = std::make_shared<ToviAgent::MemoryStore>(folder, true, setup.wall);
    lessons_ = std::make_shared<ToviAgent::LessonStore>(folder, true, setup.wall);

    live_ = std::make_shared<LiveSystem>(LiveSystem::Setup{
        .ownPID = setup.ownPID,
        .clock = setup.clock,
        .sleeper = setup.sleeper,
        .wall = setup.wall,
        .main = setup.main,
        .readsPictures = setup.readsPictures,
        .scheduler = setup.scheduler,
        .settlePollMS = setup.settlePollMS,
        .frameInterval = setup.frameInterval,
    });
    // The installed apps are read while the first request is still being typed.
    ToviAct::AppIndex::shared().prewarm(jobs_);
    appOnly_ = std::make_shared<AppOnlyProvider>(AppOnlyProvider::Parts{
        // The app that input would reach with the front app's bare look: a
        // panel of another app that holds the keyboard takes it.
        .frontApp = [ownPID = setup.ownPID, actuator = live_->actuator()]() -> std::optional<ToviCore::AppInfo> {
            // With this app itself in front there is no app to name, and the actuator is not
            // asked.
            const auto front = frontApp(ownPID);
            if (!front) return std::nullopt;
            // The actuator answers for a look, so it gets one with nothing but the app filled in.
            ToviCore::Observation bare;
            bare.app = *front;
            return actuator->untargetedInputApp(&bare);
        },
        .namedAppPins = live_->namedAppPins(),
        .clipboardPins = live_->clipboardPins(),
        .clock = setup.clock,
    });
    // A step's input goes where the actuator sends it: the app of the look, brought back to the front.
    appOnly_->setInputTarget([actuator = live_->actuator()](const ToviCore::Observation& look) {
        return actuator->untargetedInputApp(&look);
    });
    appOnly_->setNamedAppResolver(runningApp);
    // The gate and the FrontAppActuator below get the same provider, so what is judged and what is
    // acted on rest on one view of the target app.
    gate_ = std::make_shared<LiveGate>(ToviReflex::SafetyPolicy{}, appOnly_, clipboardText);
    gate_->configure(setup.autonomy);
    const auto actuator = std::make_shared<FrontAppActuator>(FrontAppActuator::Parts{
        .inner = live_->actuator(),
        .provider = appOnly_,
        .gate = gate_,
    });

    // An act passes through four layers: the meter, the settler's warning, the FrontAppActuator
    // and the live actuator. The actuator holds the plain gate_, while the engine sees it through
    // the meter; both reach the same gate, so what oneTask begins there holds for both.
    engine_ = ToviAgent::AgentEngine::make({
        .backend = meter_->backend(std::move(setup.backend)),
        // The first look of a task starts the screen's frames.
        .perceiver = meter_->perceiver(live_->looks()),
        .actuator = meter_->actuator(std::make_shared<SettlerWarnedActuator>(actuator, live_->screenSettler())),
        .settler = meter_->settler(live_->settler()),
        .gate = meter_->gate(gate_),
        .user = meter_->user(std::move(setup.user)),
        .memory = memory_,
        .audit = audit_,
        .settings = std::move(setup.settings),
        .lessons = lessons_,
        .clock = setup.clock,
        .sleeper = setup.sleeper,
        .wall = setup.wall,
        .environment = std::move(setup.environment),
        .storeFolder = folder,
    });
    // Routed steps (window switches, ready action lists, workflow replays)
    // take the same path as the model's: the gate, the person, the actuator.
    engine_->setStepServer(engine_->runnerSteps());
    engine_->setToolServer(engine_->toolTurns());
    // A look of another app than the one in front now is not reused.
    engine_->setFrontmostBundleID([ownPID = setup.ownPID]() -> std::optional<std::string> {
        // None while this app is in front, as its own windows are not what a task looks at.
        const auto front = frontApp(ownPID);
        return front ? front->bundleID : std::nullopt;
    });
    engine_->setWatch(live_->watch());
    engine_->setCamera(std::make_shared<ToviSense::MacCamera>(ToviSense::MacCamera::PageStyle::pageAboveWhole));
    // Captures the history store and not `this`, so the callback does not lean on the members of
    // this object.
    engine_->setOnEvent([history = history_, onEvent = std::move(setup.onEvent),
                         includesTyped = setup.historyIncludesTypedText](const ToviAgent::AgentEvent& event) {
        // Both branches strip something: typed text is kept only when the setup asks for it, and
        // even then the record goes through withoutSecrets.
        auto kept = [includesTyped](const ToviAgent::TaskRecord& record) {
            return includesTyped ? HistoryRedaction::withoutSecrets(record) : HistoryRedaction::redact(record);
        };
        if (const auto* finished = std::get_if<ToviAgent::AgentEvent::TaskFinished>(&event.value))
            history->append(kept(finished->record));
        // This event brings a record again after the task, so it replaces the stored one;
        // appending would list the task twice.
        if (const auto* late = std::get_if<ToviAgent::AgentEvent::UnusedWords>(&event.value))
            history->replace(kept(late->record));
        // The listener gets the event as the engine sent it, not the redacted record, and after
        // the history has been handed its copy.
        if (onEvent) onEvent(event);
    });
}

RunningSystem::~RunningSystem() {
    // Nothing the engine started may outlive the parts below or the clocks the setup lent.
    jobs_->close();
    // Shut down before runs_ closes but freed only after it, because a task inside oneTask still
    // uses engine_ while it holds its pass.
    engine_->shutdown();
    runs_->close();
    engine_.reset();
    // Follows the end of the engine, so that records from its last events are written too.
    flush();
    // The reverse of the building order: the gate was given the provider, and the provider the
    // live system's actuator and pins.
    gate_.reset();
    appOnly_.reset();
    live_.reset();
}

// The pass is taken first and, as a local, released last, after the gate has closed the task.
ToviAgent::TaskRecord RunningSystem::oneTask(const std::function<ToviAgent::TaskRecord()>& run) {
    const auto pass = runs_->enter();
    meter_->begin();
    // The number ties endTask to this very beginTask.
    const auto generation = gate_->beginTask();
    auto record = run();
    gate_->endTask(generation);
    return record;
}

ToviAgent::TaskRecord RunningSystem::run(const std::string& request, bool addressed) {
    return oneTask([&] { return engine_->run(request, addressed); });
}

ToviAgent::TaskRecord RunningSystem::runActions(const std::vector<ToviCore::Action>& actions, const std::string& title,
                                                const std::string& reply, bool handOver) {
    return oneTask([&] { return engine_->runActions(actions, title, reply, handOver); });
}

ToviAgent::TaskRecord RunningSystem::recordRequest(const std::string& request, bool addressed,
                                                   const std::optional<ToviAgent::AgentEngine::Instant>& instant,
                                                   std::shared_ptr<ToviAgent::WorkflowRecording> into) {
    // Capturing by reference works because oneTask calls the function before it returns, and
    // moving `into` because it calls it once.
    return oneTask([&] { return engine_->recordRequest(request, addressed, instant, std::move(into)); });
}

ToviAgent::TaskRecord RunningSystem::replay(const ToviAgent::RecordedWorkflow& workflow,
                                            const std::map<std::size_t, std::string>& inputs) {
    return oneTask([&] { return engine_->replay(workflow, inputs); });
}

// Wrapped in the meter as in the constructor; a bare back-end would leave the new model's calls
// out of the count.
void RunningSystem::setModel(std::shared_ptr<ToviCore::ModelBackend> backend) {
    engine_->swap(meter_->backend(std::move(backend)));
}

// Covers the history and the audit log only; the memory and lesson stores are not flushed here.
void RunningSystem::flush() {
    history_->flush();
    audit_->flush();
}

}  // namespace ToviKit
