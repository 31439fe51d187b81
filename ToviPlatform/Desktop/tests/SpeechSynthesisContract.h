/*
 * Runs a speech back-end through its harness: SetUp builds the harness from the test parameter,
 * skips where it cannot run, and keeps its speech for the test body. The utterance tests make a
 * synthesizer with a run loop and a handler, speak, and judge the ends the handler is told of.
 * Tests that expect ends gather them in a WatchRecorder, whose wait is bounded; the test that
 * expects none holds the posted jobs back until the synthesizer is gone.
 */
#pragma once
// The behaviour every speech back-end must show, as one parameterised
// suite. A back-end's tests include this header once and instantiate it:
//
//   INSTANTIATE_TEST_SUITE_P(Sim, SynthesisContract, ::testing::Values(SynthesisHarnessFactory(makeSim)));
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "ToviPlatform/Desktop/SpeechSynthesis.h"
#include "ToviPlatform/Desktop/tests/WatchRecorder.h"

namespace ToviPlatform::Contract {

// What a back-end supplies to be tested. Only speech() has to be overridden: by default nothing is
// missing, and speakOn() leaves the utterance to end by itself.
class SynthesisHarness {
public:
    virtual ~SynthesisHarness() = default;
    // Why this back-end cannot run here; none when it can.
    virtual std::optional<std::string> missing() { return std::nullopt; }
    virtual std::shared_ptr<SpeechSynthesis> speech() = 0;
    // The utterance being spoken comes to its end (a real back-end just speaks on).
    virtual void speakOn() {}
};

using SynthesisHarnessFactory = std::function<std::unique_ptr<SynthesisHarness>()>;

class SynthesisContract : public ::testing::TestWithParam<SynthesisHarnessFactory> {
protected:
    void SetUp() override {
        harness = GetParam()();
        // GTEST_SKIP returns from SetUp, so speech() is not asked for when something is missing;
        // the test body is then not run and never meets the null pointer.
        if (auto why = harness->missing()) GTEST_SKIP() << "no speech here: " << *why;
        speech = harness->speech();
    }

    // The first of the platform's own voices.
    std::string ownVoice() {
        const auto prefix = speech->voicePrefix();
        for (const auto& voice : speech->voices())
            if (voice.identifier.starts_with(prefix)) return voice.identifier;
        // Empty when no voice carries the prefix, which the first test rules out.
        return {};
    }
    static std::shared_ptr<const SpeechUtterance> utterance(std::string text, std::string voice) {
        return std::make_shared<const SpeechUtterance>(
            SpeechUtterance{.text = std::move(text), .voice = std::move(voice)});
    }
    // Twelve sentences, so that speech is still under way when a test stops or drops the
    // synthesizer; a short text might finish first.
    static std::string longText() {
        std::string text;
        for (int i = 0; i < 12; ++i) text += "This sentence is here to keep the voice busy for a while. ";
        return text;
    }

    std::unique_ptr<SynthesisHarness> harness;
    std::shared_ptr<SpeechSynthesis> speech;
};

TEST_P(SynthesisContract, VoicesAreNamedTaggedAndThePlatformsOwnCarryItsPrefix) {
    const auto prefix = speech->voicePrefix();
    EXPECT_EQ(prefix.size(), 10u);
    EXPECT_TRUE(prefix.ends_with("."));
    const auto voices = speech->voices();
    ASSERT_FALSE(voices.empty());
    std::set<std::string> identifiers;
    const std::regex tag("[a-z]{2,8}(-[A-Za-z0-9]+)*");  // a language tag
    for (const auto& voice : voices) {
        // insert gives false for an identifier already in the set, so two voices sharing one fail
        // here.
        EXPECT_TRUE(identifiers.insert(voice.identifier).second) << voice.identifier;
        EXPECT_FALSE(voice.name.empty()) << voice.identifier;
        EXPECT_TRUE(std::regex_match(voice.language, tag)) << voice.identifier << " " << voice.language;
    }
    EXPECT_FALSE(ownVoice().empty());
    EXPECT_TRUE(std::regex_match(speech->currentLanguageCode(), tag)) << speech->currentLanguageCode();
}

TEST_P(SynthesisContract, AnUtteranceSaidToItsEndIsToldFinishedOnce) {
    WatchRecorder<SpeechEnded> ends;
    // The handler points into the recorder, so the recorder is declared first and outlives the
    // synthesizer.
    auto synthesizer = speech->makeSynthesizer(ends.runLoop(), ends.handler());
    const auto said = utterance("Done.", ownVoice());
    synthesizer->speak(said);
    EXPECT_TRUE(synthesizer->isSpeaking());
    harness->speakOn();
    ASSERT_TRUE(ends.waitFor(1));
    // values() flushes the recorder's queue before copying, so a second end already posted would
    // be counted and fail the size check.
    const auto got = ends.values();
    ASSERT_EQ(got.size(), 1u);
    // Compares shared pointers: the end must carry the very object given to speak(), not one with
    // equal text.
    EXPECT_EQ(got[0].utterance, said);
    EXPECT_EQ(got[0].how, SpeechEnd::finished);
    EXPECT_FALSE(synthesizer->isSpeaking());
}

TEST_P(SynthesisContract, StopCancelsTheSpokenAndTheQueuedInTheirOrder) {
    WatchRecorder<SpeechEnded> ends;
    auto synthesizer = speech->makeSynthesizer(ends.runLoop(), ends.handler());
    const auto first = utterance(longText(), ownVoice());
    const auto second = utterance("And then this.", ownVoice());
    synthesizer->speak(first);
    synthesizer->speak(second);
    synthesizer->stopSpeaking();
    ASSERT_TRUE(ends.waitFor(2));
    const auto got = ends.values();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].utterance, first);
    EXPECT_EQ(got[1].utterance, second);
    EXPECT_EQ(got[0].how, SpeechEnd::cancelled);
    EXPECT_EQ(got[1].how, SpeechEnd::cancelled);
    EXPECT_FALSE(synthesizer->isSpeaking());
}

TEST_P(SynthesisContract, AnUtteranceInAVoiceTheMachineLacksEndsCancelled) {
    WatchRecorder<SpeechEnded> ends;
    auto synthesizer = speech->makeSynthesizer(ends.runLoop(), ends.handler());
    const auto said = utterance("Hello.", "lanternfly.no-such-voice");
    synthesizer->speak(said);
    ASSERT_TRUE(ends.waitFor(1));
    const auto got = ends.values();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].utterance, said);
    EXPECT_EQ(got[0].how, SpeechEnd::cancelled);
}

TEST_P(SynthesisContract, NothingIsToldOnceTheSynthesizerIsGone) {
    // Held jobs run only in runAll(), after both synthesizers are gone. An end posted by
    // stopSpeaking() may therefore still be waiting when its synthesizer is dropped, and running
    // it must not reach the handler.
    HeldRunLoop held;
    int told = 0;
    auto stopped = speech->makeSynthesizer(held.runLoop(), [&](const SpeechEnded&) { ++told; });
    stopped->speak(utterance(longText(), ownVoice()));
    stopped->stopSpeaking();
    stopped.reset();
    // Dropped while it speaks, and with more queued.
    auto speaking = speech->makeSynthesizer(held.runLoop(), [&](const SpeechEnded&) { ++told; });
    speaking->speak(utterance(longText(), ownVoice()));
    speaking->speak(utterance("And then this.", ownVoice()));
    speaking.reset();
    (void)held.runAll();
    EXPECT_EQ(told, 0);
}

}  // namespace ToviPlatform::Contract
