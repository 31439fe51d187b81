#pragma once
// The phone companion's host program (Node.js running "host.mjs" in the
// companion folder) as a child of the app, spoken to by JSON lines over
// its standard input and output (CompanionWire).
//
// Threads: one reads the child's output and posts each line to the main
// thread; one wakes every 0.2 s of the given time and posts the state
// test; the serial queue "Lanternfly.companion.input" writes every line, so
// send() never waits for the child; stop() ends the child (SIGTERM, then
// SIGKILL 2 s later if it still runs) off the main thread. The companion
// owns and joins them all: destroying it kills what is left of the child at
// once. Everything posted holds the companion and its session weakly.
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "ToviCore/Screen/Observation.h"
#include "ToviKit/Companion/CompanionWire.h"
#include "ToviPlatform/System/Dispatch.h"
#include "ToviPlatform/System/Files.h"
#include "ToviPlatform/System/Process.h"
#include "ToviPlatform/System/Threads.h"
#include "ToviPlatform/System/Timebase.h"

namespace ToviKit {

// What the coordinator holds an open session's channel by.
class CompanionChannel {
public:
    virtual ~CompanionChannel() = default;
    // One line to the host; returns at once and never fails to the caller.
    virtual void send(const CompanionWire::Message& message) = 0;
    // Ends the state test and the host, and closes its input.
    virtual void stop() = 0;
};

// What the companion needs from the app. The callbacks run on the main
// thread except `focus`, which may block and runs off it.
struct CompanionHost {
    // Handed to the host through the allowlist (see childEnvironment); it
    // also names the host (TOVI_NODE, TOVI_COMPANION_DIR).
    std::map<std::string, std::string> environment;
    // Opens the host's dashboard in the person's browser; whether it could.
    std::function<bool(const std::string& url)> openDashboard = [](const std::string&) { return false; };
    // The application to share: the one in front other than the app itself.
    std::function<std::optional<ToviCore::AppInfo>()> sessionApp = [] { return std::nullopt; };
    // Brings the shared application to the front; whether it is in front after.
    std::function<bool(const ToviCore::AppInfo&)> focus = [](const ToviCore::AppInfo&) { return false; };

    // This process's environment, the installed desktop's browser and front
    // application (`ownPID` left out), and bringToFront on `time`.
    [[nodiscard]] static CompanionHost standard(std::int32_t ownPID, ToviPlatform::Timebase& time);
};

// What a companion calls on the session it belongs to, on the main thread.
class CompanionSession {
public:
    virtual ~CompanionSession() = default;
    // Whether `channel` is the open session's channel still.
    [[nodiscard]] virtual bool isCurrentCompanion(const CompanionChannel& channel) const = 0;
    virtual void companionCommand(const CompanionWire::Message& message) = 0;
    [[nodiscard]] virtual CompanionWire::Message companionState() = 0;
    virtual void endCompanion(const std::string& reason) = 0;
};

// The companion cannot run here (no Node.js, no companion folder, a
// missing "host.mjs" or "node_modules/ws", a failed launch).
class CompanionUnavailable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Companion final : public CompanionChannel, public std::enable_shared_from_this<Companion> {
public:
    static constexpr double statePeriod = 0.2;
    static constexpr double killGrace = 2;
    // Bytes waiting for a host that stopped reading past which further
    // lines are dropped.
    static constexpr std::size_t maxWaiting = std::size_t{4} << 20;

    // `main` and `time` outlive the companion.
    [[nodiscard]] static std::shared_ptr<Companion> make(ToviPlatform::MainExecutor& main,
                                                         ToviPlatform::Timebase& time);
    ~Companion() override;
    Companion(const Companion&) = delete;
    Companion& operator=(const Companion&) = delete;

    // The app's real time (monotonic), made on first use and never destroyed.
    [[nodiscard]] static ToviPlatform::Timebase& realTime();

    // Finds Node.js and the companion folder, launches the host and starts
    // reading and the state test. Throws CompanionUnavailable; nothing has
    // started then. Main thread; once.
    void start(std::weak_ptr<CompanionSession> session, const CompanionHost& host);
    void send(const CompanionWire::Message& message) override;
    void stop() override;

    // The host's pid (its group's id), -1 before start; how it ended, once it did.
    [[nodiscard]] int pid() const;
    [[nodiscard]] std::optional<ToviPlatform::Process::ExitStatus> exitStatus() const;

    // Brings the application with the record's pid to the front, waiting up
    // to 40 tests 10 ms apart on `time`; whether it is in front at the end.
    // False for an application that is gone. Any thread.
    [[nodiscard]] static bool bringToFront(const ToviCore::AppInfo& app, ToviPlatform::Timebase& time);

    // The Node.js to run: TOVI_NODE when it is an absolute path to an
    // executable file, else the first such of /usr/bin/node and /usr/local/bin/node.
    [[nodiscard]] static std::optional<ToviPlatform::Files::Path> nodeExecutable(
        const std::map<std::string, std::string>& environment);
    // The companion folder: TOVI_COMPANION_DIR, else "companion" in the
    // app's resources; it must be absolute and hold "host.mjs" and "node_modules/ws".
    [[nodiscard]] static std::optional<ToviPlatform::Files::Path> companionFolder(
        const std::map<std::string, std::string>& environment);
    // The variables the host gets: the locale, home, user, temporary and
    // XDG folders, proxies and certificates, PATH, NO_COLOR and the phone
    // listener's address (TOVI_COMPANION_LISTEN); never a key.
    [[nodiscard]] static std::vector<std::pair<std::string, std::string>> childEnvironment(
        const std::map<std::string, std::string>& environment);

private:
    Companion(ToviPlatform::MainExecutor& main, ToviPlatform::Timebase& time);
    void readOutput(ToviPlatform::Files::Descriptor output);
    void tickLoop();
    void terminate();
    // Main thread: one line of the host's, the state test, the end of the output.
    void take(const std::string& line);
    void tick();
    void finish();
    [[nodiscard]] bool ending() const { return ending_.load(); }

    ToviPlatform::MainExecutor& main_;
    ToviPlatform::Timebase& time_;
    std::weak_ptr<CompanionSession> session_;
    std::function<bool(const std::string&)> openDashboard_;
    // Main thread: the reading loop has ended; the last state sent.
    bool readingEnded_ = false;
    CompanionWire::Message previous_;

    mutable std::mutex lock_;  // guards child_
    std::optional<ToviPlatform::Process::Child> child_;
    std::atomic<bool> ending_{false};   // stop(): no more state, the host goes
    std::atomic<bool> killNow_{false};  // the destructor: no grace
    std::atomic<std::size_t> waiting_{0};
    std::shared_ptr<ToviPlatform::Files::Descriptor> input_;
    ToviPlatform::ThreadGroup threads_{"tovi.companion"};
    std::unique_ptr<ToviPlatform::SerialQueue> writes_;
};

}  // namespace ToviKit
