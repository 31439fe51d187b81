// The hover verb: the real pointer moved over a target without pressing,
// so tooltips, hover menus and revealed controls show for the next look.
// The pointer stays where it was moved.
#include "ToviAct/Core/ActFailure.h"
#include "ToviAct/Core/Desktop.h"
#include "ToviAct/Core/MacActuator.h"
#include "ToviCore/Support/AssistantName.h"

namespace ToviAct {

ToviCore::ActionResult MacActuator::hover(const Action::Hover& act, const Acting& acting) {
    ActContext& context = acting.context;
    const auto resolved = resolveRaw(act.target, acting.observation, false, DockPointUse::press, context);
    checkAllowed(resolved.pid, false, context);
    if (!resolved.hasPoint)
        throw ActFailure(
            resolved.noPointReason.value_or(describe(resolved) + " has no position on screen; look again"));
    if (!canPostEvents())
        throw ActFailure(ToviCore::AssistantName::named(
            "@NAME@ is not allowed to move the pointer; turn on Accessibility for @NAME@"));
    const ActuatorSettings now = settings();
    if (now.actingAt) now.actingAt(resolved.point);
    if ((resolved.underOwnWindow || Desktop::ownCovers(resolved.point, ownWindowFrames(), &context)) &&
        now.clearOwnWindows) {
        now.clearOwnWindows();
        Desktop::invalidateCaches(&context);
        if (context.cancel->isCancelled()) throw ActFailure(std::string(stoppedMessage));
    }
    if (!poster().mouse({.kind = MouseEventKind::move, .point = resolved.point}, EventDestination::hid(), std::nullopt,
                        context.cancel.get(), false))
        throw ActFailure(std::string(stoppedMessage));
    return ActionResult::success("pointer over " + describe(resolved), "hid-events", std::nullopt, resolved.point);
}

}  // namespace ToviAct
