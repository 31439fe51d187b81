#pragma once
// Kinds of request that need know-how the general prompt does not carry,
// recognised from the request's words and the front app, each with one
// fixed guidance sentence.
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "ToviCore/Support/RawValue.h"

namespace ToviAgent::Prompt::DemoGuidance {

enum class Topic { camera, attach, rule, documents, lists };

[[nodiscard]] std::string rawValue(Topic topic);

// Lower-case names of text and code editors.
const std::unordered_set<std::string>& editors();

[[nodiscard]] std::vector<Topic> topics(std::string_view request, const std::optional<std::string>& frontApp);
std::vector<std::string> hints(std::string_view request, const std::optional<std::string>& frontApp);
const std::string& sentence(Topic topic);

}  // namespace ToviAgent::Prompt::DemoGuidance

namespace ToviCore {
template <>
std::optional<ToviAgent::Prompt::DemoGuidance::Topic> fromRaw<ToviAgent::Prompt::DemoGuidance::Topic>(
    std::string_view text);
template <>
const std::vector<ToviAgent::Prompt::DemoGuidance::Topic>& allCases<ToviAgent::Prompt::DemoGuidance::Topic>();
}  // namespace ToviCore
