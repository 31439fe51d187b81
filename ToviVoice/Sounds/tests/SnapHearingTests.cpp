// The finger snap heard by this host's own classifier: over the project's
// clips (snaps mixed into espeak-ng speech and a room's noise, snaps inside
// voiced speech in four voices at levels around the speech's own, dry and
// ringing snaps soft and loud, snaps in quick succession, and minutes of
// speech and other sounds with no snap), and through the tests' sound
// server, played into a null sink of the test's own and heard by the
// sound-trigger listener's own microphone.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>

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

// A clip of ours at another rate, by linear interpolation.
std::vector<float> atRate(const std::vector<float>& clip, double rate) {
    std::vector<float> out(static_cast<std::size_t>(static_cast<double>(clip.size()) * rate / Clips::rate));
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double x = static_cast<double>(i) * Clips::rate / rate;
        const auto j = static_cast<std::size_t>(x);
        const double f = x - static_cast<double>(j);
        out[i] = static_cast<float>(clip[j] * (1 - f) + (j + 1 < clip.size() ? clip[j + 1] : 0.0f) * f);
    }
    return out;
}

// Every snap firing the real classifier and the decider give over a track (at `rate`).
std::vector<Fired> snapFirings(const std::vector<float>& track, double rate = Clips::rate) {
    ToviPlatform::ScopedDesktop scoped(std::make_shared<const ToviPlatform::Desktop>(ToviPlatform::Desktop{
        .backendName = "linux", .soundClassificationFacility = ToviPlatform::Linux::makeSoundClassification()}));
    SoundClassifier classifier(PCMFormat::standard(rate));
    SoundDecider decider;
    std::vector<Fired> fired;
    classifier.setOnWindow([&](const LabelConfidences& classes, double end) {
        for (const auto& f : decider.feedWithOnsets(end, classes, {SoundTrigger::snap}, false))
            fired.push_back({end, f.onset});
    });
    constexpr std::size_t block = 1024;
    for (std::size_t at = 0; at < track.size(); at += block) {
        PCMBuffer buffer(PCMFormat::standard(rate), block);
        const std::size_t n = std::min(block, track.size() - at);
        std::copy_n(track.begin() + static_cast<std::ptrdiff_t>(at), n, buffer.floatChannel(0));
        buffer.setFrameLength(n);
        classifier.analyze(buffer);
    }
    classifier.finish();
    return fired;
}

// Requests with plenty of stops and bursts (t, k, p, ch), each said once
// in `voice` at a talker's level with 0.4 s of quiet after it (about 50 s).
const std::vector<float>* spokenIn(const std::string& voice) {
    static const char* requests[] = {
        "open the settings and turn the volume down a little",
        "please take a picture of this window and save it to the desktop",
        "what time is my next meeting, and who else is coming",
        "type a short note that says the kettle is on",
        "check the weather for tomorrow, then start some music",
        "stop",
        "open the calculator",
        "send a message to my mother",
        "play some music",
        "close all the windows",
        "search the web for cheap flights to paris",
        "take a screenshot",
        "show me my calendar for tomorrow",
        "lock the screen",
        "make the text bigger",
        "write an email to john about the meeting",
        "sixty six kicks, a quick tick tock, it sticks to the pot",
        "split the cheque at the top of the stack, then pack it back",
    };
    static std::map<std::string, std::optional<std::vector<float>>> made;
    auto& out = made[voice];
    if (!out) {
        std::vector<float> all;
        for (const char* request : requests) {
            auto said = Clips::speech(request, voice);
            if (!said) return nullptr;
            scaleToPeak(*said, 0.35f);
            Clips::addInto(all, *said, all.size(), 1.0f);
            all.resize(all.size() + samplesAt(0.4), 0.0f);
        }
        out = std::move(all);
    }
    return &*out;
}

const char* const voices[] = {"en-us", "en-gb", "en-us+f3", "en-gb-scotland"};

