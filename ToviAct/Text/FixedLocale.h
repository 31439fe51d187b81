#pragma once
// The one locale of what the person or the model reads from the text
// verbs: grouped numbers, dates in file names, and comparisons that ignore
// case. Fixed, so an answer never depends on the machine's settings.
#include "ToviPlatform/Text/Text.h"

namespace ToviAct {

inline constexpr const char* fixedLocale = ToviPlatform::Text::kPOSIXLocale;  // "en_US_POSIX"

}  // namespace ToviAct
