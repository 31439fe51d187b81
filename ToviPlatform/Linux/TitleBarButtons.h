#pragma once
// A window's controls that the window manager draws outside the app's tree,
// served over EWMH (XTitleBar.h) for the windows of another accessibility
// facility: AXCloseButton, AXMinimizeButton and AXZoomButton, elements of
// their own whose presses close, minimise and zoom the window; and the
// window's AXMinimized and AXFullScreen, read and set through the window
// manager. Zooming maximises the window both ways, as the window manager's
// own maximise button does (its title bar stays on the screen, so its frame,
// the client window, lies within the visible frame below it), and zooming
// again gives back the frame the window manager kept.
// Every other call is the inner facility's.
#include <memory>
#include <optional>
#include <string>

#include "ToviPlatform/Desktop/Accessibility.h"

namespace ToviPlatform::Linux {

// `inner`'s windows with their controls on the X display named, or $DISPLAY.
[[nodiscard]] std::shared_ptr<Accessibility> withTitleBarButtons(std::shared_ptr<Accessibility> inner,
                                                                 std::optional<std::string> display);

}  // namespace ToviPlatform::Linux
