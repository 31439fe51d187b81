// The echo canceller on made-up sound: a far end heard back by the
// microphone at once or later, as loud or quieter, is taken out; the
// person's own voice, with nothing playing, comes through.
#include "ToviPlatform/Linux/EchoCanceller.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "ToviPlatform/Desktop/AudioCapture.h"
#include "ToviPlatform/Linux/tests/SoundServerTools.h"

namespace ToviPlatform::Linux {
namespace {

using SoundTesting::babble;
using SoundTesting::power;

double decibels(double ratio) { return 10 * std::log10(ratio); }

struct Heard {
    std::vector<float> near;
    std::vector<float> out;
};

// The far end played at once; the microphone hears it `delay` samples later
// at `gain`, plus `own` (the person's voice), fed in blocks of `block`.
Heard run(int rate, const std::vector<float>& far, const std::vector<float>& own, std::size_t delay, float gain,
          std::size_t block) {
    EchoCanceller canceller(rate);
    Heard heard;
    heard.near.resize(far.size());
    for (std::size_t i = 0; i < far.size(); ++i)
        heard.near[i] = (i >= delay ? gain * far[i - delay] : 0.0f) + (i < own.size() ? own[i] : 0.0f);
    for (std::size_t at = 0; at < far.size(); at += block) {
        const auto n = std::min(block, far.size() - at);
        canceller.far(far.data() + at, n);
        canceller.near(heard.near.data() + at, n, heard.out);
    }
    return heard;
}

TEST(EchoCanceller, TakesTheMachinesOwnSoundOutOfTheMicrophone) {
    struct Case {
        int rate;
        std::size_t delayMS;
        float gain;
        std::size_t block;
    };
    for (const Case c : {Case{48000, 0, 1.0f, 480}, Case{48000, 40, 0.5f, 1024}, Case{16000, 0, 1.0f, 320},
                         Case{16000, 20, 0.7f, 160}, Case{16000, 100, 0.3f, 37}}) {
        SCOPED_TRACE(::testing::Message() << c.rate << " Hz, " << c.delayMS << " ms, gain " << c.gain);
        const auto seconds = static_cast<std::size_t>(c.rate) * 8;
        const auto far = babble(seconds, c.rate, 7);
        const auto heard = run(c.rate, far, {}, c.delayMS * c.rate / 1000, c.gain, c.block);
        // Whole frames only: everything but a last partial block came back.
        EXPECT_EQ(heard.out.size(), far.size() / (c.rate / 100) * (c.rate / 100));
        // Once it has adapted (the last 3 s), the echo is far below what was heard.
        const auto from = seconds - 3 * static_cast<std::size_t>(c.rate);
        EXPECT_LT(decibels(power(heard.out, from, heard.out.size()) / power(heard.near, from, heard.out.size())), -12);
    }
}

TEST(EchoCanceller, ThePersonsVoiceComesThroughWhenNothingPlays) {
    const int rate = 48000;
    const auto own = babble(rate * 4, rate, 99);
    const std::vector<float> silence(own.size(), 0.0f);
    const auto heard = run(rate, silence, own, 0, 0, 480);
    const auto from = static_cast<std::size_t>(rate);
    EXPECT_GT(decibels(power(heard.out, from, heard.out.size()) / power(heard.near, from, heard.out.size())), -3);
}

TEST(EchoCanceller, RunsOnlyAtTheRatesItKnows) {
    for (const int rate : {8000, 16000, 32000, 48000}) EXPECT_TRUE(EchoCanceller::supportsRate(rate)) << rate;
    for (const int rate : {0, 11025, 22050, 44100, 96000}) {
        EXPECT_FALSE(EchoCanceller::supportsRate(rate)) << rate;
        EXPECT_THROW(EchoCanceller{rate}, AudioCaptureError) << rate;
    }
}

}  // namespace
}  // namespace ToviPlatform::Linux
