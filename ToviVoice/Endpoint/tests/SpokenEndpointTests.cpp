// Speech made at test time (espeak-ng, sox) played into a null sink of the
// test's own on the tests' sound server, heard by the microphone source
// over PulseAudio and endpointed on the audio's own clock.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>

#include "ToviPlatform/Linux/HostDesktop.h"
#include "ToviPlatform/Linux/tests/SoundServerTools.h"
#include "ToviPlatform/System/Files.h"
#include "ToviVoice/Audio/Level.h"
#include "ToviVoice/Audio/MicrophoneSource.h"
#include "ToviVoice/Endpoint/Endpointer.h"

namespace ToviVoice {
namespace {

namespace Sound = ToviPlatform::Linux::SoundTesting;
using namespace std::chrono_literals;

// sox trimmed the speech at 1% of full scale; the room is at 0.2%.
constexpr float speechLevel = 0.01f;

struct Heard {
    std::mutex lock;
    std::condition_variable changed;
    Endpointer endpointer;
    double audioTime = 0;
    std::optional<double> firstSound;  // the audio time the file began (the first non-zero sample)
    // The speech as heard: the first and last samples above the room's
    // level. A player that falls behind under load delays what follows in
    // the heard audio, and the speech is where the microphone heard it.
    std::optional<double> speechStart, speechEnd;
    std::vector<std::pair<double, Endpointer::Event>> events;
};

TEST(SoundServerSpeech, OneUtteranceStartsAndEndsWhereTheSpeechDoes) {
    if (auto why = Sound::serverMissing()) GTEST_SKIP() << *why;
    for (const char* tool : {"/usr/bin/espeak-ng", "/usr/bin/sox", "/usr/bin/soxi"})
        if (!std::filesystem::exists(tool)) GTEST_SKIP() << "no " << tool << " (scripts/setup installs it)";
    const auto folder = ToviPlatform::Files::folder(ToviPlatform::Files::Folder::temporary) /
                        ("lanternfly-speech-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    struct Cleanup {
        std::filesystem::path folder;
        ~Cleanup() { std::filesystem::remove_all(folder); }
    } cleanup{folder};
    auto at = [&](const char* name) { return (folder / name).string(); };
    (void)Sound::programOutput("/usr/bin/espeak-ng", {"-w", at("said.wav"), "open the settings please"});
    // The speech alone (its own silences trimmed), then 1 s of a quiet room before it and 2 s after.
    (void)Sound::programOutput("/usr/bin/sox", {at("said.wav"), "-r", "48000", "-b", "16", at("speech.wav"), "silence",
                                                "1", "0.01", "1%", "reverse", "silence", "1", "0.01", "1%", "reverse"});
    for (auto [name, seconds] : {std::pair{"lead.wav", "1.0"}, std::pair{"tail.wav", "2.0"}})
        (void)Sound::programOutput("/usr/bin/sox", {"-n", "-r", "48000", "-c", "1", "-b", "16", at(name), "synth",
                                                    seconds, "whitenoise", "vol", "0.002"});
    (void)Sound::programOutput("/usr/bin/sox", {at("lead.wav"), at("speech.wav"), at("tail.wav"), at("all.wav")});
    const double speechSeconds = std::stod(Sound::programOutput("/usr/bin/soxi", {"-D", at("speech.wav")}));
    ASSERT_GT(speechSeconds, 0.5);

    Sound::OwnSink sink("speech");
    ASSERT_TRUE(sink.loaded());
    ToviPlatform::ScopedDesktop scoped(ToviPlatform::Linux::hostDesktop(folder / "preferences"));
    // Before the source: its callbacks reach them until the source is gone.
    Heard heard;
    std::vector<std::pair<std::string, bool>> problems;
    auto source = MicrophoneSource::make(false, sink.microphone());
    source->setOnBuffer([&](const PCMBuffer& buffer) {
        std::lock_guard guard(heard.lock);
        const double rate = buffer.format().sampleRate;
        const float* samples = buffer.floatChannel(0);
        for (std::size_t i = 0; i < buffer.frameLength(); ++i) {
            const double at = heard.audioTime + static_cast<double>(i) / rate;
            if (samples[i] != 0 && !heard.firstSound) heard.firstSound = at;
            if (std::fabs(samples[i]) < speechLevel) continue;
            if (!heard.speechStart) heard.speechStart = at;
            heard.speechEnd = at + 1 / rate;
        }
        heard.audioTime += static_cast<double>(buffer.frameLength()) / rate;
        const bool started = heard.endpointer.phase() != Endpointer::Phase::idle;
        // The recogniser's text once speech is under way: finished, so the end comes after the end silence.
        for (auto& event : heard.endpointer.feed(Level::rms(buffer), heard.audioTime, started, false, started ? 1 : 0))
            heard.events.emplace_back(heard.audioTime, event);
        heard.changed.notify_all();
    });
    source->setOnProblem([&](const std::string& message, bool fatal) {
        std::lock_guard guard(heard.lock);
        problems.emplace_back(message, fatal);
    });
    source->start();
    auto player = ToviPlatform::Process::spawn(
        {.program = "/usr/bin/paplay", .arguments = {"--device=" + sink.sink(), at("all.wav")}});
    {
        std::unique_lock guard(heard.lock);
        ASSERT_TRUE(heard.changed.wait_for(guard, 20s,
                                           [&] {
                                               return std::any_of(
                                                   heard.events.begin(), heard.events.end(), [](const auto& e) {
                                                       return std::holds_alternative<Endpointer::Ended>(e.second);
                                                   });
                                           }))
            << "no end heard in " << heard.audioTime << " s of audio";
    }
    (void)player.wait();
    source->stop();

    std::lock_guard guard(heard.lock);
    EXPECT_TRUE(problems.empty());
    ASSERT_TRUE(heard.firstSound.has_value());
    ASSERT_TRUE(heard.speechStart && heard.speechEnd);
    const double speechStart = *heard.speechStart, speechEnd = *heard.speechEnd;
    // As laid out in the file, when the player kept up.
    const std::string laidOut = "the file's speech from " + std::to_string(*heard.firstSound + 1.0) + " s to " +
                                std::to_string(*heard.firstSound + 1.0 + speechSeconds) + " s";
    std::vector<Endpointer::SpeechStarted> starts;
    std::vector<Endpointer::Ended> ends;
    for (const auto& [t, event] : heard.events) {
        if (auto* s = std::get_if<Endpointer::SpeechStarted>(&event)) starts.push_back(*s);
        if (auto* e = std::get_if<Endpointer::Ended>(&event)) ends.push_back(*e);
    }
    ASSERT_EQ(starts.size(), 1u);
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_NEAR(starts[0].at, speechStart, 0.15) << laidOut;
    EXPECT_NEAR(ends[0].end, speechEnd, 0.15) << laidOut;
}

}  // namespace
}  // namespace ToviVoice
