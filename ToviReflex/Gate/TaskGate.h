#pragma once
// The action gate of the running app: the safety policy with the waiver
// ledger of the task under way and the app really in front. A task is
// opened before its request runs and closed after it; each opening starts a
// fresh ledger, so what one request waived never carries into the next. With
// no task open every step is judged with a fresh ledger of its own. Steps
// are judged one at a time, and each judgement writes only what it changed.
// A step that the person declines, or that is refused before it acts, gives
// back the uses it added; a refused one counts none.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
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
    // Finds the step's judgement (the oldest of that action with the same `asked`; older ones are
    // dropped) and gives back its uses when the step never acted.
    void stepEnded(const ToviCore::Action& action, bool asked, ToviCore::StepEnd end) override;

    // A copy of the open task's ledger (an empty one with no task open).
    [[nodiscard]] WaiverLedger ledger() const;
    [[nodiscard]] bool taskOpen() const;

private:
    [[nodiscard]] SafetyPolicy policy() const;
    [[nodiscard]] std::optional<ToviCore::AppInfo> front() const;

    // A step the open task let through or put to the person, and the uses it added.
    struct Judgement {
        std::string action;
        std::map<WaiverKind, std::int64_t> added;
        bool asked = false;
    };
    static constexpr std::size_t keptJudgements = 64;

    // Held through one judgement, taken before lock_; ends and task changes take only lock_.
    std::mutex judging_;
    mutable std::mutex lock_;
    SafetyPolicy policy_;
    FrontApp front_;
    std::int64_t generation_ = 0;
    bool open_ = false;
    WaiverLedger ledger_;
    std::deque<Judgement> judgements_;  // oldest first
};

}  // namespace ToviReflex
