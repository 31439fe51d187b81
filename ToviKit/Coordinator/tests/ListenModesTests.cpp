// Listen modes, push-to-talk and the listener's health in the window.
#include <gtest/gtest.h>

#include "ToviKit/Coordinator/ActionWiring.h"
#include "ToviKit/Coordinator/tests/VoiceDesk.h"
#include "ToviKit/SettingsSide/SettingsSide.h"

namespace ToviKit::CoordinatorTesting {
namespace {

using ToviUI::UIListenMode;
using Strings = std::vector<std::string>;
using State = ToviVoice::ListenerState;

// Used twice below: alone as the listener's state, and after "Listening is paused: " as the
// notice.
constexpr const char* denied =
    "Lanternfly cannot use the microphone. Turn it on in System Settings \u203A Privacy & Security \u203A "
    "Microphone.";

// Keeps the calls that change what the listener does, in their order, and drops the rest, such as
// the "ignore" calls around tones. The tests can then compare exact sequences.
Strings modes(const Strings& calls) {
    Strings out;
    for (const auto& call : calls)
        if (call.starts_with("mode ") || call == "begin" || call == "end" || call == "prepare") out.push_back(call);
    return out;
}

TEST(ListenModes, ChoosingAModePlaysTheToneOfTurningOnOrOff) {
    VoiceDesk voice;
    auto& c = voice.coordinator();
    // The choice is followed by a pump throughout these tests, because the listener's part of the
    // work is queued and runs there.
    c.voice().listen().setListenMode(UIListenMode::continuous);
    voice.desk.pump();
    EXPECT_EQ(c.settings().listenMode, UIListenMode::continuous);
    EXPECT_EQ(voice.desk.saved.back().listenMode, UIListenMode::continuous);
    EXPECT_EQ(voice.desk.tones, Strings{"listeningOn"});
    EXPECT_EQ(modes(voice.listener->calls()), (Strings{"prepare", "mode continuous"}));
    c.voice().listen().setListenMode(UIListenMode::wakeWord);
    voice.desk.pump();
    // Going from one listening mode to another turns nothing on or off, so the list of tones stays
    // as it was.
    EXPECT_EQ(voice.desk.tones, Strings{"listeningOn"});
    c.voice().listen().setListenMode(UIListenMode::off);
    voice.desk.pump();
    EXPECT_EQ(voice.desk.tones, (Strings{"listeningOn", "listeningOff"}));
    EXPECT_EQ(voice.listener->mode(), ToviVoice::ListenMode::off);
    // Each tone came after the microphone was told to ignore it.
    const auto calls = voice.listener->calls();
    // Two tones, two "ignore" calls: the silent change to the wake word adds none.
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const auto& x) { return x.starts_with("ignore "); }), 2);
}

TEST(ListenModes, TheSameModeAgainRestartsOnlyAFailedListener) {
    VoiceDesk voice;
    auto& c = voice.coordinator();
    c.voice().listen().setListenMode(UIListenMode::continuous);
    voice.desk.pump();
    // Forgets the first start, so that the lists below hold just what the repeated choice causes.
    voice.listener->clear();
    c.voice().listen().setListenMode(UIListenMode::continuous);
    voice.desk.pump();
    EXPECT_EQ(modes(voice.listener->calls()), Strings{});
    // After this report the same choice counts as a wish to try again: the listener is prepared,
    // switched off and then set to the mode anew.
    c.voice().listen().listenerState(State::unavailable("The microphone is gone."));
    c.voice().listen().setListenMode(UIListenMode::continuous);
    voice.desk.pump();
    EXPECT_EQ(modes(voice.listener->calls()), (Strings{"prepare", "mode off", "mode continuous"}));
}

TEST(ListenModes, APressInContinuousListeningNeverChangesTheListenersMode) {
    ToviSettings settings = Desk::granted();
    settings.listenMode = UIListenMode::continuous;
    VoiceDesk voice(settings);
    auto& c = voice.coordinator();
    c.voice().listen().talkDown();
    // While the key is held, speech counts as addressed to the app even though the listener's mode
    // is left alone.
    EXPECT_TRUE(c.voice().listen().anySpeechIsForTovi()->get());
    c.voice().listen().talkUp();
    voice.desk.pump();
    EXPECT_EQ(modes(voice.listener->calls()), Strings{});
    // The release ends push-to-talk without waiting for a final, unlike a press made with
    // listening off.
    EXPECT_FALSE(c.voice().listen().pushToTalkActive());
}

