// Holding the mouse button: the poster of held plans, which the press and
// hold and the stroke share, and the press-and-hold verb itself. A held
// plan never waits longer than 250 ms in one piece, so a stop (the token)
// or a pause (releaseAll from another thread) ends it within that time,
// with nothing left held.
#include "ToviAct/Core/ActFailure.h"
#include "ToviAct/Core/Desktop.h"
#include "ToviAct/Core/MacActuator.h"
#include "ToviAct/Core/StrokePlanner.h"
#include "ToviAct/Pointer/internal/PointerWords.h"

namespace ToviAct {

using ToviCore::ActionResult;
using ToviCore::MouseButton;

void MacActuator::postHeld(const DragPlan& plan, const EventDestination& to, std::optional<std::uint32_t> windowID,
                           const ToviCore::CancelToken& cancel) {
    auto& events = poster();
    const auto endEarly = [&] {
        events.releaseAll();
        throw ActFailure(cancel.isCancelled() ? std::string(stoppedMessage) : PointerWords::letGo());
    };
    try {
        for (const auto& key : plan.modifierDowns)
            if (!events.key({.code = key.code, .down = true, .flags = key.flags}, to, &cancel, {})) endEarly();
        // The button pressed and not yet let go; a flag beside it, since GCC's optimiser reads an
        // optional button as maybe uninitialised.
        bool holding = false;
        MouseButton held = MouseButton::left;
        for (const auto& step : plan.steps) {
            for (const double chunk : HoldPlanner::chunks(step.waitMS)) {
                if (cancel.isCancelled() || !cancellableSleep(chunk, cancel, time().sleeper) || cancel.isCancelled())
                    endEarly();
                if (holding && !events.heldButtons().contains(held)) endEarly();
            }
            const auto kind = step.event.kind;
            if (!events.mouse(step.event, to, windowID, &cancel, kind == MouseEventKind::up)) endEarly();
            if (kind == MouseEventKind::down) {
                holding = true;
                held = step.event.button;
            }
            if (kind == MouseEventKind::up) holding = false;
        }
        for (const auto& key : plan.modifierUps)
            if (!events.key({.code = key.code, .down = false, .flags = key.flags}, to, &cancel, {.onlyIfHeld = true}))
                endEarly();
    } catch (...) {
        // Whatever ended the plan, nothing it pressed stays down.
        events.releaseAll();
        throw;
    }
}

ActionResult MacActuator::holdPress(const Action::HoldPress& act, const Acting& acting) {
    ActContext& context = acting.context;
    const auto& cancel = *context.cancel;
    const auto resolved = resolveRaw(act.target, acting.observation, true, DockPointUse::press, context);
    checkAllowed(resolved.pid, false, context);
    if (!resolved.hasPoint)
        throw ActFailure(
            resolved.noPointReason.value_or(describe(resolved) + " has no position on screen; look again"));
    if (!canPostEvents()) throw ActFailure(PointerWords::noMouseYet());

    const DragPlan plan = HoldPlanner::press(resolved.point, act.ms, MouseButton::left);
    // The plan holds the time to 1…5000 ms, so it is a whole number in range.
    const std::string message = "pressed and held " + describe(resolved) + PointerWords::at(resolved.point) + " for " +
                                ToviCore::Numbers::truncatedText(plan.totalMS() - HoldPlanner::dwellMS) + " ms";
    const auto stopped = [] { return ActFailure(std::string(stoppedMessage)); };

    if (settings().style == InputStyle::background && resolved.pid) {
        const auto window = Desktop::windowID(*resolved.pid, resolved.point, &context);
        postHeld(plan, EventDestination::pid(*resolved.pid), window, cancel);
        if (cancel.isCancelled()) throw stopped();
        return ActionResult::success(message + " (sent to the app in the background)", "pid-events", std::nullopt,
                                     resolved.point);
    }
    const auto before = readyRealPointer(resolved, act.target.isPoint(), context);
    postHeld(plan, EventDestination::hid(), std::nullopt, cancel);
    if (cancel.isCancelled()) throw stopped();
    putPointerBack(resolved, before, cancel);
    return ActionResult::success(message, "hid-events", std::nullopt, resolved.point);
}

}  // namespace ToviAct
