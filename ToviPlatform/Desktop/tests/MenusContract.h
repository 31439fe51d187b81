#pragma once
// Menus every desktop back-end must show, as a Mac's menu bar and context
// menus work: the Apple menu first and the app's menu second; a press on a
// title opens its menu, on an item with a submenu opens the submenu beside
// it while the menus above stay open, on a leaf runs it and closes every
// menu; AXCancel closes the menu an element opened; disabled items refuse;
// key equivalents are read (AXMenuItemCmdChar, AXMenuItemCmdModifiers) and
// honoured; a right click or AXShowMenu opens an element's context menu.
// A menu is open while the item it hangs from reads AXSelected true; its
// items are read from the item's AXMenu child, which an item with a submenu
// shows also while it is closed.
//
//   INSTANTIATE_TEST_SUITE_P(Sim, MenusContract, ::testing::Values(HarnessFactory(makeMenusHarness)));
//
// The harness stages one regular app in front ("Menus", bundle id
// "org.lanternfly.menus") with one window titled "Menus" at
// (100, 100, 600, 400) holding
//   - a static text identified "status" at (120, 140, 300, 24), value "idle";
//   - an image identified "photo" at (120, 200, 200, 150) whose context menu
//     holds "Copy Photo" (sets the status to "copied photo") and "Rotate"
//     (sets it to "rotated");
// and a menu bar whose "File" menu holds, in this order,
//   - "New", ⌘N, setting the status to "new";
//   - "Save As…", ⇧⌘S, setting it to "save as";
//   - "Open Recent", with a submenu holding "Notes" (sets "notes") and
//     "More", whose own submenu holds "Archive" (sets "archive");
//   - "Revert", ⌘R, disabled (it would set "reverted");
// on the US keyboard layout, on one main display at (0, 0).
#include <cmath>
#include <string>
#include <vector>

#include "ToviPlatform/Desktop/tests/ContractReads.h"

namespace ToviPlatform::Contract {

class MenusContract : public ContractReads {
protected:
    static constexpr std::uint16_t keyS = 1, keyR = 15, keyN = 45;

    void SetUp() override {
        ContractReads::SetUp();
        if (IsSkipped()) return;
        status = identified(window(), "status");
        ASSERT_FALSE(status.isNull());
    }
    Element window() {
        auto windows = list(app, AXAttr::windows);
        return windows.empty() ? Element{} : *windows.front().as<Element>();
    }
    AttributeValue::Array titles() { return list(element(app, AXAttr::menuBar)); }
    // The item's menu (its AXMenu child), or nothing.
    Element menuOf(const Element& item) {
        for (const auto& k : list(item))
            if (text(*k.as<Element>(), AXAttr::role) == AXRoles::menu) return *k.as<Element>();
        return {};
    }
    Element titled(const Element& parent, const std::string& title) { return find(parent, AXAttr::title, title, 1); }
    bool open(const Element& item) { return flag(item, AXAttr::selected).value_or(false); }
    // Presses each title of `path` in turn, from the menu bar down; the answer of the last press.
    AXError walk(const std::vector<std::string>& path) {
        Element level = element(app, AXAttr::menuBar);
        AXError answer = AXErrors::failure;
        for (const std::string& title : path) {
            Element item = titled(level, title);
            if (item.isNull()) return AXErrors::failure;
            answer = ax->performAction(item, AXAction::press);
            level = menuOf(item);
        }
        return answer;
    }
    Element file() { return titled(element(app, AXAttr::menuBar), "File"); }
    Element recent() { return titled(menuOf(file()), "Open Recent"); }
    Element photo() { return identified(window(), "photo"); }

