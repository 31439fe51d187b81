#pragma once
// Waking from sleep (the workspace's did-wake notification): a watch told
// each time the machine wakes, with how long it slept as far as the system
// can tell.
#include <functional>
#include <memory>
#include <string_view>

#include "ToviPlatform/Desktop/Watchers.h"

namespace ToviPlatform {

namespace WakeNotification {
inline constexpr std::string_view didWake = "NSWorkspaceDidWakeNotification";
}  // namespace WakeNotification

struct WakeEvent {
    // Seconds the machine slept (the continuous clock ran, uptime did not).
    double slept = 0;
    // When the wake was noticed, on the back-end's clock (the simulation's
    // Timebase; on Linux what SleepClocks::now reads).
    double at = 0;
    bool operator==(const WakeEvent&) const = default;
};

class WakeEvents {
public:
    virtual ~WakeEvents() = default;
    // Each wake from now on, on `runLoop`.
    [[nodiscard]] virtual std::shared_ptr<Watch> watch(RunLoop runLoop,
                                                       std::function<void(const WakeEvent&)> handler) = 0;
};

}  // namespace ToviPlatform
