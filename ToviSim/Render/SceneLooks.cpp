/*
 * Translates a scene of apps, windows and accessibility nodes into the plain looks that the
 * painter draws, one per display. looksOf orders the windows with stacking, gives each to a
 * display with displayFor and flattens its node tree with walk, then adds the menu bar, open
 * menus, dock and pointer. Positions of menus and titles are worked out here with the same
 * measures the painter uses, so the two must change together. fingerprint reduces a finished look
 * to one number, so that looks can be compared without painting them.
 */
#include "ToviSim/Render/SceneLooks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <set>

#include "ToviPlatform/Desktop/AXNames.h"
#include "ToviPlatform/Desktop/HotKeys.h"
#include "ToviPlatform/Pictures/Canvas.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviSim::Render {

namespace {

DrawRect drawRect(const Rect& r) { return {r.minX(), r.minY(), r.width(), r.height()}; }

// Dialogs count as sheets throughout: they are stacked before their app's other windows, get no
// title bar and may have a default button.
bool isSheet(const WindowSpec& w) { return w.role == AXRoles::sheet || w.subrole == AXSubroles::dialog; }

// Buttons that a sheet or dialog takes as its default (Return).
bool defaultTitle(const std::string& title) {
    static const std::set<std::string> titles = {"Save", "OK", "Send", "Done", "Continue", "Open"};
    // The whole title must match, including case, so "Save As" or "save" is not a default.
    return titles.count(title) > 0;
}

std::string shortcutText(const KeyEquivalent& k) {
    std::string out;
    // The modifier signs come in a fixed order whatever the order of the bits. Shift and command
    // with "s" give "⇧⌘S".
    if (k.modifiers & CarbonModifier::controlKey) out += "⌃";
    if (k.modifiers & CarbonModifier::optionKey) out += "⌥";
    if (k.modifiers & CarbonModifier::shiftKey) out += "⇧";
    if (k.modifiers & CarbonModifier::cmdKey) out += "⌘";
    std::string key = k.character;
    // The cast to unsigned char is required, since passing toupper a negative char is undefined.
    // Conversion goes byte by byte, so it is meant for single-byte letters.
    for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out + key;
}

// Holds only references: to the scene's app and to lists owned by looksOf. It must not outlive the
// handling of one window.
struct Walk {
    const AppSpec& app;
    bool sheet;
    std::vector<ElementLook>& out;
    std::vector<MenuLook>& menus;     // a pop-up's menu or a combo box's list, open over the window
    std::vector<ElementLook>& above;  // help tags, drawn over the window's other elements
};

// Declared early because walk calls it for pop-up menus, ahead of its definition.
MenuLook menuLook(const NodeSpec& menu, double x, double y);

std::optional<DrawRect> intersection(const DrawRect& a, const DrawRect& b) {
    const auto both =
        ToviPlatform::intersection(makeRect(a.x, a.y, a.width, a.height), makeRect(b.x, b.y, b.width, b.height));
    return both ? std::optional(drawRect(*both)) : std::nullopt;
}

// A node and its shown children, parents first. Text inside a row without a
// frame of its own takes the row's, past its indent and disclosure triangle.
// What lies inside a scroll area or web area shows only within it (`clip`).
void walk(const Walk& w, const NodeSpec& node, const std::optional<DrawRect>& inherited, bool inSelectedRow,
          int rowLevel, const std::optional<DrawRect>& clip) {
    if (node.hidden) return;
    const bool row = node.role == AXRoles::row;
    // A node's own frame wins over one passed down by a row or cell. With neither, the node draws
    // nothing itself, but its children are still visited.
    std::optional<DrawRect> frame;
    if (node.frame) {
        frame = drawRect(*node.frame);
    } else if (inherited) {
        frame = inherited;
    }
    const bool selectedRow = inSelectedRow || (row && node.selected);
    const int level = row ? static_cast<int>(node.disclosureLevel.value_or(0)) : rowLevel;
    // Leaves out the whole subtree, including any menu or child whose own frame would lie inside
    // the clip.
    if (frame && clip && !intersection(*frame, *clip)) return;  // scrolled out of view
    // A cell adds no element of its own, but its frame is handed on to its children below.
    if (frame && node.role != AXRoles::cell) {
        ElementLook e;
        e.clip = clip;
        e.role = node.role;
        e.subrole = node.subrole;
        e.title = node.title;
        e.value = shownText(node.value);
        e.placeholder = node.placeholder;
        e.frame = *frame;
        e.enabled = node.enabled;
        e.focused = node.focused;
        // A row shows its own selection. Other nodes take that of the row around them, which lets
        // the painter turn their text white on the highlight.
        e.selected = row ? node.selected : inSelectedRow;
        e.depth = level;
        if (node.disclosing) {
            e.disclosable = true;
            e.expanded = *node.disclosing;
        } else if (node.role == AXRoles::disclosureTriangle) {
            e.disclosable = true;
            e.expanded = node.value && node.value->number().value_or(0) != 0;
        }
        // The selection, kept in UTF-16 units as the accessibility interface counts it.
        if (auto it = node.attributes.find(std::string(AXAttr::selectedTextRange)); it != node.attributes.end()) {
            // Negative numbers are refused because the casts below would turn them into huge
            // offsets.
            if (const auto* range = it->second.as<TextRange>(); range && range->location >= 0 && range->length >= 0) {
                const std::size_t start = Text::utf16ToUTF8Offset(e.value, static_cast<std::size_t>(range->location));
                const std::size_t end =
                    Text::utf16ToUTF8Offset(e.value, static_cast<std::size_t>(range->location + range->length));
                // Stored as start and length in UTF-8 bytes, which the painter needs for substr.
                // In "née", location 2 and length 1 become start 3 and length 1, because "é" is
                // one UTF-16 unit but two bytes.
                e.selection = std::pair{start, end - start};
            }
        }
        e.minValue = node.minValue.value_or(0);
        e.maxValue = node.maxValue.value_or(1);
        if (node.role == AXRoles::button && node.title.empty()) e.title = node.description;
        // Tests the node's title and not e.title, which may just have been filled from the
        // description. A button named only by its description is therefore never the default.
        e.isDefault = w.sheet && node.role == AXRoles::button && defaultTitle(node.title);
        if (w.app.bundleID == "com.apple.Terminal" && node.role == AXRoles::textArea) e.style = "terminal";
        if (w.app.bundleID == "com.apple.calculator" && node.role == AXRoles::staticText) e.style = "display";
        // The window's own buttons are drawn with its title bar.
        const bool titleBarButton = node.subrole == AXSubroles::closeButton ||
                                    node.subrole == AXSubroles::minimizeButton ||
                                    node.subrole == AXSubroles::zoomButton;
        // Help tags are collected apart, and looksOf appends them after the other elements so that
        // nothing in the window covers them.
        if (node.role == AXRoles::helpTag) {
            w.above.push_back(std::move(e));
        } else if (!titleBarButton) {
            w.out.push_back(std::move(e));
        }
    }
    std::optional<DrawRect> forChildren;
    // Only rows and cells pass a frame down. A child without a frame in any other container stays
    // without one and is not drawn.
    if (row && frame) {
        forChildren = drawRect(rowContentFrame(makeRect(frame->x, frame->y, frame->width, frame->height), level));
    } else if (node.role == AXRoles::cell && frame) {
        forChildren = frame;
    }
    std::optional<DrawRect> inside = clip;
    // Nested areas narrow the clip step by step: an outer area from 0 to 100 and an inner one from
    // 60 to 160 leave 60 to 100.
    if ((node.role == AXRoles::scrollArea || node.role == AXRoles::webArea) && frame)
        inside = clip ? intersection(*clip, *frame).value_or(DrawRect{frame->x, frame->y, 0, 0}) : *frame;
    for (const NodeSpec& child : node.children) {
        if (row && child.role == AXRoles::disclosureTriangle) continue;  // the row draws its own
        if (child.role == AXRoles::menu || (node.role == AXRoles::comboBox && child.role == AXRoles::list)) {
            // The option shown is ticked; a combo box's options are its list's texts.
            if (child.hidden) continue;
            // Worked on as a copy, because the scene is const and the titles and ticks are changed
            // below.
            NodeSpec options = child;
            for (NodeSpec& item : options.children) {
                if (item.title.empty()) item.title = shownText(item.value);
                // Overwrites the item's value with 1 or 0, the form menuLook reads as ticked. It
                // must follow the line above, since an item without a title gets its title from
                // the old value.
                item.value = AttributeValue(std::int64_t{item.title == shownText(node.value) ? 1 : 0});
            }
            // Opens at the control's lower left corner, unless the menu has a frame of its own,
            // which menuLook prefers. It goes to the display's menus and so is drawn above the
            // windows.
            w.menus.push_back(menuLook(options, frame ? frame->x : 0, frame ? frame->y + frame->height : 0));
            continue;
        }
        walk(w, child, forChildren, selectedRow, level, inside);
    }
}

std::optional<std::size_t> displayFor(const std::vector<DisplaySpec>& displays, const Rect& frame) {
    const Point centre = frame.center();
    // The display holding the window's centre wins, even if another comes later. A window from
    // 1300 to 1700 across displays that meet at 1440 has its centre at 1500 and goes to the
    // second.
    for (std::size_t i = 0; i < displays.size(); ++i) {
        if (displays[i].frame.contains(centre)) return i;
    }
    std::optional<std::size_t> best;
    double most = 0;
    for (std::size_t i = 0; i < displays.size(); ++i) {
        const Rect& d = displays[i].frame;
        const double w = std::min(d.maxX(), frame.maxX()) - std::max(d.minX(), frame.minX());
        const double h = std::min(d.maxY(), frame.maxY()) - std::max(d.minY(), frame.minY());
        // Both sides are tested before the area, because two negative overlaps would multiply to a
        // positive one. With equal areas the earlier display stays, and a window touching none
        // yields no result.
        if (w > 0 && h > 0 && w * h > most) {
            most = w * h;
            best = i;
        }
    }
    return best;
}

// Points into the scene, which must stay alive and unchanged while this is used.
struct Placed {
    const AppSpec* app;
    const WindowSpec* window;
};

// Shown windows back to front.
std::vector<Placed> stacking(const Scene& scene, const LookOptions& options) {
    std::vector<Placed> front;  // front to back
    const AppSpec* frontApp = nullptr;
    for (const AppSpec& app : scene.apps) {
        // If several apps qualify, the last one wins. looksOf repeats this test, and the two must
        // agree, or the key window would be sought in an app that is not stacked in front.
        if (app.frontmost && app.running && !app.hidden) frontApp = &app;
    }
    // Adds an app's windows front to back in their listed order, sheets and dialogs first. The
    // frontmost app is added before the others, so its windows start in front of theirs.
    auto add = [&](const AppSpec& app) {
        if (!app.running || app.hidden) return;
        // Sheets and dialogs sit in front of the windows of their app.
        for (const WindowSpec& w : app.windows) {
            if (isSheet(w)) front.push_back({&app, &w});
        }
        for (const WindowSpec& w : app.windows) {
            if (!isSheet(w)) front.push_back({&app, &w});
        }
    };
    if (frontApp) add(*frontApp);
    for (const AppSpec& app : scene.apps) {
        if (&app != frontApp) add(app);
    }
    std::erase_if(front, [](const Placed& p) {
        const WindowSpec& w = *p.window;
        return !w.shown || w.minimized || w.role.empty() || w.layer >= 20 || w.alpha <= 0;
    });
    if (!options.frontToBack.empty()) {
        std::map<std::string, std::size_t> rank;
        for (std::size_t i = 0; i < options.frontToBack.size(); ++i) rank.emplace(options.frontToBack[i], i);
        // Windows missing from the list share one rank, and the stable sort keeps their earlier
        // order. With the list "b", "a" and windows a, b, c, d, the ranks are 1, 0, 2, 2 and the
        // result is b, a, c, d.
        std::stable_sort(front.begin(), front.end(), [&](const Placed& a, const Placed& b) {
            const auto ra = rank.find(a.window->key), rb = rank.find(b.window->key);
            const std::size_t ia = ra == rank.end() ? rank.size() : ra->second;
            const std::size_t ib = rb == rank.end() ? rank.size() : rb->second;
            return ia < ib;
        });
    }
    // The painter draws in list order and its hidden-window test looks only at later entries, so
    // the front window has to be last.
    std::reverse(front.begin(), front.end());
    return front;
}

MenuLook menuLook(const NodeSpec& menu, double x, double y) {
    MenuLook look;
    // The height starts with the 5-point margins above and below the rows. The width never falls
    // under 220.
    double width = 220, height = 10;
    for (const NodeSpec& item : menu.children) {
        if (item.hidden) continue;
        MenuItemLook m;
        m.title = item.title;
        m.enabled = item.enabled;
        // An untitled, disabled item is a separator. openMenuLooks repeats this test for its row
        // heights, so a change here has to be made there too.
        m.separator = item.title.empty() && !item.enabled;
        m.highlighted = item.selected;
        if (item.shortcut) m.shortcut = shortcutText(*item.shortcut);
        m.submenu = !item.children.empty();
        // Only the integer 1 ticks an item; a boolean or text value does not.
        if (const auto* on = item.value ? item.value->as<std::int64_t>() : nullptr) m.checked = *on == 1;
        width = std::max(width, measureText(m.title, {FontFace::sans, 13}).width + 110);
        height += m.separator ? 11 : 22;
        look.items.push_back(std::move(m));
    }
    // A given frame replaces the computed position and size together.
    look.frame = menu.frame ? drawRect(*menu.frame) : DrawRect{x, y, width, height};
    return look;
}

// An open menu and the submenus open beside it.
void openMenuLooks(std::vector<MenuLook>& out, const NodeSpec& menu, double x, double y) {
    out.push_back(menuLook(menu, x, y));
    // Copied, not referenced: the calls below append to the same vector, which may move its
    // elements.
    const DrawRect frame = out.back().frame;
    double itemY = frame.y + 5;
    for (const NodeSpec& item : menu.children) {
        if (item.hidden) continue;
        // The submenu overlaps its parent by one point and starts 5 points above the item, which
        // cancels its own top margin. With the parent at y = 24 and two plain items before it, the
        // item is at 73, the submenu at 68 and its first row at 73 again.
        for (const NodeSpec& sub : item.children)
            if (sub.role == AXRoles::menu && !sub.hidden) openMenuLooks(out, sub, frame.x + frame.width - 1, itemY - 5);
        itemY += item.title.empty() && !item.enabled ? 11 : 22;
    }
}

}  // namespace

