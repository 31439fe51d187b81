// The accessibility rung of a click: the action a click means for the
// element (or its nearest ancestor that has one) carried out without any
// pointer event, toggles read back; and the small helpers every pointer
// verb shares to name targets and walk the elements at a point.
#include <algorithm>

#include "ToviAX/Accessibility/AX.h"
#include "ToviAct/Core/ActFailure.h"
#include "ToviAct/Core/ClickLadder.h"
#include "ToviAct/Core/Geometry.h"
#include "ToviAct/Core/MacActuator.h"
#include "ToviAct/Core/PlaceChecks.h"
#include "ToviAct/Core/SetValueLogic.h"
#include "ToviAct/Core/Wording.h"
#include "ToviAct/Pointer/internal/PointerWords.h"
#include "ToviPlatform/Desktop/AXNames.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviAct {

namespace P = ToviPlatform;
namespace AX = ToviAX::AX;
using ToviCore::ActionResult;

namespace {

// Bounds every climb towards the root. axClick looks at the element and at most four ancestors,
// and hitChain records at most five links, so a deep or circular tree cannot hold up a click.
constexpr int walkLimit = 5;
// The longest wait for a toggle to change after one press, polled every 5 ms. A second press gets
// its own wait, so the two together can take 300 ms.
constexpr double toggleWaitMS = 150;
constexpr double toggleStepMS = 5;

// The "none" marks that no way of acting succeeded; the point is kept so the result still says
// where the action was aimed.
ActionResult failed(std::string message, std::optional<ToviCore::Point> point) {
    ActionResult out = ActionResult::failure(std::move(message), "none");
    out.point = point;
    return out;
}

ActionResult stoppedResult() { return ActionResult::failure(std::string(stoppedMessage), "none"); }

bool isToggle(const std::string& role, const std::optional<std::string>& subrole) {
    return role == "AXCheckBox" || role == "AXRadioButton" || role == "AXDisclosureTriangle" || subrole == "AXSwitch";
}

std::optional<bool> stateOf(const P::Element& element) {
    return SetValueLogic::currentState(AX::value(element, P::AXAttr::value));
}

// Turns an empty string into a missing one, so that value_or moves on to the next source instead
// of accepting a blank name.
std::optional<std::string> nonEmpty(std::optional<std::string> text) {
    if (text && text->empty()) return std::nullopt;
    return text;
}

}  // namespace

// Prefers the given title, then the label, cut to 60. Role AXCheckBox with the text Wrap gives
// “Wrap” (checkbox); without text it is "the checkbox", and without a role as well it is "the
// target".
std::string MacActuator::describe(const Resolved& resolved, const std::optional<std::string>& title) {
    const std::string text = P::Text::prefix(title && !title->empty() ? *title : resolved.label, 60);
    std::string kind = resolved.role.value_or("");
    for (auto at = kind.find("AX"); at != std::string::npos; at = kind.find("AX")) kind.erase(at, 2);
    kind = P::Text::lowercased(kind);
    if (text.empty()) return kind.empty() ? "the target" : "the " + kind;
    return "\u201C" + text + "\u201D" + (kind.empty() ? "" : " (" + kind + ")");
}

std::string MacActuator::clickWord(ToviCore::MouseButton button, std::int64_t count) {
    const std::string base = button == ToviCore::MouseButton::left    ? "clicked"
                             : button == ToviCore::MouseButton::right ? "right-clicked"
                                                                      : "middle-clicked";
    // Counts other than 2 and 3 use the plain word.
    if (count == 2) return "double-" + base;
    if (count == 3) return "triple-" + base;
    return base;
}

// Asks the target's app which element is at the point and records the way up from it, the hit
// element first. Empty when the element, point or pid is missing, or when nothing is found there.
std::optional<MacActuator::HitChain> MacActuator::hitChain(const Resolved& resolved) {
    if (!resolved.element || !resolved.hasPoint || !resolved.pid) return std::nullopt;
    const auto found = AX::elementAt(platform(resolved.point), AX::application(*resolved.pid, AX::defaultTimeout));
    if (!found) return std::nullopt;
    HitChain chain{.element = *found, .links = {}};
    std::optional<P::Element> current = found;
    for (int i = 0; i < walkLimit && current; ++i) {
        AX::setTimeout(*current, AX::defaultTimeout);
        // Marks where the chain passes through the intended element, so a hit on one of its
        // descendants can be told from a hit on something unrelated.
        chain.links.push_back({.meant = *current == *resolved.element, .role = AX::role(*current).value_or("")});
        current = AX::element(*current, P::AXAttr::parent);
    }
    return chain;
}

// Empty means no objection. That includes the case where no chain could be read: a failed lookup
// does not block the action.
std::optional<std::string> MacActuator::elsewhereRefusal(const Resolved& resolved, bool drag) {
    const auto chain = hitChain(resolved);
    if (!chain || !PlaceCheck::elsewhere(resolved.role.value_or(""), chain->links)) return std::nullopt;
    const auto shown = nonEmpty(AX::string(chain->element, P::AXAttr::title))
                           .value_or(AX::string(chain->element, P::AXAttr::description).value_or(""));
    return PlaceCheck::message(describe(resolved), shown, drag);
}

