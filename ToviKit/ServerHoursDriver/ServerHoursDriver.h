#pragma once
// Carries out the person's server hours: inside a window it makes sure the
// model server is up (starting it on the configured host when it is not),
// keeps it in use with a keep-alive ping, and reports what it does as a
// UIServerHoursState; outside it tells when the next window begins. It
// never stops the server (the server turns itself off when unused).
//
// Every decision is made by evaluate(), which may run at any time and does
// only what is due then. Everything runs on the main executor. run() makes
// a loop that sleeps (on the work's timers) until the next decision is due
// and evaluates; shutdown() cancels it. Pings run one at a time on the
// pinger's thread. Nothing here outlives the driver: the destructor
// cancels the loop and closes the work, joining its timers.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ToviCore/Runtime/CancelToken.h"
#include "ToviCore/Runtime/Clock.h"
#include "ToviKit/ModelServer/KeepAlivePing.h"
#include "ToviKit/ModelServer/MonitorWork.h"
#include "ToviKit/ServerHours/ServerHoursMath.h"
#include "ToviKit/ServerHours/ServerHoursMemory.h"
#include "ToviKit/ServerHoursDriver/ServerHoursTarget.h"
#include "ToviPlatform/Data/Dates.h"
#include "ToviPlatform/Desktop/WakeEvents.h"
#include "ToviPlatform/System/Dispatch.h"
#include "ToviUI/Values/UIModelServer.h"
#include "ToviUI/Values/UIServerHoursState.h"

namespace ToviKit {

class ServerHoursDriver {
public:
    static constexpr std::string_view endedNotice =
        "Server hours ended. The server turns itself off after 30 minutes without use.";
    static constexpr std::string_view tooCloseReason = "Too close to the end of server hours to start.";

    // What the driver is built on; main, work, clock, zone and server are required.
    struct Parts {
        std::shared_ptr<ToviPlatform::MainExecutor> main;
        // The driver's own: its timers are the loop's sleeps.
        std::shared_ptr<MonitorWork> work;
        std::shared_ptr<const ToviCore::WallClock> clock;
        // The zone whose calendar places the windows and the time texts,
        // asked afresh each time.
        std::function<ToviPlatform::TimeZone()> zone;
        std::shared_ptr<ServerHoursTarget> server;
        std::shared_ptr<const ServerKeepAlive> keepAlive = std::make_shared<NoKeepAlive>();
        // For the time texts ("HH:mm" in the locale's form).
        std::string locale = "en_US";
        // Watched while the driver runs; may be left out.
        std::shared_ptr<ToviPlatform::WakeEvents> wakeEvents;
    };

    ServerHoursDriver(Parts parts, ServerHoursMemory memory, ServerSchedule hours);
    ~ServerHoursDriver();
    ServerHoursDriver(const ServerHoursDriver&) = delete;
    ServerHoursDriver& operator=(const ServerHoursDriver&) = delete;

    // Set by the owner.
    std::function<void(const ToviUI::UIServerHoursState&)> onChange;
    std::function<void(const std::string&)> onNotice;
    // A one-time schedule was used up; the owner switches the setting off.
    std::function<void()> onOnceDone;
    std::function<void(const std::string&)> onAudit;
    // The memory changed; the owner stores it.
    std::function<void(const ServerHoursMemory&)> onMemory;

    // Seconds; settable by the owner.
    double retryDelay = 120;
    double lastStartMargin = 1800;
    double keepAliveInterval = 600;
    double readySettle = 600;
    // The loop looks again at least this often: the wall clock may be set
    // without anyone saying so.
    double longestSleep = 300;

    [[nodiscard]] const ToviUI::UIServerHoursState& state() const { return state_; }
    [[nodiscard]] const ServerHoursMemory& memory() const { return memory_; }
    [[nodiscard]] const ServerSchedule& hours() const { return hours_; }
    [[nodiscard]] bool pinging() const { return pinger_.pinging(); }
    // When the loop evaluates next, as a date (tests).
    [[nodiscard]] std::optional<ToviPlatform::Date> loopWakesAt() const { return loopWakesAt_; }
    // A fresh keep-alive for new settings.
    void setKeepAlive(std::shared_ptr<const ServerKeepAlive> keepAlive);

