/*
 * Decides from an accessible's role row and states whether its children are hidden, and which text
 * serves as its description; both are pure functions of their arguments.
 */
#include "ToviPlatform/Linux/AtspiExposure.h"

#include <atspi/atspi-constants.h>

#include "ToviPlatform/Desktop/AXNames.h"

namespace ToviPlatform::Linux::Atspi {

bool hidesItsChildren(const RoleRow& row, States states) {
    // Either state alone settles it, so a visible accessible scrolled out of sight keeps its
    // children.
    if (states.has(ATSPI_STATE_SHOWING) || states.has(ATSPI_STATE_VISIBLE)) return false;
    for (std::string_view keeps :
         {AXRoles::menu, AXRoles::menuBar, AXRoles::menuBarItem, AXRoles::menuItem, AXRoles::menuButton,
          AXRoles::popUpButton, AXRoles::comboBox, AXRoles::list, AXRoles::window})
        if (row.role == keeps) return false;
    return true;
}

std::optional<std::string> descriptionOf(const RoleRow& row, const std::optional<std::string>& own,
                                         const std::optional<std::string>& name) {
    if (own && !own->empty()) return own;
    const bool field = row.role == AXRoles::textField || row.role == AXRoles::textArea;
    // An empty own description counts as none; a row with a title source gets no name here.
    if (field && row.title == TitleFrom::none && name && !name->empty()) return name;
    return std::nullopt;
}

}  // namespace ToviPlatform::Linux::Atspi
