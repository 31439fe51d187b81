// Scrolling as a Mac scroll view does it: a scroll area (or a web area
// outside one) shows a window on its content, which reaches as far as its
// children do (a text view that is its document grows to its lines, wrapped
// as they are painted). Wheel
// events move the content by lines or by points; the scroll bars, overlaying
// the content as a Mac's overlay scrollers do, follow and can be set; and
// AXScrollToVisible brings an element into view. Frames, hit tests and the
// visible children follow the content.
#include <algorithm>

#include "ToviPlatform/Desktop/AXNames.h"
#include "ToviSim/World/World.h"

namespace ToviSim {
namespace {

// The points one line of a line-unit wheel event scrolls.
constexpr double lineScroll = 16;
// How thick a scroll bar is, and the shortest its knob gets.
constexpr double barThickness = 15, shortestKnob = 18;

// The move along one axis that brings [lo, hi) inside [clipLo, clipHi), its start first.
double intoView(double lo, double hi, double clipLo, double clipHi) {
    if (lo < clipLo) return lo - clipLo;
    if (hi > clipHi) return std::min(hi - clipHi, lo - clipLo);
    return 0;
}

}  // namespace

bool World::scrolls(const Node& n) const {
    if (n.spec.role == AXRoles::scrollArea) return true;
    if (n.spec.role != AXRoles::webArea) return false;
    for (auto it = nodes.find(n.parent); it != nodes.end(); it = nodes.find(it->second.parent))
        if (it->second.spec.role == AXRoles::scrollArea) return false;
    return true;
}

std::optional<Rect> World::layoutFrame(const Node& n) const {
    if (!n.spec.frame) return std::nullopt;
    Rect r = *n.spec.frame;
    r.origin.y += n.rowShift;  // outline rows close up over the rows folded away above them
    // The document of a scroll area, a text view, is as tall as its text.
    if (n.spec.role == AXRoles::textArea)
        if (auto p = nodes.find(n.parent); p != nodes.end() && p->second.spec.role == AXRoles::scrollArea)
            r.size.height = std::max(r.height(), 2 * TextLayout::topInset +
                                                     TextLayout::lineHeight * static_cast<double>(viewLines(n).size()));
    return r;
}

Point World::scrollLimit(const Node& area) const {
    const auto own = layoutFrame(area);
    if (!own || !scrolls(area)) return {};
    double right = own->maxX(), bottom = own->maxY();
    // What lies inside, down to any area that scrolls on its own.
    std::function<void(const Node&)> reach = [&](const Node& n) {
        for (NodeId c : n.children) {
            auto it = nodes.find(c);
            if (it == nodes.end() || it->second.spec.hidden || it->second.scrollBar != Axis::none) continue;
            if (auto f = layoutFrame(it->second)) {
                right = std::max(right, f->maxX());
                bottom = std::max(bottom, f->maxY());
            }
            if (!scrolls(it->second)) reach(it->second);
        }
    };
    reach(area);
    return {right - own->maxX(), bottom - own->maxY()};
}

bool World::scrollBy(Tx& tx, Node& area, Point by) {
    const Point limit = scrollLimit(area);
    const Point next{std::clamp(area.scrolled.x + by.x, 0.0, limit.x),
                     std::clamp(area.scrolled.y + by.y, 0.0, limit.y)};
    if (next == area.scrolled) return false;
    const bool across = next.x != area.scrolled.x, down = next.y != area.scrolled.y;
    area.scrolled = next;
    if (next == Point{}) {
        scrolledAreas.erase(area.id);
    } else {
        scrolledAreas.insert(area.id);
    }
    notify(tx, area.pid, area.id, AXNotification::valueChanged);
    if (NodeId bar = down ? barOf(area, Axis::vertical) : 0) notify(tx, area.pid, bar, AXNotification::valueChanged);
    if (NodeId bar = across ? barOf(area, Axis::horizontal) : 0)
        notify(tx, area.pid, bar, AXNotification::valueChanged);
    return true;
}

bool World::keepScrollsWithinContent() {
    bool moved = false;
    for (auto it = scrolledAreas.begin(); it != scrolledAreas.end();) {
        Node* area = node(*it);
        if (!area) {
            it = scrolledAreas.erase(it);
            continue;
        }
        const Point limit = scrollLimit(*area);
        const Point within{std::min(area->scrolled.x, limit.x), std::min(area->scrolled.y, limit.y)};
        moved = moved || !(within == area->scrolled);
        area->scrolled = within;
        it = area->scrolled == Point{} ? scrolledAreas.erase(it) : std::next(it);
    }
    return moved;
}

void World::scrollWheel(Tx& tx, const Event& event, std::optional<pid_t32> pid) {
    // A trackpad's events move by points, a wheel's by lines; up and left are positive.
    Point by;
    if (event.integerField(EventField::scrollWheelEventIsContinuous) != 0) {
        by = {-event.doubleField(EventField::scrollWheelEventPointDeltaAxis2),
              -event.doubleField(EventField::scrollWheelEventPointDeltaAxis1)};
    } else {
        by = {-static_cast<double>(event.integerField(EventField::scrollWheelEventDeltaAxis2)) * lineScroll,
              -static_cast<double>(event.integerField(EventField::scrollWheelEventDeltaAxis1)) * lineScroll};
    }
    if (by == Point{}) return;
    const auto preferred =
        static_cast<std::uint32_t>(event.integerField(EventField::mouseEventWindowUnderMousePointer));
    const NodeId hit = hitTest(pid ? event.location : cursor, pid, preferred);
    // The innermost area under the pointer that can move along the event.
    for (Node* n = node(hit); n; n = node(n->parent)) {
        if (!scrolls(*n)) continue;
        const Point limit = scrollLimit(*n);
        if ((by.x != 0 && limit.x > 0) || (by.y != 0 && limit.y > 0)) {
            scrollBy(tx, *n, by);
            return;
        }
    }
}

void World::scrollToVisible(Tx& tx, const Node& n) {
    auto target = frameOf(n);
    if (!target) return;
    Rect t = *target;
    for (Node* p = node(n.parent); p; p = node(p->parent)) {
        if (!scrolls(*p)) continue;
        auto clip = frameOf(*p);
        if (!clip) continue;
        const Point before = p->scrolled;
        scrollBy(tx, *p,
                 {intoView(t.minX(), t.maxX(), clip->minX(), clip->maxX()),
                  intoView(t.minY(), t.maxY(), clip->minY(), clip->maxY())});
        t.origin.x -= p->scrolled.x - before.x;
        t.origin.y -= p->scrolled.y - before.y;
    }
}

bool World::barShown(const Node& n) const {
    if (n.knob) {
        auto bar = nodes.find(n.parent);
        return bar != nodes.end() && barShown(bar->second);
    }
    if (n.scrollBar == Axis::none) return true;
    auto area = nodes.find(n.parent);
    if (area == nodes.end()) return false;
    const Point limit = scrollLimit(area->second);
    return (n.scrollBar == Axis::vertical ? limit.y : limit.x) > 0;
}

NodeId World::barOf(const Node& area, Axis axis) const {
    for (NodeId c : area.children)
        if (auto it = nodes.find(c); it != nodes.end() && it->second.scrollBar == axis && barShown(it->second))
            return c;
    return 0;
}

double World::barValue(const Node& bar) const {
    const Node* b = &bar;
    if (bar.knob)
        if (auto it = nodes.find(bar.parent); it != nodes.end()) b = &it->second;
    auto area = nodes.find(b->parent);
    if (area == nodes.end()) return 0;
    const Point limit = scrollLimit(area->second);
    const bool vertical = b->scrollBar == Axis::vertical;
    const double span = vertical ? limit.y : limit.x, at = vertical ? area->second.scrolled.y : area->second.scrolled.x;
    return span > 0 ? std::clamp(at / span, 0.0, 1.0) : 0;
}

void World::setBarValue(Tx& tx, Node& bar, double value) {
    Node* b = bar.knob ? node(bar.parent) : &bar;
    Node* area = b ? node(b->parent) : nullptr;
    if (!area) return;
    const Point limit = scrollLimit(*area);
    const double v = std::clamp(value, 0.0, 1.0);
    if (b->scrollBar == Axis::vertical) {
        scrollBy(tx, *area, {0, v * limit.y - area->scrolled.y});
    } else {
        scrollBy(tx, *area, {v * limit.x - area->scrolled.x, 0});
    }
}

std::optional<Rect> World::scrollPartFrame(const Node& n) const {
    const Node* bar = &n;
    if (n.knob) {
        auto it = nodes.find(n.parent);
        if (it == nodes.end()) return std::nullopt;
        bar = &it->second;
    }
    auto area = nodes.find(bar->parent);
    if (area == nodes.end()) return std::nullopt;
    const auto f = frameOf(area->second);
    if (!f) return std::nullopt;
    const Point limit = scrollLimit(area->second);
    const bool vertical = bar->scrollBar == Axis::vertical;
    // Where both bars show, each stops short of the corner.
    const double corner = (vertical ? limit.x : limit.y) > 0 ? barThickness : 0;
    const Rect track = vertical ? makeRect(f->maxX() - barThickness, f->minY(), barThickness, f->height() - corner)
                                : makeRect(f->minX(), f->maxY() - barThickness, f->width() - corner, barThickness);
    if (!n.knob) return track;
    // The knob: as long as the share of the content that shows, where the value puts it.
    const double length = vertical ? track.height() : track.width();
    const double shown = vertical ? f->height() : f->width();
    const double knob =
        std::min(length, std::max(shortestKnob, length * shown / (shown + (vertical ? limit.y : limit.x))));
    const double at = (length - knob) * barValue(*bar);
    return vertical ? makeRect(track.minX(), track.minY() + at, barThickness, knob)
                    : makeRect(track.minX() + at, track.minY(), knob, barThickness);
}

std::optional<Rect> World::visibleFrame(const Node& n) const {
    auto f = frameOf(n);
    if (!f) return std::nullopt;
    std::optional<Rect> shows = *f;
    for (auto it = nodes.find(n.parent); it != nodes.end() && shows; it = nodes.find(it->second.parent)) {
        const Node& p = it->second;
        if (!p.window && !scrolls(p)) continue;
        if (auto clip = frameOf(p)) shows = intersection(*shows, *clip);
    }
    return shows;
}

void World::addScrollBars(NodeId area) {
    const pid_t32 pid = nodes[area].pid;
    for (Axis axis : {Axis::vertical, Axis::horizontal}) {
        NodeSpec bar = NodeSpec::make(std::string(AXRoles::scrollBar));
        bar.attributes.emplace(
            std::string(AXAttr::orientation),
            std::string(axis == Axis::vertical ? AXOrientations::vertical : AXOrientations::horizontal));
        const NodeId id = addNode(pid, area, bar);
        nodes[id].scrollBar = axis;
        nodes[area].children.push_back(id);
        const NodeId knob = addNode(pid, id, NodeSpec::make(std::string(AXRoles::valueIndicator)));
        nodes[knob].knob = true;
        nodes[id].children.push_back(knob);
    }
}

}  // namespace ToviSim
