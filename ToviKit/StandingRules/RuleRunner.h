#pragma once
// What happens when the sound of a standing rule is heard: its request runs
// now, waits until the agent is free, or is dropped with a notice saying
// why. The only place rules fire. Everything it knows of the application
// comes in through callbacks; the sounds waiting are checked again every
// 0.25 s while any wait.
//
// Main thread only. The one shared state it touches is the book's
// `ruleTaskActive`, through its locked setter.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "ToviKit/StandingRules/SoundRuleBook.h"

namespace ToviKit {

// Whether a rule may run now.
struct RuleGate {
    enum class Kind {
        blocked,   // must not run nor wait; the reason is told
        free,      // may run now
        busy,      // the agent works; it waits
        speaking,  // the person talks to the agent; it waits
    };
    Kind kind = Kind::free;
    std::string reason;  // blocked only

    [[nodiscard]] static RuleGate blocked(std::string reason) { return {Kind::blocked, std::move(reason)}; }
    [[nodiscard]] static RuleGate free() { return {Kind::free, {}}; }
    [[nodiscard]] static RuleGate busy() { return {Kind::busy, {}}; }
    [[nodiscard]] static RuleGate speaking() { return {Kind::speaking, {}}; }
    bool operator==(const RuleGate&) const = default;
};

class RuleRunner : public std::enable_shared_from_this<RuleRunner> {
public:
    // Heard longer ago than this, a sound is too late to act on.
    static constexpr double latestAge = 3;
    // The age of a sound whose age is not known (zero or negative).
    static constexpr double unknownAge = 0.75;
    // Sounds up to this long after the agent last asked something are its answer's.
    static constexpr double askedMargin = 0.75;
    static constexpr double checkEvery = 0.25;
    static constexpr double longestWait = 15;
    static constexpr double longestSpeaking = 4;

    struct Pending {
        StandingRule rule;  // as it was when heard
        double heardAt = 0;
        std::int64_t stopGeneration = 0;
        std::optional<double> speakingSince;
    };

    struct Parts {
        std::shared_ptr<SoundRuleBook> book;
        // Seconds on the coordinator's clock.
        std::function<double()> clock;
        std::function<RuleGate()> gate;
        std::function<std::int64_t()> stopGeneration;
        // When a question or card was last open.
        std::function<double()> lastAsked;
        // Submits the rule's request; true when a task or actions started.
        std::function<bool(const StandingRule&)> run;
        // A short notice to the person.
        std::function<void(const std::string&)> tell;
        // Runs the action on the main thread after so many seconds.
        std::function<void(double seconds, std::function<void()> action)> schedule;
    };
    // Shared: a scheduled re-check holds the runner weakly.
    [[nodiscard]] static std::shared_ptr<RuleRunner> make(Parts parts);

    // When the rule was set; long ago until replaced.
    std::function<double(const StandingRule&)> ruleSetAt = [](const StandingRule&) { return -1000000.0; };

    // A sound was heard `ago` seconds before this call.
    void heard(SoundTrigger trigger, double ago);
    // Looks at the waiting sounds again (the scheduled re-check).
    void check();
    // A card or question was raised or cleared: every waiting sound is dropped.
    void cardChanged();
    // The task the sound's rule started has ended.
    void ruleTaskEnded(SoundTrigger trigger);
    // Drops every waiting sound without a word (absence, quitting).
    void dropPending() { pending_.clear(); }
    // Every sound taken out of flight (the coordinator's backstop).
    void clearInFlight() { inFlight_.clear(); }

    [[nodiscard]] const std::map<SoundTrigger, Pending>& pending() const { return pending_; }
    [[nodiscard]] const std::set<SoundTrigger>& inFlight() const { return inFlight_; }

    // "Snap", "Clap", "Whistle", "Knock".
    [[nodiscard]] static std::string soundWord(SoundTrigger trigger);

private:
    explicit RuleRunner(Parts parts) : parts_(std::move(parts)) {}
    void start(const StandingRule& rule);
    void scheduleCheck();
    void ignored(SoundTrigger trigger, const std::string& why);

    const Parts parts_;
    std::map<SoundTrigger, Pending> pending_;
    std::set<SoundTrigger> inFlight_;
    bool checkScheduled_ = false;
};

}  // namespace ToviKit
