/*
 * Tests the ring, the level measurement and the converter with inputs whose results can be worked
 * out by hand. The ring is tried on one thread for its limits and scaling, then with a writer and
 * a reader running at once. The level and converter tests put different values in the channels, so
 * that a result taken from the wrong channel or from a mix shows.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

#include "ToviVoice/Audio/Level.h"
#include "ToviVoice/Audio/PCMConverter.h"
#include "ToviVoice/Audio/SampleRing.h"

namespace ToviVoice {
namespace {

TEST(SampleRing, HoldsAtLeastTheMinimum) {
    EXPECT_EQ(SampleRing(100).capacity(), 1024u);
    EXPECT_EQ(SampleRing(96000).capacity(), 96000u);
}

TEST(SampleRing, AFullRingDropsTheNewestAndCountsThem) {
    SampleRing ring(1024);
    std::vector<float> samples(1014, 0.25f);
    ring.write(samples.data(), samples.size());
    std::vector<float> more(30, 0.5f);
    // Ten slots are left: 10 of the 30 go in and 20 are dropped.
    ring.write(more.data(), more.size());
    EXPECT_EQ(ring.dropped(), 20u);
    EXPECT_EQ(ring.unread(), 1024u);
    EXPECT_TRUE(ring.waitForSignal(0));
    EXPECT_TRUE(ring.waitForSignal(0));  // one signal a write
    EXPECT_FALSE(ring.waitForSignal(0));
    std::vector<float> out;
    ring.takeAll(out);
    // The old samples stay in front and the end comes from the 10 that fitted, so nothing unread
    // was overwritten.
    EXPECT_EQ(out.front(), 0.25f);
    EXPECT_EQ(out.back(), 0.5f);
}

TEST(SampleRing, SixteenBitSamplesAreScaledAndAStrideTakesTheFirstChannel) {
    SampleRing ring(1024);
    // The 7s stand in the second channel and must be skipped. -32768 / 32768 is -1 and 16384 /
    // 32768 is 0.5, both exact in a float, so plain equality will do.
    const std::int16_t ints[] = {-32768, 7, 16384, 7, 0, 7};
    ring.write(ints, 3, 2);
    std::vector<float> out;
    ring.takeAll(out);
    EXPECT_EQ(out, (std::vector<float>{-1.0f, 0.5f, 0.0f}));
}

// One writer and one reader at once: every sample arrives once, in order.
TEST(SampleRing, AWriterAndAReaderMeetWithoutLossWhileItFits) {
    // 200000 samples through 4096 slots go round the ring more than 48 times.
    SampleRing ring(4096);
    constexpr int total = 200000;
    std::vector<float> got;
    got.reserve(total);
    std::thread reader([&] {
        while (got.size() < static_cast<std::size_t>(total) && !ring.isClosed()) {
            (void)ring.waitForSignal(0.2);
            ring.takeAll(got);
        }
        // Takes what was written between the last take in the loop and the close.
        ring.takeAll(got);
    });
    float block[64];
    for (int next = 0; next < total;) {
        // Waits for room for a whole block. Only this thread adds samples, so the room cannot
        // shrink before the write and nothing is dropped.
        if (ring.unread() + 64 > ring.capacity()) {
            std::this_thread::yield();
            continue;
        }
        for (int i = 0; i < 64; ++i) block[i] = static_cast<float>(next + i);
        ring.write(block, 64);
        next += 64;
    }
    ring.close();
    // After the join `got` belongs to this thread alone and can be read without a lock.
    reader.join();
    EXPECT_EQ(ring.dropped(), 0u);
    ASSERT_GE(got.size(), static_cast<std::size_t>(total));
    for (int i = 0; i < total; ++i) ASSERT_EQ(got[static_cast<std::size_t>(i)], static_cast<float>(i));
}

TEST(Level, RootMeanSquareOfTheFirstChannel) {
    // Ten frames of capacity but a length of 0: the level of no frames is 0, not a division by
    // zero.
    PCMBuffer empty(PCMFormat::standard(16000), 10);
    EXPECT_EQ(Level::rms(empty), 0.0f);
    // The second channel stays silent. Counting it in would give about 0.35 instead of 0.5.
    PCMBuffer half(PCMFormat::standard(16000, 2), 100);
    std::fill_n(half.floatChannel(0), 100, 0.5f);
    half.setFrameLength(100);
    EXPECT_FLOAT_EQ(Level::rms(half), 0.5f);
    PCMBuffer ints({.sampleRate = 16000, .channels = 2, .sampleType = AudioSampleType::int16, .interleaved = true}, 50);
    for (int i = 0; i < 50; ++i) ints.int16Channel(0)[i * 2] = 16384;
    ints.setFrameLength(50);
    EXPECT_FLOAT_EQ(Level::rms(ints), 0.5f);
    PCMBuffer broken(PCMFormat::standard(16000), 4);
    // NaN and infinity count as 0 but still as frames: (0 + 0 + 1 + 1) / 4 = 0.5, and the root of
    // that is expected.
    broken.floatChannel(0)[0] = std::numeric_limits<float>::quiet_NaN();
    broken.floatChannel(0)[1] = std::numeric_limits<float>::infinity();
    broken.floatChannel(0)[2] = 1;
    broken.floatChannel(0)[3] = 1;
    broken.setFrameLength(4);
    EXPECT_FLOAT_EQ(Level::rms(broken), std::sqrt(0.5f));
}

TEST(PCMConverter, CapacityFollowsTheRatesAndMonoIsTheLeftChannel) {
    auto converter = PCMConverter::make(PCMFormat::standard(44100, 2), PCMFormat::standard(16000));
    ASSERT_NE(converter, nullptr);
    PCMBuffer input(PCMFormat::standard(44100, 2), 441);
    std::fill_n(input.floatChannel(0), 441, 0.5f);
    // The opposite of the left channel, so a mix would come out near 0.
    std::fill_n(input.floatChannel(1), 441, -0.5f);
    input.setFrameLength(441);
    auto output = converter->convert(input, true);
    ASSERT_TRUE(output.has_value());
    // 441 × 16000 / 44100 = 160, and 64 more.
    EXPECT_EQ(output->frameCapacity(), 224u);
    EXPECT_GT(output->frameLength(), 100u);
    // Looks at the middle, away from the edges where the filter meets the start and end of the
    // sound.
    EXPECT_NEAR(output->floatChannel(0)[output->frameLength() / 2], 0.5f, 0.05f);
    EXPECT_EQ(PCMConverter::make(PCMFormat::standard(0), PCMFormat::standard(16000)), nullptr);
    EXPECT_EQ(PCMConverter::make(PCMFormat::standard(48000, 0), PCMFormat::standard(16000)), nullptr);
}

TEST(PCMConverter, SixteenBitInterleavedSixChannelsToFloatMono) {
    const PCMFormat six{.sampleRate = 48000, .channels = 6, .sampleType = AudioSampleType::int16, .interleaved = true};
    auto converter = PCMConverter::make(six, PCMFormat::standard(48000));
    ASSERT_NE(converter, nullptr);
    PCMBuffer input(six, 480);
    // Writes the first of each six interleaved samples; the other five channels stay 0.
    for (int i = 0; i < 480; ++i) input.int16Channel(0)[i * 6] = 16384;
    input.setFrameLength(480);
    auto output = converter->convert(input, true);
    ASSERT_TRUE(output.has_value());
    EXPECT_NEAR(output->floatChannel(0)[240], 0.5f, 0.01f);
}

}  // namespace
}  // namespace ToviVoice
