/*
 * Builds the wording and symbols for standing rules out of plain strings. indicator() sits on top:
 * it takes its help text from summary(), which in turn adds the line from pausedLine(), and it
 * picks its symbol through anyPaused(). Nothing is kept between calls.
 */
#include "ToviUI/Overlay/StandingRuleTexts.h"

#include <algorithm>

namespace ToviUI::StandingRuleTexts {

std::string sentence(std::string_view when, std::string_view request) {
    std::string text(when);
    text += ": ";
    text += request;
    return text;
}

std::optional<std::string> pausedLine(const std::optional<std::string>& paused) {
    if (!paused) return std::nullopt;
    return "Paused: " + *paused;
}

// Matching is exact and case-sensitive; any other name gets the plain ear.
std::string_view symbol(std::string_view trigger) {
    if (trigger == "snap") return "hand.raised";
    if (trigger == "clap") return "hands.clap";
    if (trigger == "whistle") return "music.note";
    if (trigger == "knock") return "door.left.hand.closed";
    return "ear";
}

std::optional<std::string> summary(std::span<const RuleLine> rules) {
    if (rules.empty()) return std::nullopt;
    std::string text;
    // A single rule is read without a number. Two rules "A" and "B" give "2 rules in force: A; B".
    if (rules.size() == 1) {
        text = "Rule in force: " + rules.front().sentence;
    } else {
        text = std::to_string(rules.size()) + " rules in force: ";
        for (size_t i = 0; i < rules.size(); ++i) {
            if (i > 0) text += "; ";
            text += rules[i].sentence;
        }
    }
    if (auto line = pausedLine(rules.front().paused)) text += ". " + *line;
    return text;
}

bool anyPaused(std::span<const RuleLine> rules) {
    return std::any_of(rules.begin(), rules.end(), [](const RuleLine& rule) { return rule.paused.has_value(); });
}

std::string removeLabel(std::string_view sentence) { return "Remove rule: " + std::string(sentence); }

std::optional<Indicator> indicator(std::span<const RuleLine> rules) {
    // summary() gives none exactly when there are no rules, so this one test covers the empty case
    // for everything below.
    auto help = summary(rules);
    if (!help) return std::nullopt;
    const bool paused = anyPaused(rules);
    return Indicator{.symbol = paused ? "ear.trianglebadge.exclamationmark" : "ear",
                     .count = rules.size() >= 2 ? std::optional(std::to_string(rules.size())) : std::nullopt,
                     .paused = paused,
                     .help = std::move(*help)};
}

}  // namespace ToviUI::StandingRuleTexts
