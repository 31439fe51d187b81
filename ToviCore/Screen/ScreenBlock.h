#pragma once
// The markers that enclose screen listings inside conversation text, and the
// cleaning of outside text so it can never open or close a listing itself.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ToviCore::ScreenBlock {

inline constexpr std::string_view open = "<screen>";
inline constexpr std::string_view openChanges = "<screen changes>";
inline constexpr std::string_view close = "</screen>";
inline constexpr std::string_view removed = "[earlier screen removed]";
inline constexpr std::string_view changesNotShown = "[screen changes not shown: look again]";
inline constexpr std::string_view defangedGuidance = "[text: how-tovi-does-this]";

// Half-open byte range in the searched text.
struct Range {
    std::size_t lowerBound = 0;
    std::size_t upperBound = 0;
    bool operator==(const Range&) const = default;
};

// One block found in a text; valid only in that text.
struct Span {
    Range range;  // opening line up to and including the closing line's line feed
    bool isChanges = false;
    bool isClosed = false;
    bool operator==(const Span&) const = default;
};

// "<screen>\n" + text (final line feed ensured) + "</screen>\n".
[[nodiscard]] std::string full(std::string_view text);
std::string changes(std::string_view text);
// The start of a full block, without the closing line.
[[nodiscard]] std::string head(std::string_view text);

[[nodiscard]] std::string defangGuidance(std::string_view text);
// Safe anywhere inside a block: no "<screen" or "</screen" in any case remains.
[[nodiscard]] std::string sanitize(std::string_view text);
// Only whole marker lines are neutralised; otherwise the text comes back as it is.
[[nodiscard]] std::string sanitizeMarkerLines(std::string_view text);

[[nodiscard]] std::vector<Span> blocks(std::string_view text, bool allowUnclosed);
std::string replacing(const std::vector<Span>& spans, std::string_view text, std::string_view replacement);

}  // namespace ToviCore::ScreenBlock
