/*
 * Checks the tones at three levels: the samples of each kind, the WAV bytes built from them, and a
 * play through a simulated desktop. In the play test a recorder registered on EarconBus notes the
 * announced seconds, while the simulated desktop lists the sounds it was given. Volume and the
 * enabled flag are set through free functions, so a change to them outlives the test that made it.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "ToviSim/Facilities/SimDesktop.h"
#include "ToviTesting/ManualClock.h"
#include "ToviVoice/Tones/Earcons.h"

namespace ToviVoice {
namespace {

using Earcons::Kind;

class Recorder : public MicrophoneIgnoring {
public:
    void ignoreMicrophone(double seconds) override { told.push_back(seconds); }
    std::vector<double> told;
};

// Copies in the machine's own byte order, so a little-endian field reads correctly only on a
// little-endian host. The caller makes sure that four bytes from at lie within b.
std::uint32_t le32(const std::string& b, std::size_t at) {
    std::uint32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

TEST(Earcons, EachKindHasItsSamplesAndLength) {
    // Each count is a segment's seconds times 44100, cut to a whole number: 0.045 s gives 1984.5,
    // hence 1984.
    const struct {
        Kind kind;
        const char* raw;
        double seconds;
        std::size_t samples;
    } cases[] = {
        {Kind::listeningOn, "listeningOn", 0.12, 2205 + 3087},
        {Kind::listeningOff, "listeningOff", 0.12, 2205 + 3087},
        {Kind::heardYou, "heardYou", 0.045, 1984},
        {Kind::done, "done", 0.13, 2205 + 3528},
        {Kind::error, "error", 0.14, 2646 + 3528},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(Earcons::rawValue(c.kind), c.raw);
        EXPECT_EQ(Earcons::kindFromRaw(c.raw), c.kind);
        EXPECT_NEAR(Earcons::duration(c.kind), c.seconds, 1e-12);
        const auto samples = Earcons::samples(c.kind);
        EXPECT_EQ(samples.size(), c.samples);
        // Every segment starts and ends at 0.
        std::size_t at = 0;
        for (const auto& segment : Earcons::segments(c.kind)) {
            const auto n = static_cast<std::size_t>(segment.seconds * Earcons::sampleRate);
            EXPECT_EQ(samples[at], 0.0f);
            EXPECT_EQ(samples[at + n - 1], 0.0f);
            at += n;
        }
    }
    EXPECT_EQ(Earcons::kindFromRaw("ListeningOn"), std::nullopt);
}

TEST(Earcons, TheWavHasTheCanonicalHeader) {
    const auto bytes = Earcons::wav(Earcons::samples(Kind::listeningOn));
    // Stops the test on a wrong size, since the reads below could run past a shorter buffer.
    ASSERT_EQ(bytes.size(), 44u + 2 * 5292);
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    EXPECT_EQ(le32(bytes, 4), 36u + 2 * 5292);
    EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(le32(bytes, 16), 16u);
    EXPECT_EQ(le32(bytes, 24), 44100u);
    EXPECT_EQ(le32(bytes, 28), 88200u);
    EXPECT_EQ(bytes.substr(36, 4), "data");
    EXPECT_EQ(le32(bytes, 40), 2u * 5292);
    // 1.5 is clamped to full scale, and 0.5 * 32767 = 16383.5 loses its fraction toward zero on
    // both sides.
    const auto edges = Earcons::wav({1.5f, -1.0f, 0.5f, -0.5f});
    std::int16_t s[4];
    std::memcpy(s, edges.data() + 44, 8);
    EXPECT_EQ(s[0], 32767);
    EXPECT_EQ(s[1], -32767);
    EXPECT_EQ(s[2], 16383);
    EXPECT_EQ(s[3], -16383);
}

TEST(Earcons, PlayAnnouncesToLiveListenersAndPlaysOnTheDesktop) {
    ToviTesting::ManualClock clock;
    // Scene(), not Scene{}: of the latter GCC 12 at -O3 warns falsely (maybe-uninitialized, its maps).
    ToviSim::SimDesktop sim(clock, ToviSim::Scene());
    ToviPlatform::ScopedDesktop scoped(sim.desktop());
    auto first = std::make_shared<Recorder>();
    auto gone = std::make_shared<Recorder>();
    EarconBus::registerListener(first);
    EarconBus::registerListener(gone);
    // Frees the recorder, as the bus holds it only weakly; the plays below have to pass over it.
    gone.reset();
    Earcons::play(Kind::heardYou);
    Earcons::play(Kind::heardYou);
    ASSERT_EQ(first->told.size(), 2u);
    // The announced time follows the whole samples, not the nominal 0.045 s, plus a margin of 0.08
    // s; the tolerance is tight enough to tell the two apart.
    EXPECT_NEAR(first->told[0], 1984.0 / 44100 + 0.08, 1e-12);
    const auto played = sim.playedSounds();
    ASSERT_EQ(played.size(), 2u);
    EXPECT_EQ(played[0].frames, 1984u);
    EXPECT_FLOAT_EQ(played[0].volume, 0.18f);

    Earcons::setEnabled(false);
    Earcons::play(Kind::done);
    Earcons::setEnabled(true);
    EXPECT_EQ(first->told.size(), 2u);
    EXPECT_EQ(sim.playedSounds().size(), 2u);
}

}  // namespace
}  // namespace ToviVoice
