/*
 * Builds keyboard, mouse and media-key events and sends them all through deliverLocked, which
 * marks, posts and counts them. The posting methods take lock_ and then call helpers ending in
 * Locked, which expect it to be held; the mutex is not recursive, so calling a public method from
 * a helper or a withHeld body would block forever. A press enters heldKeys_ or heldButtons_ only
 * once it was delivered, and releaseAllLocked walks both to post the matching releases. lastMouse_
 * links one mouse event to the next, as the movement fields are worked out from it.
 */
#include "ToviAct/Core/EventPoster.h"

#include <algorithm>

#include "ToviAct/Core/Geometry.h"
#include "ToviAct/Core/MousePlanner.h"
#include "ToviCore/Gate/ToviInput.h"
#include "ToviPlatform/Desktop/Desktop.h"

namespace ToviAct {

namespace P = ToviPlatform;
using ToviCore::MouseButton;

namespace {

constexpr std::int32_t privateState = -1;
constexpr std::int16_t mediaSubtype = 8;

// Rows follow the order of MouseEventKind (move, down, up, drag), so reordering that enum means
// reordering the table. A right-button drag takes row 3, column 1, which is rightMouseDragged; a
// button that is neither left nor right uses column 2.
std::uint32_t mouseType(MouseEventKind kind, MouseButton button) {
    const int column = button == MouseButton::left ? 0 : button == MouseButton::right ? 1 : 2;
    static constexpr std::uint32_t table[4][3] = {
        {P::EventType::mouseMoved, P::EventType::mouseMoved, P::EventType::mouseMoved},
        {P::EventType::leftMouseDown, P::EventType::rightMouseDown, P::EventType::otherMouseDown},
        {P::EventType::leftMouseUp, P::EventType::rightMouseUp, P::EventType::otherMouseUp},
        {P::EventType::leftMouseDragged, P::EventType::rightMouseDragged, P::EventType::otherMouseDragged}};
    return table[static_cast<int>(kind)][column];
}

P::MouseButton platformButton(MouseButton button) {
    switch (button) {
        case MouseButton::left:
            return P::MouseButton::left;
        case MouseButton::right:
            return P::MouseButton::right;
        case MouseButton::middle:
            return P::MouseButton::center;
    }
    // Reached only by a value that none of the cases names.
    return P::MouseButton::left;
}

// Modifier keys (right command … function) are let go of last.
bool isModifierKey(std::uint16_t code) { return code >= 54 && code <= 63; }

// The click state is written only when the fields carry one; the other three are written each
// time.
void setFields(P::Event& event, const MouseEventFields& fields) {
    if (fields.clickState) event.setIntegerField(P::EventField::mouseEventClickState, *fields.clickState);
    event.setDoubleField(P::EventField::mouseEventPressure, fields.pressure);
    event.setIntegerField(P::EventField::mouseEventDeltaX, fields.deltaX);
    event.setIntegerField(P::EventField::mouseEventDeltaY, fields.deltaY);
}

}  // namespace

// Points into the poster, so it must not outlive it; null when no event source could be created.
const P::EventSource* EventPoster::Held::source() const { return poster_.source_ ? &*poster_.source_ : nullptr; }

// Takes no lock, since withHeld already holds it. The held keys and buttons are not updated, so
// releaseAll does not know of a press posted this way.
bool EventPoster::Held::deliver(P::Event event, const EventDestination& destination) {
    return poster_.deliverLocked(std::move(event), destination);
}

// Without an events facility source_ stays empty, and events are then built with a null source.
EventPoster::EventPoster(ActClock time, Sink sink) : time_(time), sink_(std::move(sink)) {
    if (auto* events = P::desktop().eventsFacility.get()) source_ = events->createEventSource(privateState);
    if (source_) {
        source_->userData = ToviCore::ToviInput::eventTag;
        // Quartz can hold back real mouse and keyboard input for a short time after a synthetic
        // event; zero keeps the person's own input flowing.
        source_->localEventsSuppressionInterval = 0;
    }
}

bool EventPoster::deliverLocked(P::Event event, const EventDestination& destination) {
    // Stamped on the event itself as well as on the source, so events built without a source, or
    // by a withHeld body, carry the marker too.
    event.setIntegerField(P::EventField::eventSourceUserData, ToviCore::ToviInput::eventTag);
    std::optional<std::int32_t> pid = destination.process;
    if (sink_) {
        sink_(event, destination);
    } else {
        auto* events = P::desktop().eventsFacility.get();
        // Leaves before the count and lastPost_ change, so a refused event leaves no trace in
        // either.
        if (!events) return false;
        if (destination.process)
            events->postToPid(*destination.process, event);
        else
            events->post(P::EventTapLocation::hid, event);
    }
    if (destination.isHID())
        if (auto* workspace = P::desktop().workspaceFacility.get())
            if (auto front = workspace->frontmostApplication()) pid = front->pid;
    ++posted_;
    lastPost_ = LastPost{time_.nowMS(), pid};
    return true;
}

bool EventPoster::keyLocked(const KeyEventSpec& spec, const EventDestination& to, bool repeat) {
    P::Event event = P::makeKeyboardEvent(source_ ? &*source_ : nullptr, spec.code, spec.down);
    event.flags = spec.flags;
    if (repeat) event.setIntegerField(P::EventField::keyboardEventAutorepeat, 1);
    if (!deliverLocked(std::move(event), to)) return false;
    // The destination is stored with the key so that a later release goes where the press went; a
    // second press of the same key replaces it.
    if (spec.down)
        heldKeys_.insert_or_assign(spec.code, to);
    else
        heldKeys_.erase(spec.code);
    return true;
}

bool EventPoster::keys(const std::vector<KeyEventSpec>& specs, const EventDestination& to,
                       const ToviCore::CancelToken* cancel) {
    const ToviCore::CancelToken never;
    const ToviCore::CancelToken& token = cancel ? *cancel : never;
    for (std::size_t i = 0; i < specs.size(); ++i) {
        bool ok = true;
        // Waits outside the lock, so releaseAll can get in from another thread meanwhile. For
        // command down, V down, V up, command up there is one wait, before V up, because command
        // up follows another up.
        if (!specs[i].down && i > 0 && specs[i - 1].down) ok = cancellableSleep(4, token, time_.sleeper);
        if (ok) {
            std::lock_guard<std::mutex> guard(lock_);
            // The token is tested again under the lock, so a cancellation that came during the
            // wait stops the next event.
            ok = !token.isCancelled() && keyLocked(specs[i], to);
        }
        if (!ok) {
            // Must run after the guard above has gone out of scope, since releaseAll takes the
            // lock itself. It also lets go of keys and buttons that earlier calls left down.
            releaseAll();
            return false;
        }
    }
    return true;
}

bool EventPoster::key(const KeyEventSpec& spec, const EventDestination& to, const ToviCore::CancelToken* cancel,
                      KeyPost how) {
    std::lock_guard<std::mutex> guard(lock_);
    if (cancel && cancel->isCancelled()) return false;
    const bool repeat = how.repeat && spec.down;
    // A first press passes even with onlyIfHeld. Testing under the same lock as the post means a
    // release from another thread cannot slip in between and have a repeat press the key again.
    if (how.onlyIfHeld && (repeat || !spec.down) && !heldKeys_.count(spec.code)) return false;
    return keyLocked(spec, to, repeat);
}

bool EventPoster::unicode(const std::string& text, bool down, const EventDestination& to,
                          const ToviCore::CancelToken* cancel) {
    std::lock_guard<std::mutex> guard(lock_);
    if (cancel && cancel->isCancelled()) return false;
    P::Event event = P::makeKeyboardEvent(source_ ? &*source_ : nullptr, 0, down);
    P::setUnicodeString(event, text);
    // Cleared so that the event carries the text alone, with no modifiers.
    event.flags = 0;
    if (!deliverLocked(std::move(event), to)) return false;
    // Filed under key code 0, the code the event was built with, so releaseAll ends an unfinished
    // text press with a plain key-up of that code.
    if (down)
        heldKeys_.insert_or_assign(0, to);
    else
        heldKeys_.erase(0);
    return true;
}

bool EventPoster::mouse(const MouseEventSpec& spec, const EventDestination& to, std::optional<std::uint32_t> windowID,
                        const ToviCore::CancelToken* cancel, bool onlyIfHeld) {
    std::lock_guard<std::mutex> guard(lock_);
    if (cancel && cancel->isCancelled()) return false;
    // An up without onlyIfHeld goes out even when the button is not recorded as held.
    const bool needsHeld = spec.kind == MouseEventKind::drag || (spec.kind == MouseEventKind::up && onlyIfHeld);
    if (needsHeld && !heldButtons_.count(spec.button)) return false;
    P::Event event = P::makeMouseEvent(source_ ? &*source_ : nullptr, mouseType(spec.kind, spec.button),
                                       platform(spec.point), platformButton(spec.button));
    std::optional<ToviCore::Point> origin = lastMouse_;
    // The person may have moved the pointer since the last post, so a move at the HID tap starts
    // from the real pointer location. With lastMouse_ at (100, 100) and the pointer at (300, 200),
    // the movement is measured from (300, 200). Events to one process start from lastMouse_, or
    // from nothing if there is none yet.
    if (spec.kind == MouseEventKind::move && to.isHID()) origin.reset();
    if (!origin && to.isHID())
        if (auto* events = P::desktop().eventsFacility.get()) origin = core(events->pointerLocation());
    setFields(event, MouseEventFields::of(spec, origin));
    lastMouse_ = spec.point;
    // The otherMouse event types cover all buttons beyond left and right, so the number has to say
    // which one.
    if (spec.button == MouseButton::middle) event.setIntegerField(P::EventField::mouseEventButtonNumber, 2);
    if (windowID) {
        event.setIntegerField(P::EventField::mouseEventWindowUnderMousePointer, *windowID);
        event.setIntegerField(P::EventField::mouseEventWindowUnderMousePointerThatCanHandleThisEvent, *windowID);
    }
    event.flags = spec.flags;
    if (!deliverLocked(std::move(event), to)) return false;
    // The press point is kept because releaseAllLocked drags back to it before letting go.
    if (spec.kind == MouseEventKind::down) heldButtons_.insert_or_assign(spec.button, HeldButton{to, spec.point});
    if (spec.kind == MouseEventKind::up) {
        heldButtons_.erase(spec.button);
        // An in-place mark lasts for one press; the next press of the button is dragged back again
        // unless it is marked anew.
        liftInPlace_.erase(spec.button);
    }
    return true;
}

bool EventPoster::mediaKey(std::int32_t key, const ToviCore::CancelToken* cancel) {
    std::lock_guard<std::mutex> guard(lock_);
    if (cancel && cancel->isCancelled()) return false;
    for (const std::uint64_t flags : {std::uint64_t{0xA00}, std::uint64_t{0xB00}}) {
        // The key sits above the low 16 bits and the flags within them: key 16 gives 0x100A00 for
        // the press, then 0x100B00 for the release. Both go out under one lock, so no other event
        // of this poster falls between them.
        const std::int64_t data1 = (static_cast<std::int64_t>(key) * 65536) | static_cast<std::int64_t>(flags);
        P::Event event = P::makeSystemDefinedEvent(P::Point{0, 0}, flags, mediaSubtype, data1, -1);
        if (!deliverLocked(std::move(event), EventDestination::hid())) return false;
    }
    return true;
}

void EventPoster::releaseAll() {
    std::lock_guard<std::mutex> guard(lock_);
    releaseAllLocked();
}

// The caller must hold lock_. Delivery results are ignored and the records are emptied either way,
// so a second call posts nothing.
void EventPoster::releaseAllLocked() {
    // Returns before the clearing below, so a mark set by liftInPlace ahead of its press survives.
    if (heldKeys_.empty() && heldButtons_.empty()) return;
    for (const auto& [button, held] : heldButtons_) {
        const P::EventSource* source = source_ ? &*source_ : nullptr;
        ToviCore::Point at = held.point;
        if (liftInPlace_.count(button)) {
            at = lastMouse_.value_or(held.point);
        } else {
            // Going back first makes the button come up where it went down, not wherever an
            // interrupted drag had got to. Pressed at (10, 10) and last at (60, 40), the drag is
            // measured from (60, 40) to (10, 10), and the release follows at (10, 10).
            P::Event drag = P::makeMouseEvent(source, mouseType(MouseEventKind::drag, button), platform(held.point),
                                              platformButton(button));
            setFields(drag, MouseEventFields::of(
                                {.kind = MouseEventKind::drag, .point = held.point, .button = button, .clickState = 1},
                                lastMouse_));
            if (button == MouseButton::middle) drag.setIntegerField(P::EventField::mouseEventButtonNumber, 2);
            (void)deliverLocked(std::move(drag), held.destination);
        }
        P::Event up =
            P::makeMouseEvent(source, mouseType(MouseEventKind::up, button), platform(at), platformButton(button));
        setFields(up, MouseEventFields::of({.kind = MouseEventKind::up, .point = at, .button = button, .clickState = 1},
                                           std::nullopt));
        if (button == MouseButton::middle) up.setIntegerField(P::EventField::mouseEventButtonNumber, 2);
        (void)deliverLocked(std::move(up), held.destination);
        // Keeps the next held button's drag measured from where this one ended.
        lastMouse_ = at;
    }
    heldButtons_.clear();
    liftInPlace_.clear();
    std::vector<std::pair<std::uint16_t, EventDestination>> keys(heldKeys_.begin(), heldKeys_.end());
    // Works on a copy because a map cannot be reordered. Held codes 8, 55 and 123 come out as 8,
    // 123, 55, so the modifier 55 is released last.
    std::stable_partition(keys.begin(), keys.end(), [](const auto& k) { return !isModifierKey(k.first); });
    for (const auto& [code, destination] : keys) {
        P::Event event = P::makeKeyboardEvent(source_ ? &*source_ : nullptr, code, false);
        event.flags = 0;
        (void)deliverLocked(std::move(event), destination);
    }
    heldKeys_.clear();
}

void EventPoster::liftInPlace(MouseButton button) {
    std::lock_guard<std::mutex> guard(lock_);
    liftInPlace_.insert(button);
}

void EventPoster::stopLiftingInPlace(MouseButton button) {
    std::lock_guard<std::mutex> guard(lock_);
    liftInPlace_.erase(button);
}

bool EventPoster::liftsInPlace(MouseButton button) const {
    std::lock_guard<std::mutex> guard(lock_);
    return liftInPlace_.count(button) > 0;
}

// The token is tested once, before the body starts; a long body has to watch it itself. Held lives
// only for this call, so the body must not keep a reference to it.
bool EventPoster::withHeld(const ToviCore::CancelToken* cancel, const std::function<bool(Held&)>& body) {
    std::lock_guard<std::mutex> guard(lock_);
    if (cancel && cancel->isCancelled()) return false;
    Held held(*this);
    return body(held);
}

// Counts each delivered event, including releases and those handed to a sink.
std::int64_t EventPoster::posted() const {
    std::lock_guard<std::mutex> guard(lock_);
    return posted_;
}

std::optional<EventPoster::LastPost> EventPoster::lastPost() const {
    std::lock_guard<std::mutex> guard(lock_);
    return lastPost_;
}

// A copy taken under the lock; another thread may change the held keys as soon as it is returned.
std::set<std::uint16_t> EventPoster::heldKeys() const {
    std::lock_guard<std::mutex> guard(lock_);
    std::set<std::uint16_t> out;
    for (const auto& [code, destination] : heldKeys_) out.insert(code);
    return out;
}

std::set<MouseButton> EventPoster::heldButtons() const {
    std::lock_guard<std::mutex> guard(lock_);
    std::set<MouseButton> out;
    for (const auto& [button, held] : heldButtons_) out.insert(button);
    return out;
}

}  // namespace ToviAct
