/*
 * Judges each step by the safety policy, then lets the person's mode and the sharing state tighten
 * the result. An assessment takes a look, prepares a policy whose clipboard and app lookups are
 * fixed for that step, judges it, and finally records or forgets the pins by the final verdict.
 * The waiver ledger and the queue of pending steps carry over between steps, and stepEnded later
 * matches a finished step to its entry to refund it. One mutex guards this state, and a second one
 * keeps ledger judgements in sequence.
 */
#include "ToviKit/LiveSystem/LiveGate.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "ToviCore/Support/AssistantName.h"
#include "ToviKit/Settings/SettingsMapping.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviKit {

namespace {

using ToviReflex::WaiverKind;
using ToviReflex::WaiverLedger;

// Per kind, how far `after` counted past `before`; kinds that did not grow are left out.
std::map<WaiverKind, std::int64_t> growth(const WaiverLedger& before, const WaiverLedger& after) {
    std::map<WaiverKind, std::int64_t> spent;
    for (const auto& [kind, n] : after.used) {
        const auto was = before.used.find(kind);
        // A kind missing from before counts from 0. Going from 2 to 3 gives 1, a new kind at 1
        // gives 1, and going from 3 to 2 is left out.
        const std::int64_t grew = n - (was == before.used.end() ? 0 : was->second);
        if (grew > 0) spent[kind] = grew;
    }
    return spent;
}

// The same task, or the same task with a note added on a new line.
bool sameTask(const std::string& bound, const std::string& task) {
    // With "sort mail" bound, "sort mail" followed by a new line and a note still matches, but
    // "sort mails" does not, because the next character must be a newline.
    return task == bound ||
           (task.size() > bound.size() && task.compare(0, bound.size(), bound) == 0 && task[bound.size()] == '\n');
}

// A menu step's app name, when it names one that is not blank.
const std::string* namedMenuApp(const ToviCore::Action& action) {
    const auto* menu = action.as<ToviCore::Action::Menu>();
    if (!menu || !menu->app) return nullptr;
    if (ToviPlatform::Text::trimmed(*menu->app).empty()) return nullptr;
    return &*menu->app;
}

}  // namespace

LiveGate::LiveGate(ToviReflex::SafetyPolicy policy, std::shared_ptr<AppOnlyProvider> provider, Clipboard clipboard)
    : appOnly_(std::move(provider)), clipboard_(std::move(clipboard)), policy_(std::move(policy)) {}

void LiveGate::configure(ToviUI::UIAutonomy autonomy) {
    std::lock_guard guard(lock_);
    mode_ = autonomy;
    // Builds a whole new policy, so one given earlier through setPolicy is replaced, hooks
    // included.
    policy_ =
        ToviReflex::SafetyPolicy(SettingsMapping::autonomy(autonomy), std::string(ToviCore::AssistantName::display));
}

ToviUI::UIAutonomy LiveGate::mode() const {
    std::lock_guard guard(lock_);
    return mode_;
}

// The caller must hold lock_. Raising the epoch tells an assessment still judging on a copy of the
// old ledger not to write its counts into the new one.
void LiveGate::resetLedgerLocked() {
    ledgerTask_.reset();
    ledger_ = WaiverLedger{};
    pending_.clear();
    ++ledgerEpoch_;
}

std::int64_t LiveGate::beginTask() {
    std::lock_guard guard(lock_);
    resetLedgerLocked();
    begun_ = true;
    return ++generation_;
}

void LiveGate::endTask(std::int64_t generation) {
    std::lock_guard guard(lock_);
    // A late end from an earlier task must not close the current one. If beginTask returned 1 and
    // then 2, endTask(1) changes nothing.
    if (generation != generation_) return;
    resetLedgerLocked();
    begun_ = false;
}

ToviReflex::SafetyPolicy LiveGate::policy() const {
    std::lock_guard guard(lock_);
    return policy_;
}

void LiveGate::setPolicy(ToviReflex::SafetyPolicy policy) {
    std::lock_guard guard(lock_);
    policy_ = std::move(policy);
}

bool LiveGate::sharing() const {
    std::lock_guard guard(lock_);
    return sharing_;
}

