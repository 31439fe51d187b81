// The menu verb on the simulated desktop: paths through submenus, the
// Apple menu by its words, items disabled and titles missing, a named app
// that is not running, and the menus opened on the way closed again.
#include <gtest/gtest.h>

#include "ToviAct/Pointer/tests/PointerDesk.h"

namespace ToviAct {
namespace {

using Testing::ActDesk;
using ToviCore::Action;
using ToviSim::NodeSpec;
namespace P = ToviPlatform;

// Adds File and Edit menus to Notes. The commands that matter write their own word into the status
// field, so a test can see from the app itself whether an item was run and which one.
ToviSim::Scene menuScene() {
    auto scene = Testing::pointerScene();
    for (auto& app : scene.apps) {
        if (app.key != "notes") continue;
        auto& file = app.menu("File");
        file.add(NodeSpec::menuItem("New Note", "n")
                     .on("press", ToviSim::Effect::setValue("status", P::AttributeValue("new"))));
        file.add(NodeSpec::submenu("Open Recent",
                                   {NodeSpec::menuItem("todo.txt")
                                        .on("press", ToviSim::Effect::setValue("status", P::AttributeValue("todo")))}));
        // The title ends in three separate dots, while a test asks for it with the single ellipsis
        // character; the two have to match for the disabled item to be found at all.
        file.add(NodeSpec::menuItem("Export as PDF...").disabled());
        app.menu("Edit").add(NodeSpec::menuItem("Paste", "v"));
    }
    return scene;
}

struct MenuDesk : ::testing::Test {
    ActDesk desk{menuScene()};
    ToviCore::Observation look = desk.look();

    // The path and app are moved into the action, so the inner function can run only once per
    // call. Each call gets a fresh token, and leaving out the app means the front one, which is
    // Notes in this scene.
    ToviCore::ActionResult menu(std::vector<std::string> path, std::optional<std::string> app = std::nullopt) {
        return desk.onVirtualTime([&] {
            return desk.actuator->perform(Action::Menu{std::move(path), std::move(app)}, &look,
                                          ToviCore::CancelToken::make());
        });
    }
    [[nodiscard]] std::string status() const { return desk.sim->element("status")->value->as<std::string>()->c_str(); }
};

TEST_F(MenuDesk, APathIsChosenThroughItsSubmenus) {
    // Spaces around a title are ignored when matching, and the answer is written with the menu's
    // own title, not with the words given.
    const auto plain = menu({"File", " New Note "});
    EXPECT_TRUE(plain.ok) << plain.message;
    EXPECT_EQ(plain.via, "ax-menu");
    EXPECT_EQ(plain.message, "chose File > New Note in Notes");
    EXPECT_EQ(plain.point, std::nullopt);
    EXPECT_EQ(status(), "new");

    const auto deeper = menu({"file", "open recent", "TODO.TXT"}, "Notes");
    EXPECT_TRUE(deeper.ok) << deeper.message;
    EXPECT_EQ(deeper.message, "chose File > Open Recent > todo.txt in Notes");
    EXPECT_EQ(status(), "todo");

    // Runs of spaces inside a title count as one, and the words "Apple menu" stand for the menu
    // that the answer calls Apple.
    const auto apple = menu({"  Apple   MENU ", "About This Mac"});
    EXPECT_EQ(apple.message, "chose Apple > About This Mac in Notes");
    EXPECT_TRUE(desk.sim->agentEvents().empty()) << "no pointer, no keys";
}

TEST_F(MenuDesk, PathsThatCannotBeChosenAreFailuresWithTheirSentences) {
    struct Case {
        std::vector<std::string> path;
        std::optional<std::string> app;
        std::string message;
    };
    // Blank parts do not count as titles, so a path of only blanks is treated as no path. For a
    // missing title, the sentence names the level where the search stopped and lists what that
    // level holds, disabled items included.
    const std::vector<Case> cases{
        {{" ", ""}, std::nullopt, "give the menu path, like [\"File\", \"Save\"]"},
        {{"File", "Save"},
         std::nullopt,
         "no \u201CSave\u201D in \u201CFile\u201D. It has: New Note, Open Recent, Export as PDF..."},
        {{"File", "Open Recent", "old.txt"},
         std::nullopt,
         "no \u201Cold.txt\u201D in \u201CFile > Open Recent\u201D. It has: todo.txt"},
        {{"File", "New Note", "More"}, std::nullopt, "\u201CFile > New Note\u201D has no submenu"},
        {{"File", "export as pdf\u2026"}, std::nullopt, "\u201CFile > Export as PDF...\u201D is disabled right now"},
    };
    // All cases share one desk with no reset between them, so a failed path must leave the menus
    // fit for the next one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const auto result = menu(c.path, c.app);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.via, "none");
        EXPECT_EQ(result.message, c.message);
    }
    // Only the start of the sentence and the neighbours "File, Edit" are checked, so the test does
    // not depend on which other menus the bar holds.
    const auto missing = menu({"Fiel"});
    EXPECT_TRUE(missing.message.starts_with("no \u201CFiel\u201D in the menu bar of Notes. It has: "))
        << missing.message;
    EXPECT_NE(missing.message.find("File, Edit"), std::string::npos) << missing.message;

    const auto notRunning = menu({"File", "New"}, "Safari");
    EXPECT_TRUE(notRunning.message.starts_with("Safari is not running. Running: ")) << notRunning.message;
    EXPECT_NE(notRunning.message.find("Notes"), std::string::npos) << notRunning.message;
    // With a companion app set, the same request gets a fixed sentence that names neither the app
    // asked for nor the ones running. This is set last because it changes the wording for the rest
    // of the test.
    desk.actuator->updateSettings([&](ActuatorSettings& s) { s.companionPID = desk.pid("notes"); });
    EXPECT_EQ(menu({"File", "New"}, "Safari").message, "The selected app is not running.");
}

// A path that goes on below a command: the command is not run to look for a
// submenu it does not have, and the menus opened on the way close again.
TEST_F(MenuDesk, AnItemWithoutASubmenuIsNeverPressedToOpenOne) {
    // Running New Note would turn the status into "new", so an unchanged value shows that the
    // command was not pressed.
    const std::string before = status();
    const auto wrong = menu({"File", "New Note", "More"});
    EXPECT_FALSE(wrong.ok);
    EXPECT_EQ(wrong.message, "\u201CFile > New Note\u201D has no submenu");
    EXPECT_EQ(status(), before);
    std::size_t opened = 0, closed = 0;
    for (const auto& [pid, name] : desk.sim->notifications()) {
        // Each comparison adds 1 or 0, which makes these plain counts of the menu notices recorded
        // on the desk.
        opened += name == "AXMenuOpened";
        closed += name == "AXMenuClosed";
    }
    // Exactly one menu, File, has to open to reach New Note. Without this check the next one would
    // also pass with no menu opened at all, as 0 equals 0.
    EXPECT_EQ(opened, 1u);
    EXPECT_EQ(closed, opened);
}

TEST_F(MenuDesk, ChoosingPasteMarksTheActionAsAPaste) {
    const double before = desk.actuator->lastPasteKeyMS();
    // The final check asks for a strictly later time, so the clock is moved on before the paste to
    // keep the new mark from equalling the old one.
    desk.clock.advance(1);
    const auto paste = menu({"Edit", "Paste"});
    EXPECT_TRUE(paste.ok) << paste.message;
    EXPECT_GT(desk.actuator->lastPasteKeyMS(), before);
}

}  // namespace
}  // namespace ToviAct
