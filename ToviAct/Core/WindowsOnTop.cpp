// Before acting: the element's window brought in front of its app's other
// windows for the pointer, and the focused window made the app's top one
// for the keyboard.
#include <string>

#include "ToviAX/Accessibility/AX.h"
#include "ToviAct/Core/ActFailure.h"
#include "ToviAct/Core/Desktop.h"
#include "ToviAct/Core/MacActuator.h"
#include "ToviAct/Core/Wording.h"
#include "ToviCore/Support/AssistantName.h"
#include "ToviPlatform/Desktop/AXNames.h"

namespace ToviAct {

namespace P = ToviPlatform;
using ActionResult = ToviCore::ActionResult;
using Action = ToviCore::Action;
namespace AX = ToviAX::AX;
using ElementWindowCheck::Row;

namespace {

// Kept short since it bounds the focus questions `ensureKeyWindowOnTop` puts to the app before
// typing.
constexpr float focusTimeout = 0.05f;
// `bringElementWindowForward` can spend this twice, so a slow raise may take about 600 ms in all.
constexpr double raiseWaitMS = 300;
constexpr double focusWaitMS = 200;
constexpr double stepMS = 10;

// A missing title and an empty one look the same to the callers.
std::string titleOf(const P::Element& window) { return AX::string(window, P::AXAttr::title).value_or(""); }

// A window that gives no subrole counts as not standard.
bool isStandard(const P::Element& window) {
    const auto subrole = AX::string(window, P::AXAttr::subrole);
    return subrole && *subrole == P::AXSubroles::standardWindow;
}

}  // namespace

std::vector<Row> MacActuator::windowRows(ActContext* context) { return Desktop::checkRows(Desktop::windows(context)); }

// Windows without a window number are left out, as they could not be matched with the rows of the
// window list.
std::set<std::uint32_t> MacActuator::standardWindowIDs(std::int32_t pid) {
    std::set<std::uint32_t> ids;
    for (const auto& window : AX::elements(AX::application(pid, AX::defaultTimeout), P::AXAttr::windows)) {
        AX::setTimeout(window, AX::defaultTimeout);
        if (!isStandard(window)) continue;
        if (auto id = ToviAX::AXWindowID::of(window)) ids.insert(*id);
    }
    return ids;
}

// Joins two views of the app: accessibility gives the elements, the window list gives their
// front-to-back order. The window number links them, so a window without a number, or without an
// ordinary row, cannot be chosen.
std::optional<P::Element> MacActuator::topWindow(std::int32_t pid, ActContext* context) {
    const auto rows = windowRows(context);
    struct Best {
        P::Element window;
        // Index in the front-to-back rows; a smaller one is nearer the front.
        std::size_t place;
        bool standard;
    };
    std::optional<Best> best;
    for (const auto& window : AX::elements(AX::application(pid, AX::defaultTimeout), P::AXAttr::windows)) {
        AX::setTimeout(window, AX::defaultTimeout);
        const auto id = ToviAX::AXWindowID::of(window);
        if (!id) continue;
        std::optional<std::size_t> place;
        for (std::size_t i = 0; i < rows.size() && !place; ++i)
            if (rows[i].id == *id && rows[i].isNormal()) place = i;
        if (!place) continue;
        const bool standard = isStandard(window);
        // Being standard outranks being in front, and place only decides between equals. With a
        // palette at place 0 and documents at 2 and 5, the document at 2 wins.
        if (!best || (standard && !best->standard) || (standard == best->standard && *place < best->place))
            best = Best{window, *place, standard};
    }
    if (!best) return std::nullopt;
    return best->window;
}

// Gives the focused window only on a definite agreement with the window list; a disagreement and
// an undecided answer both give none.
std::optional<P::Element> MacActuator::agreeingFocusedWindow(std::int32_t pid, float timeout, ActContext* context) {
    const auto focused = AX::element(AX::application(pid, timeout), P::AXAttr::focusedWindow);
    if (!focused) return std::nullopt;
    AX::setTimeout(*focused, timeout);
    const auto id = ToviAX::AXWindowID::of(*focused);
    if (FocusAgreement::agrees(id, pid, windowRows(context)) != true) return std::nullopt;
    return focused;
}

// No value means the action may go on, which covers a window already on top, one just raised and
// one that could not be judged. A string is the sentence saying why it should not go on, including
// after a cancel, which is returned here and not thrown.
std::optional<std::string> MacActuator::bringElementWindowForward(const P::Element& element,
                                                                  std::optional<ToviCore::Point> point, bool atPoint,
                                                                  ActContext& context) {
    const auto window = AX::element(element, P::AXAttr::window);
    if (!window) return std::nullopt;
    AX::setTimeout(*window, AX::defaultTimeout);
    const auto id = ToviAX::AXWindowID::of(*window);
    std::optional<std::set<std::uint32_t>> standard;
    // The first verdict is asked without the standard windows, because collecting them costs
    // several accessibility calls to the app. Only `NeedsWindows` makes it worth that, and the
    // second verdict then uses newly read rows.
    auto verdict = ElementWindowCheck::decide(id, point, windowRows(&context), standard);
    const auto pid = AX::pid(*window);
    if (std::holds_alternative<ElementWindowCheck::NeedsWindows>(verdict)) {
        if (!pid) return std::nullopt;
        standard = standardWindowIDs(*pid);
        verdict = ElementWindowCheck::decide(id, point, Desktop::checkRows(Desktop::readWindows()), standard);
    }
    if (std::holds_alternative<ElementWindowCheck::OffScreen>(verdict)) {
        // With `atPoint` set, an off-screen verdict produces no sentence and the caller carries
        // on.
        if (atPoint) return std::nullopt;
        const auto running = pid ? ProcessLiveness::app(*pid) : std::nullopt;
        const std::string name = running && running->localizedName ? *running->localizedName : "the app";
        return "that element is in a window of " + name +
               " that is not on this screen (minimised, or on another desktop); use open " + name +
               " to bring it back, then look again";
    }
    // Only a definite `Behind` leads to a raise; `OnTop` and `Unknown` leave the windows as they
    // are.
    if (!std::holds_alternative<ElementWindowCheck::Behind>(verdict)) return std::nullopt;

    const std::string title = titleOf(*window);
    const std::string label = title.empty() ? "its window" : "the window " + Wording::quoted(title, 60);
    (void)AX::set(*window, P::AXAttr::main, true);
    (void)AX::perform(*window, P::AXAction::raise);
    // The results of the two requests above are ignored, since `onTop` checks the real order. The
    // cached order is stale from here on.
    Desktop::invalidateCaches(&context);
    const auto& cancel = *context.cancel;
    // Repeats the same decision with the same point and standard windows, so success means exactly
    // that the verdict turned from `Behind` to `OnTop`.
    const auto onTop = [&] {
        return std::holds_alternative<ElementWindowCheck::OnTop>(
            ElementWindowCheck::decide(id, point, Desktop::checkRows(Desktop::readWindows()), standard));
    };
    bool came = poll(raiseWaitMS, stepMS, cancel, time(), onTop);
    // A second wait is granted only if the app already names this window as its main one: the
    // request was accepted and the window list may just be late. Otherwise more waiting is
    // pointless.
    if (!came && !cancel.isCancelled() && pid) {
        const auto main = AX::element(AX::application(*pid, AX::defaultTimeout), P::AXAttr::mainWindow);
        if (main && *main == *window) came = poll(raiseWaitMS, stepMS, cancel, time(), onTop);
    }
    // Dropped again whatever the outcome, because the order may have changed during the wait.
    Desktop::invalidateCaches(&context);
    if (cancel.isCancelled()) return std::string(stoppedMessage);
    if (came) {
        context.addNote("brought " + label + " to the front first");
        return std::nullopt;
    }
    return "that element is in " + label +
           ToviCore::AssistantName::named(
               ", which is behind another window of the app, and @NAME@ could not bring it forward; use ") +
           "switch_window to bring that window to the front first, then look again";
}

// Returns when typing may go on and throws `ActFailure` when it must not. The checks run from
// cheap to costly, and the first one can end the work before any accessibility call to the app.
void MacActuator::ensureKeyWindowOnTop(std::int32_t pid, const Observation* observation, ActContext& context) {
    if (FocusAgreement::lookStillHolds(observation, pid, windowRows(&context))) return;
    const auto application = AX::application(pid, focusTimeout);
    const auto focused = AX::element(application, P::AXAttr::focusedWindow);
    if (!focused) return;
    AX::setTimeout(*focused, focusTimeout);
    const auto id = ToviAX::AXWindowID::of(*focused);
    if (!id) return;
    // Acts only on a definite disagreement; an undecided answer leaves the focus alone, the
    // reverse of the test in `agreeingFocusedWindow`.
    if (FocusAgreement::agrees(id, pid, windowRows(&context)) != false) return;
    const auto top = topWindow(pid, &context);
    // The focused window can itself be the choice: a focused document at place 1 behind a palette
    // at place 0 is still the first standard window, so nothing is moved.
    if (!top || *top == *focused) return;

    // Both titles are read before the focus is moved, for use in the note or the failure.
    const std::string focusedTitle = Wording::quoted(titleOf(*focused), 60);
    const std::string topTitle = Wording::quoted(titleOf(*top), 60);
    (void)AX::set(*top, P::AXAttr::main, true);
    (void)AX::set(*top, P::AXAttr::focused, true);
    (void)AX::perform(*top, P::AXAction::raise);
    Desktop::invalidateCaches(&context);
    const auto& cancel = *context.cancel;
    // Waits for the app to report the new focused window, not for the window order, since the
    // focus decides where keys go.
    const bool moved = poll(focusWaitMS, stepMS, cancel, time(), [&] {
        const auto now = AX::element(application, P::AXAttr::focusedWindow);
        return now && *now == *top;
    });
    // Tested before `moved`, so a cancel stops the typing even if the focus did move.
    if (cancel.isCancelled()) throw ActFailure(std::string(stoppedMessage));
    if (moved) {
        context.addNote("moved the keyboard focus to " + topTitle + ", the window on top");
        return;
    }
    throw ActFailure("the keyboard focus is in the window " + focusedTitle + ", which is behind " + topTitle +
                     "; use switch_window to pick the window to type into, then look again");
}

}  // namespace ToviAct
