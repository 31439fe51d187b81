/*
 * Turns the desktop's display bounds into origin-and-size frames and works out picture sizes. One
 * rule goes from points to even pixel sizes, the other shrinks a size already in pixels and leaves
 * it alone when it fits.
 */
#include "ToviSense/Frames/DisplayList.h"

#include <algorithm>
#include <cmath>

#include "ToviPlatform/Desktop/Desktop.h"
#include "ToviPlatform/Desktop/Windows.h"

namespace ToviSense {

std::vector<DisplayDesc> Displays::all() {
    const auto& desktop = ToviPlatform::desktop();
    if (!desktop.windowsFacility) return {};
    std::vector<DisplayDesc> out;
    for (const auto& d : desktop.windowsFacility->displays())
        out.push_back({.id = d.id,
                       .frame = {d.bounds.minX(), d.bounds.minY(), d.bounds.maxX() - d.bounds.minX(),
                                 d.bounds.maxY() - d.bounds.minY()},
                       .scale = d.scale});
    return out;
}

Geometry::PixelSize Geometry::imageSize(double pointsWidth, double pointsHeight, double scale, std::int64_t maxEdge) {
    // A NaN or infinite length counts as 0 and so ends up as the smallest side, 2.
    auto finite = [](double v) { return std::isfinite(v) ? v : 0.0; };
    const double factor = finite(scale) > 1 ? scale : 1;
    double w = std::max(1.0, finite(pointsWidth) * factor);
    double h = std::max(1.0, finite(pointsHeight) * factor);
    const double limit = double(std::max<std::int64_t>(maxEdge, 16));
    const double longest = std::max(w, h);
    if (longest > limit) {
        w *= limit / longest;
        h *= limit / longest;
    }
    // For 1500 × 950 points at scale 2 and maxEdge 1000, 3000 × 1900 shrinks to 1000 × 633.3, and
    // the height becomes 634.
    auto even = [](double v) { return std::max<std::int64_t>(2, std::llround(std::round(v / 2) * 2)); };
    return {even(w), even(h)};
}

Geometry::PixelSize Geometry::fitted(std::int64_t width, std::int64_t height, std::int64_t maxEdge) {
    const std::int64_t limit = std::max<std::int64_t>(maxEdge, 1);
    const std::int64_t longest = std::max(width, height);
    if (longest <= limit) return {std::max<std::int64_t>(width, 1), std::max<std::int64_t>(height, 1)};
    const double factor = double(limit) / double(longest);
    auto side = [&](std::int64_t v) {
        if (v == longest) return limit;
        // The 1e-9 keeps a product that should be whole from being floored one too low. 1920 ×
        // 1080 with maxEdge 1000 gives 1000 × 562.
        return std::clamp<std::int64_t>(static_cast<std::int64_t>(std::floor(double(v) * factor + 1e-9)), 1, limit);
    };
    return {side(width), side(height)};
}

}  // namespace ToviSense
