/*
 * Holds the text and number conversions that the readers build on. Numbers become text through
 * stringify, fmt and floatText, and text becomes numbers through number and parseDouble, with
 * clampInt bounding the result for integer use. The remaining functions normalise words, shorten
 * quoted text and spell out modifier glyphs. Bad input is answered with an empty optional or a
 * fixed substitute, not an exception of their own.
 */
#include "ToviAgent/ActionLanguage/Shared.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <locale.h>

#include "ToviPlatform/Text/Text.h"

namespace ToviAgent::ActionCodec {

namespace Text = ToviPlatform::Text;

// Makes spellings comparable: "Double-Click", "double_click" and "double click" all become
// "doubleclick".
std::string normVerb(std::string_view s) {
    std::string lower = Text::lowercased(s);
    std::string out;
    out.reserve(lower.size());
    for (char c : lower) {
        if (c != '_' && c != '-' && c != ' ' && c != '.') out.push_back(c);
    }
    return out;
}

// Limits a text to n characters, counted as clusters, with the ellipsis included: "abcdefg" with n
// = 5 gives "abcd…". Line breaks become spaces and double quotes become single ones, so the result
// stays on one line and can stand inside double quotes.
std::string clip(std::string_view s, std::int64_t n) {
    if (n < 1) n = 1;
    std::string cleaned;
    cleaned.reserve(s.size());
    const auto bounds = Text::clusterBoundaries(s);
    std::int64_t count = 0;
    for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
        std::string_view cluster = s.substr(bounds[i], bounds[i + 1] - bounds[i]);
        // Four bytes are enough to hold any first scalar in UTF-8, so a long cluster is not
        // decoded in full.
        const auto first = Text::scalars(cluster.substr(0, std::min<std::size_t>(cluster.size(), 4)));
        if (!first.empty() && Text::isNewline(first.front())) {
            cleaned.push_back(' ');
        } else {
            // A quote may carry combining marks in its cluster; it is replaced all the same.
            for (char c : cluster) cleaned.push_back(c == '"' ? '\'' : c);
        }
        ++count;
    }
    if (count <= n) return cleaned;
    return Text::prefix(cleaned, static_cast<std::size_t>(n - 1)) + "…";
}

namespace {

std::string wholeDigits(double x) { return std::to_string(static_cast<long long>(x)); }

bool wholeBelow1e15(double x) { return std::isfinite(x) && std::trunc(x) == x && std::fabs(x) < 1e15; }

// Created once and kept for the life of the process, so that parsing uses a decimal point whatever
// locale the program has set.
locale_t cLocale() {
    static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return loc;
}

}  // namespace

// Lays out the shortest digits that read back as the same value, with ".0" kept on whole numbers.
// 12.5 arrives as 1.25e+01, giving digits 125 and exponent 1, hence two digits before the point.
// 100 has the single digit 1 and is padded to "100.0".
std::string floatText(double x) {
    if (std::isnan(x)) return "nan";
    if (std::isinf(x)) return x < 0 ? "-inf" : "inf";
    if (x == 0) return std::signbit(x) ? "-0.0" : "0.0";
    std::array<char, 64> buf{};
    auto res = std::to_chars(buf.data(), buf.data() + buf.size(), x, std::chars_format::scientific);
    std::string sci(buf.data(), res.ptr);
    // sci: [-]d[.ddd]e±XX
    bool negative = sci.front() == '-';
    if (negative) sci.erase(0, 1);
    const auto e = sci.find('e');
    std::string mantissa = sci.substr(0, e);
    const int exponent = std::atoi(sci.c_str() + e + 1);
    std::string digits;
    for (char c : mantissa) {
        if (c != '.') digits.push_back(c);
    }
    std::string out = negative ? "-" : "";
    // Very small and very large values keep the exponent form, with at least two exponent digits:
    // 0.00001 gives "1e-05", while 0.0001 is written out.
    if (exponent < -4 || std::fabs(x) > 0x1.0p54) {
        out += digits.substr(0, 1);
        if (digits.size() > 1) out += "." + digits.substr(1);
        out += exponent < 0 ? "e-" : "e+";
        std::string ex = std::to_string(std::abs(exponent));
        if (ex.size() < 2) ex = "0" + ex;
        return out + ex;
    }
    if (exponent < 0) {
        out += "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
        return out;
    }
    const auto intLen = static_cast<std::size_t>(exponent) + 1;
    if (digits.size() <= intLen) {
        out += digits + std::string(intLen - digits.size(), '0') + ".0";
    } else {
        out += digits.substr(0, intLen) + "." + digits.substr(intLen);
    }
    return out;
}

