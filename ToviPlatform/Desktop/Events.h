#pragma once
// The input-event facility: synthetic keyboard, Unicode-text, mouse,
// scroll and media-key events, posted to one process or at the HID tap,
// and listen-only taps on the session's event stream.
//
// An Event is a plain value like a CGEvent: a type number, a location
// (global points), flags, integer and real fields by the system's field
// numbers (EventField), the Unicode string of a keyboard event and the
// payload of a system-defined event. Build one with the make... functions;
// the event source's user data lands in field 42 (eventSourceUserData),
// which is how the agent marks its own events.
//
// A listen-only tap sees every event that reaches the session: the
// agent's posted (marked) events and the person's own (unmarked) input.
// Its callback runs on the RunLoop the tap is added to and never changes
// an event.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "ToviPlatform/Desktop/AXTypes.h"
#include "ToviPlatform/Desktop/Geometry.h"
#include "ToviPlatform/Desktop/RunLoop.h"

namespace ToviPlatform {

// Event type numbers (CGEventType).
namespace EventType {
inline constexpr std::uint32_t null = 0;
inline constexpr std::uint32_t leftMouseDown = 1;
inline constexpr std::uint32_t leftMouseUp = 2;
inline constexpr std::uint32_t rightMouseDown = 3;
inline constexpr std::uint32_t rightMouseUp = 4;
inline constexpr std::uint32_t mouseMoved = 5;
inline constexpr std::uint32_t leftMouseDragged = 6;
inline constexpr std::uint32_t rightMouseDragged = 7;
inline constexpr std::uint32_t keyDown = 10;
inline constexpr std::uint32_t keyUp = 11;
inline constexpr std::uint32_t flagsChanged = 12;
inline constexpr std::uint32_t systemDefined = 14;
inline constexpr std::uint32_t scrollWheel = 22;
inline constexpr std::uint32_t otherMouseDown = 25;
inline constexpr std::uint32_t otherMouseUp = 26;
inline constexpr std::uint32_t otherMouseDragged = 27;
inline constexpr std::uint32_t tapDisabledByTimeout = 0xFFFFFFFE;
inline constexpr std::uint32_t tapDisabledByUserInput = 0xFFFFFFFF;
}  // namespace EventType

// Field numbers (CGEventField).
namespace EventField {
inline constexpr std::uint32_t mouseEventNumber = 0;
inline constexpr std::uint32_t mouseEventClickState = 1;
inline constexpr std::uint32_t mouseEventPressure = 2;  // real
inline constexpr std::uint32_t mouseEventButtonNumber = 3;
inline constexpr std::uint32_t mouseEventDeltaX = 4;
inline constexpr std::uint32_t mouseEventDeltaY = 5;
inline constexpr std::uint32_t mouseEventSubtype = 7;
inline constexpr std::uint32_t keyboardEventAutorepeat = 8;
inline constexpr std::uint32_t keyboardEventKeycode = 9;
inline constexpr std::uint32_t keyboardEventKeyboardType = 10;
inline constexpr std::uint32_t scrollWheelEventDeltaAxis1 = 11;  // lines, vertical
inline constexpr std::uint32_t scrollWheelEventDeltaAxis2 = 12;  // lines, horizontal
inline constexpr std::uint32_t scrollWheelEventDeltaAxis3 = 13;
inline constexpr std::uint32_t scrollWheelEventIsContinuous = 88;       // 1: pixels (a trackpad), 0: lines
inline constexpr std::uint32_t scrollWheelEventFixedPtDeltaAxis1 = 93;  // lines with a fraction, read as a real
inline constexpr std::uint32_t scrollWheelEventFixedPtDeltaAxis2 = 94;
inline constexpr std::uint32_t scrollWheelEventFixedPtDeltaAxis3 = 95;
inline constexpr std::uint32_t scrollWheelEventPointDeltaAxis1 = 96;  // points, vertical
inline constexpr std::uint32_t scrollWheelEventPointDeltaAxis2 = 97;  // points, horizontal
inline constexpr std::uint32_t scrollWheelEventPointDeltaAxis3 = 98;
inline constexpr std::uint32_t eventTargetUnixProcessID = 40;
inline constexpr std::uint32_t eventSourceUnixProcessID = 41;
inline constexpr std::uint32_t eventSourceUserData = 42;
inline constexpr std::uint32_t eventSourceStateID = 45;
inline constexpr std::uint32_t mouseEventWindowUnderMousePointer = 91;
inline constexpr std::uint32_t mouseEventWindowUnderMousePointerThatCanHandleThisEvent = 92;
}  // namespace EventField

// Flag bits (CGEventFlags).
namespace EventFlags {
inline constexpr std::uint64_t alphaShift = 0x10000;  // Caps Lock
inline constexpr std::uint64_t shift = 0x20000;
inline constexpr std::uint64_t control = 0x40000;
inline constexpr std::uint64_t option = 0x80000;
inline constexpr std::uint64_t command = 0x100000;
inline constexpr std::uint64_t numericPad = 0x200000;
inline constexpr std::uint64_t help = 0x400000;
inline constexpr std::uint64_t secondaryFn = 0x800000;
inline constexpr std::uint64_t nonCoalesced = 0x100;
}  // namespace EventFlags

enum class MouseButton : std::uint32_t { left = 0, right = 1, center = 2 };
enum class ScrollUnit : std::uint32_t { pixel = 0, line = 1 };

// Payload of a system-defined event (type 14): media keys use subtype 8.
struct SystemDefinedData {
    std::int16_t subtype = 0;
    std::int64_t data1 = 0;
    std::int64_t data2 = 0;
    bool operator==(const SystemDefinedData&) const = default;
};

struct Event {
    std::uint32_t type = EventType::null;
    Point location;
    std::uint64_t flags = 0;
    std::uint64_t timestamp = 0;  // nanoseconds; 0 when not set
    std::map<std::uint32_t, std::int64_t> integerFields;
    std::map<std::uint32_t, double> doubleFields;
    std::u16string unicode;  // a keyboard event's Unicode string
    std::optional<SystemDefinedData> systemDefined;

