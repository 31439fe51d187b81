#pragma once
// Which actions can change something, and whether an earlier refusal
// applies to a new target.
#include <optional>
#include <string>
#include <string_view>

#include "ToviCore/Actions/Action.h"

namespace ToviAgent::ActionPredicates {

// Whether the action can leave a lasting change (rather than move, look, wait or talk).
[[nodiscard]] bool changesSomething(const ToviCore::Action& action);
// Whether `key` ("window:<app>|…") is a window of the refused app ("app:<app>").
[[nodiscard]] bool windowOfRefusedApp(std::string_view key, const std::optional<std::string>& refused);
// Whether the person's words name the app or window of `key`.
[[nodiscard]] bool personNamed(std::string_view key, std::string_view text);

}  // namespace ToviAgent::ActionPredicates
