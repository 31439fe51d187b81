// The finger snap heard by this host's own classifier: over the project's
// clips (snaps mixed into espeak-ng speech and a room's noise, and a minute
// of speech and other sounds with no snap), and through the tests' sound
// server, played into a null sink of the test's own and heard by the
// sound-trigger listener's own microphone.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>

#include "ToviPlatform/Linux/HostDesktop.h"
#include "ToviPlatform/Linux/SnapClassifier.h"
#include "ToviPlatform/Linux/tests/SoundClips.h"
#include "ToviPlatform/Linux/tests/SoundServerTools.h"
#include "ToviPlatform/System/Files.h"
#include "ToviVoice/Audio/MicrophoneSource.h"
#include "ToviVoice/Sounds/SoundClassifier.h"
#include "ToviVoice/Sounds/SoundEars.h"

namespace ToviVoice {
namespace {

namespace Clips = ToviPlatform::Linux::SoundClips;
namespace Sound = ToviPlatform::Linux::SoundTesting;
using namespace std::chrono_literals;

std::size_t samplesAt(double seconds) { return static_cast<std::size_t>(seconds * Clips::rate); }

void scaleToPeak(std::vector<float>& clip, float peak) {
    float loudest = 1e-6f;
    for (float s : clip) loudest = std::max(loudest, std::fabs(s));
    for (auto& s : clip) s *= peak / loudest;
}

// Sentences one after another, at a talker's level, `seconds` long.
std::optional<std::vector<float>> talk(double seconds) {
    static const char* sentences[] = {
        "open the settings and turn the volume down a little",
        "please take a picture of this window and save it to the desktop",
        "what time is my next meeting, and who else is coming",
        "type a short note that says the kettle is on",
        "check the weather for tomorrow, then start some music",
    };
    std::vector<float> out;
    for (std::size_t i = 0; out.size() < samplesAt(seconds); ++i) {
        auto said = Clips::speech(sentences[i % std::size(sentences)]);
        if (!said) return std::nullopt;
        scaleToPeak(*said, 0.35f);
        Clips::addInto(out, *said, out.size(), 1.0f);
        Clips::addInto(out, Clips::roomNoise(0.3, 0.0f, 1), out.size(), 1.0f);
    }
    out.resize(samplesAt(seconds));
    return out;
}

struct Fired {
    double time;
    double onset;
};

// Every snap firing the real classifier and the decider give over a track.
std::vector<Fired> snapFirings(const std::vector<float>& track) {
    ToviPlatform::ScopedDesktop scoped(std::make_shared<const ToviPlatform::Desktop>(ToviPlatform::Desktop{
        .backendName = "linux", .soundClassificationFacility = ToviPlatform::Linux::makeSoundClassification()}));
    SoundClassifier classifier(PCMFormat::standard(Clips::rate));
    SoundDecider decider;
    std::vector<Fired> fired;
    classifier.setOnWindow([&](const LabelConfidences& classes, double end) {
        for (const auto& f : decider.feedWithOnsets(end, classes, {SoundTrigger::snap}, false))
            fired.push_back({end, f.onset});
    });
    constexpr std::size_t block = 1024;
    for (std::size_t at = 0; at < track.size(); at += block) {
        PCMBuffer buffer(PCMFormat::standard(Clips::rate), block);
        const std::size_t n = std::min(block, track.size() - at);
        std::copy_n(track.begin() + static_cast<std::ptrdiff_t>(at), n, buffer.floatChannel(0));
        buffer.setFrameLength(n);
        classifier.analyze(buffer);
    }
    classifier.finish();
    return fired;
}

TEST(SnapClips, NineOfTenSnapsAreHeardAmidSpeechAndNoise) {
    auto speech = talk(32);
    if (!speech) GTEST_SKIP() << "no /usr/bin/espeak-ng (scripts/setup installs it)";
    std::vector<float> track = Clips::roomNoise(32, 0.003f, 7);
    Clips::addInto(track, *speech, 0, 1.0f);
    std::vector<double> snaps;
    for (int v = 0; v < 10; ++v) {
        const double at = 1.5 + 3.0 * v;
        snaps.push_back(at);
        Clips::addInto(track, Clips::snap(v), samplesAt(at), 0.7f);
    }
    const auto fired = snapFirings(track);
    int heard = 0, wrong = 0;
    for (double at : snaps) {
        const auto n = std::count_if(fired.begin(), fired.end(),
                                     [&](const Fired& f) { return f.onset >= at && f.time <= at + 2.0; });
        heard += n >= 1;
        EXPECT_LE(n, 1) << "the snap at " << at << " s fired " << n << " times";
    }
    for (const auto& f : fired)
        if (std::none_of(snaps.begin(), snaps.end(), [&](double at) { return f.onset >= at && f.time <= at + 2.0; }))
            ++wrong;
    EXPECT_GE(heard, 9);
    EXPECT_LE(wrong, 1);
}

TEST(SnapClips, AtMostOneFalseFiringInAMinuteOfSpeechAndOtherSounds) {
    auto speech = talk(60);
    if (!speech) GTEST_SKIP() << "no /usr/bin/espeak-ng (scripts/setup installs it)";
    std::vector<float> track = Clips::roomNoise(60, 0.003f, 8);
    // Speech for the first half, the other sounds over the second half and a few over speech.
    std::vector<float> firstHalf(speech->begin(), speech->begin() + static_cast<std::ptrdiff_t>(samplesAt(30)));
    Clips::addInto(track, firstHalf, 0, 1.0f);
    const std::function<std::vector<float>(int)> makers[] = {Clips::clap, Clips::click, Clips::knock, Clips::whistle,
                                                             Clips::tone};
    int placed = 0;
    for (double at = 20; at < 58; at += 1.6, ++placed) {
        const auto& make = makers[static_cast<std::size_t>(placed) % std::size(makers)];
        Clips::addInto(track, make(placed), samplesAt(at), 0.7f);
    }
    const auto fired = snapFirings(track);
    std::string when;
    for (const auto& f : fired) when += " " + std::to_string(f.time);
    EXPECT_LE(fired.size(), 1u) << "snaps fired at" << when << " s";
}

TEST(SoundServerSnaps, EachSnapThroughTheNullSinkIsHeardOnceAndRecently) {
    if (auto why = Sound::serverMissing()) GTEST_SKIP() << *why;
    auto speech = talk(10);
    if (!speech) GTEST_SKIP() << "no /usr/bin/espeak-ng (scripts/setup installs it)";
    const auto folder = ToviPlatform::Files::folder(ToviPlatform::Files::Folder::temporary) /
                        ("lanternfly-snaps-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    struct Cleanup {
        std::filesystem::path folder;
        ~Cleanup() { std::filesystem::remove_all(folder); }
    } cleanup{folder};
    std::vector<float> track = Clips::roomNoise(10, 0.003f, 3);
    Clips::addInto(track, *speech, 0, 1.0f);
    const double snaps[] = {2.5, 5.5, 8.0};
    for (std::size_t i = 0; i < std::size(snaps); ++i)
        Clips::addInto(track, Clips::snap(static_cast<int>(i)), samplesAt(snaps[i]), 0.7f);
    const auto file = (folder / "snaps.wav").string();
    std::ofstream(file, std::ios::binary) << Clips::wav(track);

    Sound::OwnSink sink("snaps");
    ASSERT_TRUE(sink.loaded());
    ToviPlatform::ScopedDesktop scoped(ToviPlatform::Linux::hostDesktop(folder / "preferences"));
    std::mutex lock;
    std::condition_variable changed;
    std::vector<double> ages;
    std::vector<EarsState> states;
    // No playback monitor: the test's own player is the only sound, and it is what the microphone should hear.
    auto ears = SoundEars::make({
        .makeSource = [&](bool echo) { return MicrophoneSource::make(echo, sink.microphone()); },
    });
    ears->setOnHeard([&](SoundTrigger, double age) {
        std::lock_guard guard(lock);
        ages.push_back(age);
        changed.notify_all();
    });
    ears->setOnState([&](const EarsState& state) {
        std::lock_guard guard(lock);
        states.push_back(state);
        changed.notify_all();
    });
    ears->listen({SoundTrigger::snap});
    {
        std::unique_lock guard(lock);
        ASSERT_TRUE(changed.wait_for(guard, 10s, [&] { return ears->ownsMicrophone(); }));
    }
    auto player =
        ToviPlatform::Process::spawn({.program = "/usr/bin/paplay", .arguments = {"--device=" + sink.sink(), file}});
    (void)player.wait();
    {
        std::unique_lock guard(lock);
        (void)changed.wait_for(guard, 3s, [&] { return ages.size() >= std::size(snaps); });
    }
    ears->listen({});
    std::lock_guard guard(lock);
    EXPECT_EQ(ages.size(), std::size(snaps));
    for (double age : ages) EXPECT_LE(age, 2.0);
    for (const auto& state : states) EXPECT_NE(state.kind, EarsState::Kind::paused) << state.reason;
}

}  // namespace
}  // namespace ToviVoice
