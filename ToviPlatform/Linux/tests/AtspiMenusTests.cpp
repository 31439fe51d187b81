// The menu rules over a toolkit's tree, and the key equivalents its items
// serve.
#include <gtest/gtest.h>

#include <map>

#include "ToviPlatform/Desktop/AXNames.h"
#include "ToviPlatform/Linux/AtspiMenus.h"

namespace ToviPlatform::Linux {
namespace {

using Atspi::ObjectRef;

TEST(AtspiMenuKeys, BindingsInEachToolkitsWordsGiveTheMenusKeyEquivalent) {
    struct Case {
        std::string binding;
        std::optional<KeyEquivalent> key;
    };
    const Case cases[] = {
        {.binding = "Ctrl+N", .key = KeyEquivalent{.character = "N", .modifiers = 0}},
        {.binding = "Ctrl+Shift+S", .key = KeyEquivalent{.character = "S", .modifiers = 1}},
        {.binding = "Shift+Ctrl+S", .key = KeyEquivalent{.character = "S", .modifiers = 1}},
        {.binding = "Alt+Ctrl+P", .key = KeyEquivalent{.character = "P", .modifiers = 2}},
        {.binding = "Alt+F4", .key = std::nullopt},  // a named key: no character
        {.binding = "Shift+A", .key = KeyEquivalent{.character = "A", .modifiers = 1 | 8}},
        {.binding = "Ctrl++", .key = KeyEquivalent{.character = "+", .modifiers = 0}},
        {.binding = "<Control>n", .key = KeyEquivalent{.character = "N", .modifiers = 0}},
        {.binding = "<Primary><Shift>s", .key = KeyEquivalent{.character = "S", .modifiers = 1}},
        {.binding = "n;<Alt>f:n;<Control>n", .key = KeyEquivalent{.character = "N", .modifiers = 0}},
        {.binding = "n;<Alt>f:n;", .key = std::nullopt},  // GTK's item with no accelerator
        {.binding = "Super+L", .key = std::nullopt},      // no word for it in a Mac's menu
        {.binding = "<Control", .key = std::nullopt},
        {.binding = "Ctrl+\xc3", .key = std::nullopt},  // ill-formed UTF-8
        {.binding = "Ctrl+\xc3\xa9", .key = KeyEquivalent{.character = "\xc3\xa9", .modifiers = 0}},
        {.binding = "", .key = std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(keyEquivalentOf(c.binding), c.key) << c.binding;
}

TEST(AtspiMenuKeys, AQtItemsNameHoldsItsTitleAndAfterATabItsShortcut) {
    EXPECT_EQ(menuItemName("New\tCtrl+N").title, "New");
    EXPECT_EQ(menuItemName("New\tCtrl+N").shortcut, "Ctrl+N");
    EXPECT_EQ(menuItemName("Open Recent").title, "Open Recent");
    EXPECT_EQ(menuItemName("Open Recent").shortcut, "");
}

// A Qt-like tree: an item's "show menu" shows its submenu, or hides it once
// shown, and the toggles are recorded.
class FakeMenus : public MenuTree {
public:
    void add(const std::string& path, std::string role, const std::string& parent, bool shown = true) {
        Node n{.role = std::move(role), .shown = shown};
        if (!parent.empty()) {
            n.parent = ObjectRef{"app", parent};
            nodes_[parent].children.push_back(ObjectRef{"app", path});
        }
        nodes_[path] = n;
    }
    std::vector<std::optional<Node>> nodes(const std::vector<ObjectRef>& objects) override {
        read += objects.size();
        std::vector<std::optional<Node>> out;
        for (const auto& o : objects) {
            auto it = nodes_.find(o.path);
            out.push_back(it == nodes_.end() ? std::nullopt : std::optional<Node>(it->second));
        }
        return out;
    }
    AXError toggle(const ObjectRef& item) override {
        toggled.push_back(item.path);
        if (stuck) return AXErrors::success;
        for (const auto& c : nodes_[item.path].children)
            if (nodes_[c.path].role == AXRoles::menu) nodes_[c.path].shown = !nodes_[c.path].shown;
        return AXErrors::success;
    }
    bool shown(const std::string& path) { return nodes_[path].shown; }

    std::vector<std::string> toggled;
    std::size_t read = 0;  // the nodes asked for
    bool stuck = false;    // a toolkit whose toggle does nothing

private:
    std::map<std::string, Node> nodes_;
};

// File ▸ Open Recent ▸ More ▸ Archive, all open; and a context menu of a picture.
FakeMenus openMenus() {
    FakeMenus m;
    m.add("bar", std::string(AXRoles::menuBar), "");
    m.add("file", std::string(AXRoles::menuBarItem), "bar");
    m.add("fileMenu", std::string(AXRoles::menu), "file");
    m.add("new", std::string(AXRoles::menuItem), "fileMenu");
    m.add("recent", std::string(AXRoles::menuItem), "fileMenu");
    m.add("recentMenu", std::string(AXRoles::menu), "recent");
    m.add("more", std::string(AXRoles::menuItem), "recentMenu");
    m.add("moreMenu", std::string(AXRoles::menu), "more");
    m.add("archive", std::string(AXRoles::menuItem), "moreMenu");
    m.add("photo", std::string(AXRoles::image), "");
    m.add("context", std::string(AXRoles::menu), "photo");
    m.add("rotate", std::string(AXRoles::menuItem), "context");
    return m;
}

TEST(AtspiMenuRules, AnItemsMenuIsItsSubmenuAndALeafHasNone) {
    FakeMenus m = openMenus();
    auto submenu = submenuOf(m, {"app", "recent"});
    ASSERT_TRUE(submenu);
    EXPECT_EQ(submenu->menu.path, "recentMenu");
    EXPECT_TRUE(submenu->shown);
    EXPECT_FALSE(submenuOf(m, {"app", "new"}));
    // GTK's title holds its menu's items, a menu among them, and no menu of its own.
    m.add("edit", std::string(AXRoles::menuBarItem), "bar");
    m.add("undo", std::string(AXRoles::menuItem), "edit");
    m.add("convert", std::string(AXRoles::menu), "edit");
    EXPECT_FALSE(submenuOf(m, {"app", "edit"}));
}

TEST(AtspiMenuRules, AnItemsChildrenJustReadTellItsSubmenuAskingOnlyALoneChild) {
    FakeMenus m = openMenus();
    auto submenu = submenuAmong(m, {ObjectRef{"app", "recentMenu"}});
    ASSERT_TRUE(submenu);
    EXPECT_EQ(submenu->menu.path, "recentMenu");
    EXPECT_TRUE(submenu->shown);
    EXPECT_EQ(m.read, 1u);
    // A lone child that is no menu, a gone one, none, or many (GTK's title): no submenu.
    EXPECT_FALSE(submenuAmong(m, {ObjectRef{"app", "new"}}));
    EXPECT_FALSE(submenuAmong(m, {ObjectRef{"app", "gone"}}));
    EXPECT_EQ(m.read, 3u);
    EXPECT_FALSE(submenuAmong(m, {}));
    EXPECT_FALSE(submenuAmong(m, {ObjectRef{"app", "new"}, ObjectRef{"app", "recentMenu"}}));
    EXPECT_EQ(m.read, 3u);
}

TEST(AtspiMenuRules, CancelClosesTheMenusBelowFirstAndLeavesThoseAboveOpen) {
    FakeMenus m = openMenus();
    // The menu "Open Recent" opened: closed, with More's below it first.
    ASSERT_EQ(cancelMenu(m, {"app", "recentMenu"}), AXErrors::success);
    EXPECT_EQ(m.toggled, (std::vector<std::string>{"more", "recent"}));
    EXPECT_FALSE(m.shown("recentMenu"));
    EXPECT_FALSE(m.shown("moreMenu"));
    EXPECT_TRUE(m.shown("fileMenu"));
    // A closed menu's cancel does nothing.
    m.toggled.clear();
    ASSERT_EQ(cancelMenu(m, {"app", "recent"}), AXErrors::success);
    EXPECT_TRUE(m.toggled.empty());
}

TEST(AtspiMenuRules, ALeafRunClosesEveryMenuAboveItInnermostFirst) {
    FakeMenus m = openMenus();
    closeMenusAbove(m, {"app", "archive"});
    EXPECT_EQ(m.toggled, (std::vector<std::string>{"more", "recent", "file"}));
    EXPECT_FALSE(m.shown("fileMenu"));
}

TEST(AtspiMenuRules, AMenuOfNoItemOrAToggleThatDoesNothingIsToldSo) {
    FakeMenus m = openMenus();
    EXPECT_EQ(cancelMenu(m, {"app", "context"}), AXErrors::actionUnsupported);
    EXPECT_EQ(cancelMenu(m, {"app", "photo"}), AXErrors::actionUnsupported);
    EXPECT_EQ(cancelMenu(m, {"app", "gone"}), AXErrors::invalidUIElement);
    m.stuck = true;
    EXPECT_EQ(cancelMenu(m, {"app", "moreMenu"}), AXErrors::cannotComplete);
}

}  // namespace
}  // namespace ToviPlatform::Linux
