#include "ToviPlatform/Linux/XInputBarrier.h"

#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

#include "ToviPlatform/Linux/XConnection.h"

namespace ToviPlatform::Linux {

namespace {

// The most windows a pointer's path is followed down.
constexpr int deepestWindow = 16;

}  // namespace

std::unique_ptr<XInputBarrier> XInputBarrier::open(const std::optional<std::string>& display,
                                                   XInputBarrierChoices choices) {
    auto x = XConnection::open(display);
    if (!x) return nullptr;
    return std::unique_ptr<XInputBarrier>(new XInputBarrier(std::move(x), choices));
}

XInputBarrier::XInputBarrier(std::unique_ptr<XConnection> x, XInputBarrierChoices choices)
    : x_(std::move(x)), choices_(choices) {
    constexpr std::string_view names[] = {
        "_NET_WM_PING",       "WM_PROTOCOLS",   "_NET_CLIENT_LIST", "_NET_REQUEST_FRAME_EXTENTS",
        "_NET_FRAME_EXTENTS", "_NET_SUPPORTED", "_NET_WM_PID"};
    const auto atoms = x_->atoms(names);
    pingAtom_ = atoms[0];
    protocolsAtom_ = atoms[1];
    clientListAtom_ = atoms[2];
    requestExtentsAtom_ = atoms[3];
    extentsAtom_ = atoms[4];
    pidAtom_ = atoms[6];
    idMask_ = xcb_get_setup(x_->get())->resource_id_mask;
    const auto supported = x_->cardinals(x_->root(), atoms[5], XCB_ATOM_ATOM);
    if (std::find(supported.begin(), supported.end(), requestExtentsAtom_) == supported.end()) return;
    // A window of this connection's own, never shown, that the window manager tells its frame.
    xcb_connection_t* c = x_->get();
    asker_ = xcb_generate_id(c);
    const std::uint32_t hears = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c, 0, asker_, x_->root(), -10, -10, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT,
                      XCB_CW_EVENT_MASK, &hears);
    xcb_flush(c);
}

bool XInputBarrier::windowManagerRoundTrip(std::chrono::milliseconds bound) {
    if (asker_ == 0) return false;
    x_->sendMessage(x_->root(), XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT, asker_,
                    requestExtentsAtom_, {});
    const bool told = awaitEvent(bound, [&](const xcb_generic_event_t* event) {
        const auto* p = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        return (event->response_type & 0x7F) == XCB_PROPERTY_NOTIFY && p->window == asker_ && p->atom == extentsAtom_;
    });
    // A window manager that does not tell frames is not asked again.
    if (!told) asker_ = 0;
    return told;
}

XInputBarrier::~XInputBarrier() = default;

std::uint32_t XInputBarrier::targetOf(const XConnection& posting, Input input) const {
    xcb_connection_t* c = posting.get();
    if (input == Input::keyboard) {
        auto* focus = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
        const xcb_window_t window = focus ? focus->focus : xcb_window_t{XCB_WINDOW_NONE};
        std::free(focus);
        // None or PointerRoot: the keys went where the pointer is.
        if (window != XCB_WINDOW_NONE && window != XCB_INPUT_FOCUS_POINTER_ROOT && window != posting.root())
            return window;
    }
    xcb_window_t at = posting.root(), below = XCB_WINDOW_NONE;
    for (int depth = 0; depth < deepestWindow; ++depth) {
        auto* pointer = xcb_query_pointer_reply(c, xcb_query_pointer(c, at), nullptr);
        const xcb_window_t child = pointer ? pointer->child : xcb_window_t{XCB_WINDOW_NONE};
        std::free(pointer);
        if (child == XCB_WINDOW_NONE) break;
        below = at = child;
    }
    return below;
}

std::optional<std::uint32_t> XInputBarrier::pingWindowOf(std::uint32_t window) const {
    const auto found = pingingWindowOf(window);
    // A window of this process's own may be answered by the thread that posts: it is not waited for.
    if (!found) return found;
    const auto pid = x_->cardinals(*found, pidAtom_, XCB_ATOM_CARDINAL);
    if (!pid.empty() && pid.front() == static_cast<std::uint32_t>(::getpid())) return std::nullopt;
    return found;
}

