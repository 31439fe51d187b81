#pragma once
// How an action is aimed, and the link from its aim to the listed elements:
// resolving named words, the note for a failed match, and carrying an
// action over to a newer look.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <variant>
#include <vector>

#include "ToviCore/Actions/Action.h"
#include "ToviCore/Screen/Observation.h"

namespace ToviAgent::Interaction {

struct Found {
    std::int64_t id = 0;
    bool operator==(const Found&) const = default;
};
struct Ambiguous {
    std::vector<std::int64_t> ids;
    bool operator==(const Ambiguous&) const = default;
};
struct Longer {
    std::vector<std::int64_t> ids;
    bool operator==(const Longer&) const = default;
};
struct Missing {
    bool operator==(const Missing&) const = default;
};
using Match = std::variant<Found, Ambiguous, Longer, Missing>;

const std::unordered_set<std::string_view>& actionable();
const std::unordered_set<std::string_view>& textEntry();
const std::unordered_set<std::string_view>& shiftingRoles();
const std::unordered_set<std::string_view>& carriedTextInputs();
const std::unordered_set<std::string>& terminalNames();
const std::unordered_set<std::string>& terminalBundles();

[[nodiscard]] std::string normalize(std::string_view text);
Match resolve(std::string_view label, const ToviCore::Observation& look, bool forTyping);
ToviCore::Action bind(const ToviCore::Action& action, std::int64_t id);
[[nodiscard]] std::string missNote(std::string_view label, const Match& match, const ToviCore::Observation* look);

[[nodiscard]] std::optional<std::string> namedLabel(const ToviCore::Action& action);
bool usesElementID(const ToviCore::Action& action);
[[nodiscard]] bool usesPoint(const ToviCore::Action& action);
bool usesWindowNumber(const ToviCore::Action& action);
[[nodiscard]] bool usesPosition(const ToviCore::Action& action);

[[nodiscard]] std::optional<ToviCore::Action> carryOver(const ToviCore::Action& action,
                                                        const ToviCore::Observation* from,
                                                        const ToviCore::Observation* to);
[[nodiscard]] std::optional<std::int64_t> sameElement(const ToviCore::UIElementInfo& element,
                                                      const ToviCore::Observation& from,
                                                      const ToviCore::Observation& to);
[[nodiscard]] bool isTerminal(const std::optional<ToviCore::AppInfo>& app);

}  // namespace ToviAgent::Interaction
