#pragma once
// The action gate of the running app: the safety policy with the waiver
// ledger of the task under way and the app really in front. A task is
// opened before its request runs and closed after it; each opening starts a
// fresh ledger, so what one request waived never carries into the next. With
// no task open every step is judged with a fresh ledger of its own.
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "ToviReflex/Evidence/WaiverLedger.h"
#include "ToviReflex/Policy/SafetyPolicy.h"

namespace ToviReflex {

class TaskGate final : public ToviCore::ActionGate {
public:
    // The app in front now; none when it cannot be told.
    using FrontApp = std::function<std::optional<ToviCore::AppInfo>()>;

    TaskGate(SafetyPolicy policy, FrontApp front);

    // Opens a task with a fresh ledger and answers its generation.
    std::int64_t beginTask();
    // Closes the task of that generation; a later generation stays open.
    void endTask(std::int64_t generation);
    void setAutonomy(Autonomy autonomy);

    // The step against the look, the request and the front app, counted in the open task's ledger.
    [[nodiscard]] ToviCore::GateVerdict assess(const ToviCore::Action& action, const ToviCore::Observation* observation,
                                               const std::string& task) override;
    // The same judgement outside the task's waivers.
    [[nodiscard]] ToviCore::GateVerdict assessAlone(const ToviCore::Action& action,
                                                    const ToviCore::Observation* observation,
                                                    const std::string& task) override;
    [[nodiscard]] bool needsFreshLook(const ToviCore::Action& action,
                                      const ToviCore::Observation* observation) override;

    // A copy of the open task's ledger (an empty one with no task open).
    [[nodiscard]] WaiverLedger ledger() const;
    [[nodiscard]] bool taskOpen() const;

private:
    [[nodiscard]] SafetyPolicy policy() const;
    [[nodiscard]] std::optional<ToviCore::AppInfo> front() const;

    mutable std::mutex lock_;
    SafetyPolicy policy_;
    FrontApp front_;
    std::int64_t generation_ = 0;
    std::int64_t version_ = 0;  // raised on every change of the ledger
    bool open_ = false;
    WaiverLedger ledger_;
};

}  // namespace ToviReflex
