// Clicking with the real pointer, the checks every real pointer action
// makes first (permission, the program's own windows, the app at the
// point, the window on top, the app in front), and putting the pointer
// back where the person had it.
#include <algorithm>
#include <cmath>

#include "ToviAX/Accessibility/AX.h"
#include "ToviAct/Core/ActFailure.h"
#include "ToviAct/Core/Desktop.h"
#include "ToviAct/Core/Geometry.h"
#include "ToviAct/Core/MacActuator.h"
#include "ToviAct/Core/MousePlanner.h"
#include "ToviAct/Core/PlaceChecks.h"
#include "ToviAct/Pointer/internal/PointerWords.h"
#include "ToviPlatform/Desktop/AXNames.h"
#include "ToviPlatform/Desktop/Desktop.h"

namespace ToviAct {

namespace P = ToviPlatform;
namespace AX = ToviAX::AX;
using ToviCore::ActionResult;
using ToviCore::Point;

namespace {

// Milliseconds postClick waits after each button-down event before it sends the next event of the
// click plan, so that a press and its release do not arrive together.
constexpr double afterDownMS = 12;

// False for an empty pid, for a process that has no live app entry, and for an app whose
// activation policy is not regular. prepareRealEvents does not try to bring such a process to the
// front.
bool isRegularLiveApp(std::optional<std::int32_t> pid) {
    if (!pid) return false;
    const auto app = ProcessLiveness::app(*pid);
    return app && app->activationPolicy == P::ActivationPolicy::regular;
}

// Whether the live top window is still the one expected there.
bool agrees(const std::optional<Desktop::WindowRow>& row, const WindowRef& expected) {
    // Only the owning pid and the window id take part in the comparison. With no live window at
    // the point, an empty value is handed on and the check decides what that means.
    return PointTopCheck::unchanged(expected, row ? std::optional(WindowRef{row->pid, row->id}) : std::nullopt);
}

}  // namespace

// Gives 0,0 when there is no events facility, so a caller cannot tell that case from a pointer in
// the corner.
Point MacActuator::pointerLocation() {
    auto* events = P::desktop().eventsFacility.get();
    return events ? core(events->pointerLocation()) : Point{0, 0};
}

// Runs before anything is posted to the real pointer, and either returns with the place ready or
// throws. The order matters: the program's own windows are cleared before the window on top is
// judged, and that is judged again once the app has been activated, since both steps can change
// what lies at the point.
void MacActuator::prepareRealEvents(const RealEventsAt& place, ActContext& context) {
    if (!canPostEvents()) throw ActFailure(PointerWords::noMouse());
    const ActuatorSettings now = settings();
    if (now.actingAt) now.actingAt(place.at);
    if (place.underOwn || Desktop::ownCovers(place.at, ownWindowFrames(), &context)) {
        if (now.clearOwnWindows) now.clearOwnWindows();
        // The cached window list may still hold the windows that were just cleared, so the second
        // ownCovers test would otherwise judge an old picture.
        Desktop::invalidateCaches(&context);
        if (context.cancel->isCancelled()) throw ActFailure(std::string(stoppedMessage));
        if (Desktop::ownCovers(place.at, ownWindowFrames(), &context)) throw ActFailure(PointerWords::ownBar());
    }
    if (!place.pid) throw ActFailure(PointerWords::noAppAtPoint());
    const std::int32_t pid = *place.pid;
    // Applies to a target that follows whatever is on top and that names no expected window. An
    // expected window is compared further down instead, after the app has come to the front.
    const bool checksTop = place.followTop && !place.expectedTop;
    if (checksTop) {
        const auto row = Desktop::liveTop(place.at, &context);
        // Compares the window seen when the target was resolved with the one there now. If none
        // was seen then but one is there now, the screen has changed as well and the action is
        // refused.
        if (place.resolvedTop) {
            if (!agrees(row, *place.resolvedTop)) throw ActFailure(std::string(PointerWords::screenChanged));
            // Here the click can go to the window as it stands, so the method returns early: no
            // app is activated, and the context records this for the caller.
            if (PointTopCheck::clickAsIs(pid, row->pid, row->layer)) {
                context.setClickedAsIs(true);
                return;
            }
        } else if (row) {
            throw ActFailure(std::string(PointerWords::screenChanged));
        }
    }
    // Ends the checks for a process that is not a regular app. Neither ensureFront nor the
    // covering test below runs for it.
    if (!isRegularLiveApp(pid)) return;
    try {
        ensureFront(pid, place.window, false, context);
    } catch (const ActFailure&) {
        // The failed attempt may still have moved windows, so the window on top is read afresh. If
        // the app's own window is at the point, the click goes ahead with a note; otherwise the
        // original failure is thrown on.
        Desktop::invalidateCaches(&context);
        if (checksTop && !context.cancel->isCancelled()) {
            const auto row = Desktop::liveTop(place.at, &context);
            if (row && row->pid == pid) {
                context.setClickedAsIs(true);
                context.addNote("clicked its window as it is; the app did not come to the front");
                return;
            }
        }
        throw;
    }
    // Must come after ensureFront, because raising the app can put a different window at the point
    // than the one the caller expects.
    if (place.expectedTop) {
        const auto row = Desktop::liveTop(place.at, &context);
        if (!agrees(row, *place.expectedTop)) throw ActFailure(std::string(PointerWords::screenChanged));
    }
    const auto top = Desktop::topAppWindowPID(place.at, &context);
    // Accepts the place when a panel covers the point for this pid, when no app window is found
    // there, or when the top one belongs to this pid. Otherwise the error names the covering app.
    if (Desktop::panelCovers(pid, place.at, &context) || !top || *top == pid) {
        noteActivated(pid);
        return;
    }
    throw ActFailure(PointerWords::covered(PointerWords::localizedName(*top).value_or("another app")));
}

void MacActuator::postClick(Point at, ToviCore::MouseButton button, std::int64_t count, std::uint64_t flags,
                            const EventDestination& to, std::optional<std::uint32_t> windowID,
                            const ToviCore::CancelToken& cancel) {
    // The count is held to 1 through 3, so 0 gives a single click and 5 a triple one.
    for (const auto& spec : MousePlanner::click(at, button, std::clamp<std::int64_t>(count, 1, 3), flags)) {
        // The wait follows a down event only, and a cancel during it counts as a failure just like
        // an event that was not posted.
        const bool ok = poster().mouse(spec, to, windowID, &cancel, false) &&
                        (spec.kind != MouseEventKind::down || cancellableSleep(afterDownMS, cancel, time().sleeper));
        if (!ok) {
            // A stop can fall between down and up, so held buttons are released before the throw;
            // otherwise the button would stay pressed.
            poster().releaseAll();
            throw ActFailure(std::string(stoppedMessage));
        }
    }
}

void MacActuator::restorePointer(Point before, Point from, const ToviCore::CancelToken& cancel) {
    // Nothing to undo when the action happened within one point of where the pointer already was.
    if (std::hypot(before.x - from.x, before.y - from.y) <= 1) return;
    const Point now = pointerLocation();
    // A pointer found two or more points from where the action left it has been moved since, most
    // likely by the person, and stays there. With the action at 300,200 and the pointer now at
    // 303,200 the distance is 3, so nothing is posted.
    if (std::hypot(now.x - from.x, now.y - from.y) >= 2) return;
    (void)poster().mouse({.kind = MouseEventKind::move, .point = before}, EventDestination::hid(), std::nullopt,
                         &cancel, false);
}

// Gets the window and app ready for realClick and returns where the pointer was, for
// putPointerBack. The position is read before the click posts anything, as afterwards it would be
// the click's own point.
Point MacActuator::readyRealPointer(const Resolved& resolved, bool isPoint, ActContext& context) {
    if (resolved.element)
        if (auto refusal =
                bringElementWindowForward(*resolved.element, resolved.point, isPoint && !resolved.expectedTop, context))
            throw ActFailure(*refusal);
    const Point before = pointerLocation();
    std::optional<P::Element> window;
    if (resolved.element) window = AX::element(*resolved.element, P::AXAttr::window);
    prepareRealEvents({.at = resolved.point,
                       .pid = resolved.pid,
                       .window = window,
                       .underOwn = resolved.underOwnWindow,
                       .expectedTop = resolved.expectedTop,
                       .followTop = isPoint,
                       .resolvedTop = resolved.resolvedTop},
                      context);
    return before;
}

void MacActuator::putPointerBack(const Resolved& resolved, Point before, const ToviCore::CancelToken& cancel) {
    // A role containing "Menu", such as AXMenuItem, leaves the pointer at the clicked point, since
    // an open menu follows the pointer. A target without a role is treated as no menu.
    if (settings().restorePointer && resolved.role.value_or("").find("Menu") == std::string::npos)
        restorePointer(before, resolved.point, cancel);
}

// Readies the place, posts the click and then puts the pointer back, in that order. A throw from
// the first two steps skips the last, so a refused or stopped click does not move the pointer
// back.
ActionResult MacActuator::realClick(const Resolved& resolved, ToviCore::MouseButton button, std::int64_t count,
                                    std::uint64_t flags, bool isPoint, ActContext& context) {
    if (!resolved.hasPoint)
        throw ActFailure(resolved.noPointReason.value_or(describe(resolved) + " has no position on screen") +
                         ", and its accessibility action did not work; look again");
    const Point before = readyRealPointer(resolved, isPoint, context);
    const auto& cancel = *context.cancel;
    postClick(resolved.point, button, count, flags, EventDestination::hid(), std::nullopt, cancel);
    putPointerBack(resolved, before, cancel);
    return ActionResult::success(clickWord(button, count) + " " + describe(resolved) + PointerWords::at(resolved.point),
                                 "hid-events", std::nullopt, resolved.point);
}

}  // namespace ToviAct
