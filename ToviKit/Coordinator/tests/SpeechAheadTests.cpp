// Acting ahead on partial speech: the leading clause, the one step taken,
// whether the final words asked for more, and when nothing is taken ahead.
#include <gtest/gtest.h>

#include "ToviKit/MachineSide/MachineSide.h"
#include "ToviKit/VoicePipeline/SpeechAhead.h"
#include "ToviKit/Coordinator/tests/VoiceDesk.h"
#include "ToviTesting/BoundedWaits.h"

namespace ToviKit::CoordinatorTesting {
namespace {

using Strings = std::vector<std::string>;

struct ClauseCase {
    std::string text;
    std::optional<std::string> clause;
};

class LeadingClause : public ::testing::TestWithParam<ClauseCase> {};

TEST_P(LeadingClause, IsTheFirstClauseOnceTheNextHasBegun) {
    EXPECT_EQ(SpeechAhead::leadingClause(GetParam().text), GetParam().clause) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Voice, LeadingClause,
    ::testing::Values(
        ClauseCase{"open safari and", std::nullopt}, ClauseCase{"open safari and find", "open safari"},
        ClauseCase{"open safari, um", std::nullopt}, ClauseCase{"open safari, um find", "open safari"},
        ClauseCase{"open safari, no wait", std::nullopt}, ClauseCase{"open safari, actually", std::nullopt},
        ClauseCase{"open safari, do", std::nullopt}, ClauseCase{"open safari, do not", std::nullopt},
        ClauseCase{"open safari, don't", std::nullopt}, ClauseCase{"open safari, do it", "open safari"},
        ClauseCase{"safari, find the news", std::nullopt},
        ClauseCase{"one two three four five six seven eight, find it", std::nullopt},
        ClauseCase{"one two three four five six seven, find it", "one two three four five six seven"},
        ClauseCase{"Open Safari. Find the news", "open safari"}, ClauseCase{"type 3.5 and press return", "type 3.5"},
        ClauseCase{"in chrome, search for cats", "switch to chrome"}, ClauseCase{"open safari and 42", std::nullopt},
        ClauseCase{"open safari; then then find", "open safari"}, ClauseCase{"", std::nullopt}));

TEST(SpeechAhead, OnlyAnApplicationByNameIsTakenAhead) {
    Desk desk;
    const auto& router = *desk.router;
    const auto step = SpeechAhead::firstStep("open safari and find the news", router, {});
    ASSERT_TRUE(step.has_value());
    ASSERT_NE(step->as<ToviCore::Action::Open>(), nullptr);
    EXPECT_EQ(step->as<ToviCore::Action::Open>()->what, "Safari");
    EXPECT_FALSE(SpeechAhead::firstStep("open example.com and read it", router, {}).has_value());
    EXPECT_FALSE(SpeechAhead::firstStep("open ~/Documents and find it", router, {}).has_value());
    EXPECT_FALSE(SpeechAhead::firstStep("pause listening and then", router, {}).has_value());
    EXPECT_FALSE(SpeechAhead::isAppName(""));
    EXPECT_FALSE(SpeechAhead::isAppName("a:b"));
    EXPECT_TRUE(SpeechAhead::isAppName("Notes"));
}

TEST(SpeechAhead, CoversOnlyFinalWordsAskingForNothingMore) {
    Desk desk;
    const auto& router = *desk.router;
    const auto step = *SpeechAhead::firstStep("open safari and find the news", router, {});
    for (const char* final : {"open safari", "Lanternfly, open safari.", "open safari and um", "open safari\u2026"})
        EXPECT_TRUE(SpeechAhead::covers(final, step, router)) << final;
    for (const char* final : {"open safari and find the news", "open notes", "", "um"})
        EXPECT_FALSE(SpeechAhead::covers(final, step, router)) << final;
}

ToviSettings aheadSettings(ToviUI::UIAutonomy autonomy = ToviUI::UIAutonomy::balanced) {
    ToviSettings settings = Desk::granted();
    settings.listenMode = ToviUI::UIListenMode::continuous;
    settings.actOnPartialSpeech = true;
    settings.autonomy = autonomy;
    return settings;
}

std::size_t aheadCalls(const FakeEngine& engine) {
    const auto calls = engine.calls();
    return static_cast<std::size_t>(
        std::count_if(calls.begin(), calls.end(), [](const auto& c) { return c.starts_with("ahead "); }));
}

TEST(StepAhead, TakesOneStepPerUtteranceThroughTheEngine) {
    VoiceDesk voice(aheadSettings());
    voice.coordinator().machine().updateTakeoverGate();  // continuous listening: every utterance is addressed
    EXPECT_EQ(voice.partial("open safari and find"), (Strings{"prepare", "ahead:open Safari"}));
    // The step runs on a thread of the coordinator's own, maybe already done.
    ASSERT_TRUE(ToviTesting::eventually([&] { return aheadCalls(*voice.desk.engine) == 1; }));
    voice.coordinator().shutdown();
    EXPECT_EQ(aheadCalls(*voice.desk.engine), 1U);
    EXPECT_TRUE(voice.desk.engine->aheadCovers("open safari."));
    EXPECT_FALSE(voice.desk.engine->aheadCovers("open safari and find the news"));
}

TEST(StepAhead, ASecondPartialOfTheSameUtteranceTakesNoSecondStep) {
    VoiceDesk voice(aheadSettings());
    voice.coordinator().machine().updateTakeoverGate();
    (void)voice.partial("open safari and find");
    ASSERT_TRUE(ToviTesting::eventually([&] { return aheadCalls(*voice.desk.engine) == 1; }));
    voice.desk.now += 0.2;
    EXPECT_EQ(voice.partial("open safari and find the"), Strings{});
    voice.coordinator().shutdown();
    EXPECT_EQ(aheadCalls(*voice.desk.engine), 1U);
}

struct BlockedCase {
    std::string name;
    ToviUI::UIAutonomy autonomy = ToviUI::UIAutonomy::balanced;
    bool actOnPartialSpeech = true;
    bool running = false;
    bool card = false;
    bool question = false;
    bool continuous = true;
    std::string words = "open safari and find";
};

class NothingAhead : public ::testing::TestWithParam<BlockedCase> {};

TEST_P(NothingAhead, WhenTheSettingsOrTheMomentForbidIt) {
    const auto& c = GetParam();
    ToviSettings settings = aheadSettings(c.autonomy);
    settings.actOnPartialSpeech = c.actOnPartialSpeech;
    if (!c.continuous) settings.listenMode = ToviUI::UIListenMode::wakeWord;
    VoiceDesk voice(settings);
    voice.coordinator().machine().updateTakeoverGate();
    if (c.card) (void)voice.raiseCard();
    if (c.question) (void)voice.raiseQuestion();
    voice.desk.engine->running = c.running;
    voice.desk.now += 1;
    const auto log = voice.partial(c.words);
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const auto& e) { return e.starts_with("ahead:"); }), 0);
    voice.coordinator().shutdown();
    EXPECT_EQ(aheadCalls(*voice.desk.engine), 0U);
}

