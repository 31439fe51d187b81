#pragma once
// Judging the screenshot points of an action before it runs.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ToviCore/Actions/Action.h"
#include "ToviCore/Screen/Observation.h"

namespace ToviAgent::PointCheck {

// How a point is used: acted on where it is, a drag's start, a drag's end.
enum class Use { inside, grab, drop };

using PointUse = std::pair<ToviCore::Point, Use>;

// The points an action uses, and how.
[[nodiscard]] std::vector<PointUse> points(const ToviCore::Action& action);
// The four corners of a five-point rectangle stroke along its edges.
[[nodiscard]] std::optional<std::vector<ToviCore::Point>> rectangleCorners(
    const std::vector<ToviCore::Target>& targets);
// The uses whose points are not among `except`.
[[nodiscard]] std::vector<PointUse> unfoundUses(const ToviCore::Action& action,
                                                const std::vector<ToviCore::Point>& except);
std::vector<ToviCore::Point> unfound(const ToviCore::Action& action, const std::vector<ToviCore::Point>& except);
// Both coordinates are explained by the listed elements.
[[nodiscard]] bool composed(ToviCore::Point point, const ToviCore::Observation& observation);
// A column and a row of listed elements cross at the point.
[[nodiscard]] bool cellPoint(ToviCore::Point point, const ToviCore::Observation& observation);
// The first point the agent has no grounds for, when no picture was shown.
[[nodiscard]] std::optional<ToviCore::Point> blindPoint(const ToviCore::Action& action,
                                                        const ToviCore::Observation& observation, bool sawPicture,
                                                        const std::vector<ToviCore::Point>& except);
// The refusal sentence for a guessed point.
[[nodiscard]] std::string refusal(ToviCore::Point point, bool repeated, bool mayLook);

}  // namespace ToviAgent::PointCheck
