#pragma once
// The file form of one preferences domain: a JSON object from each key to
// its value with the value's property-list type kept, as a one-member object
// naming the type:
//
//   {"string": "…"}  {"integer": 5}  {"real": 0.5}  {"bool": true}
//   {"data": "<Base64>"}  {"date": <seconds since 1970>}
//   {"array": [<typed>, …]}  {"dict": {"key": <typed>, …}}
#include <optional>
#include <string>
#include <string_view>

#include "ToviPlatform/Desktop/PropertyList.h"

namespace ToviPlatform::Linux {

// Nothing when a real or a date is not finite (JSON cannot carry it).
[[nodiscard]] std::optional<std::string> encodePreferencesFile(const PlistDict& values);

struct PreferencesFileContents {
    PlistDict values;
    std::size_t dropped = 0;  // entries whose value could not be read
};
// Nothing when the text is no JSON object; entries that are not a typed
// value are dropped and counted. Values nest at most 64 deep.
[[nodiscard]] std::optional<PreferencesFileContents> decodePreferencesFile(std::string_view text);

}  // namespace ToviPlatform::Linux
