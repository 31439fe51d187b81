/*
 * Runs the simulated speech synthesis against the shared synthesis contract and checks its queue
 * and scripted voices. An utterance lasts until finishSpeaking() is called, which ends the current
 * one and returns how many it ended. The end reaches the test through a handler tied to the
 * recorder's run loop, so tests wait for it before reading the recorded values.
 */
#include "ToviPlatform/Desktop/tests/SpeechSynthesisContract.h"
#include "ToviSim/Facilities/SimDesktop.h"
#include "ToviTesting/ManualClock.h"

namespace ToviSim {
namespace {

class SimSynthesisHarness : public Contract::SynthesisHarness {
public:
    SimSynthesisHarness() : sim(clock, scene) {}
    std::shared_ptr<SpeechSynthesis> speech() override { return sim.desktop()->speechSynthesisFacility; }
    // The count of ended utterances is dropped; the contract needs just the step forward.
    void speakOn() override { (void)sim.finishSpeaking(); }

    // Declared before the simulation because its constructor takes the clock and the scene.
    ToviTesting::ManualClock clock;
    // Named: of a temporary Scene{}, GCC 12 at -O3 warns falsely (maybe-uninitialized, its maps).
    const Scene scene;
    SimDesktop sim;
};

std::unique_ptr<Contract::SynthesisHarness> makeSimSynthesisHarness() {
    return std::make_unique<SimSynthesisHarness>();
}

TEST(SimSynthesis, UtterancesAreKeptInOrderAndEachCueEndsOnlyTheOneBeingSpoken) {
    SimSynthesisHarness h;
    Contract::WatchRecorder<SpeechEnded> ends;
    auto synthesizer = h.speech()->makeSynthesizer(ends.runLoop(), ends.handler());
    auto first = std::make_shared<const SpeechUtterance>(
        SpeechUtterance{.text = "One.", .voice = "com.apple.voice.compact.en-US.Samantha"});
    auto second = std::make_shared<const SpeechUtterance>(
        SpeechUtterance{.text = "Two.", .voice = "com.apple.voice.compact.de-DE.Anna"});
    synthesizer->speak(first);
    // Queued behind the first: one cue must end "One." and leave the synthesizer speaking "Two.".
    synthesizer->speak(second);
    EXPECT_EQ(h.sim.finishSpeaking(), 1u);
    ASSERT_TRUE(ends.waitFor(1));
    EXPECT_TRUE(synthesizer->isSpeaking());
    // Compares pointers, so the end has to carry the very utterance object that was passed to
    // speak().
    EXPECT_EQ(ends.values()[0].utterance, first);
    EXPECT_EQ(h.sim.finishSpeaking(), 1u);
    // With the queue empty a further cue ends nothing and returns 0.
    EXPECT_EQ(h.sim.finishSpeaking(), 0u);
    ASSERT_TRUE(ends.waitFor(2));
    EXPECT_EQ(ends.values()[1].utterance, second);
    const auto spoken = h.sim.spokenUtterances();
    ASSERT_EQ(spoken.size(), 2u);
    EXPECT_EQ(spoken[1].text, "Two.");
    EXPECT_EQ(spoken[1].voice, "com.apple.voice.compact.de-DE.Anna");
    // Utterances that run to their end do not count as stops.
    EXPECT_EQ(h.sim.speechStops(), 0u);
}

TEST(SimSynthesis, TheScriptedVoicesAndLanguageAreWhatItTells) {
    SimSynthesisHarness h;
    h.sim.setSpeechVoices({{.identifier = "com.apple.voice.x", .name = "X", .language = "pt-BR"}});
    h.sim.setSpeechLanguage("pt-BR");
    ASSERT_EQ(h.speech()->voices().size(), 1u);
    EXPECT_EQ(h.speech()->voices()[0].language, "pt-BR");
    EXPECT_EQ(h.speech()->currentLanguageCode(), "pt-BR");
}

}  // namespace
}  // namespace ToviSim

namespace ToviPlatform::Contract {
INSTANTIATE_TEST_SUITE_P(Sim, SynthesisContract,
                         ::testing::Values(SynthesisHarnessFactory(ToviSim::makeSimSynthesisHarness)));
}  // namespace ToviPlatform::Contract