    // Starts the loop and the wake watch and evaluates; nothing when it runs already.
    void run();
    // Cancels the loop and the wake watch; run() may start them again.
    void shutdown();
    // The decision at this moment.
    void evaluate();

    // The machine woke: the server is checked afresh before any start.
    void wokeUp();
    // The clock, the time zone or the day changed.
    void clockChanged() { evaluate(); }

    // The schedule changed in the settings.
    void configure(const ServerSchedule& hours);
    // Every change of the model server's state.
    void serverChanged(const ToviUI::UIModelServer& now, const ToviUI::UIModelServer& before);
    // The person's controls: skip the rest of this window; lift a pause.
    void skipNow();
    void resumeNow();
    // A model request succeeded: the next ping waits a full interval from now.
    void noteModelSuccess();

    // The retry text shown while a failed start waits (`at` is the retry).
    [[nodiscard]] std::string retryText(ToviUI::UIServerHost host, bool capacity, ToviPlatform::Date at) const;

private:
    [[nodiscard]] ToviPlatform::Date now() const { return parts_.clock->date(); }
    [[nodiscard]] std::string timeText(ToviPlatform::Date date) const;
    void setState(ToviUI::UIServerHoursState next);
    void storeMemory(ServerHoursMemory next);
    void acquiring(ToviPlatform::Date now, const ServerWindow& current);
    void windowEnded(bool quiet);
    void keepOn(ToviPlatform::Date now, ToviPlatform::Date end);
    void pause(ToviPlatform::Date until, const std::string& reason);
    void markOnceUsed(const ServerWindow& window);
    void failed(const std::string& message);
    void forgetOnce(bool andItsPause);
    void decide();
    // The windows at `now`, from the last placement while it still holds.
    struct Placement {
        ServerSchedule hours;
        std::string zone;
        ToviPlatform::Date at;
        std::optional<ServerWindow> current;
        std::optional<ServerWindow> next;
        bool nextKnown = false;
    };
    [[nodiscard]] std::optional<ServerWindow> currentWindow(ToviPlatform::Date now, const ToviPlatform::TimeZone& zone);
    [[nodiscard]] std::optional<ServerWindow> nextWindow(ToviPlatform::Date now, const ToviPlatform::TimeZone& zone);
    void schedule(ToviPlatform::Date now);

    Parts parts_;
    KeepAlivePinger pinger_;
    // Posted steps hold this weakly; gone with the driver.
    std::shared_ptr<int> life_ = std::make_shared<int>(0);

    ToviUI::UIServerHoursState state_ = ToviUI::UIServerHoursState::off();
    ServerSchedule hours_{.enabled = false, .startMinutes = 540, .endMinutes = 1020, .repeats = ServerRepeat::weekdays};
    ServerHoursMemory memory_;
    std::optional<ServerWindow> window_;
    bool freshChecked_ = false;
    std::optional<ToviPlatform::Date> retryAt_;
    std::int64_t offlineFailures_ = 0;
    std::optional<ToviPlatform::Date> acquiringSince_;
    bool scheduleStarted_ = false;
    std::optional<ToviPlatform::Date> lastModelSuccess_;
    std::optional<ToviPlatform::Date> nextStartNotBefore_;
    std::optional<ToviPlatform::Date> lastPing_;
    bool keepAliveLogged_ = false;
    bool running_ = false;
    std::shared_ptr<ToviCore::CancelToken> loopToken_;
    std::optional<ToviPlatform::Date> loopWakesAt_;
    std::shared_ptr<ToviPlatform::Watch> wakeWatch_;
    std::optional<Placement> placement_;
};

}  // namespace ToviKit