// Gives an empty string for a missing value and for any type not tested here. Booleans become "1"
// and "0", which the painter's check boxes compare against.
std::string shownText(const std::optional<AttributeValue>& value) {
    if (!value) return {};
    if (const auto* s = value->as<std::string>()) return *s;
    if (const auto* a = value->as<AttributedString>()) return a->text;
    if (const auto* u = value->as<Url>()) return u->absolute;
    if (const auto* i = value->as<std::int64_t>()) return std::to_string(*i);
    if (const auto* d = value->as<double>()) {
        char text[32];
        // %g keeps six significant digits and drops trailing zeros, so 0.50 shows as 0.5 and
        // 1234567 as 1.23457e+06. The result fits easily in 32 bytes.
        std::snprintf(text, sizeof text, "%g", *d);
        return text;
    }
    if (const auto* b = value->as<bool>()) return *b ? "1" : "0";
    return {};
}

namespace {

struct Digest {
    std::uint64_t h = 1469598103934665603ull;
    void bytes(const void* data, std::size_t n) {
        const auto* p = static_cast<const unsigned char*>(data);
        // The xor followed by a multiplication makes the result depend on the order of the bytes,
        // so fields must always be added in the same order. Unsigned overflow wraps.
        for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
    }
    void add(const std::string& s) {
        // The length goes in first, so that "ab" followed by "c" differs from "a" followed by
        // "bc".
        add(static_cast<std::uint64_t>(s.size()));
        bytes(s.data(), s.size());
    }
    void add(double v) { bytes(&v, sizeof v); }
    // Callers cast integers to this type, because a plain int would match the double, integer and
    // bool versions equally well and not compile.
    void add(std::uint64_t v) { bytes(&v, sizeof v); }
    void add(bool v) { add(static_cast<std::uint64_t>(v)); }
    void add(const DrawRect& r) {
        add(r.x);
        add(r.y);
        add(r.width);
        add(r.height);
    }
};

}  // namespace

