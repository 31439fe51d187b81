/*
 * Joins the rule book, the listener and a RuleRunner to the window and the agent. attach() wires
 * them: a sound heard is posted to the main thread and given to the runner, which comes back
 * through fire() to submit the request. The book's reports go the same way to changed(), which
 * keeps the rules last seen, the time each was set and the rows shown. taskOrigins_ ties a
 * submitted request's text to its trigger until takeOrigin() collects it. After shutdown() the
 * open_ flag turns away reports and re-checks still queued.
 */
#include "ToviKit/StandingRules/RuleSide.h"

#include <algorithm>

#include "ToviPlatform/Data/Crypto.h"
#include "ToviPlatform/Text/AssistantName.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviKit {

namespace {

namespace Text = ToviPlatform::Text;

}  // namespace

std::shared_ptr<RuleSide> RuleSide::make(Parts parts) {
    return std::shared_ptr<RuleSide>(new RuleSide(std::move(parts)));
}

RuleSide::RuleSide(Parts parts) : parts_(std::move(parts)) {
    ears_ = parts_.ears ? parts_.ears : std::make_shared<NoEars>();
    book_ = std::make_shared<SoundRuleBook>(SoundRuleBook::Parts{
        .ears = ears_,
        .supported = ToviVoice::SoundEvents::supported(),
        .microphone = parts_.microphone,
        .askForMicrophone = parts_.askForMicrophone,
    });
}

// Separate from the constructor because weak_from_this() yields nothing until a shared_ptr owns
// the object. The callbacks hold the side weakly: it owns the book and the runner that store them,
// and strong references would keep it alive in a circle.
void RuleSide::attach() {
    std::weak_ptr<RuleSide> weak = weak_from_this();
    ToviPlatform::MainExecutor* main = parts_.main;
    // Reports come on other threads, under the book's or the listener's
    // lock: each only queues its work on the main thread.
    book_->setOnChange([weak, main](const std::vector<StandingRule>& rules) {
        // The rules are captured by copy, since this runs after the report, and the reference it
        // was given, may be over.
        main->post([weak, rules] {
            if (const auto self = weak.lock(); self && self->open_) self->changed(rules);
        });
    });
    ears_->setOnState([weak, main](const ToviVoice::EarsState&) {
        main->post([weak] {
            if (const auto self = weak.lock(); self && self->open_) self->refreshRows();
        });
    });
    parts_.model->removeStandingRule = [weak, book = book_](const std::string& id) {
        const auto self = weak.lock();
        // The book itself is captured, so the removal goes through even if the side is gone by the
        // time it runs.
        if (!self) return;
        // The change reaches the rows through the book's report.
        self->parts_.offMain([book, id] { (void)book->remove(id); });
    };
    runner_ = RuleRunner::make({
        .book = book_,
        .clock = parts_.clock,
        .gate =
            [weak] {
                const auto self = weak.lock();
                // With the side gone the gate answers blocked, so a sound neither starts nor
                // waits.
                return self ? self->parts_.gate()
                            : RuleGate::blocked(ToviPlatform::AssistantName::named("@NAME@ is closing"));
            },
        .stopGeneration =
            [weak] {
                const auto self = weak.lock();
                return self ? self->parts_.stopGeneration() : std::int64_t{0};
            },
        .lastAsked =
            [weak] {
                const auto self = weak.lock();
                return self ? self->parts_.lastAsked() : 0.0;
            },
        .run =
            [weak](const StandingRule& rule) {
                const auto self = weak.lock();
                return self && self->open_ && self->fire(rule);
            },
        .tell =
            [weak](const std::string& text) {
                if (const auto self = weak.lock())
                    (void)self->parts_.model->showMessage(text, ToviUI::UIMessageKind::notice, false);
            },
        // A re-check after the side is gone (or shut down) does nothing.
        .schedule =
            [weak](double seconds, std::function<void()> action) {
                const auto self = weak.lock();
                if (!self || !self->open_) return;
                // Made at the first re-check, so if no sound has had to wait there is nothing for
                // shutdown() to close.
                if (!self->work_) self->work_ = self->parts_.makeWork();
                self->work_->after(seconds, nullptr, [weak, action = std::move(action)](bool elapsed) {
                    // Locked again, as the side may have gone or shut down during the delay.
                    const auto self = weak.lock();
                    if (elapsed && self && self->open_) action();
                });
            },
    });
    runner_->ruleSetAt = [weak](const StandingRule& rule) {
        const auto self = weak.lock();
        if (!self) return 0.0;
        const auto found = self->setTimes_.find(rule.id);
        // A rule with no time noted yet, its report still being queued, counts as set now. A sound
        // already heard is earlier than that, so the runner refuses it.
        return found != self->setTimes_.end() ? found->second : self->parts_.clock();
    };
    ears_->setOnHeard([weak, main](SoundTrigger trigger, double ago) {
        main->post([weak, trigger, ago] {
            if (const auto self = weak.lock(); self && self->open_ && self->runner_) self->runner_->heard(trigger, ago);
        });
    });
}

void RuleSide::shutdown() {
    // A second call ends here. open_ goes false before the book is cleared, so a report of that
    // clearing is ignored and shows no "Rule removed" message.
    if (!std::exchange(open_, false)) return;
    if (runner_) runner_->dropPending();
    (void)book_->clearAll();
    ears_->listen({});
    book_->setOnChange({});
    ears_->setOnHeard({});
    ears_->setOnState({});
    if (work_) work_->close();
}

