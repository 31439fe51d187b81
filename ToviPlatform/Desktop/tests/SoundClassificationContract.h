/*
 * Feeds digital silence to a classifier and checks the windows it reports, along with its label
 * list and its refusal of unusable formats. The window cases go through one helper, which starts
 * an analysis, pushes zeroed blocks until the asked duration is reached, finishes it and returns
 * the collected windows. Each call of the factory gives the classifier for that one use, so the
 * cases share no state through the fixture.
 */
#pragma once
// The behaviour every sound classifier back-end must show, as one
// parameterised suite. A back-end's tests include this header once and
// instantiate it with a factory of its classifier:
//
//   INSTANTIATE_TEST_SUITE_P(Sim, SoundClassificationContract,
//                            ::testing::Values(SoundClassificationFactory(makeSim)));
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ToviPlatform/Desktop/SoundClassification.h"

namespace ToviPlatform::Contract {

using SoundClassificationFactory = std::function<std::shared_ptr<SoundClassification>()>;

class SoundClassificationContract : public ::testing::TestWithParam<SoundClassificationFactory> {
protected:
    // The windows `seconds` of silence give, handed over in blocks of `block` frames.
    std::vector<SoundWindow> silence(double seconds, std::size_t block, SoundAnalysisRequest request) {
        std::vector<SoundWindow> windows;
        const auto caller = std::this_thread::get_id();
        // Replaces any handler in the request. Windows must arrive on the thread that feeds the
        // audio, which is why the vector needs no lock.
        request.onWindow = [&](const SoundWindow& window) {
            EXPECT_EQ(std::this_thread::get_id(), caller);
            windows.push_back(window);
        };
        // The classifier pointer from the factory is dropped when this statement ends, so the
        // analysis must go on working without the caller holding it.
        auto analysis = GetParam()()->start(std::move(request));
        // The rate is fixed here, so the request must also say 48000 or the duration would be
        // wrong.
        const auto frames = static_cast<std::size_t>(seconds * 48000);
        // Two samples per frame cover the mono and the stereo case, as analyze() is given a count
        // of frames, not samples.
        std::vector<float> zeros(block * 2, 0.0f);
        // The last block may be short: 2 seconds are 96000 frames, so blocks of 777 make 123 full
        // calls and one of 429.
        for (std::size_t at = 0; at < frames; at += block)
            analysis->analyze(zeros.data(), std::min(block, frames - at));
        analysis->finish();
        return windows;
    }
};

// Labels beyond these are allowed; a missing one is named in the failure.
TEST_P(SoundClassificationContract, KnowsTheLabelsTheTriggersRead) {
    const auto labels = GetParam()()->knownLabels();
    for (const char* label : {"clapping", "click", "finger_snapping", "knock", "slap_smack", "tap", "whistling"})
        EXPECT_NE(std::find(labels.begin(), labels.end(), label), labels.end()) << label;
}

TEST_P(SoundClassificationContract, RefusesAFormatItCannotTake) {
    auto classification = GetParam()();
    EXPECT_THROW((void)classification->start({.sampleRate = 0}), SoundClassificationError);
    // The rate is valid here, so the zero channel count alone must cause the refusal.
    EXPECT_THROW((void)classification->start({.sampleRate = 48000, .channels = 0}), SoundClassificationError);
}

// Windows start every window * (1 - overlap) seconds, 0.25 in both cases. With 1.0 and 0.75 the
// first ends at 1.0 and the fifth at 2.0; the block size, 777 or 4800 frames, must not shift these
// ends.
TEST_P(SoundClassificationContract, WindowsFollowTheirLengthAndOverlapAndSilenceIsNothing) {
    const struct {
        double window, overlap;
        std::uint32_t channels;
        std::size_t block;
        std::vector<double> ends;
    } cases[] = {
        {1.0, 0.75, 1, 777, {1.0, 1.25, 1.5, 1.75, 2.0}},
        {0.5, 0.5, 2, 4800, {0.5, 0.75, 1.0, 1.25, 1.5, 1.75, 2.0}},
    };
    for (const auto& c : cases) {
        const auto windows =
            silence(2.0, c.block,
                    {.sampleRate = 48000, .channels = c.channels, .windowSeconds = c.window, .overlap = c.overlap});
        std::vector<double> ends;
        for (const auto& window : windows) {
            ends.push_back(window.endSeconds);
            for (const auto& [label, value] : window.confidences) EXPECT_LT(value, 0.5) << label;
        }
        // Stops the case on a wrong count, so the loop below cannot index past the expected ends.
        ASSERT_EQ(ends.size(), c.ends.size());
        for (std::size_t i = 0; i < ends.size(); ++i) EXPECT_NEAR(ends[i], c.ends[i], 1e-6);
    }
}

}  // namespace ToviPlatform::Contract
