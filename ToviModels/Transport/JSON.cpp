/*
 * Converts the tree that the platform parser builds into this module's own variant-based value,
 * reads that value through typed accessors, and writes, hashes and compares it. Text enters
 * through parse, which hands the parsed tree to the recursive convert; a refusal at any depth
 * discards the whole result. Accessors report a wrong type or missing member with nullopt or
 * nullptr, so lookups can be tested step by step. Output goes through write, which appends to one
 * string shared by the whole recursion. Hashing and equality follow the same rules of kind and
 * Unicode normalization, and must be changed together.
 */
#include "ToviModels/Transport/JSON.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>

#include <nlohmann/json.hpp>

#include "ToviPlatform/Data/JsonCodec.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviModels {

namespace {

// Deeper trees are refused rather than converted recursively.
constexpr int kMaxDepth = 512;

// Copies one node and, by recursion, its children. The root has depth 0, so 513 nested arrays
// still convert and a 514th makes the innermost call return nullopt, which every caller passes up.
// No partly converted tree ever gets out.
std::optional<JSON> convert(const nlohmann::json& node, int depth) {
    if (depth > kMaxDepth) return std::nullopt;
    switch (node.type()) {
        case nlohmann::json::value_t::null:
            return JSON();
        case nlohmann::json::value_t::boolean:
            return JSON(node.get<bool>());
        case nlohmann::json::value_t::number_float:
            return JSON(node.get<double>());
        case nlohmann::json::value_t::number_integer:
            return JSON(static_cast<long long>(node.get<std::int64_t>()));
        case nlohmann::json::value_t::number_unsigned: {
            auto u = node.get<std::uint64_t>();
            // Up to 9223372036854775807 the value stays an exact integer. One more,
            // 9223372036854775808, becomes a double and may lose its low digits.
            if (u <= static_cast<std::uint64_t>(INT64_MAX)) return JSON(static_cast<long long>(u));
            return JSON(static_cast<double>(u));  // too large for 64 bits
        }
        case nlohmann::json::value_t::string:
            return JSON(node.get_ref<const std::string&>());
        case nlohmann::json::value_t::array: {
            JSON::Array out;
            out.reserve(node.size());
            for (const auto& element : node) {
                auto converted = convert(element, depth + 1);
                if (!converted) return std::nullopt;
                out.push_back(std::move(*converted));
            }
            return JSON(std::move(out));
        }
        case nlohmann::json::value_t::object: {
            JSON::Object out;
            for (auto it = node.begin(); it != node.end(); ++it) {
                auto converted = convert(it.value(), depth + 1);
                if (!converted) return std::nullopt;
                out.emplace(it.key(), std::move(*converted));
            }
            return JSON(std::move(out));
        }
        // Binary and discarded nodes have no counterpart among the cases here, so they refuse the
        // whole tree.
        default:
            return std::nullopt;
    }
}

// The finiteness test is needed because infinity equals its own rounding and would otherwise count
// as whole.
bool isWhole(double d) { return std::isfinite(d) && std::nearbyint(d) == d; }

void hashCombine(std::size_t& seed, std::size_t v) { seed ^= v + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); }

void appendHex4(unsigned v, std::string& out) {
    static const char* digits = "0123456789abcdef";
    out += "\\u";
    out += digits[(v >> 12) & 0xF];
    out += digits[(v >> 8) & 0xF];
    out += digits[(v >> 4) & 0xF];
    out += digits[v & 0xF];
}

}  // namespace

JSON JSON::object(std::vector<std::pair<std::string, JSON>> members) {
    Object out;
    // insert_or_assign lets a later duplicate replace the earlier value; emplace would keep the
    // first one.
    for (auto& [key, value] : members) out.insert_or_assign(std::move(key), std::move(value));
    return JSON(std::move(out));
}

JSON JSON::object(std::initializer_list<std::pair<std::string, JSON>> members) {
    Object out;
    // Elements of an initializer list are const, so keys and values are copied here, not moved as
    // in the vector overload.
    for (const auto& [key, value] : members) out.insert_or_assign(key, value);
    return JSON(std::move(out));
}

// Gives nullopt both when the text does not parse and when convert refuses the tree, so a caller
// cannot tell the two apart.
std::optional<JSON> JSON::parse(std::string_view text) {
    auto tree = ToviPlatform::JsonCoding::parse(text);
    if (!tree) return std::nullopt;
    return convert(*tree, 0);
}

// Blank or unparsable text becomes an empty object. Text that parses is returned whatever its
// kind, so "[1]" gives an array and "5" an integer; a caller that needs an object must still check
// objectValue.
JSON JSON::arguments(std::string_view text) {
    std::string trimmed = ToviPlatform::Text::trimmed(text);
    if (trimmed.empty()) return JSON(Object{});
    if (auto parsed = parse(trimmed)) return std::move(*parsed);
    return JSON(Object{});
}

