/*
 * Builds file URLs from paths and takes them apart again, one byte at a time. fileURL and path are
 * inverses for an absolute path: the first escapes through percentEncoded with "/" kept, the
 * second strips scheme, host, query and fragment, then unescapes through percentDecoded. Failure
 * is reported as an empty optional. No state is kept between calls.
 */
#include "ToviPlatform/Data/FileURLs.h"

namespace ToviPlatform::FileURLs {
namespace {

constexpr std::string_view scheme = "file://";

bool unreserved(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string percentEncoded(std::string_view text, std::string_view kept) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    // The unsigned type matters: a negative char shifted right would index outside hex. Byte 0xC3
    // gives indexes 12 and 3, so "%C3".
    for (const unsigned char c : text) {
        if (unreserved(c) || kept.find(static_cast<char>(c)) != std::string_view::npos) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::optional<std::string> percentDecoded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Both digits must lie inside the text. For "%4", 0 + 2 >= 2 fails the decode; "%41" has
        // size 3 and passes.
        if (i + 2 >= text.size()) return std::nullopt;
        const int hi = hexDigit(text[i + 1]);
        const int lo = hexDigit(text[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return out;
}

std::string fileURL(std::string_view path) { return std::string(scheme) + percentEncoded(path, "/"); }

std::optional<std::string> path(std::string_view url) {
    if (!url.starts_with(scheme)) return std::nullopt;
    std::string_view rest = url.substr(scheme.size());
    const auto slash = rest.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    rest = rest.substr(slash);
    // Cut before decoding, so that an escaped "%3F" stays in the path as a literal "?" and does
    // not start a query.
    if (const auto end = rest.find_first_of("?#"); end != std::string_view::npos) rest = rest.substr(0, end);
    return percentDecoded(rest);
}

bool isScheme(std::string_view text) {
    const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (text.empty() || !letter(text.front())) return false;
    for (char c : text)
        if (!(letter(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.')) return false;
    return true;
}

std::optional<std::size_t> schemeLength(std::string_view text) {
    const std::size_t colon = text.find(':');
    // With ":x" the prefix is empty and isScheme refuses it; "a/b:c" is refused because of the
    // slash.
    if (colon == std::string_view::npos || !isScheme(text.substr(0, colon))) return std::nullopt;
    return colon;
}

}  // namespace ToviPlatform::FileURLs
