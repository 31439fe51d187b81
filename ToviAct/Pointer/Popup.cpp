// A pop-up choice made through accessibility alone: its menu opened, the
// option found by its title, pressed, and the control seen to show it.
#include <algorithm>

#include "ToviAX/Accessibility/AX.h"
#include "ToviAct/Core/ActFailure.h"
#include "ToviAct/Core/MacActuator.h"
#include "ToviAct/Core/MenuMatch.h"
#include "ToviAct/Pointer/internal/PointerWords.h"
#include "ToviPlatform/Desktop/AXNames.h"

namespace ToviAct {

namespace P = ToviPlatform;
namespace AX = ToviAX::AX;
using ToviCore::ActionResult;

namespace {

// Both waits use these: the one for the menu's items to appear and the one for the control to show
// the choice.
constexpr double waitMS = 400;
constexpr double stepMS = 10;
constexpr std::size_t listed = 20;

// cannotComplete is accepted because the app may have acted on the press without answering in
// time.
bool done(P::AXError error) { return error == P::AXErrors::success || error == P::AXErrors::cannotComplete; }

std::string curly(const std::string& text) { return "\u201C" + text + "\u201D"; }

std::vector<P::Element> menusOf(const P::Element& control) {
    std::vector<P::Element> menus;
    for (const auto& child : AX::children(control))
        if (AX::role(child) == "AXMenu") menus.push_back(child);
    return menus;
}

// Items of several menus are joined into one list, in menu order, so a single index can pick from
// all of them.
std::vector<P::Element> itemsOf(const P::Element& control) {
    std::vector<P::Element> items;
    for (const auto& menu : menusOf(control))
        for (auto& item : AX::children(menu)) items.push_back(std::move(item));
    return items;
}

}  // namespace

// Every failure is thrown. Once the menu may be open, a missing option or a refused press first
// sends a cancel, so that the menu does not stay over the app.
ActionResult MacActuator::pickFromPopup(const P::Element& element, const std::string& value, const std::string& what,
                                        std::optional<ToviCore::Point> point, ActContext& context) {
    const auto& cancel = *context.cancel;
    const auto actions = AX::actions(element);
    const auto offers = [&](std::string_view a) {
        return std::find(actions.begin(), actions.end(), a) != actions.end();
    };
    // Press is preferred. Show-menu is used only when the control offers it and does not offer
    // press; a control that offers neither is still pressed.
    const std::string_view opening =
        offers(P::AXAction::showMenu) && !offers(P::AXAction::press) ? P::AXAction::showMenu : P::AXAction::press;
    if (!done(pressFast(element, opening, true))) throw ActFailure(what + " did not open; click it instead");

    std::vector<P::Element> items;
    (void)poll(waitMS, stepMS, cancel, time(), [&] {
        // Running out of time is not a failure by itself: the list stays empty and goes on to the
        // matching below.
        items = itemsOf(element);
        return !items.empty();
    });
    std::vector<std::string> titles;
    // An untitled item, such as a separator, keeps an empty entry so that titles and items share
    // their indexes.
    for (const auto& item : items) titles.push_back(AX::string(item, P::AXAttr::title).value_or(""));
    const auto index = MenuMatch::index(value, titles);
    if (!index) {
        // The menus are read again, since they may have changed since the wait. With none to be
        // found, the control itself gets the cancel.
        const auto menus = menusOf(element);
        (void)AX::perform(menus.empty() ? element : menus.front(), P::AXAction::cancel);
        std::string options;
        std::size_t shown = 0;
        for (const auto& title : titles) {
            // Untitled items are left out and do not count towards the limit.
            if (title.empty() || shown == listed) continue;
            options += (shown++ ? ", " : "") + title;
        }
        throw ActFailure(what + " has no option " + curly(value) + ". Options: " + options);
    }

    const std::string& title = titles[*index];
    const P::AXError pressed = pressFast(items[*index], P::AXAction::press, true);
    if (!done(pressed)) {
        (void)AX::perform(element, P::AXAction::cancel);
        throw ActFailure("the option " + curly(title) + " could not be chosen; click it instead");
    }
    const bool shows = poll(waitMS, stepMS, cancel, time(), [&] {
        // The value is compared first and the title only when there is no value. A control with
        // neither passes, as there is nothing to compare. Both sides are normalized, so
        // differences that normalize removes do not count.
        auto now = AX::string(element, P::AXAttr::value);
        if (!now) now = AX::string(element, P::AXAttr::title);
        return !now || MenuMatch::normalize(*now) == MenuMatch::normalize(title);
    });
    // The option was already pressed by now, so the message says it was chosen and asks for a new
    // look instead of another try.
    if (!shows) throw ActFailure("chose " + curly(title) + " but " + what + " does not show it; look again");
    return ActionResult::success(
        "chose " + curly(title) + " in " + what +
            std::string(pressed == P::AXErrors::cannotComplete ? PointerWords::busy : std::string_view()),
        "ax-press", std::nullopt, point);
}

}  // namespace ToviAct
