#pragma once
// Property-list values: what preferences domains, window-list rows and
// bundle Info.plists hold. A value is a string, an integer, a real, a
// boolean, raw data, a date, an array or a dictionary with string keys.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ToviPlatform/Data/Dates.h"
#include "ToviPlatform/Data/JsonCodec.h"

namespace ToviPlatform {

struct PlistData {
    std::string bytes;
    bool operator==(const PlistData&) const = default;
};

struct PlistValue;
using PlistArray = std::vector<PlistValue>;
using PlistDict = std::map<std::string, PlistValue, std::less<>>;

struct PlistValue {
    using Storage = std::variant<std::string, std::int64_t, double, bool, PlistData, Date, PlistArray, PlistDict>;
    Storage value;

    PlistValue() : value(std::string()) {}
    PlistValue(std::string s) : value(std::move(s)) {}
    PlistValue(const char* s) : value(std::string(s)) {}
    PlistValue(std::int64_t i) : value(i) {}
    PlistValue(int i) : value(std::int64_t{i}) {}
    PlistValue(double d) : value(d) {}
    PlistValue(bool b) : value(b) {}
    PlistValue(PlistData d) : value(std::move(d)) {}
    PlistValue(Date d) : value(d) {}
    PlistValue(PlistArray a) : value(std::move(a)) {}
    PlistValue(PlistDict d) : value(std::move(d)) {}

    bool operator==(const PlistValue&) const = default;

    template <class T>
    [[nodiscard]] const T* as() const {
        return std::get_if<T>(&value);
    }
    [[nodiscard]] bool isNumber() const { return as<std::int64_t>() || as<double>(); }
    // An integer or a real, as a real; booleans are not numbers here.
    [[nodiscard]] std::optional<double> number() const;
    // The entry under `key` of a dictionary; absent for other values.
    [[nodiscard]] const PlistValue* find(std::string_view key) const;
};

// JSON form: strings, numbers, booleans, arrays and objects map directly;
// data is {"data": base64} and a date {"date": seconds since 1970}.
Json plistToJson(const PlistValue& value);
// Throws JsonDecodeError naming the place of a value it cannot take.
PlistValue plistFromJson(const Json& json, const std::string& place = "$");
// The value as plain JSON (strings, numbers, booleans, arrays, objects);
// nothing when it holds raw data, a date or a number that is not finite.
[[nodiscard]] std::optional<Json> plainJson(const PlistValue& value);

}  // namespace ToviPlatform
