#pragma once
// Every limit and option of the agent engine, as one plain value.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ToviCore/Models/LLMTypes.h"
#include "ToviCore/Screen/Observation.h"
#include "ToviCore/Support/RawValue.h"

namespace ToviAgent {

// When a screen picture goes with a look.
enum class ScreenshotPolicy { automatic, always };

[[nodiscard]] std::string rawValue(ScreenshotPolicy value);  // "auto", "always"

struct EngineSettings {
    std::int64_t maxToolCalls = 20000;
    double maxSeconds = 14400;  // 0 or less: no ceiling
    double busyFirstMS = 7000;
    ToviCore::ObserveOptions observe = defaultObserve();
    bool speakProgress = false;
    std::optional<std::string> userName;
    std::string autonomyLabel = "balanced";
    ToviCore::ReasoningEffort effort = ToviCore::ReasoningEffort::low;
    std::int64_t maxOutputTokens = 1024;
    std::int64_t thinkingMaxOutputTokens = 4096;
    std::int64_t writeMaxOutputTokens = 8192;
    std::int64_t keepImages = 2;
    ScreenshotPolicy screenshots = ScreenshotPolicy::automatic;
    bool prepareScreen = true;
    double prepareMaxAgeMS = 500;
    double fastPathGraceMS = 150;
    std::int64_t cameraMaxEdge = 1920;
    double cameraWaitMS = 8000;
    double firstCameraWaitMS = 30000;
    std::int64_t maxWaitMS = 5000;
    std::int64_t maxOutputChars = 16000;
    bool watchScreen = false;
    double cropMaxFraction = 0.4;
    bool planAhead = false;
    bool learnLessons = true;
    bool recordTries = true;
    // On this machine's own desktop, the prompt's line that tells the model
    // so; empty on the practice desktop.
    std::string desktopLine;

    // A 1280-pixel screenshot at quality 0.6, at most 220 elements in
    // 350 ms, id tags on, no picture reading.
    static ToviCore::ObserveOptions defaultObserve();
    // Whether a task gets a time ceiling (and a watchdog).
    [[nodiscard]] bool hasTimeCeiling() const { return maxSeconds > 0; }

    bool operator==(const EngineSettings&) const = default;
};

}  // namespace ToviAgent

template <>
std::optional<ToviAgent::ScreenshotPolicy> ToviCore::fromRaw<ToviAgent::ScreenshotPolicy>(std::string_view text);
template <>
const std::vector<ToviAgent::ScreenshotPolicy>& ToviCore::allCases<ToviAgent::ScreenshotPolicy>();

template <>
struct std::hash<ToviAgent::ScreenshotPolicy> {
    std::size_t operator()(ToviAgent::ScreenshotPolicy p) const noexcept {
        return std::hash<std::string>()(ToviAgent::rawValue(p));
    }
};
