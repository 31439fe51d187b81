#pragma once
// A short name of a text for keys that must tell any two texts apart
// without holding them whole: the 64-bit FNV-1a hash of its UTF-8 bytes,
// written in base 36 with lowercase digits.
#include <string>
#include <string_view>

namespace ToviPlatform::Text {

[[nodiscard]] std::string shortHash(std::string_view text);

}  // namespace ToviPlatform::Text
