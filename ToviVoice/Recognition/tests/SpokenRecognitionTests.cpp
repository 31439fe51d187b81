// Speech made at test time (espeak-ng, sox) recognised by pocketsphinx:
// played through a null sink of the test's own on the tests' sound server
// and heard by the microphone, or handed to the recogniser as samples.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <functional>
#include <numeric>

#include "ToviCore/Runtime/Clock.h"
#include "ToviPlatform/Linux/HostDesktop.h"
#include "ToviPlatform/Linux/SphinxSpeech.h"
#include "ToviPlatform/Linux/tests/SoundServerTools.h"
#include "ToviPlatform/Linux/tests/SpokenSet.h"
#include "ToviPlatform/System/Files.h"
#include "ToviVoice/Audio/MicrophoneSource.h"
#include "ToviVoice/Audio/PCMConverter.h"
#include "ToviVoice/Recognition/LegacyRecognizer.h"
#include "ToviVoice/Transcripts/TranscriptTidy.h"

namespace ToviVoice {
namespace {

namespace Sound = ToviPlatform::Linux::SoundTesting;
namespace SpokenSet = ToviPlatform::Linux::SpokenSet;
using namespace std::chrono_literals;

using Sound::speechToolsMissing;

// A folder of the test's own, removed when it goes.
struct Scratch {
    // The process id in the name keeps test programs running at the same time out of each other's
    // folder. Within one process the name is the same each time, so two Scratch objects must not
    // be alive together: the first to go would remove the folder of both.
    Scratch()
        : folder(ToviPlatform::Files::folder(ToviPlatform::Files::Folder::temporary) /
                 ("lanternfly-recognition-" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(folder);
    }
    ~Scratch() { std::filesystem::remove_all(folder); }
    [[nodiscard]] std::string at(const std::string& name) const { return (folder / name).string(); }
    std::filesystem::path folder;
};

// What the recogniser told, as it came.
struct Told {
    // Guards both vectors: the callbacks fill them while waitFinal reads them.
    std::mutex lock;
    std::condition_variable changed;
    std::vector<RecognizedSegment> segments;
    std::vector<std::string> failures;

