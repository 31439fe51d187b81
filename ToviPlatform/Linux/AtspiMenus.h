#pragma once
// Menus over AT-SPI as a Mac's work, whatever the toolkit does: an item's
// menu is open while its submenu (its AXMenu child) is shown; a title
// pressed while its menu is open leaves it open; a leaf run closes every
// menu above it; AXCancel closes the menu an element opened, those below it
// first. Qt's items toggle their submenus with their "show menu" action and
// run a leaf pressed without closing its menus, so the rules close them.
//
// And menu items' key equivalents as the toolkits serve them: the
// key binding of an item's Action, Qt's shortcut text ("Shift+Ctrl+S") or
// GTK's "mnemonic;sequence;accelerator" with the accelerator in its own
// words ("<Control><Shift>s"); Qt's items whose shortcut is set serve no
// binding, and those that show one after a tab in their text serve it in
// their name. Control is Command on this desktop, as its
// apps keep their shortcuts there.
#include <glib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ToviPlatform/Desktop/AXTypes.h"
#include "ToviPlatform/Linux/AtspiReplies.h"

namespace ToviPlatform::Linux {

// What the menu rules read and do of the accessibles of one app.
class MenuTree {
public:
    struct Node {
        std::string role;  // the AX role
        bool shown = false;
        bool enabled = true;
        std::optional<Atspi::ObjectRef> parent;
        std::vector<Atspi::ObjectRef> children;
    };
    virtual ~MenuTree() = default;
    // Each object's node, none for one that did not answer.
    [[nodiscard]] virtual std::vector<std::optional<Node>> nodes(const std::vector<Atspi::ObjectRef>& objects) = 0;
    // The toolkit's action that shows the item's submenu, or hides it once shown.
    [[nodiscard]] virtual AXError toggle(const Atspi::ObjectRef& item) = 0;
};

struct Submenu {
    Atspi::ObjectRef menu;
    bool shown = false;
};
// The item's submenu, its one AXMenu child (Qt's); none for a leaf, or for
// an item holding its submenu's items itself (GTK's).
[[nodiscard]] std::optional<Submenu> submenuOf(MenuTree& tree, const Atspi::ObjectRef& item);
// The same, of an item whose children a read has just told: only a lone
// child is asked, so an item of none or many asks nothing.
[[nodiscard]] std::optional<Submenu> submenuAmong(MenuTree& tree, const std::vector<Atspi::ObjectRef>& children);
// AXCancel of a menu or an item: its menu closed, the menus below it first.
[[nodiscard]] AXError cancelMenu(MenuTree& tree, const Atspi::ObjectRef& element);
// After a leaf ran: the menus it was in closed, the innermost first.
void closeMenusAbove(MenuTree& tree, const Atspi::ObjectRef& leaf);

struct KeyEquivalent {
    std::string character;  // the key's character, upper case ("S")
    // The menu's mask: 1 Shift, 2 Option, 4 Control, 8 no Command.
    std::int64_t modifiers = 0;
    bool operator==(const KeyEquivalent&) const = default;
};

// The key equivalent a binding tells; none for a binding of no single
// character key or with a modifier the Mac's menus have no word for.
// Linear in the binding.
[[nodiscard]] std::optional<KeyEquivalent> keyEquivalentOf(std::string_view binding);

// A menu item's name as Qt serves it: its title, then, after a tab, the
// shortcut its menu shows ("New\tCtrl+N").
struct MenuItemName {
    std::string_view title, shortcut;
};
[[nodiscard]] MenuItemName menuItemName(std::string_view name);

namespace Atspi {
// The key binding of each action of an Action interface's GetActions reply
// (a(sss)), in the actions' order; valid UTF-8.
[[nodiscard]] std::vector<std::string> readActionKeyBindings(GVariant* reply);
}  // namespace Atspi

}  // namespace ToviPlatform::Linux
