#pragma once
// What one executed action of a task came to, as the step's callers read it:
// the result, whether it ran, the sentence for the model's next tool result,
// and the ways it can have been stopped, refused or declined.
#include <optional>
#include <string>
#include <utility>

#include "ToviAgent/Sight/LiveHost.h"
#include "ToviCore/Actions/ActionResult.h"

namespace ToviAgent {

struct StepOutcome {
    ToviCore::ActionResult result;
    bool ran = false;                 // it reached the actuator or an engine verb
    std::optional<std::string> note;  // for the model's next tool result
    bool stopped = false;             // the task was no longer live
    double userMS = 0;                // waiting for the person within the step
    bool refused = false;             // for what the screen showed
    std::optional<LiveOutcome> live;
    bool engineRefused = false;  // by the engine's own caps and checks
    struct Drop {
        std::string window;
        std::string key;
        bool operator==(const Drop&) const = default;
    };
    std::optional<Drop> drop;
    std::optional<std::string> picture;  // JPEG the step took
    bool declined = false;               // the person declined the confirmation

    bool operator==(const StepOutcome&) const = default;
};

}  // namespace ToviAgent
