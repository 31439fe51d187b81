/*
 * Reads the managed windows from the X server as ClientFacts and turns them into the window
 * server's rows. clients() sends its requests for the whole list before it waits for the replies
 * about single windows, then sorts the result by layer; copyWindowInfo() reads the display layout,
 * then the clients, and hands both to windowRows(), which makes no X calls. Atoms are interned
 * once in the constructor and found by index afterwards, so the name tables, the enums and the
 * list of properties asked must keep one order. In the calls that give an optional, a lost
 * connection shows as no value, not as an empty list.
 */
#include "ToviPlatform/Linux/XWindows.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>

#include "ToviPlatform/Linux/XConnection.h"
#include "ToviPlatform/Linux/XProperties.h"

namespace ToviPlatform::Linux {

// The rules are walked in their own order, not that of the words, so the earlier rule wins: a
// window that is both a dock and kept above gets 20, not 3.
std::int64_t layerOf(const std::vector<std::string_view>& words) {
    for (const auto& rule : layerRules)
        if (std::find(words.begin(), words.end(), rule.word) != words.end()) return rule.layer;
    return 0;
}

// Drops rows by the options and keeps the order it was given, so the caller must pass the clients
// front to back for above and below to mean anything.
std::vector<PlistDict> windowRows(const std::vector<ClientFacts>& frontToBack, std::uint32_t options,
                                  std::uint32_t relativeToWindow, const ScreenSpace& space) {
    namespace O = WindowListOption;
    const bool above = options & O::onScreenAboveWindow, below = options & O::onScreenBelowWindow;
    const bool including = options & O::includingWindow;
    // Asking for the windows above or below another implies on-screen windows alone, even without
    // the onScreenOnly bit.
    const bool onScreenOnly = (options & O::onScreenOnly) || above || below;
    const auto relative = std::find_if(frontToBack.begin(), frontToBack.end(),
                                       [&](const ClientFacts& c) { return c.window == relativeToWindow; });
    // A relative window of 0, or one not in the list, switches the above and below test off: every
    // on-screen window then passes.
    const bool relativeKnown = relativeToWindow != 0 && relative != frontToBack.end();
    std::vector<PlistDict> rows;
    for (auto it = frontToBack.begin(); it != frontToBack.end(); ++it) {
        const ClientFacts& c = *it;
        const std::int64_t layer = layerOf(c.words);
        if ((options & O::excludeDesktopElements) && layer == desktopLayer) continue;
        // This branch does not look at onScreen, so a minimised window asked for by its number
        // still gets its row.
        if (including && !above && !below) {
            // The one window alone.
            if (c.window != relativeToWindow) continue;
        } else {
            if (onScreenOnly && !c.onScreen) continue;
            if ((above || below) && relativeKnown) {
                const bool isRelative = it == relative;
                // A smaller iterator is nearer the front. With A, B, C front to back and B as the
                // relative window, above keeps A and drops C, below does the reverse, and B itself
                // stays only if includingWindow is set too.
                const bool inFront = it < relative;
                if (isRelative ? !including : (above ? !inFront : inFront)) continue;
            }
        }
        PlistDict d;
        // The pid and the title are left out when the client tells none, so a reader of the row
        // must expect those two keys to be missing.
        if (c.pid) d.emplace(WindowKey::ownerPID, std::int64_t{*c.pid});
        d.emplace(WindowKey::ownerName, c.owner);
        d.emplace(WindowKey::layer, layer);
        d.emplace(WindowKey::bounds, boundsDictionary(space.rect(c.frame)));
        d.emplace(WindowKey::alpha, c.alpha);
        d.emplace(WindowKey::number, std::int64_t{c.window});
        if (!c.title.empty()) d.emplace(WindowKey::name, c.title);
        d.emplace(WindowKey::isOnscreen, c.onScreen);
        rows.push_back(std::move(d));
    }
    return rows;
}

namespace {

// AtomIndex numbers these names by position. A new name goes at the same place in both.
constexpr std::string_view atomNames[] = {
    "_NET_CLIENT_LIST_STACKING",
    "_NET_CLIENT_LIST",
    "_NET_WM_PID",
    "_NET_WM_NAME",
    "_NET_WM_WINDOW_TYPE",
    "_NET_WM_STATE",
    "_NET_WM_DESKTOP",
    "_NET_WM_WINDOW_OPACITY",
    "_NET_CURRENT_DESKTOP",
    "UTF8_STRING",
    "_NET_WM_STATE_HIDDEN",
    "_GTK_APPLICATION_ID",
    "_NET_WM_WINDOW_TYPE_NORMAL",
    "_NET_WM_WINDOW_TYPE_DIALOG",
};
enum AtomIndex : std::size_t {
    stacking,
    clientList,
    wmPid,
    netName,
    windowType,
    windowState,
    wmDesktop,
    opacity,
    currentDesktop,
    utf8String,
    stateHidden,
    gtkApplicationId,
    typeNormal,
    typeDialog,
    atomCount
};
// This catches a name or an index added on one side alone, but not two entries in a different
// order.
static_assert(std::size(atomNames) == atomCount);

// The property asks of one client, in this order.
enum ClientProperty : std::size_t {
    // These are offsets into one client's slice of the replies, and follow the list of properties
    // that clients() asks for.
    pidAsk,
    netNameAsk,
    nameAsk,
    classAsk,
    typeAsk,
    stateAsk,
    desktopAsk,
    opacityAsk,
    appIdAsk
};
// The stride between clients in the flat list of replies. The third client's slice starts at 2 * 9
// = 18, so its state is value 18 + 5 = 23. A property added to the enum and the list must raise
// this number as well.
constexpr std::size_t asksPerClient = 9;

// The process's own name (/proc/<pid>/comm), for a window without a class.
std::string processName(std::int32_t pid) {
    // A process that has ended has no comm file; getline then reads nothing and the name stays
    // empty.
    if (pid <= 0) return {};
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return XProperties::utf8Text(name.substr(0, 64));
}

}  // namespace

// The atoms resolved for this connection. ruleAtoms[r] belongs to layerRules[r], which lets
// clients() go from an atom back to the rule's word.
struct XWindows::Atoms {
    std::array<xcb_atom_t, atomCount> atom{};
    // The atoms of the layer rules' words, in the rules' order.
    std::vector<xcb_atom_t> ruleAtoms;
};

std::shared_ptr<XWindows> XWindows::open(const std::optional<std::string>& display, std::string* why) {
    auto x = XConnection::open(display, why);
    if (!x) return nullptr;
    return std::shared_ptr<XWindows>(new XWindows(std::move(x)));
}

XWindows::XWindows(std::unique_ptr<XConnection> x) : x_(std::move(x)), atoms_(std::make_unique<Atoms>()) {
    // The copy goes into an array of fixed size, so it counts on one atom for each name asked, in
    // the order of the names.
    const auto atoms = x_->atoms(atomNames);
    std::copy(atoms.begin(), atoms.end(), atoms_->atom.begin());
    std::vector<std::string_view> words;
    for (const auto& rule : layerRules) words.push_back(rule.word);
    atoms_->ruleAtoms = x_->atoms(words);
}

XWindows::~XWindows() = default;

// Works in three steps: the window ids from the root, then the requests for those windows, then
// the replies in the same order. The index i ties a window to its cookies and to its slice of
// property values.
std::optional<std::vector<ClientFacts>> XWindows::clients() {
    if (!x_->usable()) return std::nullopt;
    const auto& a = atoms_->atom;
    xcb_connection_t* c = x_->get();
    auto stack = x_->property(x_->root(), a[stacking], 1u << 20);
    // A window manager that keeps no stacking list may still keep the plain client list. That one
    // is in the order the windows were first mapped, so reversed it puts the newest in front.
    if (!stack) stack = x_->property(x_->root(), a[clientList], 1u << 20);
    std::vector<std::uint32_t> windows =
        stack && stack->type == XCB_ATOM_WINDOW ? XProperties::items32(*stack) : std::vector<std::uint32_t>{};
    std::reverse(windows.begin(), windows.end());  // bottom to top, as kept, made front to back
    windows.erase(std::remove(windows.begin(), windows.end(), XCB_WINDOW_NONE), windows.end());

    // Empty when the root names no current desktop; the desktop test below is then skipped and no
    // window counts as off screen for it.
    const auto desktopNow = x_->cardinals(x_->root(), a[currentDesktop], XCB_ATOM_CARDINAL);
    // Every request of every window in flight together.
    std::vector<XConnection::PropertyAsk> asks;
    asks.reserve(windows.size() * asksPerClient);
    for (const auto w : windows)
        for (const auto property : {a[wmPid], a[netName], xcb_atom_t{XCB_ATOM_WM_NAME}, xcb_atom_t{XCB_ATOM_WM_CLASS},
                                    a[windowType], a[windowState], a[wmDesktop], a[opacity], a[gtkApplicationId]})
            asks.push_back({.window = w, .property = property});
    // A cookie is a promise of a reply. Each one is redeemed in the loop below, also for windows
    // that are gone, since a reply left uncollected stays in the connection's memory.
    std::vector<xcb_get_window_attributes_cookie_t> attributeCookies;
    std::vector<xcb_get_geometry_cookie_t> geometryCookies;
    std::vector<xcb_translate_coordinates_cookie_t> placeCookies;
    for (const auto w : windows) {
        attributeCookies.push_back(xcb_get_window_attributes(c, w));
        geometryCookies.push_back(xcb_get_geometry(c, w));
        placeCookies.push_back(xcb_translate_coordinates(c, w, x_->root(), 0, 0));
    }
    const auto values = x_->properties(asks, 1u << 16);

    std::vector<ClientFacts> out;
    for (std::size_t i = 0; i < windows.size(); ++i) {
        xcb_generic_error_t* error = nullptr;
        // A window destroyed since the list was read gives a null reply and an error, which is the
        // caller's to free. Freeing a null error does nothing.
        auto* attributes = xcb_get_window_attributes_reply(c, attributeCookies[i], &error);
        std::free(error);
        error = nullptr;
        auto* geometry = xcb_get_geometry_reply(c, geometryCookies[i], &error);
        std::free(error);
        error = nullptr;
        auto* place = xcb_translate_coordinates_reply(c, placeCookies[i], &error);
        std::free(error);
        // All three replies must be there, or the window vanished part of the way through and is
        // left out whole.
        const bool present = attributes && geometry && place;
        ClientFacts facts;
        if (present) {
            const auto* v = &values[i * asksPerClient];
            facts.window = windows[i];
            if (v[pidAsk] && v[pidAsk]->type == XCB_ATOM_CARDINAL)
                if (const auto items = XProperties::items32(*v[pidAsk]); !items.empty())
                    facts.pid = static_cast<std::int32_t>(items.front());
            // The UTF-8 name wins over the older WM_NAME, whose type tells its encoding: STRING is
            // Latin-1, anything else is read as UTF-8. Text properties have format 8, so another
            // format is ignored.
            if (v[netNameAsk] && v[netNameAsk]->format == 8) {
                facts.title = XProperties::utf8Text(v[netNameAsk]->bytes);
            } else if (v[nameAsk] && v[nameAsk]->format == 8) {
                facts.title = v[nameAsk]->type == XCB_ATOM_STRING ? XProperties::latin1Text(v[nameAsk]->bytes)
                                                                  : XProperties::utf8Text(v[nameAsk]->bytes);
            }
            if (v[classAsk] && v[classAsk]->format == 8) {
                auto names = XProperties::windowClass(v[classAsk]->bytes);
                facts.owner = std::move(names.className);
                facts.instance = std::move(names.instance);
            }
            if (v[appIdAsk] && v[appIdAsk]->format == 8) facts.appId = XProperties::utf8Text(v[appIdAsk]->bytes);
            // Runs after the class is read, because the process's name stands in only when the
            // class gave none.
            if (facts.owner.empty() && facts.pid) facts.owner = processName(*facts.pid);
            bool hidden = false;
            // Ordinary when it names no type, or the normal or dialog type among its own.
            if (v[typeAsk] && v[typeAsk]->type == XCB_ATOM_ATOM)
                if (const auto types = XProperties::items32(*v[typeAsk]); !types.empty())
                    facts.normal = std::any_of(types.begin(), types.end(), [&](std::uint32_t t) {
                        return t == a[typeNormal] || t == a[typeDialog];
                    });
            // Types and states go into the same list of words, as the layer rules hold both. The
            // hidden atom counts only when it comes from the state property.
            for (const auto ask : {typeAsk, stateAsk}) {
                if (!v[ask] || v[ask]->type != XCB_ATOM_ATOM) continue;
                for (const auto atom : XProperties::items32(*v[ask])) {
                    if (atom == a[stateHidden] && ask == stateAsk) hidden = true;
                    // A name the server gave no atom for is XCB_ATOM_NONE and must not match a
                    // zero in the property.
                    for (std::size_t r = 0; r < atoms_->ruleAtoms.size(); ++r)
                        if (atom == atoms_->ruleAtoms[r] && atom != XCB_ATOM_NONE)
                            facts.words.push_back(layerRules[r].word);
                }
            }
            // A window that names no desktop counts as being on the current one. The value
            // 0xFFFFFFFF means it is shown on all desktops.
            bool onDesktop = true;
            if (v[desktopAsk] && !desktopNow.empty())
                if (const auto items = XProperties::items32(*v[desktopAsk]); !items.empty())
                    onDesktop = items.front() == 0xFFFFFFFF || items.front() == desktopNow.front();
            // The opacity is a fraction of the largest 32-bit number: 4294967295 gives 1.0, and
            // 2147483648 about 0.5. Without the property alpha keeps its default of 1.
            if (v[opacityAsk] && v[opacityAsk]->type == XCB_ATOM_CARDINAL)
                if (const auto items = XProperties::items32(*v[opacityAsk]); !items.empty())
                    facts.alpha = items.front() / 4294967295.0;
            facts.hidden = hidden;
            facts.onScreen = attributes->map_state == XCB_MAP_STATE_VIEWABLE && !hidden && onDesktop;
            // The geometry's own x and y are relative to the parent, which is often the window
            // manager's frame. The place is therefore the window's corner translated to the root,
            // and only the size comes from the geometry.
            facts.frame = {place->dst_x, place->dst_y, geometry->width, geometry->height};
        }
        std::free(attributes);
        std::free(geometry);
        std::free(place);
        if (present) out.push_back(std::move(facts));
    }
    // If the connection broke during the loop, the missing replies look like windows gone, so a
    // short list would be misleading; it is dropped instead.
    if (!x_->usable()) return std::nullopt;
    // The sort is stable to keep the stacking order inside a layer. A dock at 20 moves before the
    // ordinary windows at 0, which stay among themselves as they were.
    std::stable_sort(out.begin(), out.end(),
                     [](const ClientFacts& l, const ClientFacts& r) { return layerOf(l.words) > layerOf(r.words); });
    return out;
}

std::optional<DisplayLayout> XWindows::layout() { return readDisplayLayout(*x_); }

std::optional<std::vector<PlistDict>> XWindows::copyWindowInfo(std::uint32_t options, std::uint32_t relativeToWindow) {
    // The layout comes first because the rows need its space to turn root pixels into points;
    // without it the clients are not asked for.
    const auto space = layout();
    if (!space) return std::nullopt;
    const auto list = clients();
    if (!list) return std::nullopt;
    return windowRows(*list, options, relativeToWindow, space->space);
}

std::optional<std::vector<std::uint32_t>> XWindows::activeDisplayList() {
    const auto now = layout();
    if (!now) return std::nullopt;
    std::vector<std::uint32_t> ids;
    for (const auto& d : now->displays) ids.push_back(d.id);
    return ids;
}

// An id that matches no display, or a layout that cannot be read, gives the default Rect.
Rect XWindows::displayBounds(std::uint32_t display) {
    if (const auto now = layout())
        for (const auto& d : now->displays)
            if (d.id == display) return d.bounds;
    return Rect{};
}

// The first display of the layout is taken as the main one; 0 stands for none.
std::uint32_t XWindows::mainDisplayID() {
    const auto now = layout();
    return now && !now->displays.empty() ? now->displays.front().id : 0;
}

std::vector<Display> XWindows::displays() {
    auto now = layout();
    return now ? std::move(now->displays) : std::vector<Display>{};
}

}  // namespace ToviPlatform::Linux
