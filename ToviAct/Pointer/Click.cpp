// The click verb. A plain left click climbs a ladder of ways: the
// element's accessibility action, mouse events to the app's process (in the
// background input style), the real pointer; a click that repeats one the
// screen showed no effect of starts above the way that was used. Double,
// right and middle clicks and clicks with modifiers take the accessibility
// action that matches when there is one ("AXOpen", "AXShowMenu"), else
// events. No pointer event goes to an element's point when the app shows
// another thing of its kind there. Every click leaves the record the next
// one reads.
#include <algorithm>

#include "ToviAX/Accessibility/AX.h"
#include "ToviAct/Core/ActFailure.h"
#include "ToviAct/Core/ActivationRules.h"
#include "ToviAct/Core/ClickLadder.h"
#include "ToviAct/Core/Desktop.h"
#include "ToviAct/Core/MacActuator.h"
#include "ToviAct/Pointer/internal/PointerWords.h"
#include "ToviAct/Text/KeyPlanner.h"
#include "ToviPlatform/Desktop/AXNames.h"
#include "ToviPlatform/Desktop/Desktop.h"

namespace ToviAct {

namespace P = ToviPlatform;
namespace AX = ToviAX::AX;
using ToviCore::ActionResult;
using ToviCore::MouseButton;

namespace {

// Milliseconds: after a click by point, up to 100 are spent looking every 10 for the clicked app
// to come to the front.
constexpr double activationWaitMS = 100;
constexpr double activationStepMS = 10;

// The name has to match exactly. An element that lists no actions gives false, which sends
// byAction's caller on to events.
bool offers(const P::Element& element, std::string_view action) {
    const auto actions = AX::actions(element);
    return std::find(actions.begin(), actions.end(), action) != actions.end();
}

// One click of the model, as the ladder and the special paths make it.
class ClickRun {
public:
    // Keeps references to the action, the acting record and its context, so a run must not outlive
    // the call that made it; click() builds one as a temporary and runs it once. resolved_ and
    // repeat_ hold nothing useful until run() fills them, and the private helpers rely on both.
    // context.cancel is dereferenced here and so must be set.
    ClickRun(MacActuator& actuator, const ToviCore::Action::Click& act, const MacActuator::Acting& acting)
        : actuator_(actuator), act_(act), acting_(acting), context_(acting.context), cancel_(*acting.context.cancel) {}

