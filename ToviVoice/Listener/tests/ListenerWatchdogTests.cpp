// The microphone watchdog, source problems and recovery, on virtual time.
#include <gtest/gtest.h>

#include "ToviSim/Facilities/SimDesktop.h"
#include "ToviVoice/Listener/tests/ListenerTestKit.h"

namespace ToviVoice {
namespace {

const std::string noSound = VoiceListener::noSound;

class Watchdog : public ::testing::Test {
protected:
    void start() {
        rig.listener->setMode(ListenMode::continuous);
        ASSERT_EQ(rig.listener->state(), ListenerState::listening());
    }
    // Moves the clock once the watchdog (and `others` more threads) sleep on it.
    void advance(double seconds, std::size_t others = 0) {
        ASSERT_TRUE(rig.clock.waitForSleepers(1 + others));
        rig.clock.advance(seconds);
    }
    void failNextSources(int count) {
        std::lock_guard guard(rig.lock);
        rig.sourceErrors.assign(static_cast<std::size_t>(count), "no input");
    }
    bool recovering() {
        return rig.probe().locked([](auto& f) { return f.recovering; });
    }
    // A dead microphone found: just over 2 s without a buffer.
    void goSilent() {
        const auto told = rig.log.errors().size();
        advance(2.0);
        EXPECT_EQ(rig.log.errors().size(), told);
        advance(0.5);
        ASSERT_TRUE(rig.until([&] { return rig.listener->state() == ListenerState::unavailable(noSound); }));
    }

