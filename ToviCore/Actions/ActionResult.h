#pragma once
// What one performed action came to.
#include <optional>
#include <string>

#include "ToviCore/Screen/Observation.h"
#include "ToviCore/Screen/ScreenGeometry.h"

namespace ToviCore {

struct ActionResult {
    bool ok = false;
    std::string via;      // "ax-press", "pid-events", "hid-events", …
    std::string message;  // one sentence for the model
    std::optional<std::string> output;
    std::optional<Point> point;  // where it acted, in global points
    double ms = 0;
    std::optional<AppInfo> app;
    std::optional<double> startedUptime;  // seconds

    bool operator==(const ActionResult&) const = default;

    static ActionResult success(std::string message, std::string via, std::optional<std::string> output = std::nullopt,
                                std::optional<Point> point = std::nullopt);
    static ActionResult failure(std::string message, std::string via);
};

}  // namespace ToviCore
