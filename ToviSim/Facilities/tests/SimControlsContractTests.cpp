/*
 * Builds one window of pop-ups, a menu, rows, radio buttons and hover targets, and runs the shared
 * controls contract on it through a SimHarness. Actions with no value of their own to read write
 * to the status text or show a hidden node. Effects name their targets by the identifiers given
 * here, so the two must stay the same. Nested nodes are finished before they are moved into their
 * parent.
 */
#include "ToviPlatform/Desktop/tests/ControlsContract.h"
#include "ToviSim/Facilities/tests/SimHarness.h"

namespace ToviSim {
namespace {

Scene controlsScene() {
    Scene scene;
    // Outside the window, whose corner is at (100, 100), so no control is hovered at first.
    scene.cursor = {50, 50};
    auto& app = scene.addApp(AppSpec::make("Controls", "org.lanternfly.controls", "controls"));
    app.frontmost = true;
    auto& w = app.addWindow(WindowSpec::make("Controls", makeRect(100, 100, 700, 500), "controls.window"));
    w.add(NodeSpec::popUpButton("Size", "Medium", {"Small", "Medium", "Large"})
              .withIdentifier("size")
              .withFrame(makeRect(120, 140, 160, 24)));
    w.add(NodeSpec::staticText("idle").withIdentifier("status").withFrame(makeRect(300, 140, 300, 24)));
    auto actions = NodeSpec::make(std::string(AXRoles::menuButton), "Actions")
                       .withIdentifier("actions")
                       .withFrame(makeRect(610, 140, 80, 24));
    auto menu = NodeSpec::make(std::string(AXRoles::menu));
    // The menu is in the tree from the start but hidden, as a closed one is.
    menu.hidden = true;
    menu.add(NodeSpec::menuItem("Duplicate"));
    // Duplicate has no effect, so a changed status tells that Rename was pressed.
    menu.add(NodeSpec::menuItem("Rename").on("press", Effect::setValue("status", AttributeValue("renamed"))));
    actions.add(std::move(menu));
    w.add(std::move(actions));

    auto files = NodeSpec::outline().withIdentifier("files").withFrame(makeRect(120, 180, 300, 120));
    auto folder = NodeSpec::row("Folder").withIdentifier("folder").withFrame(makeRect(124, 184, 292, 22));
    // A closed folder: Inner, the row after it at level 1, belongs beneath it.
    folder.disclosing = false;
    files.add(std::move(folder));
    files.add(NodeSpec::row("Inner", 1).withIdentifier("inner").withFrame(makeRect(124, 208, 292, 22)));
    files.add(NodeSpec::row("Leaf")
                  .withIdentifier("leaf")
                  .withFrame(makeRect(124, 232, 292, 22))
                  .on("doubleClick", Effect::setValue("status", AttributeValue("opened Leaf"))));
    w.add(std::move(files));

    auto speed = NodeSpec::radioGroup().withIdentifier("speed").withFrame(makeRect(450, 180, 200, 60));
    // Slow starts chosen, so picking Fast is a real change.
    speed.add(NodeSpec::radioButton("Slow", true).withIdentifier("slow").withFrame(makeRect(460, 184, 100, 20)));
    speed.add(NodeSpec::radioButton("Fast").withIdentifier("fast").withFrame(makeRect(460, 210, 100, 20)));
    w.add(std::move(speed));

    w.add(NodeSpec::comboBox("city", "", {"Berlin", "Paris", "Rome"})
              .withIdentifier("city")
              .withFrame(makeRect(120, 320, 200, 24)));

    // The tip waits for a delay of 1 once the pointer is over the button, and hides without one
    // when it leaves.
    w.add(NodeSpec::button("?")
              .withIdentifier("help")
              .withFrame(makeRect(450, 320, 24, 24))
              .on("hover", Effect::show("tip").after(1))
              .on("unhover", Effect::hide("tip")));
    auto tip = NodeSpec::make(std::string(AXRoles::helpTag))
                   .withIdentifier("tip")
                   .withValue(AttributeValue("Shows help"))
                   .withFrame(makeRect(460, 348, 120, 20));
    tip.hidden = true;
    w.add(std::move(tip));

    auto card = NodeSpec::group("Card")
                    .withIdentifier("card")
                    .withFrame(makeRect(450, 360, 200, 60))
                    .on("hover", Effect::show("remove"))
                    .on("unhover", Effect::hide("remove"));
    // The button lies wholly inside the card, 560 to 640 within 450 to 650 across and 375 to 399
    // within 360 to 420 down, so the pointer can reach it without leaving the card's frame.
    auto remove = NodeSpec::button("Remove").withIdentifier("remove").withFrame(makeRect(560, 375, 80, 24));
    remove.hidden = true;
    card.add(std::move(remove));
    w.add(std::move(card));
    // Disabled, yet with a second choice, Dark, that a change could aim at.
    w.add(NodeSpec::popUpButton("Shade", "Light", {"Light", "Dark"})
              .withIdentifier("locked")
              .withFrame(makeRect(120, 440, 160, 24))
              .disabled());
    return scene;
}

}  // namespace

std::unique_ptr<Contract::ContractHarness> makeControlsHarness() {
    return std::make_unique<SimHarness>(controlsScene(), "controls");
}

}  // namespace ToviSim

namespace ToviPlatform::Contract {
INSTANTIATE_TEST_SUITE_P(Sim, ControlsContract, ::testing::Values(HarnessFactory(ToviSim::makeControlsHarness)));
}  // namespace ToviPlatform::Contract
