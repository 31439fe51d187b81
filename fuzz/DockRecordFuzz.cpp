// libFuzzer target: the Dock's "persistent-apps" record, written as the
// JSON form of a property list, through the tile reader, the name merge and
// the name match. Merged names are unique ignoring case and within the limit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "ToviAX/Dock/DockPrefs.h"
#include "ToviPlatform/Data/JsonCodec.h"
#include "ToviPlatform/Desktop/PropertyList.h"
#include "ToviPlatform/Text/Text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto json = ToviPlatform::JsonCoding::parse(text);
    if (!json) return 0;
    std::optional<ToviPlatform::PlistValue> record;
    try {
        record = ToviPlatform::plistFromJson(*json);
    } catch (const ToviPlatform::JsonDecodeError&) {
        return 0;  // not a property list
    }
    const auto kept = ToviAX::DockPrefs::parse(record);
    for (const auto& app : kept) {
        if (app.name.empty() || !ToviPlatform::Text::isValidUTF8(app.name)) std::abort();
    }
    const auto names = ToviAX::DockPrefs::merge(kept, kept, {}, 12);
    if (names.size() > 12) std::abort();
    std::set<std::string> seen;
    for (const auto& name : names)
        if (!seen.insert(ToviPlatform::Text::lowercased(name)).second) std::abort();
    for (const auto& app : kept)
        if (!ToviAX::DockPrefs::match(app.name, kept, {})) std::abort();
    return 0;
}
