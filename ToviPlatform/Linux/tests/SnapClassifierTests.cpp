/*
 * Runs synthetic clips through the sound classifier and checks the confidences of the windows it
 * reports. A clip is set in quiet room noise by inRoom, cut into blocks and analysed by windows,
 * then reduced to one number by best or unrivalledSnap. Expected labels must reach 0.75, and other
 * sounds must keep an unrivalled snap below 0.5. Further tests vary sample rate, block size and
 * channel count, feed in unusable samples, and run the shared contract suite against this
 * implementation.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "ToviPlatform/Desktop/tests/SoundClassificationContract.h"
#include "ToviPlatform/Linux/SnapClassifier.h"
#include "ToviPlatform/Linux/tests/SoundClips.h"

namespace ToviPlatform::Linux {
namespace {

namespace Clips = SoundClips;

// Every window a track gives, handed over in blocks of `block` frames.
std::vector<SoundWindow> windows(const std::vector<float>& track, std::size_t block = 1024, double rate = Clips::rate) {
    auto classification = makeSoundClassification();
    std::vector<SoundWindow> out;
    // The callback writes into `out` by reference, so `out` is declared first and outlives the
    // analysis. The last block may be short, hence the std::min below.
    auto analysis = classification->start(
        {.sampleRate = rate, .channels = 1, .onWindow = [&](const SoundWindow& w) { out.push_back(w); }});
    for (std::size_t at = 0; at < track.size(); at += block)
        analysis->analyze(track.data() + at, std::min(block, track.size() - at));
    analysis->finish();
    return out;
}

// The clip in half a second of a quiet room either side.
std::vector<float> inRoom(const std::vector<float>& clip, float gain = 0.7f) {
    // Passing track.size() as the position appends: the clip begins at 0.5 s, and 1.5 s of room
    // noise follows it. A snap of 0.06 s gives about 2.06 s in all, enough for several overlapping
    // windows. The two seeds differ so the noise does not repeat.
    std::vector<float> track = Clips::roomNoise(0.5, 0.003f, 9);
    Clips::addInto(track, clip, track.size(), gain);
    Clips::addInto(track, Clips::roomNoise(1.5, 0.003f, 10), track.size(), 1.0f);
    return track;
}

// The snap's best confidence in a window where no rival outdoes it.
double unrivalledSnap(const std::vector<SoundWindow>& ws) {
    double top = 0;
    for (const auto& w : ws) {
        const double snap = w.confidences.at("finger_snapping");
        bool rivalled = false;
        // A tie does not count as rivalry. A snap of 0.8 beside clapping at 0.85 is passed over,
        // and if that holds in all windows the result is 0.
        for (const char* rival : {"slap_smack", "clapping", "click", "tap"}) rivalled |= w.confidences.at(rival) > snap;
        if (!rivalled) top = std::max(top, snap);
    }
    return top;
}

double best(const std::vector<SoundWindow>& ws, const std::string& label) {
    double top = 0;
    // `at` throws on a label the classifier does not report, so a misspelt name fails loudly
    // instead of reading as 0.
    for (const auto& w : ws) top = std::max(top, w.confidences.at(label));
    return top;
}

TEST(SnapClassifier, WindowsEveryQuarterSecondOnceAWholeSecondIsIn) {
    // Two seconds give windows ending at 1.0, 1.25, 1.5, 1.75 and 2.0. A quarter second is 12000
    // frames, no multiple of 777, so window ends fall inside blocks and must not be rounded to
    // them.
    const auto ws = windows(Clips::roomNoise(2.0, 0.003f, 1), 777);
    ASSERT_EQ(ws.size(), 5u);
    for (std::size_t i = 0; i < ws.size(); ++i) {
        EXPECT_DOUBLE_EQ(ws[i].endSeconds, 1.0 + 0.25 * static_cast<double>(i));
        EXPECT_EQ(ws[i].confidences.size(), makeSoundClassification()->knownLabels().size());
    }
}

TEST(SnapClassifier, EachClipKindGetsItsLabelAndNeverTheSnap) {
    const struct {
        const char* kind;
        std::function<std::vector<float>(int)> make;
        const char* label;  // the label it should reach 0.75 on; none for tones
    } kinds[] = {
        {"snap", Clips::snap, "finger_snapping"}, {"clap", Clips::clap, "clapping"}, {"knock", Clips::knock, "knock"},
        {"whistle", Clips::whistle, "whistling"}, {"click", Clips::click, nullptr},  {"tone", Clips::tone, nullptr},
    };
    for (const auto& kind : kinds) {
        for (int v = 0; v < 5; ++v) {
            SCOPED_TRACE(std::string(kind.kind) + " " + std::to_string(v));
            const auto ws = windows(inRoom(kind.make(v)));
            if (kind.label) {
                EXPECT_GE(best(ws, kind.label), 0.75);
            }
            // Clicks and tones have no label to reach and are held to this ceiling alone. It looks
            // at the unrivalled snap, so a clap may score as a snap too as long as a rival scores
            // higher in that window.
            if (std::string(kind.kind) != "snap") {
                EXPECT_LT(unrivalledSnap(ws), 0.5);
            }
        }
    }
}

// A dry snap, its crack gone within 2 or 3 ms over the palm's longer thump, is judged by the crack.
TEST(SnapClassifier, ACrackOfTwoOrThreeMillisecondsIsASnapNotAKnock) {
    // Five variants are tried at each fixed decay, so pitch and resonance vary while the crack
    // stays short.
    for (double decay : {0.002, 0.0025, 0.003}) {
        for (int v = 0; v < 5; ++v) {
            SCOPED_TRACE("decay " + std::to_string(decay) + " s, snap " + std::to_string(v));
            const auto ws = windows(inRoom(Clips::snapDecaying(v, decay)));
            EXPECT_GE(unrivalledSnap(ws), 0.75);
            EXPECT_LT(best(ws, "knock"), 0.5);
        }
    }
}

TEST(SnapClassifier, ASnapIsHeardAtOtherRatesAndInOtherBlockSizes) {
    for (double rate : {16000.0, 44100.0, 48000.0}) {
        const auto at48 = inRoom(Clips::snap(3));
        std::vector<float> track(static_cast<std::size_t>(static_cast<double>(at48.size()) * rate / Clips::rate));
        // Picks the nearest earlier sample without filtering: at 16000 Hz frame 10 takes sample
        // 30. The std::min keeps a rounded index within the clip.
        for (std::size_t i = 0; i < track.size(); ++i)
            track[i] =
                at48[std::min(at48.size() - 1, static_cast<std::size_t>(static_cast<double>(i) * Clips::rate / rate))];
        for (std::size_t block : {1u, 480u, 4096u}) {
            // Single-frame blocks run at 16000 Hz alone, where the track is about 33,000 calls
            // long instead of about 99,000 at 48000.
            if (block == 1 && rate != 16000.0) continue;
            SCOPED_TRACE(std::to_string(rate) + " Hz, blocks of " + std::to_string(block));
            EXPECT_GE(best(windows(track, block, rate), "finger_snapping"), 0.75);
        }
    }
}

TEST(SnapClassifier, RefusesFormatsItCannotTakeAndSurvivesBadSamples) {
    auto classification = makeSoundClassification();
    // Each request spoils one value: no rate, no channels, an absurd rate, a window of no length.
    for (SoundAnalysisRequest bad :
         {SoundAnalysisRequest{.sampleRate = 0}, SoundAnalysisRequest{.sampleRate = 48000, .channels = 0},
          SoundAnalysisRequest{.sampleRate = 1e9}, SoundAnalysisRequest{.sampleRate = 48000, .windowSeconds = 0}})
        EXPECT_THROW((void)classification->start(bad), SoundClassificationError);
    std::vector<float> junk(48000 * 2);
    for (std::size_t i = 0; i < junk.size(); ++i)
        junk[i] = i % 3 == 0 ? std::numeric_limits<float>::quiet_NaN() : (i % 3 == 1 ? 1e30f : -1.0f);
    // Squaring 1e30 overflows a float, and NaN spreads through sums, so one bad sample could taint
    // a whole window. The range is written as two comparisons that must hold, which a NaN
    // confidence fails.
    for (const auto& w : windows(junk))
        for (const auto& [label, value] : w.confidences) EXPECT_TRUE(value >= 0 && value <= 1) << label;
}

TEST(SnapClassifier, StereoIsHeardAsItsMix) {
    const auto mono = inRoom(Clips::snap(5));
    std::vector<float> stereo(mono.size() * 2);
    for (std::size_t i = 0; i < mono.size(); ++i) stereo[2 * i] = stereo[2 * i + 1] = mono[i];
    std::vector<SoundWindow> ws;
    // The classification is a temporary and its handle is gone after this statement, so the
    // analysis has to work without it.
    auto analysis = makeSoundClassification()->start(
        {.sampleRate = Clips::rate, .channels = 2, .onWindow = [&](const SoundWindow& w) { ws.push_back(w); }});
    // The count is in frames, not samples: mono.size() covers the whole interleaved buffer of
    // twice that length. No finish follows, so the windows must arrive during this call.
    analysis->analyze(stereo.data(), mono.size());
    EXPECT_GE(best(ws, "finger_snapping"), 0.75);
}

}  // namespace
}  // namespace ToviPlatform::Linux

namespace ToviPlatform::Contract {
// GoogleTest needs the instantiation in the namespace of the suite it names, which is why this
// stands outside the Linux namespace.
INSTANTIATE_TEST_SUITE_P(Linux, SoundClassificationContract,
                         ::testing::Values(SoundClassificationFactory(ToviPlatform::Linux::makeSoundClassification)));
}  // namespace ToviPlatform::Contract
