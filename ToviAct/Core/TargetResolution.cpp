// A target of the model into a place to act at: element ids through element
// resolution, screenshot points mapped to the screen and checked against
// the Dock and the window stack the look recorded, named words refused.
#include "ToviAX/Accessibility/AX.h"
#include "ToviAX/Registry/AXElementRegistry.h"
#include "ToviAct/Core/ActFailure.h"
#include "ToviAct/Core/Desktop.h"
#include "ToviAct/Core/Geometry.h"
#include "ToviAct/Core/MacActuator.h"
#include "ToviCore/Support/Numbers.h"
#include "ToviAct/Core/TargetMath.h"
#include "ToviPlatform/Desktop/AXNames.h"
#include "ToviPlatform/Desktop/Desktop.h"

namespace ToviAct {

namespace P = ToviPlatform;
namespace AX = ToviAX::AX;
using ToviCore::Point;
using ToviCore::Rect;

// Fills the result in stages: first the point, then the pid from comparing the recorded window
// with the live one, and last, if hitTest is set, the element. The early returns after the stack
// check hand back a usable point with no element, so callers must expect an empty one.
MacActuator::Resolved MacActuator::resolveRaw(const ToviCore::Target& target, const Observation* observation,
                                              bool hitTest, DockPointUse dock, ActContext& context) {
    if (const auto* id = target.elementID()) return resolveElement(*id, observation, Desktop::displays(), &context);
    if (const auto* words = target.namedWords())
        throw ActFailure("\"" + *words + "\" was not matched to an element on screen; look again and use its id");
    // Dereferenced without a test: a target that is neither an element id nor named words has to
    // carry a point.
    const Point pixel = *target.pointValue();
    if (!observation) throw ActFailure("a point needs the screenshot it was read from; look at the screen first");
    const ToviCore::ScreenMap& map = observation->map;
    if (!TargetMath::isInsideImage(pixel, map))
        throw ActFailure("the point " + ToviCore::Numbers::truncatedText(pixel.x) + "," +
                         ToviCore::Numbers::truncatedText(pixel.y) + " is outside the screenshot (" +
                         std::to_string(map.imageWidth) + "\u00D7" + std::to_string(map.imageHeight) +
                         "); use a point inside it");
    Point point = map.toGlobal(pixel);
    // isInsideImage lets a pixel lie slightly outside the image, which can map to just past the
    // display; clamping brings it back inside.
    point = TargetMath::clamp(point, map.displayFrame);

    Resolved out;
    out.point = point;
    out.underOwnWindow = Desktop::ownCovers(point, ownWindowFrames(), &context);
    std::optional<P::Element> dockElement;
    if (!out.underOwnWindow) dockElement = checkDockPoint(point, observation, dock, &context);

    ToviAX::AXElementRegistry::SnapshotRef snapshot;
    // An observation id of 0 has no snapshot looked up; the pid then comes from the observation's
    // app, if it has one.
    if (observation->id != 0) snapshot = ToviAX::AXElementRegistry::shared().snapshot(observation->id);
    std::optional<std::int32_t> observedPID;
    if (snapshot && snapshot->pid >= 1)
        observedPID = snapshot->pid;
    else if (observation->app)
        observedPID = observation->app->pid;

    std::optional<WindowRef> live;
    if (auto row = Desktop::liveTop(point, &context)) live = WindowRef{row->pid, row->id};
    out.resolvedTop = live;
    std::optional<WindowRef> observed;
    // Lets the decision tell a look that listed windows but had none at this point from a look
    // with no window list at all.
    const bool recorded = snapshot && !snapshot->windows.empty();
    if (snapshot)
        if (auto record = Desktop::observedTop(*snapshot, point, &context))
            observed = WindowRef{record->pid, record->windowNumber};
    std::set<std::int32_t> allowed;
    for (std::int32_t pid : activations().pids()) allowed.insert(pid);
    if (observedPID) allowed.insert(*observedPID);
    // Stays false when no window was recorded here, or when the workspace or its frontmost app is
    // unavailable.
    bool observedAppFrontmost = false;
    if (observed)
        if (auto* workspace = P::desktop().workspaceFacility.get())
            if (auto front = workspace->frontmostApplication()) observedAppFrontmost = front->pid == observed->pid;
    // A null pointer stands for a side with no known window at the point.
    const StackCheck verdict = StackCheck::decide(observed ? &*observed : nullptr, live ? &*live : nullptr, recorded,
                                                  observedAppFrontmost, allowed);
    switch (verdict.kind) {
        case StackCheck::Kind::changed:
            throw ActFailure("the screen changed since I looked (another window is on top there now); look again");
        case StackCheck::Kind::bringForward:
            // The action goes to the owner of the recorded window rather than to whatever is on
            // top now. Reading `observed` here relies on this verdict being given only when a
            // window was recorded.
            out.pid = observed->pid;
            out.expectedTop = observed;
            break;
        case StackCheck::Kind::ok:
            // The live owner wins over the observed app; with neither, the pid stays empty and the
            // lookup inside one app below is skipped.
            out.pid = live ? std::optional(live->pid) : observedPID;
            break;
    }
    if (!hitTest) return out;

    std::optional<P::Element> element = dockElement;
    // A system-wide lookup finds what is on top right now. That would be the wrong element while
    // an own window covers the point or the recorded window has yet to come forward, so those
    // cases go to the lookup inside the target app. An element of this process is discarded for
    // the same reason.
    if (!element && !out.underOwnWindow && verdict.kind != StackCheck::Kind::bringForward)
        if (auto found = AX::elementAt(platform(point), AX::systemWide(AX::defaultTimeout)))
            if (AX::pid(*found) != Desktop::ownPID()) element = found;
    if (!element && out.pid) element = AX::elementAt(platform(point), AX::application(*out.pid, AX::defaultTimeout));
    if (!element) return out;

    AX::setTimeout(*element, AX::defaultTimeout);
    const auto read = AX::values(
        *element, {std::string(P::AXAttr::role), std::string(P::AXAttr::position), std::string(P::AXAttr::size)});
    std::optional<Rect> frame;
    if (auto f = AX::frame(read[1], read[2])) frame = core(*f);
    // Drops a hit whose frame does not hold the point, with 1 point of slack: x 100 and width 50
    // accept 99 up to just below 151. An element that reports no frame is kept.
    if (frame && !Rect{frame->x - 1, frame->y - 1, frame->w + 2, frame->h + 2}.contains(point.x, point.y)) return out;
    out.element = element;
    out.frame = frame;
    out.role = AX::string(read[0]);
    out.key = elementKey(*element);
    return out;
}

}  // namespace ToviAct
