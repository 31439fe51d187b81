#include "ToviReflex/Gate/TaskGate.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace ToviReflex {

TaskGate::TaskGate(SafetyPolicy policy, FrontApp front) : policy_(std::move(policy)), front_(std::move(front)) {}

namespace {

// Per kind, how far `after` counted past `before`; kinds that did not grow are left out.
std::map<WaiverKind, std::int64_t> growth(const WaiverLedger& before, const WaiverLedger& after) {
    std::map<WaiverKind, std::int64_t> added;
    for (const auto& [kind, n] : after.used) {
        const auto was = before.used.find(kind);
        const std::int64_t grew = n - (was == before.used.end() ? 0 : was->second);
        if (grew > 0) added[kind] = grew;
    }
    return added;
}

}  // namespace

std::int64_t TaskGate::beginTask() {
    std::lock_guard<std::mutex> guard(lock_);
    ledger_ = WaiverLedger{};
    judgements_.clear();
    open_ = true;
    return ++generation_;
}

void TaskGate::endTask(std::int64_t generation) {
    std::lock_guard<std::mutex> guard(lock_);
    if (generation != generation_) return;
    ledger_ = WaiverLedger{};
    judgements_.clear();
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
    const std::optional<ToviCore::AppInfo> app = front();
    // One judgement at a time, each on the counts the ones before it left. It is judged on a copy
    // outside the lock, and what it changed goes back once, to the task that was open when it
    // began, over whatever was given back meanwhile.
    std::lock_guard<std::mutex> judging(judging_);
    std::int64_t generation = 0;
    bool open = false;
    WaiverLedger ledger;
    {
        std::lock_guard<std::mutex> guard(lock_);
        generation = generation_;
        open = open_;
        if (open) ledger = ledger_;
    }
    const WaiverLedger before = ledger;
    const ToviCore::GateVerdict verdict = policy().assess(action, observation, task, app, ledger);
    if (!open) return verdict;
    std::lock_guard<std::mutex> guard(lock_);
    if (!open_ || generation_ != generation) return verdict;
    if (verdict.denyReason()) {
        // A refused step never acts and never ends here: it keeps only its place in the step count.
        ledger.used = before.used;
        ledger.lastCounted = before.lastCounted;
    } else {
        judgements_.push_back(
            {.action = action.name(), .added = growth(before, ledger), .asked = verdict.confirmRequest() != nullptr});
        if (judgements_.size() > keptJudgements) judgements_.pop_front();
    }
    ledger_.apply(before, ledger);
    return verdict;
}

ToviCore::GateVerdict TaskGate::assessAlone(const ToviCore::Action& action, const ToviCore::Observation* observation,
                                            const std::string& task) {
    return policy().assess(action, observation, task, front());
}

bool TaskGate::needsFreshLook(const ToviCore::Action& action, const ToviCore::Observation* observation) {
    return policy().needsFreshLook(action, observation, front());
}

void TaskGate::stepEnded(const ToviCore::Action& action, bool asked, ToviCore::StepEnd end) {
    std::lock_guard<std::mutex> guard(lock_);
    const std::string name = action.name();
    const auto found = std::find_if(judgements_.begin(), judgements_.end(),
                                    [&](const Judgement& j) { return j.action == name && j.asked == asked; });
    if (found == judgements_.end()) return;
    const std::map<WaiverKind, std::int64_t> added = found->added;
    judgements_.erase(judgements_.begin(), std::next(found));
    if (added.empty() || !WaiverLedger::refundable(end)) return;
    ledger_.refundStep(added, end);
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
