/*
 * Reduces a window's label confidences to one value per trigger, then runs each wanted trigger
 * through a small state machine. Two sets of values are used: plain ones decide when a fired
 * trigger may listen again, and ones with the snap veto applied decide whether it fires. The state
 * is three containers keyed by trigger, all in stream time, so windows must be fed in time order
 * and reset() called when that time no longer carries on.
 */
#include "ToviVoice/Sounds/SoundDecider.h"

#include <algorithm>
#include "ToviPlatform/Text/AssistantName.h"

namespace ToviVoice {

const std::set<SoundTrigger>& SoundEvents::supported() {
    static const std::set<SoundTrigger> triggers{SoundTrigger::snap};
    return triggers;
}

std::string SoundEvents::unsupportedMessage(SoundTrigger trigger) {
    return ToviPlatform::AssistantName::named("@NAME@ can listen for a finger snap; it cannot reliably hear when ") +
           ToviCore::spoken(trigger) + " yet. No rule was set.";
}

const std::map<SoundTrigger, std::vector<std::string>>& SoundClasses::identifiers() {
    static const std::map<SoundTrigger, std::vector<std::string>> table{
        {SoundTrigger::snap, {"finger_snapping"}},
        {SoundTrigger::clap, {"clapping"}},
        {SoundTrigger::whistle, {"whistling"}},
        {SoundTrigger::knock, {"knock"}},
    };
    return table;
}

const std::vector<std::string>& SoundClasses::snapRivals() {
    static const std::vector<std::string> rivals{"slap_smack", "clapping", "click", "tap"};
    return rivals;
}

const std::vector<std::string>& SoundClasses::reported() {
    static const std::vector<std::string> labels = [] {
        // The set removes repeats: "clapping" is both a trigger's label and a snap rival, so eight
        // names give seven labels.
        std::set<std::string> all(snapRivals().begin(), snapRivals().end());
        for (const auto& [trigger, names] : identifiers()) all.insert(names.begin(), names.end());
        return std::vector<std::string>(all.begin(), all.end());
    }();
    return labels;
}

namespace {
double confidenceOf(const LabelConfidences& raw, const std::string& label) {
    auto found = raw.find(label);
    return found == raw.end() ? 0.0 : found->second;
}
double confidenceOf(const TriggerConfidences& values, SoundTrigger trigger) {
    auto found = values.find(trigger);
    return found == values.end() ? 0.0 : found->second;
}
}  // namespace

TriggerConfidences SoundClasses::confidences(const LabelConfidences& raw) {
    TriggerConfidences result;
    for (const auto& [trigger, labels] : identifiers()) {
        double best = 0;
        bool any = false;
        for (const auto& label : labels) {
            auto found = raw.find(label);
            if (found == raw.end()) continue;
            // The first label found replaces the starting 0 outright; later ones can only raise
            // it.
            best = any ? std::max(best, found->second) : found->second;
            any = true;
        }
        result[trigger] = any ? best : 0.0;
    }
    return result;
}

TriggerConfidences SoundClasses::firingConfidences(const LabelConfidences& raw) {
    TriggerConfidences result = confidences(raw);
    const double snap = confidenceOf(result, SoundTrigger::snap);
    for (const auto& rival : snapRivals()) {
        // A tie keeps the snap: with snap 0.6, a rival at 0.6 changes nothing, while one at 0.61
        // sets the snap to 0.
        if (confidenceOf(raw, rival) > snap) {
            result[SoundTrigger::snap] = 0;
            break;
        }
    }
    return result;
}

std::vector<SoundDecider::Firing> SoundDecider::feedWithOnsets(double time, const LabelConfidences& classes,
                                                               const std::set<SoundTrigger>& wanted, bool suppressed) {
    const TriggerConfidences raw = SoundClasses::confidences(classes);
    const TriggerConfidences firing = SoundClasses::firingConfidences(classes);
    std::vector<Firing> result;
    for (SoundTrigger trigger : ToviCore::allCases<SoundTrigger>()) {
        if (!wanted.contains(trigger)) continue;
        if (disarmed.contains(trigger)) {
            // Uses the values without the veto, so a rival that zeroes a snap still sounding at
            // 0.5 can't re-arm it. The window that re-arms does not fire either; the next one may.
            if (confidenceOf(raw, trigger) < config.rearmBelow) disarmed.erase(trigger);
            continue;
        }
        if (suppressed) {
            // Forgets the first half of a pair, so a window from before the machine's sound can't
            // be confirmed by one after it.
            lastAbove.erase(trigger);
            continue;
        }
        if (auto fired = lastFired.find(trigger); fired != lastFired.end() && time - fired->second < config.minGap)
            continue;
        const double c = confidenceOf(firing, trigger);
        auto above = lastAbove.find(trigger);
        const bool paired = above != lastAbove.end() && time - above->second <= config.pairWithin;
        double onset = time;
        if (c >= config.strong) {
            if (paired) onset = above->second;
        } else if (c >= config.confirm) {
            // With the default config, 0.55 at time 10.0 is only remembered; 0.6 at 10.5 is within
            // 0.6 s of it and fires with onset 10.0. A weaker window in between does not break the
            // pair. Had the second come at 10.75, it would have replaced the first and waited for
            // a partner of its own.
            if (!paired) {
                lastAbove[trigger] = time;
                continue;
            }
            onset = above->second;
        } else {
            continue;
        }
        lastFired[trigger] = time;
        lastAbove.erase(trigger);
        // From here the trigger needs both a quiet window and the minimum gap: fired at 10.5, it
        // can't fire again before 11.9 even if re-armed sooner.
        disarmed.insert(trigger);
        result.push_back({.trigger = trigger, .onset = onset});
    }
    return result;
}

std::vector<SoundTrigger> SoundDecider::feed(double time, const LabelConfidences& classes,
                                             const std::set<SoundTrigger>& wanted, bool suppressed) {
    std::vector<SoundTrigger> triggers;
    for (const auto& firing : feedWithOnsets(time, classes, wanted, suppressed)) triggers.push_back(firing.trigger);
    return triggers;
}

void SoundDecider::reset() {
    lastFired.clear();
    lastAbove.clear();
    disarmed.clear();
}

}  // namespace ToviVoice
