#pragma once
// The ways an app is brought forward. A scene's faults may refuse or delay
// each one on its own (AppFaults::refusedActivations, activationDelays),
// by the names below.
#include <cstdint>
#include <optional>
#include <string_view>

namespace ToviSim {

enum class ActivationWay : std::uint8_t {
    activate,         // "activate": the running application is asked to activate
    frontmost,        // "frontmost": its application element's AXFrontmost is set
    openApplication,  // "openApplication": the workspace opens its bundle (or a URL or file in it)
    openCommand,      // "openCommand": the open program, `open -a` (or a URL or file)
    appleScript,      // "appleScript": osascript's `tell application "…" to activate`
    dock,             // "dock": its Dock tile is pressed
};

[[nodiscard]] std::string_view activationWayName(ActivationWay way);
// The way of that name (none: no such way).
[[nodiscard]] std::optional<ActivationWay> activationWayNamed(std::string_view name);

}  // namespace ToviSim
