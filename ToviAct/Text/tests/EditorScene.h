#pragma once
// The keyboard verbs' scene: TextEdit in front with its document, and a
// launcher whose search panel (hidden until shown) takes the keyboard.
#include <string>
#include <string_view>

#include "ToviPlatform/Desktop/KeyboardLayouts.h"
#include "ToviSim/Library/SceneLibrary.h"

namespace ToviAct::Testing {

inline ToviSim::Scene editorWithLauncher(std::string_view source = ToviPlatform::InputSourceID::us) {
    namespace P = ToviPlatform;
    auto scene = ToviSim::Scene::standard();
    scene.inputSource = std::string(source);
    ToviSim::Library::addTextEditor(scene);
    auto& launcher = scene.addApp(ToviSim::AppSpec::make("Launcher", "com.example.launcher", "launcher"));
    auto panel = ToviSim::WindowSpec::make("Search", P::makeRect(500, 300, 400, 60), "launcher.panel");
    panel.layer = 8;
    panel.subrole = "AXSystemFloatingWindow";
    panel.holdsKeyboard = true;
    panel.shown = false;
    panel.add(
        ToviSim::NodeSpec::textField("launcher.field", "").withFrame(P::makeRect(510, 310, 380, 40)).focusedNode());
    launcher.addWindow(panel);
    return scene;
}

}  // namespace ToviAct::Testing