TEST(ListenModes, APressWithListeningOffCapturesOneRequest) {
    VoiceDesk voice;
    auto& c = voice.coordinator();
    c.voice().listen().talkDown();
    // Checked before the pump: the press is marked active at once, while the listener is prepared
    // and begun later.
    EXPECT_TRUE(c.voice().listen().pushToTalkActive());
    voice.desk.pump();
    EXPECT_EQ(modes(voice.listener->calls()), (Strings{"prepare", "mode pushToTalk", "begin"}));
    c.voice().listen().talkUp();
    voice.desk.pump();
    // The release ends the capture but does not yet restore the mode; that waits for the final
    // text.
    EXPECT_EQ(modes(voice.listener->calls()).back(), "end");
    // The capture's final ends the wait; the stored mode comes back.
    (void)voice.final("open notes", ToviVoice::UtteranceInfo{.pushToTalk = true});
    voice.desk.pump();
    EXPECT_FALSE(c.voice().listen().pushToTalkActive());
    EXPECT_EQ(voice.listener->mode(), ToviVoice::ListenMode::off);
}

TEST(ListenModes, AReleaseBeforeTheCaptureBeganEndsNothingAndRestoresOff) {
    VoiceDesk voice;
    auto& c = voice.coordinator();
    c.voice().listen().talkDown();
    c.voice().listen().talkUp();  // the press's work has not run yet
    voice.desk.pump();
    // Both calls came before the pump, so the queued work finds the key already released: there is
    // no "begin", hence no "end", and the mode goes straight back to off.
    EXPECT_EQ(modes(voice.listener->calls()), (Strings{"prepare", "mode pushToTalk", "mode off"}));
    EXPECT_FALSE(c.voice().listen().pushToTalkActive());
}

// A press and its release with listening off, each given its time.
void pressAndRelease(VoiceDesk& voice) {
    voice.coordinator().voice().listen().talkDown();
    // This pump matters: without it the release would come before the capture began, as in the
    // test above, and there would be no final to wait for.
    voice.desk.pump();
    voice.coordinator().voice().listen().talkUp();
    voice.desk.pump();
}

TEST(ListenModes, AReleaseWaitsForTheFinalAtMostTwoAndAHalfSeconds) {
    VoiceDesk voice;
    auto& c = voice.coordinator();
    pressAndRelease(voice);
    // 2.4 s lies inside the 2.5 s limit; the next step brings the total to 2.6 s, past it, and the
    // mode is restored without a final.
    voice.advance(2.4);
    EXPECT_TRUE(c.voice().listen().pushToTalkActive());
    voice.advance(0.2);
    EXPECT_FALSE(c.voice().listen().pushToTalkActive());
    EXPECT_EQ(modes(voice.listener->calls()).back(), "mode off");
}

TEST(ListenModes, ANewPressDuringTheWaitKeepsPushToTalkActive) {
    VoiceDesk voice;
    auto& c = voice.coordinator();
    pressAndRelease(voice);
    voice.advance(1);
    c.voice().listen().talkDown();
    // The first release's wait would have ended at 2.5 s. The clock now stands at 1 + 2 = 3 s, so
    // that old limit must not end the new press.
    voice.advance(2);
    EXPECT_TRUE(c.voice().listen().pushToTalkActive());
}

TEST(ListenModes, ADeniedMicrophoneIsRetriedAfterGrowingWaits) {
    VoiceDesk voice;
    // Set before listening is chosen, so the very first attempt is already refused.
    voice.desk.permissions[ToviUI::UIPermissionKind::microphone] = ToviUI::UIPermissionState::denied;
    auto& c = voice.coordinator();
    c.voice().listen().setListenMode(UIListenMode::continuous);
    voice.desk.pump();
    EXPECT_EQ(voice.desk.model->listener(), ToviUI::UIListenerState::unavailable(denied));
    EXPECT_EQ(voice.desk.model->notice(), std::string("Listening is paused: ") + denied);
    // The attempts are counted by permission reads, because a denied microphone keeps the listener
    // from being called at all, as the last check shows.
    const auto reads = [&] { return voice.desk.permissionReads; };
    // The retries come after 2, 5, 15, 60 and 60 s; each step below ends
    // 0.05 s after one.
    voice.advance(0.05);
    // With the 0.05 s lead, the first round stops at 1.95 s, before the retry due at 2 s, and then
    // at 2.05 s, after it. The second does the same around 2 + 5 = 7 s, at 6.95 and 7.05 s. The
    // repeated 60 shows that the wait stops growing.
    for (const double wait : {2.0, 5.0, 15.0, 60.0, 60.0}) {
        const int before = reads();
        voice.advance(wait - 0.1);
        EXPECT_EQ(reads(), before) << wait;
        voice.advance(0.1);
        EXPECT_EQ(reads(), before + 1) << wait;
    }
    EXPECT_EQ(modes(voice.listener->calls()), Strings{});
}

