/*
 * Converts between the bar's frame and its anchor, and moves the anchor in and out of the
 * preferences. Reading goes through savedAnchor, which yields nothing for a malformed or
 * off-screen value, so a caller can turn to defaultAnchor instead. plannedFrame accepts an anchor
 * from either source and clamps only the frame. storeAnchor then records the corner of the frame
 * it is given, which may differ from the anchor asked for.
 */
#include "ToviUI/Overlay/BarPlacement.h"

#include <algorithm>

namespace ToviUI::BarPlacement {

using ToviPlatform::PlistArray;
using ToviPlatform::PlistValue;

bool takesSize(Size reported, Size contentSize) {
    return reported.width > 0 && reported.height > 0 && reported != contentSize;
}

std::optional<Point> defaultAnchor(std::span<const Display> displays) {
    const Display* display = mainDisplay(displays);
    if (!display) return std::nullopt;
    return Point{display->bounds.center().x + 230, display->visibleFrame.maxY() - 60};
}

std::optional<Point> savedAnchor(const std::optional<PlistValue>& stored, std::span<const Display> displays) {
    const PlistArray* array = stored ? stored->as<PlistArray>() : nullptr;
    // The length test must come first, since both elements are indexed right after it.
    if (!array || array->size() != 2) return std::nullopt;
    const auto x = (*array)[0].number(), y = (*array)[1].number();
    if (!x || !y) return std::nullopt;
    const Point anchor{*x, *y};
    if (!displayHolding(displays, anchor)) return std::nullopt;
    return anchor;
}

PlistValue anchorValue(const Rect& frame) { return PlistArray{PlistValue(frame.maxX()), PlistValue(frame.maxY())}; }

Rect plannedFrame(Point anchor, Size size, std::span<const Display> displays) {
    auto frame = ToviPlatform::makeRect(anchor.x - size.width, anchor.y - size.height, size.width, size.height);
    const Display* display = displayHolding(displays, anchor);
    if (!display && !displays.empty()) display = &displays.front();
    if (!display) return frame;
    const Rect& v = display->visibleFrame;
    // The outer call decides when both limits cannot hold. With a 300 wide display at x 0 and a
    // 420 wide bar, the left limit gives 8 and the right one then gives -128. The next line nests
    // the calls the other way round, so there the top limit is applied last.
    frame.origin.x = std::min(std::max(frame.origin.x, v.minX() + inset), v.maxX() - size.width - inset);
    frame.origin.y = std::max(std::min(frame.origin.y, v.maxY() - size.height - inset), v.minY() + inset);
    return frame;
}

std::optional<Point> readSavedAnchor(ToviPlatform::Preferences& preferences, std::span<const Display> displays) {
    return savedAnchor(preferences.copyValue(anchorKey, ToviPlatform::PreferencesDomain::lanternfly), displays);
}

bool storeAnchor(ToviPlatform::Preferences& preferences, const Rect& frame) {
    return preferences.setValue(anchorKey, anchorValue(frame), ToviPlatform::PreferencesDomain::lanternfly);
}

}  // namespace ToviUI::BarPlacement
