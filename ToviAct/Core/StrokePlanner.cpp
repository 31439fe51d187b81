/*
 * Builds gestures as lists of events, each with the wait that comes before it; nothing is posted
 * here. The pointer plans start with a move and a dwell before the press. The key plans find the
 * held key with heldKey, put the modifier strokes around it, and fill the hold through addRepeats.
 * That function returns the time of its last repeat, so the release waits only for what is left of
 * the hold. chunks cuts a long wait into short pieces.
 */
#include "ToviAct/Core/StrokePlanner.h"

#include <algorithm>
#include <cmath>

#include "ToviAct/Core/MousePlanner.h"

namespace ToviAct {

namespace StrokePlanner {

double length(const std::vector<ToviCore::Point>& points) {
    double total = 0;
    for (std::size_t i = 1; i < points.size(); ++i) total += DragPlanner::distance(points[i - 1], points[i]);
    return total;
}

DragPlan plan(const std::vector<ToviCore::Point>& points, std::uint64_t flags, ToviCore::MouseButton button) {
    DragPlan out{.style = DragStyle::precise};
    if (points.empty()) return out;
    const auto step = [&](double wait, MouseEventKind kind, ToviCore::Point p) {
        out.steps.push_back(
            {.waitMS = wait, .event = {.kind = kind, .point = p, .button = button, .clickState = 1, .flags = flags}});
    };
    // Up to 800 points of path the spacing stays at 4; a path of 2000 gives 2000 / 200 = 10, so
    // long strokes get wider gaps rather than more moves.
    const double s = std::max(length(points) / maxMoves, spacing);
    // Rounding up adds at most one move for each segment; the 3 are the first move, the press and
    // the release.
    out.steps.reserve(static_cast<std::size_t>(maxMoves) + points.size() + 3);
    step(0, MouseEventKind::move, points.front());
    step(dwellMS, MouseEventKind::down, points.front());
    bool moved = false;
    const auto drag = [&](ToviCore::Point p) {
        // The first drag waits 40 ms after the press, the later ones about 8.3 ms each.
        step(moved ? stepMS : pressHoldMS, MouseEventKind::drag, p);
        moved = true;
    };
    for (std::size_t i = 1; i < points.size(); ++i) {
        const auto a = points[i - 1];
        const auto b = points[i];
        const double d = DragPlanner::distance(a, b);
        if (!(d > 0.0001)) continue;  // repeated points (and unreadable ones) add nothing
        // Finite paths give at most a few hundred moves a segment; anything else goes straight.
        const double ratio = d / s;
        // With s at 4, a segment of 10 points has a ratio of 2.5 and asks for 3 moves. The upper
        // bound also keeps the cast within the integer's range.
        const auto n = ratio > 1 && ratio < 1e6 ? static_cast<std::int64_t>(std::ceil(ratio)) : 1;
        for (const auto p : MousePlanner::evenPath(a, b, n)) drag(p);
    }
    // The release comes even when no segment added a drag, so a single point ends as a press and
    // release in place.
    step(releaseRestMS, MouseEventKind::up, points.back());
    auto keys = modifierKeys(flags);
    out.modifierDowns = std::move(keys.downs);
    out.modifierUps = std::move(keys.ups);
    return out;
}

}  // namespace StrokePlanner

namespace HoldPlanner {

namespace {

double clampedHold(std::int64_t ms) { return static_cast<double>(std::clamp<std::int64_t>(ms, 1, maxMS)); }

// The held key of one sequence: its down, directly followed by its up.
struct Held {
    std::size_t down = 0;  // index of the key-down; the up is the next spec
};

// Takes the first non-modifier key-down and demands its own key-up right behind it. Callers rely
// on this: down + 1 is a valid release, and down + 2 is at most the end.
std::optional<Held> heldKey(const std::vector<KeyEventSpec>& specs) {
    const auto it = std::find_if(specs.begin(), specs.end(),
                                 [](const KeyEventSpec& s) { return s.down && !isModifierCode(s.code); });
    if (it == specs.end() || it + 1 == specs.end()) return std::nullopt;
    const auto& up = *(it + 1);
    if (up.down || up.code != it->code) return std::nullopt;
    return Held{static_cast<std::size_t>(it - specs.begin())};
}

// Auto-repeats of `down` while the hold lasts; the time of the last one.
double addRepeats(std::vector<KeyStep>& steps, const KeyEventSpec& down, double hold, const RepeatTiming& timing) {
    // Times count from the key-down. With 375 and 90 ms and a hold of 600, repeats fall at 375,
    // 465 and 555; 555 is returned, which leaves 45 ms before the release.
    double t = std::max(minIntervalMS, timing.initialMS);
    const double interval = std::max(minIntervalMS, timing.intervalMS);
    double previous = 0;
    // The strict comparison keeps a repeat from falling on the release itself. If maxRepeats ends
    // the loop first, the key simply stays down for the rest: at 15 ms throughout, the 200th
    // repeat is at 3000 ms.
    for (std::int64_t made = 0; t < hold && made < maxRepeats; ++made) {
        steps.push_back({.waitMS = t - previous, .event = down, .repeated = true});
        previous = t;
        t += interval;
    }
    return previous;
}

void addPlain(std::vector<KeyStep>& steps, std::vector<KeyEventSpec>::const_iterator from,
              std::vector<KeyEventSpec>::const_iterator to) {
    for (auto it = from; it != to; ++it) steps.push_back({.waitMS = 0, .event = *it});
}

}  // namespace

const std::set<std::string>& onceOnlyKeys() {
    static const std::set<std::string> names{"return", "space", "tab", "escape", "delete", "forwarddelete"};
    return names;
}

bool isModifierCode(std::uint16_t code) { return code >= 54 && code <= 63; }

DragPlan press(ToviCore::Point at, std::int64_t ms, ToviCore::MouseButton button) {
    DragPlan out{.style = DragStyle::precise};
    const auto step = [&](double wait, MouseEventKind kind) {
        out.steps.push_back(
            {.waitMS = wait, .event = {.kind = kind, .point = at, .button = button, .clickState = 1, .flags = 0}});
    };
    step(0, MouseEventKind::move);
    step(dwellMS, MouseEventKind::down);
    step(clampedHold(ms), MouseEventKind::up);
    return out;
}

std::vector<double> chunks(double ms) {
    std::vector<double> pieces;
    // The negated test catches NaN as well as 0 and negative waits.
    if (!(ms > 0) || !std::isfinite(ms)) return pieces;
    // Beyond this the pieces would not end (250 no longer changes the rest).
    double remaining = std::min(ms, longestChunkedMS);
    while (remaining > 0) {
        // A wait of 600 becomes 250, 250 and 100.
        const double piece = std::min(remaining, focusCheckMS);
        pieces.push_back(piece);
        remaining -= piece;
    }
    return pieces;
}

RepeatTiming repeatTiming(std::optional<std::int64_t> initialTicks, std::optional<std::int64_t> intervalTicks) {
    // Ticks below 1 count as 1, so no setting gives a zero or negative time; 25 ticks make 375 ms.
    const auto ms = [](std::int64_t ticks) { return static_cast<double>(std::max<std::int64_t>(ticks, 1)) * 15; };
    return {.initialMS = initialTicks ? ms(*initialTicks) : defaultInitialMS,
            .intervalMS = intervalTicks ? std::max(ms(*intervalTicks), minIntervalMS) : defaultIntervalMS};
}

bool repeats(const ToviCore::KeyCombo& combo) {
    if (onceOnlyKeys().count(combo.key)) return false;
    return !combo.modifiers.count(ToviCore::KeyModifier::cmd) && !combo.modifiers.count(ToviCore::KeyModifier::control);
}

std::optional<std::vector<KeyStep>> key(const std::vector<KeyEventSpec>& specs, const ToviCore::KeyCombo& combo,
                                        std::int64_t ms, const RepeatTiming& timing) {
    const auto held = heldKey(specs);
    if (!held) return std::nullopt;
    const double hold = clampedHold(ms);
    const auto down = specs.begin() + static_cast<std::ptrdiff_t>(held->down);
    std::vector<KeyStep> steps;
    addPlain(steps, specs.begin(), down);
    steps.push_back({.waitMS = 0, .event = *down});
    const double previous = repeats(combo) ? addRepeats(steps, *down, hold, timing) : 0;
    // The repeats' waits plus this one add up to the hold, however many repeats were made.
    steps.push_back({.waitMS = hold - previous, .event = *(down + 1)});
    addPlain(steps, down + 2, specs.end());
    return steps;
}

std::optional<std::vector<KeyStep>> keys(const std::vector<std::vector<KeyEventSpec>>& specs,
                                         const std::vector<ToviCore::KeyCombo>& combos, std::int64_t ms,
                                         const RepeatTiming& timing) {
    if (specs.size() < 2 || specs.size() != combos.size()) return std::nullopt;
    std::vector<std::size_t> downs;
    for (const auto& sequence : specs) {
        const auto held = heldKey(sequence);
        if (!held) return std::nullopt;
        downs.push_back(held->down);
    }
    // Every combo's modifier strokes must equal the first one's.
    const auto& first = specs.front();
    // The first combo's strokes before its held key and after that key's release. They are sent
    // once around all the held keys, which is why the other combos must have the same ones.
    const std::vector<KeyEventSpec> prefix(first.begin(), first.begin() + static_cast<std::ptrdiff_t>(downs[0]));
    const std::vector<KeyEventSpec> suffix(first.begin() + static_cast<std::ptrdiff_t>(downs[0]) + 2, first.end());
    for (std::size_t i = 1; i < specs.size(); ++i) {
        const auto& s = specs[i];
        const auto down = s.begin() + static_cast<std::ptrdiff_t>(downs[i]);
        // The four-iterator form also compares lengths, so an extra or missing modifier stroke is
        // refused.
        if (!std::equal(s.begin(), down, prefix.begin(), prefix.end())) return std::nullopt;
        if (!std::equal(down + 2, s.end(), suffix.begin(), suffix.end())) return std::nullopt;
    }
    const double hold = clampedHold(ms);
    std::vector<KeyStep> steps;
    addPlain(steps, prefix.begin(), prefix.end());
    for (std::size_t i = 0; i < specs.size(); ++i)
        steps.push_back({.waitMS = i == 0 ? 0 : pressGapMS, .event = specs[i][downs[i]]});
    double previous = 0;
    // Only the key pressed last repeats; the earlier ones just stay down.
    if (repeats(combos.back()) && std::max(minIntervalMS, timing.initialMS) < hold)
        previous = addRepeats(steps, specs.back()[downs.back()], hold, timing);
    // Keys go up in reverse order, and the hold counts from the last key-down. Two keys held for
    // 300 ms: the second goes down 8 ms after the first and up 300 ms later, and the first goes up
    // 8 ms after that.
    for (std::size_t i = specs.size(); i-- > 0;)
        steps.push_back(
            {.waitMS = i + 1 == specs.size() ? hold - previous : pressGapMS, .event = specs[i][downs[i] + 1]});
    addPlain(steps, suffix.begin(), suffix.end());
    return steps;
}

}  // namespace HoldPlanner
}  // namespace ToviAct
