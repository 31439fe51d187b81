#pragma once
// How a model session for the engine's tasks is set up from the settings:
// its opening texts and limits, and the key a kept session must still match
// to be used again.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ToviAgent/Records/EngineSettings.h"
#include "ToviCore/Models/ModelProtocols.h"
#include "ToviPlatform/Data/Dates.h"

namespace ToviAgent::SessionSetup {

// The settings a kept session must still match to be used again.
struct Key {
    std::optional<std::string> userName;
    std::string autonomy;
    ToviCore::ReasoningEffort effort = ToviCore::ReasoningEffort::low;
    std::int64_t maxOutputTokens = 0;
    std::int64_t thinkingMaxOutputTokens = 0;
    std::int64_t keepImages = 0;
    bool pictures = false;
    bool seen = false;
    bool planAhead = false;
    std::string desktopLine;
    bool operator==(const Key&) const = default;
};
[[nodiscard]] Key key(const EngineSettings& settings);
// The opening texts and limits of a new session; the remembered `notes` are cleaned as every other note is.
[[nodiscard]] ToviCore::SessionConfig config(const EngineSettings& settings, std::vector<std::string> notes,
                                             ToviPlatform::Date now);

}  // namespace ToviAgent::SessionSetup
