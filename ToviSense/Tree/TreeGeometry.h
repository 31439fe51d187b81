#pragma once
// Rectangle arithmetic as the accessibility geometry needs it: sizes read
// as absolute values, a null rectangle for no overlap, an infinite one for
// "no clip".
#include <cmath>
#include <limits>
#include <optional>

#include "ToviCore/Screen/ScreenGeometry.h"

namespace ToviSense::Geo {

using ToviCore::Rect;

inline Rect nullRect() {
    constexpr double inf = std::numeric_limits<double>::infinity();
    return Rect{inf, inf, 0, 0};
}
inline Rect infiniteRect() {
    constexpr double big = std::numeric_limits<double>::max();
    return Rect{-big / 2, -big / 2, big, big};
}
inline bool isNull(const Rect& r) { return std::isinf(r.x) && r.x > 0; }

// Negative sizes turned positive, the origin moved to the minimum corner.
inline Rect standardized(const Rect& r) {
    if (isNull(r)) return r;
    Rect s = r;
    if (s.w < 0) {
        s.x += s.w;
        s.w = -s.w;
    }
    if (s.h < 0) {
        s.y += s.h;
        s.h = -s.h;
    }
    return s;
}
inline double width(const Rect& r) { return std::fabs(r.w); }
inline double height(const Rect& r) { return std::fabs(r.h); }
inline double area(const Rect& r) { return width(r) * height(r); }
inline double minX(const Rect& r) { return standardized(r).x; }
inline double minY(const Rect& r) { return standardized(r).y; }
inline double midX(const Rect& r) { return standardized(r).midX(); }
inline double midY(const Rect& r) { return standardized(r).midY(); }
// Zero (or unreadable) width or height; the null rectangle is empty too.
inline bool isEmpty(const Rect& r) { return isNull(r) || !(width(r) > 0) || !(height(r) > 0); }
inline bool hasPositiveSize(const Rect& r) { return width(r) > 0 && height(r) > 0; }

// The overlap of two rectangles; the null rectangle when they are apart.
inline Rect intersection(const Rect& a, const Rect& b) {
    if (isNull(a) || isNull(b)) return nullRect();
    const Rect p = standardized(a), q = standardized(b);
    const double x0 = std::fmax(p.x, q.x), y0 = std::fmax(p.y, q.y);
    const double x1 = std::fmin(p.x + p.w, q.x + q.w), y1 = std::fmin(p.y + p.h, q.y + q.h);
    if (!(x1 >= x0) || !(y1 >= y0)) return nullRect();
    return Rect{x0, y0, x1 - x0, y1 - y0};
}
// Overlap of positive area: rectangles that only touch do not overlap.
inline bool overlaps(const Rect& a, const Rect& b) { return !isEmpty(intersection(a, b)); }
// The point lies inside (left and top edges included).
inline bool contains(const Rect& r, double x, double y) { return standardized(r).contains(x, y); }

}  // namespace ToviSense::Geo
