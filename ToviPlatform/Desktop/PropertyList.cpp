/*
 * Moves property-list values to and from JSON, by recursion over the variant they are stored in.
 * One JSON form tags raw data and dates as one-key objects, and reading recognises those same
 * shapes to restore them. The plain form has no tags, so it gives up on a value that would need
 * one. Reading carries a path along, so that an error can name the value that caused it.
 */
#include "ToviPlatform/Desktop/PropertyList.h"

#include <cmath>

#include "ToviPlatform/Data/Crypto.h"

namespace ToviPlatform {

std::optional<double> PlistValue::number() const {
    // Integers beyond 2^53 in magnitude may be rounded by the conversion.
    if (auto i = as<std::int64_t>()) return static_cast<double>(*i);
    if (auto d = as<double>()) return *d;
    return std::nullopt;
}

// The pointer refers into this value's own dictionary, so it must not outlive the value or the
// entry.
const PlistValue* PlistValue::find(std::string_view key) const {
    auto dict = as<PlistDict>();
    if (!dict) return nullptr;
    auto it = dict->find(key);
    return it == dict->end() ? nullptr : &it->second;
}

Json plistToJson(const PlistValue& value) {
    return std::visit(
        [](const auto& v) -> Json {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, PlistData>) {
                return Json{{"data", Crypto::base64Encode(v.bytes)}};
            } else if constexpr (std::is_same_v<T, Date>) {
                return Json{{"date", v.secondsSince1970}};
            } else if constexpr (std::is_same_v<T, PlistArray>) {
                Json out = Json::array();
                for (const auto& item : v) out.push_back(plistToJson(item));
                return out;
            } else if constexpr (std::is_same_v<T, PlistDict>) {
                Json out = Json::object();
                for (const auto& [key, item] : v) out[key] = plistToJson(item);
                return out;
            } else {
                // Strings, integers, reals and booleans are left, which the JSON type takes as
                // they are.
                return Json(v);
            }
        },
        value.value);
}

namespace {

// Bounds the recursion, and with it the stack that nested input can use. The root is depth 0, so a
// value at depth 128 is still read and one at 129 throws.
constexpr int kMaxPlistDepth = 128;

PlistValue fromJson(const Json& json, const std::string& place, int depth) {
    if (depth > kMaxPlistDepth) throw JsonDecodeError(place + ": nested too deeply");
    switch (json.type()) {
        case Json::value_t::string:
            return PlistValue(json.get<std::string>());
        case Json::value_t::boolean:
            return PlistValue(json.get<bool>());
        case Json::value_t::number_integer:
            return PlistValue(json.get<std::int64_t>());
        // Parsed integers without a minus sign arrive as unsigned, so even 5 takes this case.
        // Above INT64_MAX the signed cast would change the value, so 9223372036854775808 becomes a
        // real, at a real's precision.
        case Json::value_t::number_unsigned: {
            auto u = json.get<std::uint64_t>();
            if (u > static_cast<std::uint64_t>(INT64_MAX)) return PlistValue(static_cast<double>(u));
            return PlistValue(static_cast<std::int64_t>(u));
        }
        case Json::value_t::number_float:
            return PlistValue(json.get<double>());
        case Json::value_t::array: {
            PlistArray out;
            size_t i = 0;
            // The third item of "apps" under the root is reported as "$.apps[2]".
            for (const auto& item : json)
                out.push_back(fromJson(item, place + "[" + std::to_string(i++) + "]", depth + 1));
            return PlistValue(std::move(out));
        }
        case Json::value_t::object: {
            // The single key and the string type are both required: {"data": 5}, or an object with
            // a second key, is read as an ordinary dictionary.
            if (json.size() == 1 && json.contains("data") && json["data"].is_string()) {
                auto bytes = Crypto::base64Decode(json["data"].get<std::string>());
                if (!bytes) throw JsonDecodeError(place + ".data: not Base64");
                return PlistValue(PlistData{*bytes});
            }
            // Any JSON number will do, so whole seconds written without a fraction are accepted.
            if (json.size() == 1 && json.contains("date") && json["date"].is_number()) {
                return PlistValue(Date{json["date"].get<double>()});
            }
            PlistDict out;
            for (const auto& [key, item] : json.items()) out.emplace(key, fromJson(item, place + "." + key, depth + 1));
            return PlistValue(std::move(out));
        }
        default:
            throw JsonDecodeError(place + ": null is not a property-list value");
    }
}

}  // namespace

PlistValue plistFromJson(const Json& json, const std::string& place) { return fromJson(json, place, 0); }

std::optional<Json> plainJson(const PlistValue& value) {
    return std::visit(
        [](const auto& v) -> std::optional<Json> {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, PlistData> || std::is_same_v<T, Date>) {
                return std::nullopt;
            } else if constexpr (std::is_same_v<T, double>) {
                // JSON has no notation for infinity or NaN.
                if (!std::isfinite(v)) return std::nullopt;
                return Json(v);
            } else if constexpr (std::is_same_v<T, PlistArray>) {
                Json out = Json::array();
                for (const auto& item : v) {
                    auto json = plainJson(item);
                    // One item that cannot be expressed fails the whole container, at any depth,
                    // so a caller never gets a partial copy.
                    if (!json) return std::nullopt;
                    out.push_back(std::move(*json));
                }
                return out;
            } else if constexpr (std::is_same_v<T, PlistDict>) {
                Json out = Json::object();
                for (const auto& [key, item] : v) {
                    auto json = plainJson(item);
                    if (!json) return std::nullopt;
                    out[key] = std::move(*json);
                }
                return out;
            } else {
                return Json(v);
            }
        },
        value.value);
}

}  // namespace ToviPlatform
