#pragma once
// The per-batch box and the text rules shared by the action reader and writer.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "ToviCore/Screen/Observation.h"
#include "ToviPlatform/Data/JsonCodec.h"

namespace ToviAgent::ActionCodec {

using ToviPlatform::Json;

// Scratch shared by every check of one batch.
struct Box {
    const ToviCore::Observation* observation = nullptr;  // the look the batch is read against
    std::map<std::int64_t, std::string> notes;           // by action number; later notes replace earlier

    Box() = default;
    explicit Box(const ToviCore::Observation* look) : observation(look) {}
};

// Lower-cased, with every "_", "-", " " and "." removed.
[[nodiscard]] std::string normVerb(std::string_view s);
// Line breaks become spaces, double quotes single quotes; longer than n
// characters keeps n − 1 and "…".
[[nodiscard]] std::string clip(std::string_view s, std::int64_t n);
// The text of a scalar JSON value; none for objects, arrays and null.
[[nodiscard]] std::optional<std::string> stringify(const Json& value);
// Leading modifier glyphs spelled out: "⌘⇧4" gives "cmd+shift+4".
[[nodiscard]] std::string expandGlyphs(std::string_view s);

// A JSON number (not a boolean), or a string holding a whole floating
// literal; finite only.
[[nodiscard]] std::optional<double> number(const Json& value);
// A string as strtod reads it, whole, after trimming spaces and tabs; finite only.
[[nodiscard]] std::optional<double> parseDouble(std::string_view text, bool trim = true);
// Rounded half away from zero, held within ±1e9; 0 when not finite.
[[nodiscard]] std::int64_t clampInt(double x);
// "?" when not finite, integer digits when whole and below 1e15, else floatText.
[[nodiscard]] std::string fmt(double x);
// How the platform writes a 64-bit float: shortest round-trip digits, always
// with a decimal point or exponent ("100001.0", "1e+20", "2.5", "nan").
[[nodiscard]] std::string floatText(double x);
// Number of user-perceived characters.
[[nodiscard]] std::int64_t charCount(std::string_view s);

}  // namespace ToviAgent::ActionCodec