// A field added to a look has to be added here as well, or two looks that differ only in that
// field get the same number.
std::uint64_t fingerprint(const DisplayLook& look) {
    Digest d;
    d.add(static_cast<std::uint64_t>(look.id));
    d.add(look.frame);
    d.add(look.scale);
    for (const Colour c : {look.wallpaperTop, look.wallpaperBottom}) d.bytes(&c, sizeof c);
    d.add(look.menuBar.has_value());
    if (look.menuBar) {
        d.add(look.menuBar->appName);
        for (const MenuTitleLook& t : look.menuBar->titles) {
            d.add(t.title);
            d.add(t.frame.value_or(DrawRect{-1, -1, -1, -1}));
        }
        // All bits set stands for no open title, since 0 already means the app's own name.
        d.add(static_cast<std::uint64_t>(look.menuBar->openTitle.value_or(~std::size_t{0})));
        d.add(look.menuBar->clock);
        d.add(look.menuBar->height);
    }
    for (const WindowLook& w : look.windows) {
        d.add(static_cast<std::uint64_t>(w.pid));
        d.add(w.title);
        d.add(w.frame);
        d.add(w.key);
        d.add(w.sheet);
        d.add(w.titled);
        d.add(w.alpha);
        for (const ElementLook& e : w.elements) {
            for (const std::string* s : {&e.role, &e.subrole, &e.title, &e.value, &e.placeholder, &e.style}) d.add(*s);
            d.add(e.frame);
            for (bool b : {e.enabled, e.focused, e.selected, e.expanded, e.disclosable, e.isDefault}) d.add(b);
            d.add(static_cast<std::uint64_t>(e.depth));
            // Keeps a missing selection apart from a caret at offset 0, as both add 0 for the
            // length.
            d.add(static_cast<std::uint64_t>(e.selection ? e.selection->first : ~std::size_t{0}));
            d.add(static_cast<std::uint64_t>(e.selection ? e.selection->second : 0));
            d.add(e.minValue);
            d.add(e.maxValue);
            d.add(e.clip.value_or(DrawRect{-1, -1, -1, -1}));
        }
    }
    for (const MenuLook& m : look.menus) {
        d.add(m.frame);
        for (const MenuItemLook& i : m.items) {
            d.add(i.title);
            d.add(i.shortcut);
            for (bool b : {i.enabled, i.highlighted, i.separator, i.checked, i.submenu}) d.add(b);
        }
    }
    for (const DockItemLook& i : look.dock) {
        d.add(i.name);
        d.add(i.running);
        d.add(i.frame.value_or(DrawRect{-1, -1, -1, -1}));
    }
    d.add(look.pointer.has_value());
    if (look.pointer) {
        d.add(look.pointer->x);
        d.add(look.pointer->y);
    }
    return d.h;
}