TEST(ListenModes, ARecoveredListenerClearsThePauseAndRestartsTheSeries) {
    VoiceDesk voice;
    // The listener keeps failing with this text until it is given nullopt, so the retries below
    // fail as well.
    voice.listener->fail("The speech model is missing.");
    auto& c = voice.coordinator();
    c.voice().listen().setListenMode(UIListenMode::continuous);
    voice.desk.pump();
    EXPECT_EQ(voice.desk.model->notice(), "Listening is paused: The speech model is missing.");
    voice.advance(2.05);
    voice.advance(5.05);  // two failures: the next wait would be 15 s
    voice.listener->fail(std::nullopt);
    // A report of listening does two things: it takes the notice away and sets the series of waits
    // back to its start.
    c.voice().listen().listenerState({State::Listening{}});
    EXPECT_EQ(voice.desk.model->notice(), std::nullopt);
    EXPECT_EQ(voice.desk.model->listener(), ToviUI::UIListenerState::listening());
    voice.listener->fail("The speech model is missing.");
    c.voice().listen().listenerFailed("The speech model is missing.");
    // Cleared after the new failure, so the first call seen below belongs to the retry.
    voice.listener->clear();
    // 2.05 s is enough only if the series began again at 2 s; carried on from before, the next
    // retry would be 15 s away.
    voice.advance(2.05);
    EXPECT_EQ(modes(voice.listener->calls()).front(), "prepare");
}

TEST(ListenModes, TurningListeningOffEndsTheRetries) {
    VoiceDesk voice;
    voice.listener->fail("No microphone.");
    auto& c = voice.coordinator();
    c.voice().listen().setListenMode(UIListenMode::continuous);
    voice.desk.pump();
    c.voice().listen().setListenMode(UIListenMode::off);
    voice.desk.pump();
    EXPECT_EQ(voice.desk.model->notice(), std::nullopt);
    voice.listener->clear();
    // 70 s is longer than the longest wait between retries, 60 s, so a retry still pending would
    // have shown itself.
    voice.advance(70);
    EXPECT_EQ(modes(voice.listener->calls()), Strings{});
}

// A press is a single wish to speak, so its failure is reported in the same words as one of
// continuous listening, but no series of retries follows it.
TEST(ListenModes, AFailedPushToTalkIsShownButNotRetried) {
    VoiceDesk voice;
    voice.listener->fail("No microphone.");
    auto& c = voice.coordinator();
    c.voice().listen().talkDown();
    voice.desk.pump();
    EXPECT_EQ(voice.desk.model->notice(), "Listening is paused: No microphone.");
    voice.listener->clear();
    voice.advance(70);
    EXPECT_EQ(modes(voice.listener->calls()), Strings{});
}

// One state reported by the listener and what the window is to show for it. The name becomes part
// of the test's name, so it must be unique and made of letters and digits.
struct StateCase {
    std::string name;
    State state;
    ToviUI::UIListenerState shown;
};

class ListenerStates : public ::testing::TestWithParam<StateCase> {};

TEST_P(ListenerStates, AreShownInTheWindow) {
    VoiceDesk voice;
    // The state is shown by the call itself; no pump is needed before the model is read.
    voice.coordinator().voice().listen().listenerState(GetParam().state);
    EXPECT_EQ(voice.desk.model->listener(), GetParam().shown);
}

// Download shares become whole percents: 0.125 is 12.5 and shows as 13%, where rounding half to
// even would give 12%. A share of 7 would be 700 and is held at 100%.
INSTANTIATE_TEST_SUITE_P(
    Voice, ListenerStates,
    ::testing::Values(
        StateCase{"DownloadHalfRoundsUp",
                  {State::DownloadingModel{0.125}},
                  ToviUI::UIListenerState::starting("Getting the speech model ready\u2026 13%")},
        StateCase{"DownloadHalfway",
                  {State::DownloadingModel{0.5}},
                  ToviUI::UIListenerState::starting("Getting the speech model ready\u2026 50%")},
        StateCase{"DownloadOutOfRange",
                  {State::DownloadingModel{7}},
                  ToviUI::UIListenerState::starting("Getting the speech model ready\u2026 100%")},
        StateCase{"Starting", {State::Starting{}}, ToviUI::UIListenerState::starting("Starting the microphone\u2026")},
        StateCase{"Hearing", {State::Hearing{}}, ToviUI::UIListenerState::hearing()},
        StateCase{"Off", State::off(), ToviUI::UIListenerState::off()},
        StateCase{"Unavailable", State::unavailable("No input."), ToviUI::UIListenerState::unavailable("No input.")}),
    [](const auto& info) { return info.param.name; });

