#pragma once
// The microphone as an audio source, over the desktop's AudioCapture:
// optionally with voice processing (falling back without it, saying so),
// optionally on a chosen input device (the default one when it is not
// there, saying so). The capture's thread only copies samples into a ring;
// a reader thread of the source's own hands them to the owner as mono
// float buffers at the capture's rate, everything pending in one buffer.
// A capture that is interrupted is built again; when that fails the
// source stops with a fatal problem.
//
// Made through make() (held by shared ownership, so the capture's
// callbacks can reach it weakly). Dropping it stops the capture, closes
// the ring and joins the reader.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ToviPlatform/Desktop/AudioCapture.h"
#include "ToviPlatform/System/Dispatch.h"
#include "ToviPlatform/System/Threads.h"
#include "ToviVoice/Audio/AudioSource.h"
#include "ToviVoice/Audio/SampleRing.h"
#include "ToviPlatform/Text/AssistantName.h"

namespace ToviVoice {

class MicrophoneSource : public AudioSource, public std::enable_shared_from_this<MicrophoneSource> {
public:
    static inline const std::string noEchoCancellation = ToviPlatform::AssistantName::named(
        "This microphone cannot filter out the Mac's own sound, so @NAME@ does not listen while a video or "
        "music plays.");
    static constexpr const char* deviceNotConnected = "The chosen microphone is not connected. Using the default one.";
    static constexpr const char* noInput = "No microphone input is available.";
    static constexpr const char* stoppedWorking = "The microphone stopped working: ";

    // Touches no audio hardware.
    [[nodiscard]] static std::shared_ptr<MicrophoneSource> make(bool useVoiceProcessing,
                                                                std::optional<std::string> deviceUID = std::nullopt);
    ~MicrophoneSource() override;

    void setOnBuffer(BufferCallback callback) override;
    void setOnProblem(ProblemCallback callback) override;
    void start() override;
    void stop() override;
    void restart() override;
    [[nodiscard]] bool cancelsEcho() const override { return voiceProcessingActive(); }

    [[nodiscard]] bool voiceProcessingActive() const;
    [[nodiscard]] std::uint64_t droppedFrames() const;
    [[nodiscard]] std::optional<ToviPlatform::AudioStreamFormat> tapFormat() const;
    [[nodiscard]] bool isRunning() const;

    // The installed desktop's input devices.
    [[nodiscard]] static std::vector<ToviPlatform::AudioInputDevice> inputDevices();

private:
    MicrophoneSource(bool useVoiceProcessing, std::optional<std::string> deviceUID);
    void startOnQueue();
    void build(bool voiceProcessing);
    void teardown();
    void report(const std::string& message, bool fatal);
    void interrupted();

    const bool useVoiceProcessing_;
    const std::optional<std::string> deviceUID_;
    // The buffer callback, shared with the readers: dropping the source
    // closes their rings and waits for a delivery under way.
    struct Delivery {
        std::mutex lock;
        BufferCallback onBuffer;
    };
    const std::shared_ptr<Delivery> delivery_ = std::make_shared<Delivery>();
    mutable std::mutex lock_;
    ProblemCallback onProblem_;
    std::unique_ptr<ToviPlatform::AudioCaptureSession> session_;  // lock_
    std::shared_ptr<SampleRing> ring_;                            // lock_
    bool running_ = false;                                        // lock_
    bool vpActive_ = false;                                       // lock_
    std::optional<ToviPlatform::AudioStreamFormat> tapFormat_;    // lock_
    ToviPlatform::ThreadGroup readers_{"tovi.microphone.reader"};
    ToviPlatform::SerialQueue problems_{"tovi.voice.mic.problems"};
    ToviPlatform::SerialQueue queue_{"tovi.voice.mic"};  // last: joined first
};

}  // namespace ToviVoice