// Starts at the parent, so the element itself is never returned. With levels at 3 it checks the
// parent, the grandparent and the one above that.
std::optional<P::Element> MacActuator::ancestor(const P::Element& element, std::string_view role, int levels) {
    std::optional<P::Element> current = AX::element(element, P::AXAttr::parent);
    for (int i = 0; i < levels; ++i) {
        if (!current) return std::nullopt;
        AX::setTimeout(*current, AX::defaultTimeout);
        if (AX::role(*current) == role) return current;
        current = AX::element(*current, P::AXAttr::parent);
    }
    return std::nullopt;
}

// Counts the rows of the direct parent. Empty means that the number could not be read, which
// callers must not take for zero.
std::optional<std::int64_t> MacActuator::rowCount(const P::Element& element) {
    const auto parent = AX::element(element, P::AXAttr::parent);
    if (!parent) return std::nullopt;
    const auto rows = AX::value(*parent, P::AXAttr::rows);
    if (!rows) return std::nullopt;
    const auto* list = rows->as<P::AttributeValue::Array>();
    if (!list) return std::nullopt;
    return static_cast<std::int64_t>(list->size());
}

// Selects through the parent's list when that can be set, otherwise through the row's own flag.
// The set calls' results are ignored: only the selection read back afterwards counts.
bool MacActuator::selectRow(const P::Element& row) {
    const auto parent = AX::element(row, P::AXAttr::parent);
    if (!parent) return false;
    AX::setTimeout(*parent, AX::defaultTimeout);
    // The new value holds this row alone, so it replaces any earlier selection, as a plain click
    // would.
    if (AX::isSettable(*parent, P::AXAttr::selectedRows))
        (void)AX::set(*parent, P::AXAttr::selectedRows, P::AttributeValue::Array{P::AttributeValue(row)});
    else if (AX::isSettable(row, P::AXAttr::selected))
        (void)AX::set(row, P::AXAttr::selected, true);
    else
        return false;
    bool selected = AX::boolean(row, P::AXAttr::selected) == true;
    if (!selected) {
        // A row may not report its own flag, so the parent's list of selected rows is asked before
        // giving up.
        const auto rows = AX::elements(*parent, P::AXAttr::selectedRows);
        selected = std::find(rows.begin(), rows.end(), row) != rows.end();
    }
    if (!selected) return false;
    (void)AX::set(*parent, P::AXAttr::focused, true);
    return true;
}

