/*
 * Brings the end silence within 300 to 1200 ms before it is stored, so 200 becomes 300 and 5000
 * becomes 1200; the other settings are kept as given.
 */
#include "ToviVoice/Listener/VoiceSettings.h"

#include <algorithm>
#include <utility>

namespace ToviVoice {

std::int64_t VoiceSettings::clampEndSilence(std::int64_t ms) {
    return std::clamp(ms, minEndSilenceMS, maxEndSilenceMS);
}

VoiceSettings::VoiceSettings(std::int64_t endSilenceMS, std::string locale, bool useVoiceProcessing,
                             std::optional<std::string> inputDeviceUID)
    : locale(std::move(locale)),
      useVoiceProcessing(useVoiceProcessing),
      inputDeviceUID(std::move(inputDeviceUID)),
      endSilenceMS_(clampEndSilence(endSilenceMS)) {}

}  // namespace ToviVoice