    ListenerRig rig;
};

TEST_F(Watchdog, ASilentMicrophoneIsReportedAndRebuiltHalfASecondLater) {
    start();
    goSilent();
    EXPECT_EQ(rig.log.errors(), std::vector<std::string>{noSound});
    EXPECT_TRUE(recovering());
    EXPECT_EQ(rig.sourceCount(), 1u);
    advance(0.49, 1);
    EXPECT_EQ(rig.sourceCount(), 1u);
    advance(0.01, 1);
    ASSERT_TRUE(rig.until([&] { return rig.listener->state() == ListenerState::listening(); }));
    EXPECT_FALSE(recovering());
    EXPECT_EQ(rig.sourceCount(), 2u);
    EXPECT_EQ(rig.allRecognizers().size(), 2u);
    EXPECT_EQ(rig.listener->runningSources(), 1);
    const auto fresh = rig.probe().locked([](auto& f) {
        return f.endpointer.phase() == Endpointer::Phase::idle && !f.pushing && f.utteranceHoldUntilWall == 0;
    });
    EXPECT_TRUE(fresh);
    // The watchdog runs again over the new source.
    goSilent();
    EXPECT_EQ(rig.log.errors(), (std::vector<std::string>{noSound, noSound}));
}

TEST_F(Watchdog, BuffersKeepItQuiet) {
    start();
    for (int i = 0; i < 40; ++i) {
        rig.source()->deliver(audio(0.01, 0.001f));
        advance(0.5);
    }
    EXPECT_TRUE(rig.log.errors().empty());
    EXPECT_EQ(rig.listener->state(), ListenerState::listening());
}

// When the attempts come for a microphone that stays dead: 0.5 s after the
// report, then 2, 5 and 15 s after each failure, 15 s from then on.
TEST_F(Watchdog, ADeadMicrophoneIsTriedWithGrowingPauses) {
    start();
    failNextSources(6);
    goSilent();
    const double pauses[] = {0.5, 2, 5, 15, 15, 15};
    for (std::size_t i = 0; i < std::size(pauses); ++i) {
        advance(pauses[i] - 0.01, 1);
        EXPECT_EQ(rig.sourceCount(), 1 + i) << "attempt " << i + 1 << " came early";
        advance(0.01, 1);
        ASSERT_TRUE(rig.until([&] { return rig.sourceCount() == 2 + i; })) << "attempt " << i + 1;
        EXPECT_EQ(rig.listener->state(), ListenerState::unavailable(noSound));
    }
    // The seventh source starts: listening again, told once.
    advance(15, 1);
    ASSERT_TRUE(rig.until([&] { return rig.listener->state() == ListenerState::listening(); }));
    EXPECT_EQ(rig.log.errors(), std::vector<std::string>{noSound});
    EXPECT_EQ(rig.listener->runningSources(), 1);
}

TEST_F(Watchdog, TurningListeningOffEndsTheRecovery) {
    start();
    failNextSources(10);
    goSilent();
    advance(0.5, 1);
    ASSERT_TRUE(rig.until([&] { return rig.sourceCount() == 2; }));
    rig.listener->setMode(ListenMode::off);
    EXPECT_EQ(rig.listener->state(), ListenerState::off());
    // At the latest when its pause ends, the loop sees listening unwanted
    // and stops without another attempt.
    rig.clock.advance(2);
    ASSERT_TRUE(rig.until([&] { return !recovering(); }));
    rig.clock.advance(100);
    EXPECT_EQ(rig.sourceCount(), 2u);
    EXPECT_EQ(rig.listener->state(), ListenerState::off());
    EXPECT_EQ(rig.listener->runningSources(), 0);
}

struct ProblemCase {
    const char* name;
    bool fatal;
    std::size_t errors;  // after the same problem three times
    bool recovers;
};

class WatchdogProblems : public Watchdog, public ::testing::WithParamInterface<ProblemCase> {};

TEST_P(WatchdogProblems, AreToldAsTheyDeserve) {
    start();
    for (int i = 0; i < 3; ++i) rig.source()->problem("The microphone hums.", GetParam().fatal);
    EXPECT_EQ(rig.log.errors(), std::vector<std::string>(GetParam().errors, "The microphone hums."));
    EXPECT_EQ(recovering(), GetParam().recovers);
    EXPECT_EQ(rig.listener->state(),
              GetParam().recovers ? ListenerState::unavailable("The microphone hums.") : ListenerState::listening());
}

INSTANTIATE_TEST_SUITE_P(Cases, WatchdogProblems,
                         ::testing::Values(ProblemCase{"NonFatalOnce", false, 1, false},
                                           // The first starts the recovery, which tells it; the
                                           // others are told but start nothing.
                                           ProblemCase{"FatalEveryTime", true, 3, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Watchdog, ARecogniserFailureDuringRecoveryStartsNoSecondLoop) {
    start();
    failNextSources(1);
    goSilent();
    rig.recognizer()->fail("The speech service went away.");
    EXPECT_EQ(rig.log.errors(), std::vector<std::string>{noSound});
    advance(0.5, 1);
    ASSERT_TRUE(rig.until([&] { return rig.sourceCount() == 2; }));
    advance(2, 1);
    ASSERT_TRUE(rig.until([&] { return rig.listener->state() == ListenerState::listening(); }));
    EXPECT_EQ(rig.sourceCount(), 3u);
}

TEST_F(Watchdog, ARecogniserFailureWhileListeningRecovers) {
    start();
    rig.recognizer()->fail("The speech service went away.");
    EXPECT_EQ(rig.listener->state(), ListenerState::unavailable("The speech service went away."));
    advance(0.5, 1);
    ASSERT_TRUE(rig.until([&] { return rig.listener->state() == ListenerState::listening(); }));
    EXPECT_EQ(rig.allRecognizers().size(), 2u);
    EXPECT_GE(rig.allRecognizers().front()->stops(), 1);
}

// The sound-trigger listener takes the microphone only when this one lets
// go, and this one's recovery and a coordinator's restarts (2, 5, 15, 60 s)
// take turns: never two sources running at once.
TEST_F(Watchdog, TheTwoRetryLoopsNeverRunTwoSources) {
    // Scene(), not Scene{}: of the latter GCC 12 at -O3 warns falsely (maybe-uninitialized, its maps).
    ToviSim::SimDesktop sim(rig.clock, ToviSim::Scene());
    ToviPlatform::ScopedDesktop scoped(sim.desktop());
    std::mutex lock;
    std::vector<std::shared_ptr<ScriptedSource>> earSources;
    auto ears = SoundEars::make({
        .makeSource =
            [&](bool echo) {
                std::lock_guard guard(lock);
                earSources.push_back(std::make_shared<ScriptedSource>(VoiceSettings(650, "en-US", echo), std::nullopt));
                return std::shared_ptr<AudioSource>(earSources.back());
            },
        .micGranted = [] { return true; },
        .device = [] { return std::optional<std::string>(); },
        .clock = &rig.clock,
        .sleeper = &rig.clock,
    });
    rig.listener->setOnMicrophoneWanted([ears](bool wanted) { ears->listenerWantsMicrophone(wanted); });
    rig.listener->setOnRawAudio([ears](const PCMBuffer& buffer, MicrophoneAudio audio) { ears->feed(buffer, audio); });
    ears->listen({SoundTrigger::snap});
    ears->settle();
    std::size_t most = 0;
    const auto look = [&] {
        ears->settle();
        std::size_t running = 0;
        for (const auto& s : earSources) running += s->running();
        std::lock_guard guard(rig.lock);
        for (const auto& s : rig.sources) running += s->running();
        most = std::max(most, running);
    };
    look();
    EXPECT_EQ(most, 1u);  // the ears' own
    start();
    look();
    // The microphone stays silent: the watchdog and the recovery go round
    // for ever, and a coordinator restarts listening now and then.
    const double restarts[] = {2, 5, 15, 60, 60};
    double sinceRestart = 0;
    std::size_t next = 0;
    for (int step = 0; step < 600 && next < std::size(restarts); ++step) {
        rig.clock.advance(0.25);
        sinceRestart += 0.25;
        look();
        if (sinceRestart >= restarts[next]) {
            rig.listener->setMode(ListenMode::off);
            look();
            rig.clock.advance(0.5);  // the ears open their own
            look();
            rig.listener->setMode(ListenMode::continuous);
            look();
            sinceRestart = 0;
            ++next;
        }
    }
    EXPECT_GT(rig.sourceCount(), std::size(restarts) + 2) << "the recovery never ran";
    EXPECT_FALSE(rig.log.errors().empty());
    EXPECT_EQ(next, std::size(restarts));
    EXPECT_EQ(most, 1u);
    rig.listener->setMode(ListenMode::off);
    rig.listener->setOnMicrophoneWanted({});
    rig.listener->setOnRawAudio({});
    ears.reset();
}

}  // namespace
}  // namespace ToviVoice
