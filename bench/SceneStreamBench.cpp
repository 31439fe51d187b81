// The viewer's capture stream over the simulated desktop, as the window app
// runs it (a picture at most four times a second at half scale): the share
// of a core the stream takes while nothing on the desktop changes, and the
// display's looks it built in that time, on the platform's own timebase (0)
// and on the app's, the agent's clock and sleeper (1). Goal: an idle stream
// builds no look and stays under 0.2 % of a core, so the idle app with its
// viewer stays under 1 %.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "ToviCore/Runtime/Clock.h"
#include "ToviPlatform/System/Timebase.h"
#include "ToviSim/Facilities/SimDesktop.h"
#include "ToviSim/Library/SceneLibrary.h"
#include "ToviSim/Render/PaintedCapture.h"
#include "bench/ProcessTime.h"

namespace {

using namespace ToviPlatform;
using namespace ToviSim;
using Bench::processSeconds;

void BM_IdleViewerStream(benchmark::State& state) {
    ToviCore::SystemTime& time = ToviCore::systemTime();
    std::unique_ptr<Timebase> clock;
    if (state.range(0) == 0)
        clock = std::make_unique<SystemTimebase>();
    else
        clock = std::make_unique<ToviCore::SleeperTimebase>(time.clock, time.sleeper);
    SimDesktop sim(*clock, Library::named("checkout"));
    auto& capture = dynamic_cast<Render::PaintedScreenCapture&>(sim.desktop()->screenCapture());
    std::atomic<int> frames = 0;
    auto stream = capture.startStream(sim.desktop()->windows().mainDisplayID(),
                                      {.capture = {.scale = 0.5}, .minimumInterval = 0.25},
                                      [&](const CapturedFrame&) { ++frames; });
    // The first picture, then only the idle stream runs.
    while (frames.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const auto builtBefore = capture.looksBuilt();
    double busy = 0, idle = 0;
    for (auto _ : state) {
        const double cpu = processSeconds();
        std::this_thread::sleep_for(std::chrono::seconds(2));
        busy += processSeconds() - cpu;
        idle += 2;
    }
    stream->stop();
    state.counters["percentOfACore"] = 100 * busy / idle;
    state.counters["looksBuiltPerSecond"] = static_cast<double>(capture.looksBuilt() - builtBefore) / idle;
}

}  // namespace

BENCHMARK(BM_IdleViewerStream)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
