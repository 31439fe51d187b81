/*
 * Turns the router's stored step into what the first run shows, and sends moves back to the router
 * and the finish to the action table.
 */
#include "ToviUI/Onboarding/OnboardingFlow.h"

#include "ToviPlatform/Text/AssistantName.h"

#include <algorithm>

namespace ToviUI {

std::int64_t OnboardingFlow::step() const {
    return std::clamp<std::int64_t>(router_.onboardingStep.get(), 0, stepCount - 1);
}

std::string OnboardingFlow::primaryTitle() const {
    return step() == stepCount - 1 ? ToviPlatform::AssistantName::named("Start using @NAME@") : "Continue";
}

void OnboardingFlow::go(std::int64_t target) {
    // Worked out before the write, because step() reads the router and would then see the target.
    // With 9 stored, go(2) is no forward move, yet still writes 2.
    forward_ = step() < target;
    if (router_.onboardingStep.get() != target) router_.onboardingStep.set(target);
}

void OnboardingFlow::primary() {
    if (step() == stepCount - 1)
        model_.actions.get().completeOnboarding();
    else
        go(step() + 1);
}

void OnboardingFlow::skip() { model_.actions.get().completeOnboarding(); }

void OnboardingFlow::appeared() { model_.actions.get().refreshPermissions(); }

double dotWidth(std::int64_t index, std::int64_t current) { return index == current ? 18 : 6; }

std::string dotsAccessibilityLabel(std::int64_t current, std::int64_t count) {
    return "Step " + std::to_string(current + 1) + " of " + std::to_string(count);
}

}  // namespace ToviUI
