/*
 * Bounds the numbers that a repeat or a watch may carry, and answers questions about an action
 * from the case its variant holds. name() goes through std::visit, while the other methods test
 * the cases one by one. Elements that a look marks as seen, meaning read from the picture, get
 * special handling: withSeenTargetsAsPoints turns targets naming them into points, and
 * seenTargetProblem words a refusal for set_value, whose bare element number cannot become a
 * point. The Action methods here are const and leave both the action and the look as they were.
 */
#include "ToviCore/Actions/Action.h"

#include <algorithm>
#include <cmath>

namespace ToviCore {

// The bounds are applied only here; the fields stay public, so a later assignment is not bounded.
// A times of 0 becomes 1 and 200 becomes 50. The finite test comes first, so infinity gives the
// default 15 seconds and not the 60 second maximum.
EachSpec::EachSpec(Act act, std::string words, std::int64_t times, double seconds, bool again,
                   std::optional<std::string> region)
    : act(std::move(act)),
      words(std::move(words)),
      times(std::clamp<std::int64_t>(times, 1, maxTimes)),
      seconds(!std::isfinite(seconds) ? defaultSeconds
              : seconds <= minSeconds ? minSeconds
                                      : std::min(seconds, maxSeconds)),
      again(again),
      region(std::move(region)) {}

namespace WatchLimits {

double clamp(double seconds) {
    // This test has to come before the bounds: NaN compares false with both and would be returned
    // as it is, and infinity would become 12 instead of 4.
    if (!std::isfinite(seconds)) return 4;
    if (seconds <= minSeconds) return minSeconds;
    if (seconds > maxSeconds) return maxSeconds;
    return seconds;
}

std::int64_t frames(double seconds, std::optional<std::int64_t> asked) {
    std::int64_t n;
    if (asked) {
        n = *asked;
    } else {
        double scaled = seconds * 3;
        // Seconds that are not finite or too large for an integer take the nearer bound.
        if (std::isnan(scaled) || scaled < static_cast<double>(minFrames)) return minFrames;
        if (scaled > static_cast<double>(maxFrames)) return maxFrames;
        // The two returns above leave a value from 2 to 16 here, so llround gets nothing it cannot
        // represent. Halves round away from zero: 1.5 seconds scale to 4.5 and give 5.
        n = std::llround(scaled);
    }
    // Matters for the asked count, which has not been bounded yet: 0 becomes 2 and 40 becomes 16.
    return std::clamp(n, minFrames, maxFrames);
}

}  // namespace WatchLimits

namespace {

// Visitor behind Action::name(). std::visit needs an overload for each case of Action::Value, so a
// case added to the variant without a word here does not compile.
struct NameOf {
    std::string operator()(const Action::Click&) const { return "click"; }
    std::string operator()(const Action::Hover&) const { return "hover"; }
    std::string operator()(const Action::Type&) const { return "type"; }
    std::string operator()(const Action::Key&) const { return "key"; }
    std::string operator()(const Action::Scroll&) const { return "scroll"; }
    std::string operator()(const Action::Drag&) const { return "drag"; }
    std::string operator()(const Action::Stroke&) const { return "stroke"; }
    std::string operator()(const Action::HoldKey&) const { return "hold"; }
    std::string operator()(const Action::HoldPress&) const { return "hold"; }
    std::string operator()(const Action::SetValue&) const { return "set_value"; }
    std::string operator()(const Action::Menu&) const { return "menu"; }
    std::string operator()(const Action::Open&) const { return "open"; }
    std::string operator()(const Action::App&) const { return "app"; }
    std::string operator()(const Action::Window&) const { return "window"; }
    std::string operator()(const Action::SwitchWindow&) const { return "switch_window"; }
    std::string operator()(const Action::System&) const { return "system"; }
    std::string operator()(const Action::Read&) const { return "read"; }
    std::string operator()(const Action::Shell&) const { return "shell"; }
    std::string operator()(const Action::AppleScript&) const { return "applescript"; }
    std::string operator()(const Action::Wait&) const { return "wait"; }
    std::string operator()(const Action::Say&) const { return "say"; }
    std::string operator()(const Action::Ask&) const { return "ask"; }
    std::string operator()(const Action::Remember&) const { return "remember"; }
    std::string operator()(const Action::Capture&) const { return "capture"; }
    std::string operator()(const Action::Record&) const { return "record"; }
    std::string operator()(const Action::Rule&) const { return "rule"; }
    std::string operator()(const Action::Write&) const { return "write"; }
    std::string operator()(const Action::Done&) const { return "done"; }
    std::string operator()(const EachSpec& each) const { return each.act.isKey() ? "key" : "click"; }
    std::string operator()(const Action::Watch&) const { return "watch"; }
    std::string operator()(const Action::Camera&) const { return "camera"; }
};

// The point at the centre of a picture-read element, or the target unchanged.
Target asPoint(const Target& target, const Observation& observation) {
    // elementID() is null for a target that is not an element. An element number the look does not
    // list, or one that is not marked seen, also leaves the target alone.
    if (const std::int64_t* id = target.elementID()) {
        const UIElementInfo* e = observation.element(*id);
        if (e && e->seen) return Target::point(e->centre());
    }
    return target;
}

void rewrite(Target& target, const Observation& observation) { target = asPoint(target, observation); }

// For actions whose target may be left out: none stays none, so the action keeps its meaning of
// having no target.
void rewrite(std::optional<Target>& target, const Observation& observation) {
    if (target) rewrite(*target, observation);
}

}  // namespace

std::string Action::name() const { return std::visit(NameOf{}, value); }

// Returns copies, so changing the list does not re-aim the action. A set_value gives an empty list
// although it names an element, because it holds a bare number and not a Target. A type without a
// field to type into, or a scroll or read without a target, also gives an empty list.
std::vector<Target> Action::targets() const {
    if (const auto* a = as<Click>()) return {a->target};
    if (const auto* a = as<Hover>()) return {a->target};
    if (const auto* a = as<HoldPress>()) return {a->target};
    if (const auto* a = as<Type>()) return a->into ? std::vector<Target>{*a->into} : std::vector<Target>{};
    if (const auto* a = as<Scroll>()) return a->target ? std::vector<Target>{*a->target} : std::vector<Target>{};
    if (const auto* a = as<Read>()) return a->target ? std::vector<Target>{*a->target} : std::vector<Target>{};
    if (const auto* a = as<Drag>()) return {a->from, a->to};
    if (const auto* a = as<Stroke>()) return a->points;
    return {};
}

// Lists the exceptions, so a case added to the variant counts as mutating until it is named here.
// Shell, AppleScript, Write and EachSpec count as mutating.
bool Action::mutates() const {
    return !(is<Hover>() || is<Read>() || is<Wait>() || is<Say>() || is<Ask>() || is<Remember>() || is<Capture>() ||
             is<Record>() || is<Rule>() || is<Done>() || is<Watch>() || is<Camera>());
}

std::optional<std::string> Action::seenTargetProblem(const Observation* observation) const {
    const SetValue* set = as<SetValue>();
    // None here means only that this check has no objection: without a look, or with an element
    // the look does not list, nothing can be said about where the element came from.
    if (!set || !observation) return std::nullopt;
    const UIElementInfo* e = observation->element(set->element);
    if (!e || !e->seen) return std::nullopt;
    return "element " + std::to_string(set->element) +
           " was read from the picture, not from the app, so its value cannot be set directly; " +
           "click it and type instead";
}

// Returns a changed copy. Each target is judged on its own, so a drag can end up going from a
// point to an element that was not read from the picture.
Action Action::withSeenTargetsAsPoints(const Observation* observation) const {
    if (!observation) return *this;
    const auto& list = observation->elements;
    // With no picture-read element in the look no target could change, so the case tests are
    // skipped.
    if (std::none_of(list.begin(), list.end(), [](const UIElementInfo& e) { return e.seen; })) return *this;
    const Observation& o = *observation;
    Action copy = *this;
    if (auto* a = copy.as<Click>())
        rewrite(a->target, o);
    else if (auto* a = copy.as<Hover>())
        rewrite(a->target, o);
    else if (auto* a = copy.as<Type>())
        rewrite(a->into, o);
    else if (auto* a = copy.as<Scroll>())
        rewrite(a->target, o);
    else if (auto* a = copy.as<Drag>()) {
        rewrite(a->from, o);
        rewrite(a->to, o);
    } else if (auto* a = copy.as<Stroke>()) {
        // Points are replaced in place, which keeps their order and so the path of the stroke.
        for (Target& t : a->points) rewrite(t, o);
    } else if (auto* a = copy.as<HoldPress>())
        rewrite(a->target, o);
    else if (auto* a = copy.as<Read>())
        rewrite(a->target, o);
    return copy;
}

}  // namespace ToviCore
