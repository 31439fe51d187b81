// Echo handling over scripted playback and sources, on virtual time.
#include <gtest/gtest.h>

#include "ToviVoice/Listener/tests/ListenerTestKit.h"

namespace ToviVoice {
namespace {

class Echo : public ::testing::Test {
protected:
    explicit Echo(bool playback = true) : rig(ListenerRig::Options{.playback = playback}) {}

    void start(bool voiceProcessing = false) {
        if (voiceProcessing) rig.listener->setSettings(VoiceSettings(650, "en-US", true));
        rig.listener->setMode(ListenMode::continuous);
        ASSERT_EQ(rig.listener->state(), ListenerState::listening());
        settle();
    }
    // Until the echo checks have run and sleep (or none is left).
    void settle() {
        ASSERT_TRUE(rig.until([&] { return !rig.probe().control().isBusy(); }));
    }
    // Buffers of 10 ms for `seconds`, the clock moving with them.
    void pass(double seconds, float rms = 0.001f) {
        for (double t = 0; t < seconds - 1e-9; t += 0.01) {
            rig.source()->deliver(audio(0.01, syllabic(rms, rig.clock.now())));
            rig.clock.advance(0.01);
        }
    }
    // Speech well under way with text: `seconds` past the speech start.
    void speak(double seconds) {
        pass(1);
        while (rig.listener->state() != ListenerState::hearing()) pass(0.01, 0.1f);
        const double started = rig.probe().locked([](auto& f) { return f.endpointer.speechStart(); });
        rig.probe().segment(rig.recognizer()->currentSession(), "turn on the", 0, 0.2, false);
        while (rig.probe().locked([](auto& f) { return f.fedTime; }) - started < seconds - 1e-9) pass(0.01, 0.1f);
    }
    std::uint64_t hold() {
        return rig.probe().locked([](auto& f) { return f.utteranceHoldUntilWall; });
    }

