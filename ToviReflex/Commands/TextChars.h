#pragma once
// Splitting text into characters (extended grapheme clusters) quickly.
#include <string>
#include <string_view>
#include <vector>

namespace ToviReflex::TextChars {

// The characters of the text as views into it. ASCII text without CR LF is
// split byte by byte; other text through the Unicode cluster rules.
std::vector<std::string_view> characters(std::string_view text);

inline bool isASCII(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// Replaces every occurrence of `from` (non-empty) with `to`.
std::string replaceAll(std::string_view text, std::string_view from, std::string_view to);

inline bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}
inline bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}
inline bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// The path is the folder itself or lies inside it.
inline bool isUnderOrEqual(std::string_view path, std::string_view folder) {
    return path == folder || (startsWith(path, folder) && path.size() > folder.size() && path[folder.size()] == '/');
}

// Splits at one byte; empty pieces kept.
std::vector<std::string_view> split(std::string_view text, char separator);

}  // namespace ToviReflex::TextChars
