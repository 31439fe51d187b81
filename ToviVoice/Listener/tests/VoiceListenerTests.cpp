// The listener's data model, modes and recogniser over scripted parts.
#include <gtest/gtest.h>

#include "ToviVoice/Listener/tests/ListenerTestKit.h"

namespace ToviVoice {
namespace {

TEST(VoiceListener, ANewListenerIsOffWithItsDefaults) {
    ListenerRig rig;
    const auto& l = *rig.listener;
    EXPECT_EQ(l.state(), ListenerState::off());
    EXPECT_EQ(l.mode(), ListenMode::off);
    EXPECT_FALSE(l.wantsMicrophone());
    EXPECT_EQ(l.recognizerName(), std::nullopt);
    EXPECT_EQ(l.recycleAfterSeconds(), 1800);
    EXPECT_EQ(l.settings(), VoiceSettings(650, "en-US", false));
    EXPECT_EQ(l.runningSources(), 0);
    EXPECT_EQ(l.echoLingerSeconds(), 30);
    EXPECT_EQ(l.echoSettleSeconds(), 1.25);
    EXPECT_FALSE(l.voiceProcessingActive());
    EXPECT_EQ(l.droppedMicrophoneFrames(), 0);
}

}  // namespace
}  // namespace ToviVoice
