#pragma once
// One window of the window server's list (front to back) as the pure
// window rules read it. Bounds are global points with the origin at the
// top left, as the window server gives them.
#include <cstdint>

#include "ToviCore/Screen/ScreenGeometry.h"

namespace ToviAct::ElementWindowCheck {

struct Row {
    std::int32_t pid = 0;
    std::uint32_t id = 0;    // window number
    std::int64_t layer = 0;  // 0: the normal layer
    ToviCore::Rect bounds;
    double alpha = 1;
    bool operator==(const Row&) const = default;

    // An ordinary window: normal layer, visible, at least 40 × 40 points.
    [[nodiscard]] bool isNormal() const { return layer == 0 && alpha > 0.01 && bounds.w >= 40 && bounds.h >= 40; }
};

}  // namespace ToviAct::ElementWindowCheck
