#pragma once
// Whether a request belongs to the chart-drafting route: drafting into a
// chart the first look shows (the physician review's own test is with its
// recipes). Pure readings of the words and the look;
// the clinical runs themselves are not here.
#include <cstddef>
#include <optional>
#include <string_view>

#include "ToviAgent/Clinical/PhysicianReview.h"
#include "ToviCore/Screen/Observation.h"

namespace ToviAgent {

namespace ClinicalPlanning {
// The request asks for unsigned drafts of a chart note and a message, and
// the look shows a chart to write them into (text areas for both and a
// collapsible section, all read from the application).
[[nodiscard]] bool applies(std::string_view request, const ToviCore::Observation& observation);
}  // namespace ClinicalPlanning

}  // namespace ToviAgent
