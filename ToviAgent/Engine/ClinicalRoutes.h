#pragma once
// Whether a request belongs to one of the two clinical routes: a physician
// review (a prefixed request or one of a few fixed phrasings), or drafting
// into a chart the first look shows. Pure readings of the words and the look;
// the clinical runs themselves are not here.
#include <cstddef>
#include <optional>
#include <string_view>

#include "ToviCore/Screen/Observation.h"

namespace ToviAgent {

namespace PhysicianReview {
inline constexpr std::string_view prefix = "Physician review:";
// Begins with the prefix in any case (white space trimmed), or is a direct phrasing.
[[nodiscard]] bool handles(std::string_view request);
// Which of the fixed review phrasings the text is, by its words: 0 or 1; none for any other.
[[nodiscard]] std::optional<std::size_t> directRequest(std::string_view text);
}  // namespace PhysicianReview

namespace ClinicalPlanning {
// The request asks for unsigned drafts of a chart note and a message, and
// the look shows a chart to write them into (text areas for both and a
// collapsible section, all read from the application).
[[nodiscard]] bool applies(std::string_view request, const ToviCore::Observation& observation);
}  // namespace ClinicalPlanning

}  // namespace ToviAgent
