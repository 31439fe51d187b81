// The actuator on the simulated desktop: an element id of the last look
// (an app of 220 buttons, read by ScreenPerceiver) resolved to its live
// element and point, and a click posted there (goal: under 1 ms).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "ToviAX/Registry/AXElementRegistry.h"
#include "bench/CrowdedScene.h"
#include "ToviAct/Core/MacActuator.h"
#include "ToviCore/Runtime/Clock.h"
#include "ToviSim/Facilities/SimDesktop.h"
#include "ToviSense/Perception/ScreenPerceiver.h"

namespace {

using namespace ToviPlatform;
using namespace ToviSim;

void resolveAndClick(benchmark::State& state) {
    ToviCore::ManualClock clock{10};
    ToviAX::AXElementRegistry::shared().clear();
    SimDesktop sim(clock, crowdedScene());
    ScopedDesktop scoped(sim.desktop());
    auto perceiver = std::make_unique<ToviSense::ScreenPerceiver>(
        ToviSense::ScreenPerceiver::Setup{.clock = &clock, .sleeper = &clock, .readsPictures = false});
    ToviAct::MacActuator actuator({.clock = &clock, .sleeper = &clock});
    auto options = ToviCore::ObserveOptions::full();
    options.seen = false;
    const auto look = perceiver->observe(options);
    std::int64_t id = 0;
    for (const auto& e : look.elements)
        if (e.label == "Button 115") id = e.id;
    if (id == 0) {
        state.SkipWithError("the look did not list the button");
        return;
    }
    const auto target = ToviCore::Target::element(id);
    std::int64_t clicks = 0;
    for (auto _ : state) {
        ToviAct::ActContext context(ToviCore::CancelToken::make(), std::nullopt);
        const auto resolved = actuator.resolveRaw(target, &look, true, ToviAct::DockPointUse::press, context);
        const auto to = ToviAct::EventDestination::pid(*resolved.pid);
        auto& poster = actuator.poster();
        bool posted = poster.mouse({.kind = ToviAct::MouseEventKind::down, .point = resolved.point}, to, std::nullopt,
                                   context.cancel.get(), false);
        posted = posted && poster.mouse({.kind = ToviAct::MouseEventKind::up, .point = resolved.point}, to,
                                        std::nullopt, context.cancel.get(), true);
        benchmark::DoNotOptimize(posted);
        if (++clicks % 1024 == 0) sim.clearEvents();
    }
    perceiver.reset();
}
BENCHMARK(resolveAndClick)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
