// The drag verb: both ends turned into live points, the grabbed thing found
// and read, a precise or an object drag planned and posted (to the app
// alone first when the person asked for background input and the drag is
// precise, with the real pointer when that did nothing), then what changed
// read back and worded. A drop onto a listed window ends at a visible part
// of it; nothing is posted after a refusal. The grab read back and the point
// reported are where the posted plan presses and lets go.
#include <cmath>

#include "ToviAX/Accessibility/AX.h"
#include "ToviAX/Registry/AXElementRegistry.h"
#include "ToviAct/Core/ActFailure.h"
#include "ToviAct/Core/Desktop.h"
#include "ToviAct/Core/MacActuator.h"
#include "ToviAct/Pointer/internal/PointerWords.h"
#include "ToviCore/Actions/WindowDrop.h"
#include "ToviCore/Support/AssistantName.h"
#include "ToviPlatform/Desktop/AXNames.h"

namespace ToviAct {

namespace P = ToviPlatform;
namespace AX = ToviAX::AX;
using ToviCore::ActionResult;
using ToviCore::Point;

namespace {

constexpr std::uint64_t optionFlag = 0x80000;  // held: the drag copies

[[noreturn]] void stop() { throw ActFailure(std::string(stoppedMessage)); }

// Where a plan presses and where it lets go (every drag plan has both): the
// grab that is read back and the point the drag reports.
Point pressedAt(const DragPlan& plan) { return plan.steps.at(plan.pressIndex().value()).event.point; }
Point letGoAt(const DragPlan& plan) { return plan.steps.at(plan.releaseIndex().value()).event.point; }

}  // namespace

ActionResult MacActuator::drag(const Action::Drag& act, const Acting& acting, const DragOptions& options) {
    ActContext& context = acting.context;
    const auto& cancel = *context.cancel;
    const Observation* observation = acting.observation;

    const Resolved start = resolveRaw(act.from, observation, false, DockPointUse::press, context);
    checkAllowed(start.pid, false, context);
    const Resolved end = resolveRaw(act.to, observation, false, DockPointUse::other, context);
    checkAllowed(end.pid, false, context);
    if (!start.hasPoint)
        throw ActFailure(start.noPointReason.value_or("the start of the drag has no position on screen; look again"));
    if (!end.hasPoint)
        throw ActFailure(end.noPointReason.value_or("the end of the drag has no position on screen; look again"));
    if (!canPostEvents())
        throw ActFailure(ToviCore::AssistantName::named(
            "@NAME@ is not allowed to control the mouse; turn on Accessibility for @NAME@"));

    std::optional<ToviCore::ScreenWindow> drop;
    if (acting.dropOnto) {
        drop = *acting.dropOnto;
    } else if (const Point* seen = act.to.pointValue(); seen && observation) {
        if (const auto* window = ToviCore::WindowDrop::window(*seen, *observation)) drop = *window;
    }
    if (!drop && end.expectedTop && (!start.pid || *start.pid != end.expectedTop->pid))
        throw ActFailure(
            "the screen changed since I looked (another window is on top where the drag ends); look again");
    if (start.element)
        if (auto refusal = bringElementWindowForward(*start.element, start.point, false, context))
            throw ActFailure(*refusal);
    if (auto refusal = elsewhereRefusal(start, true)) throw ActFailure(*refusal);

    const DragStart grabbed = dragStart(start, DragPlanner::distance(start.point, end.point));
    const DragStyle style = DragPlanner::style(grabbed.role);
    DragPlan plan = DragPlanner::plan(start.point, end.point, style, options);
    std::optional<WindowRef> expectedEnd = end.expectedTop;
    if (!expectedEnd && observation)
        if (const auto snapshot = ToviAX::AXElementRegistry::shared().snapshot(observation->id))
            if (const auto top = Desktop::observedTop(*snapshot, end.point, &context))
                expectedEnd = WindowRef{top->pid, top->windowNumber};

    const bool copy = (options.flags & optionFlag) != 0;
    const auto report = [&](const DragOutcome& outcome, bool background, std::string via, Point at) {
        const auto worded = DragReport::result(grabbed.what, outcome, copy, background,
                                               drop ? std::optional<std::string>(drop->app) : std::nullopt);
        ActionResult result = ActionResult::success(worded.message, std::move(via), std::nullopt, at);
        result.ok = worded.ok;
        return result;
    };

    const ActuatorSettings now = settings();
    bool triedBackground = false;
    if (now.style == InputStyle::background && style == DragStyle::precise && !drop && start.pid) {
        postDrag(plan, EventDestination::pid(*start.pid), Desktop::windowID(*start.pid, start.point, &context), cancel);
        const DragOutcome outcome = dragOutcome(grabbed, pressedAt(plan), style, start.pid, cancel);
        const bool nothing =
            outcome.kind == DragOutcome::Kind::valueSame || (outcome.kind == DragOutcome::Kind::unchanged && !copy);
        if (cancel.isCancelled()) stop();
        if (!nothing) return report(outcome, true, "pid-events", letGoAt(plan));
        triedBackground = true;
    }

    const Point saved = pointerLocation();
    std::optional<P::Element> source;
    if (start.element) source = AX::element(*start.element, P::AXAttr::window);
    if (now.actingAt) now.actingAt(end.point);
    const bool ownInWay = start.underOwnWindow || Desktop::ownCovers(end.point, ownWindowFrames(), &context);
    prepareRealEvents(
        {.at = start.point, .pid = start.pid, .window = source, .underOwn = ownInWay, .expectedTop = start.expectedTop},
        context);

    Point at = end.point;
    if (drop) {
        at = liveDropPoint(*drop, end.point, ownWindowFrames().value_or(std::vector<ToviCore::Rect>{}), context);
        if (now.actingAt) now.actingAt(at);
        plan = DragPlanner::plan(start.point, at, style, options);
    }
    if (Desktop::ownCovers(at, ownWindowFrames(), &context)) throw ActFailure(PointerWords::ownBar());
    checkDropEnd(at, drop ? &*drop : nullptr, expectedEnd, context);
    postDrag(plan, EventDestination::hid(), std::nullopt, cancel);
    const DragOutcome outcome = dragOutcome(grabbed, pressedAt(plan), style, start.pid, cancel);
    if (now.restorePointer) restorePointer(saved, letGoAt(plan), cancel);
    if (triedBackground) context.addNote("the background drag did nothing; dragged with the real pointer");
    if (cancel.isCancelled()) stop();
    return report(outcome, false, "hid-events", letGoAt(plan));
}

}  // namespace ToviAct
