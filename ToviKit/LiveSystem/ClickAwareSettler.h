#pragma once
// The settler the engine uses in the app: the screen settler, and after a
// click that worked but made the screen react in no way, a word to the
// actuator so the next click at that place escalates.
#include <memory>
#include <optional>

#include "ToviCore/Actions/ActingContracts.h"
#include "ToviSense/Frames/ScreenSettler.h"

namespace ToviKit {

class ClickAwareSettler final : public ToviCore::Settler {
public:
    ClickAwareSettler(std::shared_ptr<ToviSense::ScreenSettler> inner, std::shared_ptr<ToviCore::Actuator> actuator);

    // The inner settler's milliseconds.
    [[nodiscard]] double settle(const ToviCore::Action& after, const ToviCore::ActionResult& result,
                                const std::shared_ptr<ToviCore::CancelToken>& cancel) override;
    [[nodiscard]] std::optional<bool> lastSawChange() const override { return inner_->lastSawChange(); }
    [[nodiscard]] std::optional<ToviSense::ScreenSettler::Outcome> lastOutcome() const { return inner_->lastOutcome(); }

private:
    const std::shared_ptr<ToviSense::ScreenSettler> inner_;
    const std::shared_ptr<ToviCore::Actuator> actuator_;
};

}  // namespace ToviKit
