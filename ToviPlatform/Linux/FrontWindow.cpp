/*
 * Reads which window the window manager calls active and asks it to bring one forward, over one X
 * connection made in open(). The constructor looks up both atoms once. front(), activate() and
 * holdsKeyboard() each hold lock_ for their own requests, so none may call another while holding
 * it. giveBackLater() takes no lock itself: it calls front() and returns a function that calls
 * activate() later.
 */
#include "ToviPlatform/Linux/FrontWindow.h"

#include <signal.h>

#include <cerrno>
#include <cstdlib>

#include "ToviPlatform/Linux/XConnection.h"

namespace ToviPlatform::Linux {
namespace {

// A process still running (or one this user may not signal, which runs too).
bool running(std::int32_t pid) { return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM); }

}  // namespace

std::shared_ptr<FrontWindow> FrontWindow::open(const std::optional<std::string>& display, std::string* why) {
    auto x = XConnection::open(display, why);
    if (!x) return nullptr;
    return std::shared_ptr<FrontWindow>(new FrontWindow(std::move(x)));
}

FrontWindow::FrontWindow(std::unique_ptr<XConnection> x) : x_(std::move(x)) {
    activeAtom_ = x_->atom("_NET_ACTIVE_WINDOW");
    pidAtom_ = x_->atom("_NET_WM_PID");
}

FrontWindow::~FrontWindow() = default;

std::optional<FrontWindow::Front> FrontWindow::front() const {
    std::lock_guard<std::mutex> guard(lock_);
    if (activeAtom_ == XCB_ATOM_NONE) return std::nullopt;
    const auto active = x_->cardinals(x_->root(), activeAtom_, XCB_ATOM_WINDOW);
    if (active.empty() || active.front() == XCB_WINDOW_NONE) return std::nullopt;
    Front front{.window = active.front(), .pid = std::nullopt};
    if (pidAtom_ != XCB_ATOM_NONE)
        if (const auto pid = x_->cardinals(front.window, pidAtom_, XCB_ATOM_CARDINAL); !pid.empty())
            front.pid = static_cast<std::int32_t>(pid.front());
    return front;
}

bool FrontWindow::activate(const Front& front) const {
    std::lock_guard<std::mutex> guard(lock_);
    if (activeAtom_ == XCB_ATOM_NONE || !x_->exists(front.window)) return false;
    // A window that named no pid is judged by its existence alone.
    if (front.pid && !running(*front.pid)) return false;
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = front.window;
    message.type = activeAtom_;
    message.data.data32[0] = 2;  // from a pager: the person's own choice
    message.data.data32[1] = XCB_CURRENT_TIME;
    message.data.data32[2] = XCB_WINDOW_NONE;
    // The window manager selects the substructure events on the root, so these two masks are what
    // brings it the message.
    xcb_send_event(x_->get(), 0, x_->root(), XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&message));
    // No reply is awaited, so the buffered event has to be pushed out here. True means it was
    // sent, not that the window came forward.
    xcb_flush(x_->get());
    return true;
}

bool FrontWindow::holdsKeyboard(std::uint32_t window) const {
    std::lock_guard<std::mutex> guard(lock_);
    xcb_get_input_focus_reply_t* reply = xcb_get_input_focus_reply(x_->get(), xcb_get_input_focus(x_->get()), nullptr);
    // When nothing has the focus the reply says XCB_WINDOW_NONE, which a `window` of none would
    // otherwise match.
    const bool holds = reply && window != XCB_WINDOW_NONE && reply->focus == window;
    std::free(reply);
    return holds;
}

std::function<void()> FrontWindow::giveBackLater(std::int32_t ownPid) {
    const auto now = front();
    // The empty function must be tested before it is called. A window without a pid counts as
    // another process's.
    if (!now || (now->pid && *now->pid == ownPid)) return {};
    return [self = shared_from_this(), now = *now] { (void)self->activate(now); };
}

}  // namespace ToviPlatform::Linux
