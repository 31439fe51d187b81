// Final transcripts into requests: the card, answer and general rules, the
// onset of the words and the held talk key.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "ToviKit/Coordinator/tests/VoiceDesk.h"

namespace ToviKit::CoordinatorTesting {
namespace {

using ToviUI::UIListenMode;
using Strings = std::vector<std::string>;

constexpr const char* sayYesAgain = "Say yes again, or press Return.";
constexpr const char* sayNameYes = "Say 'Lanternfly, yes', or press Return.";
constexpr const char* sayNameToAnswer = "Say 'Lanternfly, \u2026' to answer.";
const double nan = std::numeric_limits<double>::quiet_NaN();

enum class Open { nothing, card, question };

struct FinalCase {
    std::string name;
    Open open = Open::nothing;
    std::string text;
    // Seconds from the card or question being raised (at 0).
    std::optional<double> partialAt;
    double finalAt = 1;
    // The listener's speech onset, from the card's time; none: no timing facts.
    std::optional<double> onset;
    bool info = false;
    std::optional<std::pair<double, double>> talkKey;
    UIListenMode mode = UIListenMode::continuous;
    // A task runs (always with a card or question open).
    bool running = false;
    Strings log;
    std::optional<std::string> notice;
    Strings tones;
    // Whether the answer handed over counted as bare.
    std::optional<bool> bare;
};

class FinalRules : public ::testing::TestWithParam<FinalCase> {};

TEST_P(FinalRules, DecideWhatTheWordsBecome) {
    const auto& c = GetParam();
    ToviSettings settings = Desk::granted();
    settings.listenMode = c.mode;
    VoiceDesk voice(settings);
    auto& desk = voice.desk;
    const double start = desk.now;
    std::optional<bool> bare;
    voice.coordinator().app.resolveAsk = [&](const std::optional<std::string>& answer, bool byPerson) {
        bare = voice.coordinator().cards()->nextAnswerIsBare;
        voice.coordinator().cards()->resolveAsk(answer, byPerson);
    };

    std::vector<std::pair<double, std::function<void()>>> steps;
    steps.emplace_back(0, [&] {
        if (c.open == Open::card) (void)voice.raiseCard();
        if (c.open == Open::question) (void)voice.raiseQuestion();
        // A card or question belongs to a running task.
        desk.engine->running = c.running || c.open != Open::nothing;
    });
    if (c.partialAt) steps.emplace_back(*c.partialAt, [&] { (void)voice.partial(c.text); });
    if (c.talkKey) {
        steps.emplace_back(c.talkKey->first, [&] { voice.coordinator().voice().listen().talkDown(); });
        steps.emplace_back(c.talkKey->second, [&] { voice.coordinator().voice().listen().talkUp(); });
    }
    std::stable_sort(steps.begin(), steps.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [at, step] : steps) {
        desk.now = start + at;
        step();
    }
    desk.now = start + c.finalAt;
    desk.tones.clear();
    std::optional<ToviVoice::UtteranceInfo> info;
    if (c.info || c.onset)
        info = ToviVoice::UtteranceInfo{
            .duration = 0.3,
            .speechEndToFinalMS = 100,
            .speechOnsetUptime = c.onset ? std::optional<double>(start + *c.onset) : std::nullopt};

    EXPECT_EQ(voice.final(c.text, info), c.log);
    EXPECT_EQ(desk.model->notice(), c.notice);
    EXPECT_EQ(desk.tones, c.tones);
    EXPECT_EQ(bare, c.bare);
    EXPECT_EQ(desk.model->partial(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Voice, FinalRules,
    ::testing::Values(
        // The card: a yes begun before the card could be seen is refused.
        FinalCase{.name = "YesBegunTooSoonAfterTheCard",
                  .open = Open::card,
                  .text = "Lanternfly, yes",
                  .partialAt = 0.2,
                  .log = {"ignored: yes too soon after the card appeared"},
                  .notice = sayYesAgain,
                  .tones = {"error"}},
        FinalCase{.name = "YesBegunAtTheMarginWithTheWakeWord",
                  .open = Open::card,
                  .text = "Lanternfly, yes",
                  .partialAt = 0.3,
                  .log = {"control: confirmYes"},
                  .tones = {"heardYou"}},
        FinalCase{.name = "YesWithoutTheWakeWord",
                  .open = Open::card,
                  .text = "yes",
                  .partialAt = 0.5,
                  .log = {"ignored: yes without the wake word"},
                  .notice = sayNameYes,
                  .tones = {"error"}},
        FinalCase{.name = "YesSaidWithTheTalkKeyHeld",
                  .open = Open::card,
                  .text = "yes",
                  .partialAt = 0.5,
                  .talkKey = std::pair{0.4, 0.9},
                  .log = {"control: confirmYes"},
                  .tones = {"heardYou"}},
        FinalCase{.name = "TwoWordChatterIsIgnoredSilently",
                  .open = Open::card,
                  .text = "hello there",
                  .partialAt = 0.5,
                  .log = {"ignored: not addressed to Lanternfly"}},
        FinalCase{.name = "AThreeWordSentenceShowsHowToAnswer",
                  .open = Open::card,
                  .text = "what a day",
                  .partialAt = 0.5,
                  .log = {"ignored: not addressed to Lanternfly"},
                  .notice = sayNameYes},
        FinalCase{.name = "NoIsHandedOverAsAControl",
                  .open = Open::card,
                  .text = "no",
                  .partialAt = 0.5,
                  .log = {"control: confirmNo"},
                  .tones = {"heardYou"}},
        FinalCase{.name = "StopWithACardOpenStopsWithoutATone", .open = Open::card, .text = "stop", .log = {"stop"}},
        // The onset the listener measured, when it can be believed.
        FinalCase{.name = "AnOnsetTooSoonAfterTheCard",
                  .open = Open::card,
                  .text = "Lanternfly, yes",
                  .onset = 0.2,
                  .log = {"ignored: yes too soon after the card appeared"},
                  .notice = sayYesAgain,
                  .tones = {"error"}},
        FinalCase{.name = "AnOnsetAfterTheMargin",
                  .open = Open::card,
                  .text = "Lanternfly, yes",
                  .finalAt = 0.5,
                  .onset = 0.4,
                  .log = {"control: confirmYes"},
                  .tones = {"heardYou"}},
        FinalCase{.name = "AnOnset130SecondsOldIsNotUsed",
                  .open = Open::card,
                  .text = "Lanternfly, yes",
                  .finalAt = 130.1,
                  .onset = 0.1,
                  .log = {"control: confirmYes"},
                  .tones = {"heardYou"}},
        FinalCase{.name = "AnOnsetInTheFutureIsNotUsed",
                  .open = Open::card,
                  .text = "Lanternfly, yes",
                  .finalAt = 0.5,
                  .onset = 5,
                  .log = {"ignored: yes too soon after the card appeared"},
                  .notice = sayYesAgain,
                  .tones = {"error"}},
        FinalCase{.name = "AnOnsetThatIsNotANumberIsNotUsed",
                  .open = Open::card,
                  .text = "Lanternfly, yes",
                  .finalAt = 0.5,
                  .onset = nan,
                  .log = {"ignored: yes too soon after the card appeared"},
                  .notice = sayYesAgain,
                  .tones = {"error"}},
        FinalCase{.name = "ANegativeOnsetIsNotUsed",
                  .open = Open::card,
                  .text = "Lanternfly, yes",
                  .finalAt = 0.5,
                  .onset = -2000,
                  .log = {"ignored: yes too soon after the card appeared"},
                  .notice = sayYesAgain,
                  .tones = {"error"}},
        FinalCase{.name = "WithoutAnOnsetTheFinalsTimingsCount",
                  .open = Open::card,
                  .text = "Lanternfly, yes",
                  .finalAt = 0.9,
                  .info = true,
                  .log = {"control: confirmYes"},
                  .tones = {"heardYou"}},
        // The question: a bare answer within 8 s of it in continuous listening.
        FinalCase{.name = "ABareAnswerWithinEightSeconds",
                  .open = Open::question,
                  .text = "the blue one",
                  .partialAt = 5,
                  .finalAt = 6,
                  .log = {"answered"},
                  .tones = {"heardYou"},
                  .bare = true},
        FinalCase{.name = "ABareAnswerAfterEightSeconds",
                  .open = Open::question,
                  .text = "the blue one",
                  .partialAt = 9,
                  .finalAt = 10,
                  .log = {"ignored: not addressed to Lanternfly"},
                  .notice = sayNameToAnswer},
        FinalCase{.name = "ABareAnswerInWakeWordListening",
                  .open = Open::question,
                  .text = "the blue one",
                  .partialAt = 5,
                  .finalAt = 6,
                  .mode = UIListenMode::wakeWord,
                  .log = {"ignored: not addressed to Lanternfly"},
                  .notice = sayNameToAnswer},
        FinalCase{.name = "ANamedAnswerLateStillCounts",
                  .open = Open::question,
                  .text = "Lanternfly, the blue one",
                  .partialAt = 9,
                  .finalAt = 10,
                  .log = {"answered"},
                  .tones = {"heardYou"},
                  .bare = false},
        FinalCase{.name = "AnAnswerBegunBeforeTheQuestion",
                  .open = Open::question,
                  .text = "Lanternfly, the blue one",
                  .partialAt = -0.5,
                  .log = {"ignored: begun before the question was asked"}},
        // No card: while a task runs only words for the assistant pass.
        FinalCase{.name = "WordsWithoutTheWakeWordWhileATaskRuns",
                  .text = "open notes",
                  .partialAt = 0.5,
                  .running = true,
                  .log = {"ignored: not addressed to Lanternfly"}},
        FinalCase{.name = "TheSameWordsWithNothingRunning",
                  .text = "open notes",
                  .partialAt = 0.5,
                  .log = {"actions: 1"},
                  .tones = {"heardYou"}},
        FinalCase{.name = "NamedWordsWhileATaskRunsSteerIt",
                  .text = "Lanternfly, also check the spelling",
                  .partialAt = 0.5,
                  .running = true,
                  .log = {"steered"},
                  .tones = {"heardYou"}},
        FinalCase{.name = "ListeningOffPlaysNoTone",
                  .text = "open notes",
                  .partialAt = 0.5,
                  .mode = UIListenMode::off,
                  .log = {"actions: 1"}}),
    [](const auto& info) { return info.param.name; });

struct TalkCase {
    double at;
    double now;
    bool held;
};

class TalkKeyWindow : public ::testing::TestWithParam<TalkCase> {};

// A press from 10.00 s to 12.00 s: from 0.05 s before it to the release,
// while the release is at most 3 s old.
TEST_P(TalkKeyWindow, CoversThePressAndALittleBefore) {
    const auto& c = GetParam();
    VoiceDesk voice;
    auto& desk = voice.desk;
    desk.now = 10;
    voice.coordinator().voice().listen().talkDown();
    desk.now = 12;
    voice.coordinator().voice().listen().talkUp();
    desk.now = c.now;
    EXPECT_EQ(voice.coordinator().voice().listen().talkKeyHeld(c.at), c.held);
}

INSTANTIATE_TEST_SUITE_P(Voice, TalkKeyWindow,
                         ::testing::Values(TalkCase{9.96, 12.5, true}, TalkCase{12.00, 12.5, true},
                                           TalkCase{9.94, 12.5, false}, TalkCase{12.01, 12.5, false},
                                           TalkCase{11, 15, true}, TalkCase{11, 15.01, false}));

TEST(VoiceFinal, TheCardNoticeIsShownOncePerCard) {
    VoiceDesk voice;
    (void)voice.raiseCard();
    voice.desk.now += 1;
    EXPECT_EQ(voice.final("what a day"), Strings{"ignored: not addressed to Lanternfly"});
    voice.desk.model->notice.set(std::nullopt);
    EXPECT_EQ(voice.final("what a lovely day"), Strings{"ignored: not addressed to Lanternfly"});
    EXPECT_EQ(voice.desk.model->notice(), std::nullopt);
}

TEST(VoiceFinal, AHeldTaskIsReleasedWhenTheWordsAreRefused) {
    VoiceDesk voice;
    voice.desk.engine->running = true;
    voice.coordinator().events().book().currentTaskID = "T";
    (void)voice.partial("wait");
    ASSERT_TRUE(voice.coordinator().voice().utterance().holding);
    EXPECT_EQ(voice.final("wait open notes"), Strings{"ignored: not addressed to Lanternfly"});
    const auto calls = voice.desk.engine->calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "release"), 1);
}

TEST(VoiceFinal, EndsTheUtteranceAndResetsItsRecord) {
    VoiceDesk voice;
    (void)voice.partial("open");
    const auto before = voice.coordinator().voice().utterance();
    ASSERT_TRUE(before.started);
    (void)voice.final("open notes", ToviVoice::UtteranceInfo{.speechEndToFinalMS = 240});
    const auto after = voice.coordinator().voice().utterance();
    EXPECT_EQ(after, UtteranceState::fresh(before.gen + 1));
    EXPECT_EQ(voice.coordinator().voice().lastSpeechEndToFinalMS(), 240);
}

TEST(VoiceFinal, TheListenersTidiedWordsStandForTheFinalButAnAnswerIsTakenAsSaid) {
    const auto tidied = [](const std::string& text, const std::string& tidy) {
        return ToviVoice::VoiceEvent{ToviVoice::VoiceEvent::Final{.text = text, .tidied = tidy}};
    };
    VoiceDesk voice;
    voice.listener->emit(tidied("Um write a poem about the the sea", "Write a poem about the sea"));
    voice.desk.pump();
    ASSERT_FALSE(voice.coordinator().pendingOrigins().empty());
    EXPECT_EQ(voice.coordinator().pendingOrigins().back().first, "Write a poem about the sea");

    VoiceDesk asked;
    std::optional<std::string> answer;
    asked.coordinator().app.resolveAsk = [&](const std::optional<std::string>& given, bool) { answer = given; };
    (void)asked.raiseQuestion();
    asked.desk.now += 1;
    asked.listener->emit(tidied("The the report", "The report"));
    asked.desk.pump();
    EXPECT_EQ(answer, "The the report");
}

TEST(VoiceFinal, AHeldUtteranceBecomesFinalInItsTidiedForm) {
    VoiceDesk voice;
    voice.desk.engine->running = true;
    (void)voice.partial("wait");
    voice.desk.now += 0.5;
    (void)voice.coordinator().voice().hearPartial("Lanternfly, um the the news", "Lanternfly, the news");
    EXPECT_EQ(voice.coordinator().voice().utterance().lastTidied, "Lanternfly, the news");
    voice.advance(1.3);
    EXPECT_FALSE(voice.coordinator().voice().utterance().started);
    const auto calls = voice.desk.engine->calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "steer the news"), 1) << ::testing::PrintToString(calls);
}

