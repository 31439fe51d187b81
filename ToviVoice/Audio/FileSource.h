#pragma once
// A prepared script of audio played instead of the microphone: WAV files,
// stretches of silence and of white noise, rendered once into memory and
// delivered in fixed-size chunks paced by the clock (faster or slower than
// real time by `speed`). A late tick delivers everything due, so the audio
// follows the clock, not the number of ticks.
//
// The clock and its sleeper must outlive the source; the playing thread is
// the source's own, joined by stop() and by the destructor.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include "ToviCore/Runtime/CancelToken.h"
#include "ToviCore/Runtime/Clock.h"
#include "ToviPlatform/System/Threads.h"
#include "ToviVoice/Audio/AudioSource.h"

namespace ToviVoice {

class FileSource : public AudioSource {
public:
    struct File {
        std::string path;
    };
    struct Silence {
        double seconds = 0;
    };
    struct Noise {
        double seconds = 0;
        float rms = 0;
    };
    using Segment = std::variant<File, Silence, Noise>;

    // Renders every segment; throws the platform's error for a file that
    // cannot be opened or read and AudioSourceError for one that is no
    // sound or cannot be converted, and for a script outside the model
    // (negative or non-finite lengths, negative noise, a speed that is not
    // above 0, a chunk of less than one sample).
    FileSource(std::vector<Segment> segments, double sampleRate, double speed, double chunkSeconds,
               const ToviCore::Clock& clock, ToviCore::Sleeper& sleeper);
    // A file between two silences, at 48 kHz in 20 ms chunks.
    FileSource(const std::string& path, double leadingSilence, double trailingSilence, double speed,
               const ToviCore::Clock& clock, ToviCore::Sleeper& sleeper);
    ~FileSource() override;

    void setOnBuffer(BufferCallback callback) override;
    // Never called by this source.
    void setOnProblem(ProblemCallback callback) override { onProblem_ = std::move(callback); }
    // Set before playing: called once each time the script has been delivered to its end.
    void setOnFinished(std::function<void()> callback) { onFinished_ = std::move(callback); }
    // From the first sample; nothing while playing.
    void start() override;
    void stop() override;
    void restart() override;

    [[nodiscard]] double chunkSeconds() const { return chunkSeconds_; }
    [[nodiscard]] double duration() const { return static_cast<double>(samples_.size()) / sampleRate_; }
    [[nodiscard]] const std::vector<float>& samples() const { return samples_; }
    // The pause between two ticks, in seconds: half a chunk's wall-clock time, at least 1 ms.
    [[nodiscard]] double tickPeriod() const;
    [[nodiscard]] bool isPlaying() const;

private:
    void play(const std::shared_ptr<ToviCore::CancelToken>& token);
    // Delivers what is due; false once everything was.
    bool tick(std::size_t& position, double started);

    const std::vector<Segment> segments_;
    const double sampleRate_;
    const double speed_;
    const double chunkSeconds_;
    const ToviCore::Clock& clock_;
    ToviCore::Sleeper& sleeper_;
    std::vector<float> samples_;
    ProblemCallback onProblem_;
    std::function<void()> onFinished_;
    mutable std::mutex lock_;
    BufferCallback onBuffer_;                       // lock_
    std::shared_ptr<ToviCore::CancelToken> token_;  // lock_: the playing thread's, while it plays
    ToviPlatform::ThreadGroup player_{"tovi.voice.file"};
};

}  // namespace ToviVoice
