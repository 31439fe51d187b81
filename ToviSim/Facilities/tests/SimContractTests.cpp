/*
 * Lays out one window with a button, a status text and a text field, and hands it to the shared
 * desktop contract through a SimHarness, which is given the app's key.
 */
#include "ToviPlatform/Desktop/tests/DesktopContract.h"
#include "ToviSim/Facilities/tests/SimHarness.h"

namespace ToviSim {

// The desktop contract's scene; other suites build on it.
Scene contractScene() {
    Scene scene;
    auto& app = scene.addApp(AppSpec::make("Contract", "org.lanternfly.contract", "contract"));
    app.frontmost = true;
    auto& w = app.addWindow(WindowSpec::make("Contract", makeRect(100, 100, 600, 400), "contract.window"));
    // A press writes "pressed" over the status text's "idle", so its effect can be read from the
    // tree.
    w.add(NodeSpec::button("OK")
              .withKey("ok")
              .withFrame(makeRect(120, 140, 80, 24))
              .on("press", Effect::setValue("status", AttributeValue("pressed"))));
    w.add(NodeSpec::staticText("idle").withIdentifier("status").withFrame(makeRect(220, 140, 200, 24)));
    // Focused from the start, so keys have a target before any click.
    w.add(NodeSpec::textField("name").withIdentifier("name").withFrame(makeRect(120, 180, 200, 24)).focusedNode());
    return scene;
}

std::unique_ptr<Contract::ContractHarness> makeSimHarness() {
    return std::make_unique<SimHarness>(contractScene(), "contract");
}

}  // namespace ToviSim

namespace ToviPlatform::Contract {
INSTANTIATE_TEST_SUITE_P(Sim, DesktopContract, ::testing::Values(HarnessFactory(ToviSim::makeSimHarness)));
}  // namespace ToviPlatform::Contract
