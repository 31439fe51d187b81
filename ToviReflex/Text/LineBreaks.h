#pragma once
// Line breaks and continued lines in command text, read as a shell reads them.
#include <string>
#include <string_view>

namespace ToviReflex::LineBreaks {

// Stands for a line feed inside an open quote after continued lines are joined.
inline constexpr char32_t kQuotedBreak = U'\U0010FFFC';
// The same mark as UTF-8.
inline constexpr std::string_view kQuotedBreakUTF8 = "\xF4\x8F\xBF\xBC";

// Every line-break form (VT, FF, CR, NEL, LS, PS) becomes a line feed; a
// line feed directly after a carriage return is dropped, so CR LF counts once.
[[nodiscard]] std::string unify(std::string_view text);

// Joins backslash-continued lines as a shell reads them and writes
// kQuotedBreak for every line feed inside an open quote. A text without a
// line feed, or without any backslash or quote character, is returned as is.
[[nodiscard]] std::string joinContinuations(std::string_view text);

// Whether the text ends in an odd number of backslashes.
[[nodiscard]] bool endsInContinuation(std::string_view text);

}  // namespace ToviReflex::LineBreaks
