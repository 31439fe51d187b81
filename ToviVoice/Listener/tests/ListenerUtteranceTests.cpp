// Endpoints into finals, and push-to-talk.
#include <gtest/gtest.h>

#include "ToviVoice/Listener/tests/ListenerTestKit.h"

namespace ToviVoice {
namespace {

using S = ListenerState;

// Activates a listener and feeds it endpoints and recogniser segments by hand through the probe,
// so a test sets the timing itself. Finals come from a worker thread and have to be waited for,
// while the effects of an endpoint on cuts and states can be read as soon as the call returns.
class Utterances : public ::testing::Test {
protected:
    explicit Utterances(bool autoClose = true, ListenMode mode = ListenMode::continuous) {
        // Set before setMode, because activation brings up the recogniser that this script
        // configures.
        rig.script = [autoClose](ScriptedRecognizer& r) { r.autoClose(autoClose); };
        rig.listener->setMode(mode);
        // The session that activation dropped may close.
        recognizer().close(1);
        // Drops the events of activation, so that tests can compare the whole list of states. The
        // recogniser's cuts are not cleared: the one made by activation still counts.
        rig.log.clear();
    }
    ScriptedRecognizer& recognizer() { return *rig.recognizer(); }
    int current() { return recognizer().currentSession(); }
    bool finals(std::size_t count) {
        return rig.until([&] { return rig.log.finals().size() >= count; });
    }
    // Until the listening state has been sent.
    bool listening() {
        // The empty check comes first because back() on an empty vector is undefined, and the log
        // has just been cleared.
        return rig.until([&] {
            const auto states = rig.log.states();
            return !states.empty() && states.back() == S::listening();
        });
    }
    // Once the worker waits for `session` to close (its deadline fixed).
    bool waitsOn(int session) {
        // Tests wait for this before they advance the clock. A deadline taken after the advance
        // would lie a full wait further on, and the final would not come.
        return rig.until([&] { return recognizer().waitsOn(session) >= 1; });
    }

