// The coordinator's side of the standing rules: the rule book built over
// the sound listener and given to the engine, the runner wired to the
// coordinator (every callback holding it weakly, with a fixed answer once
// it is gone), the gate that says whether a rule may run, the firing of a
// rule as a request, the window's rule rows, and the ends of every rule
// when the person leaves or the app quits.
#include <algorithm>
#include <map>

#include "ToviKit/Coordinator/Coordinator.h"
#include "ToviPlatform/Data/Crypto.h"
#include "ToviPlatform/Text/Text.h"
#include "ToviPlatform/Text/AssistantName.h"

namespace ToviKit {

namespace {

namespace Text = ToviPlatform::Text;

// Turns standing rules into requests and keeps the window in step with them. makeRuleBook builds
// the listener and the book, and attachRules then wires both to the runner, so it has to come
// second. A heard sound is posted to the main thread and handed to the runner, which is given
// ruleGate and lastAskedTime to consult and fireRule to start the request. Book changes return
// through rulesChanged, which updates the remembered rules, their set times, the rows and the
// notices. ruleTaskOrigins_ links a fired request to its sound until it is taken, withdrawn or
// cleared.
constexpr double longAgo = -1000000;

}  // namespace

// Needs the coordinator to be owned by a shared_ptr already, since weak_from_this() gives an empty
// pointer before that and the microphone request would then do nothing.
void Coordinator::makeRuleBook() {
    soundEars_ = deps_.soundHearing ? deps_.soundHearing : std::make_shared<NoEars>();
    // Without an injected check, permission is looked up afresh on every call, so a grant made
    // later is seen. No permissions function, or no microphone entry in its map, counts as denied.
    auto microphone = deps_.microphoneAccess;
    if (!microphone)
        microphone = [permissions = deps_.permissions] {
            const auto states =
                permissions ? permissions() : std::map<ToviUI::UIPermissionKind, ToviUI::UIPermissionState>{};
            const auto found = states.find(ToviUI::UIPermissionKind::microphone);
            return found == states.end() ? ToviUI::UIPermissionState::denied : found->second;
        };
    // The fallback request is posted rather than made in place, so it runs on the main thread, and
    // it is dropped if the coordinator has gone or shut down by then.
    auto ask = deps_.askForMicrophone;
    if (!ask)
        ask = [weak = weak_from_this(), main = main_] {
            main->post([weak] {
                if (const auto self = weak.lock(); self && !self->shutDown_)
                    self->requestPermission(ToviUI::UIPermissionKind::microphone);
            });
        };
    ruleBook_ = std::make_shared<SoundRuleBook>(SoundRuleBook::Parts{
        .ears = soundEars_,
        .supported = ToviVoice::SoundEvents::supported(),
        .microphone = std::move(microphone),
        .askForMicrophone = std::move(ask),
    });
    // An empty engine box is accepted here: the book is still built, but no engine receives it
    // from this call.
    if (const auto engine = engineBox_->get()) engine->setRuleBook(ruleBook_);
}

// Uses ruleBook_ and soundEars_ unchecked, so makeRuleBook must have run. The callbacks hold the
// coordinator weakly because the book, the listener and the runner keep them, and a strong pointer
// there would form a cycle that keeps the coordinator alive.
void Coordinator::attachRules() {
    std::weak_ptr<Coordinator> weak = weak_from_this();
    ToviPlatform::MainExecutor* main = main_;
    // Reports come on other threads, under the book's or the listener's
    // lock: each only queues its work on the main thread.
    ruleBook_->setOnChange([weak, main](const std::vector<StandingRule>& rules) {
        main->post([weak, rules] {
            if (const auto self = weak.lock(); self && !self->shutDown_) self->rulesChanged(rules);
        });
    });
    // The state itself is not carried across: refreshRuleRows reads the listener again on the main
    // thread, so a late report cannot paint an outdated pause reason.
    soundEars_->setOnState([weak, main](const ToviVoice::EarsState&) {
        main->post([weak] {
            if (const auto self = weak.lock(); self && !self->shutDown_) self->refreshRuleRows();
        });
    });
    // The closure shares ownership of the book, so a removal already under way off the main thread
    // still has a valid book if the coordinator goes meanwhile.
    model_->removeStandingRule = [weak, book = ruleBook_](const std::string& id) {
        const auto self = weak.lock();
        if (!self) return;
        // The change reaches the rows through the book's report.
        self->offMain<bool>(
            [book, id] {
                (void)book->remove(id);
                return true;
            },
            [](Coordinator&, bool) {});
    };
    // With the coordinator gone, the gate answers blocked, the stop generation and last-asked time
    // read 0, and run returns false, so the runner gets a definite answer without touching freed
    // state.
    ruleRunner_ = RuleRunner::make({
        .book = ruleBook_,
        .clock = deps_.clock,
        .gate =
            [weak] {
                const auto self = weak.lock();
                return self ? self->ruleGate()
                            : RuleGate::blocked(ToviPlatform::AssistantName::named("@NAME@ is closing"));
            },
        .stopGeneration =
            [weak] {
                const auto self = weak.lock();
                return self ? self->stopGeneration_->get() : std::int64_t{0};
            },
        .lastAsked =
            [weak] {
                const auto self = weak.lock();
                return self ? self->lastAskedTime() : 0.0;
            },
        .run =
            [weak](const StandingRule& rule) {
                const auto self = weak.lock();
                return self && !self->shutDown_ && self->fireRule(rule);
            },
        .tell =
            [weak](const std::string& text) {
                if (const auto self = weak.lock())
                    (void)self->model_->showMessage(text, ToviUI::UIMessageKind::notice, false);
            },
        // A re-check after the coordinator is gone (or shut down) does nothing.
        .schedule =
            [weak](double seconds, std::function<void()> action) {
                const auto self = weak.lock();
                if (!self || self->shutDown_) return;
                // The timer work is made at the first re-check and reused afterwards, so a session
                // that schedules none never creates it.
                if (!self->ruleWork_) self->ruleWork_ = self->makeWork();
                // Weak again, because the wait can outlast the coordinator. The action runs only
                // if the time really elapsed and the coordinator is still active, so a wait that
                // ends early does not trigger a re-check.
                self->ruleWork_->after(seconds, nullptr, [weak, action = std::move(action)](bool elapsed) {
                    const auto self = weak.lock();
                    if (elapsed && self && !self->shutDown_) action();
                });
            },
    });
    // A rule whose change report has not yet reached rulesChanged has no recorded time. It then
    // counts as set right now, not as set long ago.
    ruleRunner_->ruleSetAt = [weak](const StandingRule& rule) {
        const auto self = weak.lock();
        if (!self) return 0.0;
        const auto found = self->ruleSetTimes_.find(rule.id);
        return found != self->ruleSetTimes_.end() ? found->second : self->now();
    };
    // ruleRunner_ is tested when the posted work runs, not when the sound is heard, since the two
    // moments can differ.
    soundEars_->setOnHeard([weak, main](SoundTrigger trigger, double ago) {
        main->post([weak, trigger, ago] {
            if (const auto self = weak.lock(); self && !self->shutDown_ && self->ruleRunner_)
                self->ruleRunner_->heard(trigger, ago);
        });
    });
}

// MARK: - The gate

RuleGate Coordinator::ruleGate() {
    auto& book = events_->book();
    // Blocks and also stamps the time, which lastAskedTime later reports. Asking the gate is
    // therefore not free of effects while a question is open.
    const auto asked = [&](std::string reason) {
        book.askedAt = now();
        return RuleGate::blocked(std::move(reason));
    };
    if (screenUnavailable_) return RuleGate::blocked("the screen is locked");
    if (model_->confirm() || cards_->pendingConfirm()) return asked("answer Yes or No first");
    if (model_->question() || cards_->pendingAsk()) return asked("answer the question first");
    // The engine's own wait counts only when nothing is running. During a run the check falls
    // through to the speaking and busy answers below.
    if (!engineRunning() && !model_->isRunning() && engineAwaitingAnswer())
        return asked(ToviPlatform::AssistantName::named("@NAME@ is waiting for your answer"));
    if (utterance().started || model_->talkHeld() || pushToTalkActive()) return RuleGate::speaking();
    // Requests with a pending origin count as busy even before running() turns true, which closes
    // the gap between submitting and starting.
    if (running() || !book.pendingOrigins.empty()) return RuleGate::busy();
    return RuleGate::free();
}

// Gives the latest moment an answer was being waited for. With askedAt 100 and a wait until 130,
// the result at time 120 is 100, and at time 140 it is 130.
double Coordinator::lastAskedTime() {
    auto& book = events_->book();
    // An unset time becomes a large negative number, so it loses every comparison with a real one
    // and needs no separate case.
    const double asked = book.askedAt.value_or(longAgo);
    const double until = book.awaitingAnswerUntil.value_or(longAgo);
    if (until > now()) {
        // The deadline is still ahead but the engine no longer waits, so the question ended early.
        // Dropping the deadline keeps it from later being reported as a moment when something was
        // asked.
        if (!engineAwaitingAnswer()) book.awaitingAnswerUntil.reset();
        return asked;
    }
    return std::max(asked, until);
}

// MARK: - Firing

bool Coordinator::fireRule(const StandingRule& rule) {
    auto& book = events_->book();
    // A rule never opens, extends or closes the voice follow-up window.
    const double followUp = book.followUpUntil;
    // Recorded before handle() so that takeRuleOrigin can already find the entry while the request
    // is being handled.
    ruleTaskOrigins_.emplace_back(rule.request, rule.trigger);
    const Outcome outcome = handle(rule.request, Source::rule, true, false);
    book.followUpUntil = followUp;
    const bool started = std::holds_alternative<Outcome::Actions>(outcome.value) ||
                         std::holds_alternative<Outcome::Submitted>(outcome.value);
    const bool shown = started || std::holds_alternative<Outcome::Control>(outcome.value) ||
                       std::holds_alternative<Outcome::Stopped>(outcome.value);
    // Nothing started, so the entry just added must go, or a later request with the same text
    // would be credited to this rule. The search runs from the back to hit the newest match.
    if (!started) {
        const auto found = std::find_if(ruleTaskOrigins_.rbegin(), ruleTaskOrigins_.rend(),
                                        [&](const auto& origin) { return origin.first == rule.request; });
        // erase needs a forward iterator, and a reverse iterator's base() points one past its
        // element. With two equal entries at 0 and 1, found is entry 1, found.base() is the end,
        // and std::next(found).base() is entry 1 again.
        if (found != ruleTaskOrigins_.rend()) ruleTaskOrigins_.erase(std::next(found).base());
    }
    if (shown) {
        (void)model_->showMessage(RuleRunner::soundWord(rule.trigger) + ": " + rule.request,
                                  ToviUI::UIMessageKind::progress, false);
        ruleTone();
    }
    return started;
}

void Coordinator::ruleTone() {
    if (settings_.sounds) playEarcon(ToviVoice::Earcons::Kind::heardYou);
}

// Matches on the exact request text and consumes one entry per call, oldest first, so two firings
// with the same words are credited in the order they came.
std::optional<SoundTrigger> Coordinator::takeRuleOrigin(const std::string& text) {
    const auto found = std::find_if(ruleTaskOrigins_.begin(), ruleTaskOrigins_.end(),
                                    [&](const auto& origin) { return origin.first == text; });
    if (found == ruleTaskOrigins_.end()) return std::nullopt;
    const SoundTrigger trigger = found->second;
    ruleTaskOrigins_.erase(found);
    return trigger;
}

ToviAgent::StepRecord Coordinator::ruleStep(SoundTrigger trigger) {
    return {.id = ToviPlatform::Crypto::uuid(),
            .index = 0,
            .action = "rule_fired",
            .summary = "Started by your " + ToviCore::rawValue(trigger) + " (a standing rule)",
            .ok = true,
            .via = "standing rule",
            .message = "",
            .ms = 0,
            .gate = "rule"};
}

// Clears leftover rule state, but only when nothing runs and no origin is pending. Doing it
// earlier would wipe the origins of a request still on its way.
void Coordinator::ruleBackstop() {
    if (running() || !events_->book().pendingOrigins.empty()) return;
    if (ruleRunner_) ruleRunner_->clearInFlight();
    if (ruleBook_) ruleBook_->setRuleTaskActive(false);
    ruleTaskOrigins_.clear();
    events_->book().ruleTaskTriggers.clear();
}

// MARK: - Rows and notices

void Coordinator::rulesChanged(const std::vector<StandingRule>& rules) {
    // The old list must be copied before lastRules_ is overwritten, since the notices below come
    // from comparing the two. Keying by trigger means a changed request for the same sound shows
    // up as a replacement.
    std::map<SoundTrigger, StandingRule> before;
    for (const auto& rule : lastRules_) before.emplace(rule.trigger, rule);
    lastRules_ = rules;
    const double at = now();
    // try_emplace leaves a known id's time alone, so a rule keeps the moment it was first seen
    // however many reports follow. Ids no longer listed are dropped next.
    for (const auto& rule : rules) ruleSetTimes_.try_emplace(rule.id, at);
    std::erase_if(ruleSetTimes_, [&](const auto& entry) {
        return std::none_of(rules.begin(), rules.end(), [&](const auto& rule) { return rule.id == entry.first; });
    });
    refreshRuleRows();

    // A new trigger or a changed request both count as set. If one report holds several, the last
    // in the list is the one announced.
    const StandingRule* added = nullptr;
    for (const auto& rule : rules) {
        const auto old = before.find(rule.trigger);
        if (old == before.end() || old->second.request != rule.request) added = &rule;
    }
    if (added) {
        (void)model_->showMessage(
            "Rule set. When " + ToviCore::spoken(added->trigger) + ": \u201C" + added->request + "\u201D",
            ToviUI::UIMessageKind::notice, false);
        return;
    }
    // A removal is announced only when the list shrank. Going from three rules to two names the
    // missing one; going from two to none names just the first by trigger order, because the loop
    // returns after one message.
    if (rules.size() >= before.size()) return;
    for (const auto& [trigger, rule] : before) {
        const auto gone = trigger;  // a lambda may not name a structured binding here
        if (std::any_of(rules.begin(), rules.end(), [&](const auto& kept) { return kept.trigger == gone; })) continue;
        (void)model_->showMessage(
            "Rule removed: when " + ToviCore::spoken(trigger) + ", \u201C" + rule.request + "\u201D.",
            ToviUI::UIMessageKind::notice, false);
        return;
    }
}

// Reads lastRules_, so that must be current before the call. The listener's pause applies to all
// rules alike, hence one reason is copied to every row, or none when it is not paused.
void Coordinator::refreshRuleRows() {
    const auto state = soundEars_->state();
    const std::optional<std::string> paused =
        state.kind == ToviVoice::EarsState::Kind::paused ? std::optional<std::string>(state.reason) : std::nullopt;
    std::vector<ToviUI::UIStandingRule> rows;
    rows.reserve(lastRules_.size());
    for (const auto& rule : lastRules_)
        rows.push_back({.id = rule.id,
                        .trigger = ToviCore::rawValue(rule.trigger),
                        .when = "When " + ToviCore::spoken(rule.trigger),
                        .request = rule.request,
                        .paused = paused});
    model_->standingRules.set(std::move(rows));
}

// MARK: - Endings

std::string Coordinator::absenceCause(const std::string& reason) {
    const std::string lower = Text::lowercased(reason);
    if (Text::contains(lower, "mac went to sleep")) return "when the Mac went to sleep";
    if (Text::contains(lower, "display")) return "when the display went to sleep";
    if (Text::contains(lower, "session")) return "when you switched to another user";
    return "when the screen locked";
}

void Coordinator::endRulesForAbsence(const std::string& reason) {
    // Pending firings are dropped even when no rules remain, because one may be left from a rule
    // already removed. The notice is set only if there were rules to end.
    if (ruleRunner_) ruleRunner_->dropPending();
    if (ruleBook_->rules().empty()) return;
    (void)ruleBook_->clearAll();
    model_->notice.set("Standing rules ended " + absenceCause(reason) + ". Ask again to set one.");
}

// Ends the rules without a notice and also hands the listener an empty set of sounds.
void Coordinator::endRulesForQuit() {
    if (ruleRunner_) ruleRunner_->dropPending();
    (void)ruleBook_->clearAll();
    soundEars_->listen({});
}

}  // namespace ToviKit
