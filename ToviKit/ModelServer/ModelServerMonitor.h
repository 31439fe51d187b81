#pragma once
// Whether the model server the settings point to can be reached, published
// as a UIModelServer. Probe passes (one at a time, later callers join the
// running one), a loop that sleeps until the next pass is due, tunnel
// attempts to the shared server (one at a time), the fallback to the
// tunnel's model, and re-checks after a wake or a network change. Results
// of an older server address (generation) are dropped.
//
// Everything here runs on the main executor; checks and tunnel attempts run
// as jobs of the monitor's MonitorWork and post their results back.
// shutdown() (or the destructor) ends the watches and timers and joins the
// jobs; nothing probes or connects afterwards.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ToviCore/Runtime/CancelToken.h"
#include "ToviCore/Runtime/Clock.h"
#include "ToviKit/ModelServer/MonitorWork.h"
#include "ToviKit/ModelServer/ScriptServerStarter.h"
#include "ToviKit/ModelServer/ServerConnecting.h"
#include "ToviKit/ModelServer/ServerProbe.h"
#include "ToviKit/ModelServer/TunnelEligibility.h"
#include "ToviKit/Settings/ToviSettings.h"
#include "ToviPlatform/Desktop/NetworkPath.h"
#include "ToviPlatform/Desktop/WakeEvents.h"
#include "ToviPlatform/System/Dispatch.h"
#include "ToviPlatform/System/Files.h"
#include "ToviUI/Values/UIModelServer.h"
#include "ToviPlatform/Text/AssistantName.h"

namespace ToviKit {

class ModelServerMonitor {
public:
    // A time that never happened: every "at least so long ago" holds for it.
    static constexpr double never = -1000000;
    static inline const std::string refusedMessage =
        ToviPlatform::AssistantName::named("The server refused @NAME@'s key.");
    // A connector that broke its promise not to throw.
    static constexpr std::string_view connectFailedMessage = "Could not connect to the model server.";
    static constexpr std::string_view tooLongMessage = "It took too long.";
    static constexpr std::string_view upNotice = "Model server is up.";

    // What the monitor is built on; main, clock and work are required. The
    // decision-server test of the back-end factory's folder (above this
    // one) comes in from the wiring; left out, no decision server is checked.
    struct Parts {
        std::shared_ptr<ToviPlatform::MainExecutor> main;
        // Seconds of uptime.
        std::shared_ptr<const ToviCore::Clock> clock;
        std::shared_ptr<MonitorWork> work;
        std::shared_ptr<const ServerProbing> probe = std::make_shared<SilentServerProbe>();
        // Left out, NoServerStarter: every start fails.
        std::shared_ptr<ServerStarting> starter;
        // The models script, asked afresh at each use; none when the app carries none.
        std::function<std::optional<ToviPlatform::Files::Path>()> scriptURL;
        std::function<bool()> windowVisible;
        // None without the shared server's credentials.
        std::shared_ptr<ServerConnecting> connector;
        // Whether the settings let the tunnel's model stand in; left out,
        // TamarinTunnel::eligible of their tunnelChoice().
        std::function<bool(const ToviSettings&)> tunnelEligible;
        // Whether an address is the own decision server (BackendFactory::isToviDecisionServer).
        std::function<bool(std::string_view)> isToviDecisionServer;
        // Watched by watchSystem(); either may be left out.
        std::shared_ptr<ToviPlatform::NetworkPath> networkPath;
        std::shared_ptr<ToviPlatform::WakeEvents> wakeEvents;
    };

    // A running probe pass or tunnel attempt; callers on the main executor
    // join it with whenDone().
    template <class Result>
    class Task {
    public:
        // Calls `done` with the result once there is one (at once when
        // there is already). Main executor only.
        void whenDone(std::function<void(const Result&)> done) {
            if (result_) {
                done(*result_);
                return;
            }
            waiters_.push_back(std::move(done));
        }
        [[nodiscard]] bool isDone() const { return result_.has_value(); }
        void resolve(Result result) {
            if (result_) return;
            result_ = std::move(result);
            auto waiters = std::move(waiters_);
            waiters_.clear();
            for (auto& waiter : waiters) waiter(*result_);
        }

    private:
        std::optional<Result> result_;
        std::vector<std::function<void(const Result&)>> waiters_;
    };
    struct PassEnded {};
    using ProbeTask = Task<PassEnded>;
    using ConnectTask = Task<ServerConnectOutcome>;

