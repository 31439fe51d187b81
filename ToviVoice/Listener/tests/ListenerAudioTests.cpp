// The listener's audio path over scripted parts: conversion, levels, the
// replay ring, the recogniser and endpointer feeds and the session's
// housekeeping, on virtual time.
#include <gtest/gtest.h>

#include <cmath>

#include "ToviVoice/Listener/tests/ListenerTestKit.h"

namespace ToviVoice {
namespace {

// `seconds` of a square wave at `rms` in `format` (every channel alike).
PCMBuffer tone(const PCMFormat& format, double seconds, float rms = 0.1f) {
    const auto frames = static_cast<std::size_t>(seconds * format.sampleRate + 0.5);
    PCMBuffer buffer(format, frames);
    buffer.setFrameLength(frames);
    for (std::uint32_t c = 0; c < format.channels; ++c)
        if (float* samples = buffer.floatChannel(c))
            for (std::size_t i = 0; i < frames; ++i) samples[i * buffer.stride()] = (i % 2) ? rms : -rms;
    return buffer;
}

const PCMFormat stereo48 = PCMFormat::standard(48000, 2);
const PCMFormat mono16 = PCMFormat::standard(16000);

class Audio : public ::testing::Test {
protected:
    void start(ListenMode mode = ListenMode::continuous) {
        rig.listener->setMode(mode);
        ASSERT_EQ(rig.listener->state(), ListenerState::listening());
    }
    // Buffers of `step` seconds for `seconds`, the clock moving with them.
    void pass(double seconds, float rms = 0.001f, double step = 0.01) {
        for (double t = 0; t < seconds - 1e-9; t += step) {
            rig.source()->deliver(tone(mono16, step, syllabic(rms, rig.clock.now())));
            rig.clock.advance(step);
        }
    }
    double fed() {
        return rig.probe().locked([](auto& f) { return f.fedTime; });
    }
    // Listening in a learnt room, the recogniser having said words once, their session gone.
    void saidWordsOnce() {
        start();
        pass(1);
        const int session = rig.recognizer()->currentSession();
        rig.probe().segment(session, "earlier words", 0.2, 0.5, true);
        rig.probe().dropTexts(session);
    }
    std::size_t appendedFrames() {
        std::size_t frames = 0;
        for (const auto& a : rig.recognizer()->appended()) frames += a.frames;
        return frames;
    }

