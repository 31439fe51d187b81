// The companion host's lines: decoding, the dashboard rule and encoding
// what was read again, on any bytes, in linear time.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ToviKit/Companion/CompanionWire.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    if (const auto message = ToviKit::CompanionWire::decode(line)) {
        const std::string again = ToviKit::CompanionWire::encode(*message);
        if (ToviKit::CompanionWire::decode(std::string_view(again).substr(0, again.size() - 1)) != message)
            __builtin_trap();
        if (const auto url = message->find("url"); url != message->end())
            (void)ToviKit::CompanionWire::isDashboard(url->second);
    }
    (void)ToviKit::CompanionWire::isDashboard(line);
    return 0;
}
