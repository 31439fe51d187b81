// Menus as a Mac's menu bar and context menus work: a press on a menu-bar
// item opens its menu, on an item with a submenu opens the submenu beside
// it (the menus above stay open while the path is walked), on a leaf runs it
// and closes every menu; disabled items refuse; AXCancel closes what hangs
// from the element; a right click opens an element's context menu at the
// pointer.
#include <algorithm>

#include "ToviPlatform/Desktop/AXNames.h"
#include "ToviPlatform/Text/Text.h"
#include "ToviSim/World/Menus.h"
#include "ToviSim/World/World.h"

namespace ToviSim {
namespace {

constexpr double menuPadding = 5;

double itemHeight(const NodeSpec& item) { return item.title.empty() ? 10 : 22; }

// A menu is as wide as its widest title and its key equivalents.
double menuWidth(const std::vector<const NodeSpec*>& items) {
    double widest = 180;
    for (const NodeSpec* item : items)
        widest = std::max(widest, 16 + 8.0 * static_cast<double>(Text::utf16Length(item->title)) + 60);
    return widest;
}

bool hasBehaviour(const Node& n, const std::string& trigger) {
    return std::any_of(n.spec.behaviours.begin(), n.spec.behaviours.end(),
                       [&](const Behaviour& b) { return b.on == trigger; });
}

}  // namespace

NodeSpec appleMenu() {
    auto item = NodeSpec::make(std::string(AXRoles::menuBarItem), "Apple");
    auto menu = NodeSpec::make(std::string(AXRoles::menu), "Apple");
    menu.hidden = true;
    menu.add(NodeSpec::menuItem("About This Mac"));
    menu.add(NodeSpec::menuSeparator());
    menu.add(NodeSpec::menuItem("System Settings…").on("press", Effect::launchApp("com.apple.systempreferences")));
    menu.add(NodeSpec::menuItem("App Store…"));
    menu.add(NodeSpec::menuSeparator());
    menu.add(NodeSpec::menuItem("Force Quit…"));
    menu.add(NodeSpec::menuSeparator());
    menu.add(NodeSpec::menuItem("Sleep"));
    menu.add(NodeSpec::menuItem("Restart…"));
    menu.add(NodeSpec::menuItem("Shut Down…"));
    menu.add(NodeSpec::menuSeparator());
    menu.add(NodeSpec::menuItem("Lock Screen", "q", CarbonModifier::cmdKey | CarbonModifier::controlKey));
    menu.add(NodeSpec::menuItem("Log Out…", "q", CarbonModifier::cmdKey | CarbonModifier::shiftKey));
    item.children.push_back(std::move(menu));
    return item;
}

void layOutMenu(NodeSpec& menu, Point topLeft, bool replace) {
    std::vector<const NodeSpec*> items;
    for (const NodeSpec& mi : menu.children) items.push_back(&mi);
    const double width = menuWidth(items);
    if (menu.frame && !replace) topLeft = menu.frame->origin;
    double y = topLeft.y + menuPadding;
    for (NodeSpec& mi : menu.children) {
        if (!mi.frame || replace) mi.frame = makeRect(topLeft.x, y, width, itemHeight(mi));
        y += mi.frame->height();
        // A submenu opens beside its item, its first item level with it.
        for (NodeSpec& sub : mi.children)
            if (sub.role == AXRoles::menu)
                layOutMenu(sub, Point{topLeft.x + width - 1, mi.frame->minY() - menuPadding}, replace);
    }
    if (!menu.frame || replace) menu.frame = makeRect(topLeft.x, topLeft.y, width, y - topLeft.y + menuPadding);
}

NodeId World::menuOf(const Node& n) const {
    for (NodeId c : n.children)
        if (auto it = nodes.find(c); it != nodes.end() && it->second.spec.role == AXRoles::menu) return c;
    return 0;
}

void World::openMenu(Tx& tx, NodeId menu, std::optional<Point> at) {
    Node* m = node(menu);
    if (!m || !m->spec.hidden) return;
    if (at) {
        // A context menu opens where it was asked for: lay it out there again.
        std::function<NodeSpec(NodeId)> rebuild = [&](NodeId id) {
            NodeSpec s = node(id)->spec;
            for (NodeId c : node(id)->children) s.children.push_back(rebuild(c));
            return s;
        };
        NodeSpec laid = rebuild(menu);
        layOutMenu(laid, *at, true);
        std::function<void(NodeId, const NodeSpec&)> place = [&](NodeId id, const NodeSpec& s) {
            node(id)->spec.frame = s.frame;
            const auto& kids = node(id)->children;
            for (std::size_t i = 0; i < kids.size() && i < s.children.size(); ++i) place(kids[i], s.children[i]);
        };
        place(menu, laid);
        m = node(menu);
    }
    m->spec.hidden = false;
    openMenus.push_back(menu);
    // The menu-bar item (or menu item) it hangs from shows as selected.
    if (Node* owner = node(m->parent)) owner->spec.selected = true;
    notify(tx, m->pid, menu, AXNotification::menuOpened);
}

void World::closeMenu(Tx& tx, NodeId menu) {
    auto hangsFrom = [&](NodeId id) {
        for (Node* n = node(id); n; n = node(n->parent))
            if (n->id == menu) return true;
        return false;
    };
    // The deepest first, as they opened last.
    for (std::size_t i = openMenus.size(); i-- > 0;) {
        const NodeId id = openMenus[i];
        if (!hangsFrom(id)) continue;
        openMenus.erase(openMenus.begin() + static_cast<std::ptrdiff_t>(i));
        if (Node* m = node(id)) {
            m->spec.hidden = true;
            Node* owner = node(m->parent);
            if (m->spec.role != AXRoles::menu) {
                // A combo box's list.
                if (owner) notify(tx, m->pid, owner->id, AXNotification::expandedChanged);
                continue;
            }
            if (owner) owner->spec.selected = false;
            notify(tx, m->pid, id, AXNotification::menuClosed);
        }
    }
}

void World::closeMenus(Tx& tx) {
    while (!openMenus.empty()) {
        // The outermost open menu takes everything opened from it.
        NodeId outer = openMenus.front();
        closeMenu(tx, outer);
        if (!openMenus.empty() && openMenus.front() == outer) openMenus.erase(openMenus.begin());
    }
}

void World::cancelMenu(Tx& tx, Node& n) {
    if (n.spec.role == AXRoles::menu) {
        closeMenu(tx, n.id);
    } else if (NodeId sub = menuOf(n); sub && !node(sub)->spec.hidden) {
        closeMenu(tx, sub);
    } else {
        closeMenus(tx);
    }
}

void World::showContextMenu(Tx& tx, NodeId id, Point at) {
    // The nearest element up the tree that answers "showMenu" or has a menu of its own.
    for (Node* n = node(id); n && !n->isApp; n = node(n->parent)) {
        if (!n->spec.enabled) return;
        if (hasBehaviour(*n, "showMenu")) {
            fire(tx, n->id, "showMenu");
            return;
        }
        // Menus' own items, and the controls whose menu is their options, have no context menu.
        const bool ownMenu = n->spec.role != AXRoles::menuItem && n->spec.role != AXRoles::menuBarItem &&
                             n->spec.role != AXRoles::menu && n->spec.role != AXRoles::popUpButton &&
                             n->spec.role != AXRoles::menuButton;
        if (NodeId menu = menuOf(*n); menu && ownMenu) {
            closeMenus(tx);
            openMenu(tx, menu, at);
            return;
        }
        if (n->window) return;
    }
}

void World::press(Tx& tx, NodeId id) {
    Node* n = node(id);
    if (!n) return;
    const std::string& role = n->spec.role;
    if (role == AXRoles::menuBarItem) {
        if (const NodeId menu = menuOf(*n)) {
            // Another title's menu closes; an open one stays as it is.
            if (!node(menu)->spec.hidden || !n->spec.enabled) return;
            closeMenus(tx);
            openMenu(tx, menu);
            return;
        }
    } else if (role == AXRoles::menuItem) {
        // One submenu open per menu: reaching another item closes its siblings' submenus.
        for (NodeId sibling : node(n->parent)->children)
            if (NodeId other = sibling == id ? 0 : menuOf(*node(sibling)); other && !node(other)->spec.hidden)
                closeMenu(tx, other);
        n = node(id);
        if (!n->spec.enabled) return;  // refuses; the menu stays open
        if (const NodeId sub = menuOf(*n)) {
            openMenu(tx, sub);
            return;
        }
        fire(tx, id, "press");
        closeMenus(tx);
        return;
    }
    if (pressTitleBarButton(tx, *n)) return;
    fire(tx, id, "press");
}

}  // namespace ToviSim
