#pragma once
// What the gate's readers take from the label rules.
#include <string>
#include <string_view>
#include <vector>

namespace ToviReflex::PolicyEvidence {

// Whether a group element with this label commits when pressed: it names an
// amount or a price, or an act of the label rules.
bool groupCommits(std::string_view label);
// The label with every money-amount span replaced by a space.
std::string withoutAmounts(std::string_view label);
// Whether the label rules read the words as deleting or destroying data.
bool namesDeletion(const std::vector<std::string>& words);

}  // namespace ToviReflex::PolicyEvidence
