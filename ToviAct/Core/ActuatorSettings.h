#pragma once
// The actuator's settings: how input reaches other apps, the own-window
// hooks of the live system, the apps it must not touch and the companion
// scope. A plain value, copied and replaced whole.
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ToviCore/Screen/ScreenGeometry.h"

namespace ToviAct {

// How pointer and key events reach other apps.
enum class InputStyle { reliable, background };

[[nodiscard]] constexpr std::string_view rawValue(InputStyle style) {
    return style == InputStyle::background ? "background" : "reliable";
}

struct ActuatorSettings {
    InputStyle style = InputStyle::reliable;
    bool restorePointer = true;     // put the real pointer back after acting with it
    double shellTimeout = 20;       // seconds
    double axInsertVerifyMS = 120;  // wait before reading back an accessibility insert
    // The frames of the program's own windows (global points); unset: none.
    std::function<std::vector<ToviCore::Rect>()> ownWindows;
    // Gets the program's own windows out of the way before real input.
    std::function<void()> clearOwnWindows;
    // Told once when an action has ended.
    std::function<void()> actionEnded;
    // Told where real input is about to happen.
    std::function<void(ToviCore::Point)> actingAt;
    // Apps the actuator must not act on (the person's kept-out apps).
    std::set<std::string> protectedBundleIDs;
    // While the companion mode is on: the one app it shares.
    std::optional<std::int32_t> companionPID;
    std::optional<std::string> pasteboardName;   // none: the general pasteboard
    std::optional<std::string> backupDirectory;  // none: the default folder
};

}  // namespace ToviAct
