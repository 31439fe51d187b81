/*
 * Checks the listener's plain values without running a listener, a thread or a clock: how states
 * and utterance facts compare, how permission names are parsed, and what a new start state holds.
 * The other listener code builds on these comparisons and starting values.
 */
#include <gtest/gtest.h>

#include "ToviVoice/Listener/ListenerStartState.h"
#include "ToviVoice/Listener/ListenerVocabulary.h"

namespace ToviVoice {
namespace {

TEST(ListenerState, EqualWhenTheCaseAndThePayloadAre) {
    EXPECT_EQ(ListenerState::unavailable("no mic"), ListenerState::unavailable("no mic"));
    EXPECT_NE(ListenerState::unavailable("no mic"), ListenerState::unavailable("no model"));
    EXPECT_NE(ListenerState::unavailable("no mic"), ListenerState::off());
    EXPECT_EQ(ListenerState{ListenerState::DownloadingModel{0.5}}, ListenerState{ListenerState::DownloadingModel{0.5}});
    EXPECT_NE(ListenerState{ListenerState::Listening{}}, ListenerState{ListenerState::Hearing{}});
}

// An absent first partial means that none came, while 0 means one came at once. Comparing must
// keep the two apart.
TEST(UtteranceInfo, NoFirstPartialDiffersFromAFirstPartialAtZero) {
    UtteranceInfo a{.duration = 1, .endSilenceMS = 650};
    UtteranceInfo b = a;
    b.firstPartialMS = 0;
    EXPECT_NE(a, b);
    EXPECT_EQ(a, (UtteranceInfo{.duration = 1, .endSilenceMS = 650}));
}

TEST(MicrophonePermission, RawValuesMatchExactly) {
    // Each value must survive the trip to its name and back.
    for (auto p : {MicrophonePermission::granted, MicrophonePermission::denied, MicrophonePermission::notDetermined})
        EXPECT_EQ(microphonePermissionFromRaw(rawValue(p)), p);
    EXPECT_EQ(rawValue(MicrophonePermission::notDetermined), "notDetermined");
    // Matching is by exact letter case, and an unknown or empty name gives nullopt instead of some
    // default permission.
    EXPECT_EQ(microphonePermissionFromRaw("Granted"), std::nullopt);
    EXPECT_EQ(microphonePermissionFromRaw("notdetermined"), std::nullopt);
    EXPECT_EQ(microphonePermissionFromRaw(""), std::nullopt);
}

TEST(ListenerStartState, ANewListenerIsOffWithTheDefaultSettingsAndEndpointer) {
    const ListenerStartState start("en-GB");
    EXPECT_EQ(start.settings, VoiceSettings(650, "en-GB", false));
    // The endpointer holds its own copy of the end silence, which must agree with the settings
    // above.
    EXPECT_EQ(start.endpointer.config.endSilenceMS, 650);
    EXPECT_EQ(start.endpointer.phase(), Endpointer::Phase::idle);
    EXPECT_EQ(start.desired, ListenMode::off);
    EXPECT_EQ(start.actual, ListenMode::off);
    EXPECT_EQ(start.state, ListenerState::off());
    EXPECT_EQ(start.recycleAfter, 1800);
    EXPECT_EQ(start.utterFirst, 1);
    EXPECT_EQ(start.textVersion, 0);
    EXPECT_EQ(start.echoLingerSeconds, 30);
    EXPECT_EQ(start.echoSettleSeconds, 1.25);
    EXPECT_TRUE(start.vocabulary.empty());
    EXPECT_TRUE(start.ring.empty());
    EXPECT_FALSE(start.speechOnsetWall.has_value());
    EXPECT_FALSE(start.cachedTranscript.has_value());
}

}  // namespace
}  // namespace ToviVoice
