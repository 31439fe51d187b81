#pragma once
// The benchmarks' app of 220 listed elements: one window crowded with a
// grid of buttons, in front, on the standard simulated desktop.
#include <string>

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
