/*
 * Runs the shared held-input contract on a one-window scene with a focused text field and a button
 * that tells a press from a hold. Key-down and key-up are passed to the simulated person
 * separately, so a key can stay down while virtual time moves on.
 */
#include "ToviPlatform/Desktop/tests/HeldInputContract.h"
#include "ToviSim/Facilities/tests/SimHarness.h"

namespace ToviSim {
namespace {

class SimHeldInputHarness : public BasicSimHarness<Contract::HeldInputHarness> {
public:
    using BasicSimHarness::BasicSimHarness;
    void personKeyDown(std::uint16_t keyCode) override { sim.person().keyDown(keyCode); }
    void personKeyUp(std::uint16_t keyCode) override { sim.person().keyUp(keyCode); }
};

Scene heldInputScene() {
    Scene scene;
    auto& app = scene.addApp(AppSpec::make("Hold", "org.lanternfly.hold", "hold"));
    app.frontmost = true;
    auto& w = app.addWindow(WindowSpec::make("Hold", makeRect(100, 100, 600, 400), "hold.window"));
    // Has the focus from the start, so a held key types here without a click.
    w.add(NodeSpec::textField("typed").withIdentifier("typed").withFrame(makeRect(120, 140, 300, 24)).focusedNode());
    // Starts hidden and comes into view through the button's hold effect.
    auto menu = NodeSpec::make(std::string(AXRoles::menu));
    menu.hidden = true;
    // Begins at 230, just where the button ends (200 + 30); the second row follows 22 points
    // lower.
    menu.add(NodeSpec::menuItem("First").withFrame(makeRect(120, 230, 120, 22)));
    menu.add(NodeSpec::menuItem("Second").withFrame(makeRect(120, 252, 120, 22)));
    // The status text tells which of the two happened: "pressed" for a press, "held" for a hold,
    // which also opens the menu. The initializer list copies `menu`, so later changes to the local
    // variable would not reach the button.
    w.add(NodeSpec::button("More")
              .withIdentifier("more")
              .withFrame(makeRect(120, 200, 80, 30))
              .withChildren({menu})
              .on("press", Effect::setValue("status", AttributeValue("pressed")))
              .on("hold", Effect::setValue("status", AttributeValue("held")))
              .on("hold", Effect::showMenu()));
    w.add(NodeSpec::staticText("idle").withIdentifier("status").withFrame(makeRect(120, 260, 200, 24)));
    return scene;
}

}  // namespace

std::unique_ptr<Contract::HeldInputHarness> makeHeldInputHarness() {
    return std::make_unique<SimHeldInputHarness>(heldInputScene(), "hold");
}

}  // namespace ToviSim

namespace ToviPlatform::Contract {
INSTANTIATE_TEST_SUITE_P(Sim, HeldInputContract, ::testing::Values(HeldInputFactory(ToviSim::makeHeldInputHarness)));
}  // namespace ToviPlatform::Contract
