/*
 * Translates between AT-SPI's words and the AX ones by looking them up in constant tables. The
 * roleRow overloads build on each other: the one taking Surroundings starts from the one taking a
 * parent's role, which starts from the plain table, and each may swap in a special row when the
 * neighbours tell more than the role. Actions are searched both ways in one table. Events are
 * listed by notification in a table but read back by a chain of string tests, so a new event needs
 * an edit in both. The rows and spans returned point into these static tables.
 */
#include "ToviPlatform/Linux/AtspiRoles.h"

#include <atspi/atspi-constants.h>

#include <algorithm>
#include <array>

#include "ToviPlatform/Desktop/AXNames.h"

namespace ToviPlatform::Linux::Atspi {

namespace {

namespace R = AXRoles;
namespace S = AXSubroles;
constexpr TitleFrom titled = TitleFrom::name, untitled = TitleFrom::none;
// For a `named` role a change of name is a change of value, the case that notificationOf's
// valueFromName argument is there to tell.
constexpr ValueFrom noValue = ValueFrom::none, text = ValueFrom::text, number = ValueFrom::number,
                    toggle = ValueFrom::toggle, named = ValueFrom::name;

// One row per AT-SPI role this back-end names; the rest fall back below.
constexpr RoleRow rows[] = {
    {ATSPI_ROLE_APPLICATION, R::application, {}, titled, noValue},
    {ATSPI_ROLE_FRAME, R::window, S::standardWindow, titled, noValue},
    {ATSPI_ROLE_WINDOW, R::window, S::standardWindow, titled, noValue},
    {ATSPI_ROLE_DIALOG, R::window, S::dialog, titled, noValue},
    {ATSPI_ROLE_FILE_CHOOSER, R::window, S::dialog, titled, noValue},
    {ATSPI_ROLE_FONT_CHOOSER, R::window, S::dialog, titled, noValue},
    {ATSPI_ROLE_COLOR_CHOOSER, R::window, S::dialog, titled, noValue},
    {ATSPI_ROLE_ALERT, R::window, S::applicationAlertDialog, titled, noValue},
    {ATSPI_ROLE_NOTIFICATION, R::window, S::floatingWindow, titled, noValue},
    {ATSPI_ROLE_PUSH_BUTTON, R::button, {}, titled, noValue},
    {ATSPI_ROLE_PUSH_BUTTON_MENU, R::menuButton, {}, titled, noValue},
    {ATSPI_ROLE_TOGGLE_BUTTON, R::checkBox, S::toggle, titled, toggle},
    {ATSPI_ROLE_CHECK_BOX, R::checkBox, {}, titled, toggle},
    {ATSPI_ROLE_RADIO_BUTTON, R::radioButton, {}, titled, toggle},
    {ATSPI_ROLE_COMBO_BOX, R::popUpButton, {}, titled, text},
    {ATSPI_ROLE_ENTRY, R::textField, {}, untitled, text},
    {ATSPI_ROLE_PASSWORD_TEXT, R::textField, S::secureTextField, untitled, text},
    {ATSPI_ROLE_SPIN_BUTTON, R::incrementor, {}, titled, number},
    {ATSPI_ROLE_TEXT, R::textArea, {}, untitled, text, R::textField},
    {ATSPI_ROLE_TERMINAL, R::textArea, {}, untitled, text},
    {ATSPI_ROLE_PARAGRAPH, R::staticText, {}, untitled, text},
    {ATSPI_ROLE_LABEL, R::staticText, {}, untitled, named},
    {ATSPI_ROLE_STATIC, R::staticText, {}, untitled, named},
    {ATSPI_ROLE_CAPTION, R::staticText, {}, untitled, named},
    {ATSPI_ROLE_ACCELERATOR_LABEL, R::staticText, {}, untitled, named},
    {ATSPI_ROLE_STATUS_BAR, R::staticText, {}, untitled, named},
    {ATSPI_ROLE_HEADING, R::heading, {}, titled, noValue},
    {ATSPI_ROLE_LINK, R::link, {}, titled, noValue},
    {ATSPI_ROLE_MENU_BAR, R::menuBar, {}, titled, noValue},
    {ATSPI_ROLE_MENU, R::menu, {}, titled, noValue},
    {ATSPI_ROLE_POPUP_MENU, R::menu, {}, titled, noValue},
    {ATSPI_ROLE_MENU_ITEM, R::menuItem, {}, titled, noValue},
    {ATSPI_ROLE_CHECK_MENU_ITEM, R::menuItem, {}, titled, noValue},
    {ATSPI_ROLE_RADIO_MENU_ITEM, R::menuItem, {}, titled, noValue},
    {ATSPI_ROLE_TEAROFF_MENU_ITEM, R::menuItem, {}, titled, noValue},
    {ATSPI_ROLE_LIST, R::list, {}, titled, noValue},
    {ATSPI_ROLE_LIST_BOX, R::list, {}, titled, noValue},
    {ATSPI_ROLE_LIST_ITEM, R::staticText, {}, untitled, named},
    {ATSPI_ROLE_TABLE, R::table, {}, titled, noValue},
    {ATSPI_ROLE_TREE, R::outline, {}, titled, noValue},
    {ATSPI_ROLE_TREE_TABLE, R::outline, {}, titled, noValue},
    {ATSPI_ROLE_TABLE_ROW, R::row, S::tableRow, titled, noValue},
    {ATSPI_ROLE_TREE_ITEM, R::row, S::outlineRow, titled, noValue},
    {ATSPI_ROLE_TABLE_CELL, R::cell, {}, untitled, named},
    {ATSPI_ROLE_TABLE_COLUMN_HEADER, R::button, S::sortButton, titled, noValue},
    {ATSPI_ROLE_COLUMN_HEADER, R::button, S::sortButton, titled, noValue},
    {ATSPI_ROLE_TABLE_ROW_HEADER, R::cell, {}, titled, noValue},
    {ATSPI_ROLE_ROW_HEADER, R::cell, {}, titled, noValue},
    {ATSPI_ROLE_SCROLL_PANE, R::scrollArea, {}, titled, noValue},
    {ATSPI_ROLE_VIEWPORT, R::scrollArea, {}, titled, noValue},
    {ATSPI_ROLE_SCROLL_BAR, R::scrollBar, {}, titled, number},
    {ATSPI_ROLE_SLIDER, R::slider, {}, titled, number},
    {ATSPI_ROLE_DIAL, R::slider, {}, titled, number},
    {ATSPI_ROLE_PROGRESS_BAR, R::progressIndicator, {}, titled, number},
    {ATSPI_ROLE_LEVEL_BAR, R::levelIndicator, {}, titled, number},
    {ATSPI_ROLE_PAGE_TAB_LIST, R::tabGroup, {}, titled, noValue},
    {ATSPI_ROLE_PAGE_TAB, R::radioButton, S::tabButton, titled, toggle},
    {ATSPI_ROLE_DOCUMENT_WEB, R::webArea, {}, titled, noValue},
    {ATSPI_ROLE_DOCUMENT_FRAME, R::webArea, {}, titled, noValue},
    {ATSPI_ROLE_DOCUMENT_TEXT, R::textArea, {}, untitled, text},
    {ATSPI_ROLE_DOCUMENT_EMAIL, R::textArea, {}, untitled, text},
    {ATSPI_ROLE_IMAGE, R::image, {}, titled, noValue},
    {ATSPI_ROLE_ICON, R::image, {}, titled, noValue},
    {ATSPI_ROLE_TOOL_BAR, R::toolbar, {}, titled, noValue},
    {ATSPI_ROLE_TOOL_TIP, R::helpTag, {}, untitled, named},
    {ATSPI_ROLE_SPLIT_PANE, R::splitGroup, {}, titled, noValue},
    {ATSPI_ROLE_SEPARATOR, R::splitter, {}, untitled, noValue},
    {ATSPI_ROLE_GROUPING, R::group, {}, titled, noValue},
    {ATSPI_ROLE_PANEL, R::group, {}, titled, noValue},
    {ATSPI_ROLE_FILLER, R::group, {}, titled, noValue},
    {ATSPI_ROLE_SECTION, R::group, {}, titled, noValue},
    {ATSPI_ROLE_FORM, R::group, {}, titled, noValue},
    {ATSPI_ROLE_LANDMARK, R::group, {}, titled, noValue},
    {ATSPI_ROLE_ARTICLE, R::group, {}, titled, noValue},
    {ATSPI_ROLE_BLOCK_QUOTE, R::group, {}, titled, noValue},
    {ATSPI_ROLE_ROOT_PANE, R::group, {}, titled, noValue},
    {ATSPI_ROLE_LAYERED_PANE, R::group, {}, titled, noValue},
    {ATSPI_ROLE_INTERNAL_FRAME, R::group, {}, titled, noValue},
    {ATSPI_ROLE_CANVAS, R::group, {}, titled, noValue},
    {ATSPI_ROLE_DRAWING_AREA, R::group, {}, titled, noValue},
    {ATSPI_ROLE_RULER, R::ruler, {}, titled, noValue},
    {ATSPI_ROLE_CALENDAR, R::group, {}, titled, noValue},
    {ATSPI_ROLE_DATE_EDITOR, R::dateField, {}, titled, text},
    {ATSPI_ROLE_AUTOCOMPLETE, R::comboBox, {}, titled, text},
    {ATSPI_ROLE_EDITBAR, R::textField, {}, untitled, text},
    {ATSPI_ROLE_TITLE_BAR, R::group, {}, titled, noValue},
};

// A menu or menu item whose parent is a menu bar is the bar's item (GTK's
// File is a menu there, Qt's a menu item).
constexpr RoleRow menuBarItemRow{ATSPI_ROLE_MENU, R::menuBarItem, {}, titled, noValue};
// Replaces any group row, so its atspi field reads grouping even when the accessible was, say, a
// panel; a caller that needs the real role must keep the number it passed in.
constexpr RoleRow radioGroupRow{ATSPI_ROLE_GROUPING, R::radioGroup, {}, titled, noValue};
constexpr RoleRow comboBoxRow{ATSPI_ROLE_COMBO_BOX, R::comboBox, {}, titled, text};
constexpr RoleRow popUpMenuRow{ATSPI_ROLE_LIST, R::menu, {}, titled, noValue};
// The table gives a list item's name as its value; here the name moves to the title and there is
// no value, as in the table's menu item rows.
constexpr RoleRow popUpItemRow{ATSPI_ROLE_LIST_ITEM, R::menuItem, {}, titled, noValue};
// A tree's cell is its row: Qt serves a tree view's items as the cells of a
// tree table, and no accessible for a row.
constexpr RoleRow outlineRowRow{ATSPI_ROLE_TABLE_CELL, R::row, S::outlineRow, titled, noValue};
// Both fallbacks carry the unknown role in their atspi field, whatever role was asked for.
constexpr RoleRow groupFallback{ATSPI_ROLE_UNKNOWN, R::group, {}, titled, noValue};
constexpr RoleRow unknownFallback{ATSPI_ROLE_UNKNOWN, R::unknown, {}, titled, noValue};

// The roles of containers with no row of their own, read as groups.
constexpr std::uint32_t containerRoles[] = {
    ATSPI_ROLE_HTML_CONTAINER,   ATSPI_ROLE_GLASS_PANE, ATSPI_ROLE_OPTION_PANE, ATSPI_ROLE_DIRECTORY_PANE,
    ATSPI_ROLE_HEADER,           ATSPI_ROLE_FOOTER,     ATSPI_ROLE_PAGE,        ATSPI_ROLE_EMBEDDED,
    ATSPI_ROLE_DESCRIPTION_LIST, ATSPI_ROLE_LOG,        ATSPI_ROLE_MARQUEE,     ATSPI_ROLE_TIMER,
};

// Five places fit the longest list, that of press. Shorter lists are padded with empty strings, at
// the end only, because a reader of the row stops at the first empty one.
struct ActionRow {
    std::string_view ax;
    std::array<std::string_view, 5> toolkit;  // lower case, best first; empty ends the list
};

// GTK says "click", Qt "Press" and "Toggle", Chromium "press" and "activate".
constexpr ActionRow actions[] = {
    {AXAction::press, {"click", "press", "activate", "toggle", "jump"}},
    {AXAction::showMenu, {"showmenu", "show menu", "popup", "menu", {}}},
    {AXAction::increment, {"increase", "increment", {}, {}, {}}},
    {AXAction::decrement, {"decrease", "decrement", {}, {}, {}}},
    {AXAction::open, {"open", "activate", "jump", {}, {}}},
};

struct EventRow {
    std::string_view notification;
    std::array<std::string_view, 3> events;
};

// One event class may serve several rows: a change of accessible-name is listed for both a value
// and a title, and notificationOf picks between them when the event comes.
constexpr EventRow events[] = {
    {AXNotification::focusedUIElementChanged, {"object:state-changed:focused", "focus:", {}}},
    {AXNotification::valueChanged,
     {"object:text-changed", "object:property-change:accessible-value", "object:property-change:accessible-name"}},
    {AXNotification::titleChanged, {"object:property-change:accessible-name", {}, {}}},
    {AXNotification::windowCreated, {"window:create", {}, {}}},
    {AXNotification::uiElementDestroyed, {"window:destroy", "object:state-changed:defunct", {}}},
    {AXNotification::mainWindowChanged, {"window:activate", {}, {}}},
    {AXNotification::focusedWindowChanged, {"window:activate", {}, {}}},
    {AXNotification::selectedTextChanged, {"object:text-selection-changed", {}, {}}},
    {AXNotification::selectedChildrenChanged, {"object:selection-changed", {}, {}}},
    {AXNotification::layoutChanged, {"object:children-changed", {}, {}}},
};

// substr stops at the end of a shorter text, so a text shorter than the prefix compares unequal
// without a length check.
bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

}  // namespace

const RoleRow& roleRow(std::uint32_t role, std::optional<std::uint32_t> parentRole) {
    if (readsParentRole(role) && parentRole == ATSPI_ROLE_MENU_BAR) return menuBarItemRow;
    // A cell changes only under a tree or tree table, where its name becomes a title; under a
    // plain table it keeps the cell row, with the name as its value.
    if (role == ATSPI_ROLE_TABLE_CELL && (parentRole == ATSPI_ROLE_TREE_TABLE || parentRole == ATSPI_ROLE_TREE))
        return outlineRowRow;
    return roleRow(role);
}

// Lets the children, the editable state and the pop-up replace the parent's answer, in that order.
// childRoles should be filled for the roles readsChildRoles accepts; left empty, it means that no
// radio group and no field is found.
const RoleRow& roleRow(std::uint32_t role, const Surroundings& around) {
    const RoleRow& own = roleRow(role, around.parentRole);
    const auto& kids = around.childRoles;
    // The test for an empty list is needed because all_of is true of no elements, which would make
    // a radio group of a childless group. A panel of three radio buttons becomes a radio group;
    // with a label added it stays a group.
    if (own.role == AXRoles::group && !kids.empty() &&
        std::all_of(kids.begin(), kids.end(), [](std::uint32_t r) { return r == ATSPI_ROLE_RADIO_BUTTON; }))
        return radioGroupRow;
    const auto isField = [](std::uint32_t r) {
        return r == ATSPI_ROLE_ENTRY || r == ATSPI_ROLE_TEXT || r == ATSPI_ROLE_PASSWORD_TEXT;
    };
    if (role == ATSPI_ROLE_COMBO_BOX && (around.editable || std::any_of(kids.begin(), kids.end(), isField)))
        return comboBoxRow;
    if (around.inPopUpMenu && role == ATSPI_ROLE_LIST) return popUpMenuRow;
    if (around.inPopUpMenu && role == ATSPI_ROLE_LIST_ITEM) return popUpItemRow;
    return own;
}

// Names the roles for which the Surroundings overload looks at childRoles, so the two must change
// together. Asking the plain table covers containerRoles as well, through their group fallback.
bool readsChildRoles(std::uint32_t role) {
    return role == ATSPI_ROLE_COMBO_BOX || roleRow(role).role == AXRoles::group;
}

bool isPopUpsOptions(std::uint32_t role) { return role == ATSPI_ROLE_LIST || role == ATSPI_ROLE_MENU; }

// The parent-role overload also uses this as its test for a menu bar's item, so a role added here
// reads as menuBarItemRow under a menu bar too.
bool readsParentRole(std::uint32_t role) {
    return role == ATSPI_ROLE_MENU || role == ATSPI_ROLE_MENU_ITEM || role == ATSPI_ROLE_LIST_ITEM ||
           role == ATSPI_ROLE_TABLE_CELL;
}

// The first match wins, so a second row for the same role would have no effect. No role is left
// without a row: a number found in neither the table nor containerRoles gets the unknown fallback.
const RoleRow& roleRow(std::uint32_t role) {
    for (const RoleRow& row : rows)
        if (row.atspi == role) return row;
    if (std::find(std::begin(containerRoles), std::end(containerRoles), role) != std::end(containerRoles))
        return groupFallback;
    return unknownFallback;
}

// Gives the table alone; the special rows and the fallbacks are not among them.
std::span<const RoleRow> roleRows() { return rows; }

bool isWindowRole(std::uint32_t role) { return roleRow(role).role == AXRoles::window; }

bool standsAloneAsItself(std::uint32_t role) { return role == ATSPI_ROLE_TOOL_TIP; }

// Returns a view of the matching row cut before its padding: four names for showMenu, and all five
// for press, where find meets no empty string and gives the array's end. An action with no row
// gives an empty span.
std::span<const std::string_view> toolkitActions(std::string_view axAction) {
    for (const ActionRow& row : actions)
        if (row.ax == axAction) {
            const auto end = std::find(row.toolkit.begin(), row.toolkit.end(), std::string_view{});
            return {row.toolkit.begin(), end};
        }
    return {};
}

// The comparison is exact, so the name must come in lower case. The earlier row wins for a name
// that serves two actions: "activate" and "jump" stand under both press and open and are read as
// press, so the order of the table matters.
std::optional<std::string_view> axActionOf(std::string_view toolkitAction) {
    // Padding is skipped so that an empty action name is not taken for an action.
    for (const ActionRow& row : actions)
        for (std::string_view name : row.toolkit)
            if (!name.empty() && name == toolkitAction) return row.ax;
    return std::nullopt;
}

// Prefix tests serve events that may carry a further part, as object:text-changed:insert does; the
// others must match exactly. An event that passes no test gives none.
std::optional<std::string_view> notificationOf(std::string_view event, std::int32_t detail1, bool valueFromName) {
    if (event == "object:state-changed:focused") {
        // A zero detail tells that focus was lost. Only the gain is passed on, so a move of focus
        // from one element to another is not told twice.
        if (detail1 == 0) return std::nullopt;
        return AXNotification::focusedUIElementChanged;
    }
    if (startsWith(event, "focus:")) return AXNotification::focusedUIElementChanged;
    if (startsWith(event, "object:text-changed")) return AXNotification::valueChanged;
    if (event == "object:property-change:accessible-value") return AXNotification::valueChanged;
    // A label's name is its value, so its change is a value change; a button's name is its title,
    // so the same event is a title change.
    if (event == "object:property-change:accessible-name")
        return valueFromName ? AXNotification::valueChanged : AXNotification::titleChanged;
    if (event == "window:create") return AXNotification::windowCreated;
    if (event == "window:destroy") return AXNotification::uiElementDestroyed;
    if (event == "object:state-changed:defunct" && detail1 != 0) return AXNotification::uiElementDestroyed;
    if (event == "window:activate") return AXNotification::focusedWindowChanged;
    if (startsWith(event, "object:text-selection-changed")) return AXNotification::selectedTextChanged;
    if (startsWith(event, "object:selection-changed")) return AXNotification::selectedChildrenChanged;
    if (startsWith(event, "object:children-changed")) return AXNotification::layoutChanged;
    return std::nullopt;
}

// Looks up and cuts a row as toolkitActions does: valueChanged gives three classes, titleChanged
// one.
std::span<const std::string_view> eventsFor(std::string_view notification) {
    for (const EventRow& row : events)
        if (row.notification == notification) {
            const auto end = std::find(row.events.begin(), row.events.end(), std::string_view{});
            return {row.events.begin(), end};
        }
    return {};
}

}  // namespace ToviPlatform::Linux::Atspi
