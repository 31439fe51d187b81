/*
 * Tries the header value as a plain count of seconds and, if that fails, as a date measured
 * against the reply's own date. The local clock is never consulted.
 */
#include "ToviModels/Transport/RetryAfter.h"

#include <algorithm>

#include "ToviPlatform/Data/Dates.h"

namespace ToviModels::RetryAfter {

namespace {

constexpr double kHuge = 1e15;

// The value without the spaces and tabs around it.
std::string_view trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

// Accepts digits only, so "1.5" and "-3" give nothing. "120" builds up as 1, 12, 120.
std::optional<double> deltaSeconds(std::string_view text) {
    if (text.empty()) return std::nullopt;
    double value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        // Capping at every digit keeps a very long number from growing to infinity.
        value = std::min(kHuge, value * 10 + (c - '0'));
    }
    return value;
}

}  // namespace

std::optional<double> seconds(std::string_view value, std::optional<std::string_view> date) {
    value = trimmed(value);
    if (auto delta = deltaSeconds(value)) return delta;
    if (!date) return std::nullopt;
    const auto at = ToviPlatform::Dates::parseHTTPDate(value);
    const auto sent = ToviPlatform::Dates::parseHTTPDate(trimmed(*date));
    // Equal dates pass and give a wait of 0.
    if (!at || !sent || *at < *sent) return std::nullopt;
    return std::min(kHuge, at->secondsSince(*sent));
}

}  // namespace ToviModels::RetryAfter
