#pragma once
// Speech to text on this machine (the older recognition service): a
// recogniser per locale, and on it one request per stretch of audio. A
// request takes 16 kHz mono 16-bit audio as it is captured and reports
// what it hears: partial results while speech arrives (each the whole text
// of the request so far), then one final result once its audio has ended,
// or once the service ends the request by itself (a long silence after
// speech). An error ends a request too. Nothing follows a final result or
// an error. A recogniser that can fall behind the audio (one on a busy
// machine) tells how much of each request's audio it has heard so far;
// one that does not tell keeps up with the audio it is given.
//
//   auto recognizer = desktop().speechRecognition().recognizer("en-US");
//   auto task = recognizer->start({.onResult = [&](const SpeechResult& r) { ... },
//                                  .onError = [&](const std::string& why) { ... }});
//   task->append(samples, frames);
//   task->endAudio();   // the final follows
//   task->cancel();     // or: nothing more is told
//
// Results come on a thread of the recogniser's own (how requests share it
// is the back-end's). append() and endAudio() never wait for the
// recogniser. cancel() (and dropping the task) returns once no callback of
// the request runs and none will; from inside one of its own callbacks it
// returns at once.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ToviPlatform/Desktop/AudioCapture.h"
#include "ToviPlatform/Desktop/Permissions.h"

namespace ToviPlatform {

// What every request takes.
inline constexpr AudioStreamFormat speechAudioFormat{
    .sampleRate = 16000, .channels = 1, .sampleType = AudioSampleType::int16, .interleaved = true};

struct SpeechResult {
    std::string text;
    bool isFinal = false;
    bool operator==(const SpeechResult&) const = default;
};

struct SpeechRequest {
    bool requiresOnDeviceRecognition = true;
    bool reportsPartialResults = true;
    bool addsPunctuation = true;
    // Words and names to favour (a hint: a recogniser may not use them).
    std::vector<std::string> contextualStrings;
    // Short phrases said on their own that the app acts on at once (a
    // hint too): a recogniser may listen for them beside its general model
    // and give one as the whole final when the speech was nothing else.
    std::vector<std::string> commandPhrases;
    std::function<void(const SpeechResult&)> onResult;
    // The request failed (a sentence); nothing follows.
    std::function<void(const std::string&)> onError;
    // From a recogniser that tells it: the frames of the request's audio
    // heard so far, counted from its first, as they are heard and before
    // the final result, which follows the last of them (the audio after
    // them, when the request ended by itself, was not heard).
    std::function<void(std::size_t)> onHeard;
};

class SpeechTask {
public:
    virtual ~SpeechTask() = default;
    // Samples of speechAudioFormat; after endAudio() or the request's end they are dropped.
    virtual void append(const std::int16_t* samples, std::size_t frames) = 0;
    // No more audio: the final result follows.
    virtual void endAudio() = 0;
    // Ends the request without a result.
    virtual void cancel() = 0;
};

class SpeechRecognizer {
public:
    virtual ~SpeechRecognizer() = default;
    [[nodiscard]] virtual std::string localeIdentifier() const = 0;
    // Whether it recognises without sending audio off the machine.
    [[nodiscard]] virtual bool supportsOnDeviceRecognition() const = 0;
    // Whether its requests tell how much they have heard (onHeard).
    [[nodiscard]] virtual bool tellsHeard() const { return false; }
    // A new request; it hears the audio appended from now on.
    [[nodiscard]] virtual std::unique_ptr<SpeechTask> start(SpeechRequest request) = 0;
};

class SpeechRecognition {
public:
    virtual ~SpeechRecognition() = default;
    // Whether this process may recognise speech.
    [[nodiscard]] virtual AuthorizationStatus authorizationStatus() = 0;
    // Asks the person when not determined; the completion gets the answer (on any thread).
    virtual void requestAuthorization(std::function<void(AuthorizationStatus)> completion) = 0;
    // The recogniser of a locale identifier ("en-US"), ready to use (its
    // model loaded); none when none serves that locale here.
    [[nodiscard]] virtual std::shared_ptr<SpeechRecognizer> recognizer(const std::string& localeIdentifier) = 0;
};

}  // namespace ToviPlatform
