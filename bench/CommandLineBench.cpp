// The command-line program run as the person runs it, one child process per
// round: its peak memory (the kernel's high-water mark of its resident set)
// and the time from its closing line ("done — …" or "failed — …") to its exit. Goal: a
// quick command ("volume up") at most 62 MB peak (checked) and 50 ms from
// done to exit; the tour at most 180 MB peak (checked).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <system_error>
#include <string>
#include <vector>

#include "bench/Medians.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

struct Run {
    double peakMB = 0;
    double doneToExitMS = 0;
    bool done = false;  // the closing line was printed
    std::string out;
};

// Runs the program with `args`, stdin empty, reading its output as it comes.
Run run(const std::vector<std::string>& args) {
    Run result;
    int pipeFDs[2];
    if (::pipe2(pipeFDs, O_CLOEXEC) != 0) return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeFDs[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeFDs[1], 2);
    std::vector<std::string> argv{TOVI_LANTERNFLY};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> raw;
    for (auto& arg : argv) raw.push_back(arg.data());
    raw.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, raw[0], &actions, nullptr, raw.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFDs[1]);
    if (spawned != 0) {
        ::close(pipeFDs[0]);
        return result;
    }
    Clock::time_point doneAt{};
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(pipeFDs[0], buffer, sizeof buffer);
        if (got <= 0) break;
        result.out.append(buffer, static_cast<std::size_t>(got));
        if (!result.done && (result.out.find("\ndone \u2014 ") != std::string::npos ||
                             result.out.find("\nfailed \u2014 ") != std::string::npos)) {
            result.done = true;
            doneAt = Clock::now();
        }
    }
    ::close(pipeFDs[0]);
    int status = 0;
    rusage usage{};
    (void)::wait4(pid, &status, 0, &usage);
    const auto exitedAt = Clock::now();
    result.peakMB = static_cast<double>(usage.ru_maxrss) / 1024.0;
    if (result.done) result.doneToExitMS = std::chrono::duration<double, std::milli>(exitedAt - doneAt).count();
    return result;
}

// The program keeps its stores under the data home: a folder of the
// benchmark's own, so no round writes into the person's history.
// Removed when the benchmark ends.
char dataHome[] = "/tmp/tovi-command-line-bench-XXXXXX";

void useOwnDataHome() {
    static const bool made = [] {
        if (!::mkdtemp(dataHome)) return false;
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(dataHome, ignored);
        });
        return ::setenv("XDG_DATA_HOME", dataHome, 1) == 0;
    }();
    (void)made;
}

void measure(benchmark::State& state, const std::vector<std::string>& args,
             std::optional<double> peakBoundMB = std::nullopt) {
    useOwnDataHome();
    std::vector<double> peaks, exits;
    for (auto _ : state) {
        const Run r = run(args);
        if (!r.done) {
            state.SkipWithError("the program printed no closing line");
            return;
        }
        peaks.push_back(r.peakMB);
        exits.push_back(r.doneToExitMS);
    }
    state.counters["peak_MB"] = Bench::median(peaks);
    state.counters["done_to_exit_ms"] = Bench::median(exits);
    if (peakBoundMB && Bench::median(peaks) > *peakBoundMB)
        state.SkipWithError(("the program peaked at " + std::to_string(Bench::median(peaks)) + " MB; at most " +
                             std::to_string(*peakBoundMB))
                                .c_str());
}

// A command that takes no look starts no frames of the screen: it peaks at
// about 55 MB and exits about 6 ms after its closing line; with the frames
// started at once (each a full picture at twice the points) it peaked at
// about 74 MB and exited after about 8 ms.
void BM_QuickCommand(benchmark::State& state) { measure(state, {"volume up", "--scene", "settings"}, 62); }
BENCHMARK(BM_QuickCommand)->Iterations(5)->Unit(benchmark::kMillisecond);

// A task that looks at the screen and asks its model (the scripted one reads
// no picture: the reading itself is measured by the Seen tests).
void BM_LookingTask(benchmark::State& state) {
    measure(state, {"what does the document say", "--scene", "editor", "--model", "scripted"});
}
BENCHMARK(BM_LookingTask)->Iterations(5)->Unit(benchmark::kMillisecond);

// The tour's tasks one after another in one process, checked to peak at
// most 180 MB: the pictures of every step go back to the system as they go.
// With the screen's frames running beside the steps it peaks at about 140 MB.
void BM_Tour(benchmark::State& state) { measure(state, {"--tour"}, 180); }
BENCHMARK(BM_Tour)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
