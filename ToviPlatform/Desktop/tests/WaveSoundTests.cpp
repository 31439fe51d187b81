/*
 * Builds small WAVE files byte by byte and checks which ones readWaveSound accepts and how many
 * sample bytes it keeps, then passes a sound through writeWaveSound and back. The helpers nest: le
 * writes the numbers, fmt the format chunk, and riff wraps the chunks in the outer header.
 */
#include "ToviPlatform/Desktop/WaveSound.h"

#include <gtest/gtest.h>

#include <string>

namespace ToviPlatform {
namespace {

// Lowest byte first: le(1000, 4) gives E8 03 00 00. bytes may be at most 4, as a shift by 32 is
// undefined.
std::string le(std::uint32_t value, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    return out;
}

std::string fmt(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits) {
    return "fmt " + le(16, 4) + le(tag, 2) + le(channels, 2) + le(rate, 4) + le(rate * channels * bits / 8, 4) +
           le(channels * bits / 8, 2) + le(bits, 2);
}

// The size field counts "WAVE" and the chunks, but not the eight bytes before them.
std::string riff(const std::string& chunks) { return "RIFF" + le(4 + chunks.size(), 4) + "WAVE" + chunks; }

struct Case {
    const char* name;
    std::string bytes;
    bool reads;
    std::uint16_t channels = 0;
    std::size_t sampleBytes = 0;
};

TEST(WaveSound, ReadsOnlyWholeFramesOfSixteenBitPCM) {
    const std::string four(8, '\x01');
    // In the stereo case ten bytes follow the data header that claims 100; a frame takes four, so
    // eight are kept and "xx" is dropped. In the LIST case the zero after "abc" pads the odd
    // length and is not counted in its size of 3.
    const Case cases[] = {
        {"mono", riff(fmt(1, 1, 44100, 16) + "data" + le(8, 4) + four), true, 1, 8},
        {"stereo, a data chunk longer than the bytes", riff(fmt(1, 2, 48000, 16) + "data" + le(100, 4) + four + "xx"),
         true, 2, 8},
        {"an odd chunk before the data, padded",
         riff(fmt(1, 1, 16000, 16) + "LIST" + le(3, 4) + "abc" + std::string(1, '\0') + "data" + le(4, 4) + "abcd"),
         true, 1, 4},
        {"eight-bit", riff(fmt(1, 1, 44100, 8) + "data" + le(8, 4) + four), false},
        {"floating point", riff(fmt(3, 1, 44100, 16) + "data" + le(8, 4) + four), false},
        {"no channel", riff(fmt(1, 0, 44100, 16) + "data" + le(8, 4) + four), false},
        {"a sample rate of 0", riff(fmt(1, 1, 0, 16) + "data" + le(8, 4) + four), false},
        {"data before the format", riff("data" + le(8, 4) + four + fmt(1, 1, 44100, 16)), false},
        {"a chunk longer than the bytes", riff(fmt(1, 1, 44100, 16) + "LIST" + le(1000, 4) + "ab"), false},
        {"no RIFF", "RIFX" + le(4, 4) + "WAVE", false},
        {"empty", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto sound = readWaveSound(c.bytes);
        ASSERT_EQ(sound.has_value(), c.reads);
        if (!sound) continue;
        EXPECT_EQ(sound->channels, c.channels);
        EXPECT_EQ(sound->samples.size(), c.sampleBytes);
    }
}

TEST(WaveSound, AWrittenSoundReadsBackAsItWas) {
    const WaveSound sound{
        .sampleRate = 22050, .channels = 2, .samples = std::string("\x01\x02\x03\x04\x05\x06\x07\x08")};
    const auto bytes = writeWaveSound(sound);
    // 12 bytes of RIFF header, 24 of format chunk and 8 of data header come before the samples.
    EXPECT_EQ(bytes.size(), 44u + 8u);
    const auto back = readWaveSound(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->sampleRate, 22050u);
    EXPECT_EQ(back->channels, 2u);
    EXPECT_EQ(back->samples, sound.samples);
}

}  // namespace
}  // namespace ToviPlatform
