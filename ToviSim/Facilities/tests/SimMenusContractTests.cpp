/*
 * Runs the shared menus contract on a scene with a menu bar menu, nested submenus and a context
 * menu, then tests walking the menus by mouse. Choosing an item writes a word into one status
 * text, so a test can read there which item ran. How many menus are open is read from the
 * simulated window server's list.
 */
#include "ToviPlatform/Desktop/tests/MenusContract.h"
#include "ToviSim/Facilities/tests/SimHarness.h"

namespace ToviSim {
namespace {

Effect status(std::string text) { return Effect::setValue("status", AttributeValue(std::move(text))); }

// Makes an item that reports `said` when chosen and can be found under its title, as "menus.New"
// for "New". With an empty `key` it gets no shortcut letter.
NodeSpec item(std::string title, std::string said, std::string key = {},
              std::uint32_t modifiers = CarbonModifier::cmdKey) {
    // Built before the title is moved into the item; afterwards the string's contents could not be
    // relied on.
    std::string keyed = "menus." + title;
    return NodeSpec::menuItem(std::move(title), std::move(key), modifiers)
        .on("press", status(std::move(said)))
        .withKey(std::move(keyed));
}

Scene menusScene() {
    Scene scene;
    auto& app = scene.addApp(AppSpec::make("Menus", "org.lanternfly.menus", "menus"));
    app.frontmost = true;
    auto& w = app.addWindow(WindowSpec::make("Menus", makeRect(100, 100, 600, 400), "menus.window"));
    w.add(NodeSpec::staticText("idle").withIdentifier("status").withFrame(makeRect(120, 140, 300, 24)));
    w.add(NodeSpec::make(std::string(AXRoles::image))
              .withIdentifier("photo")
              .withFrame(makeRect(120, 200, 200, 150))
              .withMenu({item("Copy Photo", "copied photo"), item("Rotate", "rotated")}));
    NodeSpec& file = app.menu("File");
    // The last entry of the bar is File only because the line above has just made it; with another
    // menu added in between, the key would land on the wrong one.
    app.menuBar.back().key = "menus.File";
    file.add(item("New", "new", "n"));
    file.add(item("Save As…", "save as", "s", CarbonModifier::cmdKey | CarbonModifier::shiftKey));
    file.add(NodeSpec::submenu("Open Recent",
                               {item("Notes", "notes"),
                                NodeSpec::submenu("More", {item("Archive", "archive")}).withKey("menus.More")})
                 .withKey("menus.Open Recent"));
    // Has an effect although it is disabled, so "reverted" in the status would give away an item
    // that ran when it should not.
    file.add(item("Revert", "reverted", "r").disabled());
    return scene;
}

std::unique_ptr<Contract::ContractHarness> makeMenusHarness() {
    return std::make_unique<SimHarness>(menusScene(), "menus");
}

// The simulation's side of the same scene: what only it can tell.
class SimMenus : public ::testing::Test {
protected:
    // Googletest makes a new fixture for each test, so every test starts with closed menus and an
    // "idle" status.
    SimHarness h{menusScene(), "menus"};
    Accessibility& ax() { return h.sim.desktop()->accessibility(); }
    // The element needs a frame, and item() sets none, so the menu holding an item has to be open
    // before the item is clicked.
    void click(const std::string& title) { h.sim.person().click(h.sim.element("menus." + title)->frame->center()); }
    std::string status() { return *h.sim.element("status")->value->as<std::string>(); }
    // The menu rows the window server lists, at the pop-up menu layer.
    std::size_t menuRows() {
        // Each open menu counts once: 1 for File, 2 with Open Recent beside it, 3 with More.
        std::size_t count = 0;
        const auto rows = h.sim.desktop()->windows().copyWindowInfo(WindowListOption::onScreenOnly);
        for (const auto& row : *rows)
            if (row.at(std::string(WindowKey::layer)).number() == 101) ++count;
        return count;
    }
};

// With the mouse: a click on a submenu's item opens it, a click on a
// disabled item keeps the menus open, a click outside closes them.
TEST_F(SimMenus, ClicksWalkTheMenusAsPressesDo) {
    click("File");
    EXPECT_EQ(menuRows(), 1u);
    click("Open Recent");
    EXPECT_EQ(menuRows(), 2u);
    // The click closes the submenu but not File, taking the count from 2 to 1, and runs nothing.
    click("Revert");
    EXPECT_EQ(menuRows(), 1u) << "the submenu stayed open beside another item";
    EXPECT_EQ(status(), "idle");
    click("Open Recent");
    click("More");
    EXPECT_EQ(menuRows(), 3u);
    // Choosing a real item closes all three levels at once.
    click("Archive");
    EXPECT_EQ(status(), "archive");
    EXPECT_EQ(menuRows(), 0u);
    click("File");
    // Lies inside the app's window, which reaches to (700, 500), but on none of its controls, so
    // closing the menus is all it can do.
    h.sim.person().click(Point{600, 450});
    EXPECT_EQ(menuRows(), 0u);
    // Still the word from the earlier choice: closing the menus this way chose nothing.
    EXPECT_EQ(status(), "archive");
}

}  // namespace
}  // namespace ToviSim

namespace ToviPlatform::Contract {
INSTANTIATE_TEST_SUITE_P(Sim, MenusContract, ::testing::Values(HarnessFactory(ToviSim::makeMenusHarness)));
}  // namespace ToviPlatform::Contract
