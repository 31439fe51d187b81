#include "ToviAct/Apps/Subprocess.h"

#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "ToviAct/Apps/HomeFolders.h"
#include "ToviPlatform/Desktop/Desktop.h"
#include "ToviPlatform/System/ChildRun.h"
#include "ToviPlatform/System/Files.h"
#include "ToviPlatform/System/Process.h"
#include "ToviPlatform/System/SystemError.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviAct {

namespace P = ToviPlatform;

// --- output

void OutputCollector::append(std::string_view bytes) {
    std::lock_guard<std::mutex> guard(lock_);
    const std::size_t toHead = std::min(bytes.size(), keep - std::min(keep, head_.size()));
    head_.append(bytes.substr(0, toHead));
    tail_.append(bytes.substr(toHead));
    if (tail_.size() > keep) {
        const std::size_t excess = tail_.size() - keep;
        dropped_ += excess;
        tail_.erase(0, excess);
    }
}

std::string OutputCollector::text() const {
    std::lock_guard<std::mutex> guard(lock_);
    std::string out = P::Text::sanitizeUTF8(head_);
    if (tail_.empty()) return out;
    if (dropped_ > 0) out += "\n\u2026 [" + std::to_string(dropped_) + " bytes cut] \u2026\n";
    return out + P::Text::sanitizeUTF8(tail_);
}

// --- the environment

namespace Subprocess {

Environment minimalEnvironment() {
    const std::string user = [] {
        if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_name) return std::string(entry->pw_name);
        const char* named = std::getenv("USER");
        return std::string(named ? named : "");
    }();
    auto own = [](const char* name, std::string fallback) {
        const char* value = std::getenv(name);
        return value ? std::string(value) : fallback;
    };
    return {
        {"HOME", HomeFolders::home()},
        {"USER", user},
        {"LOGNAME", user},
        {"SHELL", "/bin/zsh"},
        {"PATH", "/opt/homebrew/bin:/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin"},
        {"LANG", own("LANG", "en_US.UTF-8")},
        {"TMPDIR", own("TMPDIR", P::Files::folder(P::Files::Folder::temporary).string())},
    };
}

std::vector<std::string> outputLines(std::string_view text) {
    std::vector<std::string> out;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        const auto first = line.find_first_not_of(" \t");
        if (first == std::string_view::npos) continue;
        out.emplace_back(line.substr(first, line.find_last_not_of(" \t") - first + 1));
    }
    return out;
}

}  // namespace Subprocess

namespace {

constexpr std::string_view macOSPrograms[] = {P::SystemProgram::osascript,     P::SystemProgram::open,
                                              P::SystemProgram::mdfind,        P::SystemProgram::shortcuts,
                                              P::SystemProgram::screencapture, P::SystemProgram::pmset,
                                              P::SystemProgram::missionControl};

bool isMacOSProgram(std::string_view program) {
    return std::find(std::begin(macOSPrograms), std::end(macOSPrograms), program) != std::end(macOSPrograms);
}

SubprocessResult notStarted(const std::string& program, int code, double ms) {
    return SubprocessResult{.output = "could not start " + program + ": " + P::errnoText(code), .ms = ms};
}

}  // namespace

// --- one child

struct ChildRuns::Run {
    OutputCollector collected;
    std::atomic<bool> readerDone{false};
    std::atomic<bool> released{false};
    std::optional<P::Process::ChildRun> child;
    std::thread ender;

    [[nodiscard]] bool finished() const { return readerDone && released; }
    void join() {
        if (ender.joinable()) ender.join();
        child.reset();
    }
};

ChildRuns::ChildRuns(const ActClock& time) : time_(time), timebase_(time.clock, time.sleeper) {}

ChildRuns::~ChildRuns() {
    std::list<std::shared_ptr<Run>> runs;
    {
        std::lock_guard<std::mutex> guard(lock_);
        stopping_ = true;
        runs.swap(runs_);
    }
    for (const auto& run : runs)
        if (run->child) run->child->stopReading();
    time_.sleeper.notify();
    for (const auto& run : runs) run->join();
}

SubprocessResult ChildRuns::run(const Subprocess::Request& request) {
    const double start = time_.clock.now();
    if (request.cancel && request.cancel->isCancelled()) return SubprocessResult{.cancelled = true};
    const double limit = request.timeout >= 0.05 ? request.timeout : 0.05;
    {
        std::lock_guard<std::mutex> guard(lock_);
        pruneLocked();
    }
    if (isMacOSProgram(request.program)) return served(request, start, limit);
    return spawned(request, start, limit);
}

