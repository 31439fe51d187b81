// libFuzzer target: WAV bytes handed to a sound player, as any file or
// program may make them. What reads is whole 16-bit frames within the bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ToviPlatform/Desktop/WaveSound.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto sound = ToviPlatform::readWaveSound(bytes);
    if (!sound) return 0;
    if (sound->channels < 1 || sound->channels > 8 || sound->sampleRate < 1 || sound->sampleRate > 384000) std::abort();
    if (sound->samples.size() % (2u * sound->channels) != 0 || sound->samples.size() > size) std::abort();
    return 0;
}
