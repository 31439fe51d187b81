/*
 * Converts change regions from display fractions to whole screenshot pixels, rounding outwards so
 * that no changed pixel is cut off.
 */
#include "ToviCore/Screen/MediaRecords.h"

#include <cmath>

namespace ToviCore {

std::vector<Rect> ScreenChanges::imageRegions(const ScreenMap& map) const {
    const double W = static_cast<double>(map.imageWidth);
    const double H = static_cast<double>(map.imageHeight);
    std::vector<Rect> out;
    out.reserve(regions.size());
    for (const Rect& r : regions) {
        // Sizes are taken from the rounded edges: with W 10, x 0.25 and w 0.5, left is 2, right is
        // 8 and the width 6.
        double left = std::floor(r.x * W);
        double top = std::floor(r.y * H);
        out.push_back(Rect{left, top, std::ceil((r.x + r.w) * W) - left, std::ceil((r.y + r.h) * H) - top});
    }
    return out;
}

}  // namespace ToviCore
