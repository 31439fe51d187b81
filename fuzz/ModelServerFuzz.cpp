// libFuzzer target: the tunnel end's model list (server bytes) and the
// server-hours memory as found in the settings. The list check never throws;
// a memory that reads holds finite dates and writes a form that reads back
// with the same dates present and the same reason.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "ToviKit/ModelServer/TunnelEligibility.h"
#include "ToviKit/ServerHours/ServerHoursMemory.h"
#include "ToviPlatform/Data/JsonCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const bool named = ToviKit::TamarinTunnel::matches(text);
    if (named && text.find(ToviKit::TamarinTunnel::modelID) == std::string_view::npos &&
        text.find('\\') == std::string_view::npos)
        std::abort();
    if (const auto json = ToviPlatform::JsonCoding::parse(text)) {
        try {
            const auto memory = ToviKit::ServerHoursMemory::fromJson(*json);
            const auto back = ToviKit::ServerHoursMemory::fromJson(memory.toJson());
            for (const auto& [a, b] :
                 {std::pair{memory.onceStart, back.onceStart}, std::pair{memory.onceEnd, back.onceEnd},
                  std::pair{memory.pausedUntil, back.pausedUntil}}) {
                if (a.has_value() != b.has_value()) std::abort();
                if (a && !std::isfinite(a->secondsSince1970)) std::abort();
            }
            if (back.pausedReason != memory.pausedReason) std::abort();
        } catch (const ToviPlatform::JsonDecodeError&) {}
    }
    return 0;
}
