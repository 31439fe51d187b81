/*
 * Turns JSON text into values and back, and reads members of a parsed object as typed C++ values.
 * Text passes a byte scan for depth and NUL before the library parses it; bad text gives an empty
 * optional, whereas a value of the wrong shape throws JsonDecodeError. The typed readers work in
 * two steps: presentMember looks the key up and treats null as absent, then a value helper checks
 * the type and names the key when it does not fit. The require and optional forms share those
 * helpers and differ in what an absent member does.
 */
#include "ToviPlatform/Data/JsonCodec.h"

#include <cmath>
#include <limits>

namespace ToviPlatform::JsonCoding {

namespace {

constexpr int kMaxDepth = 512;

// Nesting depth of the brackets outside strings, stopping early once it is
// too deep. Exact for well-formed text; anything else fails to parse anyway.
// A raw NUL byte is never valid JSON, and the parser would take it for the end.
bool preScanPasses(std::string_view text) {
    // May drop below zero on stray closing brackets. That is harmless here, since the parser
    // rejects such text afterwards.
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\0') return false;
        if (inString) {
            // Skips the escaped byte, so the quote in \" does not end the string and brackets
            // after it are still treated as text.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
            case '"':
                inString = true;
                break;
            case '[':
            case '{':
                // The 512th open bracket passes and the 513th stops the scan.
                if (++depth > kMaxDepth) return false;
                break;
            case ']':
            case '}':
                --depth;
                break;
            default:
                break;
        }
    }
    return true;
}

std::string quoted(std::string_view key) { return "\"" + std::string(key) + "\""; }

// Being noreturn lets intValue end in a call to it without a return statement.
[[noreturn]] void wrongType(std::string_view key, const char* expected) {
    throw JsonDecodeError("key " + quoted(key) + " is not " + expected);
}

// The library's find on a non-object just reports "not found", so without this check an array or a
// string would be reported as a missing key.
const Json& objectOf(const Json& object, std::string_view key) {
    if (!object.is_object()) throw JsonDecodeError("expected an object holding key " + quoted(key));
    return object;
}

// The member, or nullptr when absent or null.
const Json* presentMember(const Json& object, std::string_view key) {
    const Json& obj = objectOf(object, key);
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return nullptr;
    return &*it;
}

// A member that is null counts as missing here, because presentMember returns nullptr for it.
const Json& requiredMember(const Json& object, std::string_view key) {
    const Json* member = presentMember(object, key);
    if (!member) throw JsonDecodeError("missing key " + quoted(key));
    return *member;
}

std::string stringValue(const Json& v, std::string_view key) {
    if (!v.is_string()) wrongType(key, "a string");
    return v.get<std::string>();
}

std::int64_t intValue(const Json& v, std::string_view key) {
    // Must come before the is_number_integer test, which is also true for unsigned numbers. The
    // parser stores non-negative integers as unsigned, so 9223372036854775808 arrives here and is
    // refused instead of wrapping to a negative value.
    if (v.is_number_unsigned()) {
        auto u = v.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            wrongType(key, "an integer in range");
        return static_cast<std::int64_t>(u);
    }
    if (v.is_number_integer()) return v.get<std::int64_t>();
    if (v.is_number_float()) {
        // A double that is exactly a whole number in range reads as one.
        double d = v.get<double>();
        // The bounds are -2^63, included, and 2^63, excluded, since the largest int64 is 2^63 - 1.
        // Casting a double outside them would be undefined. 2.0 reads as 2, while 1.5 fails the
        // trunc test.
        if (std::isfinite(d) && std::trunc(d) == d && d >= -9223372036854775808.0 && d < 9223372036854775808.0)
            return static_cast<std::int64_t>(d);
    }
    wrongType(key, "an integer");
}

double doubleValue(const Json& v, std::string_view key) {
    if (!v.is_number()) wrongType(key, "a number");
    return v.get<double>();
}

bool boolValue(const Json& v, std::string_view key) {
    if (!v.is_boolean()) wrongType(key, "a boolean");
    return v.get<bool>();
}

Date dateValue(const Json& v, std::string_view key) {
    if (!v.is_string()) wrongType(key, "a date");
    // Fractions are off by default in parseISO8601, so "2026-01-02T03:04:05.5Z" is refused.
    auto date = Dates::parseISO8601(v.get_ref<const std::string&>());
    if (!date) wrongType(key, "an ISO 8601 date");
    return *date;
}

constexpr double referenceDate1970 = 978307200;  // 2001-01-01T00:00:00Z

}  // namespace

std::optional<Json> parse(std::string_view text) {
    // Runs first, so that too deep a text is turned away before the parser builds any values from
    // it.
    if (!preScanPasses(text)) return std::nullopt;
    try {
        // With exceptions off, a syntax error comes back as a discarded value. The catch below
        // covers what can still be thrown, such as a failed allocation.
        Json value = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
        if (value.is_discarded()) return std::nullopt;
        return value;
    } catch (...) {
        return std::nullopt;
    }
}