    ListenerRig rig;
};

TEST_F(Echo, PlaybackWhileIdleSwapsToAnEchoCancellingSourceAndSettles) {
    start();
    rig.probe().segment(rig.recognizer()->currentSession(), "half a", 0, 0.1, false);
    ASSERT_EQ(rig.sourceCount(), 1u);
    rig.playback->play(true);
    EXPECT_EQ(rig.probe().transcript(), "");
    ASSERT_TRUE(rig.until([&] { return rig.sourceCount() == 2 && rig.source()->running(); }));
    settle();
    EXPECT_TRUE(rig.source()->settings.useVoiceProcessing);
    EXPECT_FALSE(rig.allRecognizers().empty());
    EXPECT_EQ(rig.listener->state(), ListenerState::listening());
    // Deaf for the settling time after the swap, then hearing through the new source.
    EXPECT_TRUE(rig.listener->isDeafToPlayback());
    const auto before = rig.recognizer()->appended().size();
    pass(1.24);
    EXPECT_TRUE(rig.listener->isDeafToPlayback());
    EXPECT_EQ(rig.recognizer()->appended().size(), before);
    pass(0.02);
    EXPECT_FALSE(rig.listener->isDeafToPlayback());
    pass(0.1);
    EXPECT_GT(rig.recognizer()->appended().size(), before);
}

// The settling and lingering times are the caller's to set.
TEST_F(Echo, ASettlingTimeSetByTheCallerIsTheOneKept) {
    rig.listener->setEchoSettleSeconds(0.5);
    rig.listener->setEchoLingerSeconds(10);
    EXPECT_EQ(rig.listener->echoLingerSeconds(), 10);
    start();
    rig.playback->play(true);
    ASSERT_TRUE(rig.until([&] { return rig.sourceCount() == 2 && rig.source()->running(); }));
    settle();
    EXPECT_TRUE(rig.listener->isDeafToPlayback());
    pass(0.49);
    EXPECT_TRUE(rig.listener->isDeafToPlayback());
    pass(0.02);
    EXPECT_FALSE(rig.listener->isDeafToPlayback());
}

TEST_F(Echo, DeafThroughAPlainSourceWhileLevelsGoOn) {
    start();
    pass(0.2);
    rig.probe().control().acquire();  // the swap waits behind this
    rig.playback->play(true);
    EXPECT_TRUE(rig.listener->isDeafToPlayback());
    const double fedBefore = rig.probe().locked([](auto& f) { return f.fedTime; });
    const auto ringBefore = rig.probe().locked([](auto& f) { return f.ring.size(); });
    const auto appendedBefore = rig.recognizer()->appended().size();
    rig.log.clear();
    pass(0.5, 0.1f);
    EXPECT_NEAR(rig.probe().locked([](auto& f) { return f.fedTime; }) - fedBefore, 0.5, 1e-6);
    EXPECT_EQ(rig.probe().locked([](auto& f) { return f.ring.size(); }), ringBefore);
    EXPECT_EQ(rig.recognizer()->appended().size(), appendedBefore);
    EXPECT_EQ(rig.listener->state(), ListenerState::listening());
    EXPECT_FALSE(rig.log.all<VoiceEvent::Level>().empty());
    rig.probe().control().release();
}

struct StartCase {
    const char* name;
    bool echoSource;
    double into;  // seconds into the utterance
    bool kept;    // the utterance goes on
    bool held;    // under a hold
};

class EchoStart : public Echo, public ::testing::WithParamInterface<StartCase> {};

TEST_P(EchoStart, DuringAnUtterance) {
    const auto& c = GetParam();
    start(c.echoSource);
    rig.probe().control().acquire();  // no swap while we look
    speak(c.into);
    const auto now = rig.probe().uptimeNow();
    rig.playback->play(true);
    EXPECT_EQ(rig.probe().transcript().empty(), !c.kept);
    EXPECT_EQ(rig.listener->state(), c.kept ? ListenerState::hearing() : ListenerState::listening());
    EXPECT_EQ(hold(), c.held ? now + 2'500'000'000u : 0u);
    EXPECT_EQ(rig.listener->isDeafToPlayback(), !c.kept);
    rig.probe().control().release();
}

INSTANTIATE_TEST_SUITE_P(Cases, EchoStart,
                         ::testing::Values(StartCase{"ShortPlainAbandoned", false, 0.3, false, false},
                                           StartCase{"LongPlainHeld", false, 1.0, true, true},
                                           StartCase{"LongEchoGoesOn", true, 1.0, true, false},
                                           StartCase{"ShortEchoAbandonedAndSettles", true, 0.3, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Echo, AHeldUtteranceDelaysTheSwapUntilTheHoldRunsOut) {
    start();
    speak(1.0);
    rig.playback->play(true);
    ASSERT_NE(hold(), 0u);
    // The check looks again every 0.5 s while the hold lasts.
    for (int i = 0; i < 4; ++i) {
        pass(0.5, 0.1f);
        settle();
        EXPECT_EQ(rig.sourceCount(), 1u) << i;
    }
    EXPECT_FALSE(rig.listener->isDeafToPlayback());
    pass(0.6, 0.1f);  // past 2.5 s: the utterance is abandoned
    EXPECT_EQ(hold(), 0u);
    ASSERT_TRUE(rig.until([&] { return rig.sourceCount() == 2 && rig.source()->running(); }));
    EXPECT_TRUE(rig.source()->settings.useVoiceProcessing);
    EXPECT_TRUE(rig.log.finals().empty());
}

TEST_F(Echo, AfterPlaybackStopsEchoCancellationLingersThirtySeconds) {
    start();
    rig.playback->play(true);
    ASSERT_TRUE(rig.until([&] { return rig.sourceCount() == 2 && rig.source()->running(); }));
    settle();
    pass(2);
    rig.playback->play(false);
    // The check after the linger and the watchdog asleep before time moves.
    ASSERT_TRUE(rig.clock.waitForSleepers(2));
    for (int i = 0; i < 60; ++i) pass(0.5);
    // 30 s on: still wanted (the check comes at 30.05 s).
    EXPECT_EQ(rig.sourceCount(), 2u);
    pass(0.06);
    ASSERT_TRUE(rig.until([&] { return rig.sourceCount() == 3 && rig.source()->running(); }));
    EXPECT_FALSE(rig.source()->settings.useVoiceProcessing);
    EXPECT_FALSE(rig.listener->isDeafToPlayback());
}

TEST_F(Echo, WithVoiceProcessingChosenTheSourceNeverChanges) {
    start(true);
    EXPECT_TRUE(rig.source()->settings.useVoiceProcessing);
    for (bool playing : {true, false, true, false}) {
        rig.playback->play(playing);
        settle();
        for (int i = 0; i < 70; ++i) pass(0.5);
        settle();
    }
    EXPECT_EQ(rig.sourceCount(), 1u);
}

TEST_F(Echo, AFailedSwapReportsAndRecovers) {
    start();
    {
        std::lock_guard guard(rig.lock);
        rig.sourceErrors = {"the device is gone"};
    }
    rig.playback->play(true);
    const std::string message = std::string(VoiceListener::couldNotRestart) + "the device is gone";
    ASSERT_TRUE(rig.until([&] { return rig.listener->state() == ListenerState::unavailable(message); }));
    EXPECT_EQ(rig.log.errors(), std::vector<std::string>{message});
    EXPECT_EQ(rig.listener->runningSources(), 0);
    // The recovery's attempt (0.5 s on; its timing is the watchdog tests') builds a working source.
    // Time moves in steps until it has; a loaded machine may start the
    // recovery's pause only after many steps, so the bound is generous.
    const auto listening = [&] { return rig.listener->state() == ListenerState::listening(); };
    for (int i = 0; i < 600 && !listening(); ++i) {
        ASSERT_TRUE(rig.until([&] { return rig.clock.sleeperCount() >= 2 || listening(); }));
        rig.clock.advance(0.1);
    }
    ASSERT_TRUE(rig.until(listening));
    EXPECT_EQ(rig.listener->runningSources(), 1);
    EXPECT_TRUE(rig.source()->running());
}

class EchoWithoutMonitor : public Echo {
protected:
    EchoWithoutMonitor() : Echo(false) {}
};

TEST_F(EchoWithoutMonitor, NeverDeafAndNoChecks) {
    start();
    pass(1, 0.1f);
    EXPECT_FALSE(rig.listener->isDeafToPlayback());
    EXPECT_EQ(rig.sourceCount(), 1u);
    EXPECT_FALSE(rig.source()->settings.useVoiceProcessing);
}

}  // namespace
}  // namespace ToviVoice
