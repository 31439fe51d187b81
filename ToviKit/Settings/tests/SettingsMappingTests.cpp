/*
 * Fills ToviSettings by hand, passes it through the SettingsMapping functions and compares what
 * comes out for the engine, the voice, the model, the API keys and the input layer. The engine and
 * voice mappings also take a base value, and the tests pin which fields come from the settings and
 * which stay with the base. Clamps and model choices are tables of parameters, so a new case is a
 * new row. No store or file takes part.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ToviKit/Settings/SettingsMapping.h"

namespace ToviKit {
namespace {

namespace Mapping = SettingsMapping;
using ToviCore::ModelChoice;
using ToviCore::ProviderKind;
using ToviCore::ReasoningEffort;
using ToviUI::UIProvider;

constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::nan("");

// One number goes into three double fields, and each comes out as an integer held to its own
// range: 640 to 2560 for the edge, 40 to 600 for the elements, 300 to 1200 for the silence.
struct NumberCase {
    double given;
    std::int64_t edge;
    std::int64_t elements;
    std::int64_t silence;
};

class NumberClamps : public ::testing::TestWithParam<NumberCase> {};

// Rounding comes before the clamp. 300.5 becomes 301 rather than the even 300, and 39.5 becomes
// 40, which is already the lowest element count.
TEST_P(NumberClamps, RoundHalvesAwayFromZeroThenHold) {
    const auto& c = GetParam();
    ToviSettings s;
    s.screenshotEdge = c.given;
    s.maxElements = c.given;
    s.endSilenceMS = c.given;
    const auto engine = Mapping::engine(s, ToviAgent::EngineSettings());
    EXPECT_EQ(engine.observe.maxEdge, c.edge);
    EXPECT_EQ(engine.observe.maxElements, c.elements);
    // The base silence of 650 is not an expected value in the table, so a mapping that kept it
    // would fail in every row.
    EXPECT_EQ(Mapping::voice(s, ToviVoice::VoiceSettings(650, "en-US", true)).endSilenceMS(), c.silence);
}

// The extreme rows need the clamp to happen while the value is still a double: converting -1e300,
// an infinity or NaN to an integer is undefined in C++. NaN has no order, so its result is a
// choice, and it lands on the upper bounds just like positive infinity.
INSTANTIATE_TEST_SUITE_P(Values, NumberClamps,
                         ::testing::Values(NumberCase{1280, 1280, 600, 1200}, NumberCase{1279.5, 1280, 600, 1200},
                                           NumberCase{100, 640, 100, 300}, NumberCase{5000, 2560, 600, 1200},
                                           NumberCase{10, 640, 40, 300}, NumberCase{220, 640, 220, 300},
                                           NumberCase{550, 640, 550, 550}, NumberCase{300.5, 640, 301, 301},
                                           NumberCase{39.5, 640, 40, 300}, NumberCase{-1e300, 640, 40, 300},
                                           NumberCase{kInf, 2560, 600, 1200}, NumberCase{-kInf, 640, 40, 300},
                                           NumberCase{kNaN, 2560, 600, 1200}));

struct TaskCase {
    std::int64_t minutes;
    std::int64_t rounds;
    double seconds;
    std::int64_t calls;
};

class TaskClamps : public ::testing::TestWithParam<TaskCase> {};

// Minutes are held to 1 to 240 and then turned into seconds, so 0 gives 60 and 241 gives 240 * 60
// = 14400. Rounds are held to 1 to 20000.
TEST_P(TaskClamps, GiveTheEnginesCeilings) {
    ToviSettings s;
    s.taskMinutes = GetParam().minutes;
    s.taskRounds = GetParam().rounds;
    const auto engine = Mapping::engine(s, ToviAgent::EngineSettings());
    EXPECT_EQ(engine.maxSeconds, GetParam().seconds);
    EXPECT_EQ(engine.maxToolCalls, GetParam().calls);
}

// The INT64_MIN row fixes the order of the steps: multiplying by 60 before clamping would overflow
// a signed integer.
INSTANTIATE_TEST_SUITE_P(Values, TaskClamps,
                         ::testing::Values(TaskCase{0, 0, 60, 1}, TaskCase{240, 20000, 14400, 20000},
                                           TaskCase{241, 20001, 14400, 20000}, TaskCase{15, 50, 900, 50},
                                           TaskCase{INT64_MIN, INT64_MAX, 60, 20000}));

// The base is given values that the settings have no say in (0.6, 77, Ana), and these must come
// through untouched beside the mapped options.
TEST(SettingsMapping, EngineOptionsComeFromTheSettingsAndTheRestFromTheBase) {
    ToviSettings s;
    s.readPictures = true;
    s.autonomy = ToviUI::UIAutonomy::review;
    s.alwaysSendScreenshots = true;
    s.prepareScreen = false;
    s.watchScreen = true;
    s.planAhead = true;
    ToviAgent::EngineSettings base;
    base.observe.quality = 0.6;
    base.maxOutputTokens = 77;
    base.userName = "Ana";
    const auto engine = Mapping::engine(s, base);
    EXPECT_TRUE(engine.observe.seen);
    EXPECT_EQ(engine.observe.quality, 0.6);
    EXPECT_EQ(engine.maxOutputTokens, 77);
    EXPECT_EQ(engine.userName, "Ana");
    EXPECT_TRUE(engine.speakProgress);
    // The label keeps the exact UI level, although Mapping::autonomy folds review into careful.
    EXPECT_EQ(engine.autonomyLabel, "review");
    EXPECT_EQ(engine.screenshots, ToviAgent::ScreenshotPolicy::always);
    EXPECT_FALSE(engine.prepareScreen);
    EXPECT_TRUE(engine.watchScreen);
    EXPECT_TRUE(engine.planAhead);
    s.alwaysSendScreenshots = false;
    EXPECT_EQ(Mapping::engine(s, base).screenshots, ToviAgent::ScreenshotPolicy::automatic);
}

// Just the silence is replaced: 650 in the base gives way to the default setting of 550, while
// language, flag and microphone stay.
TEST(SettingsMapping, VoiceKeepsTheBasesOtherFields) {
    ToviSettings s;
    const auto voice = Mapping::voice(s, ToviVoice::VoiceSettings(650, "de-DE", false, "mic-2"));
    EXPECT_EQ(voice, ToviVoice::VoiceSettings(550, "de-DE", false, "mic-2"));
}

// An empty choice means that the provider yields no model at all. The name becomes part of the
// test's name, so it must be unique and made of letters and digits.
struct ChoiceCase {
    const char* name;
    ToviSettings settings;
    std::optional<ModelChoice> choice;
};

// Arguments left out become empty strings and overwrite the defaults of ToviSettings, so a short
// row tests blank fields, not the shipped model, address or efforts.
ToviSettings with(UIProvider provider, std::string model, std::string tier = "", std::string base = "",
                  std::string effort = "", std::string thinking = "") {
    ToviSettings s;
    s.provider = provider;
    s.model = std::move(model);
    s.tier = std::move(tier);
    s.baseURL = std::move(base);
    s.reasoningEffort = std::move(effort);
    s.thinkingEffort = std::move(thinking);
    return s;
}

class ModelChoices : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(ModelChoices, FollowTheProvider) { EXPECT_EQ(Mapping::modelChoice(GetParam().settings), GetParam().choice); }

// Spaces and tabs are trimmed but line breaks stay, as in "m\n". The address and both efforts
// reach the choice for selfHosted alone; there a blank address becomes localhost:11434, and a
// thinking effort of off, in either letter case shown, is left out. On the plan a blank model
// becomes gpt-6.2-sol with tier ultrafast, unless a tier such as flex is given. A blank openAI
// model stays blank.
INSTANTIATE_TEST_SUITE_P(
    Providers, ModelChoices,
    ::testing::Values(
        ChoiceCase{"selfHostedTrimmed",
                   with(UIProvider::selfHosted, " qwen \t", " flex ", " http://10.0.0.5:8000/v1 ", " none ", " low "),
                   ModelChoice{.provider = ProviderKind::local,
                               .model = "qwen",
                               .baseURL = "http://10.0.0.5:8000/v1",
                               .tier = "flex",
                               .effort = ReasoningEffort::low,
                               .effortOverride = "none",
                               .thinkingEffort = "low"}},
        ChoiceCase{"selfHostedBlank", with(UIProvider::selfHosted, "m", "", "   ", "", "OFF"),
                   ModelChoice{.provider = ProviderKind::local,
                               .model = "m",
                               .baseURL = "http://localhost:11434/v1",
                               .effort = ReasoningEffort::low}},
        ChoiceCase{
            "selfHostedLineBreaksKept", with(UIProvider::selfHosted, "m\n", "", "x", "", "Off"),
            ModelChoice{
                .provider = ProviderKind::local, .model = "m\n", .baseURL = "x", .effort = ReasoningEffort::low}},
        ChoiceCase{"planDefault", with(UIProvider::chatGPTPlan, " ", "", "http://ignored", "high", "high"),
                   ModelChoice{.provider = ProviderKind::chatGPTPlan,
                               .model = "gpt-6.2-sol",
                               .tier = "ultrafast",
                               .effort = ReasoningEffort::low}},
        ChoiceCase{
            "planOtherModel", with(UIProvider::chatGPTPlan, "gpt-6.1"),
            ModelChoice{.provider = ProviderKind::chatGPTPlan, .model = "gpt-6.1", .effort = ReasoningEffort::low}},
        ChoiceCase{"planTier", with(UIProvider::chatGPTPlan, "", "flex"),
                   ModelChoice{.provider = ProviderKind::chatGPTPlan,
                               .model = "gpt-6.2-sol",
                               .tier = "flex",
                               .effort = ReasoningEffort::low}},
        ChoiceCase{"openAIEmpty", with(UIProvider::openAI, "", "", "http://x", "high", "high"),
                   ModelChoice{.provider = ProviderKind::openAI, .model = "", .effort = ReasoningEffort::low}},
        ChoiceCase{
            "anthropic", with(UIProvider::anthropic, "claude", " t "),
            ModelChoice{
                .provider = ProviderKind::anthropic, .model = "claude", .tier = "t", .effort = ReasoningEffort::low}},
        ChoiceCase{"gemini", with(UIProvider::gemini, "g"),
                   ModelChoice{.provider = ProviderKind::gemini, .model = "g", .effort = ReasoningEffort::low}},
        ChoiceCase{"openRouter", with(UIProvider::openRouter, "r"),
                   ModelChoice{.provider = ProviderKind::openRouter, .model = "r", .effort = ReasoningEffort::low}},
        ChoiceCase{"demo", with(UIProvider::demo, "m"), std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// The plan and the demo have no key provider, so callers must handle an empty result.
TEST(SettingsMapping, KeyProviders) {
    EXPECT_EQ(Mapping::keyProvider(UIProvider::selfHosted), ProviderKind::local);
    EXPECT_EQ(Mapping::keyProvider(UIProvider::chatGPTPlan), std::nullopt);
    EXPECT_EQ(Mapping::keyProvider(UIProvider::openAI), ProviderKind::openAI);
    EXPECT_EQ(Mapping::keyProvider(UIProvider::anthropic), ProviderKind::anthropic);
    EXPECT_EQ(Mapping::keyProvider(UIProvider::gemini), ProviderKind::gemini);
    EXPECT_EQ(Mapping::keyProvider(UIProvider::openRouter), ProviderKind::openRouter);
    EXPECT_EQ(Mapping::keyProvider(UIProvider::demo), std::nullopt);
}

// Five UI levels become three: guide and review share careful with careful itself, so neither
// loosens what the engine side sees.
TEST(SettingsMapping, TheFinerUILevelsAreCareful) {
    using ToviReflex::Autonomy;
    using ToviUI::UIAutonomy;
    EXPECT_EQ(Mapping::autonomy(UIAutonomy::guide), Autonomy::careful);
    EXPECT_EQ(Mapping::autonomy(UIAutonomy::review), Autonomy::careful);
    EXPECT_EQ(Mapping::autonomy(UIAutonomy::careful), Autonomy::careful);
    EXPECT_EQ(Mapping::autonomy(UIAutonomy::balanced), Autonomy::balanced);
    EXPECT_EQ(Mapping::autonomy(UIAutonomy::autonomous), Autonomy::autonomous);
}

// Trimming comes before blanks and duplicates are dropped: five entries leave two, because the
// first equals the third once its spaces and tab are gone.
TEST(SettingsMapping, HiddenAppsAreTrimmedAndMerged) {
    ToviSettings s;
    s.hiddenApps = {"  com.example.a\t", "", "com.example.a", "com.example.b", "   "};
    EXPECT_EQ(Mapping::excludedBundleIDs(s), (std::set<std::string>{"com.example.a", "com.example.b"}));
}

TEST(SettingsMapping, InputStyleAndListenMode) {
    ToviSettings s;
    EXPECT_EQ(Mapping::actuatorStyle(s), ToviAct::InputStyle::reliable);
    s.inputStyle = ToviUI::UIInputStyle::background;
    EXPECT_EQ(Mapping::actuatorStyle(s), ToviAct::InputStyle::background);
    EXPECT_EQ(Mapping::listenerMode(ToviUI::UIListenMode::off), ToviVoice::ListenMode::off);
    EXPECT_EQ(Mapping::listenerMode(ToviUI::UIListenMode::continuous), ToviVoice::ListenMode::continuous);
    // The wake word shares its mode with continuous listening, so the mapped value cannot tell the
    // two apart; code that needs the difference must read the setting.
    EXPECT_EQ(Mapping::listenerMode(ToviUI::UIListenMode::wakeWord), ToviVoice::ListenMode::continuous);
}

}  // namespace
}  // namespace ToviKit