std::string fmt(double x) {
    if (!std::isfinite(x)) return "?";
    // Whole values lose the ".0" that floatText would add, so 12 prints as "12". The bound also
    // keeps the cast to long long in range.
    if (wholeBelow1e15(x)) return wholeDigits(x);
    return floatText(x);
}

std::optional<std::string> stringify(const Json& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_boolean()) return value.get<bool>() ? "true" : "false";
    if (value.is_number()) return fmt(value.get<double>());
    return std::nullopt;
}

std::optional<double> parseDouble(std::string_view text, bool trim) {
    std::string s = trim ? Text::trimmed(text, Text::CharSet::whitespaces) : std::string(text);
    // Empty text must be refused here, because strtod would consume nothing, end at the end of the
    // text and pass as 0.
    if (s.empty() || s.find('\0') != std::string::npos) return std::nullopt;
    const unsigned char first = static_cast<unsigned char>(s.front());
    // strtod skips leading whitespace by itself, so untrimmed text that starts with it is turned
    // away first.
    if (first == ' ' || (first >= '\t' && first <= '\r')) return std::nullopt;
    char* end = nullptr;
    const double v = strtod_l(s.c_str(), &end, cLocale());
    // The whole text must be used, so "12px" fails, and so do "inf", "nan" and values that
    // overflow.
    if (end != s.c_str() + s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::optional<double> number(const Json& value) {
    if (value.is_number()) {
        const double v = value.get<double>();
        if (std::isfinite(v)) return v;
        return std::nullopt;
    }
    if (value.is_string()) return parseDouble(value.get_ref<const std::string&>());
    return std::nullopt;
}

// The bounds are applied before the cast, since casting a double outside the integer range is
// undefined. Halves round away from zero, so 2.5 gives 3, and a non-finite value gives 0.
std::int64_t clampInt(double x) {
    if (!std::isfinite(x)) return 0;
    double r = std::round(x);
    if (r > 1e9) r = 1e9;
    if (r < -1e9) r = -1e9;
    return static_cast<std::int64_t>(r);
}

std::int64_t charCount(std::string_view s) { return static_cast<std::int64_t>(Text::clusterCount(s)); }

std::string expandGlyphs(std::string_view s) {
    static const std::array<std::pair<std::string_view, std::string_view>, 4> glyphs{
        {{"⌘", "cmd"}, {"⇧", "shift"}, {"⌥", "option"}, {"⌃", "ctrl"}}};
    auto nameOf = [](std::string_view cluster) -> std::optional<std::string_view> {
        for (const auto& [glyph, name] : glyphs) {
            if (cluster == glyph) return name;
        }
        return std::nullopt;
    };
    const auto bounds = Text::clusterBoundaries(s);
    std::vector<std::string_view> names;
    std::size_t i = 0;
    // Only glyphs at the start are taken; the loop stops at the first other cluster, and bounds[i]
    // is then the byte where the key begins.
    for (; i + 1 < bounds.size(); ++i) {
        auto name = nameOf(s.substr(bounds[i], bounds[i + 1] - bounds[i]));
        if (!name) break;
        names.push_back(*name);
    }
    if (names.empty()) return std::string(s);
    std::size_t at = bounds[i];
    while (at < s.size() && (s[at] == '+' || s[at] == ' ')) ++at;
    // Glyphs with no key after them come back unchanged. With a key, both "⌘⇧T" and "⌘⇧+T" become
    // "cmd+shift+T".
    if (at >= s.size()) return std::string(s);
    std::string out;
    for (auto name : names) {
        out.append(name);
        out.push_back('+');
    }
    out.append(s.substr(at));
    return out;
}

}  // namespace ToviAgent::ActionCodec
