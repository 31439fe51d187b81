#pragma once
// Input on the X display: events posted through XTest and the session's
// input heard through XInput 2, behind the desktop's events facility.
//
// Keys are the Mac keyboard's positions on the PC keyboard (xKeyCode); the
// modifier keys are this keyboard's own keys of their symbols: Shift,
// Control, Option on Alt, and Command on Control (where this desktop's apps
// keep their shortcuts) or, chosen, on Super. A modifier an event's flags
// name and no posted key holds is held around that event. Text goes by the
// keys of the layout in use that type each character (Shift and AltGr held
// as needed); a character no key types borrows a spare key code, mapped to
// its symbol for the stroke and given back later (when the key is needed
// for another, the facility ends, or a second has passed), so an app reading
// the map after the stroke still finds it. Mouse events move the pointer and
// press its buttons (left 1, middle 2, right 3, the others 8 and up); a
// press of click state 1 soon after another of the same button waits out
// the display's double-click time (XSETTINGS Net/DoubleClickTime, 400 ms
// without a settings manager), so it is never read as a double click;
// later click states come at once. A drag's moves and its release come at
// a pointer's pace, and the release answers once no client holds the
// pointer (a toolkit's drag holds it until its drop is done), bounded.
// A scroll is a press of buttons 4 to 7
// per line, points counted in lines of 10. Media keys are their XF86 keys.
// A post returns once the app it went to has taken it up (XInputBarrier.h);
// one that sent nothing (the release of a text, typed with its press)
// returns at once, with nothing to wait for.
//
// X cannot post to one process: posting to a pid brings its window forward
// first (the window manager's _NET_ACTIVE_WINDOW) and posts there, or,
// when it cannot, posts nothing, lets go of what it holds and throws
// EventNotPosted with the reason. A scroll posted so lands at its own
// location: X scrolls what lies under the pointer, which goes there for the
// stroke and comes back.
//
// A listen-only tap hears XInput 2's raw events of every device. An event
// is the agent's when it comes from the XTest devices this client posts
// through and matches a post still in flight (PostsInFlight): the tap gets
// the event as it was posted, its user data (field 42) with it. Every other
// event is the person's, another program's XTest events too, unmarked, with
// the key's Mac code, the modifier flags held and the pointer's place.
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "ToviPlatform/Desktop/Events.h"
#include "ToviPlatform/System/Timebase.h"

namespace ToviPlatform::Linux {

// Why events were not posted.
class EventNotPosted : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The agent's own posts on their way through the server, so the tap can
// tell them from the person's: each X event posted (its kind and key or
// button), in order, with the event the tap reports for it (none for the
// keys held around a post, or the later strokes of a text). The events of
// one batch are settled once a marker sent after them comes back: what of
// them is still in flight then made no event.
class PostsInFlight {
public:
    enum class Kind { keyPress, keyRelease, buttonPress, buttonRelease, motion };
    struct Post {
        std::uint64_t batch = 0;
        Kind kind = Kind::motion;
        std::uint32_t detail = 0;  // the X key code or button; 0 for a motion
        std::optional<Event> report;
    };

    void add(Post post);
    // The post an event from the agent's device is: the first in flight of
    // its kind and detail (any motion for a motion), taken out of flight;
    // none when none is.
    [[nodiscard]] std::optional<Post> take(Kind kind, std::uint32_t detail);
    // Batches up to `batch` have come through.
    void settled(std::uint64_t batch);
    [[nodiscard]] std::size_t size() const { return posts_.size(); }

private:
    std::deque<Post> posts_;
};

// The Mac key code on the position of an X key code; none for a key a Mac lacks.
[[nodiscard]] std::optional<std::uint16_t> macKeyCode(std::uint8_t xKeyCode);

struct XEventsChoices {
    // Command on the Super keys instead of Control.
    bool commandOnSuper = false;
};

class XEvents : public Events {
public:
    // On the display named, or $DISPLAY; null when it cannot be reached,
    // with the reason in `why`. Waits (double clicks, a window brought
    // forward) are on `timebase`.
    [[nodiscard]] static std::shared_ptr<XEvents> open(const std::optional<std::string>& display,
                                                       std::shared_ptr<Timebase> timebase, XEventsChoices choices = {},
                                                       std::string* why = nullptr);
    ~XEvents() override;
    XEvents(const XEvents&) = delete;
    XEvents& operator=(const XEvents&) = delete;

    std::optional<EventSource> createEventSource(std::int32_t stateID) override;
    void post(EventTapLocation location, const Event& event) override;
    void postToPid(pid_t32 pid, const Event& event) override;
    [[nodiscard]] bool preflightPostEventAccess() override;
    bool requestPostEventAccess() override;
    [[nodiscard]] Point pointerLocation() override;
    [[nodiscard]] std::uint64_t flagsState(std::int32_t stateID) override;
    [[nodiscard]] bool keyState(std::int32_t stateID, std::uint16_t keyCode) override;
    std::shared_ptr<EventTap> createListenOnlyTap(EventTapLocation location, std::uint64_t mask,
                                                  EventTap::Callback callback) override;

    // Why events cannot be posted (no XTest), or none.
    [[nodiscard]] std::optional<std::string> cannotPost() const;
    // Why the session's input cannot be heard (no XInput 2.2), or none.
    [[nodiscard]] std::optional<std::string> cannotListen() const;
    // Posts in flight, for the tests.
    [[nodiscard]] std::size_t postsInFlight() const;

    struct State;

private:
    explicit XEvents(std::shared_ptr<State> state);
    std::shared_ptr<State> state_;
};

}  // namespace ToviPlatform::Linux
