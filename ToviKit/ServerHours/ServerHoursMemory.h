#pragma once
// What the server-hours driver remembers across launches: the window of a
// one-time schedule it has used, and a pause. Kept in the settings as the
// object {"onceStart", "onceEnd", "pausedUntil", "pausedReason"}.
#include <optional>
#include <string>

#include "ToviPlatform/Data/Dates.h"
#include "ToviPlatform/Data/JsonCodec.h"

namespace ToviKit {

struct ServerHoursMemory {
    std::optional<ToviPlatform::Date> onceStart;
    std::optional<ToviPlatform::Date> onceEnd;
    // No start is made before this instant.
    std::optional<ToviPlatform::Date> pausedUntil;
    // Shown with the paused state; empty when the person skipped the window.
    std::string pausedReason;

    bool operator==(const ServerHoursMemory&) const = default;

    // Dates as seconds since 2001-01-01T00:00:00Z, each written only when
    // present; "pausedReason" always.
    [[nodiscard]] ToviPlatform::Json toJson() const;
    // A date key may be missing or null; "pausedReason" must be a string.
    // Throws ToviPlatform::JsonDecodeError when the object cannot be read.
    static ServerHoursMemory fromJson(const ToviPlatform::Json& json);
};

}  // namespace ToviKit
