/*
 * Wraps one xcb connection and turns request and reply pairs into plain values. Opening settles
 * the display name, checks the connection and finds the screen, so an object exists only for a
 * connection that worked at that time. The readers wait for a reply, copy what they need and free
 * reply and error, and a failure comes back as an empty or none value. Callers therefore tell a
 * lost server from a missing property through usable().
 */
#include "ToviPlatform/Linux/XConnection.h"

#include <algorithm>
#include <cstdlib>

namespace ToviPlatform::Linux {

std::unique_ptr<XConnection> XConnection::open(const std::optional<std::string>& display, std::string* why) {
    const char* name = display ? display->c_str() : std::getenv("DISPLAY");
    // An empty name counts as none, whether it came from the caller or the environment; a given
    // but empty `display` does not fall back to $DISPLAY.
    if (!name || !*name) {
        if (why) *why = "no X display is named (DISPLAY is not set)";
        return nullptr;
    }
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(name, &screenNumber);
    // xcb_connect hands back an object even when it fails, so failure shows only in the error
    // state and the object still has to be disconnected.
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        if (why) *why = std::string("the X display ") + name + " cannot be reached";
        return nullptr;
    }
    auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // Steps to the screen the display name chose: for ":0.1" screenNumber is 1 and the iterator
    // moves once. rem reaches 0 when the screens run out.
    for (int i = 0; i < screenNumber && screens.rem; ++i) xcb_screen_next(&screens);
    if (!screens.rem) {
        xcb_disconnect(connection);
        if (why) *why = std::string("the X display ") + name + " has no such screen";
        return nullptr;
    }
    return std::unique_ptr<XConnection>(new XConnection(connection, screens.data));
}

// This also frees the setup data that screen_ points into, so no reference from screen() may
// outlive the object.
XConnection::~XConnection() { xcb_disconnect(connection_); }

bool XConnection::usable() const { return xcb_connection_has_error(connection_) == 0; }

xcb_atom_t XConnection::atom(std::string_view name) const {
    auto cookie = xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(name.size()), name.data());
    xcb_generic_error_t* error = nullptr;
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection_, cookie, &error);
    std::free(error);
    if (!reply) return XCB_ATOM_NONE;
    const xcb_atom_t atom = reply->atom;
    std::free(reply);
    return atom;
}

// The requests all go out before the first reply is awaited, which is what makes it one round
// trip. A refused name still gets its slot, so result i belongs to names[i].
std::vector<xcb_atom_t> XConnection::atoms(std::span<const std::string_view> names) const {
    std::vector<xcb_intern_atom_cookie_t> cookies;
    cookies.reserve(names.size());
    for (const auto name : names)
        cookies.push_back(xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(name.size()), name.data()));
    std::vector<xcb_atom_t> atoms;
    atoms.reserve(names.size());
    for (const auto cookie : cookies) {
        xcb_generic_error_t* error = nullptr;
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection_, cookie, &error);
        std::free(error);
        atoms.push_back(reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE});
        std::free(reply);
    }
    return atoms;
}

// Lengths are asked in 4-byte units, rounded up, and the surplus is cut again: maxBytes 5 asks 2
// units, up to 8 bytes come, 5 are kept. A longer value is cut without notice. The result has one
// entry per ask, in the same order.
std::vector<std::optional<XProperties::Value>> XConnection::properties(std::span<const PropertyAsk> asks,
                                                                       std::uint32_t maxBytes) const {
    std::vector<xcb_get_property_cookie_t> cookies;
    cookies.reserve(asks.size());
    for (const auto& ask : asks)
        cookies.push_back(xcb_get_property(connection_, 0, ask.window, ask.property, XCB_GET_PROPERTY_TYPE_ANY, 0,
                                           (maxBytes + 3) / 4));
    std::vector<std::optional<XProperties::Value>> values;
    values.reserve(asks.size());
    for (const auto cookie : cookies) {
        xcb_generic_error_t* error = nullptr;
        xcb_get_property_reply_t* reply = xcb_get_property_reply(connection_, cookie, &error);
        std::free(error);
        if (!reply || reply->type == XCB_ATOM_NONE) {
            values.emplace_back();
        } else {
            const auto length =
                std::min<std::size_t>(static_cast<std::size_t>(xcb_get_property_value_length(reply)), maxBytes);
            values.emplace_back(XProperties::Value{
                .type = reply->type,
                .format = reply->format,
                .bytes = std::string(static_cast<const char*>(xcb_get_property_value(reply)), length)});
        }
        std::free(reply);
    }
    return values;
}

std::optional<XProperties::Value> XConnection::property(xcb_window_t window, xcb_atom_t property,
                                                        std::uint32_t maxBytes) const {
    const PropertyAsk ask{.window = window, .property = property};
    return std::move(properties(std::span(&ask, 1), maxBytes).front());
}

// At most 64 values are read. A property of another type or format gives an empty result too, so
// its bytes are not taken for numbers.
std::vector<std::uint32_t> XConnection::cardinals(xcb_window_t window, xcb_atom_t property, xcb_atom_t type) const {
    auto cookie = xcb_get_property(connection_, 0, window, property, type, 0, 64);
    xcb_generic_error_t* error = nullptr;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(connection_, cookie, &error);
    std::free(error);
    if (!reply) return {};
    std::vector<std::uint32_t> values;
    if (reply->type == type && reply->format == 32) {
        const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
        values.assign(data, data + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return values;
}

// Reads at most 256 units of 4 bytes, so text past 1024 bytes is cut.
std::string XConnection::text(xcb_window_t window, xcb_atom_t property, xcb_atom_t type) const {
    auto cookie = xcb_get_property(connection_, 0, window, property, type, 0, 256);
    xcb_generic_error_t* error = nullptr;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(connection_, cookie, &error);
    std::free(error);
    if (!reply) return {};
    std::string value;
    if (reply->type == type && reply->format == 8)
        value.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                     static_cast<std::size_t>(xcb_get_property_value_length(reply)));
    std::free(reply);
    return value;
}

std::string XConnection::windowManagerName() const {
    // The manager's check window names it (EWMH).
    const auto check = cardinals(root_, atom("_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW);
    if (check.empty()) return {};
    return text(check.front(), atom("_NET_WM_NAME"), atom("UTF8_STRING"));
}

// Costs a round trip, in which an error instead of a reply means the window is gone; a lost
// connection gives false as well.
bool XConnection::exists(xcb_window_t window) const {
    if (window == XCB_WINDOW_NONE) return false;
    xcb_generic_error_t* error = nullptr;
    xcb_get_window_attributes_reply_t* reply =
        xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, window), &error);
    std::free(error);
    if (!reply) return false;
    std::free(reply);
    return true;
}

void XConnection::sendMessage(xcb_window_t to, std::uint32_t eventMask, xcb_window_t window, xcb_atom_t type,
                              std::span<const std::uint32_t> data) const {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = type;
    // Items not given stay 0 because the message starts zeroed, and items past the fifth are
    // dropped.
    for (std::size_t i = 0; i < data.size() && i < 5; ++i) message.data.data32[i] = data[i];
    xcb_send_event(connection_, 0, to, eventMask, reinterpret_cast<const char*>(&message));
}

}  // namespace ToviPlatform::Linux
