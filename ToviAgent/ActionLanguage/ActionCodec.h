#pragma once
// The action language: reads the model's action batches into checked actions
// or worded issues, and writes actions back as text.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ToviAgent/ActionLanguage/Fields.h"
#include "ToviAgent/ActionLanguage/Places.h"
#include "ToviAgent/ActionLanguage/Readers.h"
#include "ToviAgent/ActionLanguage/Shared.h"
#include "ToviAgent/ActionLanguage/Verbs.h"
#include "ToviAgent/ActionLanguage/LiveOptions.h"
#include "ToviAgent/ActionLanguage/ParseIssue.h"
#include "ToviCore/Actions/Action.h"
#include "ToviCore/Screen/Observation.h"

namespace ToviAgent::ActionCodec {

// --- Reading -----------------------------------------------------------------

// The whole argument text of a tool call (or one streamed action wrapped as
// {"actions":[…]}), read against the look; one result per action, in order.
[[nodiscard]] std::vector<NotedResult> parseNoted(std::string_view text, const std::optional<std::string>& toolName,
                                                  const ToviCore::Observation* observation);
[[nodiscard]] std::vector<ParseResult> parse(std::string_view text,
                                             const std::optional<std::string>& toolName = std::nullopt);
std::vector<ParseResult> parse(std::string_view text, const ToviCore::Observation* observation);

// One action object, its 1-based number, the verb the tool name implies.
[[nodiscard]] std::vector<ParseResult> parseOne(const Json& object, std::int64_t index,
                                                const std::optional<Verb>& implied, Box& box);

// --- Writing -----------------------------------------------------------------

// Short text in the model's vocabulary ('click [12] "Save"').
[[nodiscard]] std::string brief(const ToviCore::Action& action, const ToviCore::Observation* observation = nullptr);
// Full English text for people and records; `redact` hides what was typed,
// said, run and where links lead.
[[nodiscard]] std::string describe(const ToviCore::Action& action, const ToviCore::Observation* observation = nullptr,
                                   bool redact = false);
// "I could not …." for the person.
[[nodiscard]] std::string personFailure(const ToviCore::Action& action,
                                        const ToviCore::Observation* observation = nullptr);

[[nodiscard]] std::string targetName(const ToviCore::Target& target, const ToviCore::Observation* observation);
std::string areaText(const ToviCore::CaptureArea& area, const ToviCore::Observation* observation, bool human);
[[nodiscard]] std::string prettyCombo(std::string_view combo);
std::string holdTime(std::int64_t ms);
[[nodiscard]] std::string redactTarget(std::string_view text);
std::optional<ToviCore::Point> shapeCentre(const std::vector<ToviCore::Target>& points);
[[nodiscard]] bool typesIntoSecure(const std::optional<ToviCore::Target>& into,
                                   const ToviCore::Observation* observation);

}  // namespace ToviAgent::ActionCodec
