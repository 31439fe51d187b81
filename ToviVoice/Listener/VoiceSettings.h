#pragma once
// How the listener listens, and the voice-input settings it runs on.
#include <cstdint>
#include <optional>
#include <string>

namespace ToviVoice {

enum class ListenMode { off, continuous, pushToTalk };

// The end silence is always held within its bounds: the constructor and
// the setter clamp it.
class VoiceSettings {
public:
    static constexpr std::int64_t minEndSilenceMS = 300;
    static constexpr std::int64_t maxEndSilenceMS = 1200;
    // The one clamp of the end silence.
    [[nodiscard]] static std::int64_t clampEndSilence(std::int64_t ms);

    VoiceSettings(std::int64_t endSilenceMS, std::string locale, bool useVoiceProcessing,
                  std::optional<std::string> inputDeviceUID = std::nullopt);

    [[nodiscard]] std::int64_t endSilenceMS() const { return endSilenceMS_; }
    void setEndSilenceMS(std::int64_t ms) { endSilenceMS_ = clampEndSilence(ms); }

    std::string locale;  // recognition language, as a locale identifier ("en-US")
    bool useVoiceProcessing = false;
    std::optional<std::string> inputDeviceUID;  // none: the system default

    bool operator==(const VoiceSettings&) const = default;

private:
    std::int64_t endSilenceMS_;
};

}  // namespace ToviVoice
