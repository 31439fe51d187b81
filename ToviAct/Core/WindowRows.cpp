/*
 * Answers questions about the window stack from rows passed in: whether an element's window is
 * covered, where a drop can land, whether an own window is in the way, and whether an app shows a
 * window. Nothing is stored or read from the system here. Rows must be ordered front to back,
 * because the walks take an earlier row to be in front of a later one. TopWindowRule::counts
 * supplies the covers for the drop point, while obstructed makes its own walk with the same
 * opacity and layer limits.
 */
#include "ToviAct/Core/WindowRows.h"

#include <algorithm>
#include <cmath>

#include "ToviCore/Actions/WindowDrop.h"

namespace ToviAct {

using ElementWindowCheck::Row;
using ToviCore::Point;
using ToviCore::Rect;

namespace {

bool holds(const Rect& r, Point p) { return r.x <= p.x && p.x < r.x + r.w && r.y <= p.y && p.y < r.y + r.h; }

// Covers at least 90 % of some display.
bool fillsADisplay(const Rect& frame, const std::vector<Rect>& displays) {
    // Compares areas only, not positions: for a display of 1440 × 900 the threshold is 1,166,400
    // square points.
    const double area = frame.w * frame.h;
    return std::any_of(displays.begin(), displays.end(), [&](const Rect& d) { return area >= 0.9 * d.w * d.h; });
}

}  // namespace

namespace ElementWindowCheck {

// Works from cheap answers to costly ones: no window id gives Unknown, an id not in the rows gives
// OffScreen, and the set of standard windows is asked for only if something of the same app is in
// front.
Decision decide(std::optional<std::uint32_t> elementWindow, std::optional<Point> point, const std::vector<Row>& rows,
                const std::optional<std::set<std::uint32_t>>& standardWindows) {
    if (!elementWindow) return Unknown{};
    const auto own = std::find_if(rows.begin(), rows.end(), [&](const Row& r) { return r.id == *elementWindow; });
    if (own == rows.end()) return OffScreen{};
    if (!own->isNormal()) return OnTop{};
    std::vector<std::uint32_t> inFront;
    // Only normal windows of the same process matter here. Without a point, each such window
    // further forward counts, even if the two do not overlap.
    for (auto it = rows.begin(); it != own; ++it)
        if (it->pid == own->pid && it->isNormal() && (!point || holds(it->bounds, *point))) inFront.push_back(it->id);
    if (inFront.empty()) return OnTop{};
    if (!standardWindows) return NeedsWindows{};
    // Goes front to back, so Behind names the foremost standard window; windows not in the set are
    // passed over.
    for (const auto id : inFront)
        if (standardWindows->count(id)) return Behind{id};
    return OnTop{};
}

}  // namespace ElementWindowCheck

namespace TopWindowRule {

bool counts(std::int32_t pid, std::int64_t layer, double alpha, const Rect& frame, std::int32_t ownPID,
            const std::vector<Rect>& displays, bool passThrough) {
    if (!(alpha > 0) || !layerBelow(layer, 1000) || pid == ownPID || !(frame.w > 0) || !(frame.h > 0)) return false;
    // Being passed through by clicks matters only off layer 0, and only for a window big enough to
    // fill a display; a small one still counts.
    if (layer == 0 || !passThrough) return true;
    return !fillsADisplay(frame, displays);
}

}  // namespace TopWindowRule

namespace WindowDropCheck {

std::optional<Point> point(const Where& where) {
    const auto target = std::find_if(where.rows.begin(), where.rows.end(), [&](const Row& r) {
        // A window id of 0 means the number is unknown; the foremost layer 0 row of the process is
        // taken instead.
        return where.windowID != 0 ? r.id == where.windowID : (r.pid == where.pid && r.layer == 0);
    });
    if (target == where.rows.end()) return std::nullopt;
    // The own and Dock rectangles cover the target wherever they stand in the stack; other windows
    // do so only when listed before it.
    std::vector<Rect> covers = where.own;
    covers.insert(covers.end(), where.dock.begin(), where.dock.end());
    for (auto it = where.rows.begin(); it != target; ++it)
        if (TopWindowRule::counts(it->pid, it->layer, it->alpha, it->bounds, where.screenPID, where.displays,
                                  where.passThrough.count(it->pid)))
            covers.push_back(it->bounds);
    const Rect& b = target->bounds;
    // The top of the window is kept out of the drop area: a height of 300 loses 90, and a height
    // of 600 loses 110 rather than 180.
    const double strip = std::min(0.3 * b.h, 110.0);
    const auto below = ToviCore::WindowDrop::intersect(Rect{b.x, b.y + strip, b.w, b.h - strip}, where.screen);
    if (!below) return std::nullopt;
    const auto part = ToviCore::WindowDrop::largestUncovered(*below, covers);
    // A free part under 40 points on either side gives no drop point.
    if (!part || part->w < 40 || part->h < 40) return std::nullopt;
    return Point{part->x + part->w / 2, part->y + part->h / 2};
}

std::optional<std::string> refusal(const std::optional<Live>& live, const std::optional<std::string>& liveName,
                                   bool onDock, const ToviCore::ScreenWindow& window) {
    const std::string label = "w" + std::to_string(window.number);
    if (onDock) return "the drop point for " + label + " is on the Dock; nothing was dropped";
    // No text means the drop may go ahead. With an unknown window number, any window of the right
    // process on top is enough.
    if (live && live->pid == window.pid && (window.windowID == 0 || window.windowID == live->id)) return std::nullopt;
    const std::string top = live ? liveName.value_or("another app") + "'s window" : std::string("nothing");
    return top + " is on top where " + window.app + "'s window " + label + " was to take the drop; nothing was dropped";
}

}  // namespace WindowDropCheck

namespace OwnWindowObstruction {

bool obstructed(const std::vector<Row>& rows, Point point, std::int32_t ownPID,
                const std::optional<std::vector<Rect>>& ownClickable, const std::vector<Rect>& displays) {
    if (!ownClickable || ownClickable->empty() || rows.empty()) return false;
    const auto near = [](const Rect& a, const Rect& b) {
        return std::abs(a.x - b.x) <= 2 && std::abs(a.y - b.y) <= 2 && std::abs(a.w - b.w) <= 2 &&
               std::abs(a.h - b.h) <= 2;
    };
    // The first row that matters at the point decides. An own window matching none of the
    // clickable frames within 2 points is looked through, and the search goes on below it.
    for (const auto& row : rows) {
        if (!(row.alpha > 0) || !layerBelow(row.layer, 1000) || !holds(row.bounds, point)) continue;
        if (row.pid == ownPID) {
            if (std::any_of(ownClickable->begin(), ownClickable->end(),
                            [&](const Rect& r) { return near(row.bounds, r); }))
                return true;
            continue;
        }
        // A display-filling overlay off layer 0 is looked through too, whereas a full-size window
        // on layer 0 ends the search.
        if (fillsADisplay(row.bounds, displays) && row.layer != 0) continue;  // above 0, unsigned
        return false;
    }
    return false;
}

}  // namespace OwnWindowObstruction

namespace WindowMath {

std::optional<Rect> frame(ToviCore::WindowVerb verb, const Rect& current, const Rect& visible) {
    using V = ToviCore::WindowVerb;
    // Rounding down keeps both halves whole: a width of 1441 gives 720 each, the right one
    // starting at 721 and leaving one point between them.
    const double half = std::floor(visible.w / 2);
    switch (verb) {
        case V::center: {
            // A window larger than the visible area is shrunk to fit before being centred; one 800
            // wide in 1440 starts 320 from the left.
            const double w = std::min(current.w, visible.w), h = std::min(current.h, visible.h);
            return Rect{std::round(visible.x + (visible.w - w) / 2), std::round(visible.y + (visible.h - h) / 2), w, h};
        }
        case V::leftHalf:
            return Rect{visible.x, visible.y, half, visible.h};
        case V::rightHalf:
            return Rect{visible.x + visible.w - half, visible.y, half, visible.h};
        case V::maximize:
            return visible;
        // These verbs have no target frame, so the empty result tells the caller to carry them out
        // in another way.
        case V::minimize:
        case V::zoom:
        case V::fullscreen:
        case V::close:
            return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace WindowMath

namespace ReopenDecision {

bool hasVisibleWindow(std::int32_t pid, const std::vector<Row>& rows) {
    return std::any_of(rows.begin(), rows.end(), [&](const Row& r) {
        return r.pid == pid && r.bounds.w >= 40 && r.bounds.h >= 40 && r.alpha > 0.01 && layerBelow(r.layer, 20);
    });
}

bool shouldReopen(bool isTovi, bool regular, bool visibleWindow, bool finishedLaunching,
                  std::optional<std::int64_t> axWindows) {
    // An unknown window count is not taken for zero: the app is reopened only when the count was
    // read and is exactly 0.
    return !isTovi && regular && finishedLaunching && !visibleWindow && axWindows && *axWindows == 0;
}

}  // namespace ReopenDecision

}  // namespace ToviAct