std::vector<DisplayLook> looksOf(const Scene& scene, const LookOptions& options) {
    std::vector<DisplayLook> looks;
    // The looks are in the order of the scene's displays, so one index serves both lists from here
    // on.
    for (const DisplaySpec& d : scene.displays) {
        DisplayLook look;
        look.id = d.id;
        look.frame = drawRect(d.frame);
        look.scale = d.scale;
        looks.push_back(std::move(look));
    }
    // The code below indexes looks[mainIndex], which would be out of range without displays.
    if (looks.empty()) return looks;
    // Without a display marked main the first one is used; with several marked, the last.
    std::size_t mainIndex = 0;
    for (std::size_t i = 0; i < scene.displays.size(); ++i) {
        if (scene.displays[i].main) mainIndex = i;
    }

    const AppSpec* frontApp = nullptr;
    for (const AppSpec& app : scene.apps) {
        if (app.frontmost && app.running && !app.hidden) frontApp = &app;
    }
    // These two run parallel to the windows of each display. Each window added below must add one
    // entry to both, or the flags would belong to the wrong window.
    std::vector<std::vector<bool>> ofFrontApp(looks.size());
    std::vector<std::vector<bool>> takesKeys(looks.size());
    for (const Placed& p : stacking(scene, options)) {
        const auto at = displayFor(scene.displays, p.window->frame);
        // A window that overlaps no display is left out altogether.
        if (!at) continue;
        WindowLook w;
        w.pid = p.app->pid.value_or(0);
        w.title = p.window->title;
        w.frame = drawRect(p.window->frame);
        w.sheet = isSheet(*p.window);
        w.titled = !w.sheet;
        w.alpha = p.window->alpha;
        std::vector<MenuLook> menus;
        std::vector<ElementLook> above;
        const Walk walker{*p.app, w.sheet, w.elements, menus, above};
        for (const NodeSpec& node : p.window->children) walk(walker, node, std::nullopt, false, 0, std::nullopt);
        // Must come after the whole tree is walked and before w is moved into its display.
        for (ElementLook& e : above) w.elements.push_back(std::move(e));
        looks[*at].windows.push_back(std::move(w));
        for (MenuLook& m : menus) looks[*at].menus.push_back(std::move(m));
        ofFrontApp[*at].push_back(p.app == frontApp);
        takesKeys[*at].push_back(!options.keyWindow.empty() && p.window->key == options.keyWindow);
    }
    // The window keys go to is key; unnamed, the front window of the frontmost app (a sheet, when it shows one).
    for (std::size_t d = 0; d < looks.size(); ++d)
        for (std::size_t i = 0; i < looks[d].windows.size(); ++i)
            if (takesKeys[d][i]) looks[d].windows[i].key = true;
    if (frontApp) {
        // A named key window switches this search off, even when no shown window has that key;
        // then none is marked.
        bool marked = !options.keyWindow.empty();
        for (std::size_t d = 0; d < looks.size() && !marked; ++d) {
            // Counts down from the front window, which is last in the list. Testing before
            // decrementing lets the unsigned index stop at 0 without wrapping.
            for (std::size_t i = looks[d].windows.size(); i-- > 0 && !marked;) {
                if (ofFrontApp[d][i]) looks[d].windows[i].key = marked = true;
            }
        }
        DisplayLook& main = looks[mainIndex];
        MenuBarLook bar;
        bar.appName = frontApp->name;
        bar.clock = options.clock;
        bar.height = scene.displays[mainIndex].menuBarHeight;
        // Repeats paintMenuBar's start of 44, its bold font and its gap of 20, so that menus open
        // under their titles. A name 60 wide puts the first unframed title at 124 and its menu at
        // 116.
        double x = main.frame.x + 44 + measureText(frontApp->name, {FontFace::sansBold, 14}).width + 20;
        // The first item may be the Apple menu, drawn as the mark.
        const std::size_t first = !frontApp->menuBar.empty() && frontApp->menuBar.front().title == "Apple" ? 1 : 0;
        for (std::size_t i = 0; i < frontApp->menuBar.size(); ++i) {
            const NodeSpec& item = frontApp->menuBar[i];
            // The app's own menu is the bold name the bar starts with.
            if (i < first || (i == first && item.title == frontApp->name)) {
                for (const NodeSpec& menu : item.children) {
                    if (menu.role != AXRoles::menu || menu.hidden) continue;
                    if (i == first) bar.openTitle = 0;
                    // The mark's menu opens 8 points in. The app's menu opens at 36, the left edge
                    // of the highlight behind a name drawn at 44.
                    openMenuLooks(main.menus, menu, main.frame.x + (i < first ? 8 : 36), main.frame.y + bar.height);
                }
                continue;
            }
            const double width = measureText(item.title, {FontFace::sans, 14}).width;
            const std::optional<DrawRect> frame = item.frame ? std::optional(drawRect(*item.frame)) : std::nullopt;
            const double left = frame ? frame->x : x;
            bar.titles.emplace_back(item.title, frame);
            for (const NodeSpec& menu : item.children) {
                if (menu.role != AXRoles::menu || menu.hidden) continue;
                // Read after the title is appended, so the first title gives 1, the number
                // paintMenuBar compares with.
                bar.openTitle = bar.titles.size();
                openMenuLooks(main.menus, menu, left - 8, main.frame.y + bar.height);
            }
            x = (frame ? frame->x : x) + width + 20;
        }
        main.menuBar = std::move(bar);
    }
    // The Dock's tiles, where its list puts them.
    for (const AppSpec& app : scene.apps) {
        if (app.bundleID != "com.apple.dock") continue;
        for (const NodeSpec& list : app.extras) {
            for (const NodeSpec& tile : list.children) {
                if (tile.role != AXRoles::dockItem) continue;
                DockItemLook item;
                item.name = tile.title;
                // A tile counts as running when any running app has exactly its title as name.
                for (const AppSpec& other : scene.apps)
                    item.running = item.running || (other.running && other.name == tile.title);
                // A tile without a frame is left for paintDock to place in its centred row.
                if (tile.frame) item.frame = drawRect(*tile.frame);
                looks[mainIndex].dock.push_back(std::move(item));
            }
        }
    }
    if (options.pointer) {
        for (std::size_t i = 0; i < scene.displays.size(); ++i) {
            // Stops at the first display holding the cursor, so the pointer is drawn once even if
            // displays overlap.
            if (scene.displays[i].frame.contains(scene.cursor)) {
                looks[i].pointer = DrawPoint{scene.cursor.x, scene.cursor.y};
                break;
            }
        }
    }
    return looks;
}

}  // namespace ToviSim::Render
