/*
 * Turns a preferences dictionary into JSON text and back, keeping each value's type by wrapping it
 * in a one-member object. Writing goes through typed and reading through untyped, both recursing
 * into arrays and dictionaries. The two directions treat trouble differently: one value that
 * cannot be written makes the whole encoding fail, while one that cannot be read costs only its
 * own top-level key.
 */
#include "ToviPlatform/Linux/PreferencesFile.h"

#include <cmath>
#include <limits>

#include "ToviPlatform/Data/Crypto.h"

namespace ToviPlatform::Linux {

namespace {

// Depth counts from 0 at a key's own value, so a value inside 64 arrays or dictionaries is still
// read and one inside 65 is not. The limit bounds the recursion on nested input.
constexpr int kMaxDepth = 64;

std::optional<Json> typed(const PlistValue& value) {
    return std::visit(
        [](const auto& v) -> std::optional<Json> {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::string>) {
                // A braced list of pairs that begin with a string becomes a JSON object, so this
                // is {"string": v} and not an array.
                return Json{{"string", v}};
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
                return Json{{"integer", v}};
            } else if constexpr (std::is_same_v<T, double>) {
                if (!std::isfinite(v)) return std::nullopt;
                return Json{{"real", v}};
            } else if constexpr (std::is_same_v<T, bool>) {
                return Json{{"bool", v}};
            } else if constexpr (std::is_same_v<T, PlistData>) {
                return Json{{"data", Crypto::base64Encode(v.bytes)}};
            } else if constexpr (std::is_same_v<T, Date>) {
                if (!std::isfinite(v.secondsSince1970)) return std::nullopt;
                return Json{{"date", v.secondsSince1970}};
            } else if constexpr (std::is_same_v<T, PlistArray>) {
                Json items = Json::array();
                for (const auto& item : v) {
                    auto json = typed(item);
                    // One item that cannot be written fails the whole array, and through the
                    // callers the whole file, rather than leaving a gap that would shift the later
                    // items.
                    if (!json) return std::nullopt;
                    items.push_back(std::move(*json));
                }
                return Json{{"array", std::move(items)}};
            } else {
                Json entries = Json::object();
                for (const auto& [key, item] : v) {
                    auto json = typed(item);
                    if (!json) return std::nullopt;
                    entries[key] = std::move(*json);
                }
                return Json{{"dict", std::move(entries)}};
            }
        },
        value.value);
}

std::optional<PlistValue> untyped(const Json& json, int depth) {
    // Exactly one member is required, so both {} and {"integer": 5, "real": 5} are refused.
    if (depth > kMaxDepth || !json.is_object() || json.size() != 1) return std::nullopt;
    const auto only = json.begin();
    const std::string& type = only.key();
    const Json& payload = only.value();
    if (type == "string" && payload.is_string()) return PlistValue(payload.get<std::string>());
    if (type == "integer" && payload.is_number_integer()) {
        // The parser keeps non-negative integers as unsigned, so one above 9223372036854775807 has
        // to be refused here; the conversion below would turn it into a negative number.
        if (payload.is_number_unsigned() &&
            payload.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return PlistValue(payload.get<std::int64_t>());
    }
    // Whole numbers are accepted too: {"real": 2} reads as 2.0, and the tag, not the way the
    // number is written, decides the type.
    if (type == "real" && payload.is_number()) return PlistValue(payload.get<double>());
    if (type == "bool" && payload.is_boolean()) return PlistValue(payload.get<bool>());
    if (type == "data" && payload.is_string()) {
        auto bytes = Crypto::base64Decode(payload.get_ref<const std::string&>());
        if (!bytes) return std::nullopt;
        return PlistValue(PlistData{std::move(*bytes)});
    }
    if (type == "date" && payload.is_number()) return PlistValue(Date{payload.get<double>()});
    if (type == "array" && payload.is_array()) {
        PlistArray items;
        items.reserve(payload.size());
        for (const auto& item : payload) {
            auto value = untyped(item, depth + 1);
            // An unreadable item gives up the whole array, so a list is never returned shortened.
            if (!value) return std::nullopt;
            items.push_back(std::move(*value));
        }
        return PlistValue(std::move(items));
    }
    if (type == "dict" && payload.is_object()) {
        PlistDict entries;
        for (const auto& [key, item] : payload.items()) {
            auto value = untyped(item, depth + 1);
            if (!value) return std::nullopt;
            entries.emplace(key, std::move(*value));
        }
        return PlistValue(std::move(entries));
    }
    // Reached by an unknown type name and by a known one whose payload has the wrong JSON type,
    // such as {"bool": 1}.
    return std::nullopt;
}

}  // namespace

std::optional<std::string> encodePreferencesFile(const PlistDict& values) {
    Json out = Json::object();
    for (const auto& [key, value] : values) {
        auto json = typed(value);
        // Failing before any text is made means the caller gets no partial file.
        if (!json) return std::nullopt;
        out[key] = std::move(*json);
    }
    return JsonCoding::encodePretty(out) + "\n";
}

std::optional<PreferencesFileContents> decodePreferencesFile(std::string_view text) {
    auto json = JsonCoding::parse(text);
    if (!json || !json->is_object()) return std::nullopt;
    PreferencesFileContents contents;
    for (const auto& [key, item] : json->items()) {
        // For {"a": {"integer": 5}, "b": 5}, a is kept as 5 and b, which has no type wrapper,
        // raises dropped to 1. A fault deep inside a dictionary also counts once, for its
        // top-level key.
        if (auto value = untyped(item, 0)) {
            contents.values.emplace(key, std::move(*value));
        } else {
            ++contents.dropped;
        }
    }
    return contents;
}

}  // namespace ToviPlatform::Linux
