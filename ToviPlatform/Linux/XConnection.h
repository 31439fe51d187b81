#pragma once
// A connection of this process's own to an X display, closed by its end:
// the default screen's root, atoms by name, and the 32-bit properties the
// window manager keeps (EWMH).
#include <xcb/xcb.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ToviPlatform/Linux/XProperties.h"

namespace ToviPlatform::Linux {

class XConnection {
public:
    // The display named, or $DISPLAY; null when it cannot be reached, with
    // the reason in `why`.
    [[nodiscard]] static std::unique_ptr<XConnection> open(const std::optional<std::string>& display,
                                                           std::string* why = nullptr);
    ~XConnection();
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;

    [[nodiscard]] xcb_connection_t* get() const { return connection_; }
    [[nodiscard]] xcb_window_t root() const { return root_; }
    // The default screen (its size, root visual and depth as the connection began).
    [[nodiscard]] const xcb_screen_t& screen() const { return *screen_; }
    // False once the server is gone.
    [[nodiscard]] bool usable() const;
    // The atom of `name`, made when missing; XCB_ATOM_NONE when refused.
    [[nodiscard]] xcb_atom_t atom(std::string_view name) const;
    // The atoms of `names` in one round trip, made when missing (XCB_ATOM_NONE when refused).
    [[nodiscard]] std::vector<xcb_atom_t> atoms(std::span<const std::string_view> names) const;
    struct PropertyAsk {
        xcb_window_t window = XCB_WINDOW_NONE;
        xcb_atom_t property = XCB_ATOM_NONE;
    };
    // The values of several properties of any type, asked together, at most
    // `maxBytes` each; none for one the window lacks (or a window gone).
    [[nodiscard]] std::vector<std::optional<XProperties::Value>> properties(std::span<const PropertyAsk> asks,
                                                                            std::uint32_t maxBytes = 1u << 20) const;
    [[nodiscard]] std::optional<XProperties::Value> property(xcb_window_t window, xcb_atom_t property,
                                                             std::uint32_t maxBytes = 1u << 20) const;
    // The 32-bit values of `window`'s `property` of `type`; empty when it has none.
    [[nodiscard]] std::vector<std::uint32_t> cardinals(xcb_window_t window, xcb_atom_t property, xcb_atom_t type) const;
    // The 8-bit text of `window`'s `property` of `type`; empty when it has none.
    [[nodiscard]] std::string text(xcb_window_t window, xcb_atom_t property, xcb_atom_t type) const;
    // The running window manager's own name ("Openbox"); empty when none says it.
    [[nodiscard]] std::string windowManagerName() const;
    // Whether `window` still exists.
    [[nodiscard]] bool exists(xcb_window_t window) const;
    // A 32-bit client message about `window` of `type` carrying `data` (at
    // most five items), sent to `to` for those hearing `eventMask` there
    // (none: `to`'s own client); not flushed.
    void sendMessage(xcb_window_t to, std::uint32_t eventMask, xcb_window_t window, xcb_atom_t type,
                     std::span<const std::uint32_t> data) const;

private:
    XConnection(xcb_connection_t* connection, const xcb_screen_t* screen)
        : connection_(connection), root_(screen->root), screen_(screen) {}
    xcb_connection_t* connection_;
    xcb_window_t root_;
    const xcb_screen_t* screen_;  // in the connection's setup
};

}  // namespace ToviPlatform::Linux