    // What the tunnel decision reads of the settings.
    [[nodiscard]] static TunnelChoice tunnelChoice(const ToviSettings& settings);

    explicit ModelServerMonitor(Parts parts);
    ~ModelServerMonitor();
    ModelServerMonitor(const ModelServerMonitor&) = delete;
    ModelServerMonitor& operator=(const ModelServerMonitor&) = delete;

    // Set by the owner.
    std::function<void(const ToviUI::UIModelServer& now, const ToviUI::UIModelServer& before)> onChange;
    std::function<void(const std::string&)> onNotice;
    // Asks the owner to use the tunnel's model (true) or the configured
    // server (false); answers whether that choice is in force afterwards.
    std::function<bool(bool)> selectTamarin = [](bool tamarin) { return !tamarin; };
    // A request gave up waiting for the tunnel and the server came up later.
    std::function<void()> onRecovered;

    // Settable by the owner, seconds.
    double connectRetryInterval = 15;
    double confirmDelay = 3;
    double requestConnectInterval = 5;
    double connectTimeout = 30;
    double requestConnectTimeout = 8;
    double sharedStaleAfter = 90;
    double probeTimeout = 2;
    double requestCheckTimeout = 0.7;
    double startTimeout = 2700;
    double runpodStartTimeout = 4800;
    double downInterval = 20;
    double upInterval = 60;
    double upIdleLimit = 300;
    // While a pass is due but waits only for the window to show, the loop
    // looks again this often (windowVisibilityChanged() looks at once).
    double hiddenRecheck = 1;
    // The account's hosted model gets this check time-out.
    static constexpr double hostedModelTimeout = 12;
    // A burst of network changes costs one pass, this long after the last.
    static constexpr double networkDebounce = 2;
    ToviUI::UIServerHost host = ToviUI::UIServerHost::aws;

    [[nodiscard]] const ToviUI::UIModelServer& state() const { return state_; }
    [[nodiscard]] std::optional<bool> decisionUp() const { return decisionUp_; }
    [[nodiscard]] std::int64_t probeCount() const { return probeCount_; }
    [[nodiscard]] bool retryHold() const { return retryHold_; }
    [[nodiscard]] std::optional<ToviUI::UIServerHost> lastStartHost() const { return lastStartHost_; }
    [[nodiscard]] bool isStarting() const { return starting_; }
    // The text address being checked (base address + "/models"), if any.
    [[nodiscard]] const std::optional<std::string>& textURL() const { return textURL_; }
    [[nodiscard]] const std::optional<std::string>& decisionURL() const { return decisionURL_; }
    // The loop has a wake-up set (tests).
    [[nodiscard]] bool loopScheduled() const { return loopToken_ != nullptr; }
    [[nodiscard]] std::optional<double> loopWakesAt() const { return loopWakesAt_; }

    void configure(const ToviSettings& settings, bool force);
    // The app opens the tunnel to the shared server itself.
    [[nodiscard]] bool connectsItself() const;
    // The person may start the app's own GPU server.
    [[nodiscard]] bool canStart() const;

    // Starts a probe pass unless one runs; answers the running pass, or none
    // when no pass can start.
    std::shared_ptr<ProbeTask> checkTask();
    void check() { (void)checkTask(); }
    // The refresh action: the next pass waits only the shorter tunnel gap.
    void checkEagerly();
    void noteActivity();
    void noteUnreachable();
    void holdForRetry(const std::string& message);
    // Starts the own GPU server with the models script's "up" form on `on`,
    // unless a start runs or may not begin now; returns at once. The
    // script's lines show as progress, its end as the state (and "Model
    // server is up." once a probe finds it).
    void start(ToviUI::UIServerHost on);
    // What one output line of a start shows; empty for nothing.
    [[nodiscard]] static std::string progress(std::string_view line, ToviUI::UIServerHost host);
    // The sentence for a failed start from its last output lines.
    [[nodiscard]] static std::string failureMessage(const std::optional<std::string>& output,
                                                    ToviUI::UIServerHost host);
    void cancelStart(const std::optional<std::string>& notice);
    [[nodiscard]] double startTimeoutFor(ToviUI::UIServerHost on) const {
        return on == ToviUI::UIServerHost::runpod ? runpodStartTimeout : startTimeout;
    }
    // The main window was shown or hidden: the loop looks again now.
    void windowVisibilityChanged();
    // Begins watching the network path and wakes; once.
    void watchSystem();
    void shutdown();

