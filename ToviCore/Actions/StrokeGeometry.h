#pragma once
// Point lists of drawn shapes, in screenshot pixels.
#include <cstdint>
#include <vector>

#include "ToviCore/Screen/ScreenGeometry.h"

namespace ToviCore::StrokeGeometry {

inline constexpr double spacing = 4;
inline constexpr std::int64_t minPoints = 48;
inline constexpr std::int64_t maxPoints = 240;
// Accepted shape sizes (closed range).
struct SizeRange {
    double lowerBound;
    double upperBound;
    [[nodiscard]] constexpr bool contains(double v) const { return lowerBound <= v && v <= upperBound; }
};
inline constexpr SizeRange sizes{3, 5000};

// Length of an ellipse (Ramanujan's second approximation); 0 when both radii are 0.
[[nodiscard]] double perimeter(double rx, double ry);
// A closed stroke: 48…240 points starting at the right end, running up first,
// then the first point again.
[[nodiscard]] std::vector<Point> ellipse(Point centre, double rx, double ry);
// Five points around the rectangle with corners a and b, ending where they began.
[[nodiscard]] std::vector<Point> rectangle(Point a, Point b);

}  // namespace ToviCore::StrokeGeometry