    Element status;
};

TEST_P(MenusContract, TheAppleMenuComesFirstAndTheAppsMenuSecond) {
    auto bar = titles();
    ASSERT_GE(bar.size(), 3u);
    EXPECT_EQ(text(*bar[0].as<Element>(), AXAttr::title), "Apple");
    EXPECT_EQ(text(*bar[1].as<Element>(), AXAttr::title), "Menus");
    EXPECT_EQ(text(*bar[2].as<Element>(), AXAttr::title), "File");
    for (const auto& item : bar) EXPECT_EQ(text(*item.as<Element>(), AXAttr::role), AXRoles::menuBarItem);
}

TEST_P(MenusContract, PressingATitleOpensItsMenu) {
    EXPECT_FALSE(open(file()));
    ASSERT_EQ(walk({"File"}), AXErrors::success);
    EXPECT_TRUE(open(file()));
    std::vector<std::string> shown;
    for (const auto& item : list(menuOf(file()))) shown.push_back(text(*item.as<Element>(), AXAttr::title));
    EXPECT_EQ(shown, (std::vector<std::string>{"New", "Save As…", "Open Recent", "Revert"}));
}

TEST_P(MenusContract, ASubmenuOpensBesideItsItemAndTheMenusAboveStayOpen) {
    ASSERT_EQ(walk({"File", "Open Recent"}), AXErrors::success);
    EXPECT_TRUE(open(file())) << "walking into a submenu closed the menu above it";
    EXPECT_TRUE(open(recent()));
    Element submenu = menuOf(recent());
    ASSERT_FALSE(titled(submenu, "Notes").isNull());
    // Beside the File menu, its first item level with the item it opened from.
    const Rect outer = frame(menuOf(file())), inner = frame(submenu), item = frame(recent());
    EXPECT_LE(std::abs(inner.minX() - outer.maxX()), 4.0) << "the submenu is not beside its menu";
    EXPECT_LE(std::abs(frame(titled(submenu, "Notes")).minY() - item.minY()), 4.0);

    ASSERT_EQ(walk({"File", "Open Recent", "More"}), AXErrors::success);
    EXPECT_TRUE(open(file()));
    EXPECT_TRUE(open(recent()));
    ASSERT_EQ(walk({"File", "Open Recent", "More", "Archive"}), AXErrors::success);
    EXPECT_EQ(text(status), "archive");
    EXPECT_FALSE(open(recent()));
    EXPECT_FALSE(open(file()));
}

// An item's submenu is its AXMenu child also while it is closed (its items
// may wait until it opens), so a path is told from a command unpressed.
TEST_P(MenusContract, AnItemWithASubmenuShowsItsMenuWhileClosed) {
    ASSERT_EQ(walk({"File"}), AXErrors::success);
    EXPECT_FALSE(menuOf(recent()).isNull()) << "Open Recent shows no menu until pressed";
    EXPECT_FALSE(open(recent()));
    EXPECT_TRUE(menuOf(titled(menuOf(file()), "New")).isNull());
    ASSERT_EQ(ax->performAction(menuOf(file()), AXAction::cancel), AXErrors::success);
    EXPECT_EQ(text(status), "idle");
}

TEST_P(MenusContract, PressingALeafRunsItAndClosesTheMenus) {
    struct Case {
        std::vector<std::string> path;
        std::string status;
    };
    const Case cases[] = {
        {.path = {"File", "New"}, .status = "new"},
        {.path = {"File", "Save As…"}, .status = "save as"},
        {.path = {"File", "Open Recent", "Notes"}, .status = "notes"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(walk(c.path), AXErrors::success) << c.path.back();
        EXPECT_EQ(text(status), c.status);
        EXPECT_FALSE(open(file())) << c.path.back() << " left its menu open";
    }
}

TEST_P(MenusContract, CancelClosesTheMenuAnElementOpened) {
    ASSERT_EQ(walk({"File", "Open Recent"}), AXErrors::success);
    Element item = recent();
    ASSERT_EQ(ax->performAction(item, AXAction::cancel), AXErrors::success);
    EXPECT_FALSE(open(item));
    EXPECT_TRUE(open(file())) << "cancelling the submenu closed the menu above it";
    ASSERT_EQ(ax->performAction(menuOf(file()), AXAction::cancel), AXErrors::success);
    EXPECT_FALSE(open(file()));
    EXPECT_EQ(text(status), "idle");
}

TEST_P(MenusContract, ADisabledItemRefusesItsPressAndItsKey) {
    ASSERT_EQ(walk({"File"}), AXErrors::success);
    Element revert = titled(menuOf(file()), "Revert");
    ASSERT_FALSE(revert.isNull());
    EXPECT_EQ(flag(revert, AXAttr::enabled), false);
    (void)ax->performAction(revert, AXAction::press);
    EXPECT_EQ(text(status), "idle");
    EXPECT_TRUE(open(file())) << "a refused press closed the menu";
    ASSERT_EQ(ax->performAction(menuOf(file()), AXAction::cancel), AXErrors::success);
    key(keyR, EventFlags::command);
    EXPECT_EQ(text(status), "idle");
}

TEST_P(MenusContract, KeyEquivalentsAreShownAndHonoured) {
    struct Case {
        std::string title;
        std::string character;
        std::int64_t modifiers;  // the menu's mask: 1 Shift, 2 Option, 4 Control, 8 no Command
        std::uint16_t keyCode;
        std::uint64_t flags;
    };
    const Case cases[] = {
        {.title = "New", .character = "N", .modifiers = 0, .keyCode = keyN, .flags = EventFlags::command},
        {.title = "Save As…",
         .character = "S",
         .modifiers = 1,
         .keyCode = keyS,
         .flags = EventFlags::command | EventFlags::shift},
    };
    ASSERT_EQ(walk({"File"}), AXErrors::success);
    for (const Case& c : cases) {
        Element item = titled(menuOf(file()), c.title);
        EXPECT_EQ(text(item, AXAttr::menuItemCmdChar), c.character) << c.title;
        auto modifiers = ax->copyAttributeValue(item, AXAttr::menuItemCmdModifiers);
        ASSERT_TRUE(modifiers.ok() && modifiers.value) << c.title;
        EXPECT_EQ(modifiers.value->number(), c.modifiers) << c.title;
    }
    ASSERT_EQ(ax->performAction(menuOf(file()), AXAction::cancel), AXErrors::success);
    key(keyS, EventFlags::command);
    EXPECT_EQ(text(status), "idle") << "⌘S ran the item of ⇧⌘S";
    for (const Case& c : cases) {
        key(c.keyCode, c.flags);
        EXPECT_EQ(text(status), c.title == "New" ? "new" : "save as") << c.title;
    }
}

TEST_P(MenusContract, ARightClickOpensTheContextMenuWhereThePointerIs) {
    const Point at{150, 230};
    click(at, MouseButton::right);
    Element menu = menuOf(photo());
    ASSERT_FALSE(menu.isNull()) << "no context menu opened";
    const Rect f = frame(menu);
    EXPECT_LE(std::abs(f.minX() - at.x), 4.0);
    EXPECT_LE(std::abs(f.minY() - at.y), 8.0);
    Element rotate = titled(menu, "Rotate");
    ASSERT_FALSE(rotate.isNull());
    ASSERT_EQ(ax->performAction(rotate, AXAction::press), AXErrors::success);
    EXPECT_EQ(text(status), "rotated");
    EXPECT_TRUE(menuOf(photo()).isNull()) << "the context menu stayed open";
}

TEST_P(MenusContract, ShowMenuOpensTheContextMenuAndCancelClosesIt) {
    Element image = photo();
    auto actions = ax->copyActionNames(image);
    ASSERT_TRUE(actions.ok());
    EXPECT_NE(std::find(actions.value->begin(), actions.value->end(), AXAction::showMenu), actions.value->end());
    ASSERT_EQ(ax->performAction(image, AXAction::showMenu), AXErrors::success);
    Element menu = menuOf(image);
    ASSERT_FALSE(titled(menu, "Copy Photo").isNull());
    ASSERT_EQ(ax->performAction(menu, AXAction::cancel), AXErrors::success);
    EXPECT_TRUE(menuOf(image).isNull());
    EXPECT_EQ(text(status), "idle");
}

}  // namespace ToviPlatform::Contract
