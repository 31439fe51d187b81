// The live forms of an action: click each time something shows, press a key
// each time a condition holds, watch the screen for a while.
#include "ToviAgent/ActionLanguage/LiveOptions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "ToviAgent/ActionLanguage/ActionCodec.h"
#include "ToviAgent/ActionLanguage/Readers.h"

namespace ToviAgent::ActionCodec {

using ToviCore::Action;
using ToviCore::EachSpec;
using ToviCore::MouseButton;

namespace {

// Wraps one message as the whole result, so a failing live form gives exactly one issue and no
// action. The verb goes into the text, as in "Action 3 (click): ...", and the person field stays
// empty.
std::vector<ParseResult> liveFail(std::int64_t index, const char* verb, const std::string& message) {
    return {ParseIssue{index, "Action " + std::to_string(index) + " (" + verb + "): " + message, std::nullopt}};
}

// Seconds from "seconds", else "ms" / 1000.
std::optional<double> liveSeconds(const Fields& f) {
    // A value in seconds wins over one in milliseconds: {"seconds":2,"ms":500} gives 2.
    if (auto s = f.number({"seconds", "secs", "for_seconds", "duration_seconds"})) return s;
    // Divides as a double, so 1500 ms gives 1.5 and not 1.
    if (auto ms = f.number({"ms", "milliseconds"})) return *ms / 1000;
    return std::nullopt;
}

// Shared by clickEach and keyWhen, so both forms read their limits from the same field names. A
// missing limit falls back to the EachSpec default, and again is off unless the object turns it
// on.
EachSpec eachSpec(const Fields& f, EachSpec::Act act, std::string words, std::optional<std::string> region) {
    const auto times = f.integer({"times", "count_max", "max_times", "repeat"}).value_or(EachSpec::defaultTimes);
    const auto seconds = liveSeconds(f).value_or(EachSpec::defaultSeconds);
    const bool again = f.boolean({"again", "repeat_same"}).value_or(false);
    return EachSpec(std::move(act), std::move(words), times, seconds, again, std::move(region));
}

// Returns none unless each is true, which lets parseOne go on to the ordinary check for the verb.
// Once each is true, the answer is either the repeated click or an issue, and never none.
std::optional<std::vector<ParseResult>> clickEach(const Fields& f, const Verb& verb, std::int64_t index) {
    // Comparing with a filled optional treats a missing each and an explicit false alike: both
    // mean an ordinary click.
    if (f.boolean({"each", "every_time", "each_time"}) != std::optional<bool>(true)) return std::nullopt;
    auto see = f.string({"see", "what", "target_words"});
    if (!see) {
        return liveFail(index, "click",
                        "each finds the thing again in every picture, so it needs see: the words for it, e.g. "
                        "{\"do\":\"click\",\"see\":\"the red disc\",\"each\":true,\"times\":5,\"seconds\":20}.");
    }
    // The verb itself can carry a button or a count, so the fields alone are not enough to look
    // at. A button or count field is refused whatever its value, even "count":1, while a verb that
    // carries the left button or a count of 1 passes.
    const bool forbidden = f.first({"button", "mouse_button", "count", "clicks"}) != nullptr ||
                           (verb.button && *verb.button != MouseButton::left) || (verb.count && *verb.count != 1);
    if (forbidden)
        return liveFail(index, "click",
                        "each clicks once with the left button each time; it takes no button or count.");
    auto spec =
        eachSpec(f, EachSpec::Act::click(MouseButton::left, 1), *see, f.string({"where", "region", "area", "within"}));
    return std::vector<ParseResult>{Action(std::move(spec))};
}

// The presence of the condition text is what makes a key action live; without it the result is
// none and the ordinary key check takes over. After that point every exit is an action or an
// issue.
std::optional<std::vector<ParseResult>> keyWhen(const Fields& f, const Verb& verb, std::int64_t index) {
    auto when = f.string({"when", "while", "if"});
    if (!when) return std::nullopt;
    // Must be declared outside the branch below, because keys may point at it until combos has
    // read it.
    Json implied;
    const Json* keys = nullptr;
    // Keys carried by the verb win, and the object's own keys fields are then not looked at.
    if (verb.keys) {
        implied = *verb.keys;
        keys = &implied;
    } else {
        keys = f.first({"keys", "key", "combo", "shortcut"});
    }
    if (!keys) {
        return liveFail(index, "key",
                        "needs \"keys\": the key to press each time, e.g. {\"do\":\"key\",\"keys\":\"space\",\"when\":"
                        "\"the bar is in the green zone\"}.");
    }
    if (f.first({"hold", "hold_ms"}))
        return liveFail(index, "key", "when presses the key each time; it cannot go with hold.");
    // Refused instead of ignored, since the spec built below is given no region.
    if (f.string({"where", "region", "area", "within"})) {
        return liveFail(index, "key", "when asks about the whole screen; it takes no where.");
    }
    auto read = combos(*keys);
    // Only the message is taken from the reader's issue; liveFail puts this action's own index and
    // verb around it.
    if (auto issue = std::get_if<ParseIssue>(&read)) return liveFail(index, "key", issue->message);
    const auto& list = std::get<std::vector<std::string>>(read);
    // An empty list is refused here as well as a longer one, so list.front() below always has an
    // element.
    if (list.size() != 1)
        return liveFail(index, "key", "when presses one key (or one combination) each time; send one.");
    auto spec = eachSpec(f, EachSpec::Act::key(list.front()), *when, std::nullopt);
    return std::vector<ParseResult>{Action(std::move(spec))};
}

// Has no failing path: missing fields take defaults and out-of-range numbers are clamped, so every
// watch object yields an action.
std::vector<ParseResult> watch(const Fields& f) {
    double seconds = 4;
    if (auto s = liveSeconds(f)) {
        seconds = *s;
    } else if (auto d = f.number({"duration", "s", "time"})) {
        // These names carry no unit, so the size decides: 4000 is read as milliseconds and gives
        // 4, while 60 stays 60 seconds. Fields that name their unit were read by liveSeconds above
        // and skip this guess.
        seconds = *d > 60 ? *d / 1000 : *d;
    }
    Action::Watch w;
    w.seconds = ToviCore::WatchLimits::clamp(seconds);
    // Without a count, the default in Action::Watch stays in place.
    if (auto frames = f.integer({"frames", "pictures", "count"})) {
        w.frames = std::clamp(*frames, ToviCore::WatchLimits::minFrames, ToviCore::WatchLimits::maxFrames);
    }
    // Place names are accepted as words for what to watch, so {"area":"the score"} fills see just
    // as "see" would.
    w.see = f.string({"see", "where", "area", "region"});
    return {Action(std::move(w))};
}

// Whole seconds without decimals, others with one.
std::string watchSeconds(double s) {
    // The finite test comes first because infinity equals its own truncation and would otherwise
    // count as a whole number. 4 takes this path, and 2.5 goes on to be printed as "2.5".
    if (std::isfinite(s) && std::trunc(s) == s) return fmt(s);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.1f", s);
    return buf;
}

// The button is tested before the count, so a right click with count 2 still reads "Right-click".
// A left click with a count other than 2 reads "Click".
std::string clickWord(const EachSpec::ClickAct& click) {
    if (click.button == MouseButton::right) return "Right-click";
    if (click.button == MouseButton::middle) return "Middle-click";
    if (click.count == 2) return "Double-click";
    return "Click";
}

}  // namespace

// None means "not a live form", not failure: parseOne then hands the same object to dispatch.
// Failures come back as a filled result holding an issue.
std::optional<std::vector<ParseResult>> parseLive(const Fields& fields, const Verb& verb, std::int64_t index) {
    switch (verb.canon) {
        case Canon::click:
        case Canon::press:
            return clickEach(fields, verb, index);
        case Canon::key:
            return keyWhen(fields, verb, index);
        case Canon::watch:
            return watch(fields);
        default:
            return std::nullopt;
    }
}

// Puts the words in without redaction, clipped to 40 characters for a watch and 50 for the others.
// Callers that must hide the words need describeLive with redact set.
std::optional<std::string> briefLive(const Action& action) {
    if (auto w = action.as<Action::Watch>()) {
        std::string text = "watch " + fmt(w->seconds) + " s";
        if (w->see) text += " “" + clip(*w->see, 40) + "”";
        return text;
    }
    if (auto e = action.as<EachSpec>()) {
        std::string text;
        if (auto key = std::get_if<EachSpec::KeyAct>(&e->act.value)) {
            text = "key " + key->combo + " when “";
        } else {
            text = "click each “";
        }
        // A click on "the red disc" with 5 times and 20 seconds reads: click each “the red disc”
        // (up to 5 in 20 s).
        return text + clip(e->words, 50) + "” (up to " + std::to_string(e->times) + " in " + fmt(e->seconds) + " s)";
    }
    return std::nullopt;
}

std::optional<std::string> describeLive(const Action& action, bool redact) {
    if (auto w = action.as<Action::Watch>()) {
        const std::string s = watchSeconds(w->seconds);
        // A redacted watch reads the same as one with no words, so the text does not show that
        // something was being looked for.
        if (!w->see || redact) return "Watch for " + s + " s";
        return "Watch " + clip(*w->see, 40) + " for " + s + " s";
    }
    if (auto e = action.as<EachSpec>()) {
        const auto* key = std::get_if<EachSpec::KeyAct>(&e->act.value);
        const std::string upTo = std::to_string(e->times);
        // Redaction replaces the words by their length but keeps the key combination and the
        // limit. "the red disc" with a limit of 5 gives "Click each time it shows (12 chars, up to
        // 5)".
        if (redact) {
            const std::string head =
                key ? "Press " + prettyCombo(key->combo) + " each time (" : "Click each time it shows (";
            return head + std::to_string(charCount(e->words)) + " chars, up to " + upTo + ")";
        }
        if (key)
            return "Press " + prettyCombo(key->combo) + " each time " + clip(e->words, 40) + " (up to " + upTo + ")";
        // With no key act present the variant must hold a click. std::get throws if a further kind
        // of act is added without a branch of its own above.
        const auto& click = std::get<EachSpec::ClickAct>(e->act.value);
        return clickWord(click) + " " + clip(e->words, 40) + " each time it shows (up to " + upTo + ")";
    }
    return std::nullopt;
}

}  // namespace ToviAgent::ActionCodec
