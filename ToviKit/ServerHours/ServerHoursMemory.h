#pragma once
// What the server-hours schedule remembers across launches: a one-time
// window it has used and a pause.
#include <optional>
#include <string>

#include "ToviPlatform/Data/Dates.h"
#include "ToviPlatform/Data/JsonCodec.h"

namespace ToviKit {

struct ServerHoursMemory {
    std::optional<ToviPlatform::Date> onceStart;
    std::optional<ToviPlatform::Date> onceEnd;
    std::optional<ToviPlatform::Date> pausedUntil;
    std::string pausedReason;  // empty when the person skipped the window

    bool operator==(const ServerHoursMemory&) const = default;

    // Dates as numbers of seconds since 1 January 2001 00:00:00 UTC, each
    // only when present; "pausedReason" always.
    [[nodiscard]] ToviPlatform::Json toJson() const;
    // Dates may be missing or null; "pausedReason" must be a string; other
    // keys are ignored. Throws ToviPlatform::JsonDecodeError.
    static ServerHoursMemory fromJson(const ToviPlatform::Json& json);
};

}  // namespace ToviKit