// Middles of 50 ms spans where the speech is voiced (the span and those
// either side of it within 12 dB of its loudest), at least `apart` apart.
std::vector<double> voicedTimes(const std::vector<float>& speech, double apart) {
    const std::size_t span = samplesAt(0.05);
    std::vector<double> level;
    double top = 0;
    for (std::size_t at = 0; at + span <= speech.size(); at += span) {
        double sum = 0;
        for (std::size_t i = at; i < at + span; ++i) sum += speech[i] * speech[i];
        level.push_back(std::sqrt(sum / static_cast<double>(span)));
        top = std::max(top, level.back());
    }
    std::vector<double> out;
    for (std::size_t k = 1; k + 1 < level.size(); ++k) {
        const double t = static_cast<double>(k) * 0.05;
        const bool voiced = level[k - 1] > top / 4 && level[k] > top / 4 && level[k + 1] > top / 4;
        if (voiced && (out.empty() || t - out.back() >= apart)) out.push_back(t);
    }
    return out;
}

// How many of the snaps at `snaps` fired (once within 2 s of it), and how many firings were of none.
struct Tally {
    int heard = 0;
    int twice = 0;
    int wrong = 0;
};
Tally tally(const std::vector<Fired>& fired, const std::vector<double>& snaps) {
    Tally out;
    const auto of = [](const Fired& f, double at) { return f.onset >= at && f.time <= at + 2.0; };
    for (double at : snaps) {
        const auto n = std::count_if(fired.begin(), fired.end(), [&](const Fired& f) { return of(f, at); });
        out.heard += n >= 1;
        out.twice += n > 1;
    }
    for (const auto& f : fired)
        out.wrong += std::none_of(snaps.begin(), snaps.end(), [&](double at) { return of(f, at); });
    return out;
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
    const auto got = tally(snapFirings(track), snaps);
    EXPECT_EQ(got.twice, 0);
    EXPECT_GE(got.heard, 9);
    EXPECT_LE(got.wrong, 1);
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

// Snaps laid into voiced speech every 3 s, each its peak `levelDB` over
// the speech's, their decays from dry to ringing, over a quiet room.
struct InSpeech {
    std::vector<float> track;
    std::vector<double> snaps;
};
InSpeech snapsInSpeech(const std::vector<float>& speech, double levelDB) {
    InSpeech out{.track = Clips::roomNoise(static_cast<double>(speech.size()) / Clips::rate, 0.003f, 8)};
    Clips::addInto(out.track, speech, 0, 1.0f);
    const double decays[] = {0.004, 0, 0.006, 0, 0.01};
    out.snaps = voicedTimes(speech, 3.0);
    for (std::size_t i = 0; i < out.snaps.size(); ++i) {
        auto snap = Clips::snapDecaying(static_cast<int>(i), decays[i % std::size(decays)]);
        scaleToPeak(snap, static_cast<float>(0.35 * std::pow(10.0, levelDB / 20)));
        Clips::addInto(out.track, snap, samplesAt(out.snaps[i]), 1.0f);
    }
    return out;
}

TEST(SnapClips, SnapsInsideVoicedSpeechAreHeardFromItsOwnLevelUp) {
    const struct {
        double levelDB;
        double atLeast;  // share of the snaps heard, over the four voices
    } levels[] = {{6, 0.9}, {0, 0.55}, {-6, 0}};
    for (const auto& level : levels) {
        Tally all;
        std::size_t snaps = 0;
        for (const char* voice : voices) {
            const auto* speech = spokenIn(voice);
            if (!speech) GTEST_SKIP() << "no /usr/bin/espeak-ng (scripts/setup installs it)";
            const auto made = snapsInSpeech(*speech, level.levelDB);
            const auto got = tally(snapFirings(made.track), made.snaps);
            EXPECT_EQ(got.twice, 0) << voice << " at " << level.levelDB << " dB";
            EXPECT_EQ(got.wrong, 0) << voice << " at " << level.levelDB << " dB";
            all.heard += got.heard;
            snaps += made.snaps.size();
        }
        std::cout << "snaps " << level.levelDB << " dB over voiced speech: " << all.heard << " of " << snaps
                  << " heard\n";
        EXPECT_GE(all.heard, level.atLeast * static_cast<double>(snaps)) << level.levelDB << " dB";
    }
}

TEST(SnapClips, NoSnapFiresInSevenMinutesOfSpeechInFourVoices) {
    double seconds = 0;
    std::string when;
    for (const char* voice : voices) {
        const auto* speech = spokenIn(voice);
        if (!speech) GTEST_SKIP() << "no /usr/bin/espeak-ng (scripts/setup installs it)";
        const double length = static_cast<double>(speech->size()) / Clips::rate;
        // Over a quiet room, and over digital silence.
        std::vector<float> room = Clips::roomNoise(length, 0.003f, 8);
        Clips::addInto(room, *speech, 0, 1.0f);
        for (const std::vector<float>* track : {static_cast<const std::vector<float>*>(&room), speech}) {
            for (const auto& f : snapFirings(*track)) when += " " + std::string(voice) + "@" + std::to_string(f.time);
            seconds += length;
        }
    }
    std::cout << seconds << " s of speech, snaps fired at:" << when << "\n";
    EXPECT_EQ(when, "");
}

// The same speech as the sound server captures it, at 44.1 kHz.
TEST(SnapClips, NoSnapFiresOnThatSpeechAtTheSoundServersRate) {
    std::string when;
    for (const char* voice : voices) {
        const auto* speech = spokenIn(voice);
        if (!speech) GTEST_SKIP() << "no /usr/bin/espeak-ng (scripts/setup installs it)";
        for (float floor : {0.003f, 0.0f}) {
            std::vector<float> track = Clips::roomNoise(static_cast<double>(speech->size()) / Clips::rate, floor, 8);
            Clips::addInto(track, *speech, 0, 1.0f);
            for (const auto& f : snapFirings(atRate(track, 44100), 44100))
                when += " " + std::string(voice) + "@" + std::to_string(f.time);
        }
    }
    EXPECT_EQ(when, "");
}

// Four snaps of each decay, soft and loud, 2.5 s apart in a quiet room:
// each fires once, and nothing else does.
void expectEachSnapHeardInAQuietRoom(std::initializer_list<double> decays) {
    for (double decay : decays) {
        for (float peak : {0.05f, 0.2f, 0.9f}) {
            SCOPED_TRACE("decay " + std::to_string(decay) + " s, peak " + std::to_string(peak));
            std::vector<float> track = Clips::roomNoise(12, 0.003f, 4);
            std::vector<double> snaps;
            for (int v = 0; v < 4; ++v) {
                snaps.push_back(1.0 + 2.5 * v);
                auto snap = Clips::snapDecaying(v, decay);
                scaleToPeak(snap, peak);
                Clips::addInto(track, snap, samplesAt(snaps.back()), 1.0f);
            }
            const auto got = tally(snapFirings(track), snaps);
            EXPECT_EQ(got.heard, 4);
            EXPECT_EQ(got.twice, 0);
            EXPECT_EQ(got.wrong, 0);
        }
    }
}

TEST(SnapClips, DryAndRingingSnapsAreHeardSoftAndLoudInAQuietRoom) {
    expectEachSnapHeardInAQuietRoom({0.004, 0.006, 0.008, 0.011});
}

// Once fired, the snap waits out its gap: a second snap 0.6 s after the
// first is part of the same firing; one 1.8 s after it fires again.
TEST(SnapClips, ASecondSnapWithinTheGapIsPartOfTheFirstFiring) {
    const struct {
        double apart;
        std::size_t firings;
    } cases[] = {{0.6, 1}, {1.8, 2}, {2.5, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.apart) + " s apart");
        std::vector<float> track = Clips::roomNoise(6, 0.003f, 5);
        Clips::addInto(track, Clips::snap(1), samplesAt(1.0), 0.7f);
        Clips::addInto(track, Clips::snap(2), samplesAt(1.0 + c.apart), 0.7f);
        const auto fired = snapFirings(track);
        ASSERT_EQ(fired.size(), c.firings);
        EXPECT_GE(fired[0].onset, 1.0);
        EXPECT_LE(fired[0].time, 2.0);
        if (c.firings == 2) {
            EXPECT_GE(fired[1].onset, 1.0 + c.apart);
        }
    }
}

