// The window verb: minimise, zoom, full screen, close and the frame verbs
// on the window of the app that has the keyboard, each read back from the
// desktop before it is reported; a form that did not take effect fails.
// Window frames, the displays' bounds and their visible frames are all
// global points with the origin at the top left, as the accessibility
// interface and the desktop's display list report them, so no frame is
// flipped here.
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "ToviAX/Accessibility/AX.h"
#include "ToviAct/Core/ActFailure.h"
#include "ToviAct/Core/Desktop.h"
#include "ToviAct/Core/Geometry.h"
#include "ToviAct/Core/MacActuator.h"
#include "ToviCore/Support/Numbers.h"
#include "ToviAct/Core/TargetMath.h"
#include "ToviAct/Core/WindowRows.h"
#include "ToviCore/Support/AssistantName.h"
#include "ToviPlatform/Desktop/AXNames.h"
#include "ToviPlatform/Desktop/Desktop.h"

namespace ToviAct {

namespace P = ToviPlatform;
using ActionResult = ToviCore::ActionResult;
using Action = ToviCore::Action;
namespace AX = ToviAX::AX;
using ToviCore::Rect;
using ToviCore::WindowVerb;

namespace {

// How long a form may take to show on the desktop (an animation).
constexpr double settleMS = 500;
// With the 500 ms limit this allows about 25 looks at the desktop before a form counts as not
// taken.
constexpr double settleStepMS = 20;

// The word has to fit both sentences built in `window`: "centred Notes's window" on success and
// "window was not centred" on failure. Only the four frame verbs reach it from there.
std::string frameWord(WindowVerb verb) {
    switch (verb) {
        case WindowVerb::center:
            return "centred";
        case WindowVerb::leftHalf:
            return "moved to the left half";
        case WindowVerb::rightHalf:
            return "moved to the right half";
        case WindowVerb::maximize:
            return "maximized";
        default:
            return ToviCore::rawValue(verb);
    }
}

// Without a frame the suffix is empty, so the message simply ends after the window's name.
std::string nowSize(const std::optional<Rect>& frame) {
    if (!frame) return "";
    return " (now " + ClipArea::size(frame->w, frame->h) + ")";
}

// Each edge value may differ by up to one point, since an app may round what it is given. A wanted
// width of 720.5 matches a window that took 720, but not one that stayed at 719.
bool sameFrame(const Rect& a, const Rect& b) {
    return std::abs(a.x - b.x) <= 1 && std::abs(a.y - b.y) <= 1 && std::abs(a.w - b.w) <= 1 && std::abs(a.h - b.h) <= 1;
}

// A window that does not name its title-bar button: its child of that subrole.
std::optional<P::Element> titleBarButton(const P::Element& window, std::string_view subrole) {
    // Only direct children are looked at and the first match wins; a button nested deeper is not
    // found.
    for (const auto& child : AX::children(window))
        if (AX::string(child, P::AXAttr::subrole) == subrole) return child;
    return std::nullopt;
}

// `cannotComplete` also passes, because an app that is slow to answer may still have carried out
// the request. That makes this only a first filter: the read-back after it decides whether the
// verb worked.
bool done(P::AXError error) { return error == P::AXErrors::success || error == P::AXErrors::cannotComplete; }

}  // namespace

// Picks the display by its full bounds but returns its visible frame, the part left free by the
// menu bar and the Dock.
std::optional<Rect> MacActuator::visibleFrame(const Rect& containing) {
    auto* windows = P::desktop().windowsFacility.get();
    if (!windows) return std::nullopt;
    const auto screens = windows->displays();
    if (screens.empty()) return std::nullopt;
    std::size_t chosen = 0;
    // Starting below zero lets the first display win even when the window overlaps none of them.
    // Ties keep the earlier display. A 400-wide window at x 1300 beside a 1440-wide display has
    // 140 points there and 260 on the next one, so the next one is chosen.
    double most = -1;
    for (std::size_t i = 0; i < screens.size(); ++i) {
        const auto part = TargetMath::intersect(core(screens[i].bounds), containing);
        const double overlap = part ? part->w * part->h : 0;
        if (overlap > most) {
            most = overlap;
            chosen = i;
        }
    }
    return core(screens[chosen].visibleFrame);
}

// Runs in three stages: find the window the verb acts on, ask the app for the change through
// accessibility, then poll the desktop until the change shows. Refusals and forms that do not show
// are thrown as `ActFailure`; only a verified form should reach `finish`.
ActionResult MacActuator::window(const Action::Window& act, const Acting& acting) {
    ActContext& context = acting.context;
    const std::int32_t pid = untargetedPID(acting.observation, true, context);
    if (pid == Desktop::ownPID())
        throw ActFailure(ToviCore::AssistantName::named("that is @NAME@'s own window; window verbs act on other apps"));
    checkAllowed(pid, false, context);
    const auto running = ProcessLiveness::app(pid);
    const std::string app = running && running->localizedName ? *running->localizedName : "the app";
    const auto window = focusedWindow(pid, &context);
    if (!window) throw ActFailure(app + ToviCore::AssistantName::named(" has no window @NAME@ can reach"));
    // Every later read and write on this window waits on the other app, so the timeout is set
    // before the first of them.
    AX::setTimeout(*window, AX::defaultTimeout);
    const auto& cancel = *context.cancel;
    const auto frameNow = [&]() -> std::optional<Rect> {
        if (auto f = AX::frame(*window)) return core(*f);
        return std::nullopt;
    };
    // Waits for the desktop to show the form; false when it never does.
    const auto shows = [&](const std::function<bool()>& taken) {
        return poll(settleMS, settleStepMS, cancel, time(), taken);
    };
    // Called after each wait and before its result is tested, so that a wait ended by a cancel is
    // reported as stopped and not as a window that refused the verb.
    const auto stopIfCancelled = [&] {
        if (cancel.isCancelled()) throw ActFailure(std::string(stoppedMessage));
    };
    // An attribute the window does not have reads as false.
    const auto flag = [&](std::string_view attribute) { return AX::boolean(*window, attribute).value_or(false); };
    // The cached window list predates the change, so it is dropped before the result goes out.
    // `via` names the route: "ax-value" for a set attribute, "ax-press" for a pressed button.
    const auto finish = [&](std::string message, const char* via, std::optional<ToviCore::Point> point = {}) {
        Desktop::invalidateCaches(&context);
        return ActionResult::success(std::move(message), via, std::nullopt, point);
    };

    switch (act.verb) {
        case WindowVerb::minimize: {
            if (!done(AX::set(*window, P::AXAttr::minimized, true))) throw ActFailure("the window would not minimize");
            const bool taken = shows([&] { return flag(P::AXAttr::minimized); });
            stopIfCancelled();
            if (!taken) throw ActFailure("the window would not minimize");
            return finish("minimized " + app + "'s window", "ax-value");
        }
        case WindowVerb::fullscreen: {
            // The verb is a toggle, so the old state must be read before the write. It picks the
            // value to set, tells the poll what counts as changed, and chooses between "left" and
            // "entered" in the message.
            const bool was = flag(P::AXAttr::fullScreen);
            if (!done(AX::set(*window, P::AXAttr::fullScreen, !was)))
                throw ActFailure(app + "'s window cannot go full screen");
            const bool taken = shows([&] { return flag(P::AXAttr::fullScreen) != was; });
            stopIfCancelled();
            if (!taken) throw ActFailure(app + "'s window cannot go full screen");
            return finish(std::string(was ? "left" : "entered") + " full screen in " + app + nowSize(frameNow()),
                          "ax-value");
        }
        case WindowVerb::zoom:
        case WindowVerb::close: {
            const bool zoom = act.verb == WindowVerb::zoom;
            const std::string name = zoom ? "zoom" : "close";
            // The window's own button attribute is tried first; the search by subrole is only for
            // windows that lack it.
            auto button = AX::element(*window, zoom ? P::AXAttr::zoomButton : P::AXAttr::closeButton);
            if (!button)
                button = titleBarButton(*window, zoom ? P::AXSubroles::zoomButton : P::AXSubroles::closeButton);
            if (!button) throw ActFailure(app + "'s window has no " + name + " button");
            // The frame and the window number must both be read before the press: zoom needs the
            // old frame to compare with, and a closed window may no longer answer.
            const auto before = frameNow();
            const auto id = ToviAX::AXWindowID::of(*window);
            if (!done(AX::perform(*button, P::AXAction::press)))
                throw ActFailure(app + "'s window has no " + name + " button");
            if (zoom) {
                std::optional<Rect> after;
                // Zoom has no state to read back, so a changed frame is the evidence. If the old
                // frame could not be read there is nothing to compare, and a readable frame is
                // enough. `after` keeps the last reading for the size in the message.
                const bool taken = shows([&] {
                    after = frameNow();
                    return after && (!before || !sameFrame(*after, *before));
                });
                stopIfCancelled();
                if (!taken) throw ActFailure(app + "'s window did not change size when its zoom button was pressed");
                return finish("zoomed " + app + "'s window" + nowSize(after), "ax-press");
            }
            // With a window number, closed means that the number has left the window list, which
            // is read again at each poll. Without one, the sign is that the element no longer
            // gives a frame.
            const auto gone = [&] {
                if (!id) return !AX::frame(*window).has_value();
                const auto rows = Desktop::readWindows();
                return std::none_of(rows.begin(), rows.end(), [&](const auto& row) { return row.id == *id; });
            };
            const bool taken = shows(gone);
            stopIfCancelled();
            if (!taken)
                throw ActFailure(app +
                                 "'s window is still open after its close button was pressed (it may be asking "
                                 "something); look again");
            return finish("closed " + app + "'s window", "ax-press");
        }
        // These verbs share the code after the switch; the other cases return or throw inside it.
        case WindowVerb::center:
        case WindowVerb::leftHalf:
        case WindowVerb::rightHalf:
        case WindowVerb::maximize:
            break;
    }

    // The present frame is needed twice: to find the display the window is on, and as input to the
    // frame rule.
    const auto current = frameNow();
    if (!current) throw ActFailure(app + "'s window has no frame");
    const auto visible = visibleFrame(*current);
    if (!visible) throw ActFailure("no display found");
    const auto wanted = WindowMath::frame(act.verb, *current, *visible);
    if (!wanted) throw ActFailure("unknown window verb");
    // Full screen is left first because a full-screen window does not take a frame. The position
    // is set before the size, so that the size is judged on the right part of the display, and
    // again after it, since resizing can shift the window. The results are ignored because the
    // poll below compares the real frame.
    if (flag(P::AXAttr::fullScreen)) (void)AX::set(*window, P::AXAttr::fullScreen, false);
    (void)AX::set(*window, P::AXAttr::position, P::Point{wanted->x, wanted->y});
    (void)AX::set(*window, P::AXAttr::size, P::Size{wanted->w, wanted->h});
    (void)AX::set(*window, P::AXAttr::position, P::Point{wanted->x, wanted->y});
    // Declared outside the poll so that the last frame read is still there for the messages and
    // for the point.
    std::optional<Rect> now;
    const bool taken = shows([&] {
        now = frameNow();
        return now && sameFrame(*now, *wanted);
    });
    stopIfCancelled();
    const std::string word = frameWord(act.verb);
    if (!taken && now)
        throw ActFailure(app + "'s window was not " + word + ": it is at " + ClipArea::whole(now->x) + "," +
                         ClipArea::whole(now->y) + " " + ClipArea::size(now->w, now->h) + "; look again");
    // The point handed back is the centre of the frame as read, not of the frame asked for.
    return finish(word + " " + app + "'s window" + nowSize(now), "ax-value",
                  now ? std::optional<ToviCore::Point>(ToviCore::Point{now->midX(), now->midY()}) : std::nullopt);
}

}  // namespace ToviAct
