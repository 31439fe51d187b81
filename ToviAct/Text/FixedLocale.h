#pragma once
// The one locale of what the person or the model reads from the text
// verbs: grouped numbers, dates in file names, and comparisons that ignore
// case. Fixed, so an answer never depends on the machine's settings.
#include <cstdint>
#include <string>

#include "ToviCore/Support/GroupedNumber.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviAct {

inline constexpr const char* fixedLocale = ToviPlatform::Text::kPOSIXLocale;  // "en_US_POSIX"

// A count as the fixed locale groups it for people: "16,000".
using ToviCore::grouped;

}  // namespace ToviAct
