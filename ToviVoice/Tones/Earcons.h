#pragma once
// The five short feedback tones, synthesised from sine segments, wrapped in
// WAV bytes and played through the desktop's sound playback. Every play
// first tells the speech listeners (EarconBus) to ignore the microphone for
// the tone's length and a margin, so they do not hear it.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ToviVoice {

// What EarconBus tells: a speech listener ignoring the microphone for a while.
class MicrophoneIgnoring {
public:
    virtual ~MicrophoneIgnoring() = default;
    virtual void ignoreMicrophone(double seconds) = 0;
};

namespace EarconBus {
// Adds a listener, held weakly (dropping those that are gone).
void registerListener(const std::shared_ptr<MicrophoneIgnoring>& listener);
// Tells every live listener, in the order they registered, outside the bus's lock.
void announce(double seconds);
}  // namespace EarconBus

namespace Earcons {

enum class Kind { listeningOn, listeningOff, heardYou, done, error };
inline constexpr Kind allKinds[] = {Kind::listeningOn, Kind::listeningOff, Kind::heardYou, Kind::done, Kind::error};
[[nodiscard]] std::string_view rawValue(Kind kind);
[[nodiscard]] std::optional<Kind> kindFromRaw(std::string_view raw);

struct Segment {
    double frequency;
    double seconds;
};
[[nodiscard]] const std::vector<Segment>& segments(Kind kind);

inline constexpr std::uint32_t sampleRate = 44100;

// The sum of the kind's segment seconds.
[[nodiscard]] double duration(Kind kind);
// The tone's samples, segment after segment.
[[nodiscard]] std::vector<float> samples(Kind kind);
// The samples as a canonical 44-byte-header WAV of 16-bit mono PCM.
[[nodiscard]] std::string wav(const std::vector<float>& samples);

// Applied on every play (default 0.18); when not enabled play() does nothing (default true).
void setVolume(float volume);
[[nodiscard]] float volume();
void setEnabled(bool enabled);
[[nodiscard]] bool enabled();

// Plays the tone without waiting for its end, through the installed
// desktop's sound playback; a tone that cannot play is silently skipped.
void play(Kind kind);

}  // namespace Earcons

}  // namespace ToviVoice