// MARK: - Firing

bool RuleSide::fire(const StandingRule& rule) {
    // Noted before submit(), so that takeOrigin() finds it even if called while submit() is
    // running.
    taskOrigins_.emplace_back(rule.request, rule.trigger);
    const auto submitted = parts_.submit(rule.request);
    if (!submitted.started) {
        // Nothing started, so the note is taken back. The search runs from the end because an
        // older entry with the same text may belong to an earlier request.
        const auto found = std::find_if(taskOrigins_.rbegin(), taskOrigins_.rend(),
                                        [&](const auto& origin) { return origin.first == rule.request; });
        // A reverse iterator's base() lies one past its element: for a match at index 2,
        // found.base() is index 3 and std::next(found).base() is index 2, the one to erase.
        if (found != taskOrigins_.rend()) taskOrigins_.erase(std::next(found).base());
    }
    if (submitted.shown) {
        (void)parts_.model->showMessage(RuleRunner::soundWord(rule.trigger) + ": " + rule.request,
                                        ToviUI::UIMessageKind::progress, false);
        parts_.tone();
    }
    return submitted.started;
}

// Matches by text, oldest first, and removes the entry so that it is used once. If a snap and then
// a clap submitted the same text, the first call gives the snap and the second the clap. Text that
// no rule submitted gives none.
std::optional<SoundTrigger> RuleSide::takeOrigin(const std::string& text) {
    const auto found = std::find_if(taskOrigins_.begin(), taskOrigins_.end(),
                                    [&](const auto& origin) { return origin.first == text; });
    if (found == taskOrigins_.end()) return std::nullopt;
    const SoundTrigger trigger = found->second;
    taskOrigins_.erase(found);
    return trigger;
}

ToviAgent::StepRecord RuleSide::ruleStep(SoundTrigger trigger) {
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

void RuleSide::backstop() {
    // While work goes on, the records below may still belong to a running task, so they are
    // cleared only when idle.
    if (!parts_.idle()) return;
    if (runner_) runner_->clearInFlight();
    // clearInFlight() does not tell the book, so the flag is lowered here.
    if (book_) book_->setRuleTaskActive(false);
    taskOrigins_.clear();
    parts_.clearTaskTriggers();
}

// MARK: - Rows and notices

void RuleSide::changed(const std::vector<StandingRule>& rules) {
    std::map<SoundTrigger, StandingRule> before;
    for (const auto& rule : lastRules_) before.emplace(rule.trigger, rule);
    lastRules_ = rules;
    const double at = parts_.clock();
    // try_emplace keeps the time of an id already known; otherwise every report would make old
    // rules look newly set, and sounds made before it would be refused.
    for (const auto& rule : rules) setTimes_.try_emplace(rule.id, at);
    std::erase_if(setTimes_, [&](const auto& entry) {
        return std::none_of(rules.begin(), rules.end(), [&](const auto& rule) { return rule.id == entry.first; });
    });
    refreshRows();

    const StandingRule* added = nullptr;
    for (const auto& rule : rules) {
        const auto old = before.find(rule.trigger);
        // New means that the trigger had no rule or had another request; a changed id alone is not
        // announced. If several are new, the last in the list is the one told.
        if (old == before.end() || old->second.request != rule.request) added = &rule;
    }
    if (added) {
        (void)parts_.model->showMessage(
            "Rule set. When " + ToviCore::spoken(added->trigger) + ": \u201C" + added->request + "\u201D",
            ToviUI::UIMessageKind::notice, false);
        return;
    }
    // With nothing added and the list no shorter, no rule was removed.
    if (rules.size() >= before.size()) return;
    for (const auto& [trigger, rule] : before) {
        const auto gone = trigger;  // a lambda may not name a structured binding here
        if (std::any_of(rules.begin(), rules.end(), [&](const auto& kept) { return kept.trigger == gone; })) continue;
        (void)parts_.model->showMessage(
            "Rule removed: when " + ToviCore::spoken(trigger) + ", \u201C" + rule.request + "\u201D.",
            ToviUI::UIMessageKind::notice, false);
        // One message per report: if several rules went at once, only the first in trigger order
        // is named.
        return;
    }
}

void RuleSide::refreshRows() {
    const auto state = ears_->state();
    // The listener pauses as a whole, so every row gets the same reason, or none while it is not
    // paused.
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
    parts_.model->standingRules.set(std::move(rows));
}

// Case is ignored and the first match wins: "Display off" gives "when the display went to sleep".
// A reason with none of these words is put down to the screen lock.
std::string RuleSide::absenceCause(const std::string& reason) {
    const std::string lower = Text::lowercased(reason);
    if (Text::contains(lower, "mac went to sleep")) return "when the Mac went to sleep";
    if (Text::contains(lower, "display")) return "when the display went to sleep";
    if (Text::contains(lower, "session")) return "when you switched to another user";
    return "when the screen locked";
}

void RuleSide::endForAbsence(const std::string& reason) {
    // Waiting sounds go even when the book is empty, while the notice, which speaks of rules
    // ended, is set only if there were some. The book must therefore be looked at before it is
    // cleared.
    if (runner_) runner_->dropPending();
    if (book_->rules().empty()) return;
    (void)book_->clearAll();
    parts_.model->notice.set("Standing rules ended " + absenceCause(reason) + ". Ask again to set one.");
}

}  // namespace ToviKit