    // Request admission: whether a new task may use the server now. `done`
    // is called once on the main executor (not at all when the monitor is
    // destroyed first). Waits are bounded by the time settings.
    void readyForRequest(std::function<void(bool)> done);

private:
    struct Pass;
    [[nodiscard]] double now() const { return parts_.clock->now(); }
    [[nodiscard]] std::weak_ptr<void> weakSelf() const { return life_; }
    void setState(ToviUI::UIModelServer next);
    void abandonStart();
    // What one start keeps of its output, and whether it was given up.
    struct StartRun;
    void cancelRun();
    void endStart(const std::shared_ptr<StartRun>& run, const ServerStartOutcome& outcome);
    void awaitUpNotice(int slept);
    [[nodiscard]] bool tunnelDue(double gap) const;
    [[nodiscard]] bool isHostedModel() const;

    // The pass's steps, each on the main executor.
    // One check off the main thread; `then` gets the result on it (down at
    // once after shutdown).
    void checkOn(const std::string& url, double timeout, std::function<void(ServerProbeResult)> then);
    void checkPair(const std::shared_ptr<Pass>& pass, std::function<void()> next);
    void afterFirstPair(const std::shared_ptr<Pass>& pass);
    void tunnelStep(const std::shared_ptr<Pass>& pass);
    void tamarinStep(const std::shared_ptr<Pass>& pass);
    void endPass(const std::shared_ptr<Pass>& pass);
    void finishPass(const std::shared_ptr<Pass>& pass);
    void apply(ServerProbeResult result, const std::optional<ServerConnectOutcome>& outcome);
    std::shared_ptr<ConnectTask> connectRun();

    void startLoop();
    void stopLoop();
    void scheduleLoop(bool fromTick = false);
    void loopTick();
    void networkChanged();
    void wokeUp();

    // Admission's helpers.
    void afterAttempt(const std::shared_ptr<ConnectTask>& attempt, const std::string& url, std::int64_t gen,
                      std::function<void(bool)> done);
    void awaitForRequest(const std::shared_ptr<ConnectTask>& attempt,
                         std::function<void(const std::optional<ServerConnectOutcome>&)> done);
    void probeAfterConnect(const std::string& url, const ServerConnectOutcome& outcome, std::int64_t gen,
                           std::function<void(bool)> done);

    Parts parts_;
    // Jobs and posted steps hold this weakly; gone with the monitor.
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
    // Cancelled by shutdown(): checks in flight give up.
    const std::shared_ptr<ToviCore::CancelToken> closing_ = ToviCore::CancelToken::make();

    ToviUI::UIModelServer state_ = ToviUI::UIModelServer::notApplicable();
    bool allowsTamarin_ = false;
    std::shared_ptr<ConnectTask> connectTask_;
    std::int64_t connectID_ = 0;
    double lastConnectEndedAt_ = never;
    std::optional<ServerConnectOutcome> lastConnectOutcome_;
    double lastUpAt_ = never;
    bool eager_ = false;
    bool closed_ = false;
    std::optional<ToviUI::UIServerHost> lastStartHost_;
    std::optional<std::string> textURL_;
    std::optional<std::string> decisionURL_;
    bool toviServer_ = false;
    bool probing_ = false;
    bool starting_ = false;
    std::int64_t generation_ = 0;
    std::int64_t startGeneration_ = 0;
    std::shared_ptr<StartRun> startRun_;
    bool loopRunning_ = false;
    std::shared_ptr<ToviCore::CancelToken> loopToken_;
    std::optional<double> loopWakesAt_;
    double lastProbeAt_ = never;
    double lastActivityAt_ = never;
    std::shared_ptr<ToviPlatform::Watch> wakeWatch_;
    std::shared_ptr<ToviPlatform::Watch> pathWatch_;
    bool watching_ = false;
    std::shared_ptr<ToviCore::CancelToken> pathDebounce_;
    std::optional<bool> decisionUp_;
    std::int64_t probeCount_ = 0;
    std::shared_ptr<ProbeTask> probeTask_;
    bool retryHold_ = false;
};

}  // namespace ToviKit
