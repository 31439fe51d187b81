#pragma once
// Lower-casing as the reflex readers compare words.
#include <string>
#include <string_view>

namespace ToviReflex {

// Lower case; ASCII text without the platform call.
[[nodiscard]] std::string lowered(std::string_view text);

}  // namespace ToviReflex
