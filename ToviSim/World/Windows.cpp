// Windows as the title bar and the window server move them: moved and sized
// with what they hold, minimised, zoomed to the visible frame of their
// display and back, full screen over the whole display and back.
#include <algorithm>

#include "ToviPlatform/Desktop/AXNames.h"
#include "ToviSim/World/World.h"

namespace ToviSim {
namespace {

// Shared area of two rectangles; 0 when they are apart or just touch.
double overlap(const Rect& a, const Rect& b) {
    const double w = std::min(a.maxX(), b.maxX()) - std::max(a.minX(), b.minX());
    const double h = std::min(a.maxY(), b.maxY()) - std::max(a.minY(), b.minY());
    return w > 0 && h > 0 ? w * h : 0;
}

}  // namespace

// The elements' stored frames move by the same offset as the window, since they are kept in screen
// coordinates; a frameless element is passed through to its children. A change of size alone moves
// none of them.
void World::placeWindow(Win& w, Rect frame) {
    const double dx = frame.origin.x - w.frame.origin.x, dy = frame.origin.y - w.frame.origin.y;
    w.frame = frame;
    if (!w.node || (dx == 0 && dy == 0)) return;
    std::function<void(NodeId)> shift = [&](NodeId id) {
        Node* c = node(id);
        if (!c) return;
        if (c->spec.frame) c->spec.frame->origin = {c->spec.frame->origin.x + dx, c->spec.frame->origin.y + dy};
        for (NodeId k : c->children) shift(k);
    };
    for (NodeId k : node(w.node)->children) shift(k);
}

void World::moveWindow(Tx& tx, Win& w, Point origin) {
    placeWindow(w, Rect{origin, w.frame.size});
    if (w.node) notify(tx, w.pid, w.node, AXNotification::windowMoved);
}

void World::resizeWindow(Tx& tx, Win& w, Size size) {
    w.frame.size = size;
    if (w.node) notify(tx, w.pid, w.node, AXNotification::windowResized);
}

void World::minimizeWindow(Tx& tx, Win& w, bool minimized) {
    if (w.minimized == minimized) return;
    w.minimized = minimized;
    // Raising reorders `windows`, so the window is found again by number rather than through `w`.
    const std::uint32_t number = w.number;
    if (w.node)
        notify(tx, w.pid, w.node,
               minimized ? AXNotification::windowMiniaturized : AXNotification::windowDeminiaturized);
    if (!minimized) {
        raiseWindow(tx, *windowByNumber(number));
        return;
    }
    // A minimised window is no longer main or key: the next window of its app is.
    App* a = app(w.pid);
    if (!a || a->mainWindow != number) return;
    a->mainWindow = 0;
    // `windows` runs front to back, so the app's frontmost remaining ordinary window becomes main;
    // with none, mainWindow stays 0.
    for (const Win& other : windows)
        if (other.pid == a->pid && other.open && !other.minimized && other.layer == 0 && other.node) {
            a->mainWindow = other.number;
            break;
        }
    notify(tx, a->pid, a->node, AXNotification::focusedWindowChanged);
    keysFollowKeyWindow(tx, *a);
}

void World::zoomWindow(Tx& tx, Win& w) {
    Rect next = visibleFrameFor(w.frame);
    // A second zoom returns to the frame kept by the first and drops it, so a third zooms again.
    if (w.unzoomedFrame) {
        next = *w.unzoomedFrame;
        w.unzoomedFrame.reset();
    } else {
        w.unzoomedFrame = w.frame;
    }
    moveWindow(tx, w, next.origin);
    resizeWindow(tx, w, next.size);
}

void World::setFullScreen(Tx& tx, Win& w, bool on) {
    if (w.fullScreen == on) return;
    // Read before the next line overwrites windowedFrame, which holds the way back.
    const Rect next = on ? displayFrameFor(w.frame) : w.windowedFrame.value_or(w.frame);
    w.windowedFrame = on ? std::optional(w.frame) : std::nullopt;
    w.fullScreen = on;
    const std::uint32_t number = w.number;
    moveWindow(tx, w, next.origin);
    resizeWindow(tx, w, next.size);
    if (on) raiseWindow(tx, *windowByNumber(number));
}

// True means the press was dealt with here. A button with a "press" behaviour of its own gives
// false, so that behaviour can answer; a disabled button gives true and does nothing.
bool World::pressTitleBarButton(Tx& tx, Node& button) {
    const std::string& subrole = button.spec.subrole;
    if (button.spec.role != AXRoles::button) return false;
    if (subrole != AXSubroles::closeButton && subrole != AXSubroles::minimizeButton &&
        subrole != AXSubroles::zoomButton && subrole != AXSubroles::fullScreenButton)
        return false;
    if (std::any_of(button.spec.behaviours.begin(), button.spec.behaviours.end(),
                    [](const Behaviour& b) { return b.on == "press"; }))
        return false;
    Win* w = windowOfNode(button.id);
    if (!w || !button.spec.enabled) return true;
    if (subrole == AXSubroles::closeButton) {
        closeWindow(tx, *w);
    } else if (subrole == AXSubroles::minimizeButton) {
        minimizeWindow(tx, *w, true);
    } else if (subrole == AXSubroles::zoomButton) {
        zoomWindow(tx, *w);
    } else {
        setFullScreen(tx, *w, !w->fullScreen);
    }
    return true;
}

// Looks at the window element's direct children; 0 when there is no such button.
NodeId World::titleBarButton(const Win& w, std::string_view subrole) const {
    auto it = nodes.find(w.node);
    if (!w.node || it == nodes.end()) return 0;
    for (NodeId c : it->second.children)
        if (auto k = nodes.find(c); k != nodes.end() && k->second.spec.subrole == subrole) return c;
    return 0;
}

Rect World::displayFrameFor(const Rect& frame) const {
    const Display* best = nullptr;
    // Starting below 0 lets the first display win even with no overlap, so a window off every
    // display still gets one; on a tie the earlier display stays. The frame itself comes back when
    // there are no displays.
    double most = -1;
    for (const Display& d : displays)
        if (const double o = overlap(d.bounds, frame); o > most) {
            most = o;
            best = &d;
        }
    return best ? best->bounds : frame;
}

Rect World::visibleFrameFor(const Rect& frame) const {
    // Finds the display again by its bounds to read the area without menu bar and Dock.
    const Rect bounds = displayFrameFor(frame);
    for (const Display& d : displays)
        if (d.bounds == bounds) return d.visibleFrame;
    return frame;
}

}  // namespace ToviSim
