/*
 * Converts upward-growing coordinates to the top-left space and answers which display is the main
 * one or holds a point, returning pointers into the caller's span.
 */
#include "ToviUI/Overlay/ScreenSpace.h"

namespace ToviUI {

Rect fromYUp(const Rect& yUp, double primaryHeight) {
    // The upper edge becomes the origin: with a primary height of 900, a rectangle from 25 to 875
    // starts at 25.
    return ToviPlatform::makeRect(yUp.minX(), primaryHeight - yUp.maxY(), yUp.width(), yUp.height());
}

Point fromYUp(Point yUp, double primaryHeight) { return fromYUp(Rect{.origin = yUp}, primaryHeight).origin; }

const Display* mainDisplay(std::span<const Display> displays) {
    for (const auto& display : displays)
        if (display.isMain) return &display;
    return displays.empty() ? nullptr : &displays.front();
}

Rect grown(const Rect& rect, double by) {
    return ToviPlatform::makeRect(rect.minX() - by, rect.minY() - by, rect.width() + 2 * by, rect.height() + 2 * by);
}

const Display* displayHolding(std::span<const Display> displays, Point point) {
    for (const auto& display : displays)
        if (grown(display.bounds, 1).contains(point)) return &display;
    return nullptr;
}

}  // namespace ToviUI
