// The scroll verb: whole wheel notches at a target (or the middle of the
// front window), sent to the app's process in the background style, else
// at the real pointer after the checks real input makes; without any
// permission to post events, the vertical scroll bar's value instead.
#include <algorithm>
#include <cstdlib>
#include <thread>

#include "ToviAX/Accessibility/AX.h"
#include "ToviAX/Registry/AXElementRegistry.h"
#include "ToviAct/Core/ActFailure.h"
#include "ToviAct/Core/Desktop.h"
#include "ToviAct/Core/Geometry.h"
#include "ToviAct/Core/MacActuator.h"
#include "ToviAct/Core/MousePlanner.h"
#include "ToviAct/Pointer/internal/PointerWords.h"
#include "ToviPlatform/Desktop/AXNames.h"
#include "ToviPlatform/Desktop/Desktop.h"

namespace ToviAct {

namespace P = ToviPlatform;
namespace AX = ToviAX::AX;
using ToviCore::ActionResult;
using ToviCore::Point;

namespace {

// Number of elements axScroll looks at, counting the one it starts from, so it climbs at most to
// the seventh ancestor whose role is read.
constexpr int scrollBarWalk = 8;
// Share of the scroll bar's 0 to 1 range that one notch moves: 20 notches go from one end to the
// other.
constexpr double barStep = 0.05;
// The wheel loop gives up its time slice after this many events, so that a long scroll lets other
// threads run.
constexpr std::size_t yieldEvery = 8;

std::string magnitude(std::int64_t amount) {
    // The magnitude of the most negative amount is one more than fits: written from its digits.
    const std::string digits = std::to_string(amount);
    // Dropping the first character removes the minus sign: -3 becomes "3". No negation takes
    // place, so nothing can overflow.
    return amount < 0 ? digits.substr(1) : digits;
}

// Positive amounts are down: 3 gives "3 notches down", -1 gives "1 notch up", and 0 gives empty
// text so that summary can leave the part out.
std::string verticalPart(std::int64_t dy) {
    if (dy == 0) return "";
    return magnitude(dy) + " notch" + (dy == 1 || dy == -1 ? "" : "es") + (dy > 0 ? " down" : " up");
}

// Puts the vertical part first: dx 2 with dy -1 reads "1 notch up, 2 right", and dx 2 alone reads
// "2 right".
std::string summary(std::int64_t dx, std::int64_t dy) {
    std::string out = verticalPart(dy);
    if (dx != 0) out += (out.empty() ? "" : ", ") + magnitude(dx) + (dx > 0 ? " right" : " left");
    return out;
}

}  // namespace

// Climbs from the element to the nearest scroll area that has a vertical bar and writes a new
// value to that bar. A scroll area without one is passed over and the climb goes on. True means
// that the write was accepted; the bar is not read back.
bool MacActuator::axScroll(const P::Element& element, std::int64_t dy) {
    std::optional<P::Element> current = element;
    for (int i = 0; i < scrollBarWalk && current; ++i) {
        if (AX::role(*current) == "AXScrollArea")
            if (auto bar = AX::element(*current, P::AXAttr::verticalScrollBar)) {
                AX::setTimeout(*bar, AX::defaultTimeout);
                const auto value = AX::value(*bar, P::AXAttr::value);
                const double now = value ? value->number().value_or(0) : 0;
                // From 0.5, three notches down give 0.5 + 3 * 0.05 = 0.65. Five down from 0.9 give
                // 1.15, which is cut to 1 when written. Limiting dy to 1000 either way loses
                // nothing, as 1000 notches are already 50 times the whole range.
                const double moved = now + static_cast<double>(std::clamp<std::int64_t>(dy, -1000, 1000)) * barStep;
                return AX::set(*bar, P::AXAttr::value, std::clamp(moved, 0.0, 1.0)) == P::AXErrors::success;
            }
        current = AX::element(*current, P::AXAttr::parent);
    }
    return false;
}

// Settles the point, element and pid first, then takes one of three ways: the scroll bar when
// events may not be posted, wheel events to the process in the background style, or wheel events
// at the real pointer. The last field of the result's route, "ax-value", "pid-events" or
// "hid-events", tells them apart.
ActionResult MacActuator::scroll(const Action::Scroll& act, const Acting& acting) {
    using ToviCore::AssistantName::named;
    // Answered before any target is resolved or permission checked, so a scroll by nothing
    // succeeds even where a real one would be refused.
    if (act.dx == 0 && act.dy == 0) return ActionResult::success("nothing to scroll (0 notches)", "noop");
    ActContext& context = acting.context;
    const auto& cancel = *context.cancel;
    const auto* observation = acting.observation;
    // Read before anything can move the pointer; used only on the real pointer way, to put it
    // back.
    const Point saved = pointerLocation();

    Point point;
    std::optional<P::Element> element;
    std::optional<std::int32_t> pid;
    bool underOwn = false;
    std::optional<WindowRef> expectedTop;
    if (!act.target) {
        pid = untargetedPID(observation, true, context);
        checkAllowed(pid, false, context);
        const auto window = focusedWindow(*pid, &context);
        const auto frame = window ? AX::frame(*window) : std::nullopt;
        if (frame) {
            // The middle of the window: a left edge at 100 and a width of 800 give x = 500.
            point = Point{frame->minX() + frame->width() / 2, frame->minY() + frame->height() / 2};
            // The app itself is asked for the element at that point. The element serves the scroll
            // bar way, where axScroll climbs from it.
            element = AX::elementAt(platform(point), AX::application(*pid, AX::defaultTimeout));
        } else if (observation) {
            // With no window frame, the middle of the observed display is used. No element is
            // known then, so the scroll bar way will refuse.
            const auto& d = observation->map.displayFrame;
            point = Point{d.midX(), d.midY()};
        } else {
            throw ActFailure("nothing to scroll: no window is in front");
        }
    } else {
        // Stands in when the target resolves to a point without a pid. The order is the app in the
        // registry's snapshot of the observation, then the app named by the observation, then the
        // live front app; process ids below 1 from the first two are not accepted.
        std::optional<std::int32_t> fallback;
        if (observation) {
            if (auto snapshot = ToviAX::AXElementRegistry::shared().snapshot(observation->id);
                snapshot && snapshot->pid >= 1)
                fallback = snapshot->pid;
            else if (observation->app && observation->app->pid >= 1)
                fallback = observation->app->pid;
        }
        if (!fallback && P::desktop().workspaceFacility)
            if (auto front = AX::frontmostApp(true)) fallback = front->pid;
        const auto resolved = resolveRaw(*act.target, observation, true, DockPointUse::other, context);
        checkAllowed(resolved.pid, false, context);
        if (!resolved.hasPoint)
            throw ActFailure(
                resolved.noPointReason.value_or(describe(resolved) + " has no position on screen; look again"));
        point = resolved.point;
        element = resolved.element;
        // The process found at the target wins over the fallback.
        pid = resolved.pid ? resolved.pid : fallback;
        underOwn = resolved.underOwnWindow;
        expectedTop = resolved.expectedTop;
    }

    const std::string amounts = summary(act.dx, act.dy);
    // Setting an accessibility value does not post events, so the vertical bar can still be tried
    // when posting is not permitted.
    if (!canPostEvents()) {
        const std::string noScroll =
            named("@NAME@ is not allowed to scroll; turn on Accessibility for @NAME@ in System Settings");
        // The scroll bar way moves the vertical bar only: a sideways amount alone moves nothing.
        if (act.dy == 0)
            throw ActFailure(named("did not scroll " + amounts +
                                   ": without Accessibility @NAME@ can only move a vertical scroll bar; turn on "
                                   "Accessibility for @NAME@ in System Settings"));
        // Refuses when there is no element to climb from, when the climb finds no bar, and when
        // the bar does not accept the write.
        if (!element || !axScroll(*element, act.dy)) throw ActFailure(noScroll);
        std::string message = "scrolled " + verticalPart(act.dy) + " through the scroll bar";
        // Only the vertical part was carried out, so the sideways amount is named as not done: dx
        // 2 adds "(not 2 right: ...)".
        if (act.dx != 0) message += " (not " + summary(act.dx, 0) + ": a scroll bar moves up and down only)";
        return ActionResult::success(message, "ax-value", std::nullopt, point);
    }

    const auto plan = MousePlanner::scroll(act.dx, act.dy);
    const ActuatorSettings now = settings();
    // Sends the planned wheel events one by one, each built and delivered inside withHeld. Both
    // ways that post events share it and differ in the destination and the window id.
    const auto wheel = [&](const EventDestination& to, std::optional<std::uint32_t> windowID) {
        for (std::size_t i = 0; i < plan.size(); ++i) {
            const bool ok = poster().withHeld(&cancel, [&](EventPoster::Held& held) {
                P::Event event = P::makeScrollWheelEvent(held.source(), P::ScrollUnit::line, 2, plan[i].vertical,
                                                         plan[i].horizontal);
                // The place is written into the event itself, because in the background style the
                // real pointer is somewhere else.
                event.location = platform(point);
                // The background way passes the id of the window at the point, if one is found.
                // Both fields get the same id, so the receiving app can tell which window the
                // wheel is meant for.
                if (windowID) {
                    event.setIntegerField(P::EventField::mouseEventWindowUnderMousePointer, *windowID);
                    event.setIntegerField(P::EventField::mouseEventWindowUnderMousePointerThatCanHandleThisEvent,
                                          *windowID);
                }
                return held.deliver(std::move(event), to);
            });
            // Ends the scroll at the first event that is not delivered. Notches already sent stay
            // scrolled.
            if (!ok) throw ActFailure(std::string(stoppedMessage));
            if ((i + 1) % yieldEvery == 0) std::this_thread::yield();
        }
    };

    // No real pointer check is made and the pointer does not move. Without a pid there is no
    // process to address, so control goes on to prepareRealEvents, which refuses a place without
    // one.
    if (now.style == InputStyle::background && pid) {
        wheel(EventDestination::pid(*pid), Desktop::windowID(*pid, point, &context));
        return ActionResult::success("scrolled " + amounts, "pid-events", std::nullopt, point);
    }

    prepareRealEvents({.at = point, .pid = pid, .underOwn = underOwn, .expectedTop = expectedTop}, context);
    // Wheel events from the hardware side go to what is under the pointer, so the pointer has to
    // reach the point before the first notch.
    if (!poster().mouse({.kind = MouseEventKind::move, .point = point}, EventDestination::hid(), std::nullopt, &cancel,
                        false))
        throw ActFailure(std::string(stoppedMessage));
    wheel(EventDestination::hid(), std::nullopt);
    if (now.restorePointer) restorePointer(saved, point, cancel);
    return ActionResult::success("scrolled " + amounts, "hid-events", std::nullopt, point);
}

}  // namespace ToviAct
