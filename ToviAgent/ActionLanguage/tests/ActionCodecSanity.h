#pragma once
// What every batch reading must give, whatever the input: at least one
// result, issues with a number in range and a finished UTF-8 sentence no
// longer than a few kilobytes beyond what the model wrote (a word is quoted
// back as written), and actions that write back as text. Shared by the tests
// and the fuzz target; returns the first problem, or nothing.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ToviAgent/ActionLanguage/ActionCodec.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviAgent::CodecSanity {

inline constexpr std::size_t maxMessageBytes = 4096;  // beyond the input's own length

inline bool startsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

inline std::optional<std::string> problem(std::string_view input, const std::vector<NotedResult>& results,
                                          const ToviCore::Observation* observation) {
    if (results.empty()) return "no results";
    for (const auto& noted : results) {
        if (const auto* issue = issueOf(noted.result)) {
            const std::string& m = issue->message;
            if (issue->index < 1 || static_cast<std::size_t>(issue->index) > results.size()) {
                return "issue number out of range: " + std::to_string(issue->index);
            }
            if (m.empty() || m.size() > maxMessageBytes + input.size())
                return "issue message of " + std::to_string(m.size()) + " bytes";
            if (!ToviPlatform::Text::isValidUTF8(m)) return "issue message is not UTF-8";
            if (!startsWith(m, "Action ") && !startsWith(m, "No actions given.") &&
                !startsWith(m, "The arguments are not valid JSON.") && !startsWith(m, "The actions list is empty.")) {
                return "unexpected issue: " + m;
            }
            if (issue->person && issue->person->empty()) return "empty person text";
            continue;
        }
        const auto& action = *actionOf(noted.result);
        const std::string brief = ActionCodec::brief(action, observation);
        const std::string full = ActionCodec::describe(action, observation, true);
        const std::string failure = ActionCodec::personFailure(action, observation);
        if (brief.empty() || full.empty()) return "an action without text: " + action.name();
        if (!startsWith(failure, "I could not ") && failure != "That did not work.") return "person text: " + failure;
    }
    return std::nullopt;
}

}  // namespace ToviAgent::CodecSanity