std::string encode(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::string encodePretty(const Json& value) { return value.dump(2, ' ', false, Json::error_handler_t::replace); }

Json encodeDate(Date date) { return Dates::iso8601(date); }

Date decodeDate(const Json& value) {
    if (!value.is_string()) throw JsonDecodeError("expected a date string");
    auto date = Dates::parseISO8601(value.get_ref<const std::string&>());
    if (!date) throw JsonDecodeError("not an ISO 8601 date: " + value.get<std::string>());
    return *date;
}

// The instant 978307200 encodes as 0, and earlier ones as negative numbers. A date that is not
// finite is dumped as null, which the readers below then take for an absent member.
Json encodeReferenceDate(Date date) { return date.secondsSince1970 - referenceDate1970; }
Date requireReferenceDate(const Json& object, std::string_view key) {
    const double seconds = requireDouble(object, key) + referenceDate1970;
    if (!std::isfinite(seconds)) wrongType(key, "a finite number");
    return Date{seconds};
}
// The lookup comes first so that null or absent gives nothing; a member that is present goes
// through the same type and finiteness checks as the required form.
std::optional<Date> optionalReferenceDate(const Json& object, std::string_view key) {
    if (!presentMember(object, key)) return std::nullopt;
    return requireReferenceDate(object, key);
}

const Json& requireObject(const Json& value, std::string_view what) {
    if (!value.is_object()) throw JsonDecodeError(std::string(what) + " is not an object");
    return value;
}

std::string requireString(const Json& object, std::string_view key) {
    return stringValue(requiredMember(object, key), key);
}
std::int64_t requireInt(const Json& object, std::string_view key) { return intValue(requiredMember(object, key), key); }
double requireDouble(const Json& object, std::string_view key) { return doubleValue(requiredMember(object, key), key); }
bool requireBool(const Json& object, std::string_view key) { return boolValue(requiredMember(object, key), key); }
Date requireDate(const Json& object, std::string_view key) { return dateValue(requiredMember(object, key), key); }

// Does its own lookup instead of using requiredMember, so a member that is null is returned as a
// null value and not reported missing. The reference points into object and is valid only as long
// as that member is.
const Json& requireMember(const Json& object, std::string_view key) {
    const Json& obj = objectOf(object, key);
    auto it = obj.find(key);
    if (it == obj.end()) throw JsonDecodeError("missing key " + quoted(key));
    return *it;
}

std::optional<std::string> optionalString(const Json& object, std::string_view key) {
    const Json* v = presentMember(object, key);
    if (!v) return std::nullopt;
    return stringValue(*v, key);
}
std::optional<std::int64_t> optionalInt(const Json& object, std::string_view key) {
    const Json* v = presentMember(object, key);
    if (!v) return std::nullopt;
    return intValue(*v, key);
}
std::optional<double> optionalDouble(const Json& object, std::string_view key) {
    const Json* v = presentMember(object, key);
    if (!v) return std::nullopt;
    return doubleValue(*v, key);
}
std::optional<bool> optionalBool(const Json& object, std::string_view key) {
    const Json* v = presentMember(object, key);
    if (!v) return std::nullopt;
    return boolValue(*v, key);
}
std::optional<Date> optionalDate(const Json& object, std::string_view key) {
    const Json* v = presentMember(object, key);
    if (!v) return std::nullopt;
    return dateValue(*v, key);
}
// The pointer refers to the member inside object, so the caller must keep object alive while using
// it.
const Json* optionalMember(const Json& object, std::string_view key) { return presentMember(object, key); }

Json enumCase(std::string_view caseName) {
    Json out = Json::object();
    out[std::string(caseName)] = Json::object();
    return out;
}

// enumCase("done", 3) gives {"done":{"_0":3}}.
Json enumCase(std::string_view caseName, Json payload0) {
    Json payload = Json::object();
    payload["_0"] = std::move(payload0);
    Json out = Json::object();
    out[std::string(caseName)] = std::move(payload);
    return out;
}

std::string enumCaseName(const Json& value) {
    // The size test precedes begin(), so an empty object is never dereferenced. {"a":{},"b":{}}
    // fails on size and {"a":1} on its payload.
    if (!value.is_object() || value.size() != 1 || !value.begin()->is_object())
        throw JsonDecodeError("expected an object with exactly one case");
    return value.begin().key();
}

const Json& enumPayload(const Json& value) {
    // Called for its check alone: it throws unless there is exactly one case holding an object,
    // which is what makes the dereference below valid. A case without a payload yields the empty
    // object.
    static_cast<void>(enumCaseName(value));
    return *value.begin();
}

}  // namespace ToviPlatform::JsonCoding
