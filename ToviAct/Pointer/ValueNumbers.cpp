/*
 * Reads number text into a finite double and writes a double back as text. parse trims the text,
 * drops percent signs and lets isPlainDecimal judge the shape before the conversion, so words such
 * as nan never reach from_chars.
 */
#include "ToviAct/Pointer/internal/ValueNumbers.h"

#include <charconv>
#include <cmath>

#include "ToviPlatform/Text/Text.h"

namespace ToviAct::ValueNumbers {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Sign, digits and one point (a digit on either side), then an optional exponent.
bool isPlainDecimal(std::string_view s) {
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < s.size() && isDigit(s[i])) ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && isDigit(s[i])) ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        std::size_t exponent = 0;
        while (i < s.size() && isDigit(s[i])) ++i, ++exponent;
        if (exponent == 0) return false;
    }
    return i == s.size();
}

}  // namespace

std::optional<double> parse(std::string_view text) {
    std::string s = ToviPlatform::Text::trimmed(text, ToviPlatform::Text::CharSet::whitespaces);
    std::erase(s, '%');
    if (!isPlainDecimal(s)) return std::nullopt;
    const char* first = s.data();
    // from_chars takes a leading minus but no plus, so a plus is stepped over. The shape check has
    // already refused an empty string, so reading the first character is fine.
    if (*first == '+') ++first;
    double value = 0;
    const auto [end, error] = std::from_chars(first, s.data() + s.size(), value);
    if (error != std::errc() || end != s.data() + s.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::string write(double value) {
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    std::string out(buffer, end);
    // to_chars gives 5 as "5", which becomes "5.0"; "1e+21" already has its e, and nan or inf stay
    // bare.
    if (std::isfinite(value) && out.find_first_of(".e") == std::string::npos) out += ".0";
    return out;
}

}  // namespace ToviAct::ValueNumbers
