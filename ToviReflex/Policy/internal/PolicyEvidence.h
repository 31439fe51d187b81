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
