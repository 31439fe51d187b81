#pragma once
// The self-hosted model server as the app keeps it: the monitor and the
// server-hours driver over it, built on first use and tied to the window,
// and the sentence a request gets when the server cannot take it. Main
// thread; the monitor's and the driver's callbacks hold the side weakly.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ToviAgent/Records/AuditLog.h"
#include "ToviKit/ModelServer/KeepAlivePing.h"
#include "ToviKit/ModelServer/ModelServerMonitor.h"
#include "ToviKit/ModelServer/MonitorWork.h"
#include "ToviKit/ServerHoursDriver/ServerHoursDriver.h"
#include "ToviKit/Settings/ToviSettings.h"
#include "ToviPlatform/System/Dispatch.h"
#include "ToviUI/State/AppModel.h"

namespace ToviKit {

class ServerSide : public std::enable_shared_from_this<ServerSide> {
public:
    struct Parts {
        // The main thread; it outlives the side.
        ToviPlatform::MainExecutor* main = nullptr;
        std::shared_ptr<ToviUI::AppModel> model;
        // Uptime seconds for the monitor; none: the system's.
        std::shared_ptr<const ToviCore::Clock> clock;
        // Where the monitor's and the driver's work runs, one each.
        std::function<std::shared_ptr<MonitorWork>()> makeWork;
        std::shared_ptr<const ServerProbing> probe;
        std::shared_ptr<ServerStarting> starter;
        std::function<std::optional<ToviPlatform::Files::Path>()> modelsScript;
        std::shared_ptr<ServerConnecting> connector;
        std::function<bool()> mainWindowVisible;
        std::function<std::shared_ptr<const ServerKeepAlive>(const ToviSettings&)> makeKeepAlive;
        // The calendar time and zone the server hours are placed in; none: the system's.
        std::shared_ptr<const ToviCore::WallClock> wallClock;
        std::function<ToviPlatform::TimeZone()> zone;
        std::shared_ptr<ToviPlatform::NetworkPath> networkPath;
        std::shared_ptr<ToviPlatform::WakeEvents> wakeEvents;
        // The audit log; none: nothing is recorded.
        std::shared_ptr<ToviAgent::AuditLog> audit;
        // The settings in force.
        std::function<ToviSettings()> settings;
        // Changes the settings in force and keeps them; with `show`, the
        // window shows them too.
        std::function<void(const std::function<void(ToviSettings&)>& change, bool show)> amendSettings;
        // Uses the shared server's tunnel (true) or the configured server;
        // whether that is the choice in force afterwards.
        std::function<bool(bool wanted)> selectTamarin;
        // A server notice leaves the notice line and the message shown.
        std::function<void()> clearNotices;
    };
    [[nodiscard]] static std::shared_ptr<ServerSide> make(Parts parts);

    // Built on first use; the driver builds the monitor first.
    [[nodiscard]] ModelServerMonitor& monitor();
    [[nodiscard]] ServerHoursDriver& driver();
    // The driver once built; none before.
    [[nodiscard]] ServerHoursDriver* builtDriver() const { return driver_.get(); }
    // The sentence for a request the model server at `baseURL` cannot take now.
    [[nodiscard]] std::string notice(const std::string& baseURL);
    // Why such a request was not sent, for its row: "Not sent: the model
    // server at 127.0.0.1:18555 can't be reached", and the like.
    [[nodiscard]] std::string notSentReason(const std::string& baseURL);
    // Ends the monitor's and the driver's work; idempotent.
    void shutdown();

private:
    explicit ServerSide(Parts parts) : parts_(std::move(parts)) {}
    // The account's model with no account signed in: no server can help.
    [[nodiscard]] bool needsAccount(const std::string& baseURL) const;
    Parts parts_;
    // The driver's target reads the monitor, so the driver goes first.
    std::unique_ptr<ModelServerMonitor> monitor_;
    std::unique_ptr<ServerHoursDriver> driver_;
};

}  // namespace ToviKit
