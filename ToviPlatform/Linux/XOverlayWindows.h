#pragma once
// The program's own panels that float over the person's apps on the X
// display (the floating bar, its cards, the click marker, the reading
// card): marked for the window manager as above the other windows and
// left out of the taskbar and the pager, and, for a panel that lets clicks
// through, given an empty input shape (XFixes), so every press reaches the
// app under it. Done over the connection the window was made on, so the
// marks reach the server in order with the window's own requests.
#include <cstdint>

struct xcb_connection_t;

namespace ToviPlatform::Linux {

struct OverlayMarks {
    // No click lands on it: an empty input shape.
    bool passesClicks = false;
};

// Marks `window` before it is mapped: its _NET_WM_STATE gains
// _NET_WM_STATE_ABOVE, _NET_WM_STATE_SKIP_TASKBAR and _NET_WM_STATE_SKIP_PAGER
// beside the states it holds; once mapped (the window manager reads the
// state as it maps a window), the same states are asked of the window
// manager as EWMH has a client ask. False when the server refused a mark.
bool markOverlayWindow(xcb_connection_t* connection, std::uint32_t window, bool mapped, OverlayMarks marks);

}  // namespace ToviPlatform::Linux
