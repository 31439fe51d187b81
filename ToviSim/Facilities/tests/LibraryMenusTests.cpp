/*
 * Walks the menus of simulated apps through accessibility and checks what their items and key
 * equivalents do to windows, marks and the pasteboard. A test opens a scene first, which replaces
 * the desktop and looks up the front app again; the walk then starts from that app's menu bar.
 * Each level is read before anything is pressed, so menus that are already open are walked as they
 * stand. Results are checked from several sides: element values, window state, the window list and
 * text recognized in a capture of the screen.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ToviPlatform/Desktop/AXNames.h"
#include "ToviPlatform/Desktop/ScreenCapture.h"
#include "ToviPlatform/Desktop/TextRecognizer.h"
#include "ToviSim/Facilities/tests/LibraryScene.h"
#include "ToviSim/Render/tests/TestTimebase.h"

namespace ToviSim::Library {
namespace {

// The library's menus and windows, walked as the agent's menu verb walks
// them: titles read level by level, an item pressed only when its submenu's
// items cannot be read yet, the last item pressed.
class LibraryMenus : public LibraryScene<Render::Testing::StepTimebase> {
protected:
    // Hides the base class's open so that app follows the new desktop. An element kept from an
    // earlier scene would belong to a desktop that is gone. The scene must have a frontmost app.
    void open(const std::string& scene) {
        LibraryScene::open(scene);
        app = ax().applicationElement(*sim->frontmostPid());
    }
    std::string title(const Element& e) {
        auto v = ax().copyAttributeValue(e, AXAttr::title);
        return v.ok() && v.value && v.value->as<std::string>() ? *v.value->as<std::string>() : "";
    }
    std::vector<Element> children(const Element& e) {
        std::vector<Element> out;
        auto v = ax().copyAttributeValue(e, AXAttr::children);
        if (v.ok() && v.value && v.value->as<AttributeValue::Array>())
            for (const auto& k : *v.value->as<AttributeValue::Array>()) out.push_back(*k.as<Element>());
        return out;
    }
    // The items of the item's submenu, pressing the item open when they cannot be read.
    std::vector<Element> itemsBelow(const Element& item) {
        // Reads first and presses only if no items came back, then reads again. An item whose
        // submenu is already readable is never pressed.
        for (int attempt = 0; attempt < 2; ++attempt) {
            for (const Element& menu : children(item))
                if (auto items = children(menu); !items.empty()) return items;
            ax().performAction(item, AXAction::press);
        }
        return {};
    }
    // Walks `path` from the menu bar and presses its last item; the last item.
    Element choose(const std::vector<std::string>& path) {
        std::vector<Element> level = children(*ax().copyAttributeValue(app, AXAttr::menuBar).value->as<Element>());
        for (std::size_t i = 0; i < path.size(); ++i) {
            // Titles are compared exactly, so "Save As…" needs the single ellipsis character. If
            // two items share a title, the first is taken.
            auto it = std::find_if(level.begin(), level.end(), [&](const Element& e) { return title(e) == path[i]; });
            if (it == level.end()) {
                ADD_FAILURE() << "no " << path[i];
                return {};
            }
            // The last step is pressed instead of opened. For {"File", "Save As…"}, File only
            // yields the next level, and Save As… is pressed and returned.
            if (i + 1 == path.size()) {
                EXPECT_EQ(ax().performAction(*it, AXAction::press), AXErrors::success) << path[i];
                return *it;
            }
            level = itemsBelow(*it);
        }
        // Reached only with an empty path; otherwise the last step has returned already.
        return {};
    }
    // An unknown key counts as not shown, the same as a window that is off screen.
    bool shown(const std::string& windowKey) { return sim->window(windowKey) && sim->window(windowKey)->onScreen; }
    // The open menus, as the window server lists them at the pop-up menu layer.
    std::size_t openMenus() {
        std::size_t count = 0;
        const auto rows = desktop().windows().copyWindowInfo(WindowListOption::onScreenOnly);
        for (const auto& row : *rows)
            if (row.at(std::string(WindowKey::layer)).number() == 101) ++count;
        return count;
    }
    bool anyMenuOpen() { return openMenus() > 0; }

    Element app;
};

TEST_F(LibraryMenus, EveryRegularAppsMenuBarStartsWithTheAppleMenuThenItsOwn) {
    for (const std::string& scene : sceneNames()) {
        open(scene);
        auto bar = children(*ax().copyAttributeValue(app, AXAttr::menuBar).value->as<Element>());
        // Fatal, because the checks below index the first two menus.
        ASSERT_GE(bar.size(), 2u) << scene;
        EXPECT_EQ(title(bar[0]), "Apple") << scene;
        auto name = ax().copyAttributeValue(app, AXAttr::title);
        EXPECT_EQ(title(bar[1]), *name.value->as<std::string>()) << scene;
    }
}

TEST_F(LibraryMenus, TextEditsSaveAsShowsTheSaveSheetFromItsMenuAndItsKeys) {
    open("editor");
    ASSERT_FALSE(shown("textedit.save"));
    choose({"File", "Save As…"});
    EXPECT_TRUE(shown("textedit.save"));
    EXPECT_FALSE(anyMenuOpen());
    // Starts over on a fresh desktop, so that the sheet shown from the menu cannot satisfy the
    // check on the keys.
    open("editor");
    sim->person().pressKey(1, EventFlags::command | EventFlags::shift | EventFlags::option);  // ⌥⇧⌘S
    EXPECT_TRUE(shown("textedit.save"));
}

TEST_F(LibraryMenus, ATwoLevelSubmenuStaysOpenWhileWalkedAndItsLeafTakesItsMark) {
    open("editor");
    ASSERT_EQ(*sim->element("textedit.menu.rtl")->value->number(), 0);
    // Format ▸ Text ▸ Writing Direction: three menus open at once, each painted beside the one before.
    std::vector<Element> level = children(*ax().copyAttributeValue(app, AXAttr::menuBar).value->as<Element>());
    // Walked by hand rather than with choose(), which would press the last step. The menus have to
    // stay open to be counted and captured.
    for (const std::string step : {"Format", "Text", "Writing Direction"}) {
        auto it = std::find_if(level.begin(), level.end(), [&](const Element& e) { return title(e) == step; });
        ASSERT_NE(it, level.end()) << step;
        level = itemsBelow(*it);
        ASSERT_FALSE(level.empty()) << step;
    }
    EXPECT_EQ(openMenus(), 3u);
    // The parent of an item on the last level is the innermost menu, whose frame limits the
    // capture to that menu alone.
    Element submenu = *ax().copyAttributeValue(level.back(), AXAttr::parent).value->as<Element>();
    auto frame = ax().copyAttributeValue(submenu, AXAttr::frame);
    ASSERT_TRUE(frame.ok() && frame.value->as<Rect>());
    const Picture painted = desktop().screenCapture().captureRect(*frame.value->as<Rect>()).picture;
    std::string seen;
    for (const auto& line : desktop().textRecognizer().recognize(painted, {})) seen += line.candidates.front().string;
    EXPECT_NE(seen.find("Right to Left"), std::string::npos) << seen;

    // Walks again from the menu bar while the three menus are open. The returned element is still
    // read after they close, to check its mark.
    Element rtl = choose({"Format", "Text", "Writing Direction", "Right to Left"});
    EXPECT_EQ(*sim->element("textedit.menu.rtl")->value->number(), 1);
    EXPECT_FALSE(anyMenuOpen());
    auto mark = ax().copyAttributeValue(rtl, AXAttr::menuItemMarkChar);
    ASSERT_TRUE(mark.ok());
    EXPECT_EQ(*mark.value->as<std::string>(), "✓");
}

TEST_F(LibraryMenus, TheWindowMenuAndItsKeysMinimizeZoomAndGoFullScreen) {
    open("editor");
    const Rect before = sim->window("textedit.document")->frame;
    sim->person().pressKey(46, EventFlags::command);  // ⌘M
    EXPECT_TRUE(sim->window("textedit.document")->minimized);
    // The window is brought back before it is zoomed, so the frames compared below are those of a
    // window on screen.
    ax().setAttributeValue(sim->axElement("textedit.document"), AXAttr::minimized, AttributeValue(false));
    choose({"Window", "Zoom"});
    // Starts at 25 and ends at 830, which leaves 70 free at the bottom of the 900 that full screen
    // covers below.
    EXPECT_EQ(sim->window("textedit.document")->frame, makeRect(0, 25, 1440, 805));
    // Choosing Zoom a second time must bring back the exact frame from before the first.
    choose({"Window", "Zoom"});
    EXPECT_EQ(sim->window("textedit.document")->frame, before);
    sim->person().pressKey(3, EventFlags::command | EventFlags::control);  // ⌃⌘F
    EXPECT_EQ(sim->window("textedit.document")->frame, makeRect(0, 0, 1440, 900));
    EXPECT_EQ(*ax().copyAttributeValue(sim->axElement("textedit.document"), AXAttr::fullScreen).value->as<bool>(),
              true);
}

TEST_F(LibraryMenus, TextEditsDocumentHasAContextMenuThatCopies) {
    open("editor");
    // Nine characters from the start of the text are "Quarterly", the string expected on the
    // pasteboard. The right click that follows must leave this selection alone.
    ax().setAttributeValue(sim->axElement("textedit.body"), AXAttr::selectedTextRange, AttributeValue(TextRange{0, 9}));
    sim->person().click(Point{500, 400}, MouseButton::right);
    ASSERT_TRUE(sim->element("textedit.context.copy")->shown);
    EXPECT_EQ(sim->element("textedit.context.copy")->frame->minX(), 500);
    ASSERT_EQ(ax().performAction(sim->axElement("textedit.context.copy"), AXAction::press), AXErrors::success);
    EXPECT_EQ(desktop().pasteboards().general()->string(), "Quarterly");
    EXPECT_FALSE(sim->element("textedit.context.copy")->shown);
}

}  // namespace
}  // namespace ToviSim::Library
