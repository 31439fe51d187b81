/*
 * Builds a model server monitor and a server hours driver on demand, and turns what they report
 * into app model state, notices, settings changes and audit records. Server state runs from the
 * monitor into the app model and then on to the driver, while the driver starts the server back
 * through the monitor. Both are made once from the parts given at creation, and their callbacks do
 * nothing once the owner is gone. The same monitor state picks the sentence a refused request is
 * answered with.
 */
#include "ToviKit/ServerSide/ServerSide.h"

#include "ToviKit/Backends/BackendFactory.h"
#include "ToviKit/LiveSystem/Locked.h"
#include "ToviKit/ServerHoursDriver/ServerHoursTarget.h"
#include "ToviPlatform/Data/Crypto.h"
#include "ToviPlatform/Text/AssistantName.h"
#include "ToviUI/Settings/ModelServerPresentation.h"

namespace ToviKit {

namespace {

constexpr const char* startingNotice = "The model server is starting. Try again in a moment.";
// Shown alone by notice() and after "Not sent. " by notSentReason(), so it has to read as full
// sentences in both places.
const std::string accountNeeded =
    ToviPlatform::AssistantName::named("@NAME@ Fast needs an account. Choose another model in Settings \u203A Model.");

}  // namespace

// The constructor is private, which rules out std::make_shared. A shared_ptr has to own the object
// before monitor() or driver() runs: without one, weak_from_this() is empty and the callbacks
// wired there would do nothing.
std::shared_ptr<ServerSide> ServerSide::make(Parts parts) {
    return std::shared_ptr<ServerSide>(new ServerSide(std::move(parts)));
}

ModelServerMonitor& ServerSide::monitor() {
    if (monitor_) return *monitor_;
    auto& time = ToviCore::systemTime();
    // monitor_ is filled before the callbacks are set, so a later call, including the one from
    // driver(), gets this same object. `main` is dereferenced here and must not be null.
    monitor_ = std::make_unique<ModelServerMonitor>(ModelServerMonitor::Parts{
        .main = lent(*parts_.main),
        .clock = parts_.clock ? parts_.clock : lent<const ToviCore::Clock>(time.clock),
        .work = parts_.makeWork(),
        .probe = parts_.probe,
        .starter = parts_.starter,
        .scriptURL = parts_.modelsScript,
        .windowVisible = parts_.mainWindowVisible,
        .connector = parts_.connector,
        .isToviDecisionServer = BackendFactory::isToviDecisionServer,
        .networkPath = parts_.networkPath,
        .wakeEvents = parts_.wakeEvents,
    });
    auto& monitor = *monitor_;
    std::weak_ptr<ServerSide> weak = weak_from_this();
    // The model is updated before the driver hears of the change. driver() builds the driver if
    // nothing has yet, so the first server change can bring it into being; its own call to
    // monitor() then returns at once. Notices are cleared only when the new state is up.
    monitor.onChange = [weak](const ToviUI::UIModelServer& now, const ToviUI::UIModelServer& before) {
        const auto self = weak.lock();
        if (!self) return;
        self->parts_.model->modelServer.set(now);
        self->driver().serverChanged(now, before);
        if (now.isUp()) self->parts_.clearNotices();
    };
    monitor.onNotice = [weak](const std::string& text) {
        if (const auto self = weak.lock()) self->parts_.model->notice.set(text);
    };
    // With the side gone the answer is false: the wanted choice is not in force.
    monitor.selectTamarin = [weak](bool wanted) {
        const auto self = weak.lock();
        return self && self->parts_.selectTamarin(wanted);
    };
    monitor.onRecovered = [weak] {
        if (const auto self = weak.lock()) self->parts_.clearNotices();
    };
    return monitor;
}

ServerHoursDriver& ServerSide::driver() {
    if (driver_) return *driver_;
    // The monitor has to exist first, because the hours target and its start function both keep a
    // reference to it.
    auto& monitor = this->monitor();
    auto& time = ToviCore::systemTime();
    // One copy of the settings supplies the keep-alive, the remembered hours and the schedule. It
    // is read only when the driver is built, so later changes do not reach the driver through this
    // function.
    const ToviSettings settings = parts_.settings();
    driver_ = std::make_unique<ServerHoursDriver>(
        ServerHoursDriver::Parts{
            .main = lent(*parts_.main),
            .work = parts_.makeWork(),
            .clock = parts_.wallClock ? parts_.wallClock : lent<const ToviCore::WallClock>(time.wall),
            .zone = parts_.zone,
            .server = std::make_shared<MonitorHoursTarget>(monitor,
                                                           [&monitor](ToviUI::UIServerHost on) { monitor.start(on); }),
            .keepAlive = parts_.makeKeepAlive(settings),
            .wakeEvents = parts_.wakeEvents,
        },
        settings.serverHoursMemory, settings.serverHours);
    auto& driver = *driver_;
    std::weak_ptr<ServerSide> weak = weak_from_this();
    driver.onChange = [weak](const ToviUI::UIServerHoursState& state) {
        if (const auto self = weak.lock()) self->parts_.model->serverHours.set(state);
    };
    driver.onNotice = [weak](const std::string& text) {
        if (const auto self = weak.lock()) self->parts_.model->notice.set(text);
    };
    // A finished one-time run switches the schedule off and forgets its memory in a single change,
    // and asks for the window to show it.
    driver.onOnceDone = [weak] {
        if (const auto self = weak.lock())
            self->parts_.amendSettings(
                [](ToviSettings& settings) {
                    settings.serverHours.enabled = false;
                    settings.serverHoursMemory = ServerHoursMemory{};
                },
                true);
    };
    // The change refers to `memory` without copying it, so amendSettings has to apply it before
    // returning. Passing false leaves the window out of it.
    driver.onMemory = [weak](const ServerHoursMemory& memory) {
        if (const auto self = weak.lock())
            self->parts_.amendSettings([&](ToviSettings& settings) { settings.serverHoursMemory = memory; }, false);
    };
    driver.onAudit = [weak](const std::string& event) {
        const auto self = weak.lock();
        if (!self || !self->parts_.audit) return;
        self->parts_.audit->record("server hours", ToviAgent::StepRecord{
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

// The address is compared exactly, so a different spelling of the shared one does not count.
// Without a model the answer is false.
bool ServerSide::needsAccount(const std::string& baseURL) const {
    return baseURL == ToviUI::UIModelSettings::sharedModelURL() && parts_.model && parts_.model->accountEmail().empty();
}

// The account is checked first, and that path returns without building the monitor. A start in
// progress comes next, then a failure, then the general unreachable message.
std::string ServerSide::notice(const std::string& baseURL) {
    if (needsAccount(baseURL)) return accountNeeded;
    auto& monitor = this->monitor();
    const auto& state = monitor.state();
    if (state.asStarting()) return startingNotice;
    // A failure's own message is used only when the monitor makes the connection itself; otherwise
    // the general message below is given even in the failed state.
    if (monitor.connectsItself())
        if (const auto* failed = state.asFailed()) return failed->message;
    return BackendFactory::unreachableMessage(baseURL, monitor.canStart(), monitor.connectsItself());
}

std::string ServerSide::notSentReason(const std::string& baseURL) {
    if (needsAccount(baseURL)) return "Not sent. " + accountNeeded;
    const auto& state = monitor().state();
    if (state.asStarting()) return "Not sent: the model server is still starting";
    // Unlike notice(), this gives the failure's message whether or not the monitor connects
    // itself.
    if (const auto* failed = state.asFailed()) return "Not sent. " + failed->message;
    const std::string place = ToviUI::ModelServerPresentation::hostPort(baseURL);
    // An address that yields no host leaves out the " at " part: "Not sent: the model server can't
    // be reached".
    return "Not sent: the model server" + (place.empty() ? "" : " at " + place) + " can't be reached";
}

// Goes through the pointers, not monitor() and driver(), so that shutting down never builds what
// was not in use. The objects stay in place, and references handed out earlier remain valid.
void ServerSide::shutdown() {
    if (monitor_) monitor_->shutdown();
    if (driver_) driver_->shutdown();
}

}  // namespace ToviKit
