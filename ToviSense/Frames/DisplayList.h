#pragma once
// The active displays as perception sees them, and the pixel size of a
// picture of an area.
#include <cstdint>
#include <utility>
#include <vector>

#include "ToviSense/Tree/Displays.h"

namespace ToviSense {

namespace Displays {
// The active displays of the installed desktop, main first; empty when the
// window server gives none.
[[nodiscard]] std::vector<DisplayDesc> all();
}  // namespace Displays

namespace Geometry {
struct PixelSize {
    std::int64_t width = 0;
    std::int64_t height = 0;
    bool operator==(const PixelSize&) const = default;
};
// Points times the backing scale (when above 1), each side at least 1,
// scaled down so the longest side is at most max(maxEdge, 16), each side
// rounded to the nearest even number and at least 2.
[[nodiscard]] PixelSize imageSize(double pointsWidth, double pointsHeight, double scale, std::int64_t maxEdge);
// A picture's size scaled down (never up) so its longest side is at most
// maxEdge (at least 1): sides rounded down, each at least 1.
[[nodiscard]] PixelSize fitted(std::int64_t width, std::int64_t height, std::int64_t maxEdge);
}  // namespace Geometry

}  // namespace ToviSense
