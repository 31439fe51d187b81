#pragma once
// The sound classifier: audio in, one label → confidence map per analysed
// window out. A window is `windowSeconds` of audio; windows follow each
// other every windowSeconds × (1 − overlap) seconds, the first ending once
// a whole window has been given.
//
//   auto analysis = desktop().soundClassification().start({.sampleRate = 48000, .channels = 1,
//                                                           .onWindow = [&](const SoundWindow& w) { ... }});
//   analysis->analyze(samples, frames);  // windows that end in these frames are told here
//   analysis->finish();
//
// Windows are told during analyze() and finish(), on the caller's thread,
// in order; a failure under way is told once through onFailure and ends
// the analysis.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace ToviPlatform {

// Confidences in [0, 1] of the labels the classifier knows (labels it did
// not see may be absent), and when the window ends: seconds of audio from
// the analysis's first frame.
struct SoundWindow {
    std::map<std::string, double> confidences;
    double endSeconds = 0;
    bool operator==(const SoundWindow&) const = default;
};

// An analysis that cannot start (a format it cannot take, no classifier).
class SoundClassificationError : public std::runtime_error {
public:
    explicit SoundClassificationError(const std::string& message) : std::runtime_error(message) {}
};

struct SoundAnalysisRequest {
    double sampleRate = 0;
    std::uint32_t channels = 1;
    double windowSeconds = 1.0;
    double overlap = 0.75;
    std::function<void(const SoundWindow&)> onWindow;
    // The analysis stopped under way: why, as the classifier words it.
    std::function<void(const std::string& why)> onFailure;
};

class SoundAnalysis {
public:
    virtual ~SoundAnalysis() = default;
    // `frames` frames of interleaved float samples in the request's format.
    virtual void analyze(const float* samples, std::size_t frames) = 0;
    // The stream is complete: nothing more is given.
    virtual void finish() = 0;
};

class SoundClassification {
public:
    virtual ~SoundClassification() = default;
    // Every label the classifier can report.
    [[nodiscard]] virtual std::vector<std::string> knownLabels() const = 0;
    // Throws SoundClassificationError when it cannot analyse that format.
    [[nodiscard]] virtual std::unique_ptr<SoundAnalysis> start(SoundAnalysisRequest request) = 0;
};

}  // namespace ToviPlatform