    // Both callbacks keep a pointer to this object, so it must stay where it is for as long as the
    // recogniser may still call them.
    void listen(LegacyRecognizer& recognizer) {
        recognizer.setOnSegment([this](const RecognizedSegment& segment) {
            std::lock_guard guard(lock);
            segments.push_back(segment);
            changed.notify_all();
        });
        recognizer.setOnFailure([this](const std::string& why) {
            std::lock_guard guard(lock);
            failures.push_back(why);
            changed.notify_all();
        });
    }
    // The first final that `matches`, once told (none after a minute, or on a failure).
    std::optional<RecognizedSegment> waitFinal(const std::function<bool(const RecognizedSegment&)>& matches) {
        std::unique_lock guard(lock);
        std::optional<RecognizedSegment> found;
        (void)changed.wait_for(guard, 60s, [&] {
            // Every wake scans from the first segment again, and the scan also runs before the
            // first wait, so a final told before the call is found too. Once one is found, later
            // matches do not replace it.
            for (const auto& s : segments)
                if (s.isFinal && !found && matches(s)) found = s;
            // A failure ends the wait early instead of using up the minute. The scan comes first,
            // so a match already told is still returned when a failure has been told as well.
            return found.has_value() || !failures.empty();
        });
        return found;
    }
};

// Compares whole entries of the word list, not substrings. The word is compared as given, so it
// must be in the form that the word splitter yields.
bool holdsWord(const std::string& text, const std::string& word) {
    const auto words = TranscriptWords::words(text);
    return std::find(words.begin(), words.end(), word) != words.end();
}

// Word error rate: word-level edits (substitutions, insertions, deletions) over the reference's words.
double wordError(const std::string& reference, const std::string& heard) {
    // Both texts go through the same splitter, so whatever it evens out does not count as an edit.
    const auto r = TranscriptWords::words(reference);
    const auto h = TranscriptWords::words(heard);
    // An empty reference gives 0 whatever was heard, which avoids dividing by zero. The rate can
    // pass 1 through insertions: one reference word heard as three, the right one among them, is 2
    // edits over 1 word, so 2.
    return r.empty() ? 0 : static_cast<double>(SpokenSet::editDistance(r, h)) / static_cast<double>(r.size());
}

TEST(SpeechWordError, CountsEditsOverTheReference) {
    EXPECT_DOUBLE_EQ(wordError("open the settings", "open the settings"), 0);
    // One deletion over three reference words.
    EXPECT_DOUBLE_EQ(wordError("open the settings", "open settings"), 1.0 / 3);
    // Two insertions, "a" and "now". The divisor stays at the reference's three words, not the
    // five heard.
    EXPECT_DOUBLE_EQ(wordError("open the settings", "open a the settings now"), 2.0 / 3);
    EXPECT_DOUBLE_EQ(wordError("open the settings", ""), 1);
}

// The synthetic voice the tests speak with (US English, as the model is).
constexpr const char* voice = "en-us+f2";

// The sentence as 16 kHz mono 16-bit samples, its silences trimmed, with
// half a second of silence before and after.
std::vector<std::int16_t> spoken(const Scratch& scratch, const std::string& sentence) {
    (void)Sound::programOutput("/usr/bin/espeak-ng",
                               {"-v", voice, "-s", "165", "-w", scratch.at("said.wav"), sentence});
    // The silence effect as used here trims only the start, so the sound is reversed, trimmed
    // again and reversed back to trim the end. The pad comes last, or the trimming would take it
    // off again. The lone dash sends headerless samples to standard output, which makes the
    // returned string the samples themselves.
    const std::string raw = Sound::programOutput("/usr/bin/sox", {scratch.at("said.wav"),
                                                                  "-t",
                                                                  "raw",
                                                                  "-r",
                                                                  "16000",
                                                                  "-b",
                                                                  "16",
                                                                  "-c",
                                                                  "1",
                                                                  "-e",
                                                                  "signed-integer",
                                                                  "-",
                                                                  "silence",
                                                                  "1",
                                                                  "0.01",
                                                                  "1%",
                                                                  "reverse",
                                                                  "silence",
                                                                  "1",
                                                                  "0.01",
                                                                  "1%",
                                                                  "reverse",
                                                                  "pad",
                                                                  "0.5",
                                                                  "0.5"});
    // Two bytes make a sample, and an odd last byte would be dropped. Empty output gives an empty
    // vector, which the caller's size check catches.
    std::vector<std::int16_t> samples(raw.size() / 2);
    std::memcpy(samples.data(), raw.data(), samples.size() * 2);
    return samples;
}

// The sentences of the word-error set: requests a person makes of the agent.
constexpr const char* testSentences[] = {
    "open the settings", "what is the weather today", "send a message to my mother",
    "play some music",   "close all the windows",
};

TEST(SpeechRecognitionWords, ASentenceOfTheTestSetHasAWordErrorOfAtMostThirtyPercent) {
    if (auto why = speechToolsMissing()) GTEST_SKIP() << *why;
    Scratch scratch;
    // Declared after the scratch folder, so it is undone before the folder that holds its
    // preferences is removed.
    ToviPlatform::ScopedDesktop scoped(ToviPlatform::Linux::hostDesktop(scratch.folder / "preferences"));
    auto& time = ToviCore::systemTime();
    auto recognizer = LegacyRecognizer::make("en-US", time.clock, time.sleeper);
    Told told;
    told.listen(*recognizer);
    (void)recognizer->start();
    double best = 1, total = 0;
    std::string report;
    // Seconds of audio fed so far. It runs on from sentence to sentence, so the times given to the
    // recogniser never go back.
    double at = 0;
    for (const char* sentence : testSentences) {
        const auto samples = spoken(scratch, sentence);
        // The two half-second pads alone come to 16000 samples, so anything this short means the
        // tools gave no usable sound.
        ASSERT_GT(samples.size(), 8000u) << sentence;
        // Taken before any audio goes in. Finals of earlier sentences stay in the list, and the
        // session number is what tells this sentence's final from theirs.
        const int session = recognizer->currentSession();
        for (std::size_t i = 0; i < samples.size(); i += 1600) {
            // Chunks are a tenth of a second and the last may be shorter: 20000 samples go in as
            // twelve chunks of 1600 and one of 800.
            const std::size_t n = std::min<std::size_t>(1600, samples.size() - i);
            PCMBuffer buffer(LegacyRecognizer::format(), n);
            buffer.setFrameLength(n);
            std::copy_n(samples.begin() + static_cast<std::ptrdiff_t>(i), n, buffer.int16Channel(0));
            recognizer->append(buffer, at);
            at += static_cast<double>(n) / 16000;
        }
        (void)recognizer->cut({});
        const auto final = told.waitFinal([&](const RecognizedSegment& s) { return s.session == session; });
        ASSERT_TRUE(final.has_value()) << "no final for “" << sentence << "”";
        const double error = wordError(sentence, final->text);
        best = std::min(best, error);
        total += error;
        report += std::string("\n  “") + sentence + "” → “" + final->text + "” " + std::to_string(error);
    }
    recognizer->stop();
    EXPECT_TRUE(told.failures.empty());
    // Only the best sentence is held to the limit; the mean is just printed. One wrong word in a
    // three-word sentence is 0.33 and too much, while one in "close all the windows" is 0.25 and
    // passes.
    EXPECT_LE(best, 0.30) << report;
    std::printf("word error, mean over %zu sentences: %.2f; best %.2f%s\n", std::size(testSentences),
                total / static_cast<double>(std::size(testSentences)), best, report.c_str());
}

TEST(SoundServerRecognition, ASpokenSentenceGivesAPartialThenAFinal) {
    if (auto why = Sound::serverMissing()) GTEST_SKIP() << *why;
    if (auto why = speechToolsMissing()) GTEST_SKIP() << *why;
    Scratch scratch;
    // Two requests for the recogniser to settle on the voice, then the sentence: a quiet
    // second before each and two after.
    const char* said[] = {"play some music", "send a message to my mother", "close all the windows"};
    std::vector<std::string> padded;
    for (const char* sentence : said) {
        const std::string name = "said-" + std::to_string(padded.size());
        (void)Sound::programOutput("/usr/bin/espeak-ng",
                                   {"-v", voice, "-s", "165", "-w", scratch.at(name + ".wav"), sentence});
        padded.push_back(scratch.at(name + "-padded.wav"));
        (void)Sound::programOutput(
            "/usr/bin/sox", {scratch.at(name + ".wav"), "-r", "48000", "-b", "16", padded.back(), "pad", "1.0", "2.0"});
    }
    // With several files named, sox joins them in order and writes to the last, so the output path
    // goes at the end of the same list.
    padded.push_back(scratch.at("all.wav"));
    (void)Sound::programOutput("/usr/bin/sox", padded);

    Sound::OwnSink sink("recognition");
    ASSERT_TRUE(sink.loaded());
    ToviPlatform::ScopedDesktop scoped(ToviPlatform::Linux::hostDesktop(scratch.folder / "preferences"));
    auto& time = ToviCore::systemTime();
    auto recognizer = LegacyRecognizer::make("en-US", time.clock, time.sleeper);
    Told told;
    told.listen(*recognizer);
    const PCMFormat target = recognizer->start();

    auto source = MicrophoneSource::make(false, sink.microphone());
    // Guards the converter and the running time, which the buffer callback changes.
    std::mutex feeding;
    std::unique_ptr<PCMConverter> converter;
    double audioTime = 0;
    source->setOnBuffer([&](const PCMBuffer& buffer) {
        std::lock_guard guard(feeding);
        // Made at the first buffer, since the microphone's format is read from the buffer itself.
        if (!converter) converter = PCMConverter::make(buffer.format(), target);
        if (!converter) return;
        if (auto converted = converter->convert(buffer, false)) recognizer->append(*converted, audioTime);
        // Counted in the source's frames and rate, so time moves on even when the conversion
        // yields nothing: 4800 frames at 48000 Hz add 0.1 s.
        audioTime += static_cast<double>(buffer.frameLength()) / buffer.format().sampleRate;
    });
    // Listening begins before the player does, so the start of the sound is not missed.
    source->start();
    auto player = ToviPlatform::Process::spawn(
        {.program = "/usr/bin/paplay", .arguments = {"--device=" + sink.sink(), scratch.at("all.wav")}});
    // The recogniser ends each utterance by itself in the silence after it.
    const auto final = told.waitFinal([](const RecognizedSegment& s) { return holdsWord(s.text, "close"); });
    (void)player.wait();
    // The microphone stops before the recogniser it feeds.
    source->stop();
    recognizer->stop();

    // Held to the end of the test. waitFinal takes this same lock, which is not recursive, so it
    // must not be called from here on.
    std::lock_guard guard(told.lock);
    EXPECT_TRUE(told.failures.empty());
    std::string finals;
    for (const auto& s : told.segments)
        if (s.isFinal) finals += "\n  " + std::to_string(s.session) + ": “" + s.text + "”";
    ASSERT_TRUE(final.has_value()) << "no final holding “close” in " << audioTime << " s of audio:" << finals;
    // Its first word, which the model hears surely; how well the rest is heard is the word-error test's.
    EXPECT_TRUE(holdsWord(final->text, "close")) << finals;
    // Looks only in the session of the awaited final, so partials of the two earlier requests do
    // not count.
    const auto firstPartial = std::find_if(told.segments.begin(), told.segments.end(), [&](const RecognizedSegment& s) {
        return !s.isFinal && s.session == final->session;
    });
    const auto firstFinal = std::find_if(told.segments.begin(), told.segments.end(), [&](const RecognizedSegment& s) {
        return s.isFinal && s.session == final->session;
    });
    ASSERT_NE(firstPartial, told.segments.end()) << "no partial before the final";
    // Segments are stored in the order told, so a lower position means told earlier.
    EXPECT_LT(firstPartial - told.segments.begin(), firstFinal - told.segments.begin());
    EXPECT_LE(firstPartial->end, firstFinal->end);
}

}  // namespace
}  // namespace ToviVoice
