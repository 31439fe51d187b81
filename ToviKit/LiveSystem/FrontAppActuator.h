#pragma once
// The actuator the engine acts through: a step without a look gets the
// app-only look of the app in front, and while a companion shares one app a
// step that would act in the front app is refused, before any input, when
// that app is no longer the shared one (it may have changed while the person
// answered a card on the phone).
#include <memory>

#include "ToviCore/Actions/ActingContracts.h"
#include "ToviKit/LiveSystem/AppOnly.h"
#include "ToviKit/LiveSystem/LiveGate.h"

namespace ToviKit {

class FrontAppActuator final : public ToviCore::Actuator {
public:
    struct Parts {
        std::shared_ptr<ToviCore::Actuator> inner;
        std::shared_ptr<AppOnlyProvider> provider;
        // Whose shared app is checked; none: no check.
        std::shared_ptr<const LiveGate> gate;
    };
    explicit FrontAppActuator(Parts parts);

    using ToviCore::Actuator::perform;
    ToviCore::ActionResult perform(const ToviCore::Action& action, const ToviCore::Observation* observation,
                                   const ToviCore::ScreenWindow* dropOnto,
                                   const std::shared_ptr<ToviCore::CancelToken>& cancel) override;
    void releaseAll() override { parts_.inner->releaseAll(); }
    void noteLastClickHadNoVisibleEffect() override { parts_.inner->noteLastClickHadNoVisibleEffect(); }

private:
    Parts parts_;
};

}  // namespace ToviKit
