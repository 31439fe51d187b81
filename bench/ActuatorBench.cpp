// The actuator on the simulated desktop, over an app of 220 buttons read by
// ScreenPerceiver: an element id of the last look resolved to its live
// element and point and a click posted there, and the click verb on a
// listed button through perform, on the ladder's first way, its
// accessibility press (goal for each: median under 1 ms).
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

// The crowded scene on a registry of no earlier looks.
Scene freshCrowdedScene() {
    ToviAX::AXElementRegistry::shared().clear();
    return crowdedScene();
}

// The crowded scene, one look at it and the id it gave "Button 115" (0: not listed).
struct CrowdedDesk {
    ToviCore::ManualClock clock{10};
    SimDesktop sim{clock, freshCrowdedScene()};
    ScopedDesktop scoped{sim.desktop()};
    std::unique_ptr<ToviSense::ScreenPerceiver> perceiver = std::make_unique<ToviSense::ScreenPerceiver>(
        ToviSense::ScreenPerceiver::Setup{.clock = &clock, .sleeper = &clock, .readsPictures = false});
    ToviAct::MacActuator actuator{{.clock = &clock, .sleeper = &clock}};
    ToviCore::Observation look = [this] {
        auto options = ToviCore::ObserveOptions::full();
        options.seen = false;
        return perceiver->observe(options);
    }();
    std::int64_t buttonID = [this] {
        for (const auto& e : look.elements)
            if (e.label == "Button 115") return e.id;
        return std::int64_t{0};
    }();

    ~CrowdedDesk() {
        perceiver.reset();
        ToviAX::AXElementRegistry::shared().clear();
    }
};

void resolveAndClick(benchmark::State& state) {
    CrowdedDesk desk;
    if (desk.buttonID == 0) {
        state.SkipWithError("the look did not list the button");
        return;
    }
    const auto target = ToviCore::Target::element(desk.buttonID);
    std::int64_t clicks = 0;
    for (auto _ : state) {
        ToviAct::ActContext context(ToviCore::CancelToken::make(), std::nullopt);
        const auto resolved = desk.actuator.resolveRaw(target, &desk.look, true, ToviAct::DockPointUse::press, context);
        const auto to = ToviAct::EventDestination::pid(*resolved.pid);
        auto& poster = desk.actuator.poster();
        bool posted = poster.mouse({.kind = ToviAct::MouseEventKind::down, .point = resolved.point}, to, std::nullopt,
                                   context.cancel.get(), false);
        posted = posted && poster.mouse({.kind = ToviAct::MouseEventKind::up, .point = resolved.point}, to,
                                        std::nullopt, context.cancel.get(), true);
        benchmark::DoNotOptimize(posted);
        if (++clicks % 1024 == 0) desk.sim.clearEvents();
    }
}
BENCHMARK(resolveAndClick)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

void clickListedButton(benchmark::State& state) {
    CrowdedDesk desk;
    if (desk.buttonID == 0) {
        state.SkipWithError("the look did not list the button");
        return;
    }
    const ToviCore::Action click = ToviCore::Action::Click{ToviCore::Target::element(desk.buttonID)};
    const auto token = ToviCore::CancelToken::make();
    for (auto _ : state) {
        const auto result = desk.actuator.perform(click, &desk.look, token);
        if (result.via != "ax-press") {
            state.SkipWithError(("the click went another way: " + result.message).c_str());
            break;
        }
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(clickListedButton)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
