#pragma once
// The gate every step of every task is judged by in the running app: the
// safety policy, then the person's autonomy choice (Guide refuses acting,
// Review puts every acting step to the person) and the scope of a shared app.
// One waiver ledger per task: what the request waived is counted across its
// steps, and a step that never acted gives its waivers back. The clipboard
// and the app a menu step names are pinned as the judgement saw them, so the
// actuator refuses the step if either changed before it runs. Safe from any
// thread; steps are judged one at a time.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "ToviKit/LiveSystem/AppOnly.h"
#include "ToviReflex/Evidence/WaiverLedger.h"
#include "ToviReflex/Policy/SafetyPolicy.h"
#include "ToviUI/Values/UIChoices.h"

namespace ToviKit {

class LiveGate final : public ToviCore::ActionGate {
public:
    using Clipboard = std::function<std::optional<std::string>()>;
    using GateVerdict = ToviCore::GateVerdict;

    // `clipboard` is read when the policy has no reader of its own.
    LiveGate(ToviReflex::SafetyPolicy policy, std::shared_ptr<AppOnlyProvider> provider, Clipboard clipboard);

    // The person's autonomy choice: the mode and a fresh policy in the
    // assistant's name, with no clipboard reader or resolver of its own.
    void configure(ToviUI::UIAutonomy autonomy);
    [[nodiscard]] ToviUI::UIAutonomy mode() const;

    // Opens a task with a fresh ledger and answers its generation.
    std::int64_t beginTask();
    // Closes the task of that generation; a later generation stays open.
    void endTask(std::int64_t generation);

    [[nodiscard]] ToviReflex::SafetyPolicy policy() const;
    void setPolicy(ToviReflex::SafetyPolicy policy);
    // While a companion shares one app: its target first, then sharing on;
    // sharing off, then no target.
    [[nodiscard]] bool sharing() const;
    void setSharing(bool sharing);
    [[nodiscard]] std::optional<ToviCore::AppInfo> sharingTarget() const;
    void setSharingTarget(std::optional<ToviCore::AppInfo> target);

    [[nodiscard]] GateVerdict assess(const ToviCore::Action& action, const ToviCore::Observation* observation,
                                     const std::string& task) override;
    // The judgement outside the task's ledger (a step acted on ahead of its turn).
    [[nodiscard]] GateVerdict assessAlone(const ToviCore::Action& action, const ToviCore::Observation* observation,
                                          const std::string& task) override;
    [[nodiscard]] bool needsFreshLook(const ToviCore::Action& action,
                                      const ToviCore::Observation* observation) override;
    // Finds the step's judgement (the oldest of that action that was, or was
    // not, put to the person; older ones are dropped) and gives back its
    // waivers when the step never acted.
    void stepEnded(const ToviCore::Action& action, bool asked, ToviCore::StepEnd end) override;

    // The overlay's two pure rules. `target` is the shared app, if any.
    [[nodiscard]] static GateVerdict duringSharing(const GateVerdict& verdict, const ToviCore::Action& action,
                                                   const ToviCore::Observation* observation,
                                                   const std::optional<ToviCore::AppInfo>& target);
    // The step put to the person in full; `phone` when the card goes to the companion.
    [[nodiscard]] static GateVerdict preview(const GateVerdict& verdict, const ToviCore::Action& action,
                                             const ToviCore::Observation* observation, bool phone);
    // Talking steps (wait, say, ask, done) never act.
    [[nodiscard]] static bool acts(const ToviCore::Action& action);

    static constexpr std::size_t maxPending = 64;
    static constexpr std::size_t maxReviewBytes = 9999;

    // For tests and the benchmark.
    [[nodiscard]] ToviReflex::WaiverLedger ledger() const;
    [[nodiscard]] std::size_t pendingCount() const;
    [[nodiscard]] bool taskOpen() const;

private:
    // A step judged and let through or put to the person, and the waivers it used.
    struct PendingStep {
        std::string action;
        std::map<ToviReflex::WaiverKind, std::int64_t> spent;
        bool asked = false;
    };
    // The policy of one step, with the clipboard read once and the named app
    // resolved once, and what to pin once the verdict is final.
    struct Prepared {
        ToviReflex::SafetyPolicy policy;
        std::function<void(const GateVerdict&)> settle;
    };
    [[nodiscard]] Prepared prepared(ToviReflex::SafetyPolicy policy, const ToviCore::Action& action) const;
    [[nodiscard]] GateVerdict controlledLocked(const GateVerdict& verdict, const ToviCore::Action& action,
                                               const ToviCore::Observation* observation) const;
    // The app the step's input reaches, judged from a look that was given.
    [[nodiscard]] std::optional<ToviCore::AppInfo> inputApp(const ToviCore::Action& action,
                                                            const ToviCore::Observation* given) const;
    void resetLedgerLocked();

    const std::shared_ptr<AppOnlyProvider> appOnly_;
    const Clipboard clipboard_;

    // Held through one judgement, taken before lock_; task changes and step ends take only lock_.
    std::mutex judging_;
    mutable std::mutex lock_;
    ToviReflex::SafetyPolicy policy_;
    ToviUI::UIAutonomy mode_ = ToviUI::UIAutonomy::balanced;
    bool sharing_ = false;
    std::optional<ToviCore::AppInfo> sharingTarget_;
    std::optional<std::string> ledgerTask_;
    ToviReflex::WaiverLedger ledger_;
    std::int64_t ledgerEpoch_ = 0;  // raised whenever the ledger is replaced
    std::int64_t generation_ = 0;
    bool begun_ = false;
    std::deque<PendingStep> pending_;  // oldest first
};

}  // namespace ToviKit
