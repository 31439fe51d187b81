/*
 * Reads and changes the title bar state of X11 windows through one connection, with lock_ held for
 * the whole of a public call, its waits included. State comes from the window's properties and
 * geometry, read afresh by factsLocked at every look. Changes go out as client messages to the
 * root window, and waitFor then polls until the window shows the result or the bound passes.
 * Finding a button's box works for Openbox alone: the mapped pieces of its title bar are matched,
 * left to right, to the letters of its configured layout. Minimizing also remembers where the
 * client stood in shownAt_, so that showing it again can put it back.
 */
#include "ToviPlatform/Linux/XTitleBar.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

#include "ToviPlatform/Linux/XConnection.h"

namespace ToviPlatform::Linux {

namespace {

// The title layout openbox keeps without a word of its rc.xml.
constexpr std::string_view defaultLayout = "NLIMC";
// The most of a configuration file read.
constexpr std::streamsize largestConfig = 1 << 20;
// Between two looks at a request still being done.
constexpr auto pollEvery = std::chrono::milliseconds(5);
// A window stays put once this many looks this far apart see it in one
// place: longer than a step of the window manager's animations.
constexpr int settledLooks = 4;
constexpr auto settleEvery = std::chrono::milliseconds(10);

// Values set by the window manager conventions (ICCCM for the iconic state, EWMH for the others).
// They go into messages as they are, so they cannot be renumbered.
constexpr std::uint32_t iconicState = 3;
constexpr std::uint32_t fromPager = 2;
constexpr std::uint32_t stateRemove = 0, stateAdd = 1;

// Openbox's letter of a button.
char letterOf(TitleButton button) {
    switch (button) {
        case TitleButton::close:
            return 'C';
        case TitleButton::minimize:
            return 'I';
        case TitleButton::zoom:
            return 'M';
    }
    // Matches no layout letter, since openboxTitleLayout lets only N, D, S, L, I, M and C through;
    // a lookup by it finds no piece.
    return '?';
}

// A file that cannot be opened and an empty one both give an empty string, which makes
// openboxConfig go on to its next candidate. Text past largestConfig is cut off, and gcount trims
// the buffer to what was really read.
std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::string text(static_cast<std::size_t>(largestConfig), '\0');
    in.read(text.data(), largestConfig);
    text.resize(static_cast<std::size_t>(in.gcount()));
    return text;
}

// A variable set to nothing counts as unset, as the XDG rules ask.
std::string environmentOr(const char* name, const std::string& otherwise) {
    const char* value = std::getenv(name);
    return value && *value ? std::string(value) : otherwise;
}

// The rc.xml openbox reads: the one it names on the root, else the first
// of the XDG configuration folders that holds one.
std::string openboxConfig(const XConnection& x) {
    const std::string named = x.text(x.root(), x.atom("_OB_CONFIG_FILE"), x.atom("UTF8_STRING"));
    if (!named.empty())
        if (std::string text = fileText(named); !text.empty()) return text;
    const char* home = std::getenv("HOME");
    std::vector<std::string> folders{environmentOr("XDG_CONFIG_HOME", std::string(home ? home : "") + "/.config")};
    const std::string dirs = environmentOr("XDG_CONFIG_DIRS", "/etc/xdg");
    // Splits at colons and skips empty entries: "/a::/b" gives "/a" and "/b". With no colon left,
    // find's npos is clamped to the size, so the last entry is taken whole and the next `from`
    // lies past the end, ending the loop.
    for (std::size_t from = 0; from <= dirs.size();) {
        const auto colon = std::min(dirs.find(':', from), dirs.size());
        if (colon > from) folders.push_back(dirs.substr(from, colon - from));
        from = colon + 1;
    }
    // The user's folder was put in first, so its file wins over the system-wide ones.
    for (const auto& folder : folders)
        if (std::string text = fileText(folder + "/openbox/rc.xml"); !text.empty()) return text;
    return {};
}

// `parent` stays unset when the query failed, for instance because the window is gone; the root
// itself answers with a parent of XCB_WINDOW_NONE. buttonBox stops on either.
struct Children {
    std::optional<xcb_window_t> parent;
    std::vector<xcb_window_t> kids;
};

Children treeOf(xcb_connection_t* c, xcb_window_t w) {
    Children out;
    auto* reply = xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr);
    if (!reply) return out;
    out.parent = reply->parent;
    const xcb_window_t* kids = xcb_query_tree_children(reply);
    // The ids lie inside the reply, so they are copied out before it is freed.
    out.kids.assign(kids, kids + xcb_query_tree_children_length(reply));
    std::free(reply);
    return out;
}