// Two snaps closer than the gap, in a quiet room, soft or loud: neither
// hides the other; they fire once, from the first, and a snap after the
// gap fires again.
TEST(SnapClips, TwoSnapsInQuickSuccessionFireOnceFromTheFirst) {
    const struct {
        double apart;
        float peak;
    } cases[] = {{0.15, 0.7f}, {0.2, 0.7f}, {0.3, 0.7f}, {0.3, 0.2f}, {0.4, 0.7f}, {0.5, 0.2f}, {0.5, 0.9f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.apart) + " s apart, peak " + std::to_string(c.peak));
        std::vector<float> track = Clips::roomNoise(6, 0.003f, 5);
        for (const auto& [variant, at] : {std::pair{1, 1.0}, {2, 1.0 + c.apart}, {3, 3.5}}) {
            auto snap = Clips::snap(variant);
            scaleToPeak(snap, c.peak);
            Clips::addInto(track, snap, samplesAt(at), 1.0f);
        }
        const auto fired = snapFirings(track);
        ASSERT_EQ(fired.size(), 2u);
        EXPECT_GE(fired[0].onset, 1.0);
        EXPECT_LE(fired[0].time, 2.0);
        EXPECT_GE(fired[1].onset, 3.5);
        EXPECT_LE(fired[1].time, 4.5);
    }
}

