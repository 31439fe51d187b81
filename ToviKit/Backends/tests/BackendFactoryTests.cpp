#include <gtest/gtest.h>

#include "ToviKit/Backends/BackendFactory.h"

namespace ToviKit {
namespace {

namespace Factory = BackendFactory;
using ToviCore::ModelChoice;
using ToviCore::ProviderKind;

struct LabelCase {
    ModelChoice choice;
    const char* label;
};

class Labels : public ::testing::TestWithParam<LabelCase> {};

TEST_P(Labels, NameTheChoice) { EXPECT_EQ(Factory::label(GetParam().choice), GetParam().label); }

const std::string kShared(ToviUI::UIModelSettings::sharedModelURL);

INSTANTIATE_TEST_SUITE_P(
    Choices, Labels,
    ::testing::Values(
        LabelCase{{.provider = ProviderKind::local, .model = "qwen3"}, "On this Mac · qwen3"},
        LabelCase{{.provider = ProviderKind::local, .model = " ", .baseURL = "http://127.0.0.1:1234/v1"},
                  "On this Mac · qwen3-vl"},
        LabelCase{{.provider = ProviderKind::local, .model = "m", .baseURL = "http://127.0.0.1/v1"}, "Your server · m"},
        LabelCase{{.provider = ProviderKind::local, .model = "m", .baseURL = "http://10.0.0.5:11434/v1"},
                  "Your server · m"},
        LabelCase{{.provider = ProviderKind::local, .model = "lanternfly-fast", .baseURL = kShared}, "Lanternfly Fast"},
        LabelCase{{.provider = ProviderKind::local, .model = "qwen4", .baseURL = kShared}, "Runpod with Fast backup"},
        LabelCase{{.provider = ProviderKind::openAI, .model = ""}, "OpenAI · gpt-6.2-sol"},
        LabelCase{{.provider = ProviderKind::anthropic, .model = "claude"}, "Anthropic · claude"},
        LabelCase{{.provider = ProviderKind::gemini, .model = "g"}, "Google Gemini · g"},
        LabelCase{{.provider = ProviderKind::openRouter, .model = "r"}, "OpenRouter · r"},
        LabelCase{{.provider = ProviderKind::chatGPTPlan, .model = "gpt-6.2-sol"},
                  "ChatGPT plan · gpt-6.2-sol (ultrafast)"},
        LabelCase{{.provider = ProviderKind::chatGPTPlan, .model = "gpt-6.1"}, "ChatGPT plan · gpt-6.1"},
        LabelCase{{.provider = ProviderKind::chatGPTPlan, .model = "gpt-6.1", .tier = "flex"},
                  "ChatGPT plan · gpt-6.1 (flex)"}));

struct UnreachableCase {
    std::string baseURL;
    std::optional<bool> canStart;
    std::optional<bool> shared;
    const char* sentence;
};

class Unreachable : public ::testing::TestWithParam<UnreachableCase> {};

TEST_P(Unreachable, SaysWhatToDo) {
    const auto& c = GetParam();
    EXPECT_EQ(Factory::unreachableMessage(c.baseURL, c.canStart, c.shared), c.sentence);
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, Unreachable,
    ::testing::Values(
        UnreachableCase{kShared, true, true, "Shared model unavailable. Check the connection in Settings › Model."},
        UnreachableCase{
            "http://127.0.0.1:18000/v1", true, true,
            "Lanternfly's model server is off right now. Lanternfly connects by itself when it is back on."},
        UnreachableCase{"http://localhost:18000/v1", true, false,
                        "Lanternfly's model server is off. Choose Lanternfly Fast in Model settings."},
        UnreachableCase{"http://127.0.0.1:18000/v1", false, false,
                        "Lanternfly's model server is off. Start it with scripts/models.sh up."},
        UnreachableCase{"http://127.0.0.1:18000/v1", std::nullopt, std::nullopt,
                        "Lanternfly's model server is off. Start it with scripts/models.sh up."},
        UnreachableCase{" https://10.0.0.5:8443/v1\n", std::nullopt, std::nullopt,
                        "Could not reach your model server at 10.0.0.5:8443."},
        UnreachableCase{"http://gpu.example.com/v1", std::nullopt, std::nullopt,
                        "Could not reach your model server at gpu.example.com."},
        UnreachableCase{"not an address", std::nullopt, std::nullopt,
                        "Could not reach your model server at not an address."}));

TEST(BackendFactory, LocalRunnersAndTheDecisionServer) {
    EXPECT_TRUE(Factory::isLocalRunner("http://localhost:11434/v1"));
    EXPECT_TRUE(Factory::isLocalRunner(" http://127.0.0.1:1234 "));
    EXPECT_FALSE(Factory::isLocalRunner("http://127.0.0.1/v1"));
    EXPECT_FALSE(Factory::isLocalRunner("http://10.0.0.2:11434/v1"));
    EXPECT_FALSE(Factory::isLocalRunner("localhost:11434"));
    EXPECT_TRUE(Factory::isToviServer("http://127.0.0.1:18000/v1"));
    EXPECT_TRUE(Factory::isToviDecisionServer("http://[::1]:18001"));
    EXPECT_TRUE(Factory::isToviDecisionServer("https://LOCALHOST:18001/x"));
    EXPECT_FALSE(Factory::isToviDecisionServer("http://127.0.0.1"));
    EXPECT_FALSE(Factory::isToviDecisionServer("http://127.0.0.1:18000"));
}

TEST(BackendFactory, TheClickRouterIsForTheSelfHostedProviderOverHttp) {
    ToviSettings s;
    s.decisionModel = " nemotron ";
    auto router = Factory::clickRouter(s);
    ASSERT_NE(router, nullptr);
    EXPECT_EQ(router->settings().maxCandidates, 40);
    EXPECT_TRUE(router->settings().exactControlsOnly);
    s.decisionURL = "ftp://127.0.0.1:18001";
    EXPECT_EQ(Factory::clickRouter(s), nullptr);
    s.decisionURL = "  ";
    EXPECT_EQ(Factory::clickRouter(s), nullptr);
    s.decisionURL = "http://127.0.0.1:18001";
    s.provider = ToviUI::UIProvider::openAI;
    EXPECT_EQ(Factory::clickRouter(s), nullptr);
}

}  // namespace
}  // namespace ToviKit
