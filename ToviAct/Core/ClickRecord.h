#pragma once
// The actuator's memory of its last click, which a repeat at the same place
// escalates from once the settler saw it have no visible effect.
#include <optional>
#include <string>
#include <string_view>

#include "ToviCore/Screen/ScreenGeometry.h"

namespace ToviAct {

// How a click reached the app.
enum class ClickRung { ax, pid, hid };

[[nodiscard]] constexpr std::string_view rawValue(ClickRung rung) {
    switch (rung) {
        case ClickRung::ax:
            return "ax";
        case ClickRung::pid:
            return "pid-events";
        case ClickRung::hid:
            return "hid-events";
    }
    return "ax";
}

struct ClickRecord {
    std::optional<std::string> key;  // the element's key, when one was pressed
    ToviCore::Point point;
    ClickRung rung = ClickRung::ax;
    double time = 0;  // seconds since the actuator started
    bool noEffect = false;

    bool operator==(const ClickRecord&) const = default;
};

}  // namespace ToviAct
