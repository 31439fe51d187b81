// The seen reading of each 1920 × 1080 screen at scale 1 of the real-screen
// set (real programs' screenshots, ToviSense/Seen/tests/data/screens): the
// time of one reading (goal: within 1 s on 8 cores), with the share of the
// words on screen it found and the share of its words that are right. Run
// with OMP_THREAD_LIMIT=1; TOVI_RECOGNITION_WORKERS caps the engines.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "ToviPlatform/Desktop/Desktop.h"
#include "ToviPlatform/Desktop/TextRecognizer.h"
#include "ToviSense/Seen/tests/RealScreens.h"

namespace {

using namespace ToviSense;

const std::vector<RealScreens::Screen>& screens() {
    static const auto all = RealScreens::load(TOVI_SOURCE_ROOT "/ToviSense/Seen/tests/data/screens");
    return all;
}

void readScreen(benchmark::State& state, const RealScreens::Screen* screen) {
    auto desktop = std::make_shared<ToviPlatform::Desktop>();
    desktop->backendName = "none";
    desktop->textRecognizerFacility = std::make_shared<ToviPlatform::OnDeviceTextRecognizer>();
    const ToviPlatform::ScopedDesktop scoped(desktop);
    (void)RealScreens::readWhole(*screen);  // starts the engines outside the timing
    RealScreens::Score score;
    for (auto _ : state) {
        const auto result = RealScreens::readWhole(*screen);
        score = RealScreens::score(screen->words, result.items);
    }
    state.counters["words"] = double(score.expected);
    state.counters["recall"] = score.recall();
    state.counters["precision"] = score.precision();
}

const bool registered = [] {
    for (const auto& screen : screens()) {
        if (screen.scale != 1 || screen.picture.width() != 1920 || screen.picture.height() != 1080) continue;
        benchmark::RegisterBenchmark(("BM_SeenRealScreen/" + screen.name).c_str(), readScreen, &screen)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
    }
    return true;
}();

}  // namespace
