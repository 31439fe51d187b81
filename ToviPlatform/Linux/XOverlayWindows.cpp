/*
 * Marks a window as an overlay over the connection it is given. It first looks up the state atoms,
 * then takes one of two paths: an unmapped window has its _NET_WM_STATE property rewritten
 * directly, a mapped one has the change asked of the window manager through messages to the root
 * window. A window that lets clicks through then also gets an empty input region. The call blocks
 * on several server replies, and a missing atom ends it before the window is touched.
 */
#include "ToviPlatform/Linux/XOverlayWindows.h"

#include <xcb/shape.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

namespace ToviPlatform::Linux {

namespace {

// xcb hands out replies and errors as malloc'd memory that the caller frees. A null pointer may be
// held too, since unique_ptr skips the deleter for it.
template <class Reply>
using Owned = std::unique_ptr<Reply, decltype(&std::free)>;

constexpr std::uint32_t stateAdd = 1;           // _NET_WM_STATE_ADD
constexpr std::uint32_t sourceApplication = 1;  // a normal application asks

// The atoms of `names`, asked together; XCB_ATOM_NONE where refused.
std::vector<xcb_atom_t> atoms(xcb_connection_t* c, std::initializer_list<std::string_view> names) {
    // The requests all go out before the first reply is waited for, so four names cost about one
    // round trip instead of four.
    std::vector<xcb_intern_atom_cookie_t> cookies;
    for (const auto name : names)
        cookies.push_back(xcb_intern_atom(c, 0, static_cast<std::uint16_t>(name.size()), name.data()));
    std::vector<xcb_atom_t> out;
    for (const auto cookie : cookies) {
        Owned<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(c, cookie, nullptr), &std::free);
        out.push_back(reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE));
    }
    return out;
}

}  // namespace

bool markOverlayWindow(xcb_connection_t* c, std::uint32_t window, bool mapped, OverlayMarks marks) {
    if (!c || xcb_connection_has_error(c) || window == XCB_WINDOW_NONE) return false;
    const auto names =
        atoms(c, {"_NET_WM_STATE", "_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"});
    if (std::find(names.begin(), names.end(), XCB_ATOM_NONE) != names.end()) return false;
    const xcb_atom_t state = names[0];
    const std::array<xcb_atom_t, 3> wanted{names[1], names[2], names[3]};
    bool ok = true;
    if (!mapped) {
        // The states it holds, with ours beside them.
        std::vector<xcb_atom_t> held;
        const auto cookie = xcb_get_property(c, 0, window, state, XCB_ATOM_ATOM, 0, 64);
        if (Owned<xcb_get_property_reply_t> reply(xcb_get_property_reply(c, cookie, nullptr), &std::free);
            reply && reply->format == 32 && reply->type == XCB_ATOM_ATOM) {
            const auto* values = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
            // The length comes in bytes and each atom takes four: 12 bytes are 3 atoms.
            held.assign(values, values + xcb_get_property_value_length(reply.get()) / 4);
        }
        for (const auto atom : wanted)
            if (std::find(held.begin(), held.end(), atom) == held.end()) held.push_back(atom);
        // Replace mode writes the whole list anew, which is why the held states were read first;
        // without them a state set earlier would be lost.
        const auto changed = xcb_change_property_checked(c, XCB_PROP_MODE_REPLACE, window, state, XCB_ATOM_ATOM, 32,
                                                         static_cast<std::uint32_t>(held.size()), held.data());
        Owned<xcb_generic_error_t> error(xcb_request_check(c, changed), &std::free);
        ok = !error;
    } else {
        // Asked only for the root window of the screen the window is on, where the messages below
        // must go.
        const auto geometry = xcb_get_geometry(c, window);
        Owned<xcb_get_geometry_reply_t> reply(xcb_get_geometry_reply(c, geometry, nullptr), &std::free);
        if (!reply) return false;
        // Two states a message, as EWMH's _NET_WM_STATE request carries them.
        const std::array<std::array<xcb_atom_t, 2>, 2> pairs{{{wanted[0], wanted[1]}, {wanted[2], XCB_ATOM_NONE}}};
        for (const auto& pair : pairs) {
            xcb_client_message_event_t message{};
            message.response_type = XCB_CLIENT_MESSAGE;
            message.format = 32;
            message.window = window;
            message.type = state;
            message.data.data32[0] = stateAdd;
            message.data.data32[1] = pair[0];
            message.data.data32[2] = pair[1];
            message.data.data32[3] = sourceApplication;
            (void)xcb_send_event(c, 0, reply->root,
                                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                                 reinterpret_cast<const char*>(&message));
        }
    }
    if (marks.passesClicks) {
        const auto version = xcb_xfixes_query_version(c, XCB_XFIXES_MAJOR_VERSION, XCB_XFIXES_MINOR_VERSION);
        Owned<xcb_xfixes_query_version_reply_t> fixes(xcb_xfixes_query_version_reply(c, version, nullptr), &std::free);
        // Window shape regions came with XFixes 2, and the version must be negotiated before other
        // XFixes requests are made.
        if (!fixes || fixes->major_version < 2) return false;
        // An empty region is an input shape no point falls in.
        const xcb_xfixes_region_t empty = xcb_generate_id(c);
        xcb_xfixes_create_region(c, empty, 0, nullptr);
        const auto shaped = xcb_xfixes_set_window_shape_region_checked(c, window, XCB_SHAPE_SK_INPUT, 0, 0, empty);
        // The server handles requests in order, so the shape has been set from the region by the
        // time it is destroyed.
        xcb_xfixes_destroy_region(c, empty);
        Owned<xcb_generic_error_t> error(xcb_request_check(c, shaped), &std::free);
        ok = ok && !error;
    }
    xcb_flush(c);
    // For a mapped window the states are only a request to the window manager, so the result then
    // speaks for the input shape alone.
    return ok;
}

}  // namespace ToviPlatform::Linux
