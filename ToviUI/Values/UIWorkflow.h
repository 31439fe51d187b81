#pragma once
// Saved workflows and standing rules as the window lists them.
#include <optional>
#include <string>
#include <vector>

namespace ToviUI {

// One step of a workflow; `inputLabel` names the text it takes, if any.
// Workflows have no equality: every set of them is announced.
struct UIWorkflowStep {
    std::string summary;
    std::optional<std::string> inputLabel;
};

struct UIWorkflow {
    std::string id;
    std::string name;
    std::vector<UIWorkflowStep> steps;
};

// A standing rule in force; `paused` says why it is paused, if it is.
struct UIStandingRule {
    std::string id;
    std::string trigger;
    std::string when;
    std::string request;
    std::optional<std::string> paused;

    bool operator==(const UIStandingRule&) const = default;
};

}  // namespace ToviUI