std::optional<std::uint32_t> XInputBarrier::pingingWindowOf(std::uint32_t window) const {
    const auto answersPing = [&](const std::optional<XProperties::Value>& protocols) {
        if (!protocols || protocols->format != 32) return false;
        const auto atoms = XProperties::items32(*protocols);
        return std::find(atoms.begin(), atoms.end(), pingAtom_) != atoms.end();
    };
    if (answersPing(x_->property(window, protocolsAtom_, 4096))) return window;
    // Another window of the same client: a menu's or a child's top-level.
    const std::uint32_t base = window & ~idMask_;
    std::vector<XConnection::PropertyAsk> asks;
    for (const auto w : x_->cardinals(x_->root(), clientListAtom_, XCB_ATOM_WINDOW))
        if ((w & ~idMask_) == base) asks.push_back({.window = w, .property = protocolsAtom_});
    const auto answers = x_->properties(asks, 4096);
    for (std::size_t i = 0; i < asks.size() && i < answers.size(); ++i)
        if (answersPing(answers[i])) return asks[i].window;
    return std::nullopt;
}

bool XInputBarrier::ping(std::uint32_t window, std::chrono::milliseconds bound) {
    const std::uint32_t serial = ++serial_;
    // The serial rides in an item EWMH leaves unused, echoed with the rest.
    const std::uint32_t data[] = {pingAtom_, XCB_CURRENT_TIME, window, serial};
    x_->sendMessage(window, XCB_EVENT_MASK_NO_EVENT, window, protocolsAtom_, data);
    return awaitEvent(bound, [&](const xcb_generic_event_t* event) {
        const auto* m = reinterpret_cast<const xcb_client_message_event_t*>(event);
        return (event->response_type & 0x7F) == XCB_CLIENT_MESSAGE && m->type == protocolsAtom_ &&
               m->data.data32[0] == pingAtom_ && m->data.data32[2] == window && m->data.data32[3] == serial;
    });
}

bool XInputBarrier::awaitEvent(std::chrono::milliseconds bound,
                               const std::function<bool(const xcb_generic_event_t*)>& is) {
    xcb_connection_t* c = x_->get();
    xcb_flush(c);
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (true) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            const bool found = is(event);
            std::free(event);
            if (found) return true;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !x_->usable()) return false;
        pollfd wait{.fd = xcb_get_file_descriptor(c), .events = POLLIN, .revents = 0};
        (void)::poll(&wait, 1, static_cast<int>(left.count()));
    }
}

XInputBarrier::Outcome XInputBarrier::settle(const XConnection& posting, Input input) {
    // The round trip that has the server take up the posted input.
    const std::uint32_t target = targetOf(posting, input);
    if (!x_->usable()) return Outcome::noTarget;
    // The window manager's passive grabs take a click first and hand it on: once it has read it.
    if (input == Input::pointer) (void)windowManagerRoundTrip(choices_.bound);
    if (target == XCB_WINDOW_NONE) return Outcome::noTarget;
    const auto pingWindow = pingWindowOf(target);
    if (!pingWindow) return Outcome::noPing;
    const std::uint32_t client = *pingWindow & ~idMask_;
    // Answers come to the root, for those hearing its own changes (Qt's) or its children's (EWMH's):
    // this connection while it waits.
    xcb_connection_t* c = x_->get();
    const std::uint32_t hear = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                        deaf = XCB_EVENT_MASK_NO_EVENT;
    xcb_change_window_attributes(c, x_->root(), XCB_CW_EVENT_MASK, &hear);
    Outcome outcome = Outcome::answered;
    if (silent_.contains(client)) {
        if (ping(*pingWindow, choices_.bound / 10))
            silent_.erase(client);
        else
            outcome = Outcome::stillNotAnswering;
    }
    for (int round = 0; round < choices_.rounds && outcome == Outcome::answered; ++round)
        if (!ping(*pingWindow, choices_.bound)) {
            silent_.insert(client);
            outcome = Outcome::notAnswering;
        }
    xcb_change_window_attributes(c, x_->root(), XCB_CW_EVENT_MASK, &deaf);
    xcb_flush(c);
    // What was heard meanwhile is no one's.
    while (xcb_generic_event_t* event = xcb_poll_for_event(c)) std::free(event);
    return outcome;
}

}  // namespace ToviPlatform::Linux
