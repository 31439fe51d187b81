#pragma once
// Gestures as timed event plans for the poster: a pointer stroke through a
// list of global points (press at the first, movements spaced along the
// path, release at the last), holding a mouse button at one point, and
// holding key combinations with auto-repeat at the system's timing.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ToviAct/Core/DragPlanner.h"
#include "ToviCore/Actions/KeyCombo.h"

namespace ToviAct {

namespace StrokePlanner {

inline constexpr double dwellMS = 30;
inline constexpr double pressHoldMS = 40;
inline constexpr double stepMS = 1000.0 / 120;
inline constexpr double spacing = 4;  // points
inline constexpr double maxMoves = 200;
inline constexpr double releaseRestMS = 30;

// The summed lengths of the segments; 0 for fewer than two points.
[[nodiscard]] double length(const std::vector<ToviCore::Point>& points);
// `points` holds at least one point (the verb refuses fewer than two).
[[nodiscard]] DragPlan plan(const std::vector<ToviCore::Point>& points, std::uint64_t flags,
                            ToviCore::MouseButton button);
[[nodiscard]] inline ModifierKeys modifierKeys(std::uint64_t flags) { return ModifierKeys::of(flags); }

}  // namespace StrokePlanner

namespace HoldPlanner {

inline constexpr std::int64_t maxMS = 5000;
inline constexpr double dwellMS = 30;
inline constexpr double defaultInitialMS = 375;
inline constexpr double defaultIntervalMS = 90;
inline constexpr double minIntervalMS = 15;
inline constexpr std::int64_t maxRepeats = 200;
inline constexpr double pressGapMS = 8;
inline constexpr double focusCheckMS = 250;

struct KeyStep {
    double waitMS = 0;  // before the event
    KeyEventSpec event;
    bool repeated = false;  // an auto-repeat of the held key
    bool operator==(const KeyStep&) const = default;
};

struct RepeatTiming {
    double initialMS = defaultInitialMS;
    double intervalMS = defaultIntervalMS;
    bool operator==(const RepeatTiming&) const = default;
};

// Keys that never auto-repeat, as KeyCombo spells them.
[[nodiscard]] const std::set<std::string>& onceOnlyKeys();
// Virtual key codes 54 to 63: modifiers, never the held key.
[[nodiscard]] bool isModifierCode(std::uint16_t code);

// Move, press after 30 ms, release after the hold (1…5000 ms), flags 0.
[[nodiscard]] DragPlan press(ToviCore::Point at, std::int64_t ms, ToviCore::MouseButton button);
// Longer waits are cut as if they were this long (close to three hours).
inline constexpr double longestChunkedMS = 1e7;

// Pieces of at most 250 ms summing to `ms`; none for 0 or less or an
// endless wait.
[[nodiscard]] std::vector<double> chunks(double ms);
// The system's key-repeat settings, in ticks of 15 ms, as milliseconds.
[[nodiscard]] RepeatTiming repeatTiming(std::optional<std::int64_t> initialTicks,
                                        std::optional<std::int64_t> intervalTicks);
// No once-only key and neither cmd nor control.
[[nodiscard]] bool repeats(const ToviCore::KeyCombo& combo);
// `specs`: the combo's key strokes (modifier downs, key down, key up,
// modifier ups). None, never a partial plan, without a holdable key.
[[nodiscard]] std::optional<std::vector<KeyStep>> key(const std::vector<KeyEventSpec>& specs,
                                                      const ToviCore::KeyCombo& combo, std::int64_t ms,
                                                      const RepeatTiming& timing);
// Two or more combos held at once; their modifier strokes must agree.
[[nodiscard]] std::optional<std::vector<KeyStep>> keys(const std::vector<std::vector<KeyEventSpec>>& specs,
                                                       const std::vector<ToviCore::KeyCombo>& combos, std::int64_t ms,
                                                       const RepeatTiming& timing);

}  // namespace HoldPlanner
}  // namespace ToviAct
