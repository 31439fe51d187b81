/*
 * Turns a click, scroll or drag into plain lists of event records and points, computed from the
 * arguments alone: nothing here posts an event or keeps state. The field step works on one planned
 * event at a time and needs the previous pointer position to report movement. The timing step
 * compares times and process ids handed in by the caller and answers with a wait in milliseconds,
 * which the caller has to sleep itself.
 */
#include "ToviAct/Core/MousePlanner.h"

#include <algorithm>
#include <cmath>

#include "ToviCore/Support/Numbers.h"

namespace ToviAct {

namespace {

// |v| held to the notch ceiling; the most negative integer included.
std::int64_t notches(std::int64_t v) {
    // The comparison comes before the negation because the most negative integer has no positive
    // counterpart: -5 gives 5, -250 gives 200.
    if (v < 0) return v < -MousePlanner::maxNotches ? MousePlanner::maxNotches : -v;
    return std::min(v, MousePlanner::maxNotches);
}

// The rounded difference, held to the range; an unreadable coordinate counts as 0.
std::int64_t delta(double now, double before) {
    // Each end is rounded before subtracting, so the deltas along a path add up to the whole-point
    // travel: 10.4 to 10.6 gives 11 - 10 = 1, though the pointer moved only 0.2.
    const auto rounded = [](double v) { return std::isnan(v) ? 0.0 : std::round(v); };
    return ToviCore::Numbers::saturatedInt64(rounded(now) - rounded(before));
}

}  // namespace

MouseEventFields MouseEventFields::of(const MouseEventSpec& spec, const std::optional<ToviCore::Point>& previous) {
    MouseEventFields fields;
    if (spec.kind == MouseEventKind::move || spec.kind == MouseEventKind::drag) {
        if (previous) {
            fields.deltaX = delta(spec.point.x, previous->x);
            fields.deltaY = delta(spec.point.y, previous->y);
        }
    }
    switch (spec.kind) {
        case MouseEventKind::move:
            break;
        case MouseEventKind::down:
            fields.clickState = spec.clickState;
            fields.pressure = 1;
            break;
        case MouseEventKind::up:
            fields.clickState = spec.clickState;
            break;
        case MouseEventKind::drag:
            // A drag carries a held button, so a click state of 0 in the spec is raised to 1.
            fields.clickState = std::max<std::int64_t>(spec.clickState, 1);
            fields.pressure = 1;
            break;
    }
    return fields;
}

namespace MousePlanner {

std::vector<MouseEventSpec> click(ToviCore::Point at, ToviCore::MouseButton button, std::int64_t count,
                                  std::uint64_t flags) {
    // A count of 2 gives five events: move, down 1, up 1, down 2, up 2. A count of 0 is taken as
    // 1, and 7 as 3.
    const std::int64_t pairs = std::clamp<std::int64_t>(count, 1, 3);
    std::vector<MouseEventSpec> events{{.kind = MouseEventKind::move,
                                        .point = at,
                                        .button = ToviCore::MouseButton::left,
                                        .clickState = 1,
                                        .flags = flags}};
    for (std::int64_t state = 1; state <= pairs; ++state) {
        events.push_back(
            {.kind = MouseEventKind::down, .point = at, .button = button, .clickState = state, .flags = flags});
        events.push_back(
            {.kind = MouseEventKind::up, .point = at, .button = button, .clickState = state, .flags = flags});
    }
    return events;
}

std::vector<ScrollEventSpec> scroll(std::int64_t dx, std::int64_t dy) {
    const std::int64_t v = notches(dy);
    const std::int64_t h = notches(dx);
    const auto lines = [](std::int64_t amount) { return amount > 0 ? -linesPerNotch : linesPerNotch; };
    std::vector<ScrollEventSpec> events;
    events.reserve(static_cast<std::size_t>(std::max(v, h)));
    // Both axes share events until the shorter one runs out: dx -1 with dy 2 gives vertical -3 and
    // horizontal 3, then vertical -3 and horizontal 0. Two zeros give an empty list.
    for (std::int64_t i = 0; i < std::max(v, h); ++i)
        events.push_back({.vertical = i < v ? lines(dy) : 0, .horizontal = i < h ? lines(dx) : 0});
    return events;
}

std::vector<ToviCore::Point> dragPath(ToviCore::Point from, ToviCore::Point to, std::int64_t steps) {
    return evenPath(from, to, std::max<std::int64_t>(steps, 8));
}

std::vector<ToviCore::Point> evenPath(ToviCore::Point from, ToviCore::Point to, std::int64_t count) {
    const std::int64_t n = std::max<std::int64_t>(count, 1);
    std::vector<ToviCore::Point> points;
    points.reserve(static_cast<std::size_t>(n));
    for (std::int64_t k = 1; k < n; ++k) {
        const double t = static_cast<double>(k) / static_cast<double>(n);
        points.push_back({from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t});
    }
    // The end point is added as given, since interpolating it could miss by a rounding error. With
    // a count of 1 it is the whole path.
    points.push_back(to);
    return points;
}

}  // namespace MousePlanner

namespace EventOrdering {

std::optional<double> waitMS(double nowMS, std::optional<double> lastPostMS, std::optional<std::int32_t> postPID,
                             std::optional<std::int32_t> targetPID) {
    if (!lastPostMS) return std::nullopt;
    const double elapsed = nowMS - *lastPostMS;
    // The range test is negated so that a NaN time also ends here, as does a post dated later than
    // now.
    if (!(elapsed >= 0 && elapsed < windowMS)) return std::nullopt;
    if (postPID && targetPID && *postPID != *targetPID) return std::nullopt;
    // After a post at 1000, a call at 1005 gives 15 and one at 1050 gives 0. Zero is not the same
    // as none: it still reports a recent post to this process.
    return std::max(minGapMS - elapsed, 0.0);
}

}  // namespace EventOrdering
}  // namespace ToviAct