// The mapped child windows of `w` with their boxes relative to it.
std::vector<PixelBox> mappedChildren(xcb_connection_t* c, xcb_window_t w,
                                     std::vector<xcb_window_t>* windows = nullptr) {
    const auto tree = treeOf(c, w);
    std::vector<xcb_get_window_attributes_cookie_t> states;
    std::vector<xcb_get_geometry_cookie_t> places;
    // All requests go out before the first reply is awaited, so a frame with many children costs
    // about one round trip rather than two for each child.
    for (auto k : tree.kids) {
        states.push_back(xcb_get_window_attributes(c, k));
        places.push_back(xcb_get_geometry(c, k));
    }
    std::vector<PixelBox> out;
    for (std::size_t i = 0; i < tree.kids.size(); ++i) {
        auto* state = xcb_get_window_attributes_reply(c, states[i], nullptr);
        auto* place = xcb_get_geometry_reply(c, places[i], nullptr);
        // A child destroyed since the tree was read gives null replies and is left out. `windows`
        // grows only along with `out`, so the same index means the same child in both; buttonBox
        // relies on that.
        if (state && place && state->map_state == XCB_MAP_STATE_VIEWABLE) {
            out.push_back({place->x, place->y, place->width, place->height});
            if (windows) windows->push_back(tree.kids[i]);
        }
        std::free(state);
        std::free(place);
    }
    return out;
}

}  // namespace

// Gives the layout's letters in upper case, without unknown or repeated ones: "nlxiic" becomes
// "NLIC". Null means there is no complete element, and the caller then uses defaultLayout; an
// element that is there but empty gives an empty string, which is not replaced.
std::optional<std::string> openboxTitleLayout(std::string_view rcXml) {
    constexpr std::string_view open = "<titleLayout>", close = "</titleLayout>";
    const auto start = rcXml.find(open);
    if (start == std::string_view::npos) return std::nullopt;
    const auto from = start + open.size();
    const auto end = rcXml.find(close, from);
    if (end == std::string_view::npos) return std::nullopt;
    std::string letters;
    for (char c : rcXml.substr(from, end - from)) {
        const char upper = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
        // Openbox's letters, each once.
        if (std::string_view("NDSLIMC").find(upper) != std::string_view::npos &&
            letters.find(upper) == std::string::npos)
            letters.push_back(upper);
    }
    return letters;
}

// Pairs layout letters with boxes, using the label as the anchor because it is taken to be the
// widest piece. The letters before it and those after it are matched separately, each side only if
// its count of pieces fits, so an odd piece on one side does not shift the buttons on the other.
// Layout "NLIMC" with N missing on screen leaves four pieces, the widest first: the left side is
// skipped, while I, M and C still get the three boxes after the label.
std::map<char, PixelBox> titlePieces(std::string_view layout, std::string_view drawn,
                                     std::span<const PixelBox> pieces) {
    std::map<char, PixelBox> out;
    std::string shown;
    // Keeps the layout's order but drops letters whose button this window does not have; without
    // this the counts below would not fit.
    for (char c : layout)
        if (drawn.find(c) != std::string_view::npos) shown.push_back(c);
    const auto label = shown.find('L');
    if (label == std::string::npos || pieces.empty()) return out;
    std::vector<PixelBox> sorted(pieces.begin(), pieces.end());
    std::sort(sorted.begin(), sorted.end(), [](const PixelBox& a, const PixelBox& b) { return a.x < b.x; });
    const auto widest = static_cast<std::size_t>(
        std::max_element(sorted.begin(), sorted.end(),
                         [](const PixelBox& a, const PixelBox& b) { return a.width < b.width; }) -
        sorted.begin());
    if (widest == label) {
        for (std::size_t i = 0; i < label; ++i) out[shown[i]] = sorted[i];
    }
    // For "NLIMC" with all letters drawn, the label is at 1 and `after` is 5 - 1 - 1 = 3. Five
    // pieces with the widest at index 1 also leave 3, so I, M and C take indices 2, 3 and 4.
    const std::size_t after = shown.size() - label - 1;
    if (sorted.size() - widest - 1 == after)
        for (std::size_t i = 0; i < after; ++i) out[shown[label + 1 + i]] = sorted[widest + 1 + i];
    out['L'] = sorted[widest];
    return out;
}

