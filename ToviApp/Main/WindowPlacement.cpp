/*
 * Works out by arithmetic alone where two windows, or one, open on a screen's free area, after
 * taking the title bar's room off the top. For a pair it settles the main window's width first,
 * offers the viewer what is left, and falls back to overlapping frames when that is too narrow.
 * Nothing is kept between calls.
 */
#include "ToviApp/Main/WindowPlacement.h"

#include <algorithm>

namespace ToviApp::WindowPlacement {

namespace {

using ToviPlatform::makeRect;

// The size made to fit within `width` × `height`, its shape kept.
ToviPlatform::Size fitted(ToviPlatform::Size size, double width, double height) {
    // An empty size would be divided by below, so it comes back as 0 × 0.
    if (size.width <= 0 || size.height <= 0) return {0, 0};
    // The 1.0 lets a size shrink but not grow: 960 × 600 offered 580 × 868 is scaled by 580/960 to
    // 580 × 362.5.
    const double scale = std::min({1.0, width / size.width, height / size.height});
    return {size.width * scale, size.height * scale};
}

}  // namespace

Frames place(const Ask& ask) {
    const double left = ask.screen.minX(), top = ask.screen.minY() + ask.titleBar;
    const double width = ask.screen.width(), height = std::max(0.0, ask.screen.height() - ask.titleBar);
    const double mainHeight = std::min(ask.main.height, height);
    // The main window gives up width down to its minimum before the viewer goes below its own.
    const double mainWidth =
        std::min({ask.main.width, width, std::max(ask.mainMinimum.width, width - ask.viewer.width)});
    // On a screen 1440 wide, a main window of 1040 with minimum 860 and a viewer of 960 give
    // max(860, 480) = 860, which leaves 580 here.
    const double besideWidth = width - mainWidth;
    // A viewer that asks for less than the minimum needs only its own width.
    if (besideWidth >= std::min(viewerMinimumWidth, ask.viewer.width)) {
        const auto viewer = fitted(ask.viewer, besideWidth, height);
        // The pair centred across the screen.
        const double start = left + (width - mainWidth - viewer.width) / 2;
        return {.main = makeRect(start, top, mainWidth, mainHeight),
                .viewer = makeRect(start + mainWidth, top, viewer.width, viewer.height),
                .sideBySide = true};
    }
    // Here the viewer is fitted to the whole area, and the main window's minimum no longer plays a
    // part.
    const auto viewer = fitted(ask.viewer, width, height);
    return {.main = makeRect(left, top, std::min(ask.main.width, width), mainHeight),
            .viewer = makeRect(left + width - viewer.width, top + height - viewer.height, viewer.width, viewer.height)};
}

ToviPlatform::Rect placeAlone(const Ask& ask) {
    const double top = ask.screen.minY() + ask.titleBar;
    const double height = std::max(0.0, ask.screen.height() - ask.titleBar);
    const double mainWidth = std::min(ask.main.width, ask.screen.width());
    const double mainHeight = std::min(ask.main.height, height);
    return makeRect(ask.screen.minX() + (ask.screen.width() - mainWidth) / 2, top + (height - mainHeight) / 2,
                    mainWidth, mainHeight);
}

}  // namespace ToviApp::WindowPlacement
