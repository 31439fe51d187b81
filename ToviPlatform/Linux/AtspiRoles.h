#pragma once
// The AT-SPI words in the system's own: one row per AT-SPI role (its AX
// role, its subrole, where its title and its value come from), the states
// read as AX flags, the toolkits' action names behind each AX action, and
// the AT-SPI events behind each notification. Adding a role is one row;
// no mapping hides in code.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace ToviPlatform::Linux::Atspi {

// Where an element's AXTitle comes from.
enum class TitleFrom { name, none };
// Where an element's AXValue comes from: the Text interface's content, the
// Value interface's current value, its checked state, its name (a label's
// text is its value), or nowhere.
enum class ValueFrom { none, text, number, toggle, name };

struct RoleRow {
    std::uint32_t atspi = 0;  // AtspiRole
    std::string_view role;
    std::string_view subrole;  // empty: none
    TitleFrom title = TitleFrom::name;
    ValueFrom value = ValueFrom::none;
    // The role of a single-line one (a text that is a field); empty: the same.
    std::string_view singleLine = {};
};

// The row of `role`; roles of no row read as AXGroup or AXUnknown by the
// fallback row of their kind.
[[nodiscard]] const RoleRow& roleRow(std::uint32_t role);
// The row of `role` under a parent of `parentRole` (a menu or menu item in a
// menu bar is the bar's item, a tree's cell its row).
[[nodiscard]] const RoleRow& roleRow(std::uint32_t role, std::optional<std::uint32_t> parentRole);
// Whether the row of `role` depends on its parent's role.
[[nodiscard]] bool readsParentRole(std::uint32_t role);
// What an accessible's row depends on besides its role.
struct Surroundings {
    std::optional<std::uint32_t> parentRole;
    // Its children's roles, where they were read (readsChildRoles).
    std::span<const std::uint32_t> childRoles = {};
    // Its state says the text it shows can be typed (a combo box's entry).
    bool editable = false;
    // It is a pop-up button's list of options, or one of them.
    bool inPopUpMenu = false;
};
// The row of `role` in its surroundings:
//  - a container that holds radio buttons and nothing else is a radio
//    group (Qt's group box, GTK's box of radio buttons);
//  - a combo box whose text can be typed (its state says so, or it holds a
//    field: Qt's and GTK's editable ones) is a combo box, else a pop-up;
//  - a pop-up's list of options is its menu and the options its items
//    (Qt serves a list of list items where GTK and Chromium serve a menu).
[[nodiscard]] const RoleRow& roleRow(std::uint32_t role, const Surroundings& around);
// Whether the row of `role` depends on its children's roles.
[[nodiscard]] bool readsChildRoles(std::uint32_t role);
// Whether an accessible of `role` among a pop-up button's children is its
// list of options, there only while it shows.
[[nodiscard]] bool isPopUpsOptions(std::uint32_t role);
// Every row, for the tests.
[[nodiscard]] std::span<const RoleRow> roleRows();

// Whether the role is a top-level window's (frame, dialog, alert, window).
[[nodiscard]] bool isWindowRole(std::uint32_t role);
// Whether an accessible of `role` that is a window of its own keeps its
// row: a tool tip is a help tag, not a window (Qt's is a window of its
// app's).
[[nodiscard]] bool standsAloneAsItself(std::uint32_t role);

// The 64 state bits of GetState.
struct States {
    std::uint64_t bits = 0;
    [[nodiscard]] bool has(std::uint32_t state) const { return state < 64 && ((bits >> state) & 1u) != 0; }
};

// The toolkit action names (lower case) that carry out an AX action, best first.
[[nodiscard]] std::span<const std::string_view> toolkitActions(std::string_view axAction);
// The AX action a toolkit action name carries out; none for another.
[[nodiscard]] std::optional<std::string_view> axActionOf(std::string_view toolkitAction);

// An AT-SPI event ("object:state-changed:focused") as the notification it
// gives; `detail1` is the event's first detail (1 for a state set).
// `valueFromName` tells a name change that is a value change.
[[nodiscard]] std::optional<std::string_view> notificationOf(std::string_view event, std::int32_t detail1,
                                                             bool valueFromName);
// The event classes to register with the registry for `notification`;
// empty for a notification this back-end cannot give.
[[nodiscard]] std::span<const std::string_view> eventsFor(std::string_view notification);

}  // namespace ToviPlatform::Linux::Atspi
