#pragma once
// The standing rules in force: at most one request per sound, run each time
// that sound is heard. The engine's "rule" action sets and clears them
// through the RuleBook interface; the person's remove button, the screen
// lock and quitting remove them here. Rules live in memory only.
//
// Callable from any thread. Every field is guarded by one re-entrant lock;
// after each change the sound listener is told the sounds to listen for and
// `onChange` the rules, both under that lock, so neither may wait on
// another thread.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ToviCore/Gate/StandingRule.h"
#include "ToviPlatform/Data/Dates.h"
#include "ToviUI/Values/UIChoices.h"
#include "ToviVoice/Sounds/SoundEars.h"

namespace ToviKit {

using ToviCore::RuleOutcome;
using ToviCore::SoundTrigger;
using ToviCore::StandingRule;

class SoundRuleBook final : public ToviCore::RuleBook {
public:
    static constexpr std::string_view ruleCannotChangeRules =
        "Rules cannot be changed while a rule's task is running: say it again when it has finished, or use the remove "
        "button.";
    // The longest request, in characters (grapheme clusters) once cleaned.
    static constexpr std::size_t longestRequest = 120;

    struct Parts {
        std::shared_ptr<ToviVoice::SoundHearing> ears;
        // The sounds the listener can hear.
        std::set<SoundTrigger> supported;
        // The microphone permission now, and the system's prompt for it; both from any thread.
        std::function<ToviUI::UIPermissionState()> microphone;
        std::function<void()> askForMicrophone;
        // When a rule is made; none: the system's wall clock.
        std::function<ToviPlatform::Date()> now;
    };
    explicit SoundRuleBook(Parts parts);

    // Sets or replaces the rule of one sound; a request that is empty once
    // cleaned removes it. Refusals answer ok false and change nothing.
    RuleOutcome set(SoundTrigger trigger, const std::string& request) override;
    // As clearAll(), refused while a rule's task runs.
    RuleOutcome clear() override;
    // Oldest first.
    [[nodiscard]] std::vector<StandingRule> rules() override;

    RuleOutcome remove(SoundTrigger trigger);
    // Whatever its sound; works while a rule's task runs.
    RuleOutcome remove(const std::string& id);
    RuleOutcome clearAll();
    [[nodiscard]] std::optional<StandingRule> rule(SoundTrigger trigger) const;

    using ChangeCallback = std::function<void(const std::vector<StandingRule>&)>;
    [[nodiscard]] ChangeCallback onChange() const;
    void setOnChange(ChangeCallback callback);
    // True while a task a rule started runs; set and clear then refuse.
    [[nodiscard]] bool ruleTaskActive() const;
    void setRuleTaskActive(bool active);

    // The request as a rule keeps it: format characters dropped (but the
    // zero-width joiner and non-joiner), runs of white space and line
    // breaks made one space, the ends trimmed.
    [[nodiscard]] static std::string cleaned(std::string_view request);
    // Whether the text, lower-cased with everything but letters and digits
    // made a space, is only a yes, a no or the like.
    [[nodiscard]] static bool isBareAnswer(std::string_view text);

private:
    [[nodiscard]] std::vector<StandingRule> sortedLocked() const;
    void changedLocked();

    mutable std::recursive_mutex lock_;
    std::map<SoundTrigger, StandingRule> book_;
    ChangeCallback onChange_;
    const std::shared_ptr<ToviVoice::SoundHearing> ears_;
    const std::set<SoundTrigger> supported_;
    const std::function<ToviUI::UIPermissionState()> microphone_;
    const std::function<void()> askForMicrophone_;
    const std::function<ToviPlatform::Date()> now_;
    bool ruleTaskActive_ = false;
};

// The sound listener when there is none: keeps what it is asked to listen
// for and never hears anything.
class NoEars final : public ToviVoice::SoundHearing {
public:
    void setOnHeard(ToviVoice::HeardCallback callback) override;
    void setOnState(ToviVoice::EarsStateCallback callback) override;
    [[nodiscard]] ToviVoice::EarsState state() const override { return ToviVoice::EarsState::off(); }
    void listen(const std::set<SoundTrigger>& triggers) override;
    [[nodiscard]] std::set<SoundTrigger> triggers() const override;

private:
    mutable std::mutex lock_;
    ToviVoice::HeardCallback onHeard_;
    ToviVoice::EarsStateCallback onState_;
    std::set<SoundTrigger> wanted_;
};

}  // namespace ToviKit
