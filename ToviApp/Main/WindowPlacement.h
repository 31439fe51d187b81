#pragma once
// Where the main window and the viewer of the simulated desktop open: both
// on the screen's free area, side by side where they fit (the main window on
// the left, kept at least its minimum size; the viewer beside it, its
// picture's shape kept), else each on the screen on its own, the viewer
// over the main window's lower right. The main window alone (the sign-in
// screen, before any viewer) opens centred on the free area, its frame on
// the screen whatever other windows the window manager would place it by.
#include "ToviPlatform/Desktop/Geometry.h"

namespace ToviApp::WindowPlacement {

struct Ask {
    ToviPlatform::Rect screen;  // the screen's free area
    ToviPlatform::Size main;    // the main window's size as it is made
    ToviPlatform::Size mainMinimum;
    ToviPlatform::Size viewer;  // the viewer's size as it would like to be
    double titleBar = 32;       // room the window manager's frame takes above each window
};

struct Frames {
    ToviPlatform::Rect main;  // each window's content, without the frame
    ToviPlatform::Rect viewer;
    bool sideBySide = false;
};

// The narrowest viewer worth putting beside the main window.
inline constexpr double viewerMinimumWidth = 480;

[[nodiscard]] Frames place(const Ask& ask);
// The main window alone: `ask.viewer` is not read.
[[nodiscard]] ToviPlatform::Rect placeAlone(const Ask& ask);

}  // namespace ToviApp::WindowPlacement
