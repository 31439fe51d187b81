#pragma once
// Speech from text: the voices the machine has, the person's own language
// and synthesizers that speak utterances one after another.
//
//   auto synth = desktop().speechSynthesis().makeSynthesizer(loop, [](const SpeechEnded& ended) { ... });
//   auto utterance = std::make_shared<const SpeechUtterance>(SpeechUtterance{.text = "Done.", .voice = id});
//   synth->speak(utterance);  // `ended.utterance == utterance` once it has been said or stopped
//
// Every utterance handed to speak() is told ended exactly once, finished or
// cancelled, in the order they were queued (one in a voice the machine
// lacks is told cancelled at once), unless its synthesizer is dropped
// first: nothing is told once the synthesizer's destructor returns.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ToviPlatform/Desktop/RunLoop.h"

namespace ToviPlatform {

// The trait bits of a voice.
inline constexpr std::uint32_t speechVoiceNovelty = 1;
inline constexpr std::uint32_t speechVoicePersonal = 2;

struct SpeechVoice {
    // Unique on the machine; the platform's own voices begin with its voice prefix.
    std::string identifier;
    std::string name;
    // A language tag ("en-US", "pt-BR", "de").
    std::string language;
    std::uint32_t traits = 0;
    bool operator==(const SpeechVoice&) const = default;
};

struct SpeechUtterance {
    std::string text;
    // A voice's identifier; one the machine does not have ends the utterance, cancelled.
    std::string voice;
};

enum class SpeechEnd { finished, cancelled };

// One utterance ended: the very one handed to speak() (compare the pointers).
struct SpeechEnded {
    std::shared_ptr<const SpeechUtterance> utterance;
    SpeechEnd how = SpeechEnd::finished;
};

class SpeechSynthesizer {
public:
    // Stops speaking; nothing is told once it returns.
    virtual ~SpeechSynthesizer() = default;
    // Queues the utterance after those not ended yet, and returns at once.
    virtual void speak(std::shared_ptr<const SpeechUtterance> utterance) = 0;
    // Ends the utterance being spoken and every queued one, each told cancelled.
    virtual void stopSpeaking() = 0;
    // Some utterance handed to it has not ended yet.
    [[nodiscard]] virtual bool isSpeaking() const = 0;
};

class SpeechSynthesis {
public:
    virtual ~SpeechSynthesis() = default;
    // The voices there are now, in the platform's order.
    [[nodiscard]] virtual std::vector<SpeechVoice> voices() = 0;
    // How the identifiers of the platform's own voices begin, the final dot included.
    [[nodiscard]] virtual std::string voicePrefix() const = 0;
    // The person's language as a tag ("en-US").
    [[nodiscard]] virtual std::string currentLanguageCode() = 0;
    // A synthesizer whose ends are posted to `runLoop`, which runs them on a
    // thread of its own (never inline: the back-end may hold its locks).
    [[nodiscard]] virtual std::unique_ptr<SpeechSynthesizer> makeSynthesizer(
        RunLoop runLoop, std::function<void(const SpeechEnded&)> ended) = 0;
};

}  // namespace ToviPlatform
