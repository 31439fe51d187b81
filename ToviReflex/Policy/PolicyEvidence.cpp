/*
 * Answers questions about what a label commits to or deletes, by the shared rules for amounts,
 * prices and label words.
 */
#include "ToviReflex/Policy/internal/PolicyEvidence.h"

#include "ToviReflex/Evidence/LabelRules.h"
#include "ToviReflex/Policy/SafetyPolicy.h"

namespace ToviReflex::PolicyEvidence {

bool groupCommits(std::string_view label) {
    // An amount or price is enough by itself, before any words are read.
    if (LabelRules::amount().matches(label) || LabelRules::price().matches(label)) return true;
    const auto words = SafetyPolicy::labelWords(label);
    if (words.empty()) return false;
    // Only these exact two-word labels are let off; a longer one goes on to the table.
    if (words == std::vector<std::string>{"pay", "slip"} || words == std::vector<std::string>{"pay", "slips"})
        return false;
    return LabelRules::tableKind(words, true).has_value();
}

// The space keeps the words on either side of an amount from running together.
std::string withoutAmounts(std::string_view label) { return LabelRules::amountSpan().replace(label, " "); }

bool namesDeletion(const std::vector<std::string>& words) {
    // If no kind is found, the empty optional equals neither kind and the answer is false.
    const auto kind = LabelRules::tableKind(words, false);
    return kind == LabelKind::delete_ || kind == LabelKind::destructiveChange;
}

}  // namespace ToviReflex::PolicyEvidence
