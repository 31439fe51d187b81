#pragma once
// Builders of judged verdicts.
#include <optional>
#include <string>

#include "ToviReflex/Policy/SafetyPolicy.h"

namespace ToviReflex::PolicyJudged {

using Judged = SafetyPolicy::Judged;

inline Judged allow() { return Judged{ToviCore::GateVerdict::allow(), false, std::nullopt}; }
// A question without decline text or note; `standing` keeps it at the autonomous level.
inline Judged ask(std::string question, std::string reason, bool standing) {
    return Judged{ToviCore::GateVerdict::confirm({std::move(question), std::move(reason), std::nullopt}), standing,
                  std::nullopt};
}
inline Judged deny(std::string reason) {
    return Judged{ToviCore::GateVerdict::deny(std::move(reason)), true, std::nullopt};
}

}  // namespace ToviReflex::PolicyJudged
