// The type verb: a text typed into a field of another app, the field named
// or whatever has the keyboard; optionally replacing what the field holds
// and pressing Return afterwards. It picks the app and the field, brings the
// focus there, refuses password fields, selects the old text when asked,
// puts the text in by the first insert strategy that lands, judges what the
// field shows, and words the result in one sentence.
#include <algorithm>
#include <string>

#include "ToviAX/Accessibility/AX.h"
#include "ToviAct/Core/ActFailure.h"
#include "ToviAct/Core/Desktop.h"
#include "ToviAct/Core/MacActuator.h"
#include "ToviAct/Text/DocumentFiles.h"
#include "ToviAct/Text/FieldFacts.h"
#include "ToviAct/Text/InsertAttempts.h"
#include "ToviCore/Support/AssistantName.h"
#include "ToviPlatform/Desktop/AXNames.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviAct {

namespace P = ToviPlatform;
namespace AX = ToviAX::AX;
using ToviCore::ActionResult;
using ToviCore::AssistantName::named;

namespace {

const std::string typedIntoSecure =
    named("the focused field is a password field; @NAME@ never types passwords. Ask the person to type it");

// A stop leaves the verb as an ActFailure like any other refusal, but with the shared stopped
// message.
[[noreturn]] void stop() { throw ActFailure(std::string(stoppedMessage)); }

// Where the text goes, once the focus has been brought there.
struct Chosen {
    // The untargeted choice fills this in, and `type` relies on that where it dereferences pid
    // under `!targeted`. With a named field it can stay empty.
    std::optional<std::int32_t> pid;
    FieldInfo field;
    // Starts as true for the untargeted case: there is no wanted field to miss, so the focus check
    // must not block it. chooseTargeted overwrites it with what it found.
    bool focusConfirmed = true;
    bool focusHolder = false;  // something that takes text is known to hold the focus
    std::optional<ToviCore::Point> point;
};

std::string countWords(std::int64_t count) { return std::to_string(count) + " characters"; }

// The app with the keyboard and its focused field, brought forward as the
// input style asks.
Chosen chooseUntargeted(MacActuator& actuator, const MacActuator::Acting& acting, bool background) {
    auto& context = acting.context;
    const auto* observation = acting.observation;
    Chosen chosen;
    const auto pid = actuator.untargetedPID(observation, true, context);
    actuator.checkAllowed(pid, false, context);
    chosen.pid = pid;
    // These steps come before the focused element is read, because bringing an app or window
    // forward can change which element has the focus.
    for (const auto prep : TypePreps::untargeted(background)) {
        if (prep == TypePrep::bringFront) actuator.ensureFront(pid, std::nullopt, true, context);
        if (prep == TypePrep::keyWindowOnTop) actuator.ensureKeyWindowOnTop(pid, observation, context);
    }
    chosen.field = FieldFacts::fieldInfo(FieldFacts::focusedElement(pid));
    // Only says that some element holds the focus. Whether it takes text is asked separately
    // before Return is pressed.
    chosen.focusHolder = chosen.field.element.has_value();
    if (context.cancel->isCancelled()) stop();
    if (chosen.field.secure) throw ActFailure(typedIntoSecure);
    return chosen;
}

// The field the action names, its window brought forward and the focus
// brought to it; a password field refused.
Chosen chooseTargeted(MacActuator& actuator, const ToviCore::Target& into, const MacActuator::Acting& acting,
                      TypeSlots& slots) {
    auto& context = acting.context;
    const auto& cancel = *context.cancel;
    const auto* observation = acting.observation;
    Chosen chosen;
    // The observed app is only the starting value; the app of the resolved element replaces it
    // when known.
    chosen.pid = Desktop::targetPID(observation);
    const auto resolved = actuator.resolveRaw(into, observation, true, DockPointUse::press, context);
    actuator.checkAllowed(resolved.pid, false, context);
    if (resolved.hasPoint) chosen.point = resolved.point;
    if (resolved.pid) chosen.pid = resolved.pid;
    // The target may be something inside a field, such as a piece of its text; the field around it
    // is what can be typed into. When there is none, the resolved element still serves to find the
    // window.
    const auto ancestor = FieldFacts::editableAncestor(resolved.element);
    // Tested before any window is brought forward, so a refused password field leaves the screen
    // as it was.
    if (ancestor && FieldFacts::fieldInfo(ancestor).secure)
        throw ActFailure(
            named("that is a password field; @NAME@ never types into password fields. Ask the person to type it"));
    const auto subject = ancestor ? ancestor : resolved.element;
    if (subject)
        if (auto refusal = actuator.bringElementWindowForward(*subject, chosen.point, false, context))
            throw ActFailure(*refusal);
    const auto subjectInfo = FieldFacts::fieldInfo(subject);
    // The role is passed on only for an editable ancestor. The role of some other element, say an
    // image that was pointed at, says nothing about the field that should take the focus.
    FocusTarget target{.wanted = ancestor,
                       .role = ancestor ? subjectInfo.role : std::nullopt,
                       .frame = subjectInfo.frame,
                       .point = chosen.point};
    if (subject) {
        target.window = AX::element(*subject, P::AXAttr::window);
    } else if (chosen.point && chosen.pid) {
        // With a point but no element, the window is found by asking the app what lies at that
        // point, so the focus can still be checked against a window.
        const auto app = AX::application(*chosen.pid, AX::defaultTimeout);
        if (const auto hit = AX::elementAt(P::Point{chosen.point->x, chosen.point->y}, app))
            target.window = AX::element(*hit, P::AXAttr::window);
    }
    TypeFocus focus(actuator, context,
                    {.pid = chosen.pid, .focus = target, .resolved = resolved, .isWeb = subjectInfo.isWeb}, slots);
    chosen.focusConfirmed = focus.run().confirmed;
    chosen.focusHolder = chosen.focusConfirmed;
    // This role only serves the sentence about a missed focus, so it is dropped once the focus is
    // confirmed.
    if (chosen.focusConfirmed) slots.focusedRole.reset();
    if (cancel.isCancelled()) stop();
    // Throws only when there is neither a known field nor a focused element. A known field whose
    // focus was not confirmed goes on, with focusConfirmed carrying the doubt to the checks before
    // typing.
    if (!ancestor && !slots.focused)
        throw ActFailure("no text field took focus there; click a text field first or give its element id");
    auto focusedInfo = FieldFacts::fieldInfo(slots.focused);
    // Prefers the element that really has the focus, since that is where keys land, as long as it
    // takes text. Failing that it is the named field, and without one the focused element as it
    // is.
    chosen.field = slots.focused && FieldFacts::takesText(focusedInfo)
                       ? std::move(focusedInfo)
                       : FieldFacts::fieldInfo(ancestor ? ancestor : slots.focused);
    // A second test is needed because the focus may have landed on a different field from the one
    // tested before the window came forward.
    if (chosen.field.secure) throw ActFailure(typedIntoSecure);
    return chosen;
}

// The one sentence of the result: what was typed or replaced, Return, what
// the field showed after, and the notes on the way.
std::string typedMessage(const ToviCore::Action::Type& act, std::int64_t count, bool pressedReturn,
                         const std::optional<TypeOutcome>& outcome, bool readsBack,
                         const std::vector<std::string>& notes) {
    std::string message;
    // An empty text has its own wording: with replace it reads "cleared the field", without it
    // "typed nothing". Five characters give "typed 5 characters".
    if (act.replace)
        message = act.text.empty() ? "cleared the field" : "replaced the text with " + countWords(count);
    else
        message = act.text.empty() ? "typed nothing" : "typed " + countWords(count);
    if (pressedReturn) message += " and pressed return";
    // TypeFlow::note has words only for an unconfirmed or changed outcome. When there was no field
    // to read back, the longer sentence takes its place, as the shorter one could lead to typing
    // the text a second time.
    if (outcome)
        if (const auto note = TypeFlow::note(*outcome))
            message += !readsBack ? named(
                                        "; this app shows @NAME@ no text, so it cannot be "
                                        "read back: look to see it, and do not type it again")
                                  : "; " + *note;
    if (!notes.empty()) {
        std::string joined;
        for (const auto& n : notes) joined += (joined.empty() ? "" : "; ") + n;
        message += " (" + joined + ")";
    }
    return message;
}

}  // namespace

