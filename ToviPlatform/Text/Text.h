#pragma once
// Unicode text as the rest of the system counts it: strings are UTF-8,
// "characters" are extended grapheme clusters, case and folding follow ICU.
// Ill-formed input reads as U+FFFD; every text returned is well-formed UTF-8.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ToviPlatform::Text {

// --- UTF-8 and scalars -----------------------------------------------------

// True when the bytes are well-formed UTF-8 (no surrogates, no overlongs).
[[nodiscard]] bool isValidUTF8(std::string_view s);
// The text with every ill-formed sequence replaced by U+FFFD.
[[nodiscard]] std::string sanitizeUTF8(std::string_view s);
// Sanitized text plus, for each byte offset of it (and its end), the byte
// offset in the source where that byte came from.
struct MappedText {
    std::string text;
    std::vector<std::size_t> sourceOffsets;
};
MappedText sanitizeUTF8Mapped(std::string_view s);
// Unicode scalar values of the text (ill-formed bytes read as U+FFFD).
[[nodiscard]] std::vector<char32_t> scalars(std::string_view s);
// UTF-8 for a list of scalars / for one scalar.
[[nodiscard]] std::string fromScalars(const std::vector<char32_t>& scalars);
std::string fromScalar(char32_t scalar);
// Length in UTF-16 code units.
[[nodiscard]] std::size_t utf16Length(std::string_view s);
std::u16string toUTF16(std::string_view s);
[[nodiscard]] std::string fromUTF16(std::u16string_view s);

// --- Grapheme clusters -------------------------------------------------------

// Byte offsets where clusters start, followed by s.size(); {0} for "".
[[nodiscard]] std::vector<std::size_t> clusterBoundaries(std::string_view s);
std::size_t clusterCount(std::string_view s);
[[nodiscard]] std::vector<std::string> clusters(std::string_view s);
// The first / last n clusters (the whole text when it has fewer).
[[nodiscard]] std::string prefix(std::string_view s, std::size_t n);
std::string suffix(std::string_view s, std::size_t n);
// Drops the first / last n clusters.
[[nodiscard]] std::string dropPrefix(std::string_view s, std::size_t n);
std::string dropSuffix(std::string_view s, std::size_t n);
// Byte offset of cluster index i (s.size() when i >= count).
[[nodiscard]] std::size_t byteOffsetOfCluster(std::string_view s, std::size_t i);

// --- Offsets between encodings ---------------------------------------------
// Byte offsets must lie on scalar boundaries; a UTF-16 offset inside a
// surrogate pair maps to the start of the scalar.
[[nodiscard]] std::size_t utf8ToUTF16Offset(std::string_view s, std::size_t byteOffset);
std::size_t utf16ToUTF8Offset(std::string_view s, std::size_t utf16Offset);
// Cluster index of the cluster containing the byte offset (count at the end).
[[nodiscard]] std::size_t utf8ToClusterIndex(std::string_view s, std::size_t byteOffset);

// --- Case, folding, normalization --------------------------------------------

inline constexpr const char* kPOSIXLocale = "en_US_POSIX";

// Full Unicode case mapping (ß → SS, İ → i̇ …).
[[nodiscard]] std::string lowercased(std::string_view s, const char* locale = kPOSIXLocale);
std::string uppercased(std::string_view s, const char* locale = kPOSIXLocale);

struct FoldOptions {
    bool caseInsensitive = true;
    bool diacriticInsensitive = false;
    bool widthInsensitive = false;
};
// The text folded as the options say (NFD-based; result is NFC).
[[nodiscard]] std::string folded(std::string_view s, FoldOptions options = {}, const char* locale = kPOSIXLocale);
bool equalFolded(std::string_view a, std::string_view b, FoldOptions options = {}, const char* locale = kPOSIXLocale);
// A match starts and ends on cluster boundaries of the haystack; an empty
// needle is never found.
[[nodiscard]] bool containsFolded(std::string_view haystack, std::string_view needle, FoldOptions options = {},
                                  const char* locale = kPOSIXLocale);
// Fullwidth/halfwidth forms to their ordinary width.
[[nodiscard]] std::string widthFolded(std::string_view s);

[[nodiscard]] std::string nfc(std::string_view s);
std::string nfd(std::string_view s);
[[nodiscard]] std::string nfkc(std::string_view s);

// --- Character sets and trimming -------------------------------------------

enum class CharSet {
    whitespaces,             // Zs plus U+0009 (Swift's .whitespaces)
    whitespacesAndNewlines,  // Zs, U+0009–U+000D, U+0085, U+2028, U+2029
    newlines,                // U+000A–U+000D, U+0085, U+2028, U+2029
    decimalDigits,           // Nd
    letters,                 // L* and M*
    alphanumerics,           // L*, M*, N*
    punctuation,             // P*
    symbols,                 // S*
    controls,                // Cc and Cf
};
[[nodiscard]] bool inSet(char32_t scalar, CharSet set);
std::string trimmed(std::string_view s, CharSet set = CharSet::whitespacesAndNewlines);

// Whether every byte is below 0x80.
[[nodiscard]] bool isASCII(std::string_view s);
// A–Z as a–z; every other byte as it is (for protocol names, keys and
// identifiers; words of people's text go through `lowercased`).
[[nodiscard]] constexpr char asciiLowercased(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
[[nodiscard]] std::string asciiLowercased(std::string_view s);
// Equal byte for byte once A–Z are lower-cased.
[[nodiscard]] bool equalIgnoringASCIICase(std::string_view a, std::string_view b);
// Whether `part` occurs in `s` byte for byte (an empty part always does).
[[nodiscard]] inline bool contains(std::string_view s, std::string_view part) {
    return s.find(part) != std::string_view::npos;
}

// The pieces between every occurrence of a non-empty `separator`, empty ones
// included: "a,,b" gives "a", "", "b"; "" gives one empty piece.
[[nodiscard]] std::vector<std::string> components(std::string_view s, std::string_view separator);
// The text with every occurrence of a non-empty `part`, left to right and
// not overlapping, replaced by `with`.
[[nodiscard]] std::string replacingAll(std::string_view s, std::string_view part, std::string_view with);
// The parts with `separator` between each two.
[[nodiscard]] std::string joined(const std::vector<std::string>& parts, std::string_view separator);

// --- Scalar properties --------------------------------------------------------

[[nodiscard]] bool isLetter(char32_t c);          // L*
bool isNumber(char32_t c);                        // N*
[[nodiscard]] bool isPunctuation(char32_t c);     // P*
bool isSymbol(char32_t c);                        // S*
[[nodiscard]] bool isControl(char32_t c);         // Cc
bool isFormat(char32_t c);                        // Cf
[[nodiscard]] bool isSpaceSeparator(char32_t c);  // Zs
bool isWhiteSpace(char32_t c);                    // White_Space property
[[nodiscard]] bool isUppercase(char32_t c);       // Uppercase property
bool isLowercase(char32_t c);                     // Lowercase property
[[nodiscard]] bool isMark(char32_t c);            // M*
bool isNewline(char32_t c);                       // as CharSet::newlines
[[nodiscard]] bool isDecimalDigit(char32_t c);    // Nd
// The decimal value of an Nd scalar, or -1.
[[nodiscard]] int decimalValue(char32_t c);

}  // namespace ToviPlatform::Text
