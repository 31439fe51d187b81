// The menu verb: a menu command chosen by its titles from the menu bar
// down, in the app in front or a named one, through accessibility alone.
// A submenu is pressed open only when its items cannot be read yet (never
// an item that has none), and every menu this verb opened is cancelled
// again when it gives up.
#include "ToviAX/Accessibility/AX.h"
#include "ToviAct/Apps/AppIndex.h"
#include "ToviAct/Core/ActFailure.h"
#include "ToviAct/Core/Desktop.h"
#include "ToviAct/Core/MacActuator.h"
#include "ToviAct/Core/MenuMatch.h"
#include "ToviAct/Pointer/internal/PointerWords.h"
#include "ToviCore/Support/AssistantName.h"
#include "ToviPlatform/Desktop/AXNames.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviAct {

namespace P = ToviPlatform;
namespace AX = ToviAX::AX;
using ToviCore::ActionResult;

namespace {

constexpr double submenuWaitMS = 300;
constexpr double submenuStepMS = 10;
constexpr std::size_t runningListed = 15;
constexpr std::size_t titlesListed = 40;

std::string curly(std::string_view text) { return "\u201C" + std::string(text) + "\u201D"; }

// Empty items are skipped without counting towards the limit. With a limit of 2, "File", "",
// "Edit", "View" gives the first two named ones, File and Edit.
std::string joinedFirst(const std::vector<std::string>& items, std::size_t limit, std::string_view separator) {
    std::string out;
    std::size_t taken = 0;
    for (const auto& item : items) {
        if (item.empty() || taken == limit) continue;
        out += (taken++ ? std::string(separator) : std::string()) + item;
    }
    return out;
}

std::optional<P::Element> submenuOf(const P::Element& item) {
    for (auto& child : AX::children(item))
        if (AX::role(child) == "AXMenu") return std::move(child);
    return std::nullopt;
}

// An empty list can mean no submenu or one whose items cannot be read yet. The menu walk has to
// tell these apart, so its first read calls submenuOf itself.
std::vector<P::Element> submenuItems(const P::Element& item) {
    const auto submenu = submenuOf(item);
    return submenu ? AX::children(*submenu) : std::vector<P::Element>{};
}

}  // namespace

