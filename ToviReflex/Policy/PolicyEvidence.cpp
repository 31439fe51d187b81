#include "ToviReflex/Policy/internal/PolicyEvidence.h"

namespace ToviReflex::PolicyEvidence {

std::optional<std::string> siteDisplayName(std::string_view) {
    return std::nullopt;
}

bool groupCommits(std::string_view) {
    return false;
}

}  // namespace ToviReflex::PolicyEvidence

namespace ToviReflex::PolicyEvidence {

std::string withoutAmounts(std::string_view label) {
    return std::string(label);
}

bool namesDeletion(const std::vector<std::string>&) {
    return true;
}

}  // namespace ToviReflex::PolicyEvidence