SubprocessResult ChildRuns::served(const Subprocess::Request& request, double start, double limit) {
    const auto desktop = P::currentDesktop();
    P::SystemPrograms* programs = desktop ? desktop->systemProgramsFacility.get() : nullptr;
    if (!programs || !programs->serves(request.program)) return notStarted(request.program, ENOENT, msSince(start));
    P::ProgramRun run{.program = request.program,
                      .arguments = request.arguments,
                      .timeoutSeconds = limit,
                      .workingDirectory = request.cwd,
                      .cancel = request.cancel};
    if (request.env) run.environment = std::map<std::string, std::string>(request.env->begin(), request.env->end());
    const auto outcome = programs->run(run);
    if (!outcome) return notStarted(request.program, ENOENT, msSince(start));
    OutputCollector collected;
    collected.append(outcome->standardOutput);
    collected.append(outcome->standardError);
    const bool outside = outcome->timedOut || outcome->cancelled;
    return SubprocessResult{.status = outside ? -1 : outcome->exitStatus,
                            .output = collected.text(),
                            .timedOut = outcome->timedOut,
                            .cancelled = outcome->cancelled,
                            .ms = msSince(start)};
}

SubprocessResult ChildRuns::spawned(const Subprocess::Request& request, double start, double limit) {
    auto run = std::make_shared<Run>();
    try {
        run->child.emplace(
            P::Process::Spawn{
                .program = request.program,
                .arguments = request.arguments,
                .folder = request.cwd ? std::optional<P::Files::Path>(*request.cwd) : std::nullopt,
                .environment = request.env ? *request.env : Subprocess::minimalEnvironment(),
            },
            P::Process::ChildRun::Output{
                .sink = [collected = &run->collected](std::string_view bytes, bool) { collected->append(bytes); },
                .done =
                    [run = run.get(), this] {
                        run->readerDone = true;
                        time_.sleeper.notify();
                    },
            });
    } catch (const P::Process::ProcessError& error) {
        if (error.code == EMFILE || error.code == ENFILE)
            return SubprocessResult{.output = "could not create a pipe", .ms = msSince(start)};
        return notStarted(request.program, error.code, msSince(start));
    }
    P::Process::Child& child = run->child->child();

    const auto& cancel = request.cancel;
    const auto handler = cancel ? cancel->addHandler([this] { timebase_.wake(); }) : std::nullopt;
    const auto status = child.waitUntil(timebase_, start + limit, [&] { return cancel && cancel->isCancelled(); });
    if (cancel) cancel->removeHandler(handler);

    if (!status) {
        // Ended from outside: the group is asked to end now and made to
        // after the grace, while the child is still held unreaped.
        const bool cancelled = cancel && cancel->isCancelled();
        run->child->askToEnd();
        SubprocessResult result{
            .output = run->collected.text(), .timedOut = !cancelled, .cancelled = cancelled, .ms = msSince(start)};
        endLater(run, time_.clock.now());
        return result;
    }
    child.release();
    run->released = true;
    time_.sleeper.waitFor([&] { return run->readerDone.load(); }, time_.clock.now() + Subprocess::drainWait);
    SubprocessResult result{.status = status->shellStatus(), .output = run->collected.text(), .ms = msSince(start)};
    keep(run);
    return result;
}

void ChildRuns::endLater(const std::shared_ptr<Run>& run, double endedAt) {
    run->ender = std::thread([run = run.get(), endedAt, this] {
        time_.sleeper.waitFor(
            [this] {
                std::lock_guard<std::mutex> guard(lock_);
                return stopping_;
            },
            endedAt + Subprocess::killGrace);
        run->child->makeEnd();
        run->child->child().wait();
        run->child->child().release();
        run->released = true;
    });
    keep(run);
}

void ChildRuns::keep(std::shared_ptr<Run> run) {
    std::lock_guard<std::mutex> guard(lock_);
    if (run->finished()) {
        run->join();
        return;
    }
    runs_.push_back(std::move(run));
}

void ChildRuns::pruneLocked() {
    runs_.remove_if([](const std::shared_ptr<Run>& run) {
        if (!run->finished()) return false;
        run->join();
        return true;
    });
}

bool ChildRuns::settle(double realSeconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(realSeconds);
    for (;;) {
        {
            std::lock_guard<std::mutex> guard(lock_);
            pruneLocked();
            if (runs_.empty()) return true;
        }
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::yield();
    }
}

std::size_t ChildRuns::pending() {
    std::lock_guard<std::mutex> guard(lock_);
    pruneLocked();
    return runs_.size();
}

}  // namespace ToviAct
