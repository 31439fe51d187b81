#pragma once
// The simulated sound classifier: scripted confidences on cue. The cue is
// the sound itself: a window whose loudest sample reaches a cue's `peak`
// reports that cue's confidences (of the loudest cue it reaches); every
// other window reports every known label at 0. Windows follow the
// request's length and overlap, counted from the analysis's first frame.
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ToviPlatform/Desktop/SoundClassification.h"

namespace ToviSim {

struct SoundCue {
    float peak = 0.5f;
    std::map<std::string, double> confidences;
};

class SimSoundClassification : public ToviPlatform::SoundClassification {
public:
    static constexpr const char* startFailure = "the simulated classifier is switched off";
    static constexpr const char* runFailure = "the simulated classifier broke down";

    [[nodiscard]] std::vector<std::string> knownLabels() const override;
    [[nodiscard]] std::unique_ptr<ToviPlatform::SoundAnalysis> start(
        ToviPlatform::SoundAnalysisRequest request) override;

    void setCues(std::vector<SoundCue> cues);
    // Off: start() throws.
    void setAvailable(bool available);
    // An analysis given this many seconds of audio fails (once) instead of
    // reporting further windows; none: analyses never fail.
    void failAfter(std::optional<double> seconds);
    [[nodiscard]] std::size_t analysesStarted() const;

    struct Script {
        std::vector<SoundCue> cues;
        bool available = true;
        std::optional<double> failAfter;
    };

private:
    mutable std::mutex lock_;
    Script script_;
    std::size_t started_ = 0;
};

}  // namespace ToviSim
