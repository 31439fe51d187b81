#pragma once
// The one poster of synthetic input: key presses, Unicode text, mouse
// events and media keys, each stamped with the program's marker in the
// event-source user-data field (42) so the input monitor never takes it for
// the person's, posted to one process or at the HID tap, and counted. It
// remembers the keys and buttons it left down, so releaseAll can always let
// go of them. One lock is held across each whole posting operation, so
// events of two verbs never interleave; releaseAll may come from any thread.
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ToviAct/Core/Waits.h"
#include "ToviCore/Actions/Action.h"
#include "ToviCore/Runtime/CancelToken.h"
#include "ToviPlatform/Desktop/Events.h"

namespace ToviAct {

// Where an event goes: one process, or the HID tap (like real input).
struct EventDestination {
    std::optional<std::int32_t> process;  // none: the HID tap

    static EventDestination pid(std::int32_t pid) { return EventDestination{pid}; }
    static EventDestination hid() { return EventDestination{}; }
    [[nodiscard]] bool isHID() const { return !process; }
    bool operator==(const EventDestination&) const = default;
};

struct KeyEventSpec {
    std::uint16_t code = 0;  // virtual key code
    bool down = false;
    std::uint64_t flags = 0;
    bool operator==(const KeyEventSpec&) const = default;
};

enum class MouseEventKind { move, down, up, drag };

struct MouseEventSpec {
    MouseEventKind kind = MouseEventKind::move;
    ToviCore::Point point;  // global points
    ToviCore::MouseButton button = ToviCore::MouseButton::left;
    std::int64_t clickState = 1;
    std::uint64_t flags = 0;
    bool operator==(const MouseEventSpec&) const = default;
};

class EventPoster {
public:
    // Receives the events instead of the system (a test double); counting
    // and bookkeeping happen as for a real post.
    using Sink = std::function<void(const ToviPlatform::Event&, const EventDestination&)>;

    struct LastPost {
        double ms = 0;                    // on the poster's clock
        std::optional<std::int32_t> pid;  // for the HID tap, the frontmost app then
        bool operator==(const LastPost&) const = default;
    };

    // The lock held while a verb posts events it built itself.
    class Held {
    public:
        [[nodiscard]] const ToviPlatform::EventSource* source() const;
        // Stamps the marker and posts; false when there is nowhere to post.
        bool deliver(ToviPlatform::Event event, const EventDestination& destination);

    private:
        friend class EventPoster;
        explicit Held(EventPoster& poster) : poster_(poster) {}
        EventPoster& poster_;
    };

    explicit EventPoster(ActClock time, Sink sink = {});
    EventPoster(const EventPoster&) = delete;
    EventPoster& operator=(const EventPoster&) = delete;

    // Posts the key events in order, waiting 4 ms (cancellable) between a
    // down and the up right after it; on cancellation or a refused event
    // lets go of everything and answers false.
    bool keys(const std::vector<KeyEventSpec>& specs, const EventDestination& to, const ToviCore::CancelToken* cancel);
    // One key event, no wait. With `onlyIfHeld`, an up or a repeat of a key
    // that is not held (let go from outside) posts nothing and answers
    // false; `repeat` marks a down as the keyboard's auto-repeat. Nothing
    // is released here: the caller decides.
    struct KeyPost {
        bool onlyIfHeld = false;
        bool repeat = false;
    };
    bool key(const KeyEventSpec& spec, const EventDestination& to, const ToviCore::CancelToken* cancel, KeyPost how);
    // One keyboard event (virtual key 0, no flags) carrying the text.
    bool unicode(const std::string& text, bool down, const EventDestination& to, const ToviCore::CancelToken* cancel);
    // One mouse event; a drag (and, with `onlyIfHeld`, an up) of a button
    // that is not held posts nothing and answers false. A window number
    // routes the event to that window.
    bool mouse(const MouseEventSpec& spec, const EventDestination& to, std::optional<std::uint32_t> windowID,
               const ToviCore::CancelToken* cancel, bool onlyIfHeld);
    // The press and release of a media key at the HID tap.
    bool mediaKey(std::int32_t key, const ToviCore::CancelToken* cancel);
    // Lets go of every held button (first), then every held key (ordinary
    // keys before modifiers).
    void releaseAll();
    // The button's release is posted where the pointer now is, without
    // dragging back to its press point.
    void liftInPlace(ToviCore::MouseButton button);
    // The button is dragged back to its press point again before a release.
    void stopLiftingInPlace(ToviCore::MouseButton button);
    [[nodiscard]] bool liftsInPlace(ToviCore::MouseButton button) const;

    // Runs `body` with the lock held; false from a cancelled token.
    bool withHeld(const ToviCore::CancelToken* cancel, const std::function<bool(Held&)>& body);

    [[nodiscard]] std::int64_t posted() const;
    [[nodiscard]] std::optional<LastPost> lastPost() const;
    [[nodiscard]] std::set<std::uint16_t> heldKeys() const;
    [[nodiscard]] std::set<ToviCore::MouseButton> heldButtons() const;

private:
    struct HeldButton {
        EventDestination destination;
        ToviCore::Point point;
    };
    bool deliverLocked(ToviPlatform::Event event, const EventDestination& destination);
    bool keyLocked(const KeyEventSpec& spec, const EventDestination& to, bool repeat = false);
    void releaseAllLocked();

    ActClock time_;
    Sink sink_;
    std::optional<ToviPlatform::EventSource> source_;
    mutable std::mutex lock_;
    std::map<std::uint16_t, EventDestination> heldKeys_;
    std::map<ToviCore::MouseButton, HeldButton> heldButtons_;
    std::optional<ToviCore::Point> lastMouse_;
    std::int64_t posted_ = 0;
    std::optional<LastPost> lastPost_;
    std::set<ToviCore::MouseButton> liftInPlace_;
};

}  // namespace ToviAct
