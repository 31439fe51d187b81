// A text put into a field that acts on it only once it is confirmed (a
// search field, a combo box): the field focused, its whole text replaced,
// confirmed by its own confirm action or else by Return, and read back to
// see that it kept the text (letter case aside: a combo box may take the
// spelling of its list entry).
#include <algorithm>

#include "ToviAX/Accessibility/AX.h"
#include "ToviAct/Core/ActFailure.h"
#include "ToviAct/Core/MacActuator.h"
#include "ToviAct/Text/FieldFacts.h"
#include "ToviPlatform/Desktop/AXNames.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviAct {

namespace P = ToviPlatform;
namespace AX = ToviAX::AX;
using ToviCore::ActionResult;

namespace {

// Milliseconds to wait for focus and for the field to show the text, both checked every 10; below
// them, the lengths at which text is cut in failure and success messages.
constexpr double focusWaitMS = 250;
constexpr double keepWaitMS = 300;
constexpr double pollStepMS = 10;
constexpr std::size_t quoted = 60;
constexpr std::size_t shown = 80;

// A busy app may apply a change and still answer cannotComplete, so that counts as taken here; the
// reading at the end decides whether the text really stayed.
bool took(P::AXError error) { return error == P::AXErrors::success || error == P::AXErrors::cannotComplete; }

std::string curly(std::string_view text, std::size_t cut) { return "\u201C" + P::Text::prefix(text, cut) + "\u201D"; }

}  // namespace

// Only element and value decide what is written. what and id serve the messages, point is passed
// through to the answer, and pid is used for the focus check and for bringing the app forward.
ActionResult MacActuator::commitText(const P::Element& element, const std::string& value, const std::string& what,
                                     std::int64_t id, std::optional<std::int32_t> pid,
                                     std::optional<ToviCore::Point> point, ActContext& context) {
    const auto& cancel = *context.cancel;
    const std::string into = std::to_string(id);
    const auto text = [&] { return AX::string(element, P::AXAttr::value).value_or(""); };
    // Some fields do not report their own focused flag, so the app's focused element is compared
    // as a second opinion.
    const auto isFocused = [&] {
        if (AX::boolean(element, P::AXAttr::focused) == true) return true;
        const auto holder = FieldFacts::focusedElement(pid);
        return holder && FieldFacts::isSame(*holder, element);
    };

    (void)AX::set(element, P::AXAttr::focused, true);
    // Missing focus is not an error yet: it rules out replacing the selection and pressing Return,
    // but setting the value and the confirm action can still work.
    const bool focused = poll(focusWaitMS, pollStepMS, cancel, time(), isFocused);
    if (cancel.isCancelled()) throw ActFailure(std::string(stoppedMessage));

    const auto replacedInPlace = [&] {
        if (!focused) return false;
        const std::string before = text();
        // Accessibility text ranges count UTF-16 units: "a" followed by one emoji outside the
        // basic plane has length 3, not 2.
        const auto length = static_cast<std::int64_t>(P::Text::utf16Length(before));
        if (!took(AX::set(element, P::AXAttr::selectedTextRange, P::AttributeValue(P::TextRange{0, length}))))
            return false;
        // Had the selection not taken hold, the new text would land beside the old instead of
        // replacing it. An empty field has nothing to select and skips the check.
        if (!before.empty() && !FieldFacts::selectionCovers(element, length)) return false;
        return took(AX::set(element, P::AXAttr::selectedText, value));
    };
    const bool replaced = replacedInPlace() || (AX::isSettable(element, P::AXAttr::value) &&
                                                took(AX::set(element, P::AXAttr::value, value)));
    if (!replaced)
        throw ActFailure(what + " did not take the text; use type with into=" + into +
                         " and replace=true, then key return");

    std::string via;
    const auto actions = AX::actions(element);
    // The confirm action addresses the field itself and needs no focus. Return goes to whatever
    // holds the keyboard, hence the focus test and ensureFront before the key is posted.
    if (std::find(actions.begin(), actions.end(), P::AXAction::confirm) != actions.end() &&
        took(AX::perform(element, P::AXAction::confirm))) {
        via = "ax-confirm";
    } else if (focused && canPostEvents()) {
        ensureFront(pid, std::nullopt, true, context);
        const auto keys = planKeys({.modifiers = {}, .key = "return"}, false);
        if (!poster().keys(keys, EventDestination::hid(), &cancel)) throw ActFailure(std::string(stoppedMessage));
        via = "ax-value+return";
    } else {
        throw ActFailure(what + " shows " + curly(value, quoted) +
                         " but could not be committed (it did not take focus); click it, then key return");
    }

    // The app may update late, so the value is polled. With "paris" written, a field that shows
    // "Paris" has kept it, and the message quotes the field's own spelling.
    const bool kept = poll(keepWaitMS, pollStepMS, cancel, time(), [&] { return P::Text::equalFolded(text(), value); });
    const std::string now = text();
    if (!kept)
        throw ActFailure(what + " did not keep " + curly(value, quoted) + " (it shows " + curly(now, quoted) +
                         "); pick it from its list instead");
    return ActionResult::success("set " + what + " to " + curly(now, shown) + " and committed it", via, std::nullopt,
                                 point);
}

}  // namespace ToviAct
