/*
 * Looks up the probability an answer lists for its chosen option.
 */
#include "ToviCore/Models/DecisionVocabulary.h"

namespace ToviCore {

std::optional<double> DecisionAnswer::choiceProbability() const {
    if (!choice) return std::nullopt;
    // find keeps a label without an entry distinct from one with probability 0.
    auto found = probabilities.find(*choice);
    if (found == probabilities.end()) return std::nullopt;
    return found->second;
}

}  // namespace ToviCore
