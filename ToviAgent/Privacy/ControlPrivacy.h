#pragma once
// Values that must not be copied, recorded or sent off the machine: e-mail
// and web addresses, long digit runs and tokens, secrets by name, card and
// account numbers, access tokens.
#include <string_view>

#include "ToviPlatform/Text/Regex.h"

namespace ToviAgent::ControlPrivacy {

// Case-insensitive.
const ToviPlatform::Regex& pattern();
// Whether the text (compatibility-composed) holds such a value.
[[nodiscard]] bool isPrivate(std::string_view text);
// The value is not empty and equals the label, both compatibility-composed,
// trimmed of white space and compared without regard to case.
[[nodiscard]] bool repeatsValue(std::string_view label, std::string_view value);

}  // namespace ToviAgent::ControlPrivacy
