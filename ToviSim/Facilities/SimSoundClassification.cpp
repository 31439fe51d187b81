/*
 * Turns the loudness of incoming audio into scripted confidences. start() checks the request and
 * gives the new analysis its own copy of the script, so the setters reach only analyses started
 * later, and an analysis runs without the classifier's lock. An analysis reduces each frame to one
 * peak, keeps the last window of peaks, and calls the request's callbacks from inside analyze(),
 * on the caller's thread.
 */
#include "ToviSim/Facilities/SimSoundClassification.h"

#include <algorithm>
#include <cmath>
#include <deque>

namespace ToviSim {
namespace {

using ToviPlatform::SoundAnalysisRequest;
using ToviPlatform::SoundWindow;

const std::vector<std::string>& labels() {
    static const std::vector<std::string> known{"clapping", "click", "finger_snapping", "knock", "slap_smack",
                                                "speech",   "tap",   "whistling"};
    return known;
}

class SimAnalysis : public ToviPlatform::SoundAnalysis {
public:
    SimAnalysis(SoundAnalysisRequest request, SimSoundClassification::Script script)
        : request_(std::move(request)), script_(std::move(script)) {
        window_ = static_cast<std::size_t>(std::llround(request_.windowSeconds * request_.sampleRate));
        // The hop is the part of a window that does not overlap the one before: 8000 frames at
        // overlap 0.75 advance by 2000. It is at least 1 because analyze() divides by it.
        hop_ = std::max<std::size_t>(
            1, static_cast<std::size_t>(std::llround(window_ * (1 - std::clamp(request_.overlap, 0.0, 0.99)))));
        window_ = std::max<std::size_t>(1, window_);
    }

    void analyze(const float* samples, std::size_t frames) override {
        const std::size_t channels = std::max<std::uint32_t>(1, request_.channels);
        for (std::size_t f = 0; f < frames && !failed_; ++f) {
            float peak = 0;
            for (std::size_t c = 0; c < channels; ++c) peak = std::max(peak, std::fabs(samples[f * channels + c]));
            peaks_.push_back(peak);
            if (peaks_.size() > window_) peaks_.pop_front();
            ++given_;
            // Tested before the window is reported, so a window ending on the failing frame is not
            // told. At 16000 frames a second, failAfter 1.0 fails on frame 16000.
            if (script_.failAfter && static_cast<double>(given_) / request_.sampleRate >= *script_.failAfter) {
                failed_ = true;
                if (request_.onFailure) request_.onFailure(SimSoundClassification::runFailure);
                return;
            }
            // A window of 8000 with a hop of 2000 reports at frames 8000, 10000, 12000. The size
            // test comes first, as the unsigned difference would wrap around.
            if (given_ >= window_ && (given_ - window_) % hop_ == 0) report();
        }
    }

    void finish() override {}

private:
    void report() {
        const float loudest = *std::max_element(peaks_.begin(), peaks_.end());
        SoundWindow window{.endSeconds = static_cast<double>(given_) / request_.sampleRate};
        for (const auto& label : labels()) window.confidences[label] = 0;
        const SoundCue* chosen = nullptr;
        // With cues at 0.2 and 0.6, a loudest sample of 0.7 takes the second and 0.4 the first. Of
        // equal peaks, the one listed first stays.
        for (const auto& cue : script_.cues)
            if (loudest >= cue.peak && (!chosen || cue.peak > chosen->peak)) chosen = &cue;
        if (chosen)
            for (const auto& [label, value] : chosen->confidences) window.confidences[label] = value;
        if (request_.onWindow) request_.onWindow(window);
    }

    SoundAnalysisRequest request_;
    SimSoundClassification::Script script_;
    std::size_t window_ = 1, hop_ = 1, given_ = 0;
    std::deque<float> peaks_;
    bool failed_ = false;
};

}  // namespace

std::vector<std::string> SimSoundClassification::knownLabels() const { return labels(); }

std::unique_ptr<ToviPlatform::SoundAnalysis> SimSoundClassification::start(SoundAnalysisRequest request) {
    std::lock_guard guard(lock_);
    if (!script_.available) throw ToviPlatform::SoundClassificationError(startFailure);
    // The negated comparisons refuse a NaN rate or length too. A refused request is not counted in
    // started_.
    if (!(request.sampleRate > 0) || request.channels == 0 || !(request.windowSeconds > 0))
        throw ToviPlatform::SoundClassificationError("the audio format cannot be classified");
    ++started_;
    return std::make_unique<SimAnalysis>(std::move(request), script_);
}

void SimSoundClassification::setCues(std::vector<SoundCue> cues) {
    std::lock_guard guard(lock_);
    script_.cues = std::move(cues);
}

void SimSoundClassification::setAvailable(bool available) {
    std::lock_guard guard(lock_);
    script_.available = available;
}

void SimSoundClassification::failAfter(std::optional<double> seconds) {
    std::lock_guard guard(lock_);
    script_.failAfter = seconds;
}

std::size_t SimSoundClassification::analysesStarted() const {
    std::lock_guard guard(lock_);
    return started_;
}

}  // namespace ToviSim
