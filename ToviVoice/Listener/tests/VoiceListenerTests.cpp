// The listener's data model, modes and recogniser over scripted parts.
#include <gtest/gtest.h>

#include <future>

#include "ToviSim/Facilities/SimDesktop.h"

#include "ToviVoice/Listener/tests/ListenerTestKit.h"

namespace ToviVoice {
namespace {

// No recogniser is made until a preparation or a listening mode asks for one, so its name is empty
// here while the settings already hold their defaults.
TEST(VoiceListener, ANewListenerIsOffWithItsDefaults) {
    ListenerRig rig;
    const auto& l = *rig.listener;
    EXPECT_EQ(l.state(), ListenerState::off());
    EXPECT_EQ(l.mode(), ListenMode::off);
    EXPECT_FALSE(l.wantsMicrophone());
    EXPECT_EQ(l.recognizerName(), std::nullopt);
    EXPECT_EQ(l.recycleAfterSeconds(), 1800);
    // The failed-start case NoRecogniser relies on this default locale: it marks en-US as
    // unsupported and expects en-US in the message.
    EXPECT_EQ(l.settings(), VoiceSettings(650, "en-US", false));
    EXPECT_EQ(l.runningSources(), 0);
    EXPECT_EQ(l.echoLingerSeconds(), 30);
    EXPECT_EQ(l.echoSettleSeconds(), 1.25);
    EXPECT_FALSE(l.voiceProcessingActive());
    EXPECT_EQ(l.droppedMicrophoneFrames(), 0);
}

}  // namespace
}  // namespace ToviVoice