std::optional<bool> JSON::boolValue() const {
    if (auto* b = std::get_if<bool>(&value_)) return *b;
    return std::nullopt;
}

std::optional<std::int64_t> JSON::intValue() const {
    if (auto* i = std::get_if<std::int64_t>(&value_)) return *i;
    if (auto* d = std::get_if<double>(&value_)) {
        // 3.0 gives 3, while 3.5 and 1e16 give nothing. The bound lies below 2^53, where every
        // whole number has an exact double, and it keeps the cast well inside the 64-bit range.
        if (isWhole(*d) && std::fabs(*d) < 9e15) return static_cast<std::int64_t>(*d);
    }
    return std::nullopt;
}

std::optional<double> JSON::doubleValue() const {
    if (auto* d = std::get_if<double>(&value_)) return *d;
    // Integers of magnitude above 2^53 may be rounded to the nearest double.
    if (auto* i = std::get_if<std::int64_t>(&value_)) return static_cast<double>(*i);
    return std::nullopt;
}

const std::string* JSON::stringValue() const { return std::get_if<std::string>(&value_); }
const JSON::Array* JSON::arrayValue() const { return std::get_if<Array>(&value_); }
const JSON::Object* JSON::objectValue() const { return std::get_if<Object>(&value_); }

// The pointer refers into this value and is good only while the value lives and the member is not
// removed or replaced. A value that is not an object gives nullptr, just as a missing key does.
const JSON* JSON::operator[](std::string_view key) const {
    const Object* o = objectValue();
    if (!o) return nullptr;
    auto it = o->find(std::string(key));
    return it == o->end() ? nullptr : &it->second;
}

const JSON* JSON::operator[](std::size_t index) const {
    const Array* a = arrayValue();
    if (!a || index >= a->size()) return nullptr;
    return &(*a)[index];
}

const JSON* JSON::operator[](int index) const {
    // Rejected before the cast, which would turn -1 into the largest size_t.
    if (index < 0) return nullptr;
    return (*this)[static_cast<std::size_t>(index)];
}

std::string JSON::text() const {
    std::string out;
    write(out);
    return out;
}

void JSON::writeString(std::string_view text, std::string& out) {
    // Ill-formed UTF-8 (bytes read from a file or a program's output) is
    // written as U+FFFD, so the text stays valid JSON.
    std::string repaired;
    // The view may be pointed at repaired below, so repaired is declared outside the if and
    // outlives the loop that reads it.
    std::string_view s = text;
    if (!ToviPlatform::Text::isValidUTF8(text)) {
        repaired = ToviPlatform::Text::sanitizeUTF8(text);
        s = repaired;
    }
    out += '"';
    std::size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            switch (c) {
                case '\t':
                    out += "\\t";
                    break;
                case '\n':
                    out += "\\n";
                    break;
                case '\r':
                    out += "\\r";
                    break;
                case '"':
                    out += "\\\"";
                    break;
                case '\\':
                    out += "\\\\";
                    break;
                default:
                    // The remaining control characters have no short form here and must be
                    // escaped, since JSON forbids them raw inside a string. The byte 0x7F is
                    // allowed and passes unchanged.
                    if (c < 0x20)
                        appendHex4(c, out);
                    else
                        out += static_cast<char>(c);
            }
            ++i;
            continue;
        }
        // U+2028 and U+2029 are E2 80 A8 / E2 80 A9.
        if (c == 0xE2 && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
            (static_cast<unsigned char>(s[i + 2]) == 0xA8 || static_cast<unsigned char>(s[i + 2]) == 0xA9)) {
            // The three bytes are replaced by one escape, and the index skips all of them so that
            // no continuation byte is copied on its own.
            appendHex4(static_cast<unsigned char>(s[i + 2]) == 0xA8 ? 0x2028 : 0x2029, out);
            i += 3;
            continue;
        }
        // Other non-ASCII bytes are copied one at a time; the text is valid UTF-8 by now, so the
        // sequences stay whole.
        out += static_cast<char>(c);
        ++i;
    }
    out += '"';
}