void LiveGate::setSharing(bool sharing) {
    std::lock_guard guard(lock_);
    sharing_ = sharing;
}

std::optional<ToviCore::AppInfo> LiveGate::sharingTarget() const {
    std::lock_guard guard(lock_);
    return sharingTarget_;
}

void LiveGate::setSharingTarget(std::optional<ToviCore::AppInfo> target) {
    std::lock_guard guard(lock_);
    sharingTarget_ = std::move(target);
}

// Returns the policy with its lookups wrapped, and a settle function that must be called once with
// the final verdict. Lookups the policy brings itself take precedence over the gate's clipboard
// and the provider's resolver.
LiveGate::Prepared LiveGate::prepared(ToviReflex::SafetyPolicy policy, const ToviCore::Action& action) const {
    auto read = std::make_shared<ClipboardRead>(policy.clipboardText ? policy.clipboardText : clipboard_);
    auto resolver = policy.resolveNamedApp ? policy.resolveNamedApp : [provider = appOnly_](const std::string& name) {
        return provider->resolveNamedApp(name);
    };
    const auto clips = appOnly_->clipboardPins();
    const auto named = appOnly_->namedAppPins();

    policy.clipboardText = [read] { return read->text(); };
    const auto* menu = action.as<ToviCore::Action::Menu>();
    const std::string* app = namedMenuApp(action);
    std::optional<ToviCore::AppInfo> resolved;
    if (app) {
        // Resolved once: the judgement and the pin see the same process.
        resolved = resolver(*app);
        // Only the menu step's own name gets the stored answer, even when that answer is none.
        // Other names still go to the resolver.
        policy.resolveNamedApp = [name = *app, resolved, resolver](const std::string& asked) {
            return asked == name ? resolved : resolver(asked);
        };
    } else {
        policy.resolveNamedApp = resolver;
    }

    // Captures copies and shared pointers, so it does not depend on the locals of this call. The
    // read object is the one the policy uses, which is how it knows whether the judgement looked
    // at the clipboard.
    auto settle = [action, read, clips, named, menu = menu != nullptr, pinned = app != nullptr,
                   resolved](const GateVerdict& verdict) {
        const bool denied = verdict.denyReason() != nullptr;
        // A pin is kept only for a step that was let through or put on a card after its judgement
        // read the clipboard. Otherwise any older pin for the same action is dropped.
        if (!denied && read->wasRead())
            clips->record(action, read->text());
        else
            clips->forget(action);
        if (!menu) return;
        const auto& step = *action.as<ToviCore::Action::Menu>();
        if (!step.app) return;
        // A name that matched no running app is still recorded, without a process id. A blank name
        // was never resolved, so its pin is forgotten.
        if (pinned && !denied)
            named->record(step.path, *step.app, resolved ? std::optional<std::int32_t>(resolved->pid) : std::nullopt);
        else
            named->forget(step.path, *step.app);
    };
    return {.policy = std::move(policy), .settle = std::move(settle)};
}

std::optional<ToviCore::AppInfo> LiveGate::inputApp(const ToviCore::Action& action,
                                                    const ToviCore::Observation* given) const {
    if (!given || !ToviReflex::SafetyPolicy::goesToFrontApp(action)) return std::nullopt;
    return appOnly_->inputApp(*given);
}

