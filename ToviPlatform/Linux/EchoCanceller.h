#pragma once
// The machine's own output taken out of what the microphone hears: WebRTC's
// audio processing (its echo canceller, delay-agnostic with the extended
// filter, and a high-pass filter) over mono float samples in 10 ms frames.
//
//   EchoCanceller canceller(48000);
//   canceller.far(played, n);             // what the machine plays
//   canceller.near(heard, m, processed);  // the microphone, echo removed
//
// Both ends come in blocks of any size; each is cut into 10 ms frames, and
// the near end comes back processed, whole frames only, in order, held
// back `lagFrames` frames: the canceller finds echo only when the far end
// leads, and two streams of one sound server arrive a frame or so apart.
// Samples that are not finite read as silence, louder ones as full scale;
// a frame the processing spoils comes back silent. Not
// thread-safe: both ends are fed from one thread.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace ToviPlatform::Linux {

class EchoCanceller {
public:
    // The rates the processing runs at (8, 16, 32 and 48 kHz).
    [[nodiscard]] static bool supportsRate(int sampleRate);

    static constexpr std::size_t defaultLagFrames = 3;

    // Throws AudioCaptureError when the processing cannot be set up.
    explicit EchoCanceller(int sampleRate, std::size_t lagFrames = defaultLagFrames);
    ~EchoCanceller();
    EchoCanceller(const EchoCanceller&) = delete;
    EchoCanceller& operator=(const EchoCanceller&) = delete;

    // Samples of one 10 ms frame.
    [[nodiscard]] std::size_t frameSamples() const { return frame_; }

    void far(const float* samples, std::size_t count);
    // Appends the processed samples of every frame `samples` completes.
    void near(const float* samples, std::size_t count, std::vector<float>& out);

private:
    struct Engine;
    void processFar();
    void processNear(std::vector<float>& out);

    int rate_;
    std::size_t frame_;
    std::unique_ptr<Engine> engine_;
    std::vector<float> farPending_;
    std::vector<float> nearPending_;
    std::vector<float> lagged_;  // `lagFrames` frames, oldest first, as a ring
    std::size_t laggedAt_ = 0;
    std::vector<float> frameIn_;
    std::vector<float> frameOut_;
};

}  // namespace ToviPlatform::Linux
