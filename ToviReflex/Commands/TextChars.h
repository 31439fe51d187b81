#pragma once
// Splitting text into characters (extended grapheme clusters) quickly.
#include <string>
#include <string_view>
#include <vector>

#include "ToviPlatform/Text/Text.h"

namespace ToviReflex::TextChars {

// The characters of the text as views into it. ASCII text without CR LF is
// split byte by byte; other text through the Unicode cluster rules.
[[nodiscard]] std::vector<std::string_view> characters(std::string_view text);

using ToviPlatform::Text::contains;
using ToviPlatform::Text::isASCII;

// Replaces every occurrence of `from` (non-empty) with `to`.
[[nodiscard]] std::string replaceAll(std::string_view text, std::string_view from, std::string_view to);

// The path is the folder itself or lies inside it.
[[nodiscard]] inline bool isUnderOrEqual(std::string_view path, std::string_view folder) {
    return path == folder || (path.starts_with(folder) && path.size() > folder.size() && path[folder.size()] == '/');
}

// Splits at one byte; empty pieces kept.
[[nodiscard]] std::vector<std::string_view> split(std::string_view text, char separator);

}  // namespace ToviReflex::TextChars
