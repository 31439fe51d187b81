// What a step sees of the simulated desktop after an act changed it (the
// editor's text changed before each round): the look with no picture to
// read, as the agent takes it (the elements, the screenshot at the look's
// size, windows, other apps, the Dock), and the settler's frame of the main
// display measured on its change grid, and the look after that frame, as a
// step takes them in turn. Each has its own bound on the median, checked in a
// measured run (bench/Bounds.h): a look at most 5 ms, the settler's frame at
// most 5 ms. The settler's frame must see each change in every run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include <utility>

#include "ToviAX/Registry/AXElementRegistry.h"
#include "ToviCore/Runtime/Clock.h"
#include "ToviSense/Frames/ChangeGrid.h"
#include "ToviSense/Perception/ScreenPerceiver.h"
#include "ToviSim/Facilities/SimDesktop.h"
#include "ToviSim/Library/SceneLibrary.h"
#include "bench/Bounds.h"
#include "bench/Medians.h"

namespace {

using namespace ToviSim;
using Clock = std::chrono::steady_clock;

constexpr double lookBoundMS = 5;
constexpr double settlerFrameBoundMS = 5;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The editor in front, a perceiver that reads no pictures, the agent's look options.
struct Desk {
    ToviCore::ManualClock clock{10};
    std::unique_ptr<SimDesktop> sim;
    std::unique_ptr<ToviPlatform::ScopedDesktop> scoped;
    std::unique_ptr<ToviSense::ScreenPerceiver> perceiver;
    ToviCore::ObserveOptions options = ToviCore::ObserveOptions::full();
    int changes = 0;

    Desk() {
        sim = std::make_unique<SimDesktop>(clock, Library::named("editor"));
        scoped = std::make_unique<ToviPlatform::ScopedDesktop>(sim->desktop());
        perceiver = std::make_unique<ToviSense::ScreenPerceiver>(
            ToviSense::ScreenPerceiver::Setup{.clock = &clock, .sleeper = &clock, .readsPictures = false});
        options.seen = false;
    }
    ~Desk() {
        perceiver.reset();
        ToviAX::AXElementRegistry::shared().clear();
    }

    // The person types a word into the document.
    void change() {
        ++changes;
        sim->person().type(changes % 2 ? "plan " : "notes ");
        clock.advance(2);  // past the tree's reuse age
    }
};

void checkBound(benchmark::State& state, const std::vector<double>& ms, double bound, const std::string& what) {
    const double median = Bench::median(ms);
    state.counters["ms_median"] = median;
    if (median > bound && Bench::boundsChecked())
        state.SkipWithError(
            (what + " took " + std::to_string(median) + " ms (median); at most " + std::to_string(bound)).c_str());
}

// Each round the person changes the document and `untimed` runs, then
// `measured` is timed; `kept` sees what it gave and says whether to go on.
// The times, or nothing when `kept` stopped the rounds.
template <class Untimed, class Measured, class Kept>
std::optional<std::vector<double>> rounds(benchmark::State& state, Desk& desk, Untimed untimed, Measured measured,
                                          Kept kept) {
    std::vector<double> ms;
    for (auto _ : state) {
        state.PauseTiming();
        desk.change();
        untimed();
        state.ResumeTiming();
        const auto start = Clock::now();
        const auto result = measured();
        ms.push_back(msSince(start));
        if (!kept(result)) return std::nullopt;
    }
    return ms;
}

// A look right after the change: it paints its own picture.
void BM_LookWithNoReading(benchmark::State& state) {
    Desk desk;
    const auto ms = rounds(
        state, desk, [] {}, [&] { return desk.perceiver->observe(desk.options); },
        [&](const ToviCore::Observation& look) {
            if (look.screenshot && !look.elements.empty()) return true;
            state.SkipWithError("the look has no screenshot or no elements");
            return false;
        });
    if (ms) checkBound(state, *ms, lookBoundMS, "a look with no reading");
}
BENCHMARK(BM_LookWithNoReading)->Unit(benchmark::kMillisecond)->Iterations(25);

// The settler's frame after the change, as the running system takes it
// from the perceiver, measured on the change grid; it must see the change.
void BM_SettlerFrame(benchmark::State& state) {
    Desk desk;
    (void)desk.perceiver->observe(desk.options);
    auto before = ToviSense::ChangeGrid::measure(desk.perceiver->settleFrame().value_or(ToviPlatform::Picture()));
    const auto ms = rounds(
        state, desk, [] {},
        [&] {
            const auto frame = desk.perceiver->settleFrame();
            return std::pair(frame.has_value(), frame ? ToviSense::ChangeGrid::measure(*frame) : std::nullopt);
        },
        [&](const auto& taken) {
            const auto& [framed, grid] = taken;
            if (grid && before && grid->changedCells(*before) != 0) {
                before = grid;
                return true;
            }
            state.SkipWithError((std::string("the settler's frame did not see the change") +
                                 (framed ? "" : " (no frame)") + (before ? "" : " (none before)"))
                                    .c_str());
            return false;
        });
    if (ms) checkBound(state, *ms, settlerFrameBoundMS, "the settler's frame");
}
BENCHMARK(BM_SettlerFrame)->Unit(benchmark::kMillisecond)->Iterations(25);

// A step's order: the settler's frame after the change, then the look,
// which finds its picture painted already (the look alone is timed).
void BM_LookAfterTheSettle(benchmark::State& state) {
    Desk desk;
    (void)desk.perceiver->observe(desk.options);
    const auto ms = rounds(
        state, desk, [&] { (void)desk.perceiver->settleFrame(); },
        [&] { return desk.perceiver->observe(desk.options); },
        [](const ToviCore::Observation& look) {
            benchmark::DoNotOptimize(look);
            return true;
        });
    if (ms) checkBound(state, *ms, lookBoundMS, "a look after the settle");
}
BENCHMARK(BM_LookAfterTheSettle)->Unit(benchmark::kMillisecond)->Iterations(25);

}  // namespace
