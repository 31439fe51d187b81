#pragma once
// The mouse and wheel events of the pointer verbs: a click's moves and
// presses, a scroll's wheel notches, a straight pointer path, the fields
// the poster sets on each mouse event, and the gap kept between events
// posted in quick succession to one process. Points are global points.
#include <cstdint>
#include <optional>
#include <vector>

#include "ToviAct/Core/EventPoster.h"
#include "ToviCore/Screen/ScreenGeometry.h"

namespace ToviAct {

// What the poster sets on one mouse event besides its kind and place.
struct MouseEventFields {
    std::optional<std::int64_t> clickState;
    double pressure = 0;
    std::int64_t deltaX = 0;
    std::int64_t deltaY = 0;
    bool operator==(const MouseEventFields&) const = default;

    // Deltas are whole-point moves from the previous point (0 without one).
    [[nodiscard]] static MouseEventFields of(const MouseEventSpec& spec,
                                             const std::optional<ToviCore::Point>& previous);
};

// The line deltas of one wheel event.
struct ScrollEventSpec {
    std::int32_t vertical = 0;
    std::int32_t horizontal = 0;
    bool operator==(const ScrollEventSpec&) const = default;
};

namespace MousePlanner {

inline constexpr std::int32_t linesPerNotch = 3;
inline constexpr std::int64_t maxNotches = 200;

// A move (left button, click state 1), then one down and up per click of
// the count (1 to 3), click states counting up; every event carries flags.
[[nodiscard]] std::vector<MouseEventSpec> click(ToviCore::Point at, ToviCore::MouseButton button, std::int64_t count,
                                                std::uint64_t flags);
// One event per notch, at most 200 each way; positive amounts scroll the
// content up and left (negative line deltas). Any integer is accepted.
[[nodiscard]] std::vector<ScrollEventSpec> scroll(std::int64_t dx, std::int64_t dy);
// At least 8 evenly spaced points after `from`, the last being `to`.
[[nodiscard]] std::vector<ToviCore::Point> dragPath(ToviCore::Point from, ToviCore::Point to, std::int64_t steps);
// `n` (at least 1) evenly spaced points after `from`, the last exactly `to`:
// from + (to − from)·k/n for k = 1 … n.
[[nodiscard]] std::vector<ToviCore::Point> evenPath(ToviCore::Point from, ToviCore::Point to, std::int64_t n);

}  // namespace MousePlanner

namespace EventOrdering {

inline constexpr double windowMS = 100;
inline constexpr double minGapMS = 20;

// The wait that keeps two events to the same process 20 ms apart; none
// without a post in the last 100 ms or when it went to another process.
[[nodiscard]] std::optional<double> waitMS(double nowMS, std::optional<double> lastPostMS,
                                           std::optional<std::int32_t> postPID, std::optional<std::int32_t> targetPID);

}  // namespace EventOrdering
}  // namespace ToviAct
