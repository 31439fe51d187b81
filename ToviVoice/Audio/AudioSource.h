#pragma once
// What every audio source of the voice code does: deliver buffers to its
// owner and tell of problems, start and stop. Callbacks may run on any
// thread, also while the owner works.
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "ToviVoice/Audio/PCMBuffer.h"

namespace ToviVoice {

// A problem of an audio source, shown as it is.
class AudioSourceError : public std::runtime_error {
public:
    explicit AudioSourceError(const std::string& description) : std::runtime_error(description) {}
    [[nodiscard]] std::string description() const { return what(); }
};

using BufferCallback = std::function<void(const PCMBuffer&)>;
// (message, fatal): fatal means the source has stopped capturing.
using ProblemCallback = std::function<void(const std::string&, bool)>;

class AudioSource {
public:
    virtual ~AudioSource() = default;
    virtual void setOnBuffer(BufferCallback callback) = 0;
    virtual void setOnProblem(ProblemCallback callback) = 0;
    // Throws AudioSourceError (or the platform's error) when it cannot.
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual void restart() = 0;
    // True only when the source really removes the machine's own output.
    [[nodiscard]] virtual bool cancelsEcho() const { return false; }
};

}  // namespace ToviVoice
