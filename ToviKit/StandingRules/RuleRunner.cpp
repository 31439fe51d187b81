/*
 * Decides for a sound heard whether its rule's request starts at once, waits or is not acted on.
 * heard() makes the first decision; a sound that must wait goes into pending_, one per trigger,
 * and check() judges it again until it starts or is dropped. start() puts a trigger into inFlight_
 * once its request is taken up, and ruleTaskEnded() takes it out. heard() also clears a trigger
 * left there when the gate is free.
 */
#include "ToviKit/StandingRules/RuleRunner.h"

#include <cmath>
#include "ToviPlatform/Text/AssistantName.h"

namespace ToviKit {

// The constructor is private, so make_shared cannot reach it; shared ownership is what makes
// weak_from_this() work in scheduleCheck().
std::shared_ptr<RuleRunner> RuleRunner::make(Parts parts) {
    return std::shared_ptr<RuleRunner>(new RuleRunner(std::move(parts)));
}

std::string RuleRunner::soundWord(SoundTrigger trigger) {
    switch (trigger) {
        case SoundTrigger::snap:
            return "Snap";
        case SoundTrigger::clap:
            return "Clap";
        case SoundTrigger::whistle:
            return "Whistle";
        case SoundTrigger::knock:
            return "Knock";
    }
    return "Snap";
}

void RuleRunner::ignored(SoundTrigger trigger, const std::string& why) {
    parts_.tell(soundWord(trigger) + " ignored: " + why);
}

void RuleRunner::heard(SoundTrigger trigger, double ago) {
    const double now = parts_.clock();
    const auto rule = parts_.book->rule(trigger);
    if (!rule) return;
    const RuleGate gate = parts_.gate();
    // A NaN age would pass the comparison with latestAge, hence the test for finite values.
    // Exactly 3 s is still accepted.
    if (!std::isfinite(ago) || ago > latestAge) return ignored(trigger, "it was heard too late to act on.");
    const double age = ago <= 0 ? unknownAge : ago;
    // The moment of the sound, not of this call: with now = 100, ago = 2 gives 98, and ago = 0
    // counts as 0.75 and gives 99.25.
    const double at = now - age;
    if (at < ruleSetAt(*rule)) return ignored(trigger, "it came before this rule was set.");
    // Left out while blocked, so that the gate's own reason can be told further down. With a
    // question last open at 50, a sound made at 50.75 or earlier is dropped.
    if (gate.kind != RuleGate::Kind::blocked && at <= parts_.lastAsked() + askedMargin)
        return ignored(trigger, ToviPlatform::AssistantName::named("it came while @NAME@ was asking you something."));
    if (inFlight_.contains(trigger)) {
        if (gate.kind != RuleGate::Kind::free)
            return ignored(trigger, ToviPlatform::AssistantName::named("@NAME@ is still doing \u201C") + rule->request +
                                        "\u201D.");
        // Its task's end was never told: stale.
        inFlight_.erase(trigger);
        parts_.book->setRuleTaskActive(!inFlight_.empty());
    }
    // The first hearing is kept as it was, so repeating the sound does not lengthen its wait.
    if (pending_.contains(trigger)) return;
    switch (gate.kind) {
        case RuleGate::Kind::blocked:
            return ignored(trigger, gate.reason + ".");
        case RuleGate::Kind::free:
            return start(*rule);
        case RuleGate::Kind::busy:
        case RuleGate::Kind::speaking:
            // The wait is counted from now, not from the sound's own moment. The stop generation
            // is noted so that check() can tell whether a stop came in between.
            pending_[trigger] = Pending{
                .rule = *rule,
                .heardAt = now,
                .stopGeneration = parts_.stopGeneration(),
                .speakingSince = gate.kind == RuleGate::Kind::speaking ? std::optional<double>(now) : std::nullopt,
            };
            parts_.tell(soundWord(trigger) + " heard: \u201C" + rule->request +
                        ToviPlatform::AssistantName::named("\u201D will run when @NAME@ is free."));
            scheduleCheck();
            return;
    }
}

void RuleRunner::start(const StandingRule& rule) {
    // A request that started nothing leaves nothing in flight, so the same sound can fire again.
    if (!parts_.run(rule)) return;
    inFlight_.insert(rule.trigger);
    parts_.book->setRuleTaskActive(!inFlight_.empty());
}

void RuleRunner::scheduleCheck() {
    if (checkScheduled_) return;
    checkScheduled_ = true;
    std::weak_ptr<RuleRunner> weak = weak_from_this();
    parts_.schedule(checkEvery, [weak] {
        if (const auto self = weak.lock()) self->check();
    });
}

void RuleRunner::check() {
    // Cleared ahead of the early return; left set, it would keep scheduleCheck() from ever
    // scheduling again.
    checkScheduled_ = false;
    if (pending_.empty()) return;
    const double now = parts_.clock();
    const std::int64_t generation = parts_.stopGeneration();
    const RuleGate gate = parts_.gate();
    for (auto entry = pending_.begin(); entry != pending_.end();) {
        auto& [trigger, waiting] = *entry;
        std::optional<std::string> drop;
        const auto current = parts_.book->rule(trigger);
        // The first condition that holds gives the reason told, so a stop outranks a changed rule
        // and that outranks a long wait.
        if (waiting.stopGeneration != generation) {
            drop = ToviPlatform::AssistantName::named("@NAME@ was stopped");
        } else if (!current || current->id != waiting.rule.id) {
            drop = "its rule changed";
        } else if (now - waiting.heardAt > longestWait) {
            drop = ToviPlatform::AssistantName::named("@NAME@ was busy for too long");
        } else {
            switch (gate.kind) {
                case RuleGate::Kind::free:
                case RuleGate::Kind::busy:
                    // Only an unbroken stretch of talking counts: 3 s of it, one check that finds
                    // the gate free or busy, then more talking starts again from 0.
                    waiting.speakingSince.reset();
                    break;
                case RuleGate::Kind::speaking:
                    if (!waiting.speakingSince) waiting.speakingSince = now;
                    if (now - *waiting.speakingSince > longestSpeaking)
                        drop = ToviPlatform::AssistantName::named("you were talking to @NAME@");
                    break;
                case RuleGate::Kind::blocked:
                    drop = gate.reason;
                    break;
            }
        }
        if (drop) {
            // `trigger` refers into the map entry, which erase() destroys, so it is copied for the
            // notice.
            const SoundTrigger dropped = trigger;
            entry = pending_.erase(entry);
            ignored(dropped, *drop + ".");
        } else {
            ++entry;
        }
    }
    // At most one request starts per check, the one heard first; the others wait for the next
    // check, which reads the gate anew.
    if (gate.kind == RuleGate::Kind::free && !pending_.empty()) {
        auto first = pending_.begin();
        for (auto entry = pending_.begin(); entry != pending_.end(); ++entry)
            if (entry->second.heardAt < first->second.heardAt) first = entry;
        // Copied, so that the entry can be off the waiting list before run() is called.
        const StandingRule rule = first->second.rule;
        pending_.erase(first);
        start(rule);
    }
    if (!pending_.empty()) scheduleCheck();
}

void RuleRunner::cardChanged() {
    if (pending_.empty()) return;
    for (const auto& [trigger, waiting] : pending_)
        ignored(trigger, ToviPlatform::AssistantName::named("@NAME@ asked you something."));
    pending_.clear();
}

void RuleRunner::ruleTaskEnded(SoundTrigger trigger) {
    inFlight_.erase(trigger);
    // Stays true while a task of another trigger is in flight.
    parts_.book->setRuleTaskActive(!inFlight_.empty());
}

}  // namespace ToviKit