TEST(ListenModes, AListeningReportInTheMiddleOfAnUtteranceEndsIt) {
    VoiceDesk voice;
    (void)voice.partial("open notes");
    // The partial above started an utterance. A plain listening state means that nobody is
    // speaking, so both the started mark and the text in the window have to go.
    voice.coordinator().voice().listen().listenerState({State::Listening{}});
    EXPECT_FALSE(voice.coordinator().voice().utterance().started);
    EXPECT_EQ(voice.desk.model->partial(), "");
}

TEST(ListenModes, WithoutAListenerListeningSaysItIsNotAvailable) {
    // A plain desk has no listener, and choosing a mode then says so at once, without a pump.
    Desk desk;
    desk.coordinator->voice().listen().setListenMode(UIListenMode::continuous);
    EXPECT_EQ(desk.model->listener(), ToviUI::UIListenerState::unavailable("Listening is not available yet."));
}

TEST(ListenModes, TheWindowsActionsReachTheCoordinator) {
    VoiceDesk voice;
    // Connects the window model's actions to this coordinator; the calls below go through the
    // model alone.
    fillActions(voice.coordinator());
    voice.desk.model->actions().talkDown();
    EXPECT_TRUE(voice.desk.model->talkHeld());
    voice.desk.model->actions().talkUp();
    EXPECT_FALSE(voice.desk.model->talkHeld());
    voice.desk.model->actions().setListenMode(UIListenMode::wakeWord);
    EXPECT_EQ(voice.coordinator().settings().listenMode, UIListenMode::wakeWord);
}

TEST(ListenModes, TheVocabularyFeedWatchesWhileListeningAndEndsWithTheCoordinator) {
    auto clock = std::make_shared<ToviCore::ManualClock>(100);
    auto listener = std::make_shared<FakeListener>();
    auto feed = VocabularyFeed::make({.clock = clock, .sleeper = clock});
    // The feed is handed in from outside, so the test can still ask it things after the
    // coordinator has shut down.
    Desk desk(Desk::granted(), std::make_shared<MemorySecrets>(), {.listener = listener, .vocabularyFeed = feed});
    // While the coordinator lives, its feed is the one that current() gives; after shutdown() that
    // is null again.
    EXPECT_EQ(VocabularyFeed::current().get(), feed);
    desk.coordinator->voice().listen().setListenMode(UIListenMode::continuous);
    EXPECT_TRUE(feed->isActive());
    desk.coordinator->voice().listen().setListenMode(UIListenMode::off);
    EXPECT_FALSE(feed->isActive());
    desk.coordinator->shutdown();
    EXPECT_EQ(VocabularyFeed::current().get(), nullptr);
    feed->setActive(true);  // closed: nothing starts again
    EXPECT_FALSE(feed->isActive());
}

}  // namespace
}  // namespace ToviKit::CoordinatorTesting

namespace ToviKit::CoordinatorTesting {
namespace {

// The setting is held between 300 and 1200 ms and made a whole number: 200 becomes 300, 5000
// becomes 1200, 640.4 becomes 640, and 800 passes unchanged.
TEST(ListenModes, ANewEndOfSpeechSilenceReachesTheListenerInRangeAndNothingElseChanges) {
    struct Case {
        double setting;
        std::int64_t given;
    };
    for (const auto& c : {Case{200, 300}, Case{5000, 1200}, Case{640.4, 640}, Case{800, 800}}) {
        // Names the setting in a failure message, since the four cases share the same checks.
        SCOPED_TRACE(c.setting);
        VoiceDesk voice;
        auto& coordinator = voice.coordinator();
        // The listener starts at 650, which none of the cases expects, so a change that did not
        // arrive would be noticed. The locale and voice processing are set here too, to show that
        // the update keeps them.
        voice.listener->setSettings(ToviVoice::VoiceSettings(650, "fr-FR", true));
        ToviSettings next = coordinator.settings();
        next.endSilenceMS = c.setting;
        coordinator.settingsSide().update(next);
        voice.desk.pump();
        const auto now = voice.listener->settings();
        EXPECT_EQ(now.endSilenceMS(), c.given);
        EXPECT_EQ(now.locale, "fr-FR");
        EXPECT_TRUE(now.useVoiceProcessing);
    }
}

}  // namespace
}  // namespace ToviKit::CoordinatorTesting