    // Hands the target's process back through owner, because the answer itself does not carry it
    // and click() needs it afterwards to tell whether another app was clicked.
    ActionResult run(std::optional<std::int32_t>& owner) {
        // Unknown modifiers end the click before the target is even resolved, so nothing has been
        // touched by then.
        const auto flags = KeyPlanner::flags(act_.modifiers);
        if (!flags) throw ActFailure(PointerWords::notModifiers(act_.modifiers));
        // The count the events carry: 0 or a negative count becomes 1, and 5 becomes 3. The
        // choices of path below test act_.count itself.
        const std::int64_t n = std::clamp<std::int64_t>(act_.count, 1, 3);
        // The count plays no part here: a plain double click with the left button still resolves a
        // Dock target as a press.
        const bool plainPress = act_.button == MouseButton::left && *flags == 0;
        resolved_ = actuator_.resolveRaw(act_.target, acting_.observation, true,
                                         plainPress ? DockPointUse::press : DockPointUse::other, context_);
        actuator_.checkAllowed(resolved_.pid, false, context_);
        owner = resolved_.pid;

        const InputStyle style = actuator_.settings().style;
        const auto last = actuator_.lastClick();
        // In seconds, as record() stores it; the two must keep the same unit or isRepeat would
        // compare times of different scale.
        const double now = actuator_.sinceStartMS() / 1000;
        repeat_ = ClickLadder::isRepeat(last, resolved_.key, resolved_.point, now);
        // From here on the click is a single left one without modifiers; the ladder below passes
        // fixed values (left, 1, 0) and relies on that.
        if (act_.button != MouseButton::left || act_.count > 1 || *flags != 0) return special(style, n, *flags);

        auto rungs = ClickLadder::rungs(style, last, resolved_.key, resolved_.point, now);
        bool axAgain = false;
        // On a repeat the ladder may have left out the accessibility rung. For a target given by
        // element id, it goes back to the front when the chain of elements hit at the point does
        // not confirm the target: moving on to pointer events is only reasonable where they would
        // reach it. axAgain makes the answer say why the click was not escalated.
        if (repeat_ && act_.target.elementID() && std::find(rungs.begin(), rungs.end(), ClickRung::ax) == rungs.end()) {
            const auto chain = MacActuator::hitChain(resolved_);
            if (!PlaceCheck::confirms(chain ? std::optional(chain->links) : std::nullopt)) {
                rungs.insert(rungs.begin(), ClickRung::ax);
                axAgain = true;
            }
        }
        // In the cases below, continue means this way is not available and the next rung gets its
        // turn. A return or a throw ends the climb, so at most one rung gives the answer.
        for (const ClickRung rung : rungs) {
            if (cancel_.isCancelled()) throw ActFailure(std::string(stoppedMessage));
            switch (rung) {
                case ClickRung::ax: {
                    // An empty answer moves on to the next rung, but one that is not ok is still
                    // final: it is returned without being recorded here, so no later ladder starts
                    // from it.
                    auto answer = actuator_.axClick(resolved_, isPoint(), context_);
                    if (!answer) continue;
                    if (answer->ok) record(ClickRung::ax);
                    if (axAgain) answer->message += "; " + std::string(PlaceCheck::notEscalatedNote);
                    return *answer;
                }
                case ClickRung::pid: {
                    // toProcess dereferences the pid and aims at the point, so a target that lacks
                    // either is left to the next rung.
                    if (!resolved_.hasPoint || !resolved_.pid) continue;
                    refuseElsewhere();
                    toProcess(MouseButton::left, 1, 0);
                    // Recorded only after posting; a click that threw on the way leaves no record
                    // from this rung.
                    record(ClickRung::pid);
                    return ActionResult::success("clicked " + MacActuator::describe(resolved_) +
                                                     PointerWords::at(resolved_.point) +
                                                     " (sent to the app in the background)" +
                                                     (repeat_ ? "; the earlier way showed no effect" : ""),
                                                 "pid-events", std::nullopt, resolved_.point);
                }
                case ClickRung::hid: {
                    refuseElsewhere();
                    auto answer = actuator_.realClick(resolved_, MouseButton::left, 1, 0, isPoint(), context_);
                    record(ClickRung::hid);
                    if (repeat_) answer.message += "; clicked with the real pointer this time";
                    return answer;
                }
            }
        }
        // The hid rung either returns or throws, so this is reached only when the list holds no
        // hid rung and the others passed.
        throw ActFailure("nothing could click " + MacActuator::describe(resolved_));
    }

private:
    [[nodiscard]] bool isPoint() const { return act_.target.pointValue() != nullptr; }

    // Pointer events go where the element is listed: not when another thing
    // of its kind is shown there.
    void refuseElsewhere() const {
        if (auto refusal = MacActuator::elsewhereRefusal(resolved_, false)) throw ActFailure(*refusal);
    }

    // Saves the same key and point that run() hands to isRepeat for the next click. The rung tells
    // that click's ladder which way was used, so each path must name the one it really took.
    void record(ClickRung rung) {
        actuator_.setLastClick(ClickRecord{.key = resolved_.key,
                                           .point = resolved_.point,
                                           .rung = rung,
                                           .time = actuator_.sinceStartMS() / 1000,
                                           .noEffect = false});
    }

    // The pid must be set: both callers test it first. The window is looked up at the click's
    // point, so the event can name the window it is meant for.
    void toProcess(MouseButton button, std::int64_t n, std::uint64_t flags) {
        const auto window = Desktop::windowID(*resolved_.pid, resolved_.point, &context_);
        actuator_.postClick(resolved_.point, button, n, flags, EventDestination::pid(*resolved_.pid), window, cancel_);
    }