// Filled by position from the name list in the constructor: the fields here, the names there and
// the indices must keep one order. A swapped pair still compiles, as all have the same type.
struct XTitleBar::Atoms {
    xcb_atom_t allowed, extents, state, hidden, fullScreen, close, changeState, active, moveResize, actionClose,
        actionMinimize, actionMaximizeH, actionMaximizeV, actionFullScreen, actionShade, actionDesktop, maximizedV,
        maximizedH;
};

std::shared_ptr<XTitleBar> XTitleBar::open(const std::optional<std::string>& display) {
    auto x = XConnection::open(display);
    if (!x) return nullptr;
    return std::shared_ptr<XTitleBar>(new XTitleBar(std::move(x)));
}

XTitleBar::XTitleBar(std::unique_ptr<XConnection> x) : x_(std::move(x)) {
    constexpr std::string_view names[] = {"_NET_WM_ALLOWED_ACTIONS",
                                          "_NET_FRAME_EXTENTS",
                                          "_NET_WM_STATE",
                                          "_NET_WM_STATE_HIDDEN",
                                          "_NET_WM_STATE_FULLSCREEN",
                                          "_NET_CLOSE_WINDOW",
                                          "WM_CHANGE_STATE",
                                          "_NET_ACTIVE_WINDOW",
                                          "_NET_MOVERESIZE_WINDOW",
                                          "_NET_WM_ACTION_CLOSE",
                                          "_NET_WM_ACTION_MINIMIZE",
                                          "_NET_WM_ACTION_MAXIMIZE_HORZ",
                                          "_NET_WM_ACTION_MAXIMIZE_VERT",
                                          "_NET_WM_ACTION_FULLSCREEN",
                                          "_NET_WM_ACTION_SHADE",
                                          "_NET_WM_ACTION_CHANGE_DESKTOP",
                                          "_NET_WM_STATE_MAXIMIZED_VERT",
                                          "_NET_WM_STATE_MAXIMIZED_HORZ"};
    const auto a = x_->atoms(names);
    atoms_ = std::make_unique<Atoms>(Atoms{a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11],
                                           a[12], a[13], a[14], a[15], a[16], a[17]});
}

// Defined here, where Atoms is a complete type, because destroying the unique_ptr to it needs
// that.
XTitleBar::~XTitleBar() = default;

// Takes the lock; methods that already hold it, and the conditions they pass to waitFor, call
// factsLocked instead.
std::optional<TitleBarFacts> XTitleBar::facts(std::uint32_t window) {
    std::lock_guard guard(lock_);
    return factsLocked(window);
}

std::optional<TitleBarFacts> XTitleBar::factsLocked(std::uint32_t window) {
    xcb_connection_t* c = x_->get();
    // The client's own geometry is relative to its parent, which is the frame once a window
    // manager has reparented it. Translating its corner to the root gives the global position
    // either way.
    auto place = xcb_translate_coordinates(c, window, x_->root(), 0, 0);
    auto size = xcb_get_geometry(c, window);
    auto* at = xcb_translate_coordinates_reply(c, place, nullptr);
    auto* geometry = xcb_get_geometry_reply(c, size, nullptr);
    std::optional<TitleBarFacts> out;
    if (at && geometry) {
        out.emplace();
        out->client = {at->dst_x, at->dst_y, geometry->width, geometry->height};
    }
    std::free(at);
    std::free(geometry);
    // Null tells callers that the window could not be read, usually because it is gone.
    if (!out) return out;
    const auto allowed = x_->cardinals(window, atoms_->allowed, XCB_ATOM_ATOM);
    const auto states = x_->cardinals(window, atoms_->state, XCB_ATOM_ATOM);
    // The four extents come as left, right, top, bottom, hence index 2 for the top.
    const auto extents = x_->cardinals(window, atoms_->extents, XCB_ATOM_CARDINAL);
    auto has = [](const std::vector<std::uint32_t>& list, xcb_atom_t a) {
        // An atom that is None stands for a name the server does not know, so it must not match a
        // None entry in the list.
        return a != XCB_ATOM_NONE && std::find(list.begin(), list.end(), a) != list.end();
    };
    out->minimized = has(states, atoms_->hidden);
    out->fullScreen = has(states, atoms_->fullScreen);
    // Maximized along one axis only does not count as zoomed.
    out->zoomed = has(states, atoms_->maximizedV) && has(states, atoms_->maximizedH);
    out->canFullScreen = has(allowed, atoms_->actionFullScreen);
    out->canMinimize = has(allowed, atoms_->actionMinimize);
    // A title bar is drawn above the client: the top extent.
    const bool titled = extents.size() == 4 && extents[2] > 0 && !out->fullScreen;
    if (titled) {
        if (has(allowed, atoms_->actionClose)) out->buttons.push_back(TitleButton::close);
        if (has(allowed, atoms_->actionMinimize)) out->buttons.push_back(TitleButton::minimize);
        if (has(allowed, atoms_->actionMaximizeH) && has(allowed, atoms_->actionMaximizeV))
            out->buttons.push_back(TitleButton::zoom);
    }
    return out;
}

