// Frames of the screen: the 32 × 20 change grid of one 2880 × 1800 frame
// (a 1440 × 900 display at scale 2) and its comparison with the frame
// before, and the H.264 encode time per frame of a recording (the whole
// display at its recording size, 1920 × 1200, and a window-sized area).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "ToviCore/Runtime/Clock.h"
#include "ToviPlatform/Desktop/Desktop.h"
#include "ToviPlatform/Desktop/ScreenCapture.h"
#include "ToviSim/Library/SceneLibrary.h"
#include "ToviSim/Facilities/SimDesktop.h"
#include "ToviSense/Clips/Mp4Writer.h"
#include "ToviSense/Frames/ChangeGrid.h"

namespace {

using namespace ToviPlatform;

// Two frames of the "desktop" scene: as it is, and with a window opened over it.
struct Frames {
    Picture before, after;
};

const Frames& frames() {
    static const Frames f = [] {
        ToviCore::ManualClock clock;
        ToviSim::SimDesktop sim(clock, ToviSim::Library::named("desktop"));
        Frames out;
        auto& capture = sim.desktop()->screenCapture();
        const auto main = sim.desktop()->windows().mainDisplayID();
        out.before = capture.captureDisplay(main).picture;
        out.after = out.before;
        out.after.fill({600, 400, 900, 700}, Colour::rgb(236, 236, 236));
        return out;
    }();
    return f;
}

void BM_ChangeGridOfOneFrame(benchmark::State& state) {
    const Frames& f = frames();
    const auto previous = ToviSense::ChangeGrid::measure(f.before);
    std::int64_t changed = 0;
    for (auto _ : state) {
        const auto grid = ToviSense::ChangeGrid::measure(f.after);
        changed = static_cast<std::int64_t>(grid->changedMask(*previous).count());
        benchmark::DoNotOptimize(changed);
    }
    state.counters["changedCells"] = double(changed);
    state.counters["pixels"] = double(f.after.width()) * f.after.height();
}
BENCHMARK(BM_ChangeGridOfOneFrame)->Unit(benchmark::kMillisecond);

// Frames alternate between the two pictures, so every frame carries a change.
void BM_RecordingEncodePerFrame(benchmark::State& state) {
    const Frames& f = frames();
    const int width = int(state.range(0)), height = int(state.range(1));
    const auto source = [&](const Picture& p) {
        if (p.width() == width && p.height() == height) return p;
        return width > 1000 ? *p.scaled(width, height) : *p.cropped({0, 0, width, height});
    };
    const Picture a = source(f.before), b = source(f.after);
    const auto path = std::filesystem::temp_directory_path() / ("tovi-bench-" + std::to_string(::getpid()) + ".mp4");
    std::int64_t index = 0;
    {
        ToviSense::Mp4Writer writer(path, {.width = width, .height = height, .framesPerSecond = 15});
        for (auto _ : state) writer.add(index % 2 ? b : a, index), ++index;
        writer.finish();  // after the timed loop
    }
    state.counters["bytesPerFrame"] =
        double(std::filesystem::file_size(path)) / double(std::max<std::int64_t>(index, 1));
    std::filesystem::remove(path);
}
BENCHMARK(BM_RecordingEncodePerFrame)->Args({1920, 1200})->Args({800, 600})->Unit(benchmark::kMillisecond);

}  // namespace
