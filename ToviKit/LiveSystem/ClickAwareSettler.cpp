/*
 * Wraps the screen settler and passes its wait time through unchanged. After a successful click
 * whose outcome shows neither a reaction nor a change, it tells the actuator.
 */
#include "ToviKit/LiveSystem/ClickAwareSettler.h"

#include <utility>
#include <variant>

namespace ToviKit {

ClickAwareSettler::ClickAwareSettler(std::shared_ptr<ToviSense::ScreenSettler> inner,
                                     std::shared_ptr<ToviCore::Actuator> actuator)
    : inner_(std::move(inner)), actuator_(std::move(actuator)) {}

double ClickAwareSettler::settle(const ToviCore::Action& after, const ToviCore::ActionResult& result,
                                 const std::shared_ptr<ToviCore::CancelToken>& cancel) {
    const double ms = inner_->settle(after, result, cancel);
    if (!std::holds_alternative<ToviCore::Action::Click>(after.value) || !result.ok) return ms;
    // Read only after settle has returned, so it describes this wait. A missing outcome or a
    // cancelled wait proves nothing about the click, so neither is reported.
    const auto outcome = inner_->lastOutcome();
    // The tree's reactions and the picture's changes both count as an effect.
    if (outcome && !outcome->sawReaction && !outcome->sawChange && !(cancel && cancel->isCancelled()))
        actuator_->noteLastClickHadNoVisibleEffect();
    return ms;
}

}  // namespace ToviKit
