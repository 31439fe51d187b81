#pragma once
// The live forms of an action: a click each time something shows, a key
// each time a condition holds, and a timed watch.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ToviAgent/ActionLanguage/Fields.h"
#include "ToviAgent/ActionLanguage/Verbs.h"
#include "ToviAgent/ActionLanguage/ParseIssue.h"
#include "ToviCore/Actions/Action.h"

namespace ToviAgent::ActionCodec {

// The live action (or its issue) for a live object; none for any other.
[[nodiscard]] std::optional<std::vector<ParseResult>> parseLive(const Fields& fields, const Verb& verb,
                                                                std::int64_t index);
// "watch 4 s", "click each “…” (up to 5 in 15 s)"; none for other actions.
[[nodiscard]] std::optional<std::string> briefLive(const ToviCore::Action& action);
// Full text of an each or watch action; none for other actions.
[[nodiscard]] std::optional<std::string> describeLive(const ToviCore::Action& action, bool redact);

}  // namespace ToviAgent::ActionCodec
