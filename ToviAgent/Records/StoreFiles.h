#pragma once
// The ground every store stands on: the store folder, the one JSON form of
// all store files, the "store" log, and the loader that never lets a store
// write over a file it could not read.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "ToviCore/Runtime/Clock.h"
#include "ToviCore/Support/RawValue.h"
#include "ToviPlatform/Data/Dates.h"
#include "ToviPlatform/System/Files.h"
#include "ToviPlatform/Data/JsonCodec.h"
#include "ToviPlatform/System/Log.h"

namespace ToviAgent::StoreFiles {

using Path = ToviPlatform::Files::Path;

// Application Support plus "Tovi"; not created here.
Path defaultDirectory();
// Subsystem "Tovi", category "store".
const ToviPlatform::Logger& log();

// Sorted keys, no added whitespace, ISO 8601 dates (as the records write them).
[[nodiscard]] std::string encode(const ToviPlatform::Json& value);

template <class T>
struct Loaded {
    std::optional<T> value;
    std::optional<std::string> readOnly;  // why the store must not write its file
};

// Removes the temporary files that writes killed midway left beside `url`,
// then reads it and hands its parsed JSON to `decode` (which throws
// JsonDecodeError). A missing file gives nothing; one that cannot be read
// gives a read-only reason; one that does not decode is moved aside as
// "<name>.unreadable-<stamp>.json" (never replacing a file) and gives
// nothing, or a read-only reason when the move fails.
Loaded<ToviPlatform::Json> loadJson(const Path& url, const std::function<void(const ToviPlatform::Json&)>& decode,
                                    const ToviCore::WallClock& clock = ToviCore::systemTime().wall);

template <class T>
Loaded<T> load(const Path& url, const std::function<T(const ToviPlatform::Json&)>& decode,
               const ToviCore::WallClock& clock = ToviCore::systemTime().wall) {
    Loaded<T> out;
    auto raw = loadJson(
        url, [&](const ToviPlatform::Json& json) { out.value = decode(json); }, clock);
    out.readOnly = std::move(raw.readOnly);
    return out;
}

// Creates the folder (0700) with any missing parents when nothing is at its
// path; never throws.
void ensureDirectory(const Path& folder);

// Encodes `value` and writes it to `url` atomically (0600 from the moment
// the file exists, synced before it replaces the old one), creating the
// folder first and removing stale temporary files beside it. A value holding a NaN or an
// infinity is not written (JSON cannot carry it). A failure is logged under
// "store" and reported by false; it never throws.
bool writeJSON(const Path& url, const ToviPlatform::Json& value);

// "2025-03-04T05-06-07Z": the ISO 8601 UTC time with its colons as hyphens.
[[nodiscard]] std::string stamp(ToviPlatform::Date date);

// Stored records as tables of fields: one table of (key, member) pairs
// serves both writing a record and reading it back. Plain values are
// written as they are, dates as ISO 8601 text, raw-value enumerations by
// their word, lists item by item, maps keyed by text as objects and nested
// records by their own toJson and fromJson; an absent optional is left out,
// and a null reads as absent.
namespace Fields {

template <class R, class M>
struct Field {
    std::string_view key;
    M R::*member;
};

template <class R, class M>
constexpr Field<R, M> field(std::string_view key, M R::*member) {
    return {key, member};
}

namespace detail {

namespace JC = ToviPlatform::JsonCoding;
using ToviPlatform::Json;

template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};
template <class T>
struct IsTextMap : std::false_type {};
template <class T>
struct IsTextMap<std::map<std::string, T>> : std::true_type {};

template <class T>
Json put(const T& value) {
    if constexpr (std::is_same_v<T, ToviPlatform::Date>) {
        return JC::encodeDate(value);
    } else if constexpr (std::is_enum_v<T>) {
        return ToviCore::rawJson(value);
    } else if constexpr (IsVector<T>::value) {
        Json array = Json::array();
        for (const auto& item : value) array.push_back(put(item));
        return array;
    } else if constexpr (IsTextMap<T>::value) {
        Json object = Json::object();
        for (const auto& [name, item] : value) object[name] = put(item);
        return object;
    } else if constexpr (requires { value.toJson(); }) {
        return value.toJson();
    } else {
        return Json(value);
    }
}

template <class T>
void write(Json& object, std::string_view key, const T& value) {
    object[std::string(key)] = put(value);
}
template <class T>
void write(Json& object, std::string_view key, const std::optional<T>& value) {
    if (value) object[std::string(key)] = put(*value);
}

// The value of a member that is present and not null.
template <class T>
T take(const Json& json, std::string_view key) {
    if constexpr (std::is_same_v<T, ToviPlatform::Date>) {
        return JC::decodeDate(json);
    } else if constexpr (std::is_enum_v<T>) {
        return ToviCore::decodeRaw<T>(json, key);
    } else if constexpr (IsVector<T>::value) {
        if (!json.is_array()) throw ToviPlatform::JsonDecodeError("key \"" + std::string(key) + "\" is not an array");
        T out;
        out.reserve(json.size());
        for (const Json& item : json) out.push_back(take<typename T::value_type>(item, key));
        return out;
    } else if constexpr (IsTextMap<T>::value) {
        if (!json.is_object()) throw ToviPlatform::JsonDecodeError("key \"" + std::string(key) + "\" is not an object");
        T out;
        for (const auto& [name, item] : json.items()) out[name] = take<typename T::mapped_type>(item, key);
        return out;
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (!json.is_string())
            throw ToviPlatform::JsonDecodeError("key \"" + std::string(key) + "\" holds a non-string");
        return json.get<std::string>();
    } else {
        return T::fromJson(json);
    }
}

inline void read(const Json& o, std::string_view key, std::string& out) { out = JC::requireString(o, key); }
inline void read(const Json& o, std::string_view key, std::int64_t& out) { out = JC::requireInt(o, key); }
inline void read(const Json& o, std::string_view key, double& out) { out = JC::requireDouble(o, key); }
inline void read(const Json& o, std::string_view key, bool& out) { out = JC::requireBool(o, key); }
inline void read(const Json& o, std::string_view key, ToviPlatform::Date& out) { out = JC::requireDate(o, key); }
inline void read(const Json& o, std::string_view key, std::optional<std::string>& out) {
    out = JC::optionalString(o, key);
}
inline void read(const Json& o, std::string_view key, std::optional<std::int64_t>& out) {
    out = JC::optionalInt(o, key);
}
inline void read(const Json& o, std::string_view key, std::optional<double>& out) { out = JC::optionalDouble(o, key); }
inline void read(const Json& o, std::string_view key, std::optional<bool>& out) { out = JC::optionalBool(o, key); }
inline void read(const Json& o, std::string_view key, std::optional<ToviPlatform::Date>& out) {
    out = JC::optionalDate(o, key);
}
template <class T>
void read(const Json& o, std::string_view key, T& out) {
    out = take<T>(JC::requireMember(o, key), key);
}
template <class T>
void read(const Json& o, std::string_view key, std::optional<T>& out) {
    const Json* member = JC::optionalMember(o, key);
    if (!member || member->is_null())
        out.reset();
    else
        out = take<T>(*member, key);
}

}  // namespace detail

// A list of records as one JSON array, and back; reading throws
// ToviPlatform::JsonDecodeError naming `what` when the value is no array.
template <class T>
[[nodiscard]] ToviPlatform::Json encodeList(const std::vector<T>& records) {
    return detail::put(records);
}
template <class T>
[[nodiscard]] std::vector<T> decodeList(const ToviPlatform::Json& json, std::string_view what) {
    return detail::take<std::vector<T>>(json, what);
}

// The record as a JSON object of its fields.
template <class R, class... F>
[[nodiscard]] ToviPlatform::Json encode(const R& record, const std::tuple<F...>& fields) {
    ToviPlatform::Json object = ToviPlatform::Json::object();
    std::apply([&](const auto&... f) { (detail::write(object, f.key, record.*(f.member)), ...); }, fields);
    return object;
}

// Reads every field of the table in its order; throws
// ToviPlatform::JsonDecodeError naming `what` when the value is no object.
template <class R, class... F>
R decode(const ToviPlatform::Json& json, std::string_view what, const std::tuple<F...>& fields) {
    const ToviPlatform::Json& object = ToviPlatform::JsonCoding::requireObject(json, what);
    R record{};
    std::apply([&](const auto&... f) { (detail::read(object, f.key, record.*(f.member)), ...); }, fields);
    return record;
}

}  // namespace Fields

}  // namespace ToviAgent::StoreFiles
