#pragma once
// The first-run flow: three steps held in the router's onboarding step, the
// step dots, Back, Continue and the two ways out, both of which complete the
// onboarding through the action table.
#include <cstdint>
#include <string>

#include "ToviUI/State/AppModel.h"
#include "ToviUI/State/ToviRouter.h"

namespace ToviUI {

class OnboardingFlow {
public:
    static constexpr std::int64_t stepCount = 3;

    OnboardingFlow(AppModel& model, ToviRouter& router) : model_(model), router_(router) {}

    // The router's step clamped to 0…2: welcome, model, talk.
    [[nodiscard]] std::int64_t step() const;
    // The last move went to a higher step; a fresh flow moves forward.
    [[nodiscard]] bool forward() const { return forward_; }

    [[nodiscard]] bool showsBack() const { return step() > 0; }
    // "Continue", or "Start using Lanternfly" on the last step; Return presses it.
    [[nodiscard]] std::string primaryTitle() const;

    // Writes the router only when the step really changes.
    void go(std::int64_t target);
    void back() { go(step() - 1); }
    // Continue, or on the last step the finish.
    void primary();
    void skip();
    // The flow came on screen: the permission rows show current states.
    void appeared();

private:
    AppModel& model_;
    ToviRouter& router_;
    bool forward_ = true;
};

// The dots: which is wide, and what they say ("Step 2 of 3").
[[nodiscard]] double dotWidth(std::int64_t index, std::int64_t current);
[[nodiscard]] std::string dotsAccessibilityLabel(std::int64_t current, std::int64_t count);

}  // namespace ToviUI
