#pragma once
// Standing rules: a request run each time a sound is heard.
#include <string>
#include <vector>

#include "ToviCore/Actions/PayloadVocabulary.h"
#include "ToviPlatform/Data/Dates.h"
#include "ToviPlatform/Data/JsonCodec.h"

namespace ToviCore {

struct StandingRule {
    std::string id;  // UUID, canonical upper-case text
    SoundTrigger trigger = SoundTrigger::snap;
    std::string request;
    ToviPlatform::Date made;

    bool operator==(const StandingRule&) const = default;

    // {"id", "trigger", "request", "made"}; made as seconds since 2001-01-01T00:00:00Z.
    [[nodiscard]] ToviPlatform::Json toJson() const;
    // Requires every key; throws JsonDecodeError.
    static StandingRule fromJson(const ToviPlatform::Json& json);
};

struct RuleOutcome {
    bool ok = false;
    std::string message;

    bool operator==(const RuleOutcome&) const = default;
};

// The rules in force, at most one per trigger.
class RuleBook {
public:
    virtual ~RuleBook() = default;
    // Sets the rule for the sound; an empty request (after tidying white
    // space) removes it and answers ok.
    virtual RuleOutcome set(SoundTrigger trigger, const std::string& request) = 0;
    virtual RuleOutcome clear() = 0;
    [[nodiscard]] virtual std::vector<StandingRule> rules() = 0;
};

}  // namespace ToviCore
