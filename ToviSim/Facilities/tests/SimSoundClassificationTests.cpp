/*
 * Streams hand-made sample buffers through the simulated sound classifier and checks which windows
 * and failures it reports. A local helper collects the windows of one analysis, while the failure
 * test counts them itself. Cues, availability and the failure time are set on the simulation
 * before an analysis starts.
 */
#include <gtest/gtest.h>

#include "ToviPlatform/Desktop/tests/SoundClassificationContract.h"
#include "ToviSim/Facilities/SimSoundClassification.h"

namespace ToviSim {
namespace {

std::shared_ptr<ToviPlatform::SoundClassification> makeSim() { return std::make_shared<SimSoundClassification>(); }

// The windows of `samples` (mono, 48 kHz) in blocks of 480.
std::vector<ToviPlatform::SoundWindow> windows(SimSoundClassification& sim, const std::vector<float>& samples) {
    // The callback writes to this local by reference, and it is returned without waiting, so
    // windows have to be reported from inside analyze().
    std::vector<ToviPlatform::SoundWindow> out;
    auto analysis = sim.start({.sampleRate = 48000, .onWindow = [&](const auto& w) { out.push_back(w); }});
    for (std::size_t at = 0; at < samples.size(); at += 480)
        analysis->analyze(samples.data() + at, std::min<std::size_t>(480, samples.size() - at));
    return out;
}

TEST(SimSoundClassification, TheLoudestCueReachedGivesTheWindowsThatHoldIt) {
    SimSoundClassification sim;
    // A 0.6 peak reaches just the 0.5 cue. A 0.9 peak reaches both, and the 0.8 cue alone must
    // win.
    sim.setCues({{.peak = 0.5f, .confidences = {{"finger_snapping", 0.9}}},
                 {.peak = 0.8f, .confidences = {{"clapping", 0.7}}}});
    std::vector<float> samples(48000 * 3, 0.0f);
    samples[48000] = 0.6f;       // at 1.0 s: a snap
    // Negative on purpose: a cue goes by magnitude, not sign.
    samples[48000 * 2] = -0.9f;  // at 2.0 s: a clap
    const auto ws = windows(sim, samples);
    // The first window ends at 1.0 s and the rest follow 0.25 s apart: (3 - 1) / 0.25 + 1 = 9.
    ASSERT_EQ(ws.size(), 9u);
    std::vector<double> snap, clap;
    for (const auto& w : ws) {
        // at() throws on a missing label, so a window has to list both labels, with 0 for the one
        // not heard.
        snap.push_back(w.confidences.at("finger_snapping"));
        clap.push_back(w.confidences.at("clapping"));
    }
    // Windows end at 1.0, 1.25, … 3.0; a window (end - 1, end] holds a sample at s when end - 1 < s ≤ end.
    EXPECT_EQ(snap, (std::vector<double>{0, 0.9, 0.9, 0.9, 0.9, 0, 0, 0, 0}));
    EXPECT_EQ(clap, (std::vector<double>{0, 0, 0, 0, 0, 0.7, 0.7, 0.7, 0.7}));
}

TEST(SimSoundClassification, SwitchedOffOrBrokenDown) {
    SimSoundClassification sim;
    sim.setAvailable(false);
    EXPECT_THROW((void)sim.start({.sampleRate = 48000}), ToviPlatform::SoundClassificationError);
    sim.setAvailable(true);
    sim.failAfter(1.5);
    std::vector<std::string> failures;
    std::size_t told = 0;
    auto analysis = sim.start({.sampleRate = 48000,
                               .onWindow = [&](const auto&) { ++told; },
                               .onFailure = [&](const std::string& why) { failures.push_back(why); }});
    std::vector<float> samples(48000 * 3, 0.0f);
    // One call carries the audio past the failure time, yet the failure is reported once.
    analysis->analyze(samples.data(), samples.size());
    EXPECT_EQ(told, 2u);  // 1.0 and 1.25 s
    EXPECT_EQ(failures, std::vector<std::string>{SimSoundClassification::runFailure});
    // The refused start is not counted.
    EXPECT_EQ(sim.analysesStarted(), 1u);
}

}  // namespace
}  // namespace ToviSim

namespace ToviPlatform::Contract {
INSTANTIATE_TEST_SUITE_P(Sim, SoundClassificationContract,
                         ::testing::Values(SoundClassificationFactory(ToviSim::makeSim)));
}  // namespace ToviPlatform::Contract
