#pragma once
// What every speech recogniser of the listener does: one session per
// utterance, fed captured buffers with their capture times, cut at each
// utterance boundary (the next session takes the audio to replay), waited
// on for a cut session's last words, and stopped. Results travel as
// segments through onSegment; recognition that stops by itself is told
// through onFailure.
//
//   recognizer->setOnSegment([&](const RecognizedSegment& s) { ... });
//   recognizer->prepareModel([](double) {});
//   auto format = recognizer->start();      // every buffer in this format
//   recognizer->append(buffer, at);
//   int closed = recognizer->cut(replay);   // the next session hears `replay` first
//   recognizer->waitClosed(closed, 1.5);
//   recognizer->stop();
//
// Sessions are numbered 1, 2, 3 … by each recogniser and never reused; 0
// stands for none. append() and cut() run on the capture path and never
// wait for the speech service. Callbacks run on the recogniser's own
// threads, never under its lock, and may be replaced at any time. A
// recogniser that can fall behind the audio (its engine starved on a busy
// machine) says how far it has heard; the others keep up with it.
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "ToviCore/Runtime/CancelToken.h"
#include "ToviVoice/Audio/PCMBuffer.h"

namespace ToviVoice {

struct RecognizedSegment {
    std::string text;
    double start = 0;  // seconds on the caller's clock (the times given to append)
    double end = 0;
    bool isFinal = false;  // false: later results replace it
    int session = 0;
    bool operator==(const RecognizedSegment&) const = default;
};

// A sentence for the person: why the model cannot be prepared or started.
class RecognizerError : public std::runtime_error {
public:
    explicit RecognizerError(const std::string& description) : std::runtime_error(description) {}
    [[nodiscard]] std::string description() const { return what(); }
};

// A captured buffer and the capture time of its first frame.
struct TimedBuffer {
    PCMBuffer buffer;
    double at = 0;
};

using SegmentCallback = std::function<void(const RecognizedSegment&)>;
using FailureCallback = std::function<void(const std::string&)>;

class SpeechRecognizing {
public:
    virtual ~SpeechRecognizing() = default;
    // The engine's short name.
    [[nodiscard]] virtual std::string name() const = 0;
    virtual void setOnSegment(SegmentCallback callback) = 0;
    virtual void setOnFailure(FailureCallback callback) = 0;
    // Makes the model usable (permission, the model itself); `progress`
    // takes a fraction from 0 to 1. Throws RecognizerError, or
    // CancellationError when `token` is cancelled first.
    virtual void prepareModel(const std::function<void(double)>& progress,
                              const ToviCore::CancelToken* token = nullptr) = 0;
    // Opens the first session; the format of every later buffer. Throws RecognizerError.
    [[nodiscard]] virtual PCMFormat start(const ToviCore::CancelToken* token = nullptr) = 0;
    [[nodiscard]] virtual int currentSession() const = 0;
    virtual void append(const PCMBuffer& buffer, double at) = 0;
    // Closes the current session and opens the next, which hears `replay`
    // in order; the closed session's id, or 0 when there was none.
    virtual int cut(const std::vector<TimedBuffer>& replay) = 0;
    // Until that session has delivered its last result (true; at once when
    // no session has that id) or `timeoutSeconds` pass (false).
    [[nodiscard]] virtual bool waitClosed(int session, double timeoutSeconds) = 0;
    // Ends every session; every wait under way returns false.
    virtual void stop() = 0;
    // The capture time through which the recogniser is done with the audio
    // given since start() (heard it, or let it go with its session); none
    // when it keeps up with the audio as it is given.
    [[nodiscard]] virtual std::optional<double> heardThrough() const { return std::nullopt; }
    // Until it is done with the audio through capture time `at` (true; at
    // once when it keeps up), or `stallSeconds` pass without it hearing
    // more, or it stops (false).
    [[nodiscard]] virtual bool waitHeard(double /*at*/, double /*stallSeconds*/) { return true; }
    virtual void setVocabulary(std::vector<std::string> words) = 0;
    // The phrases the app acts on at once, for a recogniser that can listen
    // for them as whole utterances; the others ignore them.
    virtual void setCommandPhrases(std::vector<std::string>) {}
};

}  // namespace ToviVoice