TEST(VoiceEvents, LevelsCloserThanFiftyMillisecondsAreNotShownButSilenceIs) {
    VoiceDesk voice;
    auto& desk = voice.desk;
    const auto level = [&](float x) { voice.coordinator().voice().hearEvent({ToviVoice::VoiceEvent::Level{x}}); };
    level(0.5F);
    EXPECT_FLOAT_EQ(desk.model->micLevel(), 0.5F);
    desk.now += 0.03;
    level(0.7F);
    EXPECT_FLOAT_EQ(desk.model->micLevel(), 0.5F);
    level(0);
    EXPECT_FLOAT_EQ(desk.model->micLevel(), 0);
    desk.now += 0.06;
    level(3);
    EXPECT_FLOAT_EQ(desk.model->micLevel(), 1);
    desk.now += 0.06;
    level(std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ(desk.model->micLevel(), 0);
}

TEST(VoiceEvents, TheListenerListensForTheRoutersCommandPhrases) {
    VoiceDesk voice;
    const auto phrases = voice.listener->phrases();
    EXPECT_EQ(phrases, voice.desk.router->commandPhrases());
    EXPECT_NE(std::find(phrases.begin(), phrases.end(), "stop"), phrases.end());
}

TEST(VoiceEvents, AnErrorIsShownAsANotice) {
    VoiceDesk voice;
    voice.coordinator().voice().hearEvent({ToviVoice::VoiceEvent::Error{"The microphone stopped."}});
    EXPECT_EQ(voice.desk.model->notice(), "The microphone stopped.");
    ASSERT_TRUE(voice.desk.model->message().has_value());
    EXPECT_EQ(voice.desk.model->message()->kind, ToviUI::UIMessageKind::notice);
}

// Speech the recogniser gave no words for is told, and its utterance ends:
// it is not dropped while the window shows it being heard.
TEST(VoiceEvents, SpeechWithoutWordsItTrustsIsToldAsNotCaught) {
    VoiceDesk voice;
    voice.listener->emit({ToviVoice::VoiceEvent::State{ToviVoice::ListenerState::hearing()}});
    (void)voice.partial("mm");
    voice.listener->emit({ToviVoice::VoiceEvent::Unheard{}});
    voice.listener->emit({ToviVoice::VoiceEvent::State{ToviVoice::ListenerState::listening()}});
    voice.desk.pump();
    ASSERT_TRUE(voice.desk.model->message());
    EXPECT_EQ(voice.desk.model->message()->text, "Didn't catch that");
    EXPECT_FALSE(voice.coordinator().voice().utterance().started);
    EXPECT_EQ(voice.desk.model->partial(), "");
    EXPECT_TRUE(voice.desk.model->listener().isListening());
    EXPECT_TRUE(voice.coordinator().pendingOrigins().empty()) << "nothing was asked";
}

TEST(VoiceEvents, EventsHopToTheMainThreadAndAreDroppedOnceTheCoordinatorIsGone) {
    VoiceDesk voice;
    voice.listener->emit({ToviVoice::VoiceEvent::Error{"The microphone stopped."}});
    EXPECT_EQ(voice.desk.model->notice(), std::nullopt);
    voice.desk.main.runUntilIdle();
    EXPECT_EQ(voice.desk.model->notice(), "The microphone stopped.");
    voice.desk.coordinator->shutdown();
    EXPECT_FALSE(voice.listener->onEvent());
}

TEST(VoiceTones, TheMicrophoneIsIgnoredForTheToneAndFiftyMilliseconds) {
    VoiceDesk voice;
    voice.coordinator().voice().playEarcon(ToviVoice::Earcons::Kind::heardYou);
    char expected[32];
    std::snprintf(expected, sizeof expected, "ignore %.3f",
                  ToviVoice::Earcons::duration(ToviVoice::Earcons::Kind::heardYou) + 0.05);
    EXPECT_EQ(voice.listener->calls(), Strings{expected});
    EXPECT_EQ(voice.desk.tones, Strings{"heardYou"});
}

}  // namespace
}  // namespace ToviKit::CoordinatorTesting
