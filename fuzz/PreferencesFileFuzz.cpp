// libFuzzer target: the preferences file of a domain, as another program or
// a damaged disk may leave it. What reads back is written in a form that
// reads back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ToviKit/Settings/ToviSettings.h"
#include "ToviPlatform/Linux/PreferencesFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto contents = ToviPlatform::Linux::decodePreferencesFile(text);
    if (!contents) return 0;
    if (auto written = ToviPlatform::Linux::encodePreferencesFile(contents->values)) {
        auto again = ToviPlatform::Linux::decodePreferencesFile(*written);
        if (!again || again->dropped != 0 || again->values != contents->values) std::abort();
    }
    // The settings read whatever the file held without failing.
    const auto settings = ToviKit::ToviSettings::fromDictionary(contents->values);
    if (ToviKit::ToviSettings::fromDictionary(settings.dictionary()) != settings) std::abort();
    return 0;
}
