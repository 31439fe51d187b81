#pragma once
// A drag from one global point to another as a timed plan: modifier keys
// to press first, mouse steps each with the wait before it, modifier keys
// to release afterwards. `object` drags (files, list items, windows) hover
// before the press, travel eased and slower and nudge the pointer by one
// point at the end so drop targets notice it; `precise` drags (sliders,
// scroll bars, splitters, text selection) wait less and do not nudge.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ToviAct/Core/EventPoster.h"
#include "ToviCore/Screen/ScreenGeometry.h"

namespace ToviAct {

enum class DragStyle { object, precise };

[[nodiscard]] constexpr std::string_view rawValue(DragStyle style) {
    return style == DragStyle::precise ? "precise" : "object";
}

struct DragOptions {
    std::optional<double> holdMS;  // between the press and the first movement; held to 0…3000
    std::uint64_t flags = 0;       // set on every mouse step
    ToviCore::MouseButton button = ToviCore::MouseButton::left;
    bool operator==(const DragOptions&) const = default;
};

struct DragStep {
    double waitMS = 0;  // before the event
    MouseEventSpec event;
    bool operator==(const DragStep&) const = default;
};

struct DragPlan {
    DragStyle style = DragStyle::object;
    std::vector<KeyEventSpec> modifierDowns;
    std::vector<DragStep> steps;
    std::vector<KeyEventSpec> modifierUps;
    bool operator==(const DragPlan&) const = default;

    [[nodiscard]] double totalMS() const;
    // The first press and the last release among the steps.
    [[nodiscard]] std::optional<std::size_t> pressIndex() const;
    [[nodiscard]] std::optional<std::size_t> releaseIndex() const;
};

// The modifier keys that event flags hold (fn left out: it has no key to
// press), pressed control, option, shift, cmd and released in reverse;
// each event's flags are the bits held once it has been posted.
struct ModifierKeys {
    std::vector<KeyEventSpec> downs;
    std::vector<KeyEventSpec> ups;
    bool operator==(const ModifierKeys&) const = default;

    [[nodiscard]] static ModifierKeys of(std::uint64_t flags);
};

namespace DragPlanner {

inline constexpr double maxHoldMS = 3000;
inline constexpr double hoverMS = 30;
inline constexpr double objectHoldMS = 60;
inline constexpr double preciseHoldMS = 25;
inline constexpr double firstThreshold = 4;  // points from the start
inline constexpr double secondThreshold = 10;
inline constexpr double thresholdGapMS = 12;
inline constexpr double sessionStartMS = 40;
inline constexpr double objectStepMS = 16;
inline constexpr double preciseStepMS = 10;
inline constexpr double arriveRestMS = 40;
inline constexpr double nudgeGapMS = 12;
inline constexpr double releaseRestMS = 40;
inline constexpr double preciseRestMS = 20;

// Travel time for the distance left after the threshold steps.
[[nodiscard]] double objectTravelMS(double distance);
[[nodiscard]] double preciseTravelMS(double distance);

[[nodiscard]] const std::set<std::string>& preciseRoles();
// Precise for the roles of controls that follow the pointer exactly.
[[nodiscard]] DragStyle style(const std::optional<std::string>& role);
[[nodiscard]] double distance(ToviCore::Point a, ToviCore::Point b);
// Smoothstep of x held to 0…1.
[[nodiscard]] double ease(double x);
[[nodiscard]] DragPlan plan(ToviCore::Point from, ToviCore::Point to, DragStyle style, const DragOptions& options);

}  // namespace DragPlanner
}  // namespace ToviAct
