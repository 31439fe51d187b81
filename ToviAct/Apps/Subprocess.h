#pragma once
// Child processes for the verbs: one program run to its end, its time-out
// or the task's cancellation, its standard output and error collected
// together and capped, and every outcome a SubprocessResult (nothing is
// thrown). The macOS programs (osascript, open, mdfind, shortcuts,
// screencapture, pmset, Mission Control) go to the desktop's system
// programs; every other program is a real child in a process group of its
// own, with standard input on /dev/null.
//
//   ChildRuns runs(actuator.time());
//   auto done = runs.run({.program = "/bin/zsh", .arguments = {"-lc", "ls"}, .cancel = token});
//
// A run ended from outside (time-out or cancellation) answers at once; the
// child's group gets SIGTERM then, and SIGKILL after a grace time on the
// same clock. The group is signalled only while the child is unreaped (it
// is held after its end until then), so a signal never reaches a group
// that took over its id; every child is reaped. What goes on after a run
// has answered (the grace, the reading of output a background process
// still writes) ends when the ChildRuns goes, at once.
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ToviAct/Core/Waits.h"
#include "ToviCore/Runtime/CancelToken.h"
#include "ToviPlatform/System/Timebase.h"

namespace ToviAct {

// One run's outcome.
struct SubprocessResult {
    // The exit code; 128 plus the signal that ended it; -1 when no status
    // was collected (never started, or ended from outside first).
    int status = -1;
    // Standard output and error in the order written, capped; the runner's
    // own sentence when nothing was started.
    std::string output;
    bool timedOut = false;
    bool cancelled = false;
    double ms = 0;  // from the call to the end of the run, on the runner's clock
    bool operator==(const SubprocessResult&) const = default;
};

// What a child writes, kept to its first and last 64 KiB around a count of
// what was dropped between them. Any thread.
class OutputCollector {
public:
    static constexpr std::size_t keep = 65536;

    void append(std::string_view bytes);
    // The head, then (when anything was dropped) "\n… [N bytes cut] …\n",
    // then the tail; each decoded on its own, ill-formed UTF-8 as U+FFFD.
    [[nodiscard]] std::string text() const;

private:
    mutable std::mutex lock_;
    std::string head_;
    std::string tail_;
    std::size_t dropped_ = 0;
};

namespace Subprocess {

using Environment = std::vector<std::pair<std::string, std::string>>;

struct Request {
    std::string program;  // an absolute path; PATH is not searched
    std::vector<std::string> arguments;
    std::optional<std::string> cwd;  // none: this process's
    std::optional<Environment> env;  // the whole environment; none: minimalEnvironment()
    double timeout = 20;             // seconds; less than 0.05 (or not a number) counts as 0.05
    std::shared_ptr<ToviCore::CancelToken> cancel;
};

// Exactly HOME, USER, LOGNAME, SHELL, PATH, LANG and TMPDIR, read anew.
[[nodiscard]] Environment minimalEnvironment();

// The lines of a program's output, blanks and tabs trimmed from each and
// empty ones dropped.
[[nodiscard]] std::vector<std::string> outputLines(std::string_view text);

// The seconds a SIGTERM'd group has before SIGKILL.
inline constexpr double killGrace = 0.2;
// How long a run that ended waits for output still held open by a process
// it left in the background.
inline constexpr double drainWait = 0.2;

}  // namespace Subprocess

class ChildRuns {
public:
    // Waits and the grace time on `time`, which must outlive this.
    explicit ChildRuns(const ActClock& time);
    // Kills what is still in a group of its own now (no grace), reaps every
    // child and stops reading.
    ~ChildRuns();
    ChildRuns(const ChildRuns&) = delete;
    ChildRuns& operator=(const ChildRuns&) = delete;

    [[nodiscard]] SubprocessResult run(const Subprocess::Request& request);
    // Waits (bounded in real time) until every run's after-work has ended:
    // its child reaped, its group killed where it was ended from outside,
    // its output read to the end. False when some is still going.
    bool settle(double realSeconds = 60);
    // Runs whose after-work still goes on.
    [[nodiscard]] std::size_t pending();

    struct Run;

private:
    SubprocessResult served(const Subprocess::Request& request, double start, double limit);
    SubprocessResult spawned(const Subprocess::Request& request, double start, double limit);
    void endLater(const std::shared_ptr<Run>& run, double endedAt);
    void keep(std::shared_ptr<Run> run);
    void pruneLocked();
    [[nodiscard]] double msSince(double start) const { return (time_.clock.now() - start) * 1000; }

    ActClock time_;
    ToviCore::SleeperTimebase timebase_;  // the actuator's time, for the child's waits

    std::mutex lock_;
    bool stopping_ = false;
    std::list<std::shared_ptr<Run>> runs_;
};

}  // namespace ToviAct
