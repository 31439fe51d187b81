#pragma once
// Things read from a picture of the screen can vanish or move with no notice
// from the app: the ids an action names and the sentences that refuse it.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ToviCore/Actions/Action.h"

namespace ToviAgent::SeenRecheck {

// The fixed result of a step refused because its target is not there now.
inline constexpr std::string_view refusedMessage = "not run: read from the picture, not there now";

// The element ids the action names, in order (targets, the field typed into,
// a drag's ends, a stroke's elements, the element whose value is set).
[[nodiscard]] std::vector<std::int64_t> namedIDs(const ToviCore::Action& action);
[[nodiscard]] std::string notOnThisPicture(std::int64_t id, std::string_view label);
[[nodiscard]] std::string movedOrGone(std::int64_t id, std::string_view label);

}  // namespace ToviAgent::SeenRecheck
