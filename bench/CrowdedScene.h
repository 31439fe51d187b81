#pragma once
// The benchmarks' app of 220 listed elements: one window crowded with a
// grid of buttons, in front, on the standard simulated desktop; a look at
// it by the agent's perception, and an actuator that answers at once.
#include <memory>
#include <string>

#include "ToviAX/Registry/AXElementRegistry.h"
#include "ToviCore/Actions/ActingContracts.h"
#include "ToviSense/Perception/ScreenPerceiver.h"
#include "ToviSim/Facilities/SimDesktop.h"
#include "ToviSim/World/Scene.h"

inline ToviSim::Scene crowdedScene() {
    using namespace ToviPlatform;
    using namespace ToviSim;
    Scene scene = Scene::standard();
    auto& app = scene.addApp(AppSpec::make("Bench", "org.lanternfly.bench", "bench"));
    app.frontmost = true;
    auto& w = app.addWindow(WindowSpec::make("Bench", makeRect(40, 40, 1360, 760), "bench.window"));
    for (int i = 0; i < 220; ++i)
        w.add(NodeSpec::button("Button " + std::to_string(i))
                  .withFrame(makeRect(50 + (i % 10) * 134, 80 + (i / 10) * 32, 124, 26)));
    return scene;
}

// A look at the crowded scene (elements only), then the scene's desktop let go.
inline ToviCore::Observation crowdedLook(ToviCore::ManualClock& clock) {
    ToviAX::AXElementRegistry::shared().clear();
    ToviSim::SimDesktop sim{clock, crowdedScene()};
    ToviPlatform::ScopedDesktop scoped{sim.desktop()};
    auto perceiver = std::make_unique<ToviSense::ScreenPerceiver>(
        ToviSense::ScreenPerceiver::Setup{.clock = &clock, .sleeper = &clock, .readsPictures = false});
    auto options = ToviCore::ObserveOptions::full();
    options.seen = false;
    ToviCore::Observation look = perceiver->observe(options);
    perceiver.reset();
    ToviAX::AXElementRegistry::shared().clear();
    return look;
}

// Says every step worked, touching nothing.
struct AnsweringActuator final : ToviCore::Actuator {
    ToviCore::ActionResult perform(const ToviCore::Action&, const ToviCore::Observation*, const ToviCore::ScreenWindow*,
                                   const std::shared_ptr<ToviCore::CancelToken>&) override {
        return ToviCore::ActionResult::success("pressed", "ax-press");
    }
    void releaseAll() override {}
};
