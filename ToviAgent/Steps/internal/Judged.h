#pragma once
// What the step pipeline knows of a step once it is past the entry.
#include <cstdint>
#include <optional>
#include <string>

#include "ToviAgent/Steps/StepRunner.h"

namespace ToviAgent {

struct StepRunner::Judged {
    Look current;  // the task's look when the step began
    Look view;     // the look the step is judged on
    std::string summary;
    std::int64_t index = 1;
    std::string autonomy;
    std::optional<Effect> effect;
    std::optional<ToviCore::ScreenWindow> dropWindow;  // a drag onto a listed window
    std::optional<std::string> dropKey;
    std::optional<ToviCore::GateVerdict> verdict;
    std::string gateText;  // the task's request and the person's words when the step was judged
};

}  // namespace ToviAgent
