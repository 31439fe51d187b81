#pragma once
// The language a text is mostly written in, told from its letters: the
// script for the scripts one language owns (kana, Hangul, Greek, Hebrew,
// Thai…), a short table of common words for the main Latin-script
// languages. Codes are ISO 639-1 ("en", "de", "ja", "zh"). Linear in the text.
#include <optional>
#include <string>
#include <string_view>

namespace ToviPlatform::Text {

// None when the text has too few letters or words to tell.
[[nodiscard]] std::optional<std::string> dominantLanguage(std::string_view text);

}  // namespace ToviPlatform::Text
