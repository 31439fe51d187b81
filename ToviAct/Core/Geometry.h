#pragma once
// Rectangles and points between the shared vocabulary's form (x, y, w, h)
// and the desktop facilities' (origin and size); the same global points.
#include "ToviCore/Screen/ScreenGeometry.h"
#include "ToviPlatform/Desktop/Geometry.h"

namespace ToviAct {

[[nodiscard]] inline ToviCore::Rect core(const ToviPlatform::Rect& r) {
    return ToviCore::Rect{r.origin.x, r.origin.y, r.size.width, r.size.height};
}
[[nodiscard]] inline ToviCore::Point core(const ToviPlatform::Point& p) { return ToviCore::Point{p.x, p.y}; }
[[nodiscard]] inline ToviPlatform::Point platform(const ToviCore::Point& p) { return ToviPlatform::Point{p.x, p.y}; }

}  // namespace ToviAct
