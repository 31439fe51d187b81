#pragma once
// The platform JSON parser and encoder (nlohmann/json). Objects keep their
// keys sorted, so every encoding is in sorted-key order.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "ToviPlatform/Data/Dates.h"

namespace ToviPlatform {

using Json = nlohmann::json;

class JsonDecodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace JsonCoding {

// Parses any JSON text, top-level scalars included. Nothing for bad input
// (malformed text, ill-formed UTF-8, trailing garbage, nesting deeper than 512).
[[nodiscard]] std::optional<Json> parse(std::string_view text);
// Compact encoding, sorted keys, no spaces; ill-formed UTF-8 in strings is
// replaced by U+FFFD rather than throwing.
[[nodiscard]] std::string encode(const Json& value);
// Indented by two spaces, sorted keys (for files a person may read).
[[nodiscard]] std::string encodePretty(const Json& value);

// Dates are ISO 8601 text in UTC with whole seconds ("2026-01-02T03:04:05Z").
[[nodiscard]] Json encodeDate(Date date);
Date decodeDate(const Json& value);  // throws JsonDecodeError
// Dates in the platform encoder's default form: a number of seconds since
// 2001-01-01T00:00:00Z, fractions kept, so a date reads back equal to itself;
// a number beyond the finite dates does not read.
[[nodiscard]] Json encodeReferenceDate(Date date);
Date requireReferenceDate(const Json& object, std::string_view key);
[[nodiscard]] std::optional<Date> optionalReferenceDate(const Json& object, std::string_view key);

// Typed readers of one object member. "require" throws JsonDecodeError
// naming the key when it is absent or of the wrong type; "optional" returns
// nothing when the key is absent or null and throws on a wrong type.
// Integers and doubles are kept apart: requireInt refuses 1.5, requireDouble
// accepts 2 as 2.0.
const Json& requireObject(const Json& value, std::string_view what = "value");
[[nodiscard]] std::string requireString(const Json& object, std::string_view key);
std::int64_t requireInt(const Json& object, std::string_view key);
[[nodiscard]] double requireDouble(const Json& object, std::string_view key);
bool requireBool(const Json& object, std::string_view key);
Date requireDate(const Json& object, std::string_view key);
const Json& requireMember(const Json& object, std::string_view key);
[[nodiscard]] std::optional<std::string> optionalString(const Json& object, std::string_view key);
std::optional<std::int64_t> optionalInt(const Json& object, std::string_view key);
[[nodiscard]] std::optional<double> optionalDouble(const Json& object, std::string_view key);
std::optional<bool> optionalBool(const Json& object, std::string_view key);
[[nodiscard]] std::optional<Date> optionalDate(const Json& object, std::string_view key);
const Json* optionalMember(const Json& object, std::string_view key);

// Writes key only when the optional holds a value (optional keys absent).
template <class T>
void setOptional(Json& object, const std::string& key, const std::optional<T>& value) {
    if (value) object[key] = *value;
}
inline void setOptionalDate(Json& object, const std::string& key, const std::optional<Date>& value) {
    if (value) object[key] = encodeDate(*value);
}
inline void setOptionalReferenceDate(Json& object, const std::string& key, const std::optional<Date>& value) {
    if (value) object[key] = encodeReferenceDate(*value);
}

// Enum cases with payloads, encoded {"case": {"_0": payload}} and cases
// without payloads {"case": {}}.
[[nodiscard]] Json enumCase(std::string_view caseName);
Json enumCase(std::string_view caseName, Json payload0);
// The single case name of such an object; throws JsonDecodeError otherwise.
[[nodiscard]] std::string enumCaseName(const Json& value);
// The payload object of the case (the {"_0": …} part).
const Json& enumPayload(const Json& value);

}  // namespace JsonCoding
}  // namespace ToviPlatform
