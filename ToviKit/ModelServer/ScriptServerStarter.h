#pragma once
// Runs the models script as a child: "/bin/sh" with the script and its
// arguments, a fixed environment, standard input from /dev/null, in a
// process group of its own. Its standard output and error are read line by
// line on two threads of the run's own, the time budget is kept on the
// starter's clock, and a cancel or a time-out ends the whole group: SIGTERM
// first, SIGKILL once the grace has passed, and only while the script
// itself is still unreaped, so no signal can reach a group id that was
// handed on. Helpers the script left holding the pipes delay the result by
// a bounded wait only.
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ToviCore/Runtime/CancelToken.h"
#include "ToviPlatform/System/Files.h"
#include "ToviPlatform/System/Process.h"
#include "ToviPlatform/System/Threads.h"
#include "ToviPlatform/System/Timebase.h"
#include "ToviUI/Values/UIChoices.h"

namespace ToviKit {

// How one script run ended.
struct ServerStartOutcome {
    // The script ended by itself: its exit code, 128 plus the signal that
    // ended it, or 127 when it could not be started at all.
    struct Exited {
        int code = 0;
        bool operator==(const Exited&) const = default;
    };
    // The time budget ran out and the process group was ended.
    struct TimedOut {
        bool operator==(const TimedOut&) const = default;
    };
    // cancel() came while the script ran.
    struct Cancelled {
        bool operator==(const Cancelled&) const = default;
    };
    using Value = std::variant<Exited, TimedOut, Cancelled>;
    Value value = Exited{};

    static ServerStartOutcome exited(int code) { return {Exited{code}}; }
    static ServerStartOutcome timedOut() { return {TimedOut{}}; }
    static ServerStartOutcome cancelled() { return {Cancelled{}}; }

    [[nodiscard]] const Exited* asExited() const { return std::get_if<Exited>(&value); }
    [[nodiscard]] bool isTimedOut() const { return std::holds_alternative<TimedOut>(value); }
    [[nodiscard]] bool isCancelled() const { return std::holds_alternative<Cancelled>(value); }

    bool operator==(const ServerStartOutcome&) const = default;
};

// One output line of the script and whether it came from standard error.
// Called on the run's reader threads, possibly from both at once; within
// one stream lines arrive in order.
using ScriptLineHandler = std::function<void(const std::string& line, bool isError)>;

// Starting the own model server with the models script ("up" and a host).
class ServerStarting {
public:
    virtual ~ServerStarting() = default;
    // Runs the start command; blocks until it ended, timed out (`timeout`
    // seconds) or was cancelled, through cancel() or through `cancel`,
    // which reaches the run whenever it is cancelled, before it began too.
    virtual ServerStartOutcome run(const ToviPlatform::Files::Path& script, ToviUI::UIServerHost host, double timeout,
                                   const ScriptLineHandler& onLine,
                                   const std::shared_ptr<ToviCore::CancelToken>& cancel) = 0;
    // Abandons the run in progress, if any; from any thread.
    virtual void cancel() = 0;
};

// Where no start is possible: every run is exited(1) at once.
class NoServerStarter : public ServerStarting {
public:
    ServerStartOutcome run(const ToviPlatform::Files::Path& script, ToviUI::UIServerHost host, double timeout,
                           const ScriptLineHandler& onLine,
                           const std::shared_ptr<ToviCore::CancelToken>& cancel) override;
    void cancel() override {}
};

class ScriptServerStarter : public ServerStarting {
public:
    // The waits of a run, in seconds of the starter's clock.
    struct Timing {
        // After the script ended: how long its pipes may stay open (a helper
        // it left behind holding them), then how long the readers get once
        // told to stop.
        double readersWait = 2;
        double readersStopWait = 1;
        // From SIGTERM to SIGKILL of a group that was ended.
        double killGrace = 10;
    };

    // The PATH every run gets.
    static constexpr std::string_view searchPath = "/usr/local/bin:/usr/bin:/bin:/usr/local/sbin:/usr/sbin:/sbin";
    static constexpr std::string_view language = "en_US.UTF-8";

    // Real time unless a clock is given.
    ScriptServerStarter();
    explicit ScriptServerStarter(std::shared_ptr<ToviPlatform::Timebase> clock);
    ScriptServerStarter(std::shared_ptr<ToviPlatform::Timebase> clock, Timing timing);
    // Cancels the run in progress and waits until it has returned, kills
    // the groups still waiting for their grace at once and joins everything
    // the starter started. A run asked for from then on is cancelled.
    ~ScriptServerStarter() override;
    ScriptServerStarter(const ScriptServerStarter&) = delete;
    ScriptServerStarter& operator=(const ScriptServerStarter&) = delete;

    // runScript with "up" and "runpod" or "aws", and no extra environment.
    ServerStartOutcome run(const ToviPlatform::Files::Path& script, ToviUI::UIServerHost host, double timeout,
                           const ScriptLineHandler& onLine,
                           const std::shared_ptr<ToviCore::CancelToken>& cancel) override;

    // Runs "/bin/sh <script> <arguments…>" and blocks until it is over.
    // The environment is exactly PATH, HOME (this process's, else the home
    // folder) and LANG, then `extraEnvironment` ("NAME=value" each, as
    // given). Each line reaches `onLine` with the secrets cut out: the
    // values of extra entries whose names hold API_KEY, TOKEN, SECRET or
    // PASSWORD, and text shaped like a key (ScriptText::cutSecrets). A
    // cancelled `cancel` ends the run as cancel() does.
    ServerStartOutcome runScript(const ToviPlatform::Files::Path& script, const std::vector<std::string>& arguments,
                                 const std::vector<std::string>& extraEnvironment, double timeout,
                                 const ScriptLineHandler& onLine,
                                 const std::shared_ptr<ToviCore::CancelToken>& cancel = {});

    // Marks the current run cancelled and ends its process group; nothing
    // when no run is in progress. A cancel that comes before the script has
    // started ends it as soon as it has.
    void cancel() override;

    // Groups ended by a cancel or time-out whose SIGKILL, due when the
    // grace has passed, is still to come (tests).
    [[nodiscard]] std::size_t lingering() const;

    struct Run;

private:
    void endLater(std::shared_ptr<ToviPlatform::Process::Child> child, double killAt);

    const std::shared_ptr<ToviPlatform::Timebase> clock_;
    const Timing timing_;
    mutable std::mutex lock_;
    std::shared_ptr<Run> current_;  // guarded by lock_
    bool closing_ = false;          // guarded by lock_
    std::size_t runs_ = 0;          // runScript calls under way; guarded by lock_
    std::condition_variable runsEnded_;
    std::size_t lingering_ = 0;  // guarded by lock_
    ToviPlatform::ThreadGroup enders_{"tovi.model-server.ender"};
};

}  // namespace ToviKit
