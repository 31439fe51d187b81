// The set-value verb: a control given a value through accessibility alone,
// by its kind. Texts and other values are written and read back, toggles
// pressed and read back, numbers written or stepped, choices picked from
// their pop-up, search fields and combo boxes given their text and
// committed (CommitText.cpp), outline rows disclosed. A
// control that did not change is reported as not set; a password field is
// never filled. How numbers are read and written: ValueNumbers.h.
#include <algorithm>
#include <cmath>
#include <limits>

#include "ToviAX/Accessibility/AX.h"
#include "ToviAct/Core/ActFailure.h"
#include "ToviAct/Core/Desktop.h"
#include "ToviAct/Core/MacActuator.h"
#include "ToviAct/Core/PlaceChecks.h"
#include "ToviAct/Core/SetValueLogic.h"
#include "ToviAct/Pointer/internal/ValueNumbers.h"
#include "ToviAct/Text/DocumentFiles.h"
#include "ToviCore/Support/AssistantName.h"
#include "ToviPlatform/Desktop/AXNames.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviAct {

namespace P = ToviPlatform;
namespace AX = ToviAX::AX;
using ToviCore::ActionResult;

namespace {

// How long a written text may take to read back the same. Apps can apply a value a moment after
// the write returns.
constexpr double textReadBackMS = 150;
// Toggles get twice as long as texts to show their new state.
constexpr double toggleReadBackMS = 300;
// Pause between two reads while waiting; 150 ms of waiting therefore allows about 30 reads at
// most.
constexpr double readStepMS = 5;
// Upper limit on the steps taken toward a number, so that a tiny step size cannot keep the loop
// running. With steps of 1, going from 0 toward 500 ends at 200, and the message gives the number
// reached.
constexpr int maxSteps = 200;
// Accessibility timeout in seconds for one step action, far shorter than the default, so that a
// slow reply does not hold up each of many steps.
constexpr float stepTimeout = 0.025f;

// Makes the written text and the text read back comparable: the same line ends, plain spaces for
// no-break spaces, and composed characters. An e followed by a combining acute accent then equals
// a single é. Used for comparing only; the control receives the text as given.
std::string normalized(std::string_view text) {
    std::string out = DocumentText::lineFeeds(text);
    // The no-break space takes two bytes in UTF-8 and its replacement one, so the search goes on
    // one byte later.
    for (auto at = out.find("\u00A0"); at != std::string::npos; at = out.find("\u00A0", at + 1))
        out.replace(at, 2, " ");
    return P::Text::nfc(out);
}

std::string curly(std::string_view text) { return "\u201C" + std::string(text) + "\u201D"; }

// A boolean value is not taken as a number, and a control without a readable number gives nothing,
// which the callers replace with a number of their own choice.
std::optional<double> numberOf(const P::Element& element) {
    const auto value = AX::value(element, P::AXAttr::value);
    if (!value || value->is<bool>()) return std::nullopt;
    return value->number();
}

// A switch pressed unless it already reads as asked (`before`), then read
// back: a state that stayed as it was is a switch that did not happen.
ActionResult switchTo(MacActuator& actuator, const P::Element& element, const std::string& value,
                      const std::string& what, std::optional<bool> before, const std::optional<ToviCore::Point>& point,
                      const ToviCore::CancelToken& cancel) {
    const auto wanted = SetValueLogic::parseBool(value);
    if (!wanted) throw ActFailure(curly(value) + " is not on or off; use on, off, true or false for " + what);
    const std::string word = *wanted ? "on" : "off";
    // A press flips the switch, so pressing one that already reads as asked would turn it the
    // wrong way.
    if (!SetValueLogic::shouldPress(before, *wanted))
        return ActionResult::success(what + " is already " + word, "noop", std::nullopt, point);
    // The error cannotComplete is let through because the app may have acted on the press without
    // answering in time. The state read back below decides.
    const P::AXError error = actuator.pressFast(element, P::AXAction::press, true);
    if (error != P::AXErrors::success && error != P::AXErrors::cannotComplete)
        throw ActFailure(what + " could not be switched through accessibility; click it instead");
    // Keeps the last state read even when the wait runs out, so that the verdict below can compare
    // it with the state before the press.
    std::optional<bool> now;
    const bool turned = poll(toggleReadBackMS, readStepMS, cancel, actuator.time(), [&] {
        now = SetValueLogic::currentState(AX::value(element, P::AXAttr::value));
        return now == wanted;
    });
    if (turned) return ActionResult::success("turned " + what + " " + word, "ax-press", std::nullopt, point);
    // A state read back unchanged is a switch that did not happen.
    if (PressVerdict::verdict(before, now) == PressCheck::unchanged)
        throw ActFailure(what + " did not switch " + word + ": it still reads " + (*now ? "on" : "off") +
                         "; click it instead");
    // Reached when the wanted state never showed but the reading does not prove that nothing
    // happened. The press is reported without claiming a state.
    return ActionResult::success("pressed " + what + "; its state could not be read back", "ax-press", std::nullopt,
                                 point);
}

// A number set directly where the element takes one and reads it back
// close enough, else stepped toward by its increment and decrement actions.
ActionResult stepTo(MacActuator& actuator, const P::Element& element, const std::string& value, const std::string& what,
                    const std::optional<ToviCore::Point>& point, const ToviCore::CancelToken& cancel) {
    // The text is parsed before the control is touched, so a value that is no number changes
    // nothing.
    const auto target = ValueNumbers::parse(value);
    if (!target) throw ActFailure(curly(value) + " is not a number for " + what);
    const auto bound = [&](std::string_view name) -> std::optional<double> {
        const auto v = AX::value(element, name);
        return v ? v->number() : std::nullopt;
    };
    const auto min = bound(P::AXAttr::minValue);
    const auto max = bound(P::AXAttr::maxValue);
    // The result of the write is ignored and the number read back decides. If it is not close
    // enough, the stepping below starts from whatever the control now shows.
    if (AX::isSettable(element, P::AXAttr::value)) {
        (void)AX::set(element, P::AXAttr::value, *target);
        if (const auto back = numberOf(element); back && SetValueLogic::closeEnough(*back, *target, min, max))
            return ActionResult::success("set " + what + " to " + ValueNumbers::write(*back), "ax-value", std::nullopt,
                                         point);
    }
    const auto actions = AX::actions(element);
    const auto offers = [&](std::string_view a) {
        return std::find(actions.begin(), actions.end(), a) != actions.end();
    };
    // Both actions are needed whichever way the target lies, since a step that overshoots may have
    // to be taken back.
    if (!offers(P::AXAction::increment) || !offers(P::AXAction::decrement))
        throw ActFailure(what + " does not take a number directly; drag it or use the keyboard arrows");
    // Read after the direct write was tried, so the test for a control that stayed put measures
    // the stepping alone.
    const double start = numberOf(element).value_or(0);
    double current = start;
    // Infinity lets the first round pass the test that each step must come nearer.
    double previous = std::numeric_limits<double>::infinity();
    const auto step = [&](std::string_view action) {
        // Each step is recorded as a press of this element before it is performed.
        actuator.notePress(element);
        AX::setTimeout(element, stepTimeout);
        (void)AX::perform(element, action);
        // The default is put back straight away, as the read after the step needs the normal time
        // to answer.
        AX::setTimeout(element, AX::defaultTimeout);
    };
    for (int i = 0; i < maxSteps; ++i) {
        if (cancel.isCancelled()) throw ActFailure(std::string(stoppedMessage));
        const double distance = std::abs(*target - current);
        // Stops at the target, or when the last step came no nearer. Written as a negated
        // comparison, it also stops if the distance is not a number.
        if (distance < 1e-9 || !(distance < previous)) break;
        const bool up = *target > current;
        step(up ? P::AXAction::increment : P::AXAction::decrement);
        // An unreadable value counts as unchanged, which ends the loop on the next line instead of
        // stepping blindly.
        const double next = numberOf(element).value_or(current);
        if (next == current) break;
        // Past the target, the nearer side is kept. For 7 in steps of 5 from 5, the next value is
        // 10: 3 away instead of 2, so one step goes back to 5. For 8, the value 10 is 2 away
        // instead of 3 and stays.
        if (up ? next > *target : next < *target) {
            if (std::abs(*target - next) > distance)
                (void)AX::perform(element, up ? P::AXAction::decrement : P::AXAction::increment);
            break;
        }
        current = next;
        previous = distance;
    }
    // Read again because the loop may have ended with a step back that current does not reflect.
    // The message reports this number, which can differ from the one asked for.
    const double reached = numberOf(element).value_or(current);
    // A stepper that stayed where it was did not take the number.
    if (reached == start && std::abs(*target - start) >= 1e-9)
        throw ActFailure(what + " stayed at " + ValueNumbers::write(start) + " and did not step toward " +
                         ValueNumbers::write(*target) + "; drag it or use the keyboard arrows");
    return ActionResult::success("set " + what + " to " + ValueNumbers::write(reached), "ax-increment", std::nullopt,
                                 point);
}

}  // namespace

