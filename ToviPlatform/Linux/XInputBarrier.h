#pragma once
// Input posted on the X display taken up by the app it went to before the
// post returns, so a read after it (over the accessibility bus, which
// nothing orders with the X server's input) sees what the input did.
//
// The posting connection's round trip first has the server take up the
// fake input (XTest delivers it while it handles the request). The window
// that got it is the focus for keys, the deepest window under the pointer
// for the mouse; its client is the app whose windows' ids share its base
// (the server hands each client one range). A click is first read by the
// window manager, whose passive grab takes it and hands it on: the window
// manager is asked to tell a frame (_NET_REQUEST_FRAME_EXTENTS for a window
// of the barrier's own) and answers after the click (one that does not
// answer within the bound is not asked again). The client is sent
// _NET_WM_PING on one of its windows that lists it in WM_PROTOCOLS, and
// answers from its X event queue, after the input. Toolkits answer a ping
// while they read their queue and deliver the input it held after that
// pass, so the ping goes `rounds` times, one answer awaited before the next.
//
// A client that lists no ping (the window manager's frames, a bare X
// client) gets the round trip only, as does a window of this process's own
// (its toolkit may answer on the very thread that posts). One that does not answer within
// `bound` is taken as not answering: later posts to it ask once more
// within a tenth of the bound and go on, until it answers again.
#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace ToviPlatform::Linux {

class XConnection;

struct XInputBarrierChoices {
    std::chrono::milliseconds bound{2000};
    int rounds = 2;
};

class XInputBarrier {
public:
    enum class Outcome {
        answered,           // the app answered every round
        noTarget,           // no window took the input
        noPing,             // the window's client answers no ping: the round trip only
        notAnswering,       // the app did not answer within the bound
        stillNotAnswering,  // an app that did not answer before still does not
    };
    enum class Input { keyboard, pointer };

    // On the display named, or $DISPLAY; null when it cannot be reached.
    [[nodiscard]] static std::unique_ptr<XInputBarrier> open(const std::optional<std::string>& display,
                                                             XInputBarrierChoices choices = {});
    ~XInputBarrier();
    XInputBarrier(const XInputBarrier&) = delete;
    XInputBarrier& operator=(const XInputBarrier&) = delete;

    // After `posting` sent input of `input`'s kind: once the app that got it has taken it up.
    Outcome settle(const XConnection& posting, Input input);

private:
    XInputBarrier(std::unique_ptr<XConnection> x, XInputBarrierChoices choices);
    // The window that got input of `input`'s kind, found over `posting`.
    [[nodiscard]] std::uint32_t targetOf(const XConnection& posting, Input input) const;
    // A window of `window`'s client to ping; none when none answers pings, or the client is this process.
    [[nodiscard]] std::optional<std::uint32_t> pingWindowOf(std::uint32_t window) const;
    // A window of `window`'s client that answers pings; none when none does.
    [[nodiscard]] std::optional<std::uint32_t> pingingWindowOf(std::uint32_t window) const;
    // Whether the ping to `window` came back within `bound`.
    [[nodiscard]] bool ping(std::uint32_t window, std::chrono::milliseconds bound);
    // Whether the window manager, asked to tell a frame, told it within `bound`.
    [[nodiscard]] bool windowManagerRoundTrip(std::chrono::milliseconds bound);
    // Whether an event that `is` came within `bound`; the others heard meanwhile are dropped.
    [[nodiscard]] bool awaitEvent(std::chrono::milliseconds bound,
                                  const std::function<bool(const xcb_generic_event_t*)>& is);

    std::unique_ptr<XConnection> x_;
    XInputBarrierChoices choices_;
    std::uint32_t pingAtom_ = 0, protocolsAtom_ = 0, clientListAtom_ = 0, requestExtentsAtom_ = 0, extentsAtom_ = 0,
                  pidAtom_ = 0;
    std::uint32_t asker_ = 0;  // none without a window manager that tells frames
    std::uint32_t idMask_ = 0;
    std::uint32_t serial_ = 0;
    std::set<std::uint32_t> silent_;  // the clients (by id base) that did not answer
};

}  // namespace ToviPlatform::Linux
