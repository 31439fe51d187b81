#pragma once
// Where to press a target and whether it is still the one that was seen.
// Global screen points, origin at the top left of the main display, y down;
// a point lies on a rectangle when x ≤ px < x + w and y ≤ py < y + h.
#include <optional>
#include <vector>

#include "ToviCore/Screen/ScreenGeometry.h"

namespace ToviAct::TargetMath {

using ToviCore::Point;
using ToviCore::Rect;

// An element read again: where it was, where it moved to, or gone.
struct Liveness {
    enum class Kind { same, moved, dead };
    Kind kind = Kind::dead;
    Rect rect;  // the frame to aim at; zero when dead

    static Liveness same(Rect r) { return {Kind::same, r}; }
    static Liveness moved(Rect r) { return {Kind::moved, r}; }
    static Liveness dead() { return {}; }
    bool operator==(const Liveness&) const = default;
};

// Flips between bottom-left and top-left origins; its own inverse.
[[nodiscard]] Rect quartz(const Rect& cocoa, double primaryHeight);
// Within 1 point on every side: same; else kept aim at the old frame when
// it still lies inside the new one (2 points of slack), the overlap when
// the origin moved by at most 2, otherwise the new frame.
[[nodiscard]] Liveness liveness(const Rect& old, const std::optional<Rect>& now);
// The part of `live` inside its window, or `live` when none or no overlap.
[[nodiscard]] Rect visiblePart(const Rect& live, const std::optional<Rect>& window);
// The centre, or the centre of the frame's part on the first display that
// shows some of it when the centre is on none.
[[nodiscard]] Point clickPoint(const Rect& frame, const std::vector<Rect>& displays);
// True for an empty display list (nothing known).
[[nodiscard]] bool isOnDisplay(Point p, const std::vector<Rect>& displays);
// A point in screenshot pixels with one pixel of slack on every side.
[[nodiscard]] bool isInsideImage(Point p, const ToviCore::ScreenMap& map);
// Into the last whole point inside a rectangle of positive size.
[[nodiscard]] Point clamp(Point p, const Rect& r);
[[nodiscard]] std::optional<Rect> intersect(const Rect& a, const Rect& b);
// The point, or its nearest clamp onto a display (the first of equals).
[[nodiscard]] Point clampToDisplays(Point p, const std::vector<Rect>& displays);

}  // namespace ToviAct::TargetMath