LiveGate::GateVerdict LiveGate::assess(const ToviCore::Action& action, const ToviCore::Observation* observation,
                                       const std::string& task) {
    std::optional<ToviCore::Observation> appOnlyLook;
    if (!observation) appOnlyLook = appOnly_->observation(action);
    const ToviCore::Observation* look = observation ? observation : (appOnlyLook ? &*appOnlyLook : nullptr);
    const auto front = inputApp(action, observation);

    // One judgement at a time, each on the counts the ones before it left. It
    // is judged on a copy outside the lock, and what it changed goes back
    // once, to the ledger it was judged against, over whatever was given back
    // meanwhile.
    std::lock_guard judging(judging_);
    ToviReflex::SafetyPolicy policy;
    WaiverLedger ledger;
    std::int64_t epoch = 0;
    {
        std::lock_guard guard(lock_);
        policy = policy_;
        // Outside a begun task the ledger lives as long as the task text continues. The text is
        // bound anew on each call, so the next one has to match or extend the latest version,
        // notes included.
        if (!begun_ && !(ledgerTask_ && sameTask(*ledgerTask_, task))) resetLedgerLocked();
        ledgerTask_ = task;
        ledger = ledger_;
        epoch = ledgerEpoch_;
    }
    Prepared step = prepared(std::move(policy), action);
    const WaiverLedger before = ledger;
    const GateVerdict judged = step.policy.assess(action, look, task, front, ledger);

    std::optional<GateVerdict> verdict;
    {
        std::lock_guard guard(lock_);
        verdict = controlledLocked(judged, action, look);
        // Nothing is written back if the ledger was reset meanwhile, or if mode or sharing refused
        // a step that the policy had allowed.
        if (ledgerEpoch_ == epoch && !(verdict->denyReason() && !judged.denyReason())) {
            if (judged.denyReason()) {
                // A refused step never acts: it keeps only its place in the step count.
                ledger.used = before.used;
                ledger.lastCounted = before.lastCounted;
            } else {
                // Remembers what this step used, so stepEnded can refund it, and whether it ended
                // as a card. The queue is bounded, and the oldest entries fall out first.
                pending_.push_back({.action = action.name(),
                                    .spent = growth(before, ledger),
                                    .asked = verdict->confirmRequest() != nullptr});
                while (pending_.size() > maxPending) pending_.pop_front();
            }
            ledger_.apply(before, ledger);
        }
    }
    // Runs after lock_ is released but with judging_ still held, so the pins of one assessment are
    // settled before the next is judged.
    step.settle(*verdict);
    return *verdict;
}

// Judges like assess, but passes no ledger and adds no pending step, so the task's counts stay as
// they were. The pins are still recorded or forgotten.
LiveGate::GateVerdict LiveGate::assessAlone(const ToviCore::Action& action, const ToviCore::Observation* observation,
                                            const std::string& task) {
    std::optional<ToviCore::Observation> appOnlyLook;
    if (!observation) appOnlyLook = appOnly_->observation(action);
    const ToviCore::Observation* look = observation ? observation : (appOnlyLook ? &*appOnlyLook : nullptr);
    Prepared step = prepared(policy(), action);
    const GateVerdict judged = step.policy.assess(action, look, task, inputApp(action, observation));
    std::optional<GateVerdict> verdict;
    {
        std::lock_guard guard(lock_);
        verdict = controlledLocked(judged, action, look);
    }
    step.settle(*verdict);
    return *verdict;
}

bool LiveGate::needsFreshLook(const ToviCore::Action& action, const ToviCore::Observation* observation) {
    std::optional<ToviCore::AppInfo> app;
    if (observation) {
        // With a look, the app comes from the input target's judgement of it. Without one, the
        // front app is asked live, past the memo.
        app = appOnly_->inputApp(*observation);
    } else if (const auto front = appOnly_->currentFront()) {
        app = front->app;
    }
    return policy().needsFreshLook(action, observation, app);
}

void LiveGate::stepEnded(const ToviCore::Action& action, bool asked, ToviCore::StepEnd end) {
    std::lock_guard guard(lock_);
    const std::string name = action.name();
    // Steps are matched by action name and by whether they were asked about, and the oldest match
    // wins.
    const auto found = std::find_if(pending_.begin(), pending_.end(),
                                    [&](const PendingStep& p) { return p.action == name && p.asked == asked; });
    if (found == pending_.end()) {
        // A step let through that was never pending: what was pending is stale.
        if (!asked) pending_.clear();
        return;
    }
    // Copied first, because the erase invalidates the iterator. Entries ahead of the match go too:
    // with A, B and C pending, the end of B removes A and B but refunds only B.
    const auto spent = found->spent;
    pending_.erase(pending_.begin(), std::next(found));
    ledger_.refundStep(spent, end);
}

WaiverLedger LiveGate::ledger() const {
    std::lock_guard guard(lock_);
    return ledger_;
}

std::size_t LiveGate::pendingCount() const {
    std::lock_guard guard(lock_);
    return pending_.size();
}

bool LiveGate::taskOpen() const {
    std::lock_guard guard(lock_);
    return begun_;
}

}  // namespace ToviKit
