/*
 * Computes the point lists for ellipses and rectangles, both closed by ending on their first
 * point. An ellipse gets its number of points from its perimeter, kept within fixed limits.
 */
#include "ToviCore/Actions/StrokeGeometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ToviCore::StrokeGeometry {

double perimeter(double rx, double ry) {
    const double a = std::fabs(rx);
    const double b = std::fabs(ry);
    const double s = a + b;
    // Avoids dividing by zero below; the negated test also catches a NaN sum.
    if (!(s > 0)) return 0;
    const double h = 3 * (a - b) * (a - b) / (s * s);
    return std::numbers::pi * s * (1 + h / (10 + std::sqrt(4 - h)));
}

std::vector<Point> ellipse(Point centre, double rx, double ry) {
    // Radii of 100 give a perimeter of about 628.3 and so 158 steps; radii of 10 give 16, which is
    // raised to 48.
    const double steps = std::ceil(perimeter(rx, ry) / spacing);
    // A perimeter that is not a number (an infinite radius) takes the fewest points.
    const std::int64_t n = steps >= static_cast<double>(maxPoints)  ? maxPoints
                           : steps > static_cast<double>(minPoints) ? static_cast<std::int64_t>(steps)
                                                                    : minPoints;
    std::vector<Point> points;
    points.reserve(static_cast<std::size_t>(n) + 1);
    for (std::int64_t i = 0; i < n; ++i) {
        const double theta = static_cast<double>(i) * 2 * std::numbers::pi / static_cast<double>(n);
        // Subtracting the sine moves up first, because y grows downwards.
        points.push_back(Point{centre.x + rx * std::cos(theta), centre.y - ry * std::sin(theta)});
    }
    // Copying the first point closes the stroke exactly, without rounding.
    points.push_back(points.front());
    return points;
}

std::vector<Point> rectangle(Point a, Point b) {
    const double left = std::min(a.x, b.x), right = std::max(a.x, b.x);
    const double top = std::min(a.y, b.y), bottom = std::max(a.y, b.y);
    return {Point{left, top}, Point{right, top}, Point{right, bottom}, Point{left, bottom}, Point{left, top}};
}

}  // namespace ToviCore::StrokeGeometry
