#pragma once
// WAV bytes of 16-bit PCM, as the app's sounds are kept: the header read
// and the samples found, for a player to hand to the sound server.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ToviPlatform {

struct WaveSound {
    std::uint32_t sampleRate = 0;
    std::uint16_t channels = 0;
    std::string samples;  // interleaved little-endian 16-bit samples, whole frames
};

// The sound in RIFF/WAVE bytes: 16-bit PCM, 1 … 8 channels, a sample rate
// of 1 … 384000 Hz. None for anything else; a data chunk longer than the
// bytes is cut to them.
[[nodiscard]] std::optional<WaveSound> readWaveSound(std::string_view bytes);
// The RIFF/WAVE bytes of a sound.
[[nodiscard]] std::string writeWaveSound(const WaveSound& sound);

}  // namespace ToviPlatform
