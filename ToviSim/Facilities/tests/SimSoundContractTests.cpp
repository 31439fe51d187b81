/*
 * Runs the simulated desktop's microphone, playback and foreign audio streams against the shared
 * audio contract, then checks details particular to the simulation. Nothing here waits for real
 * time: a test moves a manual clock and then calls into the desktop, which delivers the blocks and
 * endings that have fallen due on the calling thread. Recorders gather what a capture reports and
 * are read under their lock.
 */
#include <cmath>

#include "ToviPlatform/Desktop/WaveSound.h"
#include "ToviPlatform/Desktop/tests/AudioContract.h"
#include "ToviSim/Facilities/SimDesktop.h"
#include "ToviTesting/ManualClock.h"

namespace ToviSim {
namespace {

class SimSoundHarness : public Contract::AudioHarness {
public:
    SimSoundHarness() : sim(clock, scene) {}
    std::shared_ptr<AudioCapture> capture() override { return sim.desktop()->audioCaptureFacility; }
    std::shared_ptr<AudioPlayback> playback() override { return sim.desktop()->audioPlaybackFacility; }
    void say(const std::vector<float>& samples) override { sim.sayIntoMicrophone(samples); }
    // The duration is ignored: the stream plays until otherProcessStops() removes it by the same
    // id, 7. The pid returned has to match the one in the stream.
    pid_t32 otherProcessPlays(double) override {
        sim.setOtherStream({.id = 7, .pid = 4242, .application = "Music", .running = true});
        return 4242;
    }
    void otherProcessStops() override { sim.removeOtherStream(7); }
    // The clock moves in 10 ms steps; a call into the world settles what is due on this thread.
    bool waitFor(const std::function<bool()>& condition, double seconds, std::condition_variable&,
                 std::mutex& lock) override {
        // The condition is tested before the time limit, so even a wait of 0 seconds tests it
        // once. The condition variable goes unused because this loop itself moves time on.
        for (double waited = 0;; waited += 0.01) {
            {
                // Released before the clock moves: callbacks settled on this thread may take the
                // same mutex, which is not recursive.
                std::lock_guard guard(lock);
                if (condition()) return true;
            }
            if (waited >= seconds) return false;
            clock.advance(0.01);
            (void)sim.desktop()->audioPlayback().streams();
        }
    }
    bool canRemoveMicrophone() override { return true; }
    // The uid returned here is the one removeMicrophone() takes away.
    std::string removableMicrophone() override {
        sim.addMicrophone({.device = {.uid = "usb", .name = "USB Microphone"}});
        return "usb";
    }
    void removeMicrophone() override { sim.removeMicrophone("usb"); }

