// The whole listener over pocketsphinx, hearing speech made at test time
// (espeak-ng, sox): from a file source, and through a null sink of the
// test's own on the tests' sound server.
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>

#include "ToviCore/Runtime/Clock.h"
#include "ToviPlatform/Linux/HostDesktop.h"
#include "ToviPlatform/Linux/SphinxSpeech.h"
#include "ToviPlatform/Linux/tests/SoundServerTools.h"
#include "ToviPlatform/System/Process.h"
#include "ToviPlatform/Text/Text.h"
#include "ToviVoice/Audio/FileSource.h"
#include "ToviVoice/Audio/MicrophoneSource.h"
#include "ToviVoice/Listener/VoiceListener.h"
#include "ToviVoice/Listener/tests/MicrophoneListener.h"

namespace ToviVoice {
namespace {

namespace Sound = ToviPlatform::Linux::SoundTesting;

using Sound::speechToolsMissing;

// Two requests for the recogniser to settle on the voice, then the one
// the test waits for.
struct SpokenScript : Sound::SpokenTrack {
    SpokenScript()
        : SpokenTrack("listener", {"play some music", "send a message to my mother", "close all the windows"}) {}
};

// The events as they come, and a wait for one final.
struct Heard {
    // What "close all the windows" leaves in a final, even heard without its
    // first sound on a loaded machine ("Los all that…").
    static constexpr const char* closeAll = "los";
    std::mutex lock;
    std::condition_variable changed;
    std::vector<VoiceEvent> events;

    void add(const VoiceEvent& event) {
        std::lock_guard guard(lock);
        events.push_back(event);
        changed.notify_all();
    }
    // The first final holding `word` in any letter case, waiting at most a
    // minute of real time.
    std::optional<VoiceEvent::Final> final(const std::string& word) {
        std::unique_lock guard(lock);
        std::optional<VoiceEvent::Final> found;
        changed.wait_for(guard, std::chrono::seconds(60), [&] {
            for (const auto& e : events)
                if (const auto* f = std::get_if<VoiceEvent::Final>(&e.value))
                    if (ToviPlatform::Text::lowercased(f->text).find(word) != std::string::npos) {
                        found = *f;
                        return true;
                    }
            return false;
        });
        return found;
    }
    std::string finals() {
        std::lock_guard guard(lock);
        std::string all;
        for (const auto& e : events)
            if (const auto* f = std::get_if<VoiceEvent::Final>(&e.value)) all += "\n  “" + f->text + "”";
        return all;
    }
};

void expectSane(const VoiceEvent::Final& final) {
    const auto& info = final.info;
    // "close all the windows" is a little over a second of speech.
    EXPECT_GT(info.duration, 0.5);
    EXPECT_LT(info.duration, 4.0);
    EXPECT_EQ(info.endSilenceMS, 650);
    EXPECT_FALSE(info.pushToTalk);
    // From the end decided and from the last voice: between them the end
    // silence heard, in audio time, up to one buffer past the window. (How
    // soon the final comes is the spoken set's figure: on a loaded machine
    // the decoder falls behind the audio.)
    EXPECT_GE(info.lastVoiceToFinalMS - info.speechEndToFinalMS, info.endSilenceMS - 1);
    EXPECT_LT(info.lastVoiceToFinalMS - info.speechEndToFinalMS, info.endSilenceMS + 1000);
    EXPECT_GE(info.speechEndToFinalMS, 0);
    ASSERT_TRUE(info.speechOnsetUptime.has_value());
    EXPECT_LT(*info.speechOnsetUptime, ToviCore::systemTime().clock.now());
}

TEST(SpokenListener, ASpokenRequestFromAFileGivesOneFinalWithSaneTiming) {
    if (auto why = speechToolsMissing()) GTEST_SKIP() << *why;
    SpokenScript script;
    ToviPlatform::ScopedDesktop scoped(ToviPlatform::Linux::hostDesktop(script.folder() / "preferences"));
    auto& time = ToviCore::systemTime();
    Heard heard;  // before the listener: its events reach it until the listener is gone
    auto listener = VoiceListener::make(VoiceListener::Parts{
        .locale = "en-US",
        .makeSource =
            [&](const VoiceSettings&) {
                return std::make_shared<FileSource>(
                    std::vector<FileSource::Segment>{FileSource::File{script.file()}, FileSource::Silence{3}}, 48000,
                    1.0, 0.02, time.clock, time.sleeper);
            },
        .clock = &time.clock,
        .sleeper = &time.sleeper});
    listener->setOnEvent([&](const VoiceEvent& e) { heard.add(e); });
    listener->setMode(ListenMode::continuous);
    const auto final = heard.final(heard.closeAll);
    listener->setMode(ListenMode::off);
    ASSERT_TRUE(final.has_value()) << "no final holding “close”:" << heard.finals();
    expectSane(*final);
}

TEST(SoundServerListener, ASpokenRequestThroughTheMicrophoneGivesItsFinal) {
    if (auto why = Sound::serverMissing()) GTEST_SKIP() << *why;
    if (auto why = speechToolsMissing()) GTEST_SKIP() << *why;
    SpokenScript script;
    Sound::OwnSink sink("listener");
    ASSERT_TRUE(sink.loaded());
    ToviPlatform::ScopedDesktop scoped(ToviPlatform::Linux::hostDesktop(script.folder() / "preferences"));
    Heard heard;  // before the listener: its events reach it until the listener is gone
    auto listener = microphoneListener(sink.microphone());
    listener->setOnEvent([&](const VoiceEvent& e) { heard.add(e); });
    listener->setMode(ListenMode::continuous);
    auto player = ToviPlatform::Process::spawn(
        {.program = "/usr/bin/paplay", .arguments = {"--device=" + sink.sink(), script.file()}});
    const auto final = heard.final(heard.closeAll);
    (void)player.wait();
    listener->setMode(ListenMode::off);
    ASSERT_TRUE(final.has_value()) << "no final holding “close”:" << heard.finals();
    expectSane(*final);
}

}  // namespace
}  // namespace ToviVoice
