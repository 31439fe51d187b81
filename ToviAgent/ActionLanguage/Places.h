#pragma once
// Drag places (elements, points, windows, table cells, element parts) and
// drawn shapes.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>

#include "ToviAgent/ActionLanguage/Fields.h"
#include "ToviAgent/ActionLanguage/ParseIssue.h"
#include "ToviCore/Actions/Action.h"
#include "ToviCore/Actions/WindowDrop.h"

namespace ToviAgent::ActionCodec {

inline constexpr std::int64_t maxStrokePoints = 32;
inline constexpr std::int64_t maxHoldMS = 5000;
// Roles a drag never grabs by their top edge.
const std::set<std::string_view>& notPlacedByTop();

struct PlaceParse {
    struct Ok {
        ToviCore::Target target;
        std::optional<std::string> note;
        bool operator==(const Ok&) const = default;
    };
    struct Bad {
        std::string message;
        bool operator==(const Bad&) const = default;
    };
    std::variant<Ok, Bad, ToviCore::DropRefusal> value;
    bool operator==(const PlaceParse&) const = default;
};

// One end of a drag; `grabbing` for its start.
PlaceParse place(const Json& value, const ToviCore::Observation* observation, bool grabbing);
// A named shape as a closed stroke.
Checked<ToviCore::Action> shapeStroke(std::string_view shape, const Fields& fields, const Box& box);

}  // namespace ToviAgent::ActionCodec