// A crack that dies within 2 or 3 ms over the palm's thump is a snap.
TEST(SnapClips, VeryDrySnapsAreHeardSoftAndLoudInAQuietRoom) {
    expectEachSnapHeardInAQuietRoom({0.002, 0.0025, 0.003});
}

// A microphone whose stream begins in the middle of speech (a monitor
// that was idle until something played), at the sound server's rate and
// at ours: the abrupt start is no snap.
TEST(SnapClips, AStreamThatStartsInsideSpeechFiresNoSnap) {
    auto speech = talk(3);
    if (!speech) GTEST_SKIP() << "no /usr/bin/espeak-ng (scripts/setup installs it)";
    std::vector<float> track = Clips::roomNoise(3, 0.003f, 3);
    Clips::addInto(track, *speech, 0, 1.0f);
    for (double rate : {44100.0, 48000.0}) {
        for (int ms = 0; ms <= 100; ms += 5) {
            SCOPED_TRACE(std::to_string(rate) + " Hz, from " + std::to_string(ms) + " ms");
            const std::vector<float> late(track.begin() + static_cast<std::ptrdiff_t>(samplesAt(ms / 1000.0)),
                                          track.end());
            EXPECT_TRUE(snapFirings(atRate(late, rate), rate).empty());
        }
    }
}

