#include "ToviReflex/Policy/internal/PolicyEvidence.h"

#include "ToviPlatform/Text/Text.h"
#include "ToviReflex/Evidence/LabelRules.h"
#include "ToviReflex/Policy/AppTarget.h"
#include "ToviReflex/Policy/SafetyPolicy.h"
#include "ToviReflex/Routing/AppNames.h"

namespace ToviReflex::PolicyEvidence {

std::optional<std::string> siteDisplayName(std::string_view host) {
    return Sites::displayName(host);
}

bool groupCommits(std::string_view label) {
    if (LabelRules::amount().matches(label) || LabelRules::price().matches(label)) return true;
    const auto words = SafetyPolicy::labelWords(label);
    if (words.empty()) return false;
    if (words == std::vector<std::string>{"pay", "slip"} || words == std::vector<std::string>{"pay", "slips"}) return false;
    return LabelRules::tableKind(words, true).has_value();
}

std::string withoutAmounts(std::string_view label) {
    return LabelRules::amountSpan().replace(label, " ");
}

bool namesDeletion(const std::vector<std::string>& words) {
    const auto kind = LabelRules::tableKind(words, false);
    return kind == LabelKind::delete_ || kind == LabelKind::destructiveChange;
}

}  // namespace ToviReflex::PolicyEvidence

namespace ToviReflex::PolicyEvidence {

// The recipient readers are not built yet. Until they are, a look is never
// asked for on their account, a send in mail asks the person to review the
// recipients, typing into a field is not judged as a recipient entry, and a
// mailto link is put to the person.

bool recipientsNeedFreshLook(const ToviCore::Action&, const ToviCore::Observation*) {
    return false;
}

bool recipientsNeedReview(const ToviCore::Observation* observation, const std::string&) {
    return SafetyPolicy::isMail(observation);
}

SafetyPolicy::Judged recipientsReview() {
    const std::string advice = "Ask for the correct recipient. Do not guess an email address.";
    return SafetyPolicy::Judged{
        ToviCore::GateVerdict::confirm({"Continue with the recipients shown in To, Cc and Bcc?",
                                        "At least one address or recipient field needs your review.", advice}),
        true, advice};
}

std::optional<SafetyPolicy::Judged> recipientsEntering(std::string_view, const ToviCore::UIElementInfo*, const std::string&) {
    return std::nullopt;
}

std::optional<SafetyPolicy::Judged> recipientsOpening(std::string_view text, const std::string&) {
    const std::string t = SafetyPolicy::normalizedOpenTarget(text);
    if (t.size() < 7 || ToviPlatform::Text::lowercased(t.substr(0, 7)) != "mailto:") return std::nullopt;
    return SafetyPolicy::Judged{
        ToviCore::GateVerdict::confirm({"Open this mailto link?",
                                        "I could not verify the recipient list. Enter the addresses manually.", std::nullopt}),
        true, std::nullopt};
}

}  // namespace ToviReflex::PolicyEvidence

namespace ToviReflex::PolicyEvidence {

bool appIsMeant(std::string_view app, std::string_view words, const std::optional<ToviCore::AppInfo>& front) {
    return AppTarget::isMeant(app, words, front);
}

}  // namespace ToviReflex::PolicyEvidence
