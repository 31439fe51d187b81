/*
 * Builds and reads input events as plain values. Each make function sets the type and the fields
 * that kind of event needs, and the keyboard, mouse and scroll ones first go through fromSource
 * for the source's marks. Numeric fields live in two maps, one integer and one real, and the
 * setters keep a field number in just one of them. Text is held as UTF-16 and converted from and
 * to UTF-8 with ICU.
 */
#include "ToviPlatform/Desktop/Events.h"

#include <algorithm>

#include <unicode/unistr.h>

namespace ToviPlatform {

std::int64_t Event::integerField(std::uint32_t field) const {
    if (auto it = integerFields.find(field); it != integerFields.end()) return it->second;
    // The cast drops the fraction toward zero, so a stored 2.5 reads as 2 and -0.5 as 0. An absent
    // field also reads as 0, so callers can't tell the two apart here.
    if (auto it = doubleFields.find(field); it != doubleFields.end()) return static_cast<std::int64_t>(it->second);
    return 0;
}

double Event::doubleField(std::uint32_t field) const {
    if (auto it = doubleFields.find(field); it != doubleFields.end()) return it->second;
    if (auto it = integerFields.find(field); it != integerFields.end()) return static_cast<double>(it->second);
    return 0;
}

void Event::setIntegerField(std::uint32_t field, std::int64_t value) {
    // Erasing the real entry keeps the field in one map. Otherwise doubleField(), which looks
    // there first, would go on returning the old value, and the defaulted equality would see a
    // leftover entry.
    doubleFields.erase(field);
    integerFields[field] = value;
}

void Event::setDoubleField(std::uint32_t field, double value) {
    integerFields.erase(field);
    doubleFields[field] = value;
}

bool Event::isMouse() const {
    switch (type) {
        case EventType::leftMouseDown:
        case EventType::leftMouseUp:
        case EventType::rightMouseDown:
        case EventType::rightMouseUp:
        case EventType::mouseMoved:
        case EventType::leftMouseDragged:
        case EventType::rightMouseDragged:
        case EventType::otherMouseDown:
        case EventType::otherMouseUp:
        case EventType::otherMouseDragged:
            return true;
        // Scroll-wheel and system-defined events land here, so they don't count as mouse events
        // even though they may carry a location or a mouse subtype.
        default:
            return false;
    }
}

std::string Event::unicodeText() const {
    std::string out;
    // toUTF8String appends to its argument, hence the empty string to start from. A surrogate
    // without its partner comes out as U+FFFD.
    icu::UnicodeString(unicode.data(), static_cast<int32_t>(unicode.size())).toUTF8String(out);
    return out;
}

namespace {

Event fromSource(const EventSource* source, std::uint32_t type) {
    Event event;
    event.type = type;
    // Without a source both fields stay absent, so userData() reads 0 and the state ID also reads
    // 0, not the -1 a default EventSource has.
    if (source) {
        event.setIntegerField(EventField::eventSourceUserData, source->userData);
        event.setIntegerField(EventField::eventSourceStateID, source->stateID);
    }
    return event;
}

}  // namespace

Event makeKeyboardEvent(const EventSource* source, std::uint16_t keyCode, bool keyDown) {
    Event event = fromSource(source, keyDown ? EventType::keyDown : EventType::keyUp);
    event.setIntegerField(EventField::keyboardEventKeycode, keyCode);
    event.setIntegerField(EventField::keyboardEventAutorepeat, 0);
    return event;
}

Event makeMouseEvent(const EventSource* source, std::uint32_t type, Point location, MouseButton button) {
    Event event = fromSource(source, type);
    event.location = location;
    event.setIntegerField(EventField::mouseEventButtonNumber, static_cast<std::int64_t>(button));
    event.setIntegerField(EventField::mouseEventClickState, 0);
    return event;
}

Event makeScrollWheelEvent(const EventSource* source, ScrollUnit unit, std::uint32_t wheelCount, std::int32_t wheel1,
                           std::int32_t wheel2, std::int32_t wheel3) {
    Event event = fromSource(source, EventType::scrollWheel);
    const bool pixels = unit == ScrollUnit::pixel;
    event.setIntegerField(EventField::scrollWheelEventIsContinuous, pixels ? 1 : 0);
    struct Axis {
        std::int32_t delta;
        std::uint32_t lines, fixed, points;
    };
    const Axis axes[] = {
        {wheel1, EventField::scrollWheelEventDeltaAxis1, EventField::scrollWheelEventFixedPtDeltaAxis1,
         EventField::scrollWheelEventPointDeltaAxis1},
        {wheel2, EventField::scrollWheelEventDeltaAxis2, EventField::scrollWheelEventFixedPtDeltaAxis2,
         EventField::scrollWheelEventPointDeltaAxis2},
        {wheel3, EventField::scrollWheelEventDeltaAxis3, EventField::scrollWheelEventFixedPtDeltaAxis3,
         EventField::scrollWheelEventPointDeltaAxis3},
    };
    // The count is clamped to 1 through 3, the size of the table: 0 still writes the vertical axis
    // and 7 writes three. Axes beyond the count get no fields, and their deltas are dropped.
    for (std::uint32_t i = 0; i < std::min<std::uint32_t>(std::max<std::uint32_t>(wheelCount, 1), 3); ++i) {
        const Axis& a = axes[i];
        if (pixels) {
            event.setIntegerField(a.points, a.delta);
            // Converting before dividing keeps the fraction: 25 points give 2.5 lines. The
            // whole-line field isn't set for a pixel event and reads as 0.
            event.setDoubleField(a.fixed, static_cast<double>(a.delta) / scrollPointsPerLine);
        } else {
            event.setIntegerField(a.lines, a.delta);
            event.setDoubleField(a.fixed, static_cast<double>(a.delta));
            // Widened before multiplying, because a large 32-bit delta times ten could overflow. A
            // delta of 3 lines is stored as 3, 3.0 and 30 points.
            event.setIntegerField(a.points, static_cast<std::int64_t>(a.delta) * scrollPointsPerLine);
        }
    }
    return event;
}

Event makeSystemDefinedEvent(Point location, std::uint64_t modifierFlags, std::int16_t subtype, std::int64_t data1,
                             std::int64_t data2) {
    Event event;
    event.type = EventType::systemDefined;
    event.location = location;
    event.flags = modifierFlags;
    event.systemDefined = SystemDefinedData{subtype, data1, data2};
    // The subtype is kept twice, in the payload and as a numbered field, so code that reads only
    // fields finds it too.
    event.setIntegerField(EventField::mouseEventSubtype, subtype);
    return event;
}

void setUnicodeString(Event& event, std::string_view utf8) {
    auto text = icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
    // The length is passed explicitly because ICU's buffer need not be null-terminated. It counts
    // UTF-16 units, so one emoji outside the basic plane takes two. The assignment replaces
    // earlier text.
    event.unicode.assign(reinterpret_cast<const char16_t*>(text.getBuffer()), static_cast<size_t>(text.length()));
}

}  // namespace ToviPlatform
