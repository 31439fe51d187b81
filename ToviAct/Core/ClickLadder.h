#pragma once
// Which ways a click tries, in order: the element's accessibility action,
// mouse events to the app's process, real pointer events. A click that
// repeats one that changed nothing starts above the way that failed.
#include <array>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ToviAct/Core/ActuatorSettings.h"
#include "ToviAct/Core/ClickRecord.h"

namespace ToviAct {

// The accessibility action a click uses first.
enum class AXPrimary { press, focus, selectRow, pick };

[[nodiscard]] std::string rawValue(AXPrimary primary);

namespace ClickLadder {

inline constexpr std::array<ClickRung, 3> allRungs{ClickRung::ax, ClickRung::pid, ClickRung::hid};
inline constexpr double repeatWindow = 10;    // seconds
inline constexpr double samePointRadius = 6;  // points

[[nodiscard]] const std::set<std::string>& pressRoles();
[[nodiscard]] const std::set<std::string>& textRoles();
// Containers a click never presses through.
[[nodiscard]] const std::set<std::string>& stopRoles();
[[nodiscard]] const std::set<std::string>& noPressRoles();

// The last click had no effect, is at most 10 s old (not from the future),
// and is the same element by key or lies within 6 points.
[[nodiscard]] bool isRepeat(const std::optional<ClickRecord>& last, const std::optional<std::string>& key,
                            ToviCore::Point point, double now);
// Never empty; a repeat never goes back to the accessibility action.
[[nodiscard]] std::vector<ClickRung> rungs(InputStyle style, const std::optional<ClickRecord>& last,
                                           const std::optional<std::string>& key, ToviCore::Point point, double now);
[[nodiscard]] std::optional<AXPrimary> axPrimary(const std::string& role, const std::optional<std::string>& subrole,
                                                 const std::vector<std::string>& actions);

}  // namespace ClickLadder
}  // namespace ToviAct