namespace ToviVoice {
namespace {

using S = ListenerState;

TEST(VoiceListenerModes, ContinuousTwiceChangesNothingTheSecondTime) {
    ListenerRig rig;
    rig.listener->setMode(ListenMode::continuous);
    // The full list is compared, so an extra or repeated state fails the test as surely as a
    // missing one.
    EXPECT_EQ(rig.log.states(), (std::vector<S>{S::starting(), S::listening()}));
    EXPECT_EQ(rig.listener->mode(), ListenMode::continuous);
    EXPECT_EQ(rig.listener->runningSources(), 1);
    EXPECT_EQ(rig.listener->recognizerName(), std::optional<std::string>("ScriptedRecognizer"));
    rig.log.clear();
    rig.listener->setMode(ListenMode::continuous);
    EXPECT_TRUE(rig.log.events().empty());
    EXPECT_EQ(rig.sourceCount(), 1u);
    // The microphone wish is told on both calls, even the one that changes nothing, which is why
    // there are two entries beside a single source.
    EXPECT_EQ(rig.wanted(), (std::vector<bool>{true, true}));
}

// The wish is told although there is nothing to tear down, but no state is told because the
// listener was off already, and no recogniser is built just to be stopped.
TEST(VoiceListenerModes, OffOnAListenerThatNeverRanOnlyFreesTheMicrophone) {
    ListenerRig rig;
    rig.listener->setMode(ListenMode::off);
    EXPECT_TRUE(rig.log.events().empty());
    EXPECT_EQ(rig.wanted(), (std::vector<bool>{false}));
    EXPECT_EQ(rig.recognizer(), nullptr);
}

TEST(VoiceListenerModes, OffTearsDownButKeepsTheRecogniser) {
    ListenerRig rig;
    rig.listener->setMode(ListenMode::continuous);
    rig.log.clear();
    rig.listener->setMode(ListenMode::off);
    EXPECT_EQ(rig.log.states(), (std::vector<S>{S::off()}));
    EXPECT_EQ(rig.listener->runningSources(), 0);
    EXPECT_FALSE(rig.source()->running());
    // Stopping ends the recogniser's run but not the object: the name below is still there, and
    // the next start uses the same one.
    EXPECT_EQ(rig.recognizer()->stops(), 1);
    EXPECT_EQ(rig.listener->recognizerName(), std::optional<std::string>("ScriptedRecognizer"));
    EXPECT_EQ(rig.wanted().back(), false);
    // Started again in the same locale: the same recogniser, no starting.
    rig.log.clear();
    rig.listener->setMode(ListenMode::continuous);
    // Starting is told when a recogniser has to be made ready. This one is ready, so the state
    // goes from off straight to listening.
    EXPECT_EQ(rig.log.states(), (std::vector<S>{S::listening()}));
    EXPECT_EQ(rig.allRecognizers().size(), 1u);
    // Two starts on one object, with one recogniser in the rig's list, show that it was reused and
    // not replaced by an equal one.
    EXPECT_EQ(rig.recognizer()->starts(), 2);
}

// The start hangs and the clock stands still: only the off ends it, at
// once, with no failure told.
TEST(VoiceListenerModes, TurnedOffWhileTheRecogniserStartsTheStartIsAbandonedAndItEndsOff) {
    ListenerRig rig;
    // The script is applied to a recogniser as the rig builds it, so it has to be set before the
    // call that causes the building.
    rig.script = [](ScriptedRecognizer& r) { r.hangStart(true); };
    // The mode change does not return while the recogniser's start hangs, so it needs a thread of
    // its own for the test to go on and turn the listener off.
    auto on = std::async(std::launch::async, [&] { rig.listener->setMode(ListenMode::continuous); });
    // The off must come after the start has been entered. Sent earlier, it could win the race and
    // leave no start to abandon.
    ASSERT_TRUE(rig.until([&] { return rig.recognizer() && rig.recognizer()->starts() == 1; }));
    auto off = std::async(std::launch::async, [&] { rig.listener->setMode(ListenMode::off); });
    ASSERT_TRUE(ToviTesting::settles(on));
    ASSERT_TRUE(ToviTesting::settles(off));
    // The source is made after the recogniser has started, so a start abandoned at this point has
    // made none.
    EXPECT_EQ(rig.sourceCount(), 0u);
    EXPECT_EQ(rig.listener->state(), S::off());
    EXPECT_EQ(rig.listener->mode(), ListenMode::off);
    EXPECT_EQ(rig.wanted(), (std::vector<bool>{true, false, false}));
    for (const auto& state : rig.log.states())
        EXPECT_FALSE(state.is<S::Unavailable>()) << "an abandoned start is no failure";
}

// The same for a recogniser whose model is being made ready (prepare).
TEST(VoiceListenerModes, TurnedOffWhileTheModelIsMadeReadyThePreparationIsAbandoned) {
    ListenerRig rig;
    rig.script = [](ScriptedRecognizer& r) { r.hangPrepare(true); };
    auto prepared = std::async(std::launch::async, [&] { rig.listener->prepare(); });
    ASSERT_TRUE(rig.until([&] { return rig.recognizer() && rig.recognizer()->prepares() == 1; }));
    // Called on the test's own thread: an off that waited for the hanging preparation to finish
    // would block here.
    rig.listener->setMode(ListenMode::off);
    ASSERT_TRUE(ToviTesting::settles(prepared));
    // A caller of prepare learns of the abandonment through an exception, whereas the abandoned
    // mode change in the test above just returns.
    EXPECT_THROW(prepared.get(), std::exception);
    EXPECT_EQ(rig.listener->mode(), ListenMode::off);
}

TEST(VoiceListenerModes, SwitchingToPushToTalkCutsTheSessionAndKeepsTheEquipment) {
    ListenerRig rig;
    rig.listener->setMode(ListenMode::continuous);
    auto probe = rig.probe();
    // Read before the switch, because the cut closes this session and the number is needed to
    // check which one was closed.
    const int before = rig.recognizer()->currentSession();
    probe.segment(before, "half a sentence", 0, 1, false);
    rig.log.clear();
    rig.listener->setMode(ListenMode::pushToTalk);
    EXPECT_EQ(rig.listener->mode(), ListenMode::pushToTalk);
    EXPECT_EQ(rig.listener->state(), S::listening());
    // The state was listening before and after the switch, and an unchanged state is not told
    // again.
    EXPECT_TRUE(rig.log.states().empty());
    EXPECT_EQ(rig.sourceCount(), 1u);
    EXPECT_EQ(rig.recognizer()->starts(), 1);
    const auto cuts = rig.recognizer()->cuts();
    EXPECT_EQ(cuts.back().closed, before);
    // With an empty replay list, none of the half sentence is carried into the session that
    // follows, and the transcript below is empty as well.
    EXPECT_TRUE(cuts.back().replayAt.empty());
    EXPECT_EQ(probe.transcript(), "");
    // Choosing push-to-talk does not itself begin a push.
    EXPECT_FALSE(probe.locked([](ListenerStartState& f) { return f.pushing; }));
}

TEST(VoiceListenerModes, IgnoringTheMicrophoneKeepsTheLaterDeadline) {
    ListenerRig rig;
    rig.listener->ignoreMicrophone(2);
    rig.listener->ignoreMicrophone(0.5);
    rig.listener->ignoreMicrophone(-4);
    // The rig's clock stands at 1000 s and the deadline is kept in nanoseconds. The calls ask for
    // 1002 s, 1000.5 s and 996 s; the greatest stays, so neither a shorter nor a negative wait can
    // cut an earlier one short.
    EXPECT_EQ(rig.probe().locked([](ListenerStartState& f) { return f.ignoreUntilWall; }), 1002'000'000'000u);
}

TEST(VoiceListenerModes, AFeedbackToneMakesTheListenerIgnoreTheMicrophone) {
    ListenerRig rig;
    // The listener was never turned on, yet the tone reaches it: it hears the bus from its
    // construction. The tone's 0.33 s is added to the clock's 1000 s with no margin, giving
    // 1000.33 s in nanoseconds.
    EarconBus::announce(0.33);
    EXPECT_EQ(rig.probe().locked([](ListenerStartState& f) { return f.ignoreUntilWall; }), 1000'330'000'000u);
}

TEST(VoiceListenerModes, ThePlaybackMonitorRunsOnlyWhileASourceDoes) {
    ListenerRig rig({.playback = true});
    rig.listener->setMode(ListenMode::continuous);
    EXPECT_EQ(rig.playback->starts(), 1);
    EXPECT_EQ(rig.playback->stops(), 0);
    rig.listener->setMode(ListenMode::off);
    EXPECT_EQ(rig.playback->stops(), 1);
    // A source that fails to start stops the monitor it started.
    rig.sourceErrors = {"busy"};
    rig.listener->setMode(ListenMode::continuous);
    EXPECT_EQ(rig.playback->starts(), 2);
    // The monitor is started before the source is known to run, so the failed start has to undo
    // it. Without that stop the counts would be two and one, and the monitor would run with no
    // source.
    EXPECT_EQ(rig.playback->stops(), 2);
    EXPECT_EQ(rig.listener->state(), S::unavailable("Could not start the microphone: busy"));
}

// One row of the table below: how to make a start fail, and the exact message that both the state
// and the error event must carry.
struct FailedStart {
    // This also becomes the test's suffix, where gtest accepts only letters, digits and
    // underscores. The test compares it with MicrophoneOff to pick the rig's options, so renaming
    // that row means changing the comparison too.
    const char* name;
    std::function<void(ListenerRig&)> arrange;
    std::string message;
    // Zero means that the failure comes without the clock moving. Another value also tells the
    // test that the recogniser's start was entered but never completed.
    double advance = 0;  // virtual seconds the start waits
};

class VoiceListenerFailedStart : public ::testing::TestWithParam<FailedStart> {};

TEST_P(VoiceListenerFailedStart, EndsUnavailableWithTheReasonAndBothModesOff) {
    // The permission is fixed when the rig is constructed, so this one cause cannot be set up by
    // the row's arrange function, which runs on a finished rig.
    ListenerRig::Options options;
    if (std::string(GetParam().name) == "MicrophoneOff")
        options = {.permission = MicrophonePermission::denied, .microphone = true};
    ListenerRig rig(options);
    GetParam().arrange(rig);
    // The hanging row would block the test's thread before it could advance the clock; the other
    // rows take the same path and simply finish sooner.
    auto started = std::async(std::launch::async, [&] { rig.listener->setMode(ListenMode::continuous); });
    if (GetParam().advance > 0) {
        // The clock moves once the start has been entered, so the whole 8 seconds count against
        // the recogniser's start and not against the steps before it.
        ASSERT_TRUE(
            rig.advanceWhen([&] { return rig.recognizer() && rig.recognizer()->starts() == 1; }, GetParam().advance));
    }
    ASSERT_TRUE(ToviTesting::settles(started));
    EXPECT_EQ(rig.listener->state(), S::unavailable(GetParam().message));
    EXPECT_EQ(rig.log.errors(), (std::vector<std::string>{GetParam().message}));
    EXPECT_EQ(rig.listener->mode(), ListenMode::off);
    EXPECT_FALSE(rig.listener->wantsMicrophone());
    // A single mode change tells the wish three times here: true at the start, then false twice as
    // it fails. What matters to the microphone's owner is that the last one is false.
    EXPECT_EQ(rig.wanted(), (std::vector<bool>{true, false, false}));
    EXPECT_EQ(rig.listener->runningSources(), 0);
    // The next off tears down whatever still runs.
    rig.log.clear();
    rig.listener->setMode(ListenMode::off);
    // A counted start is not yet a successful one: startError rules out the row whose start
    // throws, and a non-zero advance the row whose start hangs. SourceFails is a row that passes
    // all the conditions, its recogniser running when the source fails.
    const bool recognizerStarted =
        rig.recognizer() && rig.recognizer()->starts() > 0 && !rig.recognizer()->startError && GetParam().advance == 0;
    // With a recogniser left running, the next off has something to end and tells the off state.
    // With none, it tells nothing.
    EXPECT_EQ(rig.log.states(), recognizerStarted ? std::vector<S>{S::off()} : std::vector<S>{});
}

// The expected messages follow the stage that fails. A preparation error or fault is passed on
// word for word, a failed or hanging start is replaced by one fixed text, and a source's error
// gets a prefix: "The device is busy." becomes "Could not start the microphone: The device is
// busy."
INSTANTIATE_TEST_SUITE_P(
    Causes, VoiceListenerFailedStart,
    ::testing::Values(
        FailedStart{"NoRecogniser", [](ListenerRig& rig) { rig.unsupported.insert("en-US"); },
                    "This Mac cannot recognise en-US speech on device."},
        FailedStart{"ModelFails", [](ListenerRig& rig) { rig.script = [](auto& r) { r.prepareError = "No model."; }; },
                    "No model."},
        FailedStart{
            "ModelFaults",
            [](ListenerRig& rig) { rig.script = [](auto& r) { r.prepareFault = "The model file is damaged."; }; },
            "The model file is damaged."},
        FailedStart{"StartFails", [](ListenerRig& rig) { rig.script = [](auto& r) { r.startError = "Busy."; }; },
                    VoiceListener::recognizerDidNotStart},
        FailedStart{"StartHangs", [](ListenerRig& rig) { rig.script = [](auto& r) { r.hangStart(true); }; },
                    VoiceListener::recognizerDidNotStart, 8},
        FailedStart{"SourceFails", [](ListenerRig& rig) { rig.sourceErrors = {"The device is busy."}; },
                    "Could not start the microphone: The device is busy."},
        FailedStart{"MicrophoneOff", [](ListenerRig&) {}, VoiceListener::microphoneOff}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VoiceListenerModes, AStartThatHangsFailsAfterEightSecondsNotBefore) {
    ListenerRig rig;
    rig.script = [](ScriptedRecognizer& r) { r.hangStart(true); };
    auto started = std::async(std::launch::async, [&] { rig.listener->setMode(ListenMode::continuous); });
    ASSERT_TRUE(rig.advanceWhen([&] { return rig.recognizer() && rig.recognizer()->starts() == 1; }, 7.9));
    // These 20 ms are real time, while the virtual clock stands at 7.9 s. They give a start that
    // failed too early the chance to show it.
    EXPECT_EQ(started.wait_for(std::chrono::milliseconds(20)), std::future_status::timeout);
    // 7.9 s and 0.1 s reach the limit of 8 s exactly, so the limit itself counts as too late.
    rig.clock.advance(0.1);
    ASSERT_TRUE(ToviTesting::settles(started));
    EXPECT_EQ(rig.listener->state(), S::unavailable(VoiceListener::recognizerDidNotStart));
}

TEST(VoiceListenerModes, AMicrophoneNeverAskedForIsAskedOnce) {
    ListenerRig rig({.permission = MicrophonePermission::notDetermined, .microphone = true});
    // The rig's answer to the request. A refusal given now ends in the same state as one given
    // long before, and the count shows that the question was put once.
    rig.answer = MicrophonePermission::denied;
    rig.listener->setMode(ListenMode::continuous);
    EXPECT_EQ(rig.permissionRequests, 1);
    EXPECT_EQ(rig.listener->state(), S::unavailable(VoiceListener::microphoneOff));
}

TEST(VoiceListenerModes, ARecogniserThatNeverStopsIsLeftBehindAfterTwoSeconds) {
    ListenerRig rig;
    rig.listener->setMode(ListenMode::continuous);
    rig.recognizer()->hangStop(true);
    auto off = std::async(std::launch::async, [&] { rig.listener->setMode(ListenMode::off); });
    ASSERT_TRUE(rig.advanceWhen([&] { return rig.recognizer()->stopCalls() == 1; }, 1.9));
    // At 1.9 virtual seconds the off is still waiting for the stop; the next 0.1 s reaches the
    // limit and lets it end without the recogniser.
    EXPECT_EQ(off.wait_for(std::chrono::milliseconds(20)), std::future_status::timeout);
    rig.clock.advance(0.1);
    ASSERT_TRUE(ToviTesting::settles(off));
    EXPECT_EQ(rig.listener->state(), S::off());
    // The stop that was left behind is still blocked inside the recogniser, so it is released
    // before the rig goes away.
    rig.recognizer()->hangStop(false);
}

TEST(VoiceListenerDeathTest, TheMicrophoneWishIsToldUnderTheLockAndACallBackInStops) {
#ifdef NDEBUG
    // With NDEBUG defined the check is not there to end the process, so the expected death would
    // not come.
    GTEST_SKIP() << "the re-entry check is a debug build's";
#else
    // A fresh process: the pool's threads of earlier tests are not forked with it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The statement runs in a child process, and the text is matched against what that child
    // writes to its error stream. The callback asks for the state, which needs the lock already
    // held while the wish is told.
    EXPECT_DEATH(
        {
            ListenerRig rig;
            rig.listener->setOnMicrophoneWanted([&](bool) { static_cast<void>(rig.listener->state()); });
            rig.listener->setMode(ListenMode::continuous);
        },
        "invariant broken");
#endif
}

TEST(VoiceListenerModes, AStormOfModeChangesEndsInTheLastWishWithOneSource) {
    for (const auto last : {ListenMode::off, ListenMode::continuous, ListenMode::pushToTalk}) {
        ListenerRig rig;
        std::vector<std::future<void>> calls;
        const ListenMode modes[] = {ListenMode::continuous, ListenMode::off, ListenMode::pushToTalk};
        // The index modulo 3 gives each mode eight calls, all racing, so the order in which they
        // take effect differs from run to run.
        for (int i = 0; i < 24; ++i)
            calls.push_back(std::async(std::launch::async, [&, i] { rig.listener->setMode(modes[i % 3]); }));
        // Every racing call must have ended before the last wish is made; otherwise one of them
        // could take effect after it and the expected end would be a matter of luck.
        for (auto& c : calls) ASSERT_TRUE(ToviTesting::settles(c));
        rig.listener->setMode(last);
        EXPECT_EQ(rig.listener->mode(), last);
        EXPECT_EQ(rig.listener->state(), last == ListenMode::off ? S::off() : S::listening());
        int running = 0;
        // Counted from the sources themselves, so that the listener's own count, checked below, is
        // not the only witness.
        for (const auto& s : rig.sources) running += s->running() ? 1 : 0;
        EXPECT_EQ(running, last == ListenMode::off ? 0 : 1);
        EXPECT_EQ(rig.listener->runningSources(), last == ListenMode::off ? 0 : 1);
        // However often the storm stopped and started the listener, the locale did not change, so
        // one recogniser served throughout.
        EXPECT_EQ(rig.allRecognizers().size(), 1u);
        const auto states = rig.log.states();
        for (std::size_t k = 1; k < states.size(); ++k) EXPECT_NE(states[k], states[k - 1]);
    }
}

TEST(VoiceListenerRecognizer, ProgressWhileTheModelInstallsShowsAsDownloading) {
    ListenerRig rig;
    rig.script = [](ScriptedRecognizer& r) { r.progress = {0.25, 0.5, 1.0}; };
    rig.listener->prepare();
    // Progress of 1.0 is not shown as downloading: of the three values scripted, only 0.25 and 0.5
    // become states.
    EXPECT_EQ(rig.log.states(), (std::vector<S>{S::starting(), S::downloadingModel(0.25), S::downloadingModel(0.5)}));
    EXPECT_EQ(rig.listener->runningSources(), 0);
    rig.listener->setMode(ListenMode::continuous);
    EXPECT_EQ(rig.listener->state(), S::listening());
    // The mode change finds the recogniser made ready by the earlier call and does not prepare it
    // again.
    EXPECT_EQ(rig.recognizer()->prepares(), 1);
}

TEST(VoiceListenerRecognizer, APreparationFailureIsPassedOnAndTheOldRecogniserStays) {
    ListenerRig rig;
    rig.listener->prepare();
    const auto old = rig.recognizer();
    // This reaches recognisers built from now on; the old one, built above, keeps working.
    rig.script = [](ScriptedRecognizer& r) { r.prepareError = "No German model."; };
    std::future<void> prepared;
    {
        // The preparation asks first, the rebuild the new locale starts asks after it.
        SerialTurn turn(rig.probe().control());
        // The preparation queues behind the turn held here and looks at the locale when its own
        // turn comes. By then it is de-DE, so it builds the German recogniser, whose model fails.
        prepared = std::async(std::launch::async, [&] { rig.listener->prepare(); });
        // Waiting for the queue to grow to one, and later to two, fixes the order. Without it the
        // rebuild could run before the preparation.
        ASSERT_TRUE(rig.until([&] { return rig.probe().control().waiting() == 1; }));
        auto settings = rig.listener->settings();
        settings.locale = "de-DE";
        rig.listener->setSettings(settings);
        ASSERT_TRUE(rig.until([&] { return rig.probe().control().waiting() == 2; }));
    }
    try {
        prepared.get();
        // Without this line a preparation that succeeded would pass the test unnoticed, as the
        // check in the handler would not run.
        ADD_FAILURE() << "the preparation did not fail";
    } catch (const RecognizerError& error) {
        EXPECT_EQ(error.description(), "No German model.");
    }
    // Only the rebuild, which runs next, stops the old recogniser.
    ASSERT_TRUE(rig.until([&] { return !rig.probe().control().isBusy() && old->stops() == 1; }));
    // The old recogniser and the German one that failed. The rebuild adds no third, because the
    // listener is off and the rebuild merely drops what it has.
    EXPECT_EQ(rig.allRecognizers().size(), 2u);
    EXPECT_EQ(rig.listener->recognizerName(), std::nullopt);
}

TEST(VoiceListenerRecognizer, AnEndSilenceChangeReachesTheEndpointerWithoutARebuild) {
    ListenerRig rig;
    rig.listener->setMode(ListenMode::continuous);
    auto settings = rig.listener->settings();
    settings.setEndSilenceMS(900);
    rig.listener->setSettings(settings);
    // Read from the endpointer in use, not from the settings, which would show 900 even if the
    // change had never reached it.
    EXPECT_EQ(rig.probe().locked([](ListenerStartState& f) { return f.endpointer.config.endSilenceMS; }), 900);
    EXPECT_EQ(rig.allRecognizers().size(), 1u);
    EXPECT_EQ(rig.listener->settings().endSilenceMS(), 900);
}

TEST(VoiceListenerRecognizer, ANewLocaleWhileOffDropsTheRecogniserAndBuildsNothing) {
    ListenerRig rig;
    rig.listener->setMode(ListenMode::continuous);
    rig.listener->setMode(ListenMode::off);
    auto settings = rig.listener->settings();
    settings.locale = "fr-FR";
    rig.listener->setSettings(settings);
    ASSERT_TRUE(rig.until([&] { return rig.listener->recognizerName() == std::nullopt; }));
    // The name can be empty before the rebuild has finished, so the stop count below is read once
    // the control queue is idle.
    ASSERT_TRUE(rig.until([&] { return !rig.probe().control().isBusy(); }));
    EXPECT_EQ(rig.allRecognizers().size(), 1u);
    // The off stopped it once, and dropping it for the new locale stops it again.
    EXPECT_EQ(rig.recognizer()->stops(), 2);
    rig.listener->setMode(ListenMode::continuous);
    EXPECT_EQ(rig.recognizer()->locale(), "fr-FR");
}

TEST(VoiceListenerRecognizer, ANewLocaleWhileListeningRebuildsAndListensAgain) {
    ListenerRig rig;
    rig.listener->setMode(ListenMode::continuous);
    rig.log.clear();
    auto settings = rig.listener->settings();
    settings.locale = "fr-FR";
    rig.listener->setSettings(settings);
    // The settings call returns before the rebuild is done, so the test waits both for the second
    // recogniser and for the queue to empty.
    ASSERT_TRUE(rig.until([&] { return rig.allRecognizers().size() == 2 && !rig.probe().control().isBusy(); }));
    EXPECT_EQ(rig.recognizer()->locale(), "fr-FR");
    EXPECT_EQ(rig.recognizer()->starts(), 1);
    EXPECT_EQ(rig.allRecognizers().front()->stops(), 1);
    // Unlike a restart in the same locale, a rebuild tells starting again, but no off in between.
    EXPECT_EQ(rig.log.states(), (std::vector<S>{S::starting(), S::listening()}));
    EXPECT_EQ(rig.listener->mode(), ListenMode::continuous);
}

TEST(VoiceListenerRecognizer, AnOldRecogniserThatNeverStopsHoldsUpTheNewOneTwoSecondsAtMost) {
    ListenerRig rig;
    rig.listener->setMode(ListenMode::continuous);
    rig.listener->setMode(ListenMode::off);
    const auto old = rig.recognizer();
    // Set after the off, so that the first stop has already completed and only the next one hangs.
    old->hangStop(true);
    std::future<void> on;
    {
        SerialTurn turn(rig.probe().control());
        on = std::async(std::launch::async, [&] { rig.listener->setMode(ListenMode::continuous); });
        ASSERT_TRUE(rig.until([&] { return rig.probe().control().waiting() == 1; }));
        auto settings = rig.listener->settings();
        settings.locale = "de-DE";
        rig.listener->setSettings(settings);
        // The mode change is first in the queue and the rebuild second, yet the mode change will
        // already see the German locale when its turn comes.
        ASSERT_TRUE(rig.until([&] { return rig.probe().control().waiting() == 2; }));
    }
    // The mode change builds the German recogniser and waits for the old one's stop.
    ASSERT_TRUE(rig.advanceWhen([&] { return old->stopCalls() == 2; }, 2));
    ASSERT_TRUE(ToviTesting::settles(on));
    // Three in all: the first English one, the German one built by the mode change, and another
    // German one built by the queued rebuild, which does not check whether the locale has been
    // served already.
    ASSERT_TRUE(rig.until([&] { return rig.allRecognizers().size() == 3 && !rig.probe().control().isBusy(); }));
    EXPECT_EQ(rig.recognizer()->locale(), "de-DE");
    EXPECT_EQ(rig.listener->state(), S::listening());
    old->hangStop(false);
}

TEST(VoiceListenerRecognizer, TheSameVocabularyTwiceIsGivenOnce) {
    ListenerRig rig;
    // No recogniser exists yet, so the listener keeps the words and hands them over when the
    // preparation builds one.
    rig.listener->setVocabulary({"Quillpad"});
    rig.listener->prepare();
    rig.listener->setVocabulary({"Quillpad", "Figma"});
    rig.listener->setVocabulary({"Quillpad", "Figma"});
    // Three lists were set but two arrive: the last equals the one before it and is not passed on.
    EXPECT_EQ(rig.recognizer()->vocabularies(),
              (std::vector<std::vector<std::string>>{{"Quillpad"}, {"Quillpad", "Figma"}}));
    EXPECT_EQ(rig.listener->vocabulary(), (std::vector<std::string>{"Quillpad", "Figma"}));
}

TEST(VoiceListenerRecognizer, CommandPhrasesGoToEveryRecogniserOnce) {
    ListenerRig rig;
    rig.listener->setCommandPhrases({"stop"});
    rig.listener->prepare();
    rig.listener->setCommandPhrases({"stop", "volume up"});
    rig.listener->setCommandPhrases({"stop", "volume up"});
    EXPECT_EQ(rig.recognizer()->commandPhrases(),
              (std::vector<std::vector<std::string>>{{"stop"}, {"stop", "volume up"}}));
    // A recogniser built for another locale is given them too.
    auto settings = rig.listener->settings();
    settings.locale = "de-DE";
    // The listener is off, so this change builds nothing by itself; it is the preparation that
    // follows which makes the German recogniser.
    rig.listener->setSettings(settings);
    rig.listener->prepare();
    ASSERT_TRUE(rig.until([&] { return rig.allRecognizers().size() == 2; }));
    // The new recogniser gets the current list once, not the history of lists that the first one
    // was given.
    EXPECT_EQ(rig.recognizer()->commandPhrases(), (std::vector<std::vector<std::string>>{{"stop", "volume up"}}));
    EXPECT_EQ(rig.listener->commandPhrases(), (std::vector<std::string>{"stop", "volume up"}));
}

}  // namespace
}  // namespace ToviVoice

namespace ToviVoice {
namespace {

struct DestroyCase {
    const char* name;
    // Each phase must return only when the work is truly under way, or the listener would be
    // dropped while idle and the case would prove nothing.
    std::function<void(ListenerRig&)> phase;  // leaves work under way
};

class VoiceListenerDestroyed : public ::testing::TestWithParam<DestroyCase> {};

// Dropping the listener ends whatever it was doing, without the clock moving.
TEST_P(VoiceListenerDestroyed, AtAnyPhaseReturnsPromptly) {
    ListenerRig rig;
    rig.listener->setMode(ListenMode::continuous);
    GetParam().phase(rig);
    // A weak pointer does not keep the listener alive. If a worker or a callback still held a
    // strong one after the reset, it would not have expired.
    std::weak_ptr<VoiceListener> weak = rig.listener;
    auto dropped = std::async(std::launch::async, [&] { rig.listener.reset(); });
    ASSERT_TRUE(ToviTesting::settles(dropped));
    EXPECT_TRUE(weak.expired());
}

INSTANTIATE_TEST_SUITE_P(
    Phases, VoiceListenerDestroyed,
    ::testing::Values(DestroyCase{"Listening", [](ListenerRig&) {}},
                      DestroyCase{"WorkerWaitsForASession",
                                  [](ListenerRig& rig) {
                                      // The session then stays open when it is cut, which leaves
                                      // the worker waiting for its final text.
                                      rig.recognizer()->autoClose(false);
                                      auto probe = rig.probe();
                                      const int s = rig.recognizer()->currentSession();
                                      probe.segment(s, "almost", 0, 0.5, false);
                                      probe.endpoint(Endpointer::Ended{.start = 0, .end = 0.5});
                                      // Inside a lambda a failed assertion returns from the lambda
                                      // only, so the test would still go on to drop the listener.
                                      ASSERT_TRUE(rig.until([&] { return rig.recognizer()->waitsOn(s) == 1; }));
                                  }},
                      DestroyCase{"RebuildWaitsForAStop",
                                  [](ListenerRig& rig) {
                                      const auto old = rig.recognizer();
                                      // Not released again in this phase: the drop has to get past
                                      // a stop that is still hanging.
                                      old->hangStop(true);
                                      auto settings = rig.listener->settings();
                                      settings.locale = "de-DE";
                                      rig.listener->setSettings(settings);
                                      ASSERT_TRUE(rig.until([&] { return old->stopCalls() == 1; }));
                                  }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ToviVoice

namespace ToviVoice {
namespace {

using ToviPlatform::AuthorizationStatus;

struct PermissionCase {
    AuthorizationStatus system;
    MicrophonePermission status;
    // The prompt would say yes in every row, so a false here means that the earlier refusal stood
    // without the user being asked.
    bool granted;  // what a request gives, the prompt answering yes
};

class MicrophoneAuthorisation : public ::testing::TestWithParam<PermissionCase> {};

TEST_P(MicrophoneAuthorisation, ReadsTheDesktopsAndAsksOnlyWhenNeverAsked) {
    ToviCore::ManualClock clock;
    // Scene(), not Scene{}: of the latter GCC 12 at -O3 warns falsely (maybe-uninitialized, its maps).
    ToviSim::SimDesktop sim(clock, ToviSim::Scene());
    // The two functions under test are static and take no desktop, so the simulated one has to be
    // in place for as long as they are called.
    ToviPlatform::ScopedDesktop scoped(sim.desktop());
    sim.setPermissions({.microphone = GetParam().system, .grantOnPrompt = true});
    // Read before the request, since an answered prompt may change what the status gives.
    EXPECT_EQ(VoiceListener::microphoneStatus(), GetParam().status);
    EXPECT_EQ(VoiceListener::requestMicrophone(), GetParam().granted);
}

// The listener has no status of its own for restricted and treats it as denied. The row for
// notDetermined is the one where the prompt's yes decides the result.
INSTANTIATE_TEST_SUITE_P(
    Statuses, MicrophoneAuthorisation,
    ::testing::Values(PermissionCase{AuthorizationStatus::authorized, MicrophonePermission::granted, true},
                      PermissionCase{AuthorizationStatus::notDetermined, MicrophonePermission::notDetermined, true},
                      PermissionCase{AuthorizationStatus::restricted, MicrophonePermission::denied, false},
                      PermissionCase{AuthorizationStatus::denied, MicrophonePermission::denied, false}));

}  // namespace
}  // namespace ToviVoice