// Replacing is done by selection: the old text is selected first, and the typed text or a delete
// key then takes its place. The order is therefore fixed: choose the field, select, insert, press
// Return. Failures on the way are thrown, so the message at the end describes only what went
// through.
ActionResult MacActuator::type(const Action::Type& act, const Acting& acting) {
    auto& context = acting.context;
    const auto& cancel = *context.cancel;
    const auto* observation = acting.observation;
    const bool targeted = act.into.has_value();
    const bool background = settings().style == InputStyle::background;
    TypeSlots slots;

    // The app and the field.
    Chosen chosen =
        targeted ? chooseTargeted(*this, *act.into, acting, slots) : chooseUntargeted(*this, acting, background);
    const auto& field = chosen.field;
    const auto pid = chosen.pid;

    // Where posted keys go; Return always goes to the HID tap.
    const auto destination =
        settings().style == InputStyle::background && pid ? EventDestination::pid(*pid) : EventDestination::hid();
    // Before the select-all and delete keys.
    const auto prepareKeys = [&] {
        // Only the reliable style brings the app forward again at this point. Without a named
        // field the keys go to whichever window has the keyboard, so that window is checked again
        // as well.
        if (settings().style == InputStyle::reliable) ensureFront(pid, std::nullopt, true, context);
        if (!targeted) ensureKeyWindowOnTop(*pid, observation, context);
    };
    const auto press = [&](const ToviCore::KeyCombo& combo, const EventDestination& to) {
        // Planned keys that were not all posted are treated as a stop, so no later step runs on a
        // half-finished key press.
        if (!poster().keys(planKeys(combo, false), to, &cancel)) stop();
    };

    // The old text selected, so what is typed replaces it.
    if (act.replace) {
        // Select-all outside a text field would act on something else, such as the rows of a list,
        // and the typing would follow it there. The refusal names what has the focus, for example
        // "a button" for AXButton.
        if (!field.element || !FieldFacts::takesText(field)) {
            const std::string what = field.role ? "a " + TypeFlow::plainRole(*field.role) : "nothing";
            std::string hint;
            if (!targeted && pid)
                if (const auto window = focusedWindow(*pid, &context))
                    if (const auto document = AX::value(*window, P::AXAttr::document);
                        document && DocumentText::fileURL(*document))
                        hint =
                            "; to rewrite this document, read it (no id), then write the whole new text in your "
                            "next reply";
            throw ActFailure("replace needs a text field, and the focus is on " + what +
                             "; give the field with into, or type without replace" + hint);
        }
        bool covered = false;
        if (field.value && field.rangeSettable) {
            // Accessibility ranges count UTF-16 units, not characters: a letter followed by an
            // emoji outside the basic plane is 2 characters but 3 units, and a shorter range would
            // leave part of the old text behind.
            const auto length = static_cast<std::int64_t>(P::Text::utf16Length(*field.value));
            (void)AX::set(*field.element, P::AXAttr::selectedTextRange, P::AttributeValue(P::TextRange{0, length}));
            // The result of setting the range is ignored, and the selection is read back instead.
            // Only a selection seen to cover the whole length spares the cmd+a below.
            covered = FieldFacts::selectionCovers(*field.element, length);
        }
        if (!covered) {
            if (!canPostEvents())
                throw ActFailure(named("could not select the field's text; @NAME@ needs Accessibility to press cmd+a"));
            prepareKeys();
            press({.modifiers = {ToviCore::KeyModifier::cmd}, .key = "a"}, destination);
        }
    }

    const auto count = static_cast<std::int64_t>(P::Text::clusterCount(act.text));
    std::optional<TypeOutcome> outcome;
    if (act.text.empty() && act.replace) {
        // The selection cleared.
        if (auto refusal = TypeFlow::precheck(false, targeted, chosen.focusConfirmed, slots.focusedRole))
            throw ActFailure(*refusal);
        prepareKeys();
        press({.key = "delete"}, destination);
        drainPostedEvents(pid, cancel);
    } else if (!act.text.empty()) {
        // `before` is read after the selection was made, so it holds the selected range. The
        // read-back needs it to work out the expected text: "old" with 0 to 3 selected and "new"
        // typed should show "new".
        const InsertInputs inputs{.text = act.text,
                                  .pid = pid,
                                  .destination = destination,
                                  .field = field,
                                  .before = FieldFacts::reading(field.element, false),
                                  .drain = true,
                                  .targeted = targeted,
                                  .focusConfirmed = chosen.focusConfirmed,
                                  .background = background,
                                  .observation = observation};
        const auto strategies = InsertPlanner::strategies({.text = act.text,
                                                           .axSettable = field.axSettable && field.element,
                                                           .isWeb = field.isWeb,
                                                           .isSecure = false,
                                                           .canPostEvents = canPostEvents()});
        // An empty list means that no way of inserting is open, which is reported as a missing
        // permission before anything is tried.
        if (strategies.empty())
            throw ActFailure(
                named("@NAME@ is not allowed to type here; turn on Accessibility for @NAME@ in System Settings"));
        // The strategies are tried in the planner's order, and `run` decides after each whether
        // another try is allowed.
        outcome = TypeFlow::run(strategies, inputs.trust(), count, [&](InsertStrategy strategy) {
            return insertAttempt(strategy, inputs, *this, context, slots);
        });
        if (cancel.isCancelled()) stop();
        if (!outcome->delivered()) throw ActFailure(outcome->sentence);
        // Once the text has gone in by another strategy, the note about the failed direct insert
        // no longer matters to the reader and is removed.
        if (outcome->via != InsertStrategy::axInsert)
            std::erase(slots.notes, std::string(TypeWords::directInsertFailed));
    }

    // Return, when asked and when it is safe.
    bool pressedReturn = false;
    if (act.submit) {
        if (cancel.isCancelled()) stop();
        // No outcome means that no text was inserted, either because the field was cleared or
        // because only Return was wanted, so there is no read-back to doubt. Otherwise the outcome
        // and the focus have to allow it.
        if (!outcome || TypeFlow::mayPressReturn(*outcome, chosen.focusHolder, FieldFacts::takesText(field))) {
            // Done in every input style, the background one included: Return goes to the HID tap
            // and so reaches whatever is in front, not a chosen process.
            ensureFront(pid, std::nullopt, true, context);
            if (!targeted) ensureKeyWindowOnTop(*pid, observation, context);
            press({.key = "return"}, EventDestination::hid());
            pressedReturn = true;
        } else {
            slots.notes.emplace_back(
                named("did not press return because @NAME@ could not tell the focus is a text field; press return "
                      "with key if it is right"));
        }
    }

    const std::string message =
        typedMessage(act, count, pressedReturn, outcome, targeted || field.element.has_value(), slots.notes);
    // Names the strategy that put the text in. Without one it is "hid-events" when Return was
    // asked for, else "none", which is also the answer for a field that was only cleared.
    const std::string via = outcome && outcome->via ? rawValue(*outcome->via) : act.submit ? "hid-events" : "none";
    return ActionResult::success(message, via, std::nullopt, chosen.point);
}

}  // namespace ToviAct
