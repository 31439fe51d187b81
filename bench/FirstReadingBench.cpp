// The first look that reads a picture in a process, the text recogniser not
// loaded yet: an app whose text is only in its picture, looked at the way a
// look waits when it does not ask to wait (SeenStage::waitSeconds) and the
// way the agent's looks wait (ScreenPerceiver::seenWaitSeconds). Each round
// is a child process of its own, so that every first look is cold; and the
// same looks a second after the recogniser was prepared (as when a session
// that reads pictures begins while the person types).
// Reports the look's time and whether its reading came back with the title.
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ToviAX/Registry/AXElementRegistry.h"
#include "ToviPlatform/System/Timebase.h"
#include "ToviSense/Perception/ScreenPerceiver.h"
#include "ToviSim/Facilities/SimDesktop.h"
#include "bench/CanvasScene.h"
#include "bench/Medians.h"

namespace {

struct FirstLook {
    double ms = 0;
    bool foundTitle = false;
};

// In this process: one look at the canvas with the reading on; real time, so
// that the look's wait is the recogniser's own.
FirstLook firstLook(bool waits, bool prepared) {
    ToviPlatform::SystemTimebase timebase;
    ToviSim::SimDesktop sim(timebase, canvasScene());
    ToviPlatform::ScopedDesktop scoped(sim.desktop());
    ToviSense::ScreenPerceiver perceiver({.readsPictures = true});
    if (prepared) {
        perceiver.prepareReading();
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    auto options = ToviCore::ObserveOptions::full();
    options.seen = true;
    options.seenWait = waits;
    const auto start = std::chrono::steady_clock::now();
    const ToviCore::Observation look = perceiver.observe(options);
    FirstLook out;
    out.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    for (const auto& e : look.elements)
        out.foundTitle = out.foundTitle || e.label.find("Quarterly") != std::string::npos;
    ToviAX::AXElementRegistry::shared().clear();
    return out;
}

// The same in a child process, so the recogniser is cold; none when the child failed.
std::optional<FirstLook> firstLookInAChild(bool waits, bool prepared) {
    int fds[2];
    if (::pipe(fds) != 0) return std::nullopt;
    const pid_t pid = ::fork();
    if (pid < 0) return std::nullopt;
    if (pid == 0) {
        ::close(fds[0]);
        const FirstLook look = firstLook(waits, prepared);
        const double message[2] = {look.ms, look.foundTitle ? 1.0 : 0.0};
        (void)!::write(fds[1], message, sizeof message);
        ::_exit(0);
    }
    ::close(fds[1]);
    double message[2] = {0, 0};
    const ssize_t got = ::read(fds[0], message, sizeof message);
    ::close(fds[0]);
    int status = 0;
    (void)::waitpid(pid, &status, 0);
    if (got != static_cast<ssize_t>(sizeof message) || !WIFEXITED(status)) return std::nullopt;
    return FirstLook{.ms = message[0], .foundTitle = message[1] > 0};
}

void measure(benchmark::State& state, bool waits, bool prepared = false) {
    std::vector<double> ms, found;
    for (auto _ : state) {
        const auto look = firstLookInAChild(waits, prepared);
        if (!look) {
            state.SkipWithError("the child taking the first look failed");
            return;
        }
        ms.push_back(look->ms);
        found.push_back(look->foundTitle ? 1 : 0);
    }
    state.counters["first_look_ms"] = Bench::median(ms);
    state.counters["title_read"] = Bench::median(found);
}

void BM_FirstReadingLookNoWait(benchmark::State& state) { measure(state, false); }
BENCHMARK(BM_FirstReadingLookNoWait)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FirstReadingLookWaiting(benchmark::State& state) { measure(state, true); }
BENCHMARK(BM_FirstReadingLookWaiting)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FirstReadingLookNoWaitPrepared(benchmark::State& state) { measure(state, false, true); }
BENCHMARK(BM_FirstReadingLookNoWaitPrepared)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FirstReadingLookWaitingPrepared(benchmark::State& state) { measure(state, true, true); }
BENCHMARK(BM_FirstReadingLookWaitingPrepared)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
