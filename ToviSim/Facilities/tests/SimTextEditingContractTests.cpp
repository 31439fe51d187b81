/*
 * Builds a small notes application and runs the text editing contract against it in the
 * simulation. The scene supplies a focused two-line text area, a second field to move to, and an
 * Edit menu whose items carry out the editing commands.
 */
#include "ToviPlatform/Desktop/tests/TextEditingContract.h"
#include "ToviSim/Facilities/tests/SimHarness.h"

namespace ToviSim {
namespace {

Scene notesScene() {
    Scene scene;
    auto& app = scene.addApp(AppSpec::make("Notes", "org.lanternfly.notes", "notes"));
    app.frontmost = true;
    auto& w = app.addWindow(WindowSpec::make("Notes", makeRect(100, 100, 600, 400), "notes.window"));
    // Focused from the start, so keys have a target before anything is clicked.
    w.add(NodeSpec::textArea("body", "alpha beta\ngamma delta")
              .withIdentifier("body")
              .withFrame(makeRect(120, 140, 560, 200))
              .focusedNode());
    w.add(NodeSpec::textField("field").withIdentifier("field").withFrame(makeRect(120, 360, 300, 24)));
    NodeSpec& edit = app.menu("Edit");
    // Undo and Redo share the key z; the added shift is what tells them apart.
    const std::uint32_t shiftCmd = CarbonModifier::cmdKey | CarbonModifier::shiftKey;
    // Each row's last entry names the edit command that a press of the item triggers.
    for (auto [title, key, mods, command] :
         {std::tuple{"Undo", "z", CarbonModifier::cmdKey, "undo"}, std::tuple{"Redo", "z", shiftCmd, "redo"},
          std::tuple{"Cut", "x", CarbonModifier::cmdKey, "cut"},
          std::tuple{"Copy", "c", CarbonModifier::cmdKey, "copy"},
          std::tuple{"Paste", "v", CarbonModifier::cmdKey, "paste"},
          std::tuple{"Select All", "a", CarbonModifier::cmdKey, "selectAll"}})
        edit.add(NodeSpec::menuItem(title, key, mods).on("press", Effect::edit(command)));
    return scene;
}

}  // namespace
// Outside the unnamed namespace, so unlike notesScene() it has external linkage and other
// translation units can declare and call it.
std::unique_ptr<Contract::ContractHarness> makeTextHarness() {
    return std::make_unique<SimHarness>(notesScene(), "notes");
}

}  // namespace ToviSim

namespace ToviPlatform::Contract {
INSTANTIATE_TEST_SUITE_P(Sim, TextEditingContract, ::testing::Values(HarnessFactory(ToviSim::makeTextHarness)));
}  // namespace ToviPlatform::Contract
