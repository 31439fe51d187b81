/*
 * Converts doubles to integers and text without an out-of-range cast, which C++ leaves undefined.
 * The exact functions refuse what does not fit; the saturating ones clamp.
 */
#include "ToviCore/Support/Numbers.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace ToviCore::Numbers {

namespace {

// 2^63: the first double beyond the int64 range; -2^63 is inside it.
constexpr double twoTo63 = 9223372036854775808.0;

// Suits the 32-bit types, whose limits a double holds exactly. The int64 maximum would round up to
// 2^63 and let that value through.
template <class Int>
std::optional<Int> exact(double value) {
    if (!std::isfinite(value) || std::trunc(value) != value) return std::nullopt;
    if (value < static_cast<double>(std::numeric_limits<Int>::min()) ||
        value > static_cast<double>(std::numeric_limits<Int>::max()))
        return std::nullopt;
    return static_cast<Int>(value);
}

}  // namespace

std::optional<std::int64_t> exactInt64(double value) {
    if (!std::isfinite(value) || std::trunc(value) != value || value < -twoTo63 || value >= twoTo63)
        return std::nullopt;
    return static_cast<std::int64_t>(value);
}

std::optional<std::int32_t> exactInt32(double value) { return exact<std::int32_t>(value); }

std::optional<std::uint32_t> exactUInt32(double value) { return exact<std::uint32_t>(value); }

std::int64_t saturatedInt64(double value) {
    // NaN fails both comparisons below and would reach the cast.
    if (std::isnan(value)) return 0;
    if (value >= twoTo63) return std::numeric_limits<std::int64_t>::max();
    if (value <= -twoTo63) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}

// Halves go away from zero: 2.5 gives 3, -2.5 gives -3.
std::int64_t roundedInt64(double value) { return saturatedInt64(std::round(value)); }

std::string truncatedText(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    char buffer[400];
    // Truncating -0.4 gives -0.0; adding 0.0 makes it print "0", not "-0".
    std::snprintf(buffer, sizeof buffer, "%.0f", std::trunc(value) + 0.0);
    return buffer;
}

}  // namespace ToviCore::Numbers
