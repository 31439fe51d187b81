// One look at the simulated desktop through ScreenPerceiver: an app of 220
// listed elements with the screenshot, windows, other apps and the Dock but
// no picture reading (goal: under 15 ms), the same without the screenshot
// and with the frames of the screen running, and a canvas app whose text is
// read from the picture, afresh each look (with and without the frames) and
// reused while the picture holds.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "ToviAX/Registry/AXElementRegistry.h"
#include "bench/CanvasScene.h"
#include "bench/CrowdedScene.h"
#include "ToviCore/Runtime/Clock.h"
#include "ToviSim/Facilities/SimDesktop.h"
#include "ToviSense/Perception/ScreenPerceiver.h"

namespace {

using namespace ToviPlatform;
using namespace ToviSim;

struct Desk {
    ToviCore::ManualClock clock{10};
    std::unique_ptr<SimDesktop> sim;
    std::unique_ptr<ScopedDesktop> scoped;
    std::unique_ptr<ToviSense::ScreenPerceiver> perceiver;

    explicit Desk(const Scene& scene) {
        sim = std::make_unique<SimDesktop>(clock, scene);
        scoped = std::make_unique<ScopedDesktop>(sim->desktop());
        perceiver = std::make_unique<ToviSense::ScreenPerceiver>(
            ToviSense::ScreenPerceiver::Setup{.clock = &clock, .sleeper = &clock});
    }
    ~Desk() { perceiver.reset(); }
};

ToviCore::ObserveOptions options(bool screenshot, bool seen) {
    auto o = ToviCore::ObserveOptions::full();
    o.screenshot = screenshot;
    o.seen = seen;
    return o;
}

void lookAt220(benchmark::State& state, bool screenshot, bool watched = false) {
    Desk desk(crowdedScene());
    if (watched) desk.perceiver->start();  // the frames of the screen run beside the looks
    const auto o = options(screenshot, false);
    double listed = 0;
    for (auto _ : state) {
        desk.clock.advance(watched ? 3.1 : 2);  // past the reuse age: every look reads the tree
        auto obs = desk.perceiver->observe(o);
        listed = double(obs.elements.size());
        benchmark::DoNotOptimize(obs);
    }
    state.counters["elements"] = listed;
    ToviAX::AXElementRegistry::shared().clear();
}

void BM_Look220(benchmark::State& state) { lookAt220(state, true); }
BENCHMARK(BM_Look220)->Unit(benchmark::kMillisecond);

void BM_Look220NoScreenshot(benchmark::State& state) { lookAt220(state, false); }
BENCHMARK(BM_Look220NoScreenshot)->Unit(benchmark::kMillisecond);

void BM_Look220Watched(benchmark::State& state) { lookAt220(state, true, true); }
BENCHMARK(BM_Look220Watched)->Unit(benchmark::kMillisecond);

// Every look reads the picture afresh: the title changes between looks.
// Watched, the frames run too and each look keeps the means of its items.
void lookAtCanvas(benchmark::State& state, bool watched) {
    Desk desk(canvasScene());
    if (watched) desk.perceiver->start();
    const auto o = options(true, true);
    double items = 0, read = 0;
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        desk.sim->apply({.kind = Effect::Kind::setValue,
                         .target = "title",
                         .value = AttributeValue(std::string(n++ % 2 ? "Quarterly Plan" : "Yearly Plan"))});
        desk.clock.advance(2);
        state.ResumeTiming();
        auto obs = desk.perceiver->observe(o);
        items = obs.timings.count("seenItems") ? obs.timings.at("seenItems") : 0;
        read = obs.timings.count("seenRead") ? obs.timings.at("seenRead") : 0;
        benchmark::DoNotOptimize(obs);
    }
    state.counters["items"] = items;
    state.counters["readMS"] = read;
    ToviAX::AXElementRegistry::shared().clear();
}
void BM_LookCanvasSeen(benchmark::State& state) { lookAtCanvas(state, false); }
BENCHMARK(BM_LookCanvasSeen)->Unit(benchmark::kMillisecond);
void BM_LookCanvasSeenWatched(benchmark::State& state) { lookAtCanvas(state, true); }
BENCHMARK(BM_LookCanvasSeenWatched)->Unit(benchmark::kMillisecond);

// The picture holds: the reading of the first look serves the next ones.
void BM_LookCanvasSeenReused(benchmark::State& state) {
    Desk desk(canvasScene());
    const auto o = options(true, true);
    (void)desk.perceiver->observe(o);
    double reused = 0;
    for (auto _ : state) {
        desk.clock.advance(1);
        auto obs = desk.perceiver->observe(o);
        reused = obs.timings.count("seenReuse") ? obs.timings.at("seenReuse") : 0;
        benchmark::DoNotOptimize(obs);
    }
    state.counters["reused"] = reused;
    ToviAX::AXElementRegistry::shared().clear();
}
BENCHMARK(BM_LookCanvasSeenReused)->Unit(benchmark::kMillisecond);

}  // namespace
