/*
 * Builds the complete event list for a drag and posts nothing itself. DragPlanner::plan lays out
 * the pointer move, the press, up to two short threshold movements, the eased travel and the
 * release, each with the wait that precedes it; the style picks the timings and whether the end is
 * nudged. The modifier events are computed from the same flags that the mouse steps carry, so keys
 * and mouse events agree.
 */
#include "ToviAct/Core/DragPlanner.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "ToviAct/Core/KeyCodes.h"
#include "ToviCore/Support/Numbers.h"

namespace ToviAct {

// Adds up the mouse steps only; modifier events carry no wait.
double DragPlan::totalMS() const {
    double total = 0;
    for (const auto& step : steps) total += step.waitMS;
    return total;
}

std::optional<std::size_t> DragPlan::pressIndex() const {
    for (std::size_t i = 0; i < steps.size(); ++i)
        if (steps[i].event.kind == MouseEventKind::down) return i;
    return std::nullopt;
}

std::optional<std::size_t> DragPlan::releaseIndex() const {
    // The index is tested before it is lowered, which lets an unsigned counter reach 0 and also
    // copes with an empty plan.
    for (std::size_t i = steps.size(); i-- > 0;)
        if (steps[i].event.kind == MouseEventKind::up) return i;
    return std::nullopt;
}

ModifierKeys ModifierKeys::of(std::uint64_t flags) {
    ModifierKeys keys;
    std::uint64_t held = 0;
    std::vector<ToviCore::KeyModifier> pressed;
    for (auto modifier : KeyCodes::modifiers(flags)) {
        if (modifier == ToviCore::KeyModifier::fn) continue;
        held |= KeyCodes::flag(modifier);
        pressed.push_back(modifier);
        // The flags include the key being pressed. For shift and cmd the downs carry shift, then
        // shift with cmd; the ups release cmd with shift still held, then shift with nothing held.
        keys.downs.push_back({.code = KeyCodes::code(modifier), .down = true, .flags = held});
    }
    for (auto it = pressed.rbegin(); it != pressed.rend(); ++it) {
        held &= ~KeyCodes::flag(*it);
        keys.ups.push_back({.code = KeyCodes::code(*it), .down = false, .flags = held});
    }
    return keys;
}

namespace DragPlanner {

// A distance of 500 gives 200 ms. The lower bound applies up to 100 points and the upper one from
// 1100.
double objectTravelMS(double distance) { return std::clamp(0.2 * distance + 100, 120.0, 320.0); }

double preciseTravelMS(double distance) { return std::clamp(0.15 * distance + 40, 40.0, 150.0); }

const std::set<std::string>& preciseRoles() {
    static const std::set<std::string> roles{"AXSlider",         "AXScrollBar", "AXValueIndicator", "AXSplitter",
                                             "AXLevelIndicator", "AXHandle",    "AXTextField",      "AXTextArea",
                                             "AXSearchField",    "AXComboBox"};
    return roles;
}

DragStyle style(const std::optional<std::string>& role) {
    return role && preciseRoles().count(*role) ? DragStyle::precise : DragStyle::object;
}

double distance(ToviCore::Point a, ToviCore::Point b) { return std::hypot(b.x - a.x, b.y - a.y); }

double ease(double x) {
    const double t = std::clamp(x, 0.0, 1.0);
    // The pace is slow at both ends: a quarter of the time covers about 0.16 of the way, half the
    // time covers 0.5.
    return t * t * (3 - 2 * t);
}

DragPlan plan(ToviCore::Point from, ToviCore::Point to, DragStyle style, const DragOptions& options) {
    const bool object = style == DragStyle::object;
    const double d = distance(from, to);
    // Without a direction every travel point but the last is the start.
    const bool still = d < 0.0001;
    const ToviCore::Point u = still ? ToviCore::Point{0, 0} : ToviCore::Point{(to.x - from.x) / d, (to.y - from.y) / d};
    const auto along = [&](double c) { return ToviCore::Point{from.x + c * u.x, from.y + c * u.y}; };
    double hold = object ? objectHoldMS : preciseHoldMS;
    // NaN is caught first because clamp would return it unchanged and spoil the wait. A request
    // for 5000 becomes 3000.
    if (options.holdMS) hold = std::isnan(*options.holdMS) ? 0 : std::clamp(*options.holdMS, 0.0, maxHoldMS);

    DragPlan out{.style = style};
    const auto step = [&](double wait, MouseEventKind kind, ToviCore::Point p) {
        out.steps.push_back(
            {.waitMS = wait,
             .event = {.kind = kind, .point = p, .button = options.button, .clickState = 1, .flags = options.flags}});
    };
    const double stepMS = object ? objectStepMS : preciseStepMS;
    const double gapMS = object ? thresholdGapMS : preciseStepMS;
    // Enough for the longest plan: 320 / 16 = 20 travel steps plus 4 before and 3 after.
    out.steps.reserve(32);
    step(0, MouseEventKind::move, from);
    step(object ? hoverMS : 0, MouseEventKind::down, from);

    // The two first movements, so that the app sees the drag begin.
    double covered = 0;
    // The hold goes to whichever drag step comes first. A drag of 3 points passes neither
    // threshold, so its first travel step gets the hold; one of 7 points makes only the 4-point
    // step.
    double nextWait = hold;
    for (const double threshold : {firstThreshold, secondThreshold}) {
        if (!(d > threshold)) break;
        step(nextWait, MouseEventKind::drag, along(threshold));
        covered = threshold;
        nextWait = gapMS;
    }
    const double firstTravelWait = object && covered > 0 ? sessionStartMS : nextWait;

    const double rest = d - covered;
    const double travel = object ? objectTravelMS(rest) : preciseTravelMS(rest);
    // Unreadable points give no travel time to convert: one step, to the end.
    const std::int64_t n = ToviCore::Numbers::roundedInt64(travel / stepMS);
    const std::int64_t count = std::max<std::int64_t>(n, 1);
    for (std::int64_t k = 1; k <= count; ++k) {
        const bool last = k == count;
        // The last step uses the target itself, so rounding cannot leave the pointer short of it.
        // It also means n is not used as a divisor when it is 0, as the single step is then the
        // last.
        const ToviCore::Point p =
            last ? to : along(covered + rest * ease(static_cast<double>(k) / static_cast<double>(n)));
        step(k == 1 ? firstTravelWait : stepMS, MouseEventKind::drag, p);
    }

    if (object) {
        // The nudge goes one point right and comes back, so the release still happens exactly at
        // the target.
        step(arriveRestMS, MouseEventKind::drag, {to.x + 1, to.y});
        step(nudgeGapMS, MouseEventKind::drag, to);
        step(releaseRestMS, MouseEventKind::up, to);
    } else {
        step(preciseRestMS, MouseEventKind::up, to);
    }
    auto keys = ModifierKeys::of(options.flags);
    out.modifierDowns = std::move(keys.downs);
    out.modifierUps = std::move(keys.ups);
    return out;
}

}  // namespace DragPlanner
}  // namespace ToviAct
