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
// menu bar is the bar's item).
[[nodiscard]] const RoleRow& roleRow(std::uint32_t role, std::optional<std::uint32_t> parentRole);
// Whether the row of `role` depends on its parent's role.
[[nodiscard]] bool readsParentRole(std::uint32_t role);
// Every row, for the tests.
[[nodiscard]] std::span<const RoleRow> roleRows();

// Whether the role is a top-level window's (frame, dialog, alert, window).
[[nodiscard]] bool isWindowRole(std::uint32_t role);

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