    ListenerRig rig;
};

TEST_F(Audio, WithoutAStartedRecogniserOnlyTheRawBufferGoesOut) {
    start();
    std::vector<MicrophoneAudio> raw;
    rig.listener->setOnRawAudio([&](const PCMBuffer&, MicrophoneAudio audio) { raw.push_back(audio); });
    const auto stamped = rig.probe().locked([](auto& f) {
        f.targetFormat.reset();
        return f.lastBufferWall;
    });
    rig.clock.advance(0.5);
    rig.source()->deliver(tone(stereo48, 0.01));
    ASSERT_EQ(raw.size(), 1u);
    EXPECT_FALSE(raw[0].macSound);
    EXPECT_EQ(raw[0].source, static_cast<std::int64_t>(std::hash<const AudioSource*>{}(rig.source().get())));
    EXPECT_EQ(fed(), 0);
    EXPECT_EQ(rig.probe().locked([](auto& f) { return f.lastBufferWall; }), stamped);
    EXPECT_TRUE(rig.recognizer()->appended().empty());
}

struct BufferCase {
    const char* name;
    PCMFormat format;
    double seconds;
    double fed;          // seconds of audio counted
    std::size_t frames;  // frames the recogniser got, at 16 kHz
    std::size_t ring;    // entries kept for replay
};

class AudioBuffers : public Audio, public ::testing::WithParamInterface<BufferCase> {};

TEST_P(AudioBuffers, AreCountedConvertedAndKept) {
    const auto& c = GetParam();
    start();
    int raw = 0;
    rig.listener->setOnRawAudio([&](const PCMBuffer&, MicrophoneAudio) { ++raw; });
    rig.source()->deliver(tone(c.format, c.seconds));
    EXPECT_EQ(raw, 1);
    EXPECT_NEAR(fed(), c.fed, 0.002);
    EXPECT_NEAR(static_cast<double>(appendedFrames()), static_cast<double>(c.frames), 32);
    EXPECT_EQ(rig.probe().locked([](auto& f) { return f.ring.size(); }), c.ring);
    EXPECT_LE(rig.probe().locked([](auto& f) { return f.ringSeconds; }), 1.5);
}

INSTANTIATE_TEST_SUITE_P(Cases, AudioBuffers,
                         ::testing::Values(BufferCase{"ZeroFrames", stereo48, 0, 0, 0, 0},
                                           BufferCase{"TenMillisecondsStereo", stereo48, 0.01, 0.01, 160, 1},
                                           BufferCase{"TenMillisecondsMono", mono16, 0.01, 0.01, 160, 1},
                                           // Longer than the ring: counted and heard, not kept.
                                           BufferCase{"HalfAMinuteStereo", stereo48, 30, 30, 480000, 0},
                                           BufferCase{"AMinuteAt96kHz", PCMFormat::standard(96000), 60, 60, 960000, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Audio, FormatChangesMidStreamKeepTheAudioFlowing) {
    start();
    const PCMFormat formats[] = {stereo48,
                                 stereo48,
                                 PCMFormat::standard(44100),
                                 mono16,
                                 PCMFormat{.sampleRate = 48000, .channels = 2, .interleaved = true},
                                 stereo48};
    for (const auto& format : formats) {
        for (int i = 0; i < 20; ++i) rig.source()->deliver(tone(format, 0.01));
        EXPECT_EQ(rig.probe().locked([](auto& f) { return f.converterInput; }), format);
    }
    EXPECT_NEAR(fed(), 1.2, 0.01);
    EXPECT_NEAR(static_cast<double>(appendedFrames()), 19200, 160);
    EXPECT_TRUE(rig.log.errors().empty());
}

TEST_F(Audio, AFormatThatCannotBeConvertedEndsListeningOnceNamingIt) {
    std::vector<bool> wanted;  // read once the listener has stopped
    rig.listener->setOnMicrophoneWanted([&](bool w) { wanted.push_back(w); });
    start();
    const PCMFormat odd = PCMFormat::standard(48000, 65);
    for (int i = 0; i < 5; ++i) rig.source()->deliver(tone(odd, 0.01));
    const auto message = VoiceListener::cannotConvert(odd);
    EXPECT_NE(message.find("48000 Hz, 65 channels"), std::string::npos) << message;
    ASSERT_TRUE(rig.until([&] { return rig.listener->state() == ListenerState::unavailable(message); }));
    EXPECT_EQ(rig.log.errors(), std::vector<std::string>{message});
    EXPECT_EQ(rig.listener->mode(), ListenMode::off);
    EXPECT_FALSE(rig.listener->wantsMicrophone());
    EXPECT_FALSE(rig.source()->running());
    EXPECT_EQ(wanted, (std::vector<bool>{true, false}));
    EXPECT_EQ(fed(), 0);
    // Nothing recovers by itself: no "No sound" later.
    rig.clock.advance(10);
    rig.clock.advance(10);
    EXPECT_EQ(rig.log.errors().size(), 1u);
    EXPECT_EQ(rig.sourceCount(), 1u);
}

TEST_F(Audio, TheRingKeepsTheLastSecondAndAHalf) {
    start();
    pass(3);
    const auto [entries, seconds, first, last] = rig.probe().locked(
        [](auto& f) { return std::tuple(f.ring.size(), f.ringSeconds, f.ring.front().start, f.ring.back().start); });
    EXPECT_EQ(entries, 150u);
    EXPECT_NEAR(seconds, 1.5, 1e-6);
    EXPECT_NEAR(first, 1.5, 1e-6);
    EXPECT_NEAR(last, 2.99, 1e-6);
    rig.listener->setMode(ListenMode::pushToTalk);
    rig.listener->beginPushToTalk();
    // The press replays the last 0.3 s of the ring.
    EXPECT_EQ(rig.recognizer()->cuts().back().replayAt.size(), 30u);
}

struct LevelCase {
    float rms;
    float level;
};

class AudioLevels : public Audio, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(AudioLevels, ReadFromMinusFiftyDecibelsToFullScale) {
    start();
    rig.source()->deliver(tone(mono16, 0.01, GetParam().rms));
    const auto levels = rig.log.all<VoiceEvent::Level>();
    ASSERT_EQ(levels.size(), 1u);
    EXPECT_NEAR(levels[0].level, GetParam().level, 1e-4);
}

INSTANTIATE_TEST_SUITE_P(Cases, AudioLevels,
                         ::testing::Values(LevelCase{1.0f, 1}, LevelCase{0.1f, 0.6f}, LevelCase{0.00316f, 0},
                                           LevelCase{0.0001f, 0}, LevelCase{0, 0}));

TEST_F(Audio, LevelsComeAtMostEveryFiftyMilliseconds) {
    start();
    for (double gap : {0.0, 0.03, 0.03, 0.05, 0.049, 0.001}) {
        rig.clock.advance(gap);
        rig.source()->deliver(tone(mono16, 0.01));
    }
    // At 0, 0.06, 0.11 and 0.16 (0.03 after 0 is too soon; 0.159 is 0.049 after 0.11).
    EXPECT_EQ(rig.log.all<VoiceEvent::Level>().size(), 4u);
}

TEST_F(Audio, PushToTalkWithoutTheKeyCountsAndKeepsButDoesNotFeed) {
    start(ListenMode::pushToTalk);
    pass(0.1);
    EXPECT_NEAR(fed(), 0.1, 1e-9);
    EXPECT_EQ(rig.probe().locked([](auto& f) { return f.ring.size(); }), 10u);
    EXPECT_TRUE(rig.recognizer()->appended().empty());
    rig.listener->beginPushToTalk();
    pass(0.1);
    EXPECT_EQ(appendedFrames(), 1600u);
}

TEST_F(Audio, MutedAroundATonePastTheLaterOfTheTwoDeadlines) {
    start();
    pass(1);  // the endpointer learns the room
    // The tone's own bus margin (0.08 s) is later than the caller's (0.05 s): it holds.
    const double tone = 0.2;
    rig.listener->ignoreMicrophone(tone + 0.05);
    EarconBus::announce(tone + 0.08);
    rig.listener->ignoreMicrophone(tone + 0.05);
    const auto now = rig.probe().uptimeNow();
    EXPECT_EQ(rig.probe().locked([](auto& f) { return f.ignoreUntilWall; }), now + 280'000'000u);
    const std::size_t before = appendedFrames();
    pass(0.27, 0.1f);
    // Heard by the recogniser, unseen by the endpointer.
    EXPECT_EQ(appendedFrames() - before, 27u * 160u);
    EXPECT_EQ(rig.listener->state(), ListenerState::listening());
    pass(0.5, 0.1f);
    EXPECT_EQ(rig.listener->state(), ListenerState::hearing());
}

TEST_F(Audio, ASilentRecogniserIsRenewedOnceAfterFourSecondsOfSpeech) {
    saidWordsOnce();
    const auto before = rig.recognizer()->cuts().size();
    pass(7, 0.1f);
    std::vector<ScriptedRecognizer::Cut> replayed;
    for (const auto& cut : rig.recognizer()->cuts())
        if (cut.replayAt.size() > 100) replayed.push_back(cut);
    ASSERT_EQ(replayed.size(), 1u) << rig.recognizer()->cuts().size() - before << " cuts";
    // 1.5 s of replay, beginning 1.5 s before the cut.
    EXPECT_EQ(replayed[0].replayAt.size(), 150u);
    const double cutAt = replayed[0].replayAt.back() + 0.01;
    const double speechStart = replayed[0].replayAt.front();  // ≥ 4 s of speech before it
    EXPECT_GT(cutAt - 1.0, 4.0);
    EXPECT_LT(cutAt - 1.0, 4.2);
    EXPECT_NEAR(cutAt - speechStart, 1.5, 0.011);
}

// A recogniser behind the audio (its engine starved on a busy machine):
// speech it has not heard yet is kept, and its words come when it does.
class AudioBehind : public Audio {
protected:
    // Listening in a learnt room, the recogniser a second behind.
    void SetUp() override {
        start();
        pass(1);
        rig.recognizer()->hearThrough(0.0);
        session = rig.recognizer()->currentSession();
        cutsBefore = rig.recognizer()->cuts().size();
        // A short word, then silence.
        pass(0.3, 0.1f);
        pass(2.0);
    }
    std::vector<ScriptedRecognizer::Cut> newCuts() {
        const auto all = rig.recognizer()->cuts();
        return {all.begin() + static_cast<std::ptrdiff_t>(cutsBefore), all.end()};
    }
    // Once the worker waits for the recogniser to hear the utterance.
    bool waitsToHear() {
        return rig.until([&] { return !rig.recognizer()->heardWaits().empty(); });
    }

    int session = 0;
    std::size_t cutsBefore = 0;
};

TEST_F(AudioBehind, SpeechWithoutTextYetEndsOnItsSilenceAndItsLateWordsAreTheFinal) {
    // Neither flushed nor thrown away: one cut, at the end, with nothing replayed.
    const auto cuts = newCuts();
    ASSERT_EQ(cuts.size(), 1u);
    EXPECT_EQ(cuts[0].closed, session);
    EXPECT_TRUE(cuts[0].replayAt.empty());
    ASSERT_TRUE(waitsToHear());
    // The cut came 650 ms into the silence, and the worker waits for the recogniser to hear that far.
    EXPECT_NEAR(rig.recognizer()->heardWaits().back(), 1.3 + 0.65, 0.011);
    EXPECT_TRUE(rig.log.finals().empty());
    rig.recognizer()->say(session, "yes", 1.0, 1.3, true);
    rig.recognizer()->hearThrough(3.3);
    ASSERT_TRUE(rig.until([&] { return rig.log.finals().size() == 1; }));
    EXPECT_EQ(rig.log.finals()[0].text, "Yes");
}

TEST_F(AudioBehind, SoundTheRecogniserFindsNoWordsInOnceItHeardItIsLetGoUnsaid) {
    ASSERT_TRUE(waitsToHear());
    rig.recognizer()->hearThrough(3.3);
    ASSERT_TRUE(rig.until([&] { return rig.listener->state() == ListenerState::listening(); }));
    pass(0.5);
    EXPECT_TRUE(rig.log.finals().empty());
    EXPECT_TRUE(rig.log.all<VoiceEvent::Unheard>().empty());
}

TEST_F(Audio, ARecogniserBehindIsNotRenewedForItsSilence) {
    saidWordsOnce();
    rig.recognizer()->hearThrough(0.5);
    pass(7, 0.1f);
    for (const auto& cut : rig.recognizer()->cuts()) EXPECT_LT(cut.replayAt.size(), 100u);
}

TEST_F(Audio, ASilentRecogniserIsNotRenewedBeforeItEverSaidAnything) {
    start();
    pass(1);
    pass(7, 0.1f);
    for (const auto& cut : rig.recognizer()->cuts()) EXPECT_LT(cut.replayAt.size(), 100u);
}

TEST_F(Audio, AnIdleSessionIsRecycledOnceTheRingIsQuiet) {
    start();
    rig.listener->setRecycleAfterSeconds(5);
    pass(4.5, 0.0025f);
    pass(0.01, 0.0032f);  // above the quiet level: postpones the recycle for 1.5 s
    const auto before = rig.recognizer()->cuts().size();
    pass(1.45, 0.0025f);
    EXPECT_EQ(rig.recognizer()->cuts().size(), before);
    pass(0.1, 0.0025f);
    ASSERT_EQ(rig.recognizer()->cuts().size(), before + 1);
    const auto cut = rig.recognizer()->cuts().back();
    EXPECT_EQ(cut.replayAt.size(), 30u);  // the last 0.3 s
    // Once the loud buffer (4.5 … 4.51 s) has left the ring.
    EXPECT_NEAR(rig.probe().locked([](auto& f) { return f.sessionAudioStart; }), 6.01, 1e-6);
}

TEST_F(Audio, TextThatNeverBecameAnUtteranceIsDroppedAfterTwoSeconds) {
    start();
    pass(1);
    const int session = rig.recognizer()->currentSession();
    rig.probe().segment(session, "uh", 0.5, 0.6, false);
    const auto before = rig.recognizer()->cuts().size();
    pass(2.0);
    EXPECT_EQ(rig.recognizer()->cuts().size(), before);
    EXPECT_EQ(rig.probe().transcript(), "Uh");
    pass(0.02);
    ASSERT_EQ(rig.recognizer()->cuts().size(), before + 1);
    EXPECT_TRUE(rig.recognizer()->cuts().back().replayAt.empty());
    EXPECT_EQ(rig.probe().transcript(), "");
}

}  // namespace
}  // namespace ToviVoice
