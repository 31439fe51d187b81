// Controls as a Mac draws and answers them: radio buttons of one group
// exclude each other, a pop-up button opens its menu of options with the
// chosen one over the button, a combo box shows its list below it, an
// outline's rows fold under collapsed ancestors (with a disclosure triangle
// each and the arrow keys of a table), and elements answer the pointer
// hovering over them.
#include <algorithm>
#include <functional>

#include "ToviPlatform/Desktop/AXNames.h"
#include "ToviPlatform/Text/Text.h"
#include "ToviSim/World/World.h"

namespace ToviSim {
namespace {

// A menu of two options and a separator is 22 + 22 + 10 high, plus 5 of padding above and below:
// 64 in all.
constexpr double itemHeight = 22;
constexpr double separatorHeight = 10;
constexpr double menuPadding = 5;

bool isCollection(const std::string& role) {
    return role == AXRoles::outline || role == AXRoles::table || role == AXRoles::list;
}

// Both conditions count: an option that is disabled but has a title still takes the full item
// height.
bool isSeparator(const NodeSpec& item) { return item.title.empty() && !item.enabled; }

// An estimate from the number of UTF-16 units, not a measured width: "Medium" gives 40 + 6 * 8 =
// 88.
double titleWidth(const std::string& title) { return 40 + 8.0 * static_cast<double>(Text::utf16Length(title)); }

// Looks at direct children only and gives the first match. 0 means none, and callers test the id
// as a truth value.
NodeId childWithRole(const World& world, const Node& n, std::string_view role) {
    for (NodeId c : n.children)
        if (auto it = world.nodes.find(c); it != world.nodes.end() && it->second.spec.role == role) return c;
    return 0;
}

}  // namespace

// Looks for the trigger from the element up to its window. The window's own behaviours still
// count, but the walk ends there and does not reach the app.
bool World::answers(NodeId id, const std::string& trigger) {
    for (Node* n = node(id); n && !n->isApp; n = node(n->parent)) {
        for (const Behaviour& b : n->spec.behaviours)
            if (b.on == trigger) return true;
        if (n->window) return false;
    }
    return false;
}

void World::addControlParts(NodeId id) {
    Node& n = nodes[id];
    // A row has a triangle when disclosing holds a value, be it true or false; a leaf has none. A
    // row that already has a triangle gets no second one.
    if (n.spec.role == AXRoles::row && n.spec.disclosing && !childWithRole(*this, n, AXRoles::disclosureTriangle)) {
        NodeSpec triangle = NodeSpec::make(std::string(AXRoles::disclosureTriangle));
        if (!n.spec.key.empty()) triangle.key = n.spec.key + ".triangle";
        triangle.value = AttributeValue(std::int64_t{*n.spec.disclosing ? 1 : 0});
        if (n.spec.frame) {
            // Sixteen points of indent for each level: in a row that starts at x 100, a triangle
            // at level 2 starts at 100 + 6 + 32 = 138.
            const double level = static_cast<double>(n.spec.disclosureLevel.value_or(0));
            triangle.frame =
                makeRect(n.spec.frame->minX() + 6 + 16 * level, n.spec.frame->minY(), 12, n.spec.frame->height());
        }
        const NodeId t = addNode(n.pid, id, triangle);
        auto& children = nodes[id].children;
        children.insert(children.begin(), t);
    } else if (n.spec.role == AXRoles::comboBox && n.spec.frame) {
        const Rect f = *n.spec.frame;
        // A button that came with a frame keeps it; otherwise it takes the last 22 points of the
        // box, x 278 to 300 for a box from 100 to 300.
        if (NodeId b = childWithRole(*this, n, AXRoles::button); b && !nodes[b].spec.frame)
            nodes[b].spec.frame = makeRect(f.maxX() - 22, f.minY(), 22, f.height());
    } else if (isCollection(n.spec.role)) {
        // Tables and lists come here too, but refold returns at once for them.
        refold(id);
    }
}

// ---------------------------------------------------------------- pressing

bool World::pressControl(Tx& tx, NodeId id) {
    Node* n = node(id);
    if (!n || !n->spec.enabled) return false;
    const std::string& role = n->spec.role;
    Node* parent = node(n->parent);
    if (role == AXRoles::radioButton) {
        // Its group's other buttons go off; without a group, its siblings'.
        Node* group = parent;
        for (Node* p = parent; p && !p->window; p = node(p->parent))
            if (p->spec.role == AXRoles::radioGroup) {
                group = p;
                break;
            }
        setValueLocked(tx, *n, AttributeValue(std::int64_t{1}));
        // The ids are gathered first and the values set afterwards, so the walk through the tree
        // is over before setValueLocked runs.
        std::vector<NodeId> others;
        std::function<void(NodeId)> collect = [&](NodeId at) {
            for (NodeId c : node(at)->children) {
                Node* cn = node(c);
                if (cn->spec.role == AXRoles::radioButton && c != id) others.push_back(c);
                // A radio group further down is not entered, so its buttons keep their own choice.
                if (cn->spec.role != AXRoles::radioGroup) collect(c);
            }
        };
        if (group) collect(group->id);
        for (NodeId other : others)
            if (Node* o = node(other); o->spec.value && o->spec.value->number().value_or(0) != 0)
                setValueLocked(tx, *o, AttributeValue(std::int64_t{0}));
        // False although values have changed: the result does not tell whether the press had an
        // effect.
        return false;
    }
    if (role == AXRoles::disclosureTriangle && parent && parent->spec.role == AXRoles::row) {
        discloseRow(tx, *parent, !parent->spec.disclosing.value_or(false));
        return true;
    }
    if (role == AXRoles::popUpButton || role == AXRoles::menuButton) {
        const NodeId menu = childWithRole(*this, *n, AXRoles::menu);
        if (!menu) return false;
        // Read before closeMenus can change it. A press on the button of an open menu then closes
        // the menu and does not open it again.
        const bool open = !node(menu)->spec.hidden;
        closeMenus(tx);
        if (open) return true;
        // A pop-up's chosen option shows over the button, a pull-down's menu hangs below it; both
        // stay below the menu bar.
        Node& m = *node(menu);
        if (auto own = n->spec.frame) {
            // Take a pop-up at y 140, 24 high, with Small, Medium and Large, and Medium chosen.
            // Offset is 22, so top is 140 + 1 - 5 - 22 = 114, and Medium's row falls at 114 + 5 +
            // 22 = 141, centred on the button. When no title matches, offset stays 0 and the first
            // option lies over the button.
            const std::string chosen = textOf(n->spec.value);
            double offset = 0, height = 0, width = own->width();
            for (NodeId c : m.children) {
                const NodeSpec& item = node(c)->spec;
                if (item.title == chosen) offset = height;
                height += isSeparator(item) ? separatorHeight : itemHeight;
                width = std::max(width, titleWidth(item.title));
            }
            double top = role == AXRoles::menuButton
                             ? own->maxY()
                             : own->minY() + (own->height() - itemHeight) / 2 - menuPadding - offset;
            const double shown = frameOf(*n).value_or(*own).minY() - own->minY();  // scrolled or moved
            const double barHeight = scene.displays.empty() ? 25 : scene.displays.front().menuBarHeight;
            const double lowest = (displays.empty() ? 0 : displays.front().bounds.minY()) + barHeight;
            // Frames are stored unshifted, but the menu bar's limit is a place on the screen, so
            // the shift is added to compare and taken off again. With top 40, shown -30 and lowest
            // 25, the 10 is raised to 25 and stored as 55.
            top = std::max(top + shown, lowest) - shown;
            m.spec.frame = makeRect(own->minX(), top, width, height + 2 * menuPadding);
            // The items need a second pass, since the width they share is known only once all
            // titles have been seen.
            double y = top + menuPadding;
            for (NodeId c : m.children) {
                NodeSpec& item = node(c)->spec;
                const double h = isSeparator(item) ? separatorHeight : itemHeight;
                item.frame = makeRect(own->minX(), y, width, h);
                y += h;
            }
        }
        openMenu(tx, menu);
        return true;
    }
    if (role == AXRoles::menuItem && parent && parent->spec.role == AXRoles::menu) {
        Node* control = node(parent->parent);
        // An item of a pull-down or of the menu bar is not handled here and gives false.
        if (!control || control->spec.role != AXRoles::popUpButton) return false;
        // An option is chosen from the pop-up's open menu only, and never from a disabled pop-up.
        if (!control->spec.enabled || parent->spec.hidden) return true;
        closeMenus(tx);
        setValueLocked(tx, *control, AttributeValue(n->spec.title));
        return true;
    }
    if (role == AXRoles::button && parent && parent->spec.role == AXRoles::comboBox) {
        setExpanded(tx, *parent, !expanded(*parent));
        return true;
    }
    // Gives true only for a list that belongs to a combo box; a row of another list is left to the
    // caller.
    if (parent && parent->spec.role == AXRoles::list) return chooseFromList(tx, *n);
    return false;
}

// ---------------------------------------------------------------- combo boxes

bool World::expanded(const Node& combo) {
    const NodeId list = childWithRole(*this, combo, AXRoles::list);
    return list && !node(list)->spec.hidden;
}

void World::setExpanded(Tx& tx, Node& combo, bool open) {
    const NodeId list = childWithRole(*this, combo, AXRoles::list);
    // Asking for the state the box is already in does nothing, so no other menu is closed and no
    // notification is sent.
    if (!list || expanded(combo) == open) return;
    closeMenus(tx);  // the list, or the menus open elsewhere
    // Closing is left to closeMenus, which can find the list because opening enters it in
    // openMenus below.
    if (!open) return;
    Node& l = *node(list);
    if (auto own = combo.spec.frame) {
        // Two points of gap and four of padding: under a box that ends at y 124 the list starts at
        // 126 and its first item at 130. Three items end at 196, which makes the list 74 high, or
        // 3 * 22 + 8.
        double y = own->maxY() + 2 + 4;
        for (NodeId c : l.children) {
            node(c)->spec.frame = makeRect(own->minX() + 4, y, own->width() - 8, itemHeight);
            y += itemHeight;
        }
        l.spec.frame = makeRect(own->minX(), own->maxY() + 2, own->width(), y + 4 - own->maxY() - 2);
    }
    l.spec.hidden = false;
    openMenus.push_back(list);
    notify(tx, combo.pid, combo.id, AXNotification::expandedChanged);
}

bool World::chooseFromList(Tx& tx, Node& item) {
    Node* list = node(item.parent);
    Node* combo = list ? node(list->parent) : nullptr;
    if (!combo || combo->spec.role != AXRoles::comboBox) return false;
    // The text is copied before the list closes. An item's value comes first, and its title serves
    // when the value has no text.
    const std::string text = textOf(item.spec.value).empty() ? item.spec.title : textOf(item.spec.value);
    closeMenus(tx);
    setValueLocked(tx, *combo, AttributeValue(text));
    return true;
}

// ---------------------------------------------------------------- outlines

void World::refold(NodeId outline) {
    Node* o = node(outline);
    if (!o || o->spec.role != AXRoles::outline) return;
    std::vector<Node*> rows;
    for (NodeId c : o->children)
        if (Node* r = node(c); r && r->spec.role == AXRoles::row) rows.push_back(r);
    // The rows that show take the places of the first rows, in order.
    struct Open {
        std::int64_t level;
        bool childrenShow;
    };
    // The stack holds the current row's chain of ancestors. Take rows A, B, C and D at levels 0,
    // 1, 2 and 1, with A open and B collapsed, at y 0, 22, 44 and 66. C finds B on top and is
    // hidden; D pops C and B, finds A open and shows. D is the third row to show, so it takes the
    // place of C and shifts by 44 - 66 = -22.
    std::vector<Open> above;
    std::size_t place = 0;
    for (Node* r : rows) {
        const std::int64_t level = r->spec.disclosureLevel.value_or(0);
        while (!above.empty() && above.back().level >= level) above.pop_back();
        const bool shows = above.empty() || above.back().childrenShow;
        r->spec.hidden = !shows;
        // A row that is hidden hides what is under it even if it is open itself. Its own
        // disclosing is left alone, so it comes back as it was when its ancestor opens.
        above.push_back({level, shows && r->spec.disclosing.value_or(false)});
        double shift = 0;
        if (shows) {
            // Shifts are worked out from the frames in the spec, which refold does not change, so
            // folding again and again does not add up. place cannot pass the current row, as it
            // grows by at most one for each row.
            const Node* slot = rows[place++];
            if (r->spec.frame && slot->spec.frame) shift = slot->spec.frame->minY() - r->spec.frame->minY();
        }
        // What the row holds moves with it.
        std::function<void(Node&)> move = [&](Node& n) {
            // Hidden rows get a shift of 0, which clears one left from an earlier fold.
            n.rowShift = shift;
            for (NodeId c : n.children) move(*node(c));
        };
        move(*r);
        if (NodeId t = childWithRole(*this, *r, AXRoles::disclosureTriangle))
            node(t)->spec.value = AttributeValue(std::int64_t{r->spec.disclosing.value_or(false) ? 1 : 0});
    }
}

void World::discloseRow(Tx& tx, Node& row, bool open) {
    // Set before refold, which reads it to decide which rows show.
    row.spec.disclosing = open;
    Node* table = node(row.parent);
    if (table) refold(table->id);
    if (table && !open) {
        // A selection folded away goes to the row that folded it.
        bool lost = false;
        for (NodeId c : table->children)
            if (Node* r = node(c); r->spec.hidden && r->spec.selected) {
                r->spec.selected = false;
                lost = true;
            }
        if (lost) {
            // Only the flag is set and the notification sent; the row's "selected" behaviours are
            // not fired from here.
            row.spec.selected = true;
            notify(tx, row.pid, table->id, AXNotification::selectedRowsChanged);
        }
    }
    // Sent after the rows have been hidden or placed and the selection moved, so the notifications
    // follow the finished change.
    notify(tx, row.pid, row.id, open ? AXNotification::rowExpanded : AXNotification::rowCollapsed);
    notify(tx, row.pid, row.parent, AXNotification::rowCountChanged);
}

void World::rowSelected(Tx& tx, Node& row) {
    fire(tx, row.id, "selected");  // what the app shows for the row, however it was selected
    Node* table = node(row.parent);
    App* a = app(row.pid);
    if (!table || !a || !isCollection(table->spec.role)) return;
    // A text input that has the focus, is enabled and is shown keeps the keyboard, so rows can be
    // selected while someone types.
    if (Node* f = node(a->focused); f && isTextInput(f->spec.role) && f->spec.enabled && isShown(*f)) return;
    focusNode(tx, table->id);
}

void World::focusForClick(Tx& tx, NodeId hit) {
    Node* n = node(hit);
    if (!n || !n->spec.enabled) return;
    if (isTextInput(n->spec.role)) {
        focusElement(tx, hit);  // a panel's field clicked takes the keys too
        return;
    }
    // A click in a row gives its table the keyboard.
    for (Node* p = n; p && !p->window; p = node(p->parent))
        if (p->spec.role == AXRoles::row) {
            // The nearest row decides: the search ends there even when its parent is not a
            // collection.
            if (Node* table = node(p->parent); table && isCollection(table->spec.role)) focusNode(tx, table->id);
            return;
        }
}

bool World::collectionKey(Tx& tx, Node& focused, std::uint16_t code) {
    constexpr std::uint16_t left = 123, right = 124, down = 125, up = 126;
    // The range test relies on the four arrow codes being consecutive, 123 to 126.
    if (code < left || code > up) return false;
    // The focus may be on a row or on the collection itself; both lead to the same table.
    Node* table = focused.spec.role == AXRoles::row ? node(focused.parent) : &focused;
    if (!table || !isCollection(table->spec.role)) return false;
    std::vector<Node*> rows;
    // Rows folded away are left out, so the arrows step over them.
    for (NodeId c : table->children)
        if (Node* r = node(c); r && r->spec.role == AXRoles::row && !r->spec.hidden) rows.push_back(r);
    const auto at = std::find_if(rows.begin(), rows.end(), [](const Node* r) { return r->spec.selected; });
    const std::ptrdiff_t index = at == rows.end() ? -1 : at - rows.begin();
    // A step past either end is dropped, yet the key still counts as handled: up on the first row
    // asks for -1 and nothing is selected.
    auto select = [&](std::ptrdiff_t i) {
        if (i >= 0 && i < static_cast<std::ptrdiff_t>(rows.size()) && i != index)
            applyEffect(tx, Effect::select(), rows[static_cast<std::size_t>(i)]->id, table->pid);
    };
    if (code == down || code == up) {
        // With no row selected, up and down both start at the first row.
        select(index < 0 ? 0 : index + (code == down ? 1 : -1));
        return true;
    }
    // Left and right are also taken, without effect, when no row is selected or the collection is
    // not an outline.
    if (index < 0 || table->spec.role != AXRoles::outline) return true;
    Node& row = *rows[static_cast<std::size_t>(index)];
    if (code == right) {
        // A leaf has no disclosing value and an open row has true; right leaves both as they are.
        if (row.spec.disclosing && !*row.spec.disclosing) discloseRow(tx, row, true);
        return true;
    }
    if (row.spec.disclosing.value_or(false)) {
        discloseRow(tx, row, false);
        return true;
    }
    // Collapsed or a leaf: ← goes to the row it is inside.
    const std::int64_t level = row.spec.disclosureLevel.value_or(0);
    // The nearest row above with a lower level is the parent: with levels 0, 1, 2, 2 and the last
    // row selected, the search passes index 2 and stops at 1.
    for (std::ptrdiff_t i = index - 1; i >= 0; --i)
        if (rows[static_cast<std::size_t>(i)]->spec.disclosureLevel.value_or(0) < level) {
            select(i);
            break;
        }
    return true;
}

// ---------------------------------------------------------------- hovering

void World::hoverAt(Tx& tx, Point p) {
    NodeId owner = 0;
    // The owner is the nearest element, up to and including the window, that has a "hover"
    // behaviour. One with only "unhover" is passed over, so it does not become the owner.
    for (Node* n = node(hitTest(p, std::nullopt)); n && !n->isApp; n = node(n->parent)) {
        if (std::any_of(n->spec.behaviours.begin(), n->spec.behaviours.end(),
                        [](const Behaviour& b) { return b.on == "hover"; })) {
            owner = n->id;
            break;
        }
        if (n->window) break;
    }
    // Moving about inside one owner does not run its effects again or start a second wait.
    if (owner == hovered) return;
    const NodeId left = hovered;
    // Set before the effects run, because a delayed one compares hovered with its own id when its
    // time comes.
    hovered = owner;
    // Only the element's own behaviours: hovering is not passed up the tree.
    auto run = [&](NodeId id, const std::string& trigger) {
        Node* n = node(id);
        if (!n) return;
        const pid_t32 pid = n->pid;
        for (const Behaviour& b : n->spec.behaviours) {
            if (b.on != trigger) continue;
            // The effect is copied because its delay is changed below and the scheduled call needs
            // one that outlives this loop.
            for (Effect e : b.effects) {
                if (e.delay <= 0 || trigger != "hover") {
                    applyEffect(tx, e, id, pid);
                    continue;
                }
                // A tooltip waits for the pointer to rest; moved away by then, it never shows.
                const double delay = e.delay;
                // The wait is done by schedule, so the copy must carry no delay, or applyEffect
                // would be handed it a second time.
                e.delay = 0;
                schedule(delay, [e, id, pid](Tx& t) {
                    if (t.world().hovered == id) t.world().applyEffect(t, e, id, pid);
                });
            }
        }
    };
    // The old owner is left before the new one is entered. An id of 0, for no owner, finds no node
    // and runs nothing.
    run(left, "unhover");
    run(owner, "hover");
}

}  // namespace ToviSim
