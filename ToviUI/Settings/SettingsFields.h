#pragma once
// The settings panes' controls as named fields of the working copy: what a
// control reads, what its write stores (a slider's write snapped to its
// step) and the panes' headers and state-dependent lines.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ToviUI/Values/UISettings.h"
#include "ToviUI/Values/UITask.h"

namespace ToviUI {

// What a slider's binding stores for a written value: step × the quotient
// rounded to the nearest whole number, halves away from zero. Reads are not
// rounded.
[[nodiscard]] double rounded(double value, double step);

namespace SettingsFields {

// Choices travel as their raw values ("wakeWord", "balanced"…).
using Value = std::variant<bool, double, std::int64_t, std::string, std::vector<std::string>>;

struct Slider {
    double low;
    double high;
    double step;
};
// The slider of a field, none for a field that has none.
[[nodiscard]] std::optional<Slider> slider(std::string_view name);

// The field's value; none for a name that is no field of the panes.
[[nodiscard]] std::optional<Value> read(const UISettings& settings, std::string_view name);
// The settings with the field written; none for an unknown name, a value
// of the wrong kind or a raw value that is no choice. The server hours and
// host are not fields here: they have their own actions.
[[nodiscard]] std::optional<UISettings> write(UISettings settings, std::string_view name, const Value& value);
// Every field name, in the order of UISettings.
[[nodiscard]] const std::vector<std::string_view>& names();

}  // namespace SettingsFields

namespace SettingsPanes {

struct Header {
    SettingsPane pane;
    std::string_view title;
    // The symbol of its row in the pane lists.
    std::string_view symbol;
    std::string subtitle;
};
// In the order of the pane list.
[[nodiscard]] const std::array<Header, 7>& headers();

// "Type a request or hold the talk shortcut to speak." …
[[nodiscard]] std::string listenDetail(UIListenMode mode);
// The slider's value texts: "550 ms", "1.2 s"; "1280 px"; "220".
[[nodiscard]] std::string pauseDisplay(double ms);
[[nodiscard]] std::string pixelsDisplay(double pixels);
[[nodiscard]] std::string countDisplay(double count);

struct InputChoice {
    UIInputStyle style;
    std::string_view title;
    std::string_view caption;
};
extern const std::array<InputChoice, 2> inputStyles;

// The permission rows: title, purpose, where the setting is, and the state
// shown ("Off", "Optional", or none), the buttons offered.
struct PermissionRow {
    UIPermissionKind kind;
    std::string title;
    std::string purpose;
    std::string path;  // empty once granted
    std::string badge;
    bool badgeIsFailure = false;
    bool allowed = false;
    bool offersAllow = false;
    bool offersOpen = false;
};
[[nodiscard]] PermissionRow permissionRow(const UIPermission& permission);
// The "Required" rows (all but the microphone, in order) and the first
// microphone row, if any.
struct PermissionSections {
    std::vector<UIPermission> required;
    std::optional<UIPermission> voice;
};
[[nodiscard]] PermissionSections permissionSections(const std::vector<UIPermission>& permissions);

}  // namespace SettingsPanes

}  // namespace ToviUI
