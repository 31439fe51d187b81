#pragma once
// From classifier windows to trigger firings. SoundEvents says which
// triggers can be listened for; SoundClasses maps classifier labels to
// triggers (with the rivals that veto a snap); SoundDecider decides, window
// by window, which triggers fire: a strong window fires alone, a
// confirm-level one needs a partner close before it, a trigger that fired
// waits for quiet (re-arm) and a minimum gap, and nothing fires while the
// machine itself makes sound.
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ToviCore/Actions/PayloadVocabulary.h"

namespace ToviVoice {

using ToviCore::SoundTrigger;

// Label → confidence, as one classifier window reports them.
using LabelConfidences = std::map<std::string, double>;
using TriggerConfidences = std::map<SoundTrigger, double>;

namespace SoundEvents {
// Exactly { snap }.
[[nodiscard]] const std::set<SoundTrigger>& supported();
// Why a rule for `trigger` was not set.
[[nodiscard]] std::string unsupportedMessage(SoundTrigger trigger);
}  // namespace SoundEvents

namespace SoundClasses {
[[nodiscard]] const std::map<SoundTrigger, std::vector<std::string>>& identifiers();
// In veto order.
[[nodiscard]] const std::vector<std::string>& snapRivals();
// Every label of identifiers() and snapRivals(), once each, sorted.
[[nodiscard]] const std::vector<std::string>& reported();
// Each trigger's largest label confidence (0 without one of its labels).
[[nodiscard]] TriggerConfidences confidences(const LabelConfidences& raw);
// confidences() with the snap at 0 when a rival is strictly more confident.
[[nodiscard]] TriggerConfidences firingConfidences(const LabelConfidences& raw);
}  // namespace SoundClasses

class SoundDecider {
public:
    struct Config {
        double strong = 0.75;
        double confirm = 0.5;
        double pairWithin = 0.6;
        double rearmBelow = 0.2;
        double minGap = 1.4;
        bool operator==(const Config&) const = default;
    };
    struct Firing {
        SoundTrigger trigger = SoundTrigger::snap;
        double onset = 0;  // stream time the sound is reckoned to have begun
        bool operator==(const Firing&) const = default;
    };

    SoundDecider() = default;
    explicit SoundDecider(Config config) : config(config) {}

    // The decision for the window ending at stream time `time`, in the
    // triggers' declaration order. `suppressed`: the machine made sound
    // around this window.
    [[nodiscard]] std::vector<Firing> feedWithOnsets(double time, const LabelConfidences& classes,
                                                     const std::set<SoundTrigger>& wanted, bool suppressed);
    [[nodiscard]] std::vector<SoundTrigger> feed(double time, const LabelConfidences& classes,
                                                 const std::set<SoundTrigger>& wanted, bool suppressed);
    // Forgets firings, remembered windows and disarms; keeps the config.
    void reset();

    bool operator==(const SoundDecider&) const = default;

    Config config;
    std::map<SoundTrigger, double> lastFired;
    std::map<SoundTrigger, double> lastAbove;
    std::set<SoundTrigger> disarmed;
};

}  // namespace ToviVoice
