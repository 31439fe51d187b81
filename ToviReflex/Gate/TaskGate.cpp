#include "ToviReflex/Gate/TaskGate.h"

#include <utility>

namespace ToviReflex {

TaskGate::TaskGate(SafetyPolicy policy, FrontApp front) : policy_(std::move(policy)), front_(std::move(front)) {}

std::int64_t TaskGate::beginTask() {
    std::lock_guard<std::mutex> guard(lock_);
    ledger_ = WaiverLedger{};
    open_ = true;
    return ++generation_;
}

void TaskGate::endTask(std::int64_t generation) {
    std::lock_guard<std::mutex> guard(lock_);
    if (generation != generation_) return;
    ledger_ = WaiverLedger{};
    open_ = false;
}

void TaskGate::setAutonomy(Autonomy autonomy) {
    std::lock_guard<std::mutex> guard(lock_);
    policy_.autonomy = autonomy;
}

SafetyPolicy TaskGate::policy() const {
    std::lock_guard<std::mutex> guard(lock_);
    return policy_;
}

std::optional<ToviCore::AppInfo> TaskGate::front() const { return front_ ? front_() : std::nullopt; }

ToviCore::GateVerdict TaskGate::assess(const ToviCore::Action& action, const ToviCore::Observation* observation,
                                       const std::string& task) {
    // Judged on a copy outside the lock; the counts go back to the task that was open when it began.
    std::int64_t generation = 0;
    std::int64_t version = 0;
    bool open = false;
    WaiverLedger ledger;
    {
        std::lock_guard<std::mutex> guard(lock_);
        generation = generation_;
        version = version_;
        open = open_;
        if (open) ledger = ledger_;
    }
    const std::optional<ToviCore::AppInfo> app = front();
    const ToviCore::GateVerdict verdict = policy().assess(action, observation, task, app, ledger);
    if (open) {
        std::lock_guard<std::mutex> guard(lock_);
        if (open_ && generation_ == generation) {
            // Another step judged meanwhile: keep the higher counts of both.
            if (version_ == version)
                ledger_ = std::move(ledger);
            else
                ledger_.countAtLeast(ledger);
            ++version_;
        }
    }
    return verdict;
}

ToviCore::GateVerdict TaskGate::assessAlone(const ToviCore::Action& action, const ToviCore::Observation* observation,
                                            const std::string& task) {
    return policy().assess(action, observation, task, front());
}

bool TaskGate::needsFreshLook(const ToviCore::Action& action, const ToviCore::Observation* observation) {
    return policy().needsFreshLook(action, observation, front());
}

WaiverLedger TaskGate::ledger() const {
    std::lock_guard<std::mutex> guard(lock_);
    return ledger_;
}

bool TaskGate::taskOpen() const {
    std::lock_guard<std::mutex> guard(lock_);
    return open_;
}

}  // namespace ToviReflex