// What the sound-trigger listener's own microphone reported while `track`
// played into a null sink of the test's own: each snap's age, and every state.
struct ServerHearing {
    std::vector<double> ages;
    std::vector<EarsState> states;
};
ServerHearing heardThroughTheServer(const std::vector<float>& track, std::size_t snaps) {
    const auto folder = ToviPlatform::Files::folder(ToviPlatform::Files::Folder::temporary) /
                        ("lanternfly-snaps-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    struct Cleanup {
        std::filesystem::path folder;
        ~Cleanup() { std::filesystem::remove_all(folder); }
    } cleanup{folder};
    const auto file = (folder / "snaps.wav").string();
    std::ofstream(file, std::ios::binary) << Clips::wav(track);

    Sound::OwnSink sink("snaps");
    EXPECT_TRUE(sink.loaded());
    if (!sink.loaded()) return {};
    ToviPlatform::ScopedDesktop scoped(ToviPlatform::Linux::hostDesktop(folder / "preferences"));
    std::mutex lock;
    std::condition_variable changed;
    ServerHearing out;
    // No playback monitor: the test's own player is the only sound, and it is what the microphone should hear.
    auto ears = SoundEars::make({
        .makeSource = [&](bool echo) { return MicrophoneSource::make(echo, sink.microphone()); },
    });
    ears->setOnHeard([&](SoundTrigger, double age) {
        std::lock_guard guard(lock);
        out.ages.push_back(age);
        changed.notify_all();
    });
    ears->setOnState([&](const EarsState& state) {
        std::lock_guard guard(lock);
        out.states.push_back(state);
        changed.notify_all();
    });
    ears->listen({SoundTrigger::snap});
    {
        std::unique_lock guard(lock);
        EXPECT_TRUE(changed.wait_for(guard, 10s, [&] { return ears->ownsMicrophone(); }));
    }
    auto player =
        ToviPlatform::Process::spawn({.program = "/usr/bin/paplay", .arguments = {"--device=" + sink.sink(), file}});
    (void)player.wait();
    {
        std::unique_lock guard(lock);
        (void)changed.wait_for(guard, 3s, [&] { return out.ages.size() >= snaps; });
    }
    ears->listen({});
    std::lock_guard guard(lock);
    return out;
}

TEST(SoundServerSnaps, EachSnapThroughTheNullSinkIsHeardOnceAndRecently) {
    if (auto why = Sound::serverMissing()) GTEST_SKIP() << *why;
    auto speech = talk(10);
    if (!speech) GTEST_SKIP() << "no /usr/bin/espeak-ng (scripts/setup installs it)";
    std::vector<float> track = Clips::roomNoise(10, 0.003f, 3);
    Clips::addInto(track, *speech, 0, 1.0f);
    const double snaps[] = {2.5, 5.5, 8.0};
    for (std::size_t i = 0; i < std::size(snaps); ++i)
        Clips::addInto(track, Clips::snap(static_cast<int>(i)), samplesAt(snaps[i]), 0.7f);
    const auto heard = heardThroughTheServer(track, std::size(snaps));
    EXPECT_EQ(heard.ages.size(), std::size(snaps));
    for (double age : heard.ages) EXPECT_LE(age, 2.0);
    for (const auto& state : heard.states) EXPECT_NE(state.kind, EarsState::Kind::paused) << state.reason;
}

TEST(SoundServerSnaps, SnapsInsideSpeechAreHeardThroughTheNullSink) {
    if (auto why = Sound::serverMissing()) GTEST_SKIP() << *why;
    const auto* spoken = spokenIn("en-us");
    if (!spoken) GTEST_SKIP() << "no /usr/bin/espeak-ng (scripts/setup installs it)";
    const std::vector<float> speech(spoken->begin(), spoken->begin() + static_cast<std::ptrdiff_t>(samplesAt(15)));
    const auto made = snapsInSpeech(speech, 6);
    ASSERT_GE(made.snaps.size(), 4u);
    const auto heard = heardThroughTheServer(made.track, made.snaps.size());
    EXPECT_GE(heard.ages.size() + 1, made.snaps.size());
    EXPECT_LE(heard.ages.size(), made.snaps.size());
    for (double age : heard.ages) EXPECT_LE(age, 2.0);
    for (const auto& state : heard.states) EXPECT_NE(state.kind, EarsState::Kind::paused) << state.reason;
}

}  // namespace
}  // namespace ToviVoice
