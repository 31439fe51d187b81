// Text per recognition session and the transcript of the utterance.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ToviVoice/Listener/tests/ListenerTestKit.h"

namespace ToviVoice {
namespace {

// One row for the join test: the recogniser's pieces in order, and the single text they must make.
struct JoinCase {
    std::vector<std::string> parts;
    std::string joined;
};

class SessionJoin : public ::testing::TestWithParam<JoinCase> {};

TEST_P(SessionJoin, GivesOneTidyText) { EXPECT_EQ(VoiceListener::join(GetParam().parts), GetParam().joined); }

// Pieces without words add nothing, not even a space, so "hello there", "- and then" and a blank
// give "Hello there and then". Stray marks at the front go, and so does a space before a comma,
// question mark or full stop. The capital must also reach a letter outside ASCII such as é, while
// a leading digit stays as it is.
INSTANTIATE_TEST_SUITE_P(
    Parts, SessionJoin,
    ::testing::Values(JoinCase{{"hello there", "- and then", "   "}, "Hello there and then"},
                      JoinCase{{"wait , what ?"}, "Wait, what?"}, JoinCase{{"", "\u2026"}, ""}, JoinCase{{}, ""},
                      JoinCase{{"\u2013 ; open", "the\n\tfile ."}, "Open the file."}, JoinCase{{"?!", "...", "-"}, ""},
                      JoinCase{{"éclair please"}, "Éclair please"}, JoinCase{{"42 apples"}, "42 apples"},
                      JoinCase{{"Already Upper"}, "Already Upper"}));

// Times are in seconds and belong to the volatile segment; the final's are fixed in the test body.
struct OverlapCase {
    const char* name;
    double volatileStart;
    double volatileEnd;
    std::string transcript;
};

class FinalOverVolatile : public ::testing::TestWithParam<OverlapCase> {};

// The final "turn on the lights" spans 1.0…2.0 s.
TEST_P(FinalOverVolatile, KeepsTheLongerVolatileOnlyWhenBothStartedTogether) {
    ListenerRig rig;
    // The next lines dereference the recogniser, so setMode must have created and started it by
    // the time it returns.
    rig.listener->setMode(ListenMode::continuous);
    auto probe = rig.probe();
    const int s = rig.recognizer()->currentSession();
    // The volatile goes in first, so the final finds it already stored in the same session and has
    // to decide whether it survives.
    probe.segment(s, "turn on the lights please", GetParam().volatileStart, GetParam().volatileEnd, false);
    probe.segment(s, "turn on the lights", 1.0, 2.0, true);
    EXPECT_EQ(probe.transcript(), GetParam().transcript);
}

// The rows sit close to the limits. Starts 0.04 s apart still count as together and 0.1 s apart do
// not; an end 0.3 s past the final's is accepted and 0.31 s is not. StartsDiffer ends at 2.2,
// within the limit, so its start alone decides. StartsAfter begins at 1.995, 5 ms before the final
// ends at 2.0, and must still count as later speech.
INSTANTIATE_TEST_SUITE_P(Times, FinalOverVolatile,
                         ::testing::Values(OverlapCase{"SameStart", 1.04, 2.3, "Turn on the lights please"},
                                           OverlapCase{"StartsDiffer", 1.1, 2.2, "Turn on the lights"},
                                           OverlapCase{"EndsTooLate", 1.0, 2.31, "Turn on the lights"},
                                           // Starting after the final ends it belongs to later speech and stays.
                                           OverlapCase{"StartsAfter", 1.995, 3.0,
                                                       "Turn on the lights turn on the lights please"},
                                           // A time that is no number never overlaps.
                                           OverlapCase{"NoNumber", std::numeric_limits<double>::quiet_NaN(), 2.0,
                                                       "Turn on the lights turn on the lights please"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct PhraseFinalCase {
    const char* name;
    std::string final, volatileText, transcript;
};

class CommandPhraseFinal : public ::testing::TestWithParam<PhraseFinalCase> {};

// A recogniser that chose one of the listener's command phrases has heard
// it said alone: its general model's longer guess does not replace it.
TEST_P(CommandPhraseFinal, StaysOverALongerVolatile) {
    ListenerRig rig;
    rig.listener->setCommandPhrases({"mute", "next song", "stop"});
    rig.listener->setMode(ListenMode::continuous);
    auto probe = rig.probe();
    const int s = rig.recognizer()->currentSession();
    // Both segments span 1.0 to 1.6 s, so by time alone the longer volatile would win; only the
    // match with a command phrase can keep the final.
    probe.segment(s, GetParam().volatileText, 1.0, 1.6, false);
    probe.segment(s, GetParam().final, 1.0, 1.6, true);
    EXPECT_EQ(probe.transcript(), GetParam().transcript);
}

// "Next  Song." must match "next song" in spite of its capitals, double space and full stop, and
// then shows tidied to one space. "next" is only part of a phrase, so it gets no such protection.
INSTANTIATE_TEST_SUITE_P(
    Texts, CommandPhraseFinal,
    ::testing::Values(PhraseFinalCase{"OneWord", "mute", "we oops", "Mute"},
                      PhraseFinalCase{"TwoWords", "next song", "that's all he", "Next song"},
                      PhraseFinalCase{"WordsAsThePhraseHasThem", "Next  Song.", "the x all he", "Next Song."},
                      // Any other final still gives way to the longer guess.
                      PhraseFinalCase{"NoPhrase", "so", "so it", "So it"},
                      PhraseFinalCase{"PartOfAPhrase", "next", "next song please", "Next song please"}),
    [](const auto& info) { return std::string(info.param.name); });

// Starts each test in continuous mode with an empty log, so events sent while the mode was being
// set do not count in the expectations.
class SessionTexts : public ::testing::Test {
protected:
    SessionTexts() {
        rig.listener->setMode(ListenMode::continuous);
        session = rig.recognizer()->currentSession();
        rig.log.clear();
    }
    // Must stay declared before probe, whose initialiser calls it.
    ListenerRig rig;
    ListenerProbe probe = rig.probe();
    int session = 0;
    std::int64_t textVersion() {
        return probe.locked([](ListenerStartState& f) { return f.textVersion; });
    }
};

// The second segment changes only the end time, so it causes neither an event nor a new text
// version: three segments, two versions.
TEST_F(SessionTexts, APartialIsSentOnceForEachNewText) {
    probe.segment(session, "open", 0, 0.3, false);
    probe.segment(session, "open", 0, 0.35, false);
    probe.segment(session, "open the", 0, 0.5, false);
    EXPECT_EQ(rig.log.partials(), (std::vector<std::string>{"Open", "Open the"}));
    EXPECT_EQ(textVersion(), 2);
}

// The marks tidy to an empty text, which replaces "open" in the transcript, yet no empty partial
// is sent for it.
TEST_F(SessionTexts, AVolatileWithoutWordsClearsTheVolatile) {
    probe.segment(session, "open", 0, 0.3, false);
    probe.segment(session, " ?! ", 0, 0.4, false);
    EXPECT_EQ(probe.transcript(), "");
    EXPECT_EQ(rig.log.partials(), (std::vector<std::string>{"Open"}));
}

TEST_F(SessionTexts, AFinalOfPunctuationOnlyAddsNothing) {
    probe.segment(session, "...", 0, 0.3, true);
    EXPECT_EQ(probe.transcript(), "");
    EXPECT_TRUE(rig.log.partials().empty());
}

TEST_F(SessionTexts, SegmentsOfDroppedSessionsChangeNothing) {
    probe.segment(session, "stale words", 0, 0.3, false);
    // Dropping reaches this session and the older ones, so a final that arrives late for either
    // must not create an entry again.
    probe.dropTexts(session);
    rig.log.clear();
    probe.segment(session, "late words", 0, 0.5, true);
    probe.segment(session - 1, "older words", 0, 0.5, true);
    EXPECT_EQ(probe.transcript(), "");
    EXPECT_TRUE(rig.log.events().empty());
    EXPECT_EQ(probe.locked([](ListenerStartState& f) { return f.texts.size(); }), 0u);
}

TEST_F(SessionTexts, SessionsOutOfOrderAreReadInTheirOrder) {
    // The later session reports first here; the transcript must follow the session numbers, not
    // the order of arrival.
    probe.segment(session + 1, "the lights", 1, 1.5, true);
    probe.segment(session, "turn on", 0, 0.8, true);
    // Each session's text is tidied on its own, capital included.
    EXPECT_EQ(probe.transcript(), "Turn on The lights");
}

TEST_F(SessionTexts, ASupersededSessionSpeaksOnlyUntilItsSuccessorHasWords) {
    probe.segment(session, "call mum", 0, 0.8, false);
    // The flush must have cut the recogniser before this call returns, or the session read next
    // would still be the old one.
    probe.endpoint(Endpointer::Flush{.through = 0.8});
    const int successor = rig.recognizer()->currentSession();
    EXPECT_EQ(probe.transcript(), "Call mum");
    // Punctuation alone does not count as words, so the old session's text must keep showing.
    probe.segment(successor, "...", 0, 0.2, false);
    EXPECT_EQ(probe.transcript(), "Call mum");
    probe.segment(successor, "call mum now", 0, 1.2, false);
    EXPECT_EQ(probe.transcript(), "Call mum now");
}

TEST_F(SessionTexts, InPushToTalkTextIsKeptButSentOnlyWhileTheKeyIsHeld) {
    rig.listener->setMode(ListenMode::pushToTalk);
    rig.log.clear();
    // The session is read again after the mode change and after the key press, as either may have
    // moved the recogniser on to another one.
    const int s = rig.recognizer()->currentSession();
    probe.segment(s, "not now", 0, 0.4, false);
    EXPECT_EQ(probe.transcript(), "Not now");
    EXPECT_TRUE(rig.log.partials().empty());
    rig.listener->beginPushToTalk();
    const int held = rig.recognizer()->currentSession();
    probe.segment(held, "now", 0, 0.4, false);
    // Text heard before the press must not run into the held text: the partial is "Now", not "Not
    // now now".
    EXPECT_EQ(rig.log.partials(), (std::vector<std::string>{"Now"}));
}

TEST_F(SessionTexts, TextMarksTheTimeAndThatTextWasEverHeard) {
    rig.clock.advance(3);
    probe.segment(session, "hello", 0, 0.4, false);
    const auto [wall, ever, first] = probe.locked(
        [](ListenerStartState& f) { return std::tuple(f.lastTextWall, f.everHadText, f.firstPartialWall); });
    // The rig's clock starts at 1000 s and was moved on by 3, which makes 1003 s in nanoseconds.
    EXPECT_EQ(wall, 1003'000'000'000u);
    EXPECT_TRUE(ever);
    EXPECT_EQ(first, std::optional<std::uint64_t>(1003'000'000'000u));
}

TEST_F(SessionTexts, DroppedSessionsAreWaitedOnToCloseUnlessTheirEndIsPending) {
    auto& recognizer = *rig.recognizer();
    probe.segment(session, "one", 0, 0.3, false);
    static_cast<void>(recognizer.cut({}));
    const int pending = recognizer.currentSession();
    // Marks the middle of three sessions as one whose end is already being handled, so dropping
    // the texts must not start a second wait for it.
    probe.locked([&](ListenerStartState& f) { return f.pendingEnds.insert(pending); });
    static_cast<void>(recognizer.cut({}));
    const int last = recognizer.currentSession();
    probe.dropTexts(last);
    // Counts instead of searching, so that a session waited on twice also fails the test.
    const auto waitsFor = [&](int k) {
        const auto waits = recognizer.waits();
        return std::count(waits.begin(), waits.end(), k);
    };
    // The waits may begin on another thread, hence the polling for the newest session before the
    // others are checked.
    EXPECT_TRUE(rig.until([&] { return waitsFor(last) == 1; }));
    EXPECT_EQ(waitsFor(session), 1);
    EXPECT_EQ(waitsFor(pending), 0);
    // The next utterance begins just past the dropped sessions: with sessions 1, 2 and 3 dropped,
    // utterFirst is 4.
    EXPECT_EQ(probe.locked([](ListenerStartState& f) { return f.utterFirst; }), last + 1);
    EXPECT_EQ(probe.transcript(), "");
}

}  // namespace
}  // namespace ToviVoice
