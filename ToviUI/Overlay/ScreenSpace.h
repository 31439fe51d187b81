#pragma once
// The screens the floating panels are placed on. Every rectangle here is in
// global points with the origin at the top-left corner of the primary
// screen, y growing downward (the space of Qt and of the desktop facilities).
// Rules first worked out with y growing upward enter through fromYUp.
#include <span>

#include "ToviPlatform/Desktop/Geometry.h"
#include "ToviPlatform/Desktop/Windows.h"

namespace ToviUI {

using ToviPlatform::Display;
using ToviPlatform::Point;
using ToviPlatform::Rect;
using ToviPlatform::Size;

// A rectangle given with the origin at the bottom-left corner of the primary
// screen and y growing upward, in the top-left space; `primaryHeight` is the
// primary screen's height. A point is a rectangle of no size.
[[nodiscard]] Rect fromYUp(const Rect& yUp, double primaryHeight);
[[nodiscard]] Point fromYUp(Point yUp, double primaryHeight);

// The main display, else the first; none without displays.
[[nodiscard]] const Display* mainDisplay(std::span<const Display> displays);

// `rect` grown by `by` points on every side.
[[nodiscard]] Rect grown(const Rect& rect, double by);

// The first display whose bounds, grown by 1 point, hold `point`.
[[nodiscard]] const Display* displayHolding(std::span<const Display> displays, Point point);

}  // namespace ToviUI