    ListenerRig rig;
    // Initialised from rig, so it must stay declared after it.
    ListenerProbe probe = rig.probe();
};

// The cut closes the session that heard "um", which is why the transcript is empty afterwards and
// nothing of the false start can leak into the next utterance.
TEST_F(Utterances, ADiscardedStartCutsTheSessionAndSendsNoFinal) {
    const int s = current();
    probe.endpoint(Endpointer::SpeechStarted{.at = 0});
    probe.segment(s, "um", 0, 0.2, false);
    probe.endpoint(Endpointer::Discarded{});
    EXPECT_EQ(rig.log.states(), (std::vector<S>{S::hearing(), S::listening()}));
    EXPECT_EQ(recognizer().cuts().back().closed, s);
    EXPECT_EQ(probe.transcript(), "");
    EXPECT_TRUE(rig.log.finals().empty());
}

TEST_F(Utterances, AnEndWithoutWordsSaysSoAndListensAgain) {
    probe.endpoint(Endpointer::SpeechStarted{.at = 0});
    probe.endpoint(Endpointer::Ended{.start = 0, .end = 0.5});
    EXPECT_TRUE(listening());
    EXPECT_TRUE(rig.log.finals().empty());
    EXPECT_EQ(rig.log.all<VoiceEvent::Unheard>().size(), 1u) << "speech without words is not dropped unsaid";
    EXPECT_EQ(rig.log.states(), (std::vector<S>{S::hearing(), S::listening()}));
}

// Each figure has its own source. Duration is the endpoint's span, 1.5 - 0.1 = 1.4 s. The first
// partial is clock time since the start, 0.3 s. The last voice is measured in audio: kept through
// 2.0 s, speech ended at 1.5 s, so 500 ms.
TEST_F(Utterances, AnEndSendsTheFinalWithItsTimingFacts) {
    probe.keep(0, 0.4);
    probe.endpoint(Endpointer::SpeechStarted{.at = 0});
    rig.clock.advance(0.3);
    probe.segment(current(), "hello there", 0, 1.4, false);
    probe.keep(0.4, 1.6);
    rig.clock.advance(1.6);
    probe.endpoint(Endpointer::Ended{.start = 0.1, .end = 1.5});
    ASSERT_TRUE(finals(1));
    const auto final = rig.log.finals().front();
    EXPECT_EQ(final.text, "Hello there");
    EXPECT_NEAR(final.info.duration, 1.4, 1e-9);
    // Zero because the virtual clock does not move between the end and the final.
    EXPECT_EQ(final.info.speechEndToFinalMS, 0);
    ASSERT_TRUE(final.info.firstPartialMS.has_value());
    EXPECT_NEAR(*final.info.firstPartialMS, 300, 1e-6);
    // This is the configured window, not the 500 ms of silence actually kept here.
    EXPECT_EQ(final.info.endSilenceMS, 650);
    EXPECT_FALSE(final.info.pushToTalk);
    EXPECT_NEAR(final.info.lastVoiceToFinalMS, 500, 1e-6);
    ASSERT_TRUE(final.info.speechOnsetUptime.has_value());
    // Onset lies before the start by the speech heard when it was confirmed.
    EXPECT_NEAR(*final.info.speechOnsetUptime, 999.6, 1e-9);
    EXPECT_TRUE(listening());
    EXPECT_EQ(rig.log.states(), (std::vector<S>{S::hearing(), S::listening()}));
}

// The text keeps what was heard, only capitalised. The tidied form drops the "um" and the doubled
// "the", and is left empty when it would say the same as the text.
TEST_F(Utterances, TranscriptsComeWithTheirTidiedFormWhenTidyingChangesThem) {
    probe.endpoint(Endpointer::SpeechStarted{.at = 0});
    probe.segment(current(), "um, open the the notes", 0, 1.4, false);
    ASSERT_TRUE(rig.until([&] { return !rig.log.all<VoiceEvent::Partial>().empty(); }));
    const auto partial = rig.log.all<VoiceEvent::Partial>().back();
    EXPECT_EQ(partial.text, "Um, open the the notes");
    EXPECT_EQ(partial.tidied, "Open the notes");
    probe.endpoint(Endpointer::Ended{.start = 0, .end = 1.4});
    ASSERT_TRUE(finals(1));
    const auto final = rig.log.finals().front();
    EXPECT_EQ(final.text, "Um, open the the notes");
    EXPECT_EQ(final.tidied, "Open the notes");

    // Words that need no tidying come without a tidied form.
    probe.endpoint(Endpointer::SpeechStarted{.at = 2});
    probe.segment(current(), "open the notes", 2, 3, false);
    probe.endpoint(Endpointer::Ended{.start = 2, .end = 3});
    ASSERT_TRUE(finals(2));
    EXPECT_EQ(rig.log.finals().back().text, "Open the notes");
    EXPECT_EQ(rig.log.finals().back().tidied, std::nullopt);
    EXPECT_EQ(rig.log.all<VoiceEvent::Partial>().back().tidied, std::nullopt);
}

// Recovery owns the state while it runs, so the worker sends the words but must not announce
// listening. The state therefore stays at hearing, where the start put it.
TEST_F(Utterances, AnEndWhileRecoveringSendsTheFinalAndLeavesTheState) {
    probe.endpoint(Endpointer::SpeechStarted{.at = 0});
    probe.segment(current(), "still here", 0, 1, true);
    probe.setRecovering(true);
    probe.endpoint(Endpointer::Ended{.start = 0, .end = 1});
    ASSERT_TRUE(finals(1));
    EXPECT_EQ(rig.listener->state(), S::hearing());
}

struct FlushCase {
    const char* name;
    std::string after;  // what the session after the flush says
    std::string final;
};

class UtteranceFlush : public Utterances, public ::testing::WithParamInterface<FlushCase> {};

// A flush cuts the session in mid-utterance and its successor hears the audio again. The
// successor's words therefore replace the earlier ones and are not appended, or the final would
// read "play some play some jazz". When it yields only punctuation, the earlier session's "play
// some" stands.
TEST_P(UtteranceFlush, TheSessionAfterTheFlushSpeaksWhenItHasWords) {
    const int before = current();
    probe.endpoint(Endpointer::SpeechStarted{.at = 0});
    probe.segment(before, "play some", 0, 0.7, false);
    probe.endpoint(Endpointer::Flush{.through = 0.7});
    // current() is read again here because the flush has opened a new session.
    probe.segment(current(), GetParam().after, 0, 1.2, true);
    probe.endpoint(Endpointer::Ended{.start = 0, .end = 1.2});
    ASSERT_TRUE(finals(1));
    EXPECT_EQ(rig.log.finals().front().text, GetParam().final);
}

INSTANTIATE_TEST_SUITE_P(Successor, UtteranceFlush,
                         ::testing::Values(FlushCase{"HasWords", "play some jazz", "Play some jazz"},
                                           FlushCase{"NoWords", " . ", "Play some"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The replay starts 0.3 s before the speech, but no more than 1.5 s before the end at 4.0. Speech
// from 3.2 gives max(2.9, 2.5) = 2.9, and speech from 1.0 gives max(0.7, 2.5) = 2.5.
struct FlushReplayCase {
    const char* name;
    double speechFrom;  // where loud audio begins (after a quiet warm-up)
    double replayFrom;  // the earliest start the flush replays
};

class UtteranceFlushReplay : public Utterances, public ::testing::WithParamInterface<FlushReplayCase> {};

// 4 s of audio kept in 0.1 s pieces; the flush comes at the end.
TEST_P(UtteranceFlushReplay, ReplaysFromJustBeforeTheSpeechButAtMostTheLastSecondAndAHalf) {
    for (int k = 0; k < 40; ++k) probe.keep(0.1 * k, 0.1);
    // Feeds levels straight to the endpointer in 10 ms steps so that it finds a speech start of
    // its own. The events it returns are dropped, and the flush is sent by hand below.
    const double speechStart = probe.locked([&](ListenerStartState& f) {
        for (double t = 0.01; t < 4.0; t += 0.01)
            static_cast<void>(f.endpointer.feed(t < GetParam().speechFrom ? 0.0005f : 0.1f, t, true, false));
        return f.endpointer.speechStart();
    });
    ASSERT_NEAR(speechStart, GetParam().speechFrom, 0.1);
    probe.endpoint(Endpointer::Flush{.through = 4.0});
    const auto replay = recognizer().cuts().back().replayAt;
    ASSERT_FALSE(replay.empty());
    const double from = std::max(speechStart - 0.3, 4.0 - 1.5);
    EXPECT_GE(replay.front(), from - 0.001);
    // Kept pieces begin every 0.1 s and one that begins before the bound is left out, so the first
    // replayed piece lies less than a piece after it.
    EXPECT_LT(replay.front(), from + 0.1);
    EXPECT_NEAR(replay.back(), 3.9, 1e-9);
    // Allows for the 0.1 s by which the detected start may differ from the case's figure.
    EXPECT_NEAR(from, GetParam().replayFrom, 0.11);
}

INSTANTIATE_TEST_SUITE_P(Bounds, UtteranceFlushReplay,
                         ::testing::Values(FlushReplayCase{"RecentSpeech", 3.2, 2.9},
                                           FlushReplayCase{"LongSpeech", 1.0, 2.5}),
                         [](const auto& info) { return std::string(info.param.name); });

// Sessions here stay open until a test closes them or the worker's wait of 0.8 s runs out.
class SlowUtterances : public Utterances {
protected:
    SlowUtterances() : Utterances(false) {}
};

// The waits run one after the other: the second session's deadline is set only once the first has
// been given up. Two sessions at 0.8 s each make the 1600 ms.
TEST_F(SlowUtterances, ARecogniserThatNeverClosesDelaysTheFinalByItsWaitPerSession) {
    const int first = current();
    probe.endpoint(Endpointer::SpeechStarted{.at = 0});
    probe.segment(first, "lights", 0, 0.5, false);
    probe.endpoint(Endpointer::Flush{.through = 0.5});
    const int second = current();
    probe.segment(second, "lights off", 0, 0.9, false);
    probe.endpoint(Endpointer::Ended{.start = 0, .end = 0.9});
    ASSERT_TRUE(waitsOn(first));
    rig.clock.advance(0.8);
    ASSERT_TRUE(waitsOn(second));
    EXPECT_TRUE(rig.log.finals().empty());
    rig.clock.advance(0.8);
    ASSERT_TRUE(finals(1));
    EXPECT_EQ(rig.log.finals().front().text, "Lights off");
    EXPECT_NEAR(rig.log.finals().front().info.speechEndToFinalMS, 1600, 1e-6);
}

// An ended session still takes segments until it closes, so the longer "book a table" replaces
// "book a".
TEST_F(SlowUtterances, ALateFinalOfAnEndedSessionStillCounts) {
    const int s = current();
    probe.endpoint(Endpointer::SpeechStarted{.at = 0});
    probe.segment(s, "book a", 0, 0.6, false);
    probe.endpoint(Endpointer::Ended{.start = 0, .end = 0.6});
    ASSERT_TRUE(waitsOn(s));
    probe.segment(s, "book a table", 0, 0.9, true);
    recognizer().close(s);
    ASSERT_TRUE(finals(1));
    EXPECT_EQ(rig.log.finals().front().text, "Book a table");
    // Nothing of the utterance may stay behind once its final is out, or its text could turn up in
    // a later one.
    EXPECT_TRUE(probe.locked([](ListenerStartState& f) { return f.pendingEnds.empty() && f.texts.empty(); }));
}

// The new words arrive while the first final is still pending. The third partial follows that
// final and holds the next utterance's words alone, so a display cleared by the final shows them
// again.
TEST_F(SlowUtterances, WordsOfTheNextUtteranceFollowTheFinalAsAPartial) {
    const int s = current();
    probe.endpoint(Endpointer::SpeechStarted{.at = 0});
    probe.segment(s, "first", 0, 0.6, true);
    probe.endpoint(Endpointer::Ended{.start = 0, .end = 0.6});
    ASSERT_TRUE(waitsOn(s));
    probe.segment(current(), "and then", 1, 1.5, false);
    recognizer().close(s);
    ASSERT_TRUE(finals(1));
    ASSERT_TRUE(rig.until([&] { return rig.log.partials().size() == 3; }));
    const auto events = rig.log.events();
    EXPECT_EQ(events.back(), (VoiceEvent{VoiceEvent::Partial{"And then"}}));
}

// The second session closes at once, yet its final must wait behind the first, which is released
// only when its 0.8 s run out.
TEST_F(SlowUtterances, TwoQuickEndsGiveTwoFinalsInTheirOrder) {
    const int first = current();
    probe.endpoint(Endpointer::SpeechStarted{.at = 0});
    probe.segment(first, "first one", 0, 0.6, true);
    probe.endpoint(Endpointer::Ended{.start = 0, .end = 0.6});
    const int second = current();
    probe.endpoint(Endpointer::SpeechStarted{.at = 0.8});
    probe.segment(second, "second one", 0.8, 1.4, true);
    probe.endpoint(Endpointer::Ended{.start = 0.8, .end = 1.4});
    recognizer().close(second);
    ASSERT_TRUE(waitsOn(first));
    rig.clock.advance(0.8);
    ASSERT_TRUE(finals(2));
    // From here this copy hides the fixture's finals(count).
    const auto finals = rig.log.finals();
    EXPECT_EQ(finals[0].text, "First one");
    EXPECT_EQ(finals[1].text, "Second one");
}

class PushToTalk : public Utterances {
protected:
    PushToTalk() : Utterances(true, ListenMode::pushToTalk) {}
    std::size_t cuts() { return recognizer().cuts().size(); }
};

TEST_F(PushToTalk, AKeyInContinuousModeDoesNothing) {
    rig.listener->setMode(ListenMode::continuous);
    rig.log.clear();
    const auto before = cuts();
    rig.listener->beginPushToTalk();
    rig.listener->endPushToTalk();
    EXPECT_EQ(cuts(), before);
    EXPECT_TRUE(rig.log.events().empty());
}

// Activation has already made one cut, so the stray key-up leaves the count at 1. The first
// key-down makes it 2 and the repeated one adds nothing.
TEST_F(PushToTalk, ASecondKeyDownAndAStrayKeyUpAreIgnored) {
    rig.listener->endPushToTalk();
    EXPECT_EQ(cuts(), 1u);
    rig.listener->beginPushToTalk();
    rig.listener->beginPushToTalk();
    EXPECT_EQ(cuts(), 2u);
    EXPECT_EQ(rig.log.states(), (std::vector<S>{S::hearing()}));
}

// The span is the audio kept while the key was down, from 1 to 3, hence 2 s. Neither the words'
// own end at 1.8 nor the second kept before the press changes it. The onset is the clock at the
// press.
TEST_F(PushToTalk, APressGivesAFinalOverItsSpanWithoutEndSilence) {
    probe.keep(0, 1);
    rig.listener->beginPushToTalk();
    EXPECT_EQ(rig.listener->state(), S::hearing());
    probe.segment(current(), "send it", 0, 1.8, false);
    probe.keep(1, 2);
    rig.listener->endPushToTalk();
    ASSERT_TRUE(finals(1));
    const auto final = rig.log.finals().front();
    EXPECT_EQ(final.text, "Send it");
    EXPECT_DOUBLE_EQ(final.info.duration, 2);
    EXPECT_TRUE(final.info.pushToTalk);
    EXPECT_EQ(final.info.endSilenceMS, 0);
    EXPECT_EQ(final.info.speechOnsetUptime, std::optional<double>(1000));
    EXPECT_TRUE(listening());
}

TEST_F(PushToTalk, APressWithoutWordsSendsNoFinalAndListensAgain) {
    rig.listener->beginPushToTalk();
    rig.listener->endPushToTalk();
    EXPECT_TRUE(listening());
    EXPECT_TRUE(rig.log.finals().empty());
}

TEST_F(PushToTalk, ThePressReplaysTheLastThreeTenthsOfASecond) {
    // Five pieces from 9.5 to 9.9 put the press at 10.0 in audio time. Those at 9.7, 9.8 and 9.9
    // fall in the last 0.3 s.
    for (int k = 0; k < 5; ++k) probe.keep(9.5 + 0.1 * k, 0.1);
    rig.listener->beginPushToTalk();
    const auto replay = recognizer().cuts().back().replayAt;
    ASSERT_FALSE(replay.empty());
    // Audio from 0.2 s before the press is kept, from 0.5 s before it is not.
    EXPECT_NE(std::find_if(replay.begin(), replay.end(), [](double at) { return std::abs(at - 9.8) < 1e-9; }),
              replay.end());
    EXPECT_GT(replay.front(), 9.6);
    EXPECT_NEAR(replay.back(), 9.9, 1e-9);
    EXPECT_EQ(replay.size(), 3u);
}

// The final's worker goes back to listening as another thread turns
// listening off (the talk key's release does, once its final is heard):
// the last state told is off, however the two interleave.
TEST_F(PushToTalk, TurningOffAsTheFinalArrivesLeavesTheListenerOff) {
    // Repeated because the threads may interleave differently each time. Clearing the log makes
    // finals(1) mean this round's final.
    for (int round = 0; round < 20; ++round) {
        rig.log.clear();
        rig.listener->setMode(ListenMode::pushToTalk);
        probe.keep(0, 1);
        rig.listener->beginPushToTalk();
        probe.segment(current(), "send it", 0, 1, false);
        rig.listener->endPushToTalk();
        ASSERT_TRUE(finals(1)) << "round " << round;
        rig.listener->setMode(ListenMode::off);
        ASSERT_TRUE(rig.until([&] {
            const auto states = rig.log.states();
            return !states.empty() && states.back() == S::off();
        })) << "round "
            << round;
        EXPECT_EQ(rig.listener->state(), S::off()) << "round " << round;
    }
}

// Changing the mode drops the press, and coming back to push-to-talk does not revive it. The cuts
// are counted after both switches, so that only the key-up is measured.
TEST_F(PushToTalk, ASwitchOfModeWhileHeldMakesTheKeyUpDoNothing) {
    rig.listener->beginPushToTalk();
    rig.listener->setMode(ListenMode::continuous);
    rig.listener->setMode(ListenMode::pushToTalk);
    const auto before = cuts();
    rig.listener->endPushToTalk();
    EXPECT_EQ(cuts(), before);
}

}  // namespace
}  // namespace ToviVoice
