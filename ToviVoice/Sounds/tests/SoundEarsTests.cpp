/*
 * Drives SoundEars with fake audio sources, a fake playback monitor and a clock moved by hand,
 * then checks what is heard, which state is reported and who holds the microphone. The callbacks
 * given to SoundEars read the fixture's fields, so a test changes the device, the permission or a
 * start failure between steps. Audio enters through the own source's buffer callback or through
 * feed, in 0.05 s blocks, and the clock moves after each block. Results are read only after settle
 * has been called.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "ToviCore/Runtime/Clock.h"
#include "ToviPlatform/Linux/SnapClassifier.h"
#include "ToviSim/Facilities/SimDesktop.h"
#include "ToviVoice/Sounds/SoundClassifier.h"
#include "ToviVoice/Sounds/SoundEars.h"

namespace ToviVoice {
namespace {

constexpr double blockSeconds = 0.05;
// 0.05 s at 48000 frames a second makes 2400 frames. Change both constants together, or the audio
// and the clock drift apart.
constexpr std::size_t blockFrames = 2400;  // at 48 kHz

// Puts the peak in one middle sample. The frame count does not follow the rate: at 24000 the same
// block would stand for 0.1 s.
PCMBuffer block(float peak = 0, double rate = 48000) {
    PCMBuffer buffer(PCMFormat::standard(rate), blockFrames);
    buffer.setFrameLength(blockFrames);
    buffer.floatChannel(0)[blockFrames / 2] = peak;
    return buffer;
}

// Makes no sound and reports no problem by itself: tests call the stored callbacks. A failing
// start throws before running is set, so the source never looks started.
class FakeSource : public AudioSource {
public:
    explicit FakeSource(bool echo) : echo(echo) {}
    void setOnBuffer(BufferCallback callback) override { onBuffer = std::move(callback); }
    void setOnProblem(ProblemCallback callback) override { onProblem = std::move(callback); }
    void start() override {
        if (failStart) throw AudioSourceError("no input");
        running = true;
    }
    void stop() override { running = false; }
    void restart() override {}
    [[nodiscard]] bool cancelsEcho() const override { return echo; }

    const bool echo;
    bool failStart = false;
    bool running = false;
    BufferCallback onBuffer;
    ProblemCallback onProblem;
};

// Changing playing tells nobody. A test that changes it while the ears are listening must call
// onChange as well.
class FakePlayback : public PlaybackMonitoring {
public:
    [[nodiscard]] bool isPlaying() const override { return playing; }
    void setOnChange(std::function<void(bool)> callback) override { onChange = std::move(callback); }
    void start() override { running = true; }
    void stop() override { running = false; }
    bool playing = false;
    bool running = false;
    std::function<void(bool)> onChange;
};

// What a caller offering sound triggers checks first: the classifier in
// use knows every label the triggers are read from; none installed, none.
TEST(SoundClassifierLabels, TheDesktopsClassifierKnowsEveryLabelTheTriggersRead) {
    ToviCore::ManualClock clock{0};
    ToviSim::SimDesktop sim(clock, ToviSim::Scene());
    const std::pair<const char*, std::shared_ptr<const ToviPlatform::Desktop>> desktops[] = {
        {"this host",
         std::make_shared<const ToviPlatform::Desktop>(ToviPlatform::Desktop{
             .backendName = "linux", .soundClassificationFacility = ToviPlatform::Linux::makeSoundClassification()})},
        {"the simulated desktop", sim.desktop()},
    };
    for (const auto& [name, desktop] : desktops) {
        SCOPED_TRACE(name);
        // knownClasses takes no desktop, so the one under test has to be installed while it is
        // asked.
        ToviPlatform::ScopedDesktop scoped(desktop);
        const auto known = SoundClassifier::knownClasses();
        for (const auto& label : SoundClasses::reported())
            EXPECT_NE(std::find(known.begin(), known.end(), label), known.end()) << label;
    }
    ToviPlatform::ScopedDesktop none(std::make_shared<const ToviPlatform::Desktop>());
    EXPECT_TRUE(SoundClassifier::knownClasses().empty());
}

class SoundEarsTest : public ::testing::Test {
protected:
    // Scene(), not Scene{}: of the latter GCC 12 at -O3 warns falsely (maybe-uninitialized, its maps).
    SoundEarsTest() : sim(clock, ToviSim::Scene()), scoped(sim.desktop()) {
        // A block with peak 0.9 gets the plain snap. One with 0.3 reaches only the 0.2 cue, where
        // click at 0.95 beats the snap at 0.9.
        sim.soundClassification().setCues({{.peak = 0.5f, .confidences = {{"finger_snapping", 0.9}}},
                                           {.peak = 0.2f, .confidences = {{"finger_snapping", 0.9}, {"click", 0.95}}}});
        ears = SoundEars::make({
            .makeSource =
                [this](bool echo) {
                    auto source = std::make_shared<FakeSource>(echo);
                    // Copied when a source is made, so setting failNextStart leaves a source that
                    // already exists unaffected.
                    source->failStart = failNextStart;
                    sources.push_back(source);
                    return source;
                },
            .playback = playback,
            .micGranted =
                [this] {
                    ++permissionAsks;
                    return granted;
                },
            .device = [this] { return device; },
            .holdSeconds = 0.3,
            .clock = &clock,
            .sleeper = &clock,
        });
        ears->setOnHeard([this](SoundTrigger trigger, double age) { heard.emplace_back(trigger, age); });
        ears->setOnState([this](const EarsState& state) { states.push_back(state); });
    }

    // Lets time go by without audio, in small steps so that timers come due in order. The 1e-9
    // absorbs rounding in the repeated sum: 1.0 s is 20 steps, not 21.
    void pass(double seconds) {
        for (double t = 0; t < seconds - 1e-9; t += blockSeconds) {
            clock.advance(blockSeconds);
            ears->settle();
        }
    }
    // Own-source audio, a block at a time as the clock moves.
    void ownAudio(double seconds, float peak = 0) {
        for (double t = 0; t < seconds - 1e-9; t += blockSeconds) {
            // Looked up again for each block because settle may have opened a new source. At least
            // one source must exist by now.
            auto& source = sources.back();
            // Only the first block of a call carries the peak, so 2.0 s at 0.9 is a single snap
            // followed by quiet.
            if (source->onBuffer) source->onBuffer(block(t == 0 ? peak : 0));
            clock.advance(blockSeconds);
            ears->settle();
        }
    }
    // Plays the part of the speech listener handing its audio to feed. The source number tells one
    // stream from another, and a new number begins a new analysis.
    void listenerAudio(double seconds, float peak = 0, bool macSound = false, std::int64_t source = 7) {
        for (double t = 0; t < seconds - 1e-9; t += blockSeconds) {
            ears->feed(block(t == 0 ? peak : 0), {.macSound = macSound, .source = source});
            clock.advance(blockSeconds);
            ears->settle();
        }
    }
    void start() {
        ears->listen({SoundTrigger::snap});
        ears->settle();
    }

    // Declaration order matters: sim is built on clock and scoped on sim. ears comes last, so it
    // is released first, while the fields its callbacks read still exist.
    ToviCore::ManualClock clock{100};
    ToviSim::SimDesktop sim;
    ToviPlatform::ScopedDesktop scoped;
    std::shared_ptr<FakePlayback> playback = std::make_shared<FakePlayback>();
    std::vector<std::shared_ptr<FakeSource>> sources;
    bool granted = true;
    bool failNextStart = false;
    std::optional<std::string> device = "mic-1";
    int permissionAsks = 0;
    std::vector<std::pair<SoundTrigger, double>> heard;
    std::vector<EarsState> states;
    std::shared_ptr<SoundEars> ears;
};

TEST_F(SoundEarsTest, ASnapOnTheOwnMicrophoneIsHeardOnceAndRecently) {
    start();
    ASSERT_EQ(sources.size(), 1u);
    EXPECT_TRUE(sources[0]->running);
    // Nothing is playing, so the source was asked for without echo cancellation.
    EXPECT_EQ(ears->ownMicrophoneCancelsEcho(), std::optional<bool>(false));
    EXPECT_EQ(ears->state(), EarsState::listening());
    ownAudio(1.5);
    ownAudio(2.0, 0.9f);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].first, SoundTrigger::snap);
    // The age runs from the snap itself. It exceeds 0.3 s because a firing is held that long
    // before it is told.
    EXPECT_GT(heard[0].second, 0.3);
    EXPECT_LE(heard[0].second, 2.0);
    // This snap comes 2 s after the first, beyond the decider's default gap of 1.4 s, so it counts
    // as a new one.
    ownAudio(2.0, 0.9f);
    EXPECT_EQ(heard.size(), 2u);
}

TEST_F(SoundEarsTest, AVetoedSnapAndNothingWantedStayQuiet) {
    start();
    ownAudio(1.5);
    ownAudio(2.0, 0.3f);  // the click rival wins
    EXPECT_TRUE(heard.empty());
    // An empty set is how listening is switched off: the microphone is let go and the playback
    // monitor stops.
    ears->listen({});
    ears->settle();
    EXPECT_EQ(ears->state(), EarsState::off());
    EXPECT_FALSE(ears->ownsMicrophone());
    EXPECT_FALSE(sources[0]->running);
    EXPECT_FALSE(playback->running);
}

TEST_F(SoundEarsTest, TheSpeechListenersAudioIsUsedWhileItHoldsTheMicrophone) {
    start();
    ears->listenerWantsMicrophone(true);
    ears->settle();
    EXPECT_FALSE(ears->ownsMicrophone());
    EXPECT_FALSE(playback->running);
    listenerAudio(1.5);
    listenerAudio(2.0, 0.9f);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_LE(heard[0].second, 2.0);
    // Silence from the holder pauses after 3 s (seen by the watchdog), and clears with audio.
    pass(2.9);
    EXPECT_EQ(ears->state(), EarsState::listening());
    pass(1.1);
    EXPECT_EQ(ears->state(), EarsState::paused(SoundEars::noSound));
    listenerAudio(0.1);
    pass(1.0);
    EXPECT_EQ(ears->state(), EarsState::listening());
    // Let go: the own source opens no sooner than 0.4 s later.
    ears->listenerWantsMicrophone(false);
    ears->settle();
    pass(0.35);
    EXPECT_FALSE(ears->ownsMicrophone());
    pass(0.1);
    EXPECT_TRUE(ears->ownsMicrophone());
}

TEST_F(SoundEarsTest, TheMachinesOwnSoundSuppressesAndThenPauses) {
    start();
    ears->listenerWantsMicrophone(true);
    listenerAudio(1.5);
    // The same peak that counts as a snap elsewhere is ignored while macSound is set, and 2.5 s of
    // such sound is long enough to pause.
    listenerAudio(2.5, 0.9f, true);
    EXPECT_TRUE(heard.empty());
    EXPECT_EQ(ears->state(), EarsState::paused(SoundEars::macPlaying));
    listenerAudio(1.5);
    EXPECT_EQ(ears->state(), EarsState::listening());
    // A firing followed within the hold by the machine's sound is dropped.
    listenerAudio(0.05, 0.9f);
    listenerAudio(0.15);
    // The machine's sound begins 0.2 s after the start of the snap's block, and a single block of
    // it is enough to drop the snap.
    listenerAudio(0.05, 0, true);
    listenerAudio(1.0);
    EXPECT_TRUE(heard.empty());
}

TEST_F(SoundEarsTest, ASnapMadeBeforeListeningBeganIsNotTold) {
    ears->listen({SoundTrigger::clap});
    ears->settle();
    ownAudio(1.0);
    ownAudio(0.1, 0.9f);
    // Analysis is already running for clap when snap joins, 0.1 s after the snap was played. Its
    // onset lies before the request, so later windows must not report it.
    ears->listen({SoundTrigger::clap, SoundTrigger::snap});
    ears->settle();
    ownAudio(1.5);
    EXPECT_TRUE(heard.empty());
}

TEST_F(SoundEarsTest, PermissionOffIsAskedWithBackoffAndToldOnce) {
    granted = false;
    start();
    EXPECT_EQ(ears->state(), EarsState::paused(SoundEars::permissionOff));
    EXPECT_TRUE(sources.empty());
    pass(100);
    // Asked at 0, 2, 7, 22 and 82 s: not every 2 s.
    EXPECT_EQ(permissionAsks, 5);
    // Five requests were refused, but the state callback hears of the pause once, as the state did
    // not change in between.
    EXPECT_EQ(std::count(states.begin(), states.end(), EarsState::paused(SoundEars::permissionOff)), 1);
    granted = true;
    // After the request at 82 s the next is due at 142 s. The clock stands at 100 s, so 60 s more
    // takes it past that point.
    pass(60);
    EXPECT_EQ(ears->state(), EarsState::listening());
    EXPECT_TRUE(ears->ownsMicrophone());
}

TEST_F(SoundEarsTest, EchoCancellationFollowsPlaybackAndLingers) {
    start();
    playback->playing = true;
    // Playback starting does not alter the open source: it is stopped and a second one is made
    // with echo cancellation.
    playback->onChange(true);
    ears->settle();
    ASSERT_EQ(sources.size(), 2u);
    EXPECT_TRUE(sources[1]->echo);
    EXPECT_FALSE(sources[0]->running);
    playback->playing = false;
    playback->onChange(false);
    ears->settle();
    // The cancelling source is kept for a while after playback ends: still there at 29.9 s,
    // replaced by a plain one by 30.2 s.
    pass(29.9);
    EXPECT_EQ(sources.size(), 2u);
    pass(0.3);
    ASSERT_EQ(sources.size(), 3u);
    EXPECT_FALSE(sources[2]->echo);
}

TEST_F(SoundEarsTest, ASecondListenChangesNothingAndANewDeviceReopensWithinASecond) {
    start();
    ears->listen({SoundTrigger::snap});
    ears->settle();
    EXPECT_EQ(sources.size(), 1u);
    // No callback announces the new device. The ears find out by asking for it again while time
    // passes.
    device = "usb-mic";
    pass(1.0);
    ASSERT_EQ(sources.size(), 2u);
    EXPECT_FALSE(sources[0]->running);
    EXPECT_TRUE(sources[1]->running);
}

TEST_F(SoundEarsTest, AnEchoCancellingSourcesFirstSecondsCountAsTheMachinesSound) {
    // Set before listening starts, so the very first source is opened with echo cancellation.
    playback->playing = true;
    start();
    ASSERT_EQ(sources.size(), 1u);
    ASSERT_TRUE(sources[0]->echo);
    ownAudio(0.5, 0.9f);  // within its first 1.25 s
    ownAudio(2.0);
    EXPECT_TRUE(heard.empty());
    // Playback is still on, yet this snap counts, since a settled cancelling source no longer has
    // its audio treated as the machine's.
    ownAudio(0.1, 0.9f);  // settled: the source cancels the echo
    ownAudio(1.5);
    EXPECT_EQ(heard.size(), 1u);
}

TEST_F(SoundEarsTest, AFatalOwnProblemPausesAndRetries) {
    start();
    sources[0]->onProblem("the device went away", true);
    ears->settle();
    EXPECT_EQ(ears->state(), EarsState::paused("the microphone stopped (the device went away)"));
    pass(1.0);
    // The watchdog reopens it within a second.
    EXPECT_TRUE(ears->ownsMicrophone());
    EXPECT_EQ(ears->state(), EarsState::listening());
    // The playback change below forces a new source, whose start throws. The exception's text ends
    // up in the reason for the pause.
    failNextStart = true;
    playback->playing = true;
    playback->onChange(true);
    ears->settle();
    EXPECT_EQ(ears->state(), EarsState::paused("the microphone could not start (no input)"));
}

TEST_F(SoundEarsTest, AClassifierThatCannotStartPausesUntilOneDoes) {
    sim.soundClassification().setAvailable(false);
    start();
    ownAudio(0.1);
    const auto failed = EarsState::paused(std::string("the sound classifier could not start (") +
                                          ToviSim::SimSoundClassification::startFailure + ")");
    EXPECT_EQ(ears->state(), failed);
    // Listening to nothing does not hide the failure: the state stays paused instead of becoming
    // off.
    ears->listen({});
    ears->settle();
    EXPECT_EQ(ears->state(), failed);
    sim.soundClassification().setAvailable(true);
    start();
    // At most 1.1 s have gone by since the failure, too soon for another attempt. The 1.5 s after
    // that pass the 2 s mark.
    ownAudio(1.0);
    EXPECT_EQ(ears->state(), failed);  // no new attempt within 2 s of the failure
    ownAudio(1.5);
    EXPECT_EQ(ears->state(), EarsState::listening());
    ownAudio(0.1, 0.9f);
    ownAudio(1.5);
    EXPECT_EQ(heard.size(), 1u);
}

TEST_F(SoundEarsTest, ASwitchOfSourceReplaysTheNewestAudio) {
    start();
    ears->listenerWantsMicrophone(true);
    listenerAudio(1.0);
    listenerAudio(0.4, 0.9f);  // the snap, then the speech listener's source changes
    // The snap is 0.4 s old when source 8 takes over and a second analysis starts. Exactly one
    // hearing shows that it was neither lost in the switch nor told twice through the replay.
    listenerAudio(1.5, 0, false, 8);
    EXPECT_EQ(heard.size(), 1u);
    EXPECT_EQ(sim.soundClassification().analysesStarted(), 2u);
}

}  // namespace
}  // namespace ToviVoice
