#pragma once
// Counts as people read them, grouped by thousands with commas ("24,000"),
// the same on every machine whatever its locale.
#include <cstdint>
#include <string>

namespace ToviCore {

[[nodiscard]] inline std::string grouped(std::int64_t n) {
    // The magnitude in unsigned arithmetic, so the most negative count has one too.
    const std::uint64_t magnitude = n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
    std::string digits = std::to_string(magnitude);
    for (auto at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
    return n < 0 ? "-" + digits : digits;
}

}  // namespace ToviCore
