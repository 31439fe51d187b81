// The stroke verb: the left button pressed at the first point, dragged
// through the others in order and released at the last, modifier keys held
// throughout, as a person draws a line or a shape. In the background style
// a stroke that starts on a precise control goes to the app's process;
// any other takes the real pointer after the checks of a real click. What
// the stroke drew is not read back.
#include <string>
#include <vector>

#include "ToviAX/Accessibility/AX.h"
#include "ToviAct/Core/ActFailure.h"
#include "ToviAct/Core/Desktop.h"
#include "ToviAct/Core/MacActuator.h"
#include "ToviAct/Core/StrokePlanner.h"
#include "ToviAct/Pointer/internal/PointerWords.h"
#include "ToviAct/Text/KeyPlanner.h"
#include "ToviPlatform/Desktop/AXNames.h"

namespace ToviAct {

namespace P = ToviPlatform;
namespace AX = ToviAX::AX;
using ToviCore::ActionResult;
using ToviCore::MouseButton;
using ToviCore::Point;

namespace {

std::string xy(Point p) { return ToviCore::Numbers::truncatedText(p.x) + "," + ToviCore::Numbers::truncatedText(p.y); }

// Takes the left button out of the poster's lift-in-place set on every way out.
class LiftInPlace {
public:
    // With on false, both the constructor and the destructor leave the poster alone, so the caller
    // can create the guard without a branch.
    LiftInPlace(EventPoster& poster, bool on) : poster_(poster), on_(on) {
        if (on_) poster_.liftInPlace(MouseButton::left);
    }
    ~LiftInPlace() {
        if (on_) poster_.stopLiftingInPlace(MouseButton::left);
    }
    // A copy would take the button out of the set a second time, possibly while the original still
    // needs it there.
    LiftInPlace(const LiftInPlace&) = delete;
    LiftInPlace& operator=(const LiftInPlace&) = delete;

private:
    // Held by reference, so the poster must outlive the guard.
    EventPoster& poster_;
    bool on_;
};

}  // namespace

// Settles and checks all points first, then builds one plan that is posted either to the app's
// process or to the real pointer. Success says that the events were sent, not that anything was
// drawn.
ActionResult MacActuator::stroke(const Action::Stroke& act, const Acting& acting) {
    ActContext& context = acting.context;
    const auto& cancel = *context.cancel;
    if (act.points.size() < 2) throw ActFailure("a stroke needs at least two points");
    const auto flags = KeyPlanner::flags(act.modifiers);
    if (!flags) throw ActFailure(PointerWords::notModifiers(act.modifiers));

    std::vector<Resolved> places;
    places.reserve(act.points.size());
    // All points are resolved and their apps checked before the button goes down, so a refusal at
    // the third point leaves no half-drawn line. Only the first point counts as a press for the
    // Dock rules.
    for (const auto& target : act.points) {
        places.push_back(resolveRaw(target, acting.observation, false,
                                    places.empty() ? DockPointUse::press : DockPointUse::other, context));
        checkAllowed(places.back().pid, false, context);
    }
    // A separate pass, so an app that is not allowed is reported ahead of a point without a
    // position. Points are counted from 1 in the message: index 2 is "point 3".
    for (std::size_t i = 0; i < places.size(); ++i) {
        if (places[i].hasPoint) continue;
        throw ActFailure(places[i].noPointReason.value_or(
            i == 0 ? std::string("the start of the stroke has no position on screen; look again")
                   : "point " + std::to_string(i + 1) + " of the stroke has no position on screen; look again"));
    }
    if (!canPostEvents()) throw ActFailure(PointerWords::noMouseYet());
    const Resolved& first = places.front();
    // Only the window under the start is brought forward, as that is where the button is pressed.
    if (first.element)
        if (auto refusal = bringElementWindowForward(*first.element, first.point, false, context))
            throw ActFailure(*refusal);

    std::vector<Point> path;
    path.reserve(places.size());
    for (const auto& place : places) path.push_back(place.point);
    const DragPlan plan = StrokePlanner::plan(path, *flags, MouseButton::left);
    // The length of the whole path goes into judging what a drag from the first point would take
    // hold of.
    const DragStart start = dragStart(first, StrokePlanner::length(path));
    // On for every start except one on an item. The guard lives until the method returns or
    // throws, so it covers both ways of posting below.
    const LiftInPlace lift(poster(), start.subject != DragSubject::item);
    const std::string message = "drew a stroke through " + std::to_string(path.size()) + " points from " +
                                xy(path.front()) + " to " + xy(path.back()) +
                                "; what it did is not known until the next look";
    const auto stopped = [] { return ActFailure(std::string(stoppedMessage)); };
    const ActuatorSettings now = settings();

    // Needs a known process and a start role that is among the precise ones; if either is lacking,
    // even the background style uses the real pointer. This way does not move the pointer, so
    // nothing is put back.
    if (now.style == InputStyle::background && first.pid && start.role &&
        DragPlanner::preciseRoles().contains(*start.role)) {
        const auto window = Desktop::windowID(*first.pid, first.point, &context);
        postHeld(plan, EventDestination::pid(*first.pid), window, cancel);
        // postHeld gives no result here, so the cancel token is asked before success is reported.
        if (cancel.isCancelled()) throw stopped();
        return ActionResult::success(message, "pid-events", std::nullopt, path.back());
    }

    const Point before = pointerLocation();
    std::optional<P::Element> window;
    if (first.element) window = AX::element(*first.element, P::AXAttr::window);
    const std::vector<Point> further(path.begin() + 1, path.end());
    // The first point is left out because prepareRealEvents announces that one itself.
    if (now.actingAt)
        for (const auto& p : further) now.actingAt(p);
    const auto ownCovers = [&](Point p) { return Desktop::ownCovers(p, ownWindowFrames(), &context); };
    bool underOwn = first.underOwnWindow;
    // One covered point anywhere on the path is enough for prepareRealEvents to clear the
    // program's own windows, which has to happen before the button goes down.
    for (const auto& p : further) underOwn = underOwn || ownCovers(p);
    prepareRealEvents({.at = first.point,
                       .pid = first.pid,
                       .window = window,
                       .underOwn = underOwn,
                       .expectedTop = first.expectedTop,
                       .followTop = false,
                       .resolvedTop = first.resolvedTop},
                      context);
    // After clearing, prepareRealEvents looks again at the first point only. The others are tested
    // here, or the drag could run across one of the program's own windows.
    for (const auto& p : further)
        if (ownCovers(p)) throw ActFailure(PointerWords::ownBar());
    postHeld(plan, EventDestination::hid(), std::nullopt, cancel);
    // Measured from the last point, where the stroke leaves the pointer, not from the first.
    if (now.restorePointer) restorePointer(before, path.back(), cancel);
    if (cancel.isCancelled()) throw stopped();
    return ActionResult::success(message, "hid-events", std::nullopt, path.back());
}

}  // namespace ToviAct
