#pragma once
// Why one action of a batch cannot run, and the per-item result of reading.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "ToviCore/Actions/Action.h"

namespace ToviAgent {

struct ParseIssue {
    std::int64_t index = 1;             // 1-based number of the action object
    std::string message;                // for the model
    std::optional<std::string> person;  // for the person, rarely given

    bool operator==(const ParseIssue&) const = default;
};

// Success (an action) or failure (an issue).
using ParseResult = std::variant<ToviCore::Action, ParseIssue>;

inline const ToviCore::Action* actionOf(const ParseResult& r) { return std::get_if<ToviCore::Action>(&r); }
inline const ParseIssue* issueOf(const ParseResult& r) { return std::get_if<ParseIssue>(&r); }

// A reader's value, or the issue whose message the calling check passes on.
template <class T>
using Checked = std::variant<T, ParseIssue>;

// A result with the note the checks left about its action.
struct NotedResult {
    ParseResult result;
    std::optional<std::string> note;
    bool operator==(const NotedResult&) const = default;
};

}  // namespace ToviAgent
