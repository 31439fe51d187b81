#include "ToviSense/Tree/Displays.h"

#include "ToviSense/Tree/TreeGeometry.h"

namespace ToviSense::Geometry {

std::optional<DisplayDesc> display(const ToviCore::Rect& rect, const std::vector<DisplayDesc>& displays) {
    const double cx = Geo::midX(rect), cy = Geo::midY(rect);
    for (const auto& d : displays)
        if (Geo::contains(d.frame, cx, cy)) return d;
    std::optional<DisplayDesc> best;
    double bestArea = 0;
    for (const auto& d : displays) {
        const auto overlap = Geo::intersection(rect, d.frame);
        if (Geo::isEmpty(overlap)) continue;
        const double a = Geo::area(overlap);
        if (!best || a > bestArea) {
            best = d;
            bestArea = a;
        }
    }
    return best;
}

}  // namespace ToviSense::Geometry
