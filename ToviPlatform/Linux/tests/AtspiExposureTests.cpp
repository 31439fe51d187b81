// What of an accessible the system's words show: a hidden one's children
// and a field's name.
#include <gtest/gtest.h>

#include <atspi/atspi-constants.h>

#include "ToviPlatform/Linux/AtspiExposure.h"

namespace ToviPlatform::Linux::Atspi {
namespace {

States statesOf(std::initializer_list<std::uint32_t> states) {
    States out;
    for (auto s : states) out.bits |= std::uint64_t{1} << s;
    return out;
}

TEST(AtspiExposure, AHiddenAccessibleShowsNoChildrenUnlessItIsAMenuListPopUpOrWindow) {
    struct Case {
        std::uint32_t role;
        States states;
        bool hides;
    };
    const States hidden = statesOf({ATSPI_STATE_ENABLED, ATSPI_STATE_SENSITIVE});
    const Case cases[] = {
        // Chromium's hidden panels and buttons.
        {ATSPI_ROLE_PANEL, hidden, true},
        {ATSPI_ROLE_PUSH_BUTTON, hidden, true},
        {ATSPI_ROLE_TOOL_BAR, hidden, true},
        {ATSPI_ROLE_DOCUMENT_WEB, hidden, true},
        // Showing, or visible only (scrolled out of its view): shown.
        {ATSPI_ROLE_PANEL, statesOf({ATSPI_STATE_SHOWING, ATSPI_STATE_VISIBLE}), false},
        {ATSPI_ROLE_PANEL, statesOf({ATSPI_STATE_VISIBLE}), false},
        {ATSPI_ROLE_TABLE_ROW, statesOf({ATSPI_STATE_VISIBLE}), false},
        {ATSPI_ROLE_PANEL, statesOf({ATSPI_STATE_SHOWING}), false},
        // A closed menu's items, a closed pop-up's list, a minimised window.
        {ATSPI_ROLE_MENU, hidden, false},
        {ATSPI_ROLE_POPUP_MENU, hidden, false},
        {ATSPI_ROLE_MENU_ITEM, hidden, false},
        {ATSPI_ROLE_MENU_BAR, hidden, false},
        {ATSPI_ROLE_COMBO_BOX, hidden, false},
        {ATSPI_ROLE_LIST_BOX, hidden, false},
        {ATSPI_ROLE_LIST, hidden, false},
        {ATSPI_ROLE_FRAME, hidden, false},
        {ATSPI_ROLE_DIALOG, hidden, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hidesItsChildren(roleRow(c.role), c.states), c.hides) << "role " << c.role << " " << c.states.bits;
}

TEST(AtspiExposure, AFieldsNameIsItsDescriptionWhenItTellsNoneOfItsOwn) {
    struct Case {
        std::uint32_t role;
        std::optional<std::string> own, name, told;
    };
    const Case cases[] = {
        // A page's field labelled "Card number"; a GTK entry named by its label.
        {ATSPI_ROLE_ENTRY, std::nullopt, "Card number", "Card number"},
        {ATSPI_ROLE_ENTRY, "", "Name", "Name"},
        {ATSPI_ROLE_PASSWORD_TEXT, "", "Password", "Password"},
        {ATSPI_ROLE_TEXT, "", "Message", "Message"},
        // Its own description comes first.
        {ATSPI_ROLE_ENTRY, "Subject:", "Subject", "Subject:"},
        // No name, no description.
        {ATSPI_ROLE_ENTRY, "", "", std::nullopt},
        {ATSPI_ROLE_ENTRY, std::nullopt, std::nullopt, std::nullopt},
        // A titled element's name is its title, not its description.
        {ATSPI_ROLE_PUSH_BUTTON, "", "Pay", std::nullopt},
        {ATSPI_ROLE_PUSH_BUTTON, "Pays now", "Pay", "Pays now"},
        // A label's name is its value.
        {ATSPI_ROLE_LABEL, "", "Card number", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(descriptionOf(roleRow(c.role), c.own, c.name), c.told)
            << "role " << c.role << " name " << c.name.value_or("<none>");
}

}  // namespace
}  // namespace ToviPlatform::Linux::Atspi
