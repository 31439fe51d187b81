#pragma once
// The benchmarks' app whose text is read from the picture: a drawing app
// with no tree, on the standard simulated desktop.
#include <string>

#include "ToviSim/World/Scene.h"

// A drawing app with no tree: a title, a few lines of text and tool icons.
inline ToviSim::Scene canvasScene() {
    using namespace ToviPlatform;
    using namespace ToviSim;
    Scene scene = Scene::standard();
    auto& app = scene.addApp(AppSpec::make("Sketch", "com.example.sketch", "sketch"));
    app.frontmost = true;
    app.faults.axDisabled = true;
    auto& w = app.addWindow(WindowSpec::make("Board", makeRect(100, 100, 900, 600), "board"));
    w.add(NodeSpec::staticText("Quarterly Plan").withKey("title").withFrame(makeRect(140, 170, 240, 24)));
    for (int i = 0; i < 6; ++i)
        w.add(NodeSpec::staticText("Milestone " + std::to_string(i + 1) + " review budget")
                  .withFrame(makeRect(140, 220 + i * 40, 320, 22)));
    for (int i = 0; i < 4; ++i) w.add(NodeSpec::make("AXImage", "Tool").withFrame(makeRect(800, 200 + i * 60, 32, 32)));
    return scene;
}
