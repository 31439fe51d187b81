// One outline row expanded or collapsed: by its "AXDisclosing" attribute,
// by its disclosure triangle, or by selecting it and typing an arrow key,
// each way confirmed by the row's state (or its outline's row count) before
// the next is tried. The pointer never moves.
#include "ToviAX/Accessibility/AX.h"
#include "ToviAct/Core/ActFailure.h"
#include "ToviAct/Core/MacActuator.h"
#include "ToviAct/Text/KeyPlanner.h"
#include "ToviAct/Pointer/internal/PointerWords.h"
#include "ToviPlatform/Desktop/AXNames.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviAct {

namespace P = ToviPlatform;
namespace AX = ToviAX::AX;
using ToviCore::ActionResult;

namespace {

constexpr double confirmMS = 150;
constexpr double confirmStepMS = 5;

}  // namespace

// Tries the attribute, the triangle and the arrow key in that order, moving on only when the
// earlier way is not confirmed. An empty wanted value means toggle. A stop or a row that did not
// change comes back as a failure result rather than being thrown.
std::optional<ActionResult> MacActuator::setDisclosure(const P::Element& row, const std::optional<P::Element>& triangle,
                                                       std::optional<bool> wanted, std::optional<std::int32_t> pid,
                                                       std::optional<ToviCore::Point> point, ActContext& context) {
    const auto& cancel = *context.cancel;
    AX::setTimeout(row, AX::defaultTimeout);
    const auto title = AX::string(row, P::AXAttr::title);
    const std::string name = P::Text::prefix(title ? *title : AX::string(row, P::AXAttr::description).value_or(""), 60);
    const std::string what = name.empty() ? "the row" : "the row \u201C" + name + "\u201D";
    const auto current = AX::boolean(row, P::AXAttr::disclosing);
    // Has to be read before anything is tried, since it is the only yardstick when the row does
    // not report its state.
    const auto rowsBefore = rowCount(row);
    // When toggling, a row whose state cannot be read is taken as collapsed, so the target is to
    // expand it.
    const bool target = wanted ? *wanted : !current.value_or(false);
    const std::string done = target ? "expanded" : "collapsed";

    const auto stopped = [] { return ActionResult::failure(std::string(stoppedMessage), "none"); };
    const auto success = [&](std::string_view via, std::string_view suffix = {}) {
        return ActionResult::success(done + " " + what + std::string(suffix), std::string(via), std::nullopt, point);
    };
    // Only an explicit wish can end here, because a toggle always aims at the opposite of the
    // state just read.
    if (current && *current == target)
        return ActionResult::success(what + " is already " + done, "noop", std::nullopt, point);
    if (cancel.isCancelled()) return stopped();

    // The row's own state decides whenever it can be read; otherwise the row count must move the
    // right way. From 12 rows, expanding needs at least 13 and collapsing at most 11.
    const auto took = [&] {
        return poll(confirmMS, confirmStepMS, cancel, time(), [&] {
            if (const auto now = AX::boolean(row, P::AXAttr::disclosing)) return *now == target;
            const auto rows = rowCount(row);
            if (!rowsBefore || !rows) return false;
            return target ? *rows > *rowsBefore : *rows < *rowsBefore;
        });
    };
    // After a way that was not confirmed: the answer, or none to go on.
    const auto recheck = [&](std::string_view via) -> std::optional<ActionResult> {
        if (cancel.isCancelled()) return stopped();
        if (auto rowPID = AX::pid(row))
            (void)AX::value(AX::application(*rowPID, AX::defaultTimeout), P::AXAttr::focusedUIElement);
        // A second look after the wait has run out, for an app that changed the row late.
        const auto now = AX::boolean(row, P::AXAttr::disclosing);
        if (now && *now == target) return success(via);
        // With neither a state nor a usable count, nothing could ever confirm the change. It is
        // reported as done but unconfirmed, since trying another way might turn the row back
        // again.
        if (!now) {
            const auto parent = AX::element(row, P::AXAttr::parent);
            const auto rows = parent ? AX::value(*parent, P::AXAttr::rows) : std::nullopt;
            if (!rowsBefore || !rows || !rows->is<P::AttributeValue::Array>())
                return success(via, PointerWords::unconfirmed);
        }
        // Reached when the state is readable and still wrong, or when the rows can be counted; the
        // next way is then worth trying.
        return std::nullopt;
    };

    if (AX::isSettable(row, P::AXAttr::disclosing)) {
        (void)AX::set(row, P::AXAttr::disclosing, target);
        // The result of the set call is ignored, and what the row shows afterwards decides.
        if (took()) return success("ax-disclose");
        if (auto answer = recheck("ax-disclose")) return answer;
    } else if (cancel.isCancelled()) {
        return stopped();
    }

    if (cancel.isCancelled()) return stopped();
    if (triangle) {
        const P::AXError error = AX::perform(*triangle, P::AXAction::press);
        // A press that ended in cannotComplete may still have worked, so it is checked like a
        // success. Any other error goes straight on to the arrow key.
        if (error == P::AXErrors::success || error == P::AXErrors::cannotComplete) {
            if (took()) return success("ax-press");
            if (auto answer = recheck("ax-press")) return answer;
        }
    }

    // The row is selected first because the arrow key acts on the selection, and the key goes to
    // the system's event stream, so the app must be in front to receive it.
    if (!cancel.isCancelled() && selectRow(row) && canPostEvents()) {
        try {
            ensureFront(pid, std::nullopt, true, context);
            const ToviCore::KeyCombo arrow{.modifiers = {}, .key = target ? "right" : "left"};
            const auto keys = KeyPlanner::plan(arrow, false, KeyPlanner::namedOnly());
            // There is no recheck after this last way: if the wait does not confirm it, the
            // failure below is the answer.
            if (poster().keys(keys, EventDestination::hid(), &cancel) && took()) return success("ax-select+keys");
        } catch (const ActFailure&) {
            // Not brought in front: the key is not typed and the row did not change.
        } catch (const KeyPlanError&) {
            // The arrow keys are named keys: never refused, never unknown.
        }
    }
    if (cancel.isCancelled()) return stopped();
    ActionResult out =
        ActionResult::failure(what + " did not " + (target ? "expand" : "collapse") + "; look again", "none");
    // The point is kept on a failure too, as it is on the successes.
    out.point = point;
    return out;
}

}  // namespace ToviAct