// Gives the button's box in root coordinates, or null when the window has no such button, the
// window manager is not Openbox, or the pieces cannot be matched to the layout.
std::optional<PixelBox> XTitleBar::buttonBox(std::uint32_t window, TitleButton button) {
    std::lock_guard guard(lock_);
    const auto f = factsLocked(window);
    if (!f || std::find(f->buttons.begin(), f->buttons.end(), button) == f->buttons.end()) return std::nullopt;
    if (x_->windowManagerName() != "Openbox") return std::nullopt;
    xcb_connection_t* c = x_->get();
    // Openbox's frame is the root's child above the client.
    xcb_window_t frame = window;
    // Climbs from the client until the parent is the root; `frame` is then the top-level window
    // that holds the client.
    for (int step = 0; step < 8; ++step) {
        const auto up = treeOf(c, frame);
        if (!up.parent || *up.parent == XCB_WINDOW_NONE) return std::nullopt;
        if (*up.parent == x_->root()) break;
        frame = *up.parent;
    }
    // The client is itself a child of the root, so nothing is drawn around it.
    if (frame == window) return std::nullopt;
    auto frameAt = xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, frame, x_->root(), 0, 0), nullptr);
    if (!frameAt) return std::nullopt;
    const PixelBox origin{frameAt->dst_x, frameAt->dst_y, 0, 0};
    std::free(frameAt);
    // Its title bar: the mapped child above the client, as wide as it, holding pieces of its own.
    std::vector<xcb_window_t> kids;
    const auto boxes = mappedChildren(c, frame, &kids);
    // Boxes of the frame's children are relative to the frame, so the client's top is made so too:
    // a client at y 124 in a frame at y 100 gives 24, and a bar must end at or above 24.
    const std::int32_t clientTop = f->client.y - origin.y;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const PixelBox& bar = boxes[i];
        if (bar.y + bar.height > clientTop || bar.width < f->client.width) continue;
        // The pieces inside its edges (its grips and handles lie along them).
        std::vector<PixelBox> pieces;
        for (const auto& p : mappedChildren(c, kids[i]))
            if (p.x > 0 && p.y > 0 && p.x + p.width < bar.width && p.y + p.height <= bar.height) pieces.push_back(p);
        if (pieces.empty()) continue;
        // Read again at each call, so an edited rc.xml counts from the next one.
        const std::string layout = openboxTitleLayout(openboxConfig(*x_)).value_or(std::string(defaultLayout));
        // The icon and the label are assumed to be shown; the other letters follow from what the
        // window allows. An icon that is missing after all only spoils the match left of the
        // label.
        std::string drawn = "NL";
        for (auto b : f->buttons) drawn.push_back(letterOf(b));
        const auto allowed = x_->cardinals(window, atoms_->allowed, XCB_ATOM_ATOM);
        if (std::find(allowed.begin(), allowed.end(), atoms_->actionShade) != allowed.end()) drawn.push_back('S');
        if (std::find(allowed.begin(), allowed.end(), atoms_->actionDesktop) != allowed.end()) drawn.push_back('D');
        const auto placed = titlePieces(layout, drawn, pieces);
        const auto found = placed.find(letterOf(button));
        if (found == placed.end()) return std::nullopt;
        // Adds three nested offsets: a frame at x 100, a bar at 1 in it and a piece at 300 in the
        // bar give 401.
        return PixelBox{origin.x + bar.x + found->second.x, origin.y + bar.y + found->second.y, found->second.width,
                        found->second.height};
    }
    return std::nullopt;
}

