/*
 * Gets the keyboard focus into the field of another app and puts text there. TypeFocus hands its
 * steps as callbacks to TypeFocusing::run, while insertAttempt runs one strategy per call and
 * reads the field back afterwards. The two share state through TypeSlots: a role noted by
 * waitForMatch is what the precheck before key events or a paste later sees. A cancelled attempt
 * ends in the ActFailure from stop, but the focus and read-back waits just end early and answer
 * what they last saw.
 */
#include "ToviAct/Text/InsertAttempts.h"

#include <functional>
#include <utility>

#include "ToviAX/Accessibility/AX.h"
#include "ToviAct/Core/ActFailure.h"
#include "ToviAct/Core/Desktop.h"
#include "ToviAct/Text/Paste.h"
#include "ToviCore/Support/AssistantName.h"
#include "ToviPlatform/Desktop/AXNames.h"

namespace ToviAct {

namespace P = ToviPlatform;
namespace AX = ToviAX::AX;
using ToviCore::AssistantName::named;

namespace {

[[noreturn]] void stop() { throw ActFailure(std::string(stoppedMessage)); }

// An accessibility write that was taken: done, or still being done when
// the app stopped answering.
bool taken(P::AXError error) { return error == P::AXErrors::success || error == P::AXErrors::cannotComplete; }

bool hasLineBreak(std::string_view text) { return text.find_first_of("\n\r") != std::string_view::npos; }

// Each chunk as one Unicode key press and release; a stop lets go of
// what is held.
void typeKeys(const std::string& text, const EventDestination& to, MacActuator& actuator,
              const ToviCore::CancelToken& cancel) {
    // The token goes into each post as well as the sleep, and a post that answers false is handled
    // as a stop.
    auto& poster = actuator.poster();
    for (const auto& chunk : TextChunker::chunks(text, TypeTiming::chunkUnits)) {
        if (!poster.unicode(chunk, true, to, &cancel)) stop();
        if (!cancellableSleep(TypeTiming::keyHoldMS, cancel, actuator.time().sleeper) ||
            !poster.unicode(chunk, false, to, &cancel)) {
            // The press has gone out but its release may not have, so held keys are let go before
            // the throw; otherwise the app could be left with a key down.
            poster.releaseAll();
            stop();
        }
    }
}

// Before key events or a paste: the named field has the focus, and the app
// (or, for whatever has the keyboard, its window on top) takes keys.
void prepareKeys(const InsertInputs& in, MacActuator& actuator, ActContext& context, const TypeSlots& slots) {
    // The false says no password field is in play; insertAttempt passes true when it finds one.
    // The check comes first so that a refused attempt brings no window forward.
    if (auto refusal = TypeFlow::precheck(false, in.targeted, in.focusConfirmed, slots.focusedRole))
        throw ActFailure(*refusal);
    if (!in.background) actuator.ensureFront(in.pid, std::nullopt, true, context);
    // Raising the key window is for typing into whatever has the keyboard. An action that named
    // its field skips it, and so does one without a known app.
    if (!in.targeted && in.pid) actuator.ensureKeyWindowOnTop(*in.pid, in.observation, context);
}

// After key events or a paste: the field read back, when there is one.
InsertAttempt delivered(const InsertInputs& in, const MacActuator& actuator, const ToviCore::CancelToken& cancel) {
    // With no element there is nothing to poll, so the text counts as delivered but unconfirmed,
    // without any wait.
    if (!in.field.element) return {.delivered = true, .readBack = ReadBack::unreadable};
    return {.delivered = true, .readBack = readBackWait(in, TypeReadBack::pollMS(in.field.isWeb), actuator, cancel)};
}

// Writes the text as the field's selected text, which replaces the selection or inserts at the
// caret. The answer has delivered false only when there is no element or the write was refused.
InsertAttempt axInsert(const InsertInputs& in, MacActuator& actuator, ActContext& context, TypeSlots& slots) {
    if (!in.field.element) return {.delivered = false, .readBack = ReadBack::unreadable};
    const auto& cancel = *context.cancel;
    if (in.drain) actuator.drainPostedEvents(in.pid, cancel);
    // A timed-out write counts as taken because the app may still carry it out; calling it a
    // failure could lead to the same text going in twice.
    if (!taken(AX::set(*in.field.element, P::AXAttr::selectedText, P::AttributeValue(in.text)))) {
        slots.notes.emplace_back(TypeWords::directInsertFailed);
        return {.delivered = false, .readBack = ReadBack::unreadable};
    }
    const double limit = actuator.settings().axInsertVerifyMS;
    const auto readBack = readBackWait(in, limit, actuator, cancel);
    // The app took the write, yet a value that can be trusted did not move. That adds a note,
    // while delivered stays true and readBack carries the doubt. An untrusted value proves
    // nothing, so it adds none.
    if (readBack == ReadBack::unchanged && in.trust().valueTrusted())
        slots.notes.emplace_back(TypeWords::directInsertFailed);
    return {.delivered = true, .readBack = readBack};
}

InsertAttempt keyEvents(const InsertInputs& in, MacActuator& actuator, ActContext& context, TypeSlots& slots) {
    prepareKeys(in, actuator, context, slots);
    typeKeys(in.text, in.destination, actuator, *context.cancel);
    return delivered(in, actuator, *context.cancel);
}

InsertAttempt paste(const InsertInputs& in, MacActuator& actuator, ActContext& context, TypeSlots& slots) {
    prepareKeys(in, actuator, context, slots);
    try {
        // Only PasteRefused leads to typing instead; a stop or other failure passes through and
        // ends the attempt.
        actuator.paste(in.text, in.destination, in.field.element, in.before.value, context);
    } catch (const PasteRefused& refused) {
        // Key by key is the way out only for a single line when events can be posted. A refused
        // "ab" is typed and noted with the reason, while a refused "a\nb" throws.
        if (hasLineBreak(in.text) || !actuator.canPostEvents())
            throw ActFailure(refused.message +
                             named(", so the text was not typed (@NAME@ types text of several lines by pasting). Tell "
                                   "the person"));
        typeKeys(in.text, in.destination, actuator, *context.cancel);
        slots.notes.push_back(std::string(TypeWords::keyByKey) + refused.message);
    }
    return delivered(in, actuator, *context.cancel);
}

}  // namespace

// The target is owned, but actuator, context and slots are kept as references and must outlive
// this object.
TypeFocus::TypeFocus(MacActuator& actuator, ActContext& context, Target target, TypeSlots& slots)
    : actuator_(actuator), context_(context), target_(std::move(target)), slots_(slots) {}

// Being the same element settles it. Otherwise the facts of the focused element are judged, which
// is also the only test when no wanted element is known.
bool TypeFocus::matches(const P::Element& focused) const {
    if (target_.focus.wanted && FieldFacts::isSame(focused, *target_.focus.wanted)) return true;
    return FocusMatch::accepts(FieldFacts::focusFacts(focused, target_.focus));
}

bool TypeFocus::alreadyMatches() {
    const auto focused = FieldFacts::focusedElement(target_.pid);
    if (!focused || !matches(*focused)) return false;
    slots_.focused = focused;
    return true;
}

bool TypeFocus::setFocus() {
    if (!target_.focus.wanted) return false;
    const auto& wanted = *target_.focus.wanted;
    (void)AX::set(wanted, P::AXAttr::focused, P::AttributeValue(true));
    // The result of the write is ignored; only reading the attribute back as true counts, so an
    // unreadable answer is a failure.
    return AX::boolean(wanted, P::AXAttr::focused) == true;
}

void TypeFocus::click() {
    const auto& resolved = target_.resolved;
    // Posting needs both an app and a point. When either is missing, even the background style
    // falls through to the real pointer.
    if (actuator_.settings().style == InputStyle::background && resolved.pid && resolved.hasPoint) {
        const auto window = Desktop::windowID(*resolved.pid, resolved.point, &context_);
        actuator_.postClick(resolved.point, ToviCore::MouseButton::left, 1, 0, EventDestination::pid(*resolved.pid),
                            window, *context_.cancel);
        return;
    }
    (void)actuator_.realClick(resolved, ToviCore::MouseButton::left, 1, 0, false, context_);
}

bool TypeFocus::waitForMatch() {
    const auto& cancel = *context_.cancel;
    const auto& time = actuator_.time();
    // Drained before the clock starts, so that a posted click has landed and the draining does not
    // use up the wait.
    actuator_.drainPostedEvents(target_.pid, cancel);
    const double started = time.nowMS();
    const double limit = TypeReadBack::focusPollMS(target_.isWeb);
    for (;;) {
        const auto focused = FieldFacts::focusedElement(target_.pid);
        if (focused && matches(*focused)) {
            slots_.focused = focused;
            return true;
        }
        // Overwritten on each miss and cleared when nothing has the focus, so the role from the
        // last look is what remains.
        slots_.focusedRole = focused ? AX::role(*focused) : std::nullopt;
        // Tested after the look, so the focus is checked at least once even when the token is
        // already cancelled.
        if (cancel.isCancelled() || time.nowMS() - started >= limit) return false;
        if (!cancellableSleep(TypeTiming::focusPollMS, cancel, time.sleeper)) return false;
    }
}

TypeFocusing::Result TypeFocus::run() {
    std::function<bool()> set;
    if (target_.focus.wanted) set = [this] { return setFocus(); };
    return TypeFocusing::run([this] { return alreadyMatches(); }, set, [this] { click(); },
                             [this] { return waitForMatch(); });
}

ReadBack readBackWait(const InsertInputs& in, double limitMS, const MacActuator& actuator,
                      const ToviCore::CancelToken& cancel) {
    const auto& time = actuator.time();
    const auto judged = [&] {
        return TypeReadBack::judge(in.text, in.before, FieldFacts::reading(in.field.element, in.field.secure));
    };
    const double started = time.nowMS();
    auto result = judged();
    // One reading is already taken, so a limit of 0 still gives an answer. Only verified ends the
    // loop early, since a field may show the text late.
    while (result != ReadBack::verified && !cancel.isCancelled() && time.nowMS() - started < limitMS) {
        if (!cancellableSleep(TypeTiming::readBackPollMS, cancel, time.sleeper)) break;
        result = judged();
    }
    if (result != ReadBack::unchanged || !in.trust().valueTrusted()) return result;
    // Asking the app for its focus lets a field that updates lazily catch up.
    if (in.field.element)
        if (const auto pid = AX::pid(*in.field.element))
            (void)AX::element(AX::application(*pid, AX::defaultTimeout), P::AXAttr::focusedUIElement);
    return judged();
}

InsertAttempt insertAttempt(InsertStrategy strategy, const InsertInputs& in, MacActuator& actuator, ActContext& context,
                            TypeSlots& slots) {
    if (context.cancel->isCancelled()) stop();
    // From the second attempt on, the focus may have moved into a password field, so it is read
    // afresh. The dereference relies on precheck giving a sentence whenever its first argument is
    // true.
    if (slots.attempts > 0 && FieldFacts::fieldInfo(FieldFacts::focusedElement(in.pid)).secure)
        throw ActFailure(*TypeFlow::precheck(true, in.targeted, in.focusConfirmed, std::nullopt));
    // Counted before the strategy runs, so an attempt that throws counts too.
    ++slots.attempts;
    switch (strategy) {
        case InsertStrategy::axInsert:
            return axInsert(in, actuator, context, slots);
        case InsertStrategy::keyEvents:
            return keyEvents(in, actuator, context, slots);
        case InsertStrategy::paste:
            return paste(in, actuator, context, slots);
    }
    return {};
}

}  // namespace ToviAct
