/*
 * Opens an X connection that hears the root's property changes, then blocks until a given window
 * is the active one or time runs out. The loop reads the property first and sleeps only
 * afterwards, so a change made before the call still counts. Events serve just as a wake-up: the
 * answer comes from reading the property again.
 */
#include "ToviPlatform/Linux/XActiveWait.h"

#include <poll.h>

#include <cerrno>
#include <cstdlib>

#include "ToviPlatform/Linux/XConnection.h"

namespace ToviPlatform::Linux {

std::unique_ptr<XActiveWait> XActiveWait::open(const std::optional<std::string>& display) {
    auto x = XConnection::open(display);
    if (!x) return nullptr;
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(x->get(), x->root(), XCB_CW_EVENT_MASK, &mask);
    auto wait = std::unique_ptr<XActiveWait>(new XActiveWait(std::move(x)));
    // The atom's reply also tells that the server has taken the mask.
    wait->active_ = wait->x_->atom("_NET_ACTIVE_WINDOW");
    return wait;
}

XActiveWait::XActiveWait(std::unique_ptr<XConnection> x) : x_(std::move(x)) {}

XActiveWait::~XActiveWait() = default;

bool XActiveWait::until(xcb_window_t window, std::chrono::milliseconds bound) {
    using Clock = std::chrono::steady_clock;
    if (active_ == XCB_ATOM_NONE) return false;
    xcb_connection_t* c = x_->get();
    const auto deadline = Clock::now() + bound;
    for (;;) {
        const auto now = x_->cardinals(x_->root(), active_, XCB_ATOM_WINDOW);
        if (!now.empty() && now.front() == window) return true;
        // The next change of the root's properties, or the bound.
        bool changed = false;
        while (!changed) {
            // The queue is emptied before sleeping because reading the property's reply can
            // already have pulled events off the socket, where poll would no longer see them.
            while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
                changed = changed || (event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY;
                std::free(event);
            }
            if (changed) break;
            if (xcb_connection_has_error(c)) return false;
            // Recomputed on each pass, so an interrupted poll or an unrelated event does not
            // extend the bound.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) return false;
            pollfd wait{.fd = xcb_get_file_descriptor(c), .events = POLLIN, .revents = 0};
            if (::poll(&wait, 1, static_cast<int>(left)) < 0 && errno != EINTR) return false;
        }
    }
}

}  // namespace ToviPlatform::Linux
