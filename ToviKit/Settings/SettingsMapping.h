#pragma once
// From the person's settings to the values the other components run on.
// Every limit the settings carry as a free number is enforced here, at the
// point of use; the settings' own decoding uses the same clamps.
#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "ToviAct/Core/ActuatorSettings.h"
#include "ToviAgent/Records/EngineSettings.h"
#include "ToviCore/Models/ModelChoice.h"
#include "ToviKit/Settings/ToviSettings.h"
#include "ToviReflex/Policy/SafetyPolicy.h"
#include "ToviUI/Values/UIChoices.h"
#include "ToviVoice/Listener/VoiceSettings.h"

namespace ToviKit::SettingsMapping {

// --- The clamps -------------------------------------------------------------
// Time limit of a task in minutes, 1…240.
[[nodiscard]] std::int64_t taskMinutes(std::int64_t minutes);
// Tool calls in a task, 1…20000.
[[nodiscard]] std::int64_t taskRounds(std::int64_t rounds);
// Rounded to the nearest whole number (halves away from zero), then held
// within bounds; not a number gives the upper bound.
[[nodiscard]] std::int64_t screenshotEdge(double pixels);  // 640…2560
[[nodiscard]] std::int64_t maxElements(double count);      // 40…600
[[nodiscard]] std::int64_t endSilenceMS(double ms);        // the voice settings' 300…1200

// --- The mappings ------------------------------------------------------------
// The model back-end choice; nothing for the demo provider.
[[nodiscard]] std::optional<ToviCore::ModelChoice> modelChoice(const ToviSettings& settings);
// The base with the limits and options the settings hold.
[[nodiscard]] ToviAgent::EngineSettings engine(const ToviSettings& settings, ToviAgent::EngineSettings base);
[[nodiscard]] ToviVoice::VoiceSettings voice(const ToviSettings& settings, ToviVoice::VoiceSettings base);
// The provider whose key the choice needs; nothing for the ChatGPT plan and
// the demo.
[[nodiscard]] std::optional<ToviCore::ProviderKind> keyProvider(ToviUI::UIProvider provider);
// guide and review reach the engine only through its autonomy label.
[[nodiscard]] ToviReflex::Autonomy autonomy(ToviUI::UIAutonomy autonomy);
// The hidden apps, trimmed, without empty entries.
[[nodiscard]] std::set<std::string> excludedBundleIDs(const ToviSettings& settings);
[[nodiscard]] ToviAct::InputStyle actuatorStyle(const ToviSettings& settings);
[[nodiscard]] ToviAct::InputStyle inputStyle(ToviUI::UIInputStyle style);
// The wake word is tested when a request arrives, so it listens continuously.
[[nodiscard]] ToviVoice::ListenMode listenerMode(ToviUI::UIListenMode mode);

}  // namespace ToviKit::SettingsMapping
