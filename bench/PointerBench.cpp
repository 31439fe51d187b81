// The click verb on the simulated desktop: a listed button of a
// 220-element app clicked by its id through perform, on the ladder's first
// way, its accessibility press (goal: median under 1 ms).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "ToviAX/Registry/AXElementRegistry.h"
#include "ToviAct/Core/MacActuator.h"
#include "ToviCore/Runtime/Clock.h"
#include "ToviSense/Perception/ScreenPerceiver.h"
#include "ToviSim/Facilities/SimDesktop.h"
#include "bench/CrowdedScene.h"

namespace {

using namespace ToviPlatform;
using namespace ToviSim;

// Looks once to learn the button's id, then times only the repeated perform calls against that
// same look.
void clickListedButton(benchmark::State& state) {
    // One manual clock serves the simulation, the perceiver and the actuator, so they share a
    // single time.
    ToviCore::ManualClock clock{10};
    // The registry is shared by the whole process and this function runs again for each
    // repetition, so it starts from an empty one.
    ToviAX::AXElementRegistry::shared().clear();
    SimDesktop sim(clock, crowdedScene());
    ScopedDesktop scoped(sim.desktop());
    auto perceiver = std::make_unique<ToviSense::ScreenPerceiver>(
        ToviSense::ScreenPerceiver::Setup{.clock = &clock, .sleeper = &clock, .readsPictures = false});
    ToviAct::MacActuator actuator({.clock = &clock, .sleeper = &clock});
    auto options = ToviCore::ObserveOptions::full();
    options.seen = false;
    const auto look = perceiver->observe(options);
    // Zero stands for not found, which the check below relies on.
    std::int64_t id = 0;
    for (const auto& e : look.elements)
        if (e.label == "Button 115") id = e.id;
    if (id == 0) {
        state.SkipWithError("the look did not list the button");
        return;
    }
    const ToviCore::Action click = ToviCore::Action::Click{ToviCore::Target::element(id)};
    const auto token = ToviCore::CancelToken::make();
    for (auto _ : state) {
        const auto result = actuator.perform(click, &look, token);
        // Stops at the first click that takes another way, so the reported time never mixes in a
        // different path.
        if (result.via != "ax-press") {
            state.SkipWithError(("the click went another way: " + result.message).c_str());
            break;
        }
        benchmark::DoNotOptimize(result);
    }
    // The perceiver goes first, while the scoped desktop is still in place, and the registry is
    // emptied after it.
    perceiver.reset();
    ToviAX::AXElementRegistry::shared().clear();
}
BENCHMARK(clickListedButton)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
