#pragma once
// One judged step before the autonomy filter: what the evidence readers and
// the gate's step judgement hand back.
#include <optional>
#include <string>

#include "ToviCore/Gate/GateVerdict.h"

namespace ToviReflex {

struct Judged {
    // Allow, ask or refuse, with the fixed wording.
    ToviCore::GateVerdict verdict;
    // The verdict stands even at the autonomous level.
    bool evenAutonomous = false;
    // A line for the model when the person declines.
    std::optional<std::string> note;

    bool operator==(const Judged&) const = default;
};

}  // namespace ToviReflex
