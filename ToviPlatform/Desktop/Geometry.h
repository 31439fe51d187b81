#pragma once
// Points, sizes and rectangles of the desktop: global screen points with the
// origin at the top-left corner of the main display, y growing downward
// (the accessibility and window-server space). Text ranges are counted in
// UTF-16 units, as the accessibility interface counts them.
#include <cmath>
#include <cstdint>
#include <optional>

namespace ToviPlatform {

struct Point {
    double x = 0;
    double y = 0;
    bool operator==(const Point&) const = default;
};

struct Size {
    double width = 0;
    double height = 0;
    bool operator==(const Size&) const = default;
};

struct Rect {
    Point origin;
    Size size;
    bool operator==(const Rect&) const = default;

    [[nodiscard]] double minX() const { return std::fmin(origin.x, origin.x + size.width); }
    [[nodiscard]] double minY() const { return std::fmin(origin.y, origin.y + size.height); }
    [[nodiscard]] double maxX() const { return std::fmax(origin.x, origin.x + size.width); }
    [[nodiscard]] double maxY() const { return std::fmax(origin.y, origin.y + size.height); }
    [[nodiscard]] double width() const { return std::fabs(size.width); }
    [[nodiscard]] double height() const { return std::fabs(size.height); }
    // Half-open: the minimum edges are inside, the maximum edges outside.
    [[nodiscard]] bool contains(Point p) const {
        return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY();
    }
    [[nodiscard]] Point center() const { return {minX() + width() / 2, minY() + height() / 2}; }
};

inline Rect makeRect(double x, double y, double width, double height) { return Rect{{x, y}, {width, height}}; }

// Where two rectangles overlap (none: they do not, or only along an edge).
[[nodiscard]] inline std::optional<Rect> intersection(const Rect& a, const Rect& b) {
    const double x0 = std::fmax(a.minX(), b.minX()), y0 = std::fmax(a.minY(), b.minY());
    const double x1 = std::fmin(a.maxX(), b.maxX()), y1 = std::fmin(a.maxY(), b.maxY());
    if (x1 <= x0 || y1 <= y0) return std::nullopt;
    return makeRect(x0, y0, x1 - x0, y1 - y0);
}

// A run of text: `location` and `length` in UTF-16 units.
struct TextRange {
    std::int64_t location = 0;
    std::int64_t length = 0;
    bool operator==(const TextRange&) const = default;
};

}  // namespace ToviPlatform