    // Clock and scene must stay declared above the simulation, which is constructed from both;
    // members are initialised in declaration order.
    ToviTesting::ManualClock clock;
    // Named: of a temporary Scene{}, GCC 12 at -O3 warns falsely (maybe-uninitialized, its maps).
    const Scene scene;
    SimDesktop sim;
};

std::unique_ptr<Contract::AudioHarness> makeSimSound() { return std::make_unique<SimSoundHarness>(); }

// Steps the clock by `seconds` in 10 ms steps, settling each on this thread.
void run(SimSoundHarness& h, double seconds) {
    // Rounded rather than truncated: 0.29 * 100 is 28.999… in floating point and would lose a
    // step.
    for (int i = 0; i < static_cast<int>(std::lround(seconds * 100)); ++i) {
        h.clock.advance(0.01);
        (void)h.sim.desktop()->audioPlayback().streams();
    }
}

TEST(SimSound, BlocksFollowTheClockAndALateTickCatchesUp) {
    SimSoundHarness h;
    Contract::BlockRecorder recorder;
    auto session = h.capture()->start(recorder.request());
    // The format is known once the session exists, and is handed over before the clock moves and
    // blocks arrive.
    recorder.setFormat(session->format());
    // A single jump, not 25 steps: 0.25 s * 48000 = 12000 samples have to arrive from the one
    // settling call.
    h.clock.advance(0.25);
    (void)h.sim.desktop()->audioPlayback().streams();
    std::lock_guard guard(recorder.lock);
    EXPECT_EQ(recorder.samples.size(), 12000u);  // 25 blocks of 480
    EXPECT_EQ(recorder.blocks, 25u);
}

TEST(SimSound, AStereoSixteenBitMicrophoneCarriesTheSaidSamplesInItsFirstChannel) {
    SimSoundHarness h;
    h.sim.addMicrophone({.device = {.uid = "usb", .name = "USB Microphone"},
                         .format = {.sampleRate = 44100, .channels = 2, .sampleType = AudioSampleType::int16}});
    Contract::BlockRecorder recorder;
    auto session = h.capture()->start(recorder.request(false, "usb"));
    recorder.setFormat(session->format());
    // 441 samples are exactly 10 ms at 44100 Hz, so one clock step delivers them all.
    h.sim.sayIntoMicrophone(std::vector<float>(441, 0.5f));
    run(h, 0.01);
    std::lock_guard guard(recorder.lock);
    // 441 and not 882: the recorder keeps one of the two channels. The tolerance below leaves room
    // for 16-bit rounding, whose step is about 0.00003.
    ASSERT_EQ(recorder.samples.size(), 441u);
    EXPECT_NEAR(recorder.samples[0], 0.5f, 1e-3);
}

TEST(SimSound, VoiceProcessingThatCannotRunFailsTheStart) {
    SimSoundHarness h;
    h.sim.setVoiceProcessingAvailable(false);
    Contract::BlockRecorder recorder;
    // A capture asked for with voice processing must fail instead of quietly running without it;
    // the plain request still works.
    EXPECT_THROW((void)h.capture()->start(recorder.request(true)), AudioCaptureError);
    auto session = h.capture()->start(recorder.request(false));
    EXPECT_FALSE(session->voiceProcessingActive());
}

TEST(SimSound, TheServerGoingDownInterruptsAndRefusesCaptures) {
    SimSoundHarness h;
    Contract::BlockRecorder recorder;
    auto session = h.capture()->start(recorder.request());
    h.sim.setSoundServerDown(true);
    {
        // No clock step comes first, so the interruption must be reported before
        // setSoundServerDown() returns. The inner scope frees the lock before the recorder is used
        // again.
        std::lock_guard guard(recorder.lock);
        EXPECT_EQ(recorder.interruptions.size(), 1u);
    }
    EXPECT_EQ(h.sim.capturesRunning(), 0u);
    EXPECT_THROW((void)h.capture()->start(recorder.request()), AudioCaptureError);
    EXPECT_TRUE(h.capture()->inputDevices().empty());
}

TEST(SimSound, AnOwnSoundEndsWhenItsLengthHasPassedOnTheClock) {
    SimSoundHarness h;
    auto player = h.playback()->makePlayer(Contract::AudioContract::wav(4410));  // 0.1 s
    ASSERT_NE(player, nullptr);
    player->setVolume(0.18f);
    player->play();
    EXPECT_TRUE(player->isPlaying());
    // 0.09 s lies short of the 0.1 s length and 0.11 s beyond it. Stopping at exactly 0.10 s would
    // hang on how the 0.01 steps add up.
    run(h, 0.09);
    EXPECT_TRUE(player->isPlaying());
    run(h, 0.02);
    EXPECT_FALSE(player->isPlaying());
    const auto played = h.sim.playedSounds();
    ASSERT_EQ(played.size(), 1u);
    EXPECT_EQ(played[0].frames, 4410u);
    EXPECT_FLOAT_EQ(played[0].volume, 0.18f);
}

}  // namespace
}  // namespace ToviSim

namespace ToviPlatform::Contract {
INSTANTIATE_TEST_SUITE_P(Sim, AudioContract, ::testing::Values(AudioHarnessFactory(ToviSim::makeSimSound)));
}  // namespace ToviPlatform::Contract
