#pragma once
// Displays as the window rules see them: an id, a frame in global points
// (the space of window bounds) and a scale.
#include <cstdint>
#include <optional>
#include <vector>

#include "ToviCore/Screen/ScreenGeometry.h"

namespace ToviSense {

struct DisplayDesc {
    std::uint32_t id = 0;
    ToviCore::Rect frame;
    double scale = 1;

    bool operator==(const DisplayDesc&) const = default;
};

namespace Geometry {

// The first display holding the rectangle's centre; else the one with the
// largest non-empty overlap (the first of equals); else none.
std::optional<DisplayDesc> display(const ToviCore::Rect& rect, const std::vector<DisplayDesc>& displays);

}  // namespace Geometry

}  // namespace ToviSense