// Stores the element's key and the time in seconds as the latest press, replacing the one before.
// Both are worked out before the lock is taken, so it is held just for the write.
void MacActuator::notePress(const P::Element& element) {
    const std::string key = elementKey(element);
    const double now = sinceStartMS() / 1000;
    std::lock_guard<std::mutex> guard(lock_);
    lastPress_ = Press{key, now};
}

// Resolves the element, makes the refusals that need no change on screen, brings its window
// forward and then hands over by the kind of control. The order keeps a password field or a
// disabled control from being raised or written to.
ActionResult MacActuator::setValue(const Action::SetValue& act, const Acting& acting) {
    ActContext& context = acting.context;
    const auto& cancel = *context.cancel;
    const std::string id = std::to_string(act.element);
    const auto resolved = resolveElement(act.element, acting.observation, Desktop::displays(), &context);
    checkAllowed(resolved.pid, false, context);
    if (!resolved.element) throw ActFailure("element " + id + " is not available; look again");
    const P::Element element = *resolved.element;
    const std::optional<ToviCore::Point> point =
        resolved.hasPoint ? std::optional<ToviCore::Point>(resolved.point) : std::nullopt;

    // Read together in one call, and the positions matter below: 0 role, 1 subrole, 2 value, 3
    // title, 4 enabled. The value is the one from before the window came forward; toggles and
    // choices use it as their starting state.
    const auto read = AX::values(
        element, {std::string(P::AXAttr::role), std::string(P::AXAttr::subrole), std::string(P::AXAttr::value),
                  std::string(P::AXAttr::title), std::string(P::AXAttr::enabled)});
    // The role read now wins; the one from resolving the element serves when the read gives none.
    const std::string role = AX::string(read[0]).value_or(resolved.role.value_or(""));
    const auto subrole = AX::string(read[1]);
    const std::string what = describe(resolved, AX::string(read[3]));
    // Stands before every write in this method, including the commit and pop-up ways.
    if (subrole == "AXSecureTextField")
        throw ActFailure("element " + id +
                         ToviCore::AssistantName::named(
                             " is a password field; @NAME@ never fills passwords. Ask the person to type it"));
    // Refuses only on a clear false. A control that does not report whether it is enabled goes on.
    if (AX::boolean(read[4]) == false) throw ActFailure(what + " is disabled right now");
    if (auto refusal = bringElementWindowForward(element, point, false, context)) throw ActFailure(*refusal);

    const std::string& value = act.value;
    const auto success = [&](std::string message, std::string via) {
        return ActionResult::success(std::move(message), std::move(via), std::nullopt, point);
    };
    // Writes the text and waits for it to read back the same.
    const auto writeText = [&] {
        (void)AX::set(element, P::AXAttr::value, value);
        // The text was written as given and its result ignored. Only the comparison uses the
        // normalized form, so an app that changes line ends or spaces still counts as having taken
        // it.
        const std::string wanted = normalized(value);
        return poll(textReadBackMS, readStepMS, cancel, time(),
                    [&] { return normalized(AX::string(element, P::AXAttr::value).value_or("")) == wanted; });
    };
    const auto commit = [&] { return commitText(element, value, what, act.element, resolved.pid, point, context); };

    switch (SetValueLogic::kind(role, subrole)) {
        case SetValueKind::text: {
            // Leaves before the test for a settable value, since commitText has its own way of
            // filling the field and committing it.
            if (subrole == "AXSearchField") return commit();
            if (!AX::isSettable(element, P::AXAttr::value))
                throw ActFailure(what + " does not accept a value directly; use type with into=" + id +
                                 " and replace=true");
            if (!writeText())
                throw ActFailure(what + " did not take the value; use type with into=" + id + " and replace=true");
            // The message shows a shortened value, while the control received all of it.
            return success("set " + what + " to " + curly(P::Text::prefix(value, 80)) +
                               " (not committed: press return if the app acts on it)",
                           "ax-value");
        }
        case SetValueKind::toggle:
            // The state from the first read is passed as the state before the press, for both the
            // already-there test and the verdict.
            return switchTo(*this, element, value, what, SetValueLogic::currentState(read[2]), point, cancel);
        case SetValueKind::numeric:
            return stepTo(*this, element, value, what, point, cancel);
        case SetValueKind::choice: {
            const std::string shows = AX::string(read[2]).value_or("");
            // Compared without regard to case, and ahead of the combo box way, so a matching text
            // is not committed a second time.
            if (P::Text::equalFolded(shows, value)) return success(what + " is already " + curly(value), "noop");
            if (role == "AXComboBox") return commit();
            return pickFromPopup(element, value, what, point, context);
        }
        case SetValueKind::disclosure: {
            const auto wanted = SetValueLogic::parseBool(value);
            if (!wanted) throw ActFailure(curly(value) + " is not expand or collapse for " + what);
            // setDisclosure needs the outline row and, where there is one, its triangle. The
            // target may be either of them, so the other is looked up from it.
            P::Element row = element;
            std::optional<P::Element> triangle;
            if (role == "AXRow") {
                // Only direct children are searched and the first triangle wins. Without one, the
                // row is handed over alone.
                for (const auto& child : AX::children(element))
                    if (AX::role(child) == "AXDisclosureTriangle") {
                        triangle = child;
                        break;
                    }
            } else {
                // Any other disclosure control is taken as the triangle itself, and its row is
                // looked for among the nearest ancestors, with a limit of 3.
                const auto found = ancestor(element, "AXRow", 3);
                if (!found) throw ActFailure(what + " is not part of an outline row");
                row = *found;
                triangle = element;
            }
            // No answer means that the row offers no way to be disclosed. An answer that is not ok
            // carries its own message, which becomes the failure.
            auto answer = setDisclosure(row, triangle, wanted, resolved.pid, point, context);
            if (!answer) throw ActFailure(what + " cannot be expanded or collapsed");
            if (!answer->ok) throw ActFailure(answer->message);
            return *answer;
        }
        case SetValueKind::other:
            // Goes on to the plain write and read-back below the switch.
            break;
    }
    if (!AX::isSettable(element, P::AXAttr::value))
        throw ActFailure(what + " has no value to set; click or type instead");
    if (!writeText()) throw ActFailure(what + " did not take the value; click or type instead");
    return success("set the value of " + what + " (not committed: press return if the app acts on it)", "ax-value");
}

}  // namespace ToviAct
