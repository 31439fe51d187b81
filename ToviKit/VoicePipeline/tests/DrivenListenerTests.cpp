// A listener of the voice component behind the coordinator's protocols:
// every call reaches it, and the handler it was given can be read back.
#include <gtest/gtest.h>

#include "ToviKit/VoicePipeline/ListenerDriving.h"

namespace ToviKit {
namespace {

// The members a voice listener has, writing down what it is told.
struct PlainListener {
    // A nullptr leaves handler empty, which the end of the test relies on.
    void setOnEvent(std::function<void(const ToviVoice::VoiceEvent&)> callback) { handler = std::move(callback); }
    ToviVoice::VoiceSettings settings() const { return kept; }
    void setSettings(const ToviVoice::VoiceSettings& next) { kept = next; }
    ToviVoice::ListenMode mode() const { return current; }
    void prepare() { calls.emplace_back("prepare"); }
    void setMode(ToviVoice::ListenMode mode) { current = mode; }
    void beginPushToTalk() { calls.emplace_back("begin"); }
    void endPushToTalk() { calls.emplace_back("end"); }
    // to_string writes six decimals, so 0.5 is kept as "ignore 0.500000".
    void ignoreMicrophone(double seconds) { calls.push_back("ignore " + std::to_string(seconds)); }
    std::vector<std::string> vocabulary() const { return words; }
    void setVocabulary(std::vector<std::string> next) { words = std::move(next); }
    void setCommandPhrases(std::vector<std::string> next) { phrases = std::move(next); }
    std::optional<std::string> recognizerName() const { return "SFSpeechRecognizer"; }

    std::function<void(const ToviVoice::VoiceEvent&)> handler;
    // Each value differs from the one the test sets later, so a change that is not passed on would
    // show.
    ToviVoice::VoiceSettings kept{650, "en-US", false};
    ToviVoice::ListenMode current = ToviVoice::ListenMode::off;
    std::vector<std::string> calls;
    std::vector<std::string> words;
    std::vector<std::string> phrases;
};

TEST(DrivenListener, PassesEveryCallOnAndKeepsTheHandler) {
    auto plain = std::make_shared<PlainListener>();
    DrivenListener<PlainListener> driven(plain);
    int heard = 0;
    driven.setOnEvent([&](const ToviVoice::VoiceEvent&) { ++heard; });
    ASSERT_TRUE(driven.onEvent());
    // Calls the handler on the plain listener itself, which proves that the callback was handed
    // through and not merely kept by the wrapper.
    plain->handler({ToviVoice::VoiceEvent::Partial{"open"}});
    EXPECT_EQ(heard, 1);
    driven.setSettings({900, "de-DE", true});
    EXPECT_EQ(driven.settings().locale, "de-DE");
    driven.setMode(ToviVoice::ListenMode::continuous);
    EXPECT_EQ(driven.mode(), ToviVoice::ListenMode::continuous);
    driven.prepare();
    driven.beginPushToTalk();
    driven.endPushToTalk();
    driven.ignoreMicrophone(0.5);
    // One list for these calls checks their order as well as that each arrived exactly once.
    EXPECT_EQ(plain->calls, (std::vector<std::string>{"prepare", "begin", "end", "ignore 0.500000"}));
    driven.setVocabulary({"Safari"});
    EXPECT_EQ(driven.vocabulary(), std::vector<std::string>{"Safari"});
    driven.setCommandPhrases({"stop", "volume up"});
    // Read from the plain listener's own field, as the listener has no getter for its phrases.
    EXPECT_EQ(plain->phrases, (std::vector<std::string>{"stop", "volume up"}));
    EXPECT_EQ(driven.recognizerName(), "SFSpeechRecognizer");
    // Clearing has to reach both places: the copy that onEvent() reports and the handler in the
    // plain listener, which could otherwise still call into a test that has ended.
    driven.setOnEvent(nullptr);
    EXPECT_FALSE(driven.onEvent());
    EXPECT_FALSE(plain->handler);
}

}  // namespace
}  // namespace ToviKit
