// Whether an action pastes, whether a menu item is Paste, which processes
// must never be typed into, and the key of a live element.
#include <filesystem>

#include "ToviAX/Accessibility/AX.h"
#include "ToviAX/Registry/AXElementRegistry.h"
#include "ToviAct/Core/ActivationRules.h"
#include "ToviAct/Core/MacActuator.h"
#include "ToviCore/Support/Numbers.h"
#include "ToviCore/Actions/KeyCombo.h"
#include "ToviPlatform/Desktop/AXNames.h"
#include "ToviPlatform/Desktop/Desktop.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviAct {

namespace P = ToviPlatform;
namespace AX = ToviAX::AX;

namespace {

// Other modifiers may be present too, so command-shift-V also counts. A combo that does not parse
// is not a paste.
bool isPasteCombo(const std::string& combo) {
    const auto parsed = ToviCore::KeyCombo::parse(combo);
    return parsed && parsed->key == "v" && parsed->modifiers.count(ToviCore::KeyModifier::cmd) > 0;
}

// The localized name, else the process (executable) name.
std::optional<std::string> appName(const P::RunningApplication& app) {
    if (app.localizedName) return app.localizedName;
    if (app.executablePath) return std::filesystem::path(*app.executablePath).filename().string();
    return std::nullopt;
}

}  // namespace

// For a menu path only the last item counts, by its lowercased beginning: Edit, then Paste and
// Match Style is a paste, while an empty path is not.
bool MacActuator::isPasteKey(const Action& action) {
    if (auto key = action.as<Action::Key>()) return isPasteCombo(key->combo);
    if (auto hold = action.as<Action::HoldKey>()) return isPasteCombo(hold->combo);
    if (auto menu = action.as<Action::Menu>())
        return !menu->path.empty() && P::Text::lowercased(menu->path.back()).starts_with("paste");
    return false;
}

// Judges by the item's keyboard shortcut, not its title, so it does not depend on the menu's
// language.
bool MacActuator::isPasteItem(const P::Element& element) {
    const auto character = AX::string(element, P::AXAttr::menuItemCmdChar);
    if (!character || P::Text::lowercased(*character) != "v") return false;
    const auto modifiers = AX::value(element, P::AXAttr::menuItemCmdModifiers);
    const auto number = modifiers ? modifiers->number() : std::nullopt;
    // With no readable modifiers, the shortcut is taken to include command.
    if (!number) return true;
    // This bit set means the shortcut works without command. Modifiers 0 and 1 leave it clear and
    // count as paste; 8 sets it and does not.
    constexpr std::int64_t noCommand = 8;
    return (ToviCore::Numbers::saturatedInt64(*number) & noCommand) == 0;
}

// The observation's recorded role filters first, so the live element is queried only for a menu
// item.
bool MacActuator::clicksPasteItem(const Action& action, const Observation* observation) {
    const auto* click = action.as<Action::Click>();
    if (!click || !observation) return false;
    const auto* id = click->target.elementID();
    if (!id) return false;
    const auto* listed = observation->element(*id);
    if (!listed || P::Text::lowercased(listed->role) != "menuitem") return false;
    const auto entry = ToviAX::AXElementRegistry::shared().entry(observation->id, *id);
    return entry && isPasteItem(entry->element);
}

// The order matters: a system agent is refused even when it is the target, while the target is
// excused from the password-field test below. That test applies only if the focused element
// belongs to pid; an unreadable focus does not make it off limits.
bool MacActuator::holderIsOffLimits(std::int32_t pid, std::optional<std::int32_t> target) {
    auto* workspace = P::desktop().workspaceFacility.get();
    const auto app = workspace ? workspace->runningApplication(pid) : std::nullopt;
    if (app && KeyboardHolders::isSystemAgent(appName(*app), app->bundleIdentifier)) return true;
    if (target && *target == pid) return false;
    if (!P::desktop().hasAccessibility()) return false;
    const auto focused = AX::element(AX::systemWide(AX::defaultTimeout), P::AXAttr::focusedUIElement);
    if (!focused || AX::pid(*focused) != pid) return false;
    return AX::string(*focused, P::AXAttr::subrole) == P::AXSubroles::secureTextField;
}

// The pid prefix keeps equal hashes from different processes apart: pid 412 with hash 99 gives
// 412:99. Without accessibility access or a readable pid, the prefix is 0.
std::string MacActuator::elementKey(const P::Element& element) {
    const std::int32_t pid = P::desktop().hasAccessibility() ? AX::pid(element).value_or(0) : 0;
    return std::to_string(pid) + ":" + std::to_string(element.hash());
}

}  // namespace ToviAct
