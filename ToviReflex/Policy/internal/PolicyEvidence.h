#pragma once
// What the gate's readers take from the request-evidence and routing readers.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ToviReflex::PolicyEvidence {

// The display name of a known web site with this (lower-case) host, or none.
std::optional<std::string> siteDisplayName(std::string_view host);

// Whether a group element with this label commits when pressed: it names an
// amount or a price, or an act of the label rules.
bool groupCommits(std::string_view label);

}  // namespace ToviReflex::PolicyEvidence

namespace ToviReflex::PolicyEvidence {

// The label with every money-amount span replaced by a space.
std::string withoutAmounts(std::string_view label);
// Whether the label rules read the words as deleting or destroying data (no
// reading available counts as deleting).
bool namesDeletion(const std::vector<std::string>& words);

}  // namespace ToviReflex::PolicyEvidence

#include "ToviCore/Actions/Action.h"
#include "ToviCore/Screen/Observation.h"
#include "ToviReflex/Policy/SafetyPolicy.h"

namespace ToviReflex::PolicyEvidence {

// The e-mail recipient checks.
bool recipientsNeedFreshLook(const ToviCore::Action& action, const ToviCore::Observation* observation);
bool recipientsNeedReview(const ToviCore::Observation* observation, const std::string& task);
SafetyPolicy::Judged recipientsReview();
std::optional<SafetyPolicy::Judged> recipientsEntering(std::string_view text, const ToviCore::UIElementInfo* field,
                                                       const std::string& task);
std::optional<SafetyPolicy::Judged> recipientsOpening(std::string_view text, const std::string& task);

// Whether the person's words name the app of a quit, hide or relaunch step.
bool appIsMeant(std::string_view app, std::string_view words, const std::optional<ToviCore::AppInfo>& front);

}  // namespace ToviReflex::PolicyEvidence
