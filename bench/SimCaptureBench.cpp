// The simulated desktop's screen capture of its 1440 × 900 display at scale
// 2, the screen changed before every capture so that each makes its
// picture: the whole display at 2x, at 1x (the settler's scale), at the
// look's own size with no picture to read (1280 × 800). A capture below the display's scale costs
// at most 3 ms more than painting the same picture directly (medians),
// which each benchmark checks itself.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ToviPlatform/System/Timebase.h"
#include "ToviSim/Library/SceneLibrary.h"
#include "ToviSim/Render/PaintedCapture.h"
#include "ToviSim/Render/Painter.h"
#include "ToviSim/Render/SceneLooks.h"
#include "bench/Bounds.h"
#include "bench/Medians.h"

namespace {

using namespace ToviSim;
using namespace ToviSim::Render;
using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The editor scene behind a capture; each change moves its windows.
struct Screen {
    Scene scene = Library::named("editor");
    std::mutex mutex;
    int changes = 0;
    PaintedScreenCapture capture{{.displays =
                                      [this] {
                                          std::lock_guard lock(mutex);
                                          return looksOf(scene);
                                      }},
                                 std::make_shared<ToviPlatform::SystemTimebase>()};

    void change() {
        std::lock_guard lock(mutex);
        // A place not shown lately, so no kept picture serves it.
        const double shift = ++changes % 100;
        for (auto& app : scene.apps)
            for (auto& w : app.windows) w.frame = makeRect(200 + shift, 120, 800, 600);
    }
    // The main display's look as a capture at `scale` paints it.
    DisplayLook look(double scale) {
        std::lock_guard lock(mutex);
        DisplayLook out = looksOf(scene).front();
        out.pointer.reset();
        if (scale > 0) out.scale = scale;
        return out;
    }
};

// Captures at `scale` (0: the display's own) after a change; beside each,
// the same picture painted directly. `bound` is the most a capture may cost
// beyond that paint in a measured run (bench/Bounds.h; none: never checked).
void measure(benchmark::State& state, double scale, std::optional<double> bound) {
    Screen screen;
    std::vector<double> captures, paints;
    for (auto _ : state) {
        state.PauseTiming();
        screen.change();
        const DisplayLook look = screen.look(scale);
        auto start = Clock::now();
        const ToviPlatform::Picture painted = paint(look);
        paints.push_back(msSince(start));
        benchmark::DoNotOptimize(painted);
        state.ResumeTiming();
        start = Clock::now();
        const auto frame = screen.capture.captureDisplay(1, {.scale = scale});
        captures.push_back(msSince(start));
        benchmark::DoNotOptimize(frame);
        if (frame.picture.width() != painted.width()) {
            state.SkipWithError("the capture is not the size asked");
            return;
        }
    }
    const double capture = Bench::median(captures), alone = Bench::median(paints);
    state.counters["capture_ms_median"] = capture;
    state.counters["paint_ms_median"] = alone;
    state.counters["beyond_paint_ms"] = capture - alone;
    if (bound && capture - alone > *bound && Bench::boundsChecked())
        state.SkipWithError(("a capture below the display's scale took " + std::to_string(capture - alone) +
                             " ms beyond its paint; at most " + std::to_string(*bound))
                                .c_str());
}

constexpr double beyondPaintMS = 3;

void BM_CaptureAt2x(benchmark::State& state) { measure(state, 0, std::nullopt); }
BENCHMARK(BM_CaptureAt2x)->Unit(benchmark::kMillisecond)->Iterations(15);

void BM_CaptureAt1x(benchmark::State& state) { measure(state, 1, beyondPaintMS); }
BENCHMARK(BM_CaptureAt1x)->Unit(benchmark::kMillisecond)->Iterations(15);

void BM_CaptureAtLookSize(benchmark::State& state) { measure(state, 1280.0 / 1440, beyondPaintMS); }
BENCHMARK(BM_CaptureAtLookSize)->Unit(benchmark::kMillisecond)->Iterations(15);

}  // namespace
