#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "ToviVoice/Endpoint/Endpointer.h"

namespace ToviVoice {
namespace {

using E = Endpointer;

// A level trace in 10 ms buffers from t = 0: each stretch a level in dB
// (none: digital silence) for some seconds, with the text state the
// listener would give.
struct Stretch {
    std::optional<double> db;
    double seconds;
    bool hasText = false;
    std::string text;
};

struct Trace {
    std::vector<std::pair<double, E::Event>> events;  // (time fed, event)
    double end = 0;
};

float rmsOf(std::optional<double> db) { return db ? static_cast<float>(std::pow(10.0, *db / 20)) : 0.0f; }

Trace play(E& endpointer, const std::vector<Stretch>& trace, double start = 0, std::int64_t* version = nullptr) {
    Trace run;
    double t = start;
    std::int64_t v = version ? *version : 0;
    std::string lastText;
    for (const auto& s : trace) {
        const int steps = static_cast<int>(std::lround(s.seconds * 100));
        for (int i = 0; i < steps; ++i) {
            t += 0.01;
            if (s.text != lastText) {
                lastText = s.text;
                ++v;
            }
            for (auto& e : endpointer.feed(rmsOf(s.db), t, s.hasText, E::looksUnfinished(s.text), v))
                run.events.emplace_back(t, e);
        }
    }
    if (version) *version = v;
    run.end = t;
    return run;
}

// Speech-like levels: syllables at -28 dB between dips to -40, 0.1 s each.
std::vector<Stretch> voice(double seconds, bool hasText = false, const std::string& text = "") {
    std::vector<Stretch> out;
    for (int i = 0; i < static_cast<int>(std::lround(seconds * 10)); ++i)
        out.push_back({i % 2 == 0 ? -28.0 : -40.0, 0.1, hasText, text});
    return out;
}

// Warm: half a second of a quiet room at -60 dB (the floor learns -60).
E warmEndpointer() {
    E endpointer;
    (void)play(endpointer, {{-60, 0.5}});
    return endpointer;
}

template <class T>
std::vector<double> timesOf(const Trace& run) {
    std::vector<double> out;
    for (const auto& [t, e] : run.events)
        if (std::holds_alternative<T>(e)) out.push_back(t);
    return out;
}

TEST(Endpointer, WarmUpSaysNothingHoweverLoud) {
    E endpointer;
    auto run = play(endpointer, {{-10, 0.29}});
    EXPECT_TRUE(run.events.empty());
    EXPECT_FALSE(endpointer.isWarm());
    (void)play(endpointer, {{-10, 0.02}}, run.end);
    EXPECT_TRUE(endpointer.isWarm());
    EXPECT_DOUBLE_EQ(endpointer.floorDB(), -20);  // the loud warm-up's floor, clamped
}

TEST(Endpointer, DigitalSilenceIsLearntAsTheFloorNotTheSpeechAfterIt) {
    E endpointer;
    auto run = play(endpointer, {{std::nullopt, 1.0}});
    EXPECT_TRUE(endpointer.isWarm());
    EXPECT_DOUBLE_EQ(endpointer.floorDB(), -85);
    // The first request is seen 70 ms after its first syllable, as any later one.
    run = play(endpointer, voice(1.0), run.end);
    ASSERT_FALSE(run.events.empty());
    ASSERT_TRUE(std::holds_alternative<E::SpeechStarted>(run.events[0].second));
    EXPECT_NEAR(std::get<E::SpeechStarted>(run.events[0].second).at, 1.0, 0.011);
}

TEST(Endpointer, AFloorLearntFromSpeechIsLearntAgainFromTheQuietBeforeTheNext) {
    E endpointer;
    // Speech from the first buffer: the warm-up takes it for the room.
    auto run = play(endpointer, voice(1.0, true, "open it."));
    EXPECT_GT(endpointer.floorDB(), -45);
    run = play(endpointer, {{std::nullopt, 2.0, true, "open it."}}, run.end);
    endpointer.reset();
    EXPECT_LT(endpointer.floorDB(), -80);  // digital silence
    run = play(endpointer, {{std::nullopt, 0.5}, {-50, 0.2}}, run.end);
    EXPECT_EQ(timesOf<E::SpeechStarted>(run).size(), 1u);  // quiet speech is heard again

    E room;
    run = play(room, voice(1.0, true, "open it."));
    room.reset();
    run = play(room, {{-62, 1.5}}, run.end);
    EXPECT_NEAR(room.floorDB(), -62, 1e-4);  // a quiet room's floor falls at once
}

TEST(Endpointer, SpeechStartsAfterSeventyMillisecondsAtTheFirstLoudStepMinusItsLength) {
    auto endpointer = warmEndpointer();
    // Loud for 50 ms, one quiet step, then loud again: the onset is the second loud run's.
    auto run = play(endpointer, {{-30, 0.05}, {-60, 0.01}, {-30, 0.08}}, 0.5);
    ASSERT_EQ(run.events.size(), 1u);
    ASSERT_TRUE(std::holds_alternative<E::SpeechStarted>(run.events[0].second));
    EXPECT_NEAR(std::get<E::SpeechStarted>(run.events[0].second).at, 0.57 - 0.01, 1e-9);
    EXPECT_NEAR(run.events[0].first, 0.63, 0.011);
}

// Read between the steps: the utterance ends where its voice last was, not
// where the silence that ended it ran out.
TEST(Endpointer, AnUtteranceEndsAtItsLastVoicedStep) {
    auto endpointer = warmEndpointer();
    std::int64_t version = 0;
    auto speaking = play(endpointer, {{-30, 1.0, true, "open it."}, {-60, 0.3, true, "open it."}}, 0.5, &version);
    ASSERT_TRUE(timesOf<E::Ended>(speaking).empty());
    EXPECT_NEAR(endpointer.lastVoiced(), 1.5, 0.011);
    auto rest = play(endpointer, {{-60, 1.0, true, "open it."}}, speaking.end, &version);
    ASSERT_EQ(timesOf<E::Ended>(rest).size(), 1u);
    const auto ended = std::get<E::Ended>(rest.events.back().second);
    EXPECT_EQ(ended.end, endpointer.lastVoiced());
    EXPECT_NEAR(ended.start, endpointer.speechStart(), 1e-9);
    EXPECT_GT(rest.events.back().first - ended.end, 0.6);
}

struct Scenario {
    const char* name;
    std::vector<Stretch> trace;  // after 0.5 s of warm-up at -60 dB
    std::vector<double> flushes, ends, discards;
    bool textPending = false;  // the recogniser behind the audio throughout
};

void PrintTo(const Scenario& scenario, std::ostream* out) { *out << scenario.name; }

class EndpointerScenarios : public ::testing::TestWithParam<Scenario> {};

TEST_P(EndpointerScenarios, EndAsTheRulesSay) {
    auto endpointer = warmEndpointer();
    endpointer.setTextPending(GetParam().textPending);
    auto run = play(endpointer, GetParam().trace, 0.5);
    auto near = [](const std::vector<double>& got, const std::vector<double>& want) {
        if (got.size() != want.size()) return false;
        for (std::size_t i = 0; i < got.size(); ++i)
            if (std::abs(got[i] - want[i]) > 0.011) return false;
        return true;
    };
    EXPECT_TRUE(near(timesOf<E::Flush>(run), GetParam().flushes)) << ::testing::PrintToString(timesOf<E::Flush>(run));
    EXPECT_TRUE(near(timesOf<E::Ended>(run), GetParam().ends)) << ::testing::PrintToString(timesOf<E::Ended>(run));
    EXPECT_TRUE(near(timesOf<E::Discarded>(run), GetParam().discards))
        << ::testing::PrintToString(timesOf<E::Discarded>(run));
}

INSTANTIATE_TEST_SUITE_P(
    Traces, EndpointerScenarios,
    ::testing::Values(
        // Speech 0.5 → 1.5 with text ending in a full stop: ended 650 ms after the last voiced step.
        Scenario{"finished", {{-30, 1.0, true, "open it."}, {-60, 1.0, true, "open it."}}, {}, {1.5 + 0.65}, {}},
        // The last word "and": 600 ms more.
        Scenario{"unfinished", {{-30, 1.0, true, "open and"}, {-60, 1.5, true, "open and"}}, {}, {1.5 + 1.25}, {}},
        // A short word, 300 ms: the quick flush 170 ms into the silence, then the end.
        Scenario{"yes", {{-30, 0.3, true, "yes."}, {-60, 1.0, true, "yes."}}, {0.8 + 0.17}, {0.8 + 0.65}, {}},
        // No text: a flush at 650 ms of silence, the discard at 1550 ms (the quick flush first, short speech).
        Scenario{"no text", {{-30, 0.3}, {std::nullopt, 2.0}}, {0.8 + 0.17, 0.8 + 0.65}, {}, {0.8 + 1.55}},
        // Sound with no text for 8 s is given up.
        Scenario{"give up", voice(9.0), {}, {}, {0.5 + 8.0 + 0.01}},
        // Steady sound (a fan, broadband noise) is no voice, text or none: given up
        // at the first check, every 0.25 s, after it has held 1.5 s since its onset at 0.56.
        Scenario{"steady", {{-35, 9.0}}, {}, {}, {2.09}},
        Scenario{"steady with text", {{-35, 9.0, true, "thigh"}}, {}, {}, {2.09}},
        // The recogniser behind: no text yet tells nothing. No flush, no
        // discard: the utterance ends on its end silence, and whatever the
        // final holds tells.
        Scenario{"no text yet", {{-30, 0.3}, {std::nullopt, 2.0}}, {}, {0.8 + 0.65}, {}, true},
        Scenario{"no text yet, long", voice(9.0), {}, {}, {}, true},
        Scenario{"no text yet for 45 s", voice(46.0), {}, {0.5 + 45.0}, {}, true},
        Scenario{"finished, behind",
                 {{-30, 1.0, true, "open it."}, {-60, 1.0, true, "open it."}},
                 {},
                 {1.5 + 0.65},
                 {},
                 true},
        Scenario{"steady, behind", {{-35, 9.0}}, {}, {}, {2.09}, true}));

TEST(Endpointer, SteadyNoiseInShortBuffersIsJudgedOverFiftyMillisecondSpans) {
    auto endpointer = warmEndpointer();
    // Buffers of 2.5 ms a few dB apart, as a few milliseconds of broadband noise are.
    std::vector<E::Event> events;
    double t = 0.5;
    for (int i = 0; i < 1200 && events.empty(); ++i) {
        t += 0.0025;
        for (auto& e : endpointer.feed(rmsOf(i % 2 ? -32 : -38), t, true, false, 1))
            if (!std::holds_alternative<E::SpeechStarted>(e)) events.push_back(e);
    }
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<E::Discarded>(events[0]));
    EXPECT_LT(t, 0.5 + 2.0);
    EXPECT_GT(endpointer.floorDB(), -40);  // raised to the noise: the rest of it is no speech
}

TEST(Endpointer, AGivenUpEpisodeRaisesTheFloorToItsTenthPercentileNeverAboveMinusTwenty) {
    auto endpointer = warmEndpointer();
    (void)play(endpointer, {{-30, 9.0}}, 0.5);
    EXPECT_NEAR(endpointer.floorDB(), -30, 1e-4);
    EXPECT_EQ(endpointer.phase(), E::Phase::idle);
}

TEST(Endpointer, ANoisyRoomEndsOnStableTextAndAQuieterLevel) {
    auto endpointer = warmEndpointer();
    // Speech at -20 then the room at -40: above the continue threshold (-54), far below the speech level.
    auto run = play(endpointer, {{-20, 1.0, true, "open mail."}, {-40, 2.0, true, "open mail."}}, 0.5);
    const auto ends = timesOf<E::Ended>(run);
    ASSERT_EQ(ends.size(), 1u);
    // The text last changed at 0.51: 1050 ms later, and 300 ms below the speech level since 1.51.
    EXPECT_NEAR(ends[0], 1.81, 0.011);
}

TEST(Endpointer, AnUtteranceWithTextEndsAtFortyFiveSecondsWithNoFlush) {
    auto endpointer = warmEndpointer();
    std::int64_t version = 0;
    Trace run;
    double t = 0.5;
    // The text keeps changing, so the stability rule never ends it.
    for (int i = 0; i < 4600 && timesOf<E::Ended>(run).empty(); ++i) {
        t += 0.01;
        ++version;
        for (auto& e : endpointer.feed(rmsOf(i % 20 < 10 ? -28 : -40), t, true, false, version))
            run.events.emplace_back(t, e);
    }
    ASSERT_EQ(timesOf<E::Ended>(run).size(), 1u);
    EXPECT_TRUE(timesOf<E::Flush>(run).empty());
    const auto& [at, event] = run.events.back();
    const auto ended = std::get<E::Ended>(event);
    EXPECT_NEAR(at - ended.start, 45.0, 0.011);
}

TEST(Endpointer, RelearnPutsTheFloorBackAndResetKeepsIt) {
    E endpointer;
    (void)play(endpointer, {{-50, 0.5}});
    EXPECT_NEAR(endpointer.floorDB(), -50, 1e-4);
    endpointer.reset();
    EXPECT_NEAR(endpointer.floorDB(), -50, 1e-4);
    EXPECT_TRUE(endpointer.isWarm());
    endpointer.relearn();
    EXPECT_DOUBLE_EQ(endpointer.floorDB(), -70);
    EXPECT_FALSE(endpointer.isWarm());
}

TEST(Endpointer, LevelsThatAreNoNumberAreSilence) {
    EXPECT_DOUBLE_EQ(E::decibels(std::numeric_limits<float>::quiet_NaN()), -120);
    EXPECT_DOUBLE_EQ(E::decibels(std::numeric_limits<float>::infinity()), -120);
    EXPECT_DOUBLE_EQ(E::decibels(0), -120);
    EXPECT_DOUBLE_EQ(E::decibels(1), 0);
    auto endpointer = warmEndpointer();
    for (int i = 1; i <= 50; ++i)
        EXPECT_TRUE(endpointer.feed(std::numeric_limits<float>::quiet_NaN(), 0.5 + i * 0.01, false, false).empty());
    EXPECT_EQ(endpointer.phase(), E::Phase::idle);
    EXPECT_NEAR(endpointer.floorDB(), -60, 1e-4);
}

TEST(Endpointer, LooksUnfinished) {
    const std::pair<const char*, bool> cases[] = {
        {"", false},         {"   ", false},     {"open the", true},       {"Open The", true},
        {"open it.", false}, {"and?", false},    {"wait,", true},          {"so \u2026", true},
        {"a \u2013", true},  {"send it", false}, {"call them and ", true}, {"named", true},
    };
    for (const auto& [text, unfinished] : cases) EXPECT_EQ(E::looksUnfinished(text), unfinished) << text;
}

}  // namespace
}  // namespace ToviVoice