    bool operator==(const Event&) const = default;

    // CGEventGetIntegerValueField: an integer field, else a real one
    // truncated, else 0.
    [[nodiscard]] std::int64_t integerField(std::uint32_t field) const;
    // CGEventGetDoubleValueField: a real field, else an integer one, else 0.
    [[nodiscard]] double doubleField(std::uint32_t field) const;
    void setIntegerField(std::uint32_t field, std::int64_t value);
    void setDoubleField(std::uint32_t field, double value);
    [[nodiscard]] std::uint16_t keyCode() const {
        return static_cast<std::uint16_t>(integerField(EventField::keyboardEventKeycode));
    }
    [[nodiscard]] bool isKeyboard() const {
        return type == EventType::keyDown || type == EventType::keyUp || type == EventType::flagsChanged;
    }
    [[nodiscard]] bool isMouse() const;
    [[nodiscard]] std::int64_t userData() const { return integerField(EventField::eventSourceUserData); }
    // The Unicode string as UTF-8.
    [[nodiscard]] std::string unicodeText() const;
};

// An event source (CGEventSourceRef). The user data is stamped into field
// 42 of every event made from it.
struct EventSource {
    std::int32_t stateID = -1;  // -1 private, 0 combined session, 1 HID system
    std::int64_t userData = 0;
    double localEventsSuppressionInterval = 0.25;
};

// Event constructors. `source` may be null.
Event makeKeyboardEvent(const EventSource* source, std::uint16_t keyCode, bool keyDown);
Event makeMouseEvent(const EventSource* source, std::uint32_t type, Point location, MouseButton button);
// The points one line of a line-unit scroll event moves, as the system
// fills an event's point deltas from its line deltas.
inline constexpr std::int32_t scrollPointsPerLine = 10;

// CGEventCreateScrollWheelEvent2: scroll in `unit`; wheel1 vertical
// (positive is up), wheel2 horizontal (positive is left). A line event
// carries its lines in the line and fixed-point fields and their points in
// the point fields; a pixel event (continuous, 88 = 1) carries its points in
// the point fields and their lines, with a fraction, in the fixed-point ones.
Event makeScrollWheelEvent(const EventSource* source, ScrollUnit unit, std::uint32_t wheelCount, std::int32_t wheel1,
                           std::int32_t wheel2 = 0, std::int32_t wheel3 = 0);
// NSEvent otherEventWithType:NSEventTypeSystemDefined ... as its CGEvent.
Event makeSystemDefinedEvent(Point location, std::uint64_t modifierFlags, std::int16_t subtype, std::int64_t data1,
                             std::int64_t data2);
// Sets a keyboard event's Unicode string from UTF-8.
void setUnicodeString(Event& event, std::string_view utf8);

// Where taps sit (CGEventTapLocation).
enum class EventTapLocation : std::uint32_t { hid = 0, session = 1, annotatedSession = 2 };

// The mask bit of one event type.
constexpr std::uint64_t eventMaskBit(std::uint32_t type) { return type >= 64 ? 0 : (std::uint64_t{1} << type); }

// A listen-only event tap (CGEventTapCreate with the listen-only option).
class EventTap {
public:
    // (type, event); the type is the event's, or one of the tap-disabled notices.
    using Callback = std::function<void(std::uint32_t type, const Event& event)>;
    virtual ~EventTap() = default;
    virtual void enable(bool on) = 0;  // CGEventTapEnable
    [[nodiscard]] virtual bool isEnabled() const = 0;
    virtual void addToRunLoop(RunLoop runLoop) = 0;
    virtual void removeFromRunLoop() = 0;
    // Invalidates the tap's port: no more deliveries.
    virtual void invalidate() = 0;
};

class Events {
public:
    virtual ~Events() = default;
    // CGEventSourceCreate; nullopt when the system refuses one.
    virtual std::optional<EventSource> createEventSource(std::int32_t stateID) = 0;
    // CGEventPost at a tap location (hid: as real input would arrive).
    virtual void post(EventTapLocation location, const Event& event) = 0;
    // CGEventPostToPid.
    virtual void postToPid(pid_t32 pid, const Event& event) = 0;
    // CGPreflightPostEventAccess / CGRequestPostEventAccess.
    [[nodiscard]] virtual bool preflightPostEventAccess() = 0;
    virtual bool requestPostEventAccess() = 0;
    // The pointer's location now (the location of a new empty event).
    [[nodiscard]] virtual Point pointerLocation() = 0;
    // CGEventSourceFlagsState: the modifier flags held now in that state
    // (0 combined session, 1 HID system).
    [[nodiscard]] virtual std::uint64_t flagsState(std::int32_t stateID) = 0;
    // CGEventSourceKeyState: whether the key is down now in that state.
    [[nodiscard]] virtual bool keyState(std::int32_t stateID, std::uint16_t keyCode) = 0;
    // CGEventTapCreate, listen-only, for the types in `mask`; null when
    // the system refuses the tap (no listen access and no trust).
    virtual std::shared_ptr<EventTap> createListenOnlyTap(EventTapLocation location, std::uint64_t mask,
                                                          EventTap::Callback callback) = 0;
};

}  // namespace ToviPlatform