// Shares the connection with the other methods, and so their lock.
std::optional<DisplayLayout> XTitleBar::layout() {
    std::lock_guard guard(lock_);
    return readDisplayLayout(*x_);
}

// Window managers listen for these requests on the root through the substructure masks; `window`
// only names the subject. The flush sends the message now instead of leaving it in xcb's output
// buffer.
void XTitleBar::send(std::uint32_t window, std::uint32_t type, std::span<const std::uint32_t> data) {
    x_->sendMessage(x_->root(), XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT, window, type,
                    data);
    xcb_flush(x_->get());
}

// Looks before it checks the time, so a bound of zero still gets one look and a result that is
// already there costs no sleep. The caller holds lock_, so `done` must use only calls that do not
// take it. A lost connection ends the wait early.
template <class Done>
bool XTitleBar::waitFor(std::chrono::milliseconds bound, Done done) {
    const auto until = std::chrono::steady_clock::now() + bound;
    for (;;) {
        if (done()) return true;
        if (!x_->usable() || std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(pollEvery);
    }
}

bool XTitleBar::close(std::uint32_t window, std::chrono::milliseconds bound) {
    std::lock_guard guard(lock_);
    if (atoms_->close == XCB_ATOM_NONE || !x_->exists(window)) return false;
    const std::uint32_t data[] = {XCB_CURRENT_TIME, fromPager};
    send(window, atoms_->close, data);
    // The server may give the id to a new window later, which must not inherit this one's
    // remembered place.
    shownAt_.erase(window);
    // Closed once the client window is gone or no longer shown.
    return waitFor(bound, [&] { return !viewable(window); });
}

// True once the window is seen in the asked state within the bound; when showing, also only once
// it is back at its remembered place, if there is one.
bool XTitleBar::setMinimized(std::uint32_t window, bool minimized, std::chrono::milliseconds bound) {
    std::lock_guard guard(lock_);
    const auto before = factsLocked(window);
    if (!before) return false;
    if (minimized) {
        // Only a window still showing is remembered, so minimizing twice does not overwrite the
        // place saved the first time.
        if (!before->minimized) shownAt_[window] = before->client;
        const std::uint32_t data[] = {iconicState};
        send(window, atoms_->changeState, data);
    } else {
        const std::uint32_t data[] = {fromPager, XCB_CURRENT_TIME, XCB_WINDOW_NONE};
        send(window, atoms_->active, data);
    }
    // Both the state property and the map state must agree, as the window manager changes them in
    // separate steps and one can be seen ahead of the other.
    const bool done = waitFor(bound, [&] {
        auto f = factsLocked(window);
        return f && f->minimized == minimized && viewable(window) != minimized;
    });
    if (!done || minimized) return done;
    // The window manager may show it going to its icon and coming back, and
    // a window shown again before that ends stands where the showing left it:
    // once it stays put, it goes back where it stood.
    auto shown = shownAt_.find(window);
    // Nothing remembered, for example because the window was minimized by other means: it stays
    // where the window manager put it.
    if (shown == shownAt_.end()) return true;
    const PixelBox at = shown->second;
    // Forgotten before the attempts, so a failed return is not tried again by a later call.
    shownAt_.erase(shown);
    // Each wait gets the full bound anew, so the whole call can take about seven times it: one for
    // the showing, then up to three rounds of settling and placing. Success comes only from a
    // settled look at the old place, not from the placing itself.
    for (int tries = 0; tries < 3; ++tries) {
        const auto still = settledClient(window, bound);
        if (!still) return false;
        if (*still == at) return true;
        if (!placeLocked(window, at, bound)) return false;
    }
    return false;
}

// Returns the client's box once it has stopped moving; null if the window cannot be read or is
// still moving at the bound.
std::optional<PixelBox> XTitleBar::settledClient(std::uint32_t window, std::chrono::milliseconds bound) {
    std::optional<PixelBox> last;
    int same = 0;
    const auto until = std::chrono::steady_clock::now() + bound;
    while (std::chrono::steady_clock::now() < until) {
        const auto f = factsLocked(window);
        if (!f) return std::nullopt;
        // Counts looks equal to the one before, and any move starts again at 0. Positions 10, 20,
        // 20, 20, 20, 20 give 0, 0, 1, 2, 3, 4, so the sixth look returns. Rest thus takes at
        // least four sleeps, about 40 ms, and a shorter bound cannot succeed.
        same = last && f->client == *last ? same + 1 : 0;
        last = f->client;
        if (same >= settledLooks) return last;
        std::this_thread::sleep_for(settleEvery);
    }
    return std::nullopt;
}

// A window that no longer exists gives no reply and counts as not shown, which close relies on.
bool XTitleBar::viewable(std::uint32_t window) {
    auto* state = xcb_get_window_attributes_reply(x_->get(), xcb_get_window_attributes(x_->get(), window), nullptr);
    const bool shown = state && state->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(state);
    return shown;
}

bool XTitleBar::setFullScreen(std::uint32_t window, bool fullScreen, std::chrono::milliseconds bound) {
    std::lock_guard guard(lock_);
    const std::uint32_t states[] = {atoms_->fullScreen};
    return setStates(window, states, fullScreen, bound);
}

bool XTitleBar::setZoomed(std::uint32_t window, bool zoomed, std::chrono::milliseconds bound) {
    std::lock_guard guard(lock_);
    // Both axes go in one message, so the window manager handles them as one change.
    const std::uint32_t states[] = {atoms_->maximizedV, atoms_->maximizedH};
    return setStates(window, states, zoomed, bound);
}

// Adds or removes one or two states in a single message; `states` must not be empty, as its first
// entry is read unchecked.
bool XTitleBar::setStates(std::uint32_t window, std::span<const std::uint32_t> states, bool add,
                          std::chrono::milliseconds bound) {
    const auto told = [&] {
        const auto now = x_->cardinals(window, atoms_->state, XCB_ATOM_ATOM);
        // Each state must be present when adding and absent when removing, so a window maximized
        // along one axis satisfies neither.
        return std::all_of(states.begin(), states.end(),
                           [&](std::uint32_t s) { return (std::find(now.begin(), now.end(), s) != now.end()) == add; });
    };
    // Read before the message goes out, as the wait below compares the new box with this one.
    const auto before = factsLocked(window);
    if (!before) return false;
    // Nothing is sent when the states already hold: the client would not move, and the wait below
    // would run to its bound.
    if (told()) return true;
    // Action, first state, second state, source; None fills the second place when there is one
    // state.
    const std::uint32_t data[] = {add ? stateAdd : stateRemove, states[0],
                                  states.size() > 1 ? states[1] : std::uint32_t{XCB_ATOM_NONE}, fromPager};
    send(window, atoms_->state, data);
    // Done once the state is told and the client has been placed anew.
    return waitFor(bound, [&] {
        auto f = factsLocked(window);
        return f && told() && !(f->client == before->client);
    });
}

// Asks for the client to stand at `client` and waits until it matches exactly, so a window manager
// that settles on another size or place makes this return false at the bound.
bool XTitleBar::placeLocked(std::uint32_t window, const PixelBox& client, std::chrono::milliseconds bound) {
    if (!x_->exists(window)) return false;
    // North-west gravity places the frame, whose extents lie around the client.
    const auto extents = x_->cardinals(window, atoms_->extents, XCB_ATOM_CARDINAL);
    // Position is the frame's corner while the size is the client's: a client at (100, 124) with
    // extents 1 left and 24 top is sent as (99, 100). Without extents the two corners are taken to
    // be the same.
    const std::int32_t left = extents.size() == 4 ? static_cast<std::int32_t>(extents[0]) : 0;
    const std::int32_t top = extents.size() == 4 ? static_cast<std::int32_t>(extents[2]) : 0;
    constexpr std::uint32_t northWest = 1, allFour = 0xfu << 8;
    // Gravity sits in the low byte, bits 8 to 11 say that x, y, width and height are all given,
    // and the source starts at bit 12, making 0x2f01. A negative coordinate keeps its bits through
    // the cast, so -1 travels as 0xffffffff.
    const std::uint32_t data[] = {northWest | allFour | (fromPager << 12), static_cast<std::uint32_t>(client.x - left),
                                  static_cast<std::uint32_t>(client.y - top), static_cast<std::uint32_t>(client.width),
                                  static_cast<std::uint32_t>(client.height)};
    send(window, atoms_->moveResize, data);
    return waitFor(bound, [&] {
        auto f = factsLocked(window);
        return f && f->client == client;
    });
}

}  // namespace ToviPlatform::Linux
