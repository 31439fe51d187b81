// The self-hosted model server as the coordinator keeps it: the monitor and
// the server-hours driver, built on first use and tied to the window; the
// shared server's tunnel standing in for the configured server; and the
// sentence a request gets when the server cannot take it.
#include "ToviKit/Backends/BackendFactory.h"
#include "ToviKit/Coordinator/Coordinator.h"
#include "ToviKit/Coordinator/EngineEvents.h"
#include "ToviKit/ModelServer/TunnelEligibility.h"
#include "ToviKit/ServerHoursDriver/ServerHoursTarget.h"
#include "ToviPlatform/Data/Crypto.h"

namespace ToviKit {

namespace {

// Keeps the model server's monitor and its hours driver, both built at first use and kept for
// later calls. Monitor changes go to the window and on to the driver, and the driver starts the
// server through the monitor, so it depends on it. selectTamarin switches between the configured
// server and the local tunnel; effectiveSettings gives the values that match that choice without
// altering the stored settings. serverNotice words the reply for a request the server cannot take.
constexpr const char* startingNotice = "The model server is starting. Try again in a moment.";

}  // namespace

// An injected maker takes precedence. Otherwise each call creates a new object, so the monitor,
// the driver and the rule timers do not share one.
std::shared_ptr<MonitorWork> Coordinator::makeWork() {
    if (deps_.makeWork) return deps_.makeWork();
    return std::make_shared<ThreadedMonitorWork>(lent(*main_), lent<ToviCore::Sleeper>(ToviCore::systemTime().sleeper));
}

// Works on a copy, so the person's own address, model and effort survive the switch and return
// when the tunnel is turned off. The decision server's fields are emptied so that no decision
// request goes to the configured one meanwhile.
ToviSettings Coordinator::effectiveSettings() const {
    ToviSettings settings = settings_;
    if (!usingTamarin_) return settings;
    settings.baseURL = "http://127.0.0.1:" + std::to_string(TamarinTunnel::localPort) + "/v1";
    settings.model = std::string(TamarinTunnel::modelID);
    settings.reasoningEffort = "low";
    settings.thinkingEffort = "low";
    settings.decisionURL.clear();
    settings.decisionModel.clear();
    return settings;
}

// Returns whether the wanted choice is now in force, not whether something changed: asking for the
// current choice succeeds even during a run.
bool Coordinator::selectTamarin(bool wanted) {
    if (wanted == usingTamarin_) return true;
    // Without a maker the back-end in use could not follow the switch.
    if (running() || !deps_.makeBackend) return false;
    // Eligibility is judged on the stored settings and only when switching on. Switching back is
    // not held up by it.
    if (wanted && !TamarinTunnel::eligible(ModelServerMonitor::tunnelChoice(settings_))) return false;
    // The flag is set before installBackend so that effectiveSettings already describes the new
    // server, and the conversation is reset before the new back-end takes over.
    usingTamarin_ = wanted;
    if (const auto engine = engineBox_->get()) engine->resetConversation();
    installBackend(false);
    return true;
}

ModelServerMonitor& Coordinator::serverMonitor() {
    if (serverMonitor_) return *serverMonitor_;
    auto main = lent(*main_);
    auto& time = ToviCore::systemTime();
    // Stored in the member before the callbacks are attached, so a callback that calls
    // serverMonitor() again gets this object instead of building another.
    serverMonitor_ = std::make_unique<ModelServerMonitor>(ModelServerMonitor::Parts{
        .main = main,
        .clock = deps_.serverClock ? deps_.serverClock : lent<const ToviCore::Clock>(time.clock),
        .work = makeWork(),
        .probe = deps_.serverProbe,
        .starter = deps_.serverStarter,
        .scriptURL = deps_.modelsScript,
        .windowVisible = deps_.mainWindowVisible,
        .connector = deps_.serverConnector,
        .isToviDecisionServer = BackendFactory::isToviDecisionServer,
        .networkPath = deps_.networkPath,
        .wakeEvents = deps_.wakeEvents,
    });
    auto& monitor = *serverMonitor_;
    std::weak_ptr<Coordinator> weak = weak_from_this();
    // The window gets the new state first, then the hours driver, which is built here if it did
    // not exist. Server notices are cleared only once the server is up.
    monitor.onChange = [weak](const ToviUI::UIModelServer& now, const ToviUI::UIModelServer& before) {
        const auto self = weak.lock();
        if (!self) return;
        self->model_->modelServer.set(now);
        self->serverHoursDriver().serverChanged(now, before);
        if (now.isUp()) self->clearServerNotices();
    };
    monitor.onNotice = [weak](const std::string& text) {
        if (const auto self = weak.lock()) self->model_->notice.set(text);
    };
    // A coordinator that is gone answers false, which the monitor reads the same way as a refused
    // switch.
    monitor.selectTamarin = [weak](bool wanted) {
        const auto self = weak.lock();
        return self && self->selectTamarin(wanted);
    };
    monitor.onRecovered = [weak] {
        if (const auto self = weak.lock()) self->clearServerNotices();
    };
    return monitor;
}

// Builds the monitor first if needed. deps_.makeKeepAlive is called without a test, so it has to
// be set, whereas a missing wall clock falls back to the system's.
ServerHoursDriver& Coordinator::serverHoursDriver() {
    if (serverHoursDriver_) return *serverHoursDriver_;
    auto& monitor = serverMonitor();
    auto main = lent(*main_);
    auto& time = ToviCore::systemTime();
    // The target and its start function refer to the monitor directly, so the monitor must outlive
    // this driver and must not be replaced while it exists. The memory and hours passed at the end
    // are those in force at construction.
    serverHoursDriver_ = std::make_unique<ServerHoursDriver>(
        ServerHoursDriver::Parts{
            .main = main,
            .work = makeWork(),
            .clock = deps_.wallClock ? deps_.wallClock : lent<const ToviCore::WallClock>(time.wall),
            .zone = deps_.zone,
            .server = std::make_shared<MonitorHoursTarget>(monitor,
                                                           [&monitor](ToviUI::UIServerHost on) { monitor.start(on); }),
            .keepAlive = deps_.makeKeepAlive(settings_),
            .wakeEvents = deps_.wakeEvents,
        },
        settings_.serverHoursMemory, settings_.serverHours);
    auto& driver = *serverHoursDriver_;
    std::weak_ptr<Coordinator> weak = weak_from_this();
    driver.onChange = [weak](const ToviUI::UIServerHoursState& state) {
        if (const auto self = weak.lock()) self->model_->serverHours.set(state);
    };
    driver.onNotice = [weak](const std::string& text) {
        if (const auto self = weak.lock()) self->model_->notice.set(text);
    };
    // A one-time schedule switches itself off: its memory is emptied too, then the settings are
    // saved and shown, so the next launch does not repeat it.
    driver.onOnceDone = [weak] {
        const auto self = weak.lock();
        if (!self) return;
        self->settings_.serverHours.enabled = false;
        self->settings_.serverHoursMemory = ServerHoursMemory{};
        if (self->deps_.saveSettings) self->deps_.saveSettings(self->settings_);
        self->model_->settings.set(self->settings_.ui());
    };
    // Saved at once so the driver's memory survives a restart. The window's settings are left
    // alone here, unlike when a one-time run ends.
    driver.onMemory = [weak](const ServerHoursMemory& memory) {
        const auto self = weak.lock();
        if (!self) return;
        self->settings_.serverHoursMemory = memory;
        if (self->deps_.saveSettings) self->deps_.saveSettings(self->settings_);
    };
    // Without an audit log the event is dropped. The event's word goes into via, and ok is true
    // for "started" alone; other events are recorded with ok false.
    driver.onAudit = [weak](const std::string& event) {
        const auto self = weak.lock();
        if (!self || !self->deps_.audit) return;
        self->deps_.audit->record("server hours", ToviAgent::StepRecord{
                                                      .id = ToviPlatform::Crypto::uuid(),
                                                      .index = 0,
                                                      .action = "server_hours",
                                                      .summary = "server hours",
                                                      .ok = event == "started",
                                                      .via = event,
                                                      .message = "",
                                                      .ms = 0,
                                                      .gate = "schedule",
                                                  });
    };
    return driver;
}

// Starting comes first, since waiting is then the useful advice. Calling this also builds the
// monitor if nothing has yet.
std::string Coordinator::serverNotice() {
    auto& monitor = serverMonitor();
    const auto& state = monitor.state();
    if (state.asStarting()) return startingNotice;
    // The monitor's own failure text is used only when it makes the connection itself. In other
    // cases, or with no failure recorded, the general message for the stored address is given.
    if (monitor.connectsItself())
        if (const auto* failed = state.asFailed()) return failed->message;
    return BackendFactory::unreachableMessage(settings_.baseURL, monitor.canStart(), monitor.connectsItself());
}

void Coordinator::clearServerNotices() { TaskRows::clearServerNotices(*model_); }

}  // namespace ToviKit
