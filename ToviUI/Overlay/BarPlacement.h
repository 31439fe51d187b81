#pragma once
// The floating bar's size and place. The bar is kept by its anchor, the
// bottom-right corner of its frame (maximum x, maximum y in the top-left
// space), stored under "ToviBarAnchor" when the person moves the bar.
#include <optional>
#include <span>
#include <string_view>

#include "ToviPlatform/Desktop/Preferences.h"
#include "ToviUI/Overlay/ScreenSpace.h"

namespace ToviUI {

namespace BarLayout {
inline constexpr double plainWidth = 460;
inline constexpr double wideWidth = 560;
inline constexpr double minHeight = 52;
inline constexpr double outerMargin = 10;  // around the bar, part of the size it reports
inline constexpr double messageCorner = 22;

// A message shows only when nothing else holds the bar's status area.
[[nodiscard]] inline bool showsMessage(bool summoned, bool confirmOpen, bool questionOpen, bool hasMessage) {
    return !summoned && !confirmOpen && !questionOpen && hasMessage;
}
// The strip's width; its shape is a rounded rectangle while a message
// shows, else a capsule.
[[nodiscard]] inline double width(bool summoned, bool confirmOpen, bool showsMessage) {
    return summoned || confirmOpen || showsMessage ? wideWidth : plainWidth;
}
// The size the view reports: the strip and its margin on every side.
[[nodiscard]] inline Size reportedSize(double stripWidth, double stripHeight) {
    return {stripWidth + 2 * outerMargin, stripHeight + 2 * outerMargin};
}
}  // namespace BarLayout

namespace BarPlacement {
inline constexpr std::string_view anchorKey = "ToviBarAnchor";
inline constexpr Size initialContentSize{420, 56};
inline constexpr double inset = 8;  // kept inside the visible frame
// Where the bar goes without a display to place it on.
inline constexpr Point anchorWithoutDisplays{830, 120};

// Whether a size the view reports is taken: positive and new.
[[nodiscard]] bool takesSize(Size reported, Size contentSize);
// Right of the middle of the main display (else the first), 60 points above
// the bottom of its visible frame; none without displays.
[[nodiscard]] std::optional<Point> defaultAnchor(std::span<const Display> displays);
// The stored anchor when it is an array of exactly two numbers on one of
// the displays (each grown by 1 point); else none.
[[nodiscard]] std::optional<Point> savedAnchor(const std::optional<ToviPlatform::PlistValue>& stored,
                                               std::span<const Display> displays);
// The value stored for a bar at `frame`.
[[nodiscard]] ToviPlatform::PlistValue anchorValue(const Rect& frame);
// The frame of `size` with its bottom-right corner at `anchor`, kept `inset`
// inside the visible frame of the display holding the anchor (else the
// first display; the right and top limits win); unmoved without displays.
[[nodiscard]] Rect plannedFrame(Point anchor, Size size, std::span<const Display> displays);

// The same through the app's preferences domain.
[[nodiscard]] std::optional<Point> readSavedAnchor(ToviPlatform::Preferences& preferences,
                                                   std::span<const Display> displays);
// False when the preferences refuse the value.
bool storeAnchor(ToviPlatform::Preferences& preferences, const Rect& frame);
}  // namespace BarPlacement

}  // namespace ToviUI
