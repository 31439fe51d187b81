#pragma once
// The words and symbols the standing rules are shown with: on the home
// page's strip, in its rows, and in the floating bar's indicator.
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ToviUI::StandingRuleTexts {

// "When you snap your fingers: open the mail".
[[nodiscard]] std::string sentence(std::string_view when, std::string_view request);
// "Paused: " and the reason; none while the rules can fire.
[[nodiscard]] std::optional<std::string> pausedLine(const std::optional<std::string>& paused);
// The system symbol of a trigger sound, by its exact raw name.
[[nodiscard]] std::string_view symbol(std::string_view trigger);

// One rule as the summary reads it.
struct RuleLine {
    std::string sentence;
    std::optional<std::string> paused;
};
// None without rules; else the count and the sentences, and the first
// rule's paused line when it has one.
[[nodiscard]] std::optional<std::string> summary(std::span<const RuleLine> rules);
[[nodiscard]] bool anyPaused(std::span<const RuleLine> rules);

// The remove button's accessibility label; its hover help is removeHelp.
[[nodiscard]] std::string removeLabel(std::string_view sentence);
inline constexpr std::string_view removeHelp = "Remove this rule";

// The bar's indicator: none without rules.
struct Indicator {
    std::string_view symbol;
    std::optional<std::string> count;  // shown for two rules or more
    bool paused = false;               // drawn in orange
    std::string help;                  // hover help and accessibility label
    bool operator==(const Indicator&) const = default;
};
[[nodiscard]] std::optional<Indicator> indicator(std::span<const RuleLine> rules);

}  // namespace ToviUI::StandingRuleTexts
