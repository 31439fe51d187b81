#pragma once
// The microphone (the audio engine's input node): capture from an input
// device, optionally with voice processing (the machine's own output taken
// out of what the microphone hears), delivered block by block as the device
// gives it.
//
//   auto session = desktop().audioCapture().start({.onBlock = [&](const CapturedBlock& block) { ... }});
//   session->stop();  // or drop it
//
// Blocks arrive on a thread the session owns; stop() (and the destructor)
// returns once no callback runs and none will. Neither may be called from
// inside a callback: the owner hops elsewhere first.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace ToviPlatform {

enum class AudioSampleType { float32, int16 };

struct AudioStreamFormat {
    double sampleRate = 0;
    std::uint32_t channels = 0;
    AudioSampleType sampleType = AudioSampleType::float32;
    bool interleaved = true;  // false: one plane per channel
    bool operator==(const AudioStreamFormat&) const = default;
};

// An input-capable device: its unique identifier (what a capture request
// names) and the name a person reads. Monitors of outputs are not inputs.
struct AudioInputDevice {
    std::string uid;
    std::string name;
    bool operator==(const AudioInputDevice&) const = default;
};

// One block as the device delivered it, valid during the call only:
// `frames` frames of the session's format, interleaved samples at `data`
// (or, non-interleaved, the planes one after another).
struct CapturedBlock {
    const void* data = nullptr;
    std::size_t frames = 0;
};

// A capture that cannot start: the device is not there, voice processing
// cannot run, nothing serves sound. `status` is the system's code when
// there is one (0 otherwise).
class AudioCaptureError : public std::runtime_error {
public:
    explicit AudioCaptureError(const std::string& message, std::int32_t status = 0)
        : std::runtime_error(message), status(status) {}
    std::int32_t status;
};

struct AudioCaptureRequest {
    bool voiceProcessing = false;
    std::optional<std::string> deviceUID;  // none: the default input
    // Each block, on the session's thread: copy and return (no locks, no waits).
    std::function<void(const CapturedBlock&)> onBlock;
    // The capture's configuration changed or it ended under way (its device
    // went, the default input changed, the sound server went away): told
    // once, on the session's thread; no block follows.
    std::function<void(const std::string& why)> onInterrupted;
};

class AudioCaptureSession {
public:
    virtual ~AudioCaptureSession() = default;
    [[nodiscard]] virtual AudioStreamFormat format() const = 0;
    // True only when the machine's own output is really taken out.
    [[nodiscard]] virtual bool voiceProcessingActive() const = 0;
    // Ends delivery; returns once no callback runs and none will.
    virtual void stop() = 0;
};

class AudioCapture {
public:
    virtual ~AudioCapture() = default;
    // The input devices, in the system's order.
    [[nodiscard]] virtual std::vector<AudioInputDevice> inputDevices() = 0;
    // Starts capturing; throws AudioCaptureError when it cannot.
    [[nodiscard]] virtual std::unique_ptr<AudioCaptureSession> start(AudioCaptureRequest request) = 0;
};

}  // namespace ToviPlatform
