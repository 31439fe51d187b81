#pragma once
// The fixed checks of chart drafting: whether a request and its first look
// belong to it, which empty draft fields the request's wording allows, the one
// action on one chart control a step may take, whether the model's two drafts
// are complete, and whether a patient-facing draft leaks what the request kept
// out. Pure functions of their arguments; refusals are Stop sentences.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ToviAgent/Steps/ChartExchange.h"
#include "ToviCore/Actions/Action.h"
#include "ToviCore/Screen/Observation.h"

namespace ToviAgent::ClinicalPlanning {

// Words that make a field label (or a request) a note's or a message's.
inline constexpr std::string_view noteFieldWords[] = {"note", "notes", "addendum", "summary", "report"};
inline constexpr std::string_view messageFieldWords[] = {"email", "handoff", "message", "letter", "handover"};
// Whether some of the words are in the list.
[[nodiscard]] bool meets(const std::vector<std::string>& words, std::span<const std::string_view> list);

// The request asks for unsigned drafts of a chart note and a message, and the look shows a chart to write
// them into (text areas for both and a collapsible section, all read from the application).
[[nodiscard]] bool applies(std::string_view request, const ToviCore::Observation& observation);
// The fields (ascending) the request's wording allows, in their order: all of them unless it names a patient
// email or a separate handoff.
[[nodiscard]] std::vector<std::string> eligibleFields(const std::vector<std::string>& fields, std::string_view request);
// With a text, typing it into the one empty draft area labelled `label`; without, a left click on the one
// closed section of that label. Throws Stop(controlChanged).
[[nodiscard]] ToviCore::Action action(const ToviCore::Observation& observation, const std::string& label,
                                      const std::optional<std::string>& text);
// Exactly two drafts for exactly the targets, each non-blank, at most 4000 bytes, with no control or format
// scalar but the line feed. Throws Stop(incompleteDrafts).
void validate(const Documents& documents, const std::vector<std::string>& targets);
// A patient-facing draft holds research wording, an identifier or the internal choice the request kept out.
[[nodiscard]] bool needsPrivacyReview(const Documents& documents, const Input& input);

inline constexpr const char* controlChanged = "The selected chart control changed. Check the active record.";
inline constexpr const char* incompleteDrafts = "The model did not return two complete drafts for the selected fields.";
inline constexpr std::size_t maxDraftBytes = 4000;

}  // namespace ToviAgent::ClinicalPlanning