void JSON::write(std::string& out) const {
    switch (kind()) {
        case Case::boolean:
            out += std::get<bool>(value_) ? "true" : "false";
            break;
        case Case::integer:
            out += std::to_string(std::get<std::int64_t>(value_));
            break;
        case Case::number: {
            double d = std::get<double>(value_);
            if (!std::isfinite(d)) {
                // JSON has no notation for infinity or NaN, so such a number reads back as null.
                out += "null";
            } else if (isWhole(d) && std::fabs(d) < 1e15) {
                // A whole double is written without a fraction or exponent: 3.0 becomes "3", which
                // parses back as an integer and no longer equals the original. At 1e15 and above
                // the branch below is used.
                out += std::to_string(static_cast<long long>(d));
            } else {
                char buffer[64];
                // Without a precision, to_chars gives the shortest text that reads back as the
                // same double, which fits easily in 64 characters.
                auto result = std::to_chars(buffer, buffer + sizeof buffer, d);
                out.append(buffer, result.ptr);
            }
            break;
        }
        case Case::string:
            writeString(std::get<std::string>(value_), out);
            break;
        case Case::array: {
            out += '[';
            bool first = true;
            for (const auto& element : std::get<Array>(value_)) {
                if (!first) out += ',';
                first = false;
                element.write(out);
            }
            out += ']';
            break;
        }
        case Case::object: {
            out += '{';
            bool first = true;
            for (const auto& [key, member] : std::get<Object>(value_)) {
                if (!first) out += ',';
                first = false;
                writeString(key, out);
                out += ':';
                member.write(out);
            }
            out += '}';
            break;
        }
        case Case::null:
            out += "null";
            break;
    }
}

// Each case first mixes in its own number, so that null, false and an empty array start from
// different seeds. Values that compare equal must hash alike, or hash containers would miss them.
std::size_t JSON::hash() const {
    std::size_t seed = 0;
    switch (kind()) {
        case Case::null:
            hashCombine(seed, 0);
            break;
        case Case::boolean:
            hashCombine(seed, 1);
            hashCombine(seed, std::get<bool>(value_) ? 1 : 0);
            break;
        case Case::integer:
            hashCombine(seed, 2);
            hashCombine(seed, std::hash<std::int64_t>{}(std::get<std::int64_t>(value_)));
            break;
        case Case::number: {
            hashCombine(seed, 3);
            double d = std::get<double>(value_);
            if (d == 0.0) d = 0.0;  // -0.0 hashes as 0.0
            std::uint64_t bits = 0;
            // Hashes the bit pattern. Zero is normalized first because == holds 0.0 and -0.0 equal
            // though their bits differ.
            std::memcpy(&bits, &d, sizeof bits);
            hashCombine(seed, std::hash<std::uint64_t>{}(bits));
            break;
        }
        case Case::string:
            hashCombine(seed, 4);
            // Normalized because equality accepts canonically equivalent spellings, such as a
            // composed é and an e followed by a combining accent.
            hashCombine(seed, std::hash<std::string>{}(ToviPlatform::Text::nfc(std::get<std::string>(value_))));
            break;
        case Case::array: {
            hashCombine(seed, 5);
            const auto& a = std::get<Array>(value_);
            hashCombine(seed, a.size());
            for (const auto& e : a) hashCombine(seed, e.hash());
            break;
        }
        case Case::object: {
            hashCombine(seed, 6);
            std::size_t combined = 0;  // order-independent
            for (const auto& [k, v] : std::get<Object>(value_)) {
                // Keys are hashed as raw bytes, matching the map comparison in operator==, which
                // does not normalize them.
                std::size_t pair = std::hash<std::string>{}(k);
                hashCombine(pair, v.hash());
                combined += pair;
            }
            hashCombine(seed, combined);
            break;
        }
    }
    return seed;
}

// Kinds must match first, so integer 1 and number 1.0 are unequal. NaN is unequal even to itself,
// and so is an array or object that contains it.
bool operator==(const JSON& a, const JSON& b) {
    if (a.kind() != b.kind()) return false;
    switch (a.kind()) {
        case JSON::Case::boolean:
            return *a.boolValue() == *b.boolValue();
        case JSON::Case::integer:
            return std::get<std::int64_t>(a.value_) == std::get<std::int64_t>(b.value_);
        case JSON::Case::number:
            return std::get<double>(a.value_) == std::get<double>(b.value_);
        case JSON::Case::string: {
            const auto& x = std::get<std::string>(a.value_);
            const auto& y = std::get<std::string>(b.value_);
            // The byte comparison comes first and spares identical strings the cost of
            // normalizing.
            return x == y || ToviPlatform::Text::nfc(x) == ToviPlatform::Text::nfc(y);
        }
        case JSON::Case::array:
            return std::get<JSON::Array>(a.value_) == std::get<JSON::Array>(b.value_);
        case JSON::Case::object:
            return std::get<JSON::Object>(a.value_) == std::get<JSON::Object>(b.value_);
        case JSON::Case::null:
            return true;
    }
    return false;
}

}  // namespace ToviModels
