/*
 * Keeps a policy under its request's text until the task starts, then under the task's id until it
 * ends.
 */
#include "ToviKit/Coordinator/ConfirmPolicies.h"

#include <utility>

namespace ToviKit {

void ConfirmPolicies::choose(const std::string& text, std::string policy) { byText_[text] = std::move(policy); }

// The entry is removed once copied, so a later request with the same words does not inherit the
// policy.
void ConfirmPolicies::taskStarted(const std::string& text, const std::string& taskID) {
    const auto found = byText_.find(text);
    if (found == byText_.end()) return;
    byTask_[taskID] = found->second;
    byText_.erase(found);
}

void ConfirmPolicies::taskEnded(const std::string& taskID) { byTask_.erase(taskID); }

void ConfirmPolicies::forget(const std::string& text) { byText_.erase(text); }

void ConfirmPolicies::forgetRequests() { byText_.clear(); }

std::optional<std::string> ConfirmPolicies::forTask(const std::string& taskID) const {
    const auto found = byTask_.find(taskID);
    if (found == byTask_.end()) return std::nullopt;
    return found->second;
}

}  // namespace ToviKit
