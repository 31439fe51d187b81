/*
 * Reads element roles without regard to case and finds the focused element of a look. Both role
 * tests try a fixed table first and then a looser rule on the role's text.
 */
#include "ToviReflex/Looks/Elements.h"

#include <algorithm>

#include "ToviCore/Screen/ElementRoles.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviReflex::Elements {

namespace Roles = ToviCore::ElementRoles;
using ToviCore::Observation;
using ToviCore::UIElementInfo;

std::string lowerRole(const UIElementInfo& element) { return ToviPlatform::Text::lowercased(element.role); }

bool isCommitRole(const UIElementInfo& element) {
    static const WordSet commitRoles{"button",      "menuitem",   "menubaritem",   "link",
                                     "popupbutton", "menubutton", "toolbarbutton", "disclosuretriangle"};
    const std::string role = lowerRole(element);
    if (commitRoles.count(role) || role.ends_with("button")) return true;
    // Containers and elements of unclear role commit only if they list the action "press", spelled
    // exactly so. Other roles outside the rule above are refused even with that action.
    if (role.empty() || role == Roles::group || role == Roles::unknown || role == "generic")
        return std::find(element.actions.begin(), element.actions.end(), "press") != element.actions.end();
    return false;
}

bool isTextEntry(const UIElementInfo& element) {
    const std::string role = lowerRole(element);
    if (textRoles().count(role)) return true;
    return ToviPlatform::Text::contains(role, "text") && !ToviPlatform::Text::contains(role, "static");
}

// The result points into the look, so it must not outlive it.
const UIElementInfo* focused(const Observation* observation) {
    if (!observation) return nullptr;
    // A focused id that matches no element falls through to the focus flags instead of ending the
    // search.
    if (observation->focusedElementID)
        if (const UIElementInfo* e = observation->element(*observation->focusedElementID)) return e;
    for (const UIElementInfo& e : observation->elements)
        if (e.focused) return &e;
    return nullptr;
}

const WordSet& textRoles() {
    static const WordSet set{"textfield", "textarea",        "combobox",   "searchfield",
                             "textview",  "securetextfield", "text field", "text area"};
    return set;
}

}  // namespace ToviReflex::Elements
