#pragma once
// A menu item found by the title the model names. Titles are compared
// normalised (ellipses, ampersands, spacing, trailing colons), exactly
// first, then by two looser rules that never choose between candidates.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ToviAct::MenuMatch {

// Stripped from the end of a title: U+2026, U+22EF, ".", ":".
inline constexpr std::string_view trailing = "\u2026\u22EF.:";

// "..." as "…", lower-cased, "&" as "and", single spaces, no trailing
// ellipsis, dot or colon.
[[nodiscard]] std::string normalize(std::string_view title);
// Exact; else "undo" and "redo" match the one item that goes on after
// them; else "full screen" matches the one enter or exit item.
[[nodiscard]] std::optional<std::size_t> index(std::string_view wanted, const std::vector<std::string>& titles);
// "apple", "apple menu" or U+F8FF, whatever the case and spacing.
[[nodiscard]] bool isAppleMenu(std::string_view title);

}  // namespace ToviAct::MenuMatch
