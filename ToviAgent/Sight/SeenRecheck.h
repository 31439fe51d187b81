#pragma once
// Things read from a picture of the screen can vanish or move with no notice
// from the app: the ids an action names and the sentences that refuse it.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ToviCore/Actions/Action.h"
#include "ToviCore/Screen/Observation.h"

namespace ToviAgent::SeenRecheck {

// The fixed result of a step refused because its target is not there now.
inline constexpr std::string_view refusedMessage = "not run: read from the picture, not there now";

// The element ids the action names, in order (targets, the field typed into,
// a drag's ends, a stroke's elements, the element whose value is set).
[[nodiscard]] std::vector<std::int64_t> namedIDs(const ToviCore::Action& action);
[[nodiscard]] std::string notOnThisPicture(std::int64_t id, std::string_view label);
[[nodiscard]] std::string movedOrGone(std::int64_t id, std::string_view label);

// What the check needs of the task and the perceiver.
struct Port {
    std::map<std::int64_t, std::string> earlierSeen;  // picture-read elements of earlier looks, id to label
    bool unsettled = false;                           // an action is still owed its settling
    // True when that part of the screen is unchanged since the look, false when it changed, none when it cannot tell.
    std::function<std::optional<bool>(const std::vector<ToviCore::Rect>&, const ToviCore::Observation&)> seenUnchanged;
    // A fresh look with its picture read; none when the task stopped.
    std::function<std::optional<ToviCore::Observation>()> freshLook;
};

struct Verdict {
    enum class Kind { go, refused, stopped };
    Kind kind = Kind::go;
    std::string sentence;                       // of a refusal
    std::optional<ToviCore::Observation> look;  // go: the fresh look to act on, if one was taken; refused: a fresh
                                                // look the refusal was judged on
};

// Whether the things read from the picture that the action names are still
// there: go (against a fresh look when one was needed), refused with its
// sentence, or stopped while looking.
[[nodiscard]] Verdict check(const ToviCore::Action& action, const ToviCore::Observation* look, const Port& port);

}  // namespace ToviAgent::SeenRecheck