INSTANTIATE_TEST_SUITE_P(Voice, NothingAhead,
                         ::testing::Values(BlockedCase{.name = "Guide", .autonomy = ToviUI::UIAutonomy::guide},
                                           BlockedCase{.name = "Review", .autonomy = ToviUI::UIAutonomy::review},
                                           BlockedCase{.name = "SettingOff", .actOnPartialSpeech = false},
                                           BlockedCase{.name = "TaskRunning", .running = true},
                                           BlockedCase{.name = "CardOpen", .card = true},
                                           BlockedCase{.name = "QuestionOpen", .question = true},
                                           BlockedCase{.name = "NotAddressed", .continuous = false},
                                           BlockedCase{.name = "AWebAddress", .words = "open example.com and read"}),
                         [](const auto& info) { return info.param.name; });

TEST(StepAhead, AStopBeforeTheStepStartsPreventsIt) {
    VoiceDesk voice(aheadSettings());
    voice.coordinator().machine().updateTakeoverGate();
    (void)voice.partial("open safari and find");
    // The step's thread has not run yet: a stop raises the generation first.
    voice.coordinator().stopEverything("stopped");
    voice.coordinator().shutdown();
    // The step either never started or saw the stop; never after it.
    const auto calls = voice.desk.engine->calls();
    const auto stop = std::find(calls.begin(), calls.end(), "stop stopped");
    ASSERT_NE(stop, calls.end());
    EXPECT_TRUE(std::none_of(stop, calls.end(), [](const auto& c) { return c.starts_with("ahead "); }));
}

TEST(StepAhead, AWakeWordAddressesTheWordsInWakeWordListening) {
    ToviSettings settings = aheadSettings();
    settings.listenMode = ToviUI::UIListenMode::wakeWord;
    VoiceDesk voice(settings);
    EXPECT_EQ(voice.partial("Lanternfly, open safari and find"), (Strings{"prepare", "ahead:open Safari"}));
    voice.coordinator().shutdown();
}

}  // namespace
}  // namespace ToviKit::CoordinatorTesting
