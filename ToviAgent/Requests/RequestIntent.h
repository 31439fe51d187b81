#pragma once
// Narrow readings of the person's request words.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ToviCore/Actions/Action.h"
#include "ToviCore/Screen/Observation.h"

namespace ToviAgent::RequestIntent {

// Lower-case words of letters and numbers; apostrophes are dropped inside a word ("don't" gives "dont").
[[nodiscard]] std::vector<std::string> words(std::string_view text);
// The words joined by single spaces, with a space before and after: containment is a run of whole words.
[[nodiscard]] std::string paddedWords(std::string_view text);
// Whether the request asks to be told something rather than for something to be done.
[[nodiscard]] bool asksForInformation(std::string_view request);

// The id of the text field the request names as the place to write.
[[nodiscard]] std::optional<std::int64_t> formTarget(std::string_view request,
                                                     const ToviCore::Observation& observation);
// A hint for a copy whose value and destination are both listed.
[[nodiscard]] std::optional<std::string> copyHint(std::string_view request, const ToviCore::Observation& observation);
// The request edits a named field ("rename the Title field to …").
[[nodiscard]] bool namedFieldEdit(std::string_view request);
// The action would close, or only read again, a page the request asked to see.
[[nodiscard]] bool reconsiderNavigation(const ToviCore::Action& action, std::string_view request,
                                        const ToviCore::Observation& observation);
// The type action without a form title the model put before dictated text.
[[nodiscard]] ToviCore::Action withoutFormTitle(const ToviCore::Action& action, std::string_view request,
                                                const ToviCore::Observation& observation);
[[nodiscard]] bool asksToSave(std::string_view request);
// The request says what to scroll to (a quoted heading, "until …", "the bottom").
[[nodiscard]] bool namesGoal(std::string_view request);

}  // namespace ToviAgent::RequestIntent