// Has three outcomes: a success, a failure with its reason, or empty when this way gave no usable
// answer. The resolved target is also an output, as its key and role are updated to the element
// that was really used.
std::optional<ActionResult> MacActuator::axClick(Resolved& resolved, bool isPoint, ActContext& context) {
    if (!resolved.element) return std::nullopt;
    // The order is fixed: the values come back by position, and read[0] to read[7] below are role,
    // subrole, focused, enabled, title, description, parent and role description. Add new names at
    // the end.
    static const std::vector<std::string> names{
        std::string(P::AXAttr::role),    std::string(P::AXAttr::subrole),        std::string(P::AXAttr::focused),
        std::string(P::AXAttr::enabled), std::string(P::AXAttr::title),          std::string(P::AXAttr::description),
        std::string(P::AXAttr::parent),  std::string(P::AXAttr::roleDescription)};
    const auto& cancel = *context.cancel;

    P::Element el = *resolved.element;
    std::vector<std::optional<P::AttributeValue>> read;
    std::string role;
    std::optional<std::string> subrole;
    std::string title;
    std::optional<AXPrimary> primary;
    // Climbs until an element has a primary action. The variables are overwritten at each level,
    // so afterwards they all describe that one element, not the one first aimed at.
    for (int looked = 0;; ++looked) {
        if (looked == walkLimit) return std::nullopt;
        AX::setTimeout(el, AX::defaultTimeout);
        read = AX::values(el, names);
        const auto r = AX::string(read[0]);
        // A stop role ends the climb, so a click on passive content does not trigger the action of
        // some large container above it.
        if (!r || ClickLadder::stopRoles().count(*r)) return std::nullopt;
        role = *r;
        subrole = AX::string(read[1]);
        title = nonEmpty(AX::string(read[4])).value_or(nonEmpty(AX::string(read[5])).value_or(""));
        primary = ClickLadder::axPrimary(role, subrole, AX::actions(el));
        if (primary) break;
        const auto parent = AX::element(read[6]);
        if (!parent) return std::nullopt;
        el = *parent;
    }

    // Only the wording depends on this: a tab is named as a tab, while role stays AXRadioButton
    // and the toggle rules below still apply.
    const bool tab = role == "AXRadioButton" &&
                     (subrole == "AXTabButton" || P::Text::lowercased(AX::string(read[7]).value_or("")) == "tab");
    Resolved named = resolved;
    named.role = tab ? std::string("AXTab") : role;
    const std::string name = describe(named, title);

    // Only an explicit false refuses; an element that does not report the attribute passes.
    // Focusing is exempt from the check.
    if (AX::boolean(read[3]) == false && primary != AXPrimary::focus)
        return failed(name + " is disabled right now", resolved.point);
    // Checked before the window is raised, the first step that changes anything on screen.
    if (cancel.isCancelled()) return stoppedResult();
    const std::optional<ToviCore::Point> at =
        resolved.hasPoint ? std::optional<ToviCore::Point>(resolved.point) : std::nullopt;
    if (auto refusal = bringElementWindowForward(el, at, isPoint && !resolved.expectedTop, context))
        return failed(*refusal, resolved.point);

    switch (*primary) {
        case AXPrimary::focus: {
            // Setting the focus again would change nothing, so for a point in an already focused
            // element no success is claimed.
            if (isPoint && AX::boolean(read[2]) == true) return std::nullopt;
            (void)AX::set(el, P::AXAttr::focused, true);
            // The focus counts only when the element reports it itself, and the resolved target is
            // not changed until then.
            if (AX::boolean(el, P::AXAttr::focused) != true) return std::nullopt;
            resolved.element = el;
            resolved.role = role;
            resolved.key = elementKey(el);
            return ActionResult::success("focused " + name, "ax-focus", std::nullopt, resolved.point);
        }
        case AXPrimary::selectRow: {
            if (!selectRow(el)) return std::nullopt;
            resolved.key = elementKey(el);
            std::string message = "selected the row ";
            if (!title.empty()) message += "\u201C" + P::Text::prefix(title, 60) + "\u201D ";
            // Drops the first character of the phrase, because the message already ends in a
            // space.
            message += PointerWords::at(resolved.point).substr(1);
            return ActionResult::success(message, "ax-select", std::nullopt, resolved.point);
        }
        // Both continue below the switch, where they differ only in the action sent and the verb
        // reported.
        case AXPrimary::press:
        case AXPrimary::pick:
            break;
    }

    resolved.key = elementKey(el);
    resolved.role = role;
    // A triangle inside a row is handled through the row. One with no row within three levels goes
    // on as an ordinary toggle.
    if (role == "AXDisclosureTriangle")
        if (auto row = ancestor(el, "AXRow", 3))
            return setDisclosure(*row, el, std::nullopt, resolved.pid, resolved.point, context);

    const bool toggle = isToggle(role, subrole);
    // Must be read before the press, or there is nothing to compare the new state with.
    const std::optional<bool> before = toggle ? stateOf(el) : std::nullopt;
    const std::string_view action = *primary == AXPrimary::pick ? P::AXAction::pick : P::AXAction::press;
    const std::string verb = *primary == AXPrimary::pick ? "picked " : "pressed ";
    P::AXError error = pressFast(el, action, true);
    // cannotComplete is let through because the app may have acted without answering in time; the
    // message then gets the busy suffix. Any other error means the action was not accepted.
    if (error != P::AXErrors::success && error != P::AXErrors::cannotComplete) return std::nullopt;
    const auto done = [&](std::string_view suffix) {
        return ActionResult::success(verb + name + std::string(suffix), "ax-press", std::nullopt, resolved.point);
    };
    const auto busySuffix = [&] {
        return error == P::AXErrors::cannotComplete ? PointerWords::busy : std::string_view();
    };
    if (!toggle) return done(busySuffix());
    if (!before) return done(PointerWords::unconfirmed);
    // Pressing a radio button that is already on leaves it on. Waiting for a change would run out
    // and lead to a needless second press.
    if (role == "AXRadioButton" && *before) return done(busySuffix());

    // Ends early once the state differs. The poll's result is dropped because the verdict is
    // worked out again after the wait.
    const auto waitForChange = [&] {
        (void)poll(toggleWaitMS, toggleStepMS, cancel, time(),
                   [&] { return PressVerdict::verdict(before, stateOf(el)) == PressCheck::changed; });
    };
    // Presses at most twice. An unchanged state after the first wait leads to one more press, and
    // an unchanged state after the second gives an empty result.
    for (int press = 1;; ++press) {
        waitForChange();
        if (cancel.isCancelled()) return stoppedResult();
        // The answer is not used; the request makes one more round trip to the app before the
        // state is read for the verdict.
        if (auto pid = AX::pid(el))
            (void)AX::value(AX::application(*pid, AX::defaultTimeout), P::AXAttr::focusedUIElement);
        const PressCheck verdict = PressVerdict::verdict(before, stateOf(el));
        // A state that can no longer be read is reported as unconfirmed and not pressed again,
        // since a second press could undo the first.
        if (verdict == PressCheck::unknown) return done(PointerWords::unconfirmed);
        if (verdict == PressCheck::changed) return done(busySuffix());
        if (press == 2) return std::nullopt;
        // Stored in the same variable that busySuffix reads by reference, so the message describes
        // the latest press.
        error = AX::perform(el, action);
    }
}

}  // namespace ToviAct
