// Sight's picture work on a 2880 × 1800 screenshot of the library's desktop
// scene (1440 × 900 at scale 2): the grey thumbnail of the front window the
// loop memory compares, and a whole-screen look picture with a labelled
// 9 × 9 grid drawn over part of it. Each is reported as the median of 5 runs.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "ToviAgent/Sight/PictureHelpers.h"
#include "ToviPlatform/Pictures/JpegCodec.h"
#include "ToviSim/Library/SceneLibrary.h"
#include "ToviSim/Render/PaintedCapture.h"
#include "ToviSim/Render/SceneLooks.h"

namespace {

const ToviCore::Observation& desktopLook() {
    static const ToviCore::Observation look = [] {
        const ToviSim::Scene scene = ToviSim::Library::named("desktop");
        auto clock = std::make_shared<ToviPlatform::SystemTimebase>();
        ToviSim::Render::PaintedScreenCapture capture(
            {.displays = [&scene] { return ToviSim::Render::looksOf(scene); }}, clock);
        const auto frame = capture.captureDisplay(1);
        ToviCore::Observation o;
        o.id = 1;
        o.screenshot = ToviCore::Screenshot{*ToviPlatform::Jpeg::encode(frame.picture, 0.7), frame.picture.width(),
                                            frame.picture.height()};
        o.map = {.displayFrame = {0, 0, 1440, 900},
                 .imageWidth = frame.picture.width(),
                 .imageHeight = frame.picture.height()};
        o.windows = {ToviCore::ScreenWindow{.number = 1, .frame = {200, 120, 900, 600}, .front = true}};
        return o;
    }();
    return look;
}

void BM_PictureThumb2880x1800(benchmark::State& state) {
    const auto& look = desktopLook();
    for (auto _ : state) {
        auto thumb = ToviAgent::PictureThumb::make(look);
        benchmark::DoNotOptimize(thumb);
    }
}

void BM_GriddedLookPicture2880x1800(benchmark::State& state) {
    const auto& look = desktopLook();
    const ToviAgent::GridSight::Grid grid{{0.2, 0.2, 0.4, 0.5}, 9, 9};
    for (auto _ : state) {
        auto picture = ToviAgent::Pictures::render(look.screenshot->jpeg, std::nullopt, 1, grid);
        benchmark::DoNotOptimize(picture);
    }
}

}  // namespace

BENCHMARK(BM_PictureThumb2880x1800)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_GriddedLookPicture2880x1800)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