// Settles the app first, then walks one menu level per step and presses only the last item as a
// command. Failures before the walk are thrown directly because nothing has been opened; those
// inside it go through giveUp.
ActionResult MacActuator::menu(const Action::Menu& act, const Acting& acting) {
    using ToviCore::AssistantName::named;
    ActContext& context = acting.context;
    const auto& cancel = *context.cancel;
    // Blank titles are dropped here, so "File", " ", "Save" makes two steps. The walk relies on
    // this to know which step is the last.
    std::vector<std::string> steps;
    for (const auto& title : act.path)
        if (auto step = P::Text::trimmed(title, P::Text::CharSet::whitespaces); !step.empty())
            steps.push_back(std::move(step));
    if (steps.empty()) throw ActFailure("give the menu path, like [\"File\", \"Save\"]");

    std::int32_t pid = 0;
    std::string name;
    if (act.app) {
        // The pin is taken before the name is resolved, and the refusal below then compares it
        // with the name and process that were found.
        const auto pin = namedAppPins().take(act.path, *act.app);
        const auto entry = resolveRunningApp()(*act.app);
        if (!entry || !entry->pid) {
            // With a companion set, the message gives neither the requested name nor the list of
            // running apps.
            if (settings().companionPID) throw ActFailure("The selected app is not running.");
            throw ActFailure(*act.app + " is not running. Running: " +
                             joinedFirst(AppIndex::shared().runningNames(), runningListed, ", "));
        }
        if (auto refusal = NamedAppPins::refusal(pin, *act.app, entry->name, *entry->pid)) throw ActFailure(*refusal);
        pid = *entry->pid;
        name = entry->name;
    } else {
        pid = untargetedPID(acting.observation, true, context);
        name = PointerWords::localizedName(pid).value_or("the app");
        ensureKeyWindowOnTop(pid, acting.observation, context);
    }
    checkAllowed(pid, false, context);
    // Checked by process and by name, so a different process that bears one of these names is
    // refused too.
    const std::string lowered = P::Text::lowercased(name);
    if (pid == Desktop::ownPID() || lowered == "lanternfly" || lowered == "tovi")
        throw ActFailure(named("@NAME@'s own menus are not for the model; use the stop or quit control instead"));

    const auto application = AX::application(pid, AX::defaultTimeout);
    const auto bar = AX::element(application, P::AXAttr::menuBar);
    if (!bar) throw ActFailure(name + named(" has no menu bar @NAME@ can read"));
    AX::setTimeout(*bar, AX::defaultTimeout);

    std::vector<P::Element> level = AX::children(*bar);
    std::vector<std::string> chosen;
    std::vector<P::Element> opened;
    // Cancels the menus from the innermost outwards, then returns the failure for the caller to
    // throw; it does not throw by itself.
    const auto giveUp = [&](std::string sentence) {
        for (auto it = opened.rbegin(); it != opened.rend(); ++it) (void)AX::perform(*it, P::AXAction::cancel);
        return ActFailure(std::move(sentence));
    };
    const auto path = [&] {
        std::string out;
        for (const auto& title : chosen) out += (out.empty() ? "" : " > ") + title;
        return out;
    };

    std::optional<P::Element> item;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (cancel.isCancelled()) throw giveUp(std::string(stoppedMessage));
        std::vector<std::string> titles;
        // Untitled elements keep an empty entry, so that an index into the titles is also the
        // index into this level.
        for (const auto& element : level) titles.push_back(AX::string(element, P::AXAttr::title).value_or(""));
        std::optional<std::size_t> index;
        // The Apple menu is taken by its position as the first item of the bar, because its title
        // may be empty and then could not be matched.
        if (i == 0 && MenuMatch::isAppleMenu(steps[i]) && !level.empty())
            index = 0;
        else
            index = MenuMatch::index(steps[i], titles);
        if (!index) {
            const std::string place = chosen.empty() ? "the menu bar of " + name : curly(path());
            throw giveUp("no " + curly(steps[i]) + " in " + place +
                         ". It has: " + joinedFirst(titles, titlesListed, ", "));
        }
        item = level[*index];
        AX::setTimeout(*item, AX::defaultTimeout);
        // The path is built from the titles the menus show, not from the words asked for, so
        // messages name what was really found.
        chosen.push_back(i == 0 && titles[*index].empty() ? std::string("Apple") : titles[*index]);
        // The last item is left unopened here and is pressed as the command after the loop.
        if (i + 1 == steps.size()) break;

        // An existing submenu with no items is different from no submenu: the first may fill once
        // it is opened, the second marks a plain command.
        const auto submenu = submenuOf(*item);
        auto items = submenu ? AX::children(*submenu) : std::vector<P::Element>{};
        // A title of the bar opens its menu; any other item without a submenu
        // would run its command if pressed.
        if (items.empty() && !submenu && i > 0) throw giveUp(curly(path()) + " has no submenu");
        // Items that can already be read are used without opening anything, so such a level adds
        // nothing to cancel later.
        if (items.empty()) {
            (void)AX::perform(*item, P::AXAction::press);
            // Recorded whatever the press returned, since a press that reported an error may still
            // have opened the menu.
            opened.push_back(*item);
            (void)poll(submenuWaitMS, submenuStepMS, cancel, time(), [&] {
                // The submenu is looked up afresh on each try, because it may not have existed
                // before the press.
                items = submenuItems(*item);
                return !items.empty();
            });
        }
        if (items.empty()) throw giveUp(curly(path()) + " has no submenu");
        level = std::move(items);
    }

    // Only an explicit false stops here. An item whose enabled state cannot be read is still
    // pressed.
    if (AX::boolean(*item, P::AXAttr::enabled) == false) throw giveUp(curly(path()) + " is disabled right now");
    opened.clear();
    if (cancel.isCancelled()) throw ActFailure(std::string(stoppedMessage));
    // Set before the press, so the context already carries the mark when the command runs.
    if (isPasteItem(*item)) context.setPasteItem(true);
    const P::AXError error = pressFast(*item, P::AXAction::press, true);
    // cannotComplete says that the app did not answer properly, not that it refused the press. It
    // counts as chosen, and the busy wording is added to the message.
    if (error != P::AXErrors::success && error != P::AXErrors::cannotComplete)
        throw ActFailure(curly(path()) + " could not be chosen");
    return ActionResult::success(
        "chose " + path() + " in " + name +
            std::string(error == P::AXErrors::cannotComplete ? PointerWords::busy : std::string_view()),
        "ax-menu");
}

}  // namespace ToviAct
