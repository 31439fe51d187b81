#pragma once
// The standing rules as the app keeps them: the rule book over the sound
// listener, the runner wired to the front door (every callback holding the
// side weakly, with a fixed answer once it is gone), a rule fired as a
// request, the window's rule rows, and the ends of every rule when the
// person leaves or the app quits. Main thread, unless said otherwise.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ToviAgent/Records/TaskRecords.h"
#include "ToviKit/ModelServer/MonitorWork.h"
#include "ToviKit/StandingRules/RuleRunner.h"
#include "ToviKit/StandingRules/SoundRuleBook.h"
#include "ToviPlatform/System/Dispatch.h"
#include "ToviUI/State/AppModel.h"
#include "ToviVoice/Sounds/SoundEars.h"

namespace ToviKit {

class RuleSide : public std::enable_shared_from_this<RuleSide> {
public:
    // What a rule's request came to at the front door.
    struct Submission {
        // A task or an action list started.
        bool started = false;
        // It is shown as the rule's (started, or a control performed).
        bool shown = false;
    };
    struct Parts {
        std::shared_ptr<ToviUI::AppModel> model;
        // The main thread; it outlives the side.
        ToviPlatform::MainExecutor* main = nullptr;
        // Seconds, on the front door's clock.
        std::function<double()> clock;
        // The sounds rules wait for; none: no sound is heard.
        std::shared_ptr<ToviVoice::SoundHearing> ears;
        // The microphone permission now, and the system's prompt for it;
        // from any thread.
        std::function<ToviUI::UIPermissionState()> microphone;
        std::function<void()> askForMicrophone;
        // Where the runner's re-checks run, made on first use.
        std::function<std::shared_ptr<MonitorWork>()> makeWork;
        // Whether a rule may run now, and when a card or question was last open.
        std::function<RuleGate()> gate;
        std::function<double()> lastAsked;
        std::function<std::int64_t()> stopGeneration;
        // The rule's request as a request of source rule.
        std::function<Submission(const std::string& request)> submit;
        // Nothing runs and no request is queued.
        std::function<bool()> idle;
        // The triggers of the rules' tasks the window keeps are dropped.
        std::function<void()> clearTaskTriggers;
        // The tone that a rule was heard, when the settings play tones.
        std::function<void()> tone;
        // Runs `work` off the main thread while the front door lives.
        std::function<void(std::function<void()> work)> offMain;
    };
    [[nodiscard]] static std::shared_ptr<RuleSide> make(Parts parts);

    // Wires the book, the listener, the window and a new runner; once.
    void attach();
    // Every rule ends, the callbacks are let go, the re-checks end; once.
    void shutdown();

    // Submits the rule's request; whether a task or actions started.
    bool fire(const StandingRule& rule);
    // The sound whose rule submitted this text, oldest first, taken once.
    [[nodiscard]] std::optional<SoundTrigger> takeOrigin(const std::string& text);
    // The step that marks a task as started by a rule.
    [[nodiscard]] static ToviAgent::StepRecord ruleStep(SoundTrigger trigger);
    // With nothing running or accepted, every sound in flight is let go.
    void backstop();
    // The book's report of a change.
    void changed(const std::vector<StandingRule>& rules);
    void refreshRows();
    // The person left (the screen locked, the Mac slept…): every rule ends.
    void endForAbsence(const std::string& reason);
    // "when the screen locked", … for a reason the work was stopped with.
    [[nodiscard]] static std::string absenceCause(const std::string& reason);

    [[nodiscard]] const std::shared_ptr<SoundRuleBook>& book() const { return book_; }
    [[nodiscard]] const std::shared_ptr<RuleRunner>& runner() const { return runner_; }

private:
    explicit RuleSide(Parts parts);
    Parts parts_;
    bool open_ = true;
    std::shared_ptr<ToviVoice::SoundHearing> ears_;
    std::shared_ptr<SoundRuleBook> book_;
    std::shared_ptr<RuleRunner> runner_;
    std::vector<StandingRule> lastRules_;
    // Requests rules submitted whose task has not started, oldest first.
    std::vector<std::pair<std::string, SoundTrigger>> taskOrigins_;
    // When each rule in force was first published, by id.
    std::map<std::string, double> setTimes_;
    // The runner's re-checks; closed at shutdown.
    std::shared_ptr<MonitorWork> work_;
};

}  // namespace ToviKit
