#include "ToviAgent/Steps/StepFacts.h"

#include <algorithm>
#include <array>

#include "ToviPlatform/Text/Text.h"

namespace ToviAgent::StepFacts {

namespace Text = ToviPlatform::Text;
using ToviCore::Action;
using ToviCore::Observation;
using ToviCore::Target;

namespace {

bool startsSavingOrExporting(std::string_view label) {
    static constexpr std::array<std::string_view, 4> prefixes{"export", "download", "save as", "save a copy"};
    const std::string lower = Text::lowercased(Text::trimmed(label));
    return std::any_of(prefixes.begin(), prefixes.end(), [&](std::string_view p) { return lower.starts_with(p); });
}

void touch(const Target& target, const Observation& observation, std::set<std::int64_t>& out) {
    if (const auto* id = target.elementID()) {
        out.insert(*id);
    } else if (const auto* p = target.pointValue()) {
        for (const auto& e : observation.elements)
            if (e.frame.contains(p->x, p->y)) out.insert(e.id);
    }
}

void touchFocus(const Observation& observation, std::set<std::int64_t>& out) {
    if (observation.focusedElementID) out.insert(*observation.focusedElementID);
}

}  // namespace

const std::set<std::string, std::less<>>& scrollKeys() {
    static const std::set<std::string, std::less<>> keys{"pagedown",  "pageup",  "page_down", "page_up", "space",
                                                         "home",      "end",     "up",        "down",    "arrowup",
                                                         "arrowdown", "uparrow", "downarrow"};
    return keys;
}

const std::set<std::string, std::less<>>& quietKeys() {
    static const std::set<std::string, std::less<>> keys{"shift", "cmd", "command", "ctrl", "control",
                                                         "alt",   "opt", "option",  "fn",   "capslock"};
    return keys;
}

const std::set<std::string, std::less<>>& controlRoles() {
    static const std::set<std::string, std::less<>> roles{
        "button",          "link",     "checkbox",    "radiobutton",        "textfield",  "textarea", "searchfield",
        "securetextfield", "combobox", "popupbutton", "menubutton",         "slider",     "switch",   "tab",
        "menuitem",        "row",      "cell",        "disclosuretriangle", "incrementor"};
    return roles;
}

bool savesOrExports(const Action& action, const Observation* observation) {
    if (const auto* menu = action.as<Action::Menu>())
        return !menu->path.empty() && startsSavingOrExporting(menu->path.back());
    if (const auto* key = action.as<Action::Key>()) {
        std::string combo = Text::lowercased(key->combo);
        std::erase(combo, ' ');
        return combo == "cmd+shift+s" || combo == "shift+cmd+s";
    }
    if (const auto* click = action.as<Action::Click>()) {
        const auto* id = click->target.elementID();
        if (!id || !observation) return false;
        const auto* element = observation->element(*id);
        return element && startsSavingOrExporting(element->label);
    }
    return false;
}

std::set<std::int64_t> touchedElements(const Action& action, const Observation* observation) {
    std::set<std::int64_t> out;
    if (!observation) return out;
    const Observation& o = *observation;
    std::visit(
        [&](const auto& a) {
            using A = std::decay_t<decltype(a)>;
            if constexpr (std::is_same_v<A, Action::Click> || std::is_same_v<A, Action::Hover> ||
                          std::is_same_v<A, Action::HoldPress>) {
                touch(a.target, o, out);
            } else if constexpr (std::is_same_v<A, Action::Type>) {
                if (a.into)
                    touch(*a.into, o, out);
                else
                    touchFocus(o, out);
            } else if constexpr (std::is_same_v<A, Action::Scroll>) {
                if (a.target) touch(*a.target, o, out);
            } else if constexpr (std::is_same_v<A, Action::Drag>) {
                touch(a.from, o, out);
                touch(a.to, o, out);
            } else if constexpr (std::is_same_v<A, Action::Stroke>) {
                for (const auto& p : a.points) touch(p, o, out);
            } else if constexpr (std::is_same_v<A, Action::Key> || std::is_same_v<A, Action::HoldKey>) {
                touchFocus(o, out);
            } else if constexpr (std::is_same_v<A, Action::SetValue>) {
                out.insert(a.element);
            }
        },
        action.value);
    return out;
}

bool showsOnScreen(const Action& action) {
    return !(action.is<Action::Hover>() || action.is<Action::Read>() || action.is<Action::Wait>() ||
             action.is<Action::Say>() || action.is<Action::Ask>() || action.is<Action::Remember>() ||
             action.is<Action::Capture>() || action.is<Action::Record>() || action.is<Action::Rule>() ||
             action.is<Action::Done>() || action.is<Action::Watch>() || action.is<Action::Camera>());
}

}  // namespace ToviAgent::StepFacts
