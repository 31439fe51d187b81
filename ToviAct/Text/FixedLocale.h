#pragma once
// The one locale of what the person or the model reads from the text
// verbs: grouped numbers, dates in file names, and comparisons that ignore
// case. Fixed, so an answer never depends on the machine's settings.
#include <cstdint>
#include <string>

#include "ToviPlatform/Text/Text.h"

namespace ToviAct {

inline constexpr const char* fixedLocale = ToviPlatform::Text::kPOSIXLocale;  // "en_US_POSIX"

// A count as the fixed locale groups it for people: "16,000".
[[nodiscard]] inline std::string grouped(std::int64_t n) {
    std::string digits = std::to_string(n < 0 ? -n : n);
    for (auto at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
    return n < 0 ? "-" + digits : digits;
}

}  // namespace ToviAct
