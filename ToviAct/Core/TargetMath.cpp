/*
 * Does the plane geometry behind aiming: it flips frames between origins, judges whether an
 * element read again is still where it was, and picks or clamps points. The functions keep no
 * state and depend only on their arguments. clickPoint and clampToDisplays both go through
 * isOnDisplay, so an empty display list leaves their point uncorrected.
 */
#include "ToviAct/Core/TargetMath.h"

#include <algorithm>
#include <cmath>

#include "ToviCore/Actions/WindowDrop.h"

namespace ToviAct::TargetMath {

namespace {

bool positive(const Rect& r) { return r.w > 0 && r.h > 0; }

}  // namespace

Rect quartz(const Rect& cocoa, double primaryHeight) {
    // With a primary height of 900, y 100 and height 200 give 900 - 300 = 600, and flipping again
    // gives 900 - 800 = 100.
    return Rect{cocoa.x, primaryHeight - (cocoa.y + cocoa.h), cocoa.w, cocoa.h};
}

Liveness liveness(const Rect& old, const std::optional<Rect>& now) {
    // Written as !(x > 0) so that a size that is not a number also counts as dead.
    if (!now || !(now->w > 0) || !(now->h > 0)) return Liveness::dead();
    const Rect& n = *now;
    if (std::fabs(n.x - old.x) <= 1 && std::fabs(n.y - old.y) <= 1 && std::fabs(n.w - old.w) <= 1 &&
        std::fabs(n.h - old.h) <= 1)
        return Liveness::same(old);
    // Without this line an empty old frame lying inside the new one would pass the next test and
    // be returned as the aim.
    if (!positive(old)) return Liveness::moved(n);
    if (old.x >= n.x - 2 && old.y >= n.y - 2 && old.x + old.w <= n.x + n.w + 2 && old.y + old.h <= n.y + n.h + 2)
        return Liveness::moved(old);
    // Reached when the old frame sticks out of the new one, as after shrinking: 100 points wide
    // before and 60 now, at the same origin, leaves the 60 they share.
    if (std::fabs(n.x - old.x) <= 2 && std::fabs(n.y - old.y) <= 2)
        return Liveness::moved(intersect(old, n).value_or(old));
    return Liveness::moved(n);
}

Rect visiblePart(const Rect& live, const std::optional<Rect>& window) {
    if (!window) return live;
    return intersect(live, *window).value_or(live);
}

Point clickPoint(const Rect& frame, const std::vector<Rect>& displays) {
    const Point centre{frame.x + frame.w / 2, frame.y + frame.h / 2};
    if (displays.empty() || isOnDisplay(centre, displays)) return centre;
    for (const Rect& d : displays)
        if (auto part = intersect(frame, d)) return Point{part->x + part->w / 2, part->y + part->h / 2};
    return centre;
}

bool isOnDisplay(Point p, const std::vector<Rect>& displays) {
    if (displays.empty()) return true;
    return std::any_of(displays.begin(), displays.end(), [&](const Rect& d) { return d.contains(p.x, p.y); });
}

bool isInsideImage(Point p, const ToviCore::ScreenMap& map) {
    const double w = static_cast<double>(map.imageWidth), h = static_cast<double>(map.imageHeight);
    return p.x >= -1 && p.y >= -1 && p.x <= w + 1 && p.y <= h + 1;
}

Point clamp(Point p, const Rect& r) {
    if (!positive(r)) return p;
    // The right and bottom edges lie outside a rectangle, hence the 1 taken off: x 0 and width
    // 1440 allow at most 1439.
    return Point{std::min(std::max(p.x, r.x), r.x + r.w - 1), std::min(std::max(p.y, r.y), r.y + r.h - 1)};
}

std::optional<Rect> intersect(const Rect& a, const Rect& b) { return ToviCore::WindowDrop::intersect(a, b); }

Point clampToDisplays(Point p, const std::vector<Rect>& displays) {
    if (isOnDisplay(p, displays)) return p;
    Point best = p;
    double bestDistance = 0;
    bool found = false;
    for (const Rect& d : displays) {
        const Point c = clamp(p, d);
        const double distance = std::hypot(c.x - p.x, c.y - p.y);
        if (!found || distance < bestDistance) {
            best = c;
            bestDistance = distance;
            found = true;
        }
    }
    return best;
}

}  // namespace ToviAct::TargetMath