    // The accessibility action of a double or right click; none to go on with events.
    std::optional<ActionResult> byAction(std::string_view action, const std::string& opening, std::string_view via) {
        // No element or no such action is not a failure: the caller goes on to events.
        if (!resolved_.element || !offers(*resolved_.element, action)) return std::nullopt;
        if (cancel_.isCancelled()) throw ActFailure(std::string(stoppedMessage));
        // cannotComplete counts as done, with a note that the app was busy. The app may have taken
        // the action and merely been slow to answer, and sending events as well could open the
        // thing twice. Other errors fall back to events.
        const P::AXError error = AX::perform(*resolved_.element, action);
        if (error != P::AXErrors::success && error != P::AXErrors::cannotComplete) return std::nullopt;
        record(ClickRung::ax);
        return ActionResult::success(
            opening + MacActuator::describe(resolved_) +
                std::string(error == P::AXErrors::cannotComplete ? PointerWords::busy : std::string_view()),
            std::string(via), std::nullopt, resolved_.point);
    }

    // A first try takes the matching action, then events to the process in background style, else
    // the real pointer. A repeat skips the first two: a right click answered by the show-menu
    // action and then repeated goes straight to realClick. A triple click has no action and starts
    // at the events.
    ActionResult special(InputStyle style, std::int64_t n, std::uint64_t flags) {
        if (act_.button == MouseButton::left && flags == 0 && !repeat_ && act_.count == 2)
            if (auto answer = byAction(P::AXAction::open, "opened ", "ax-open")) return *answer;
        if (act_.button == MouseButton::right && flags == 0 && !repeat_)
            if (auto answer = byAction(P::AXAction::showMenu, "opened the context menu of ", "ax-showmenu"))
                return *answer;
        // Placed after the actions on purpose: they address the element itself, while what follows
        // lands on whatever is at the point.
        refuseElsewhere();
        if (!repeat_ && style == InputStyle::background && resolved_.hasPoint && resolved_.pid) {
            toProcess(act_.button, n, flags);
            record(ClickRung::pid);
            return ActionResult::success(MacActuator::clickWord(act_.button, n) + " " +
                                             MacActuator::describe(resolved_) + PointerWords::at(resolved_.point),
                                         "pid-events", std::nullopt, resolved_.point);
        }
        auto answer = actuator_.realClick(resolved_, act_.button, n, flags, isPoint(), context_);
        record(ClickRung::hid);
        return answer;
    }

    MacActuator& actuator_;
    const ToviCore::Action::Click& act_;
    const MacActuator::Acting& acting_;
    ActContext& context_;
    const ToviCore::CancelToken& cancel_;
    MacActuator::Resolved resolved_;
    bool repeat_ = false;
};

}  // namespace

ActionResult MacActuator::click(const Action::Click& act, const Acting& acting) {
    std::optional<std::int32_t> owner;
    ActionResult result = ClickRun(*this, act, acting).run(owner);
    const auto* observation = acting.observation;
    // The app that was observed, not the one in front at this moment. Without an observation this
    // is empty and never equals a known owner, so the checks below still run.
    const std::optional<std::int32_t> front =
        observation && observation->app ? std::optional(observation->app->pid) : std::nullopt;
    if (!result.ok || !act.target.pointValue() || !owner || owner == front) return result;
    if (!acting.context.clickedAsIs()) {
        noteActivated(*owner);
        return result;
    }
    // Only regular apps, the kind that shows in the Dock, are worth the wait; for others the
    // answer goes back at once.
    const auto app = ProcessLiveness::app(*owner);
    if (!app || app->activationPolicy != P::ActivationPolicy::regular) return result;
    // If the app does not come forward in time, the click still counts as it did; only the note of
    // the activation is left out.
    const bool came = poll(activationWaitMS, activationStepMS, *acting.context.cancel, time(), [&] {
        return AsIsActivation::cameForward(*owner, Desktop::frontmostPID(), Desktop::readFocusedApp());
    });
    if (came) noteActivated(*owner);
    return result;
}

}  // namespace ToviAct
