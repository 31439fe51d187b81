#pragma once
// Waiting for the window manager to take a request to bring a window
// forward: it answers none, it only sets the root's _NET_ACTIVE_WINDOW once
// it has. So an activation answers when the window is in front (the root's
// property change heard, never polled), or when the wait's bound has passed.
#include <xcb/xcb.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace ToviPlatform::Linux {

class XConnection;

// Listens to the root's changes from its making on, so a change between a
// request and the wait is never missed.
class XActiveWait {
public:
    // Null when the display cannot be reached.
    [[nodiscard]] static std::unique_ptr<XActiveWait> open(const std::optional<std::string>& display);
    ~XActiveWait();
    XActiveWait(const XActiveWait&) = delete;
    XActiveWait& operator=(const XActiveWait&) = delete;

    // Whether `window` is the active one within `bound`.
    [[nodiscard]] bool until(xcb_window_t window, std::chrono::milliseconds bound);

private:
    explicit XActiveWait(std::unique_ptr<XConnection> x);
    std::unique_ptr<XConnection> x_;
    xcb_atom_t active_ = XCB_ATOM_NONE;
};

// How long an activation waits for the window manager, at most.
inline constexpr std::chrono::milliseconds activationBound{1000};

}  // namespace ToviPlatform::Linux
