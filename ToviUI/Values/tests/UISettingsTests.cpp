#include <gtest/gtest.h>

#include "ToviUI/Values/UISettings.h"

namespace ToviUI {
namespace {

TEST(UIChoices, WordsReadBackExactly) {
    for (auto provider : {UIProvider::selfHosted, UIProvider::chatGPTPlan, UIProvider::openAI, UIProvider::anthropic,
                          UIProvider::gemini, UIProvider::openRouter, UIProvider::demo})
        EXPECT_EQ(fromRaw<UIProvider>(rawValue(provider)), provider);
    EXPECT_EQ(rawValue(UIListenMode::wakeWord), "wakeWord");
    EXPECT_EQ(rawValue(UIServerRepeat::everyDay), "everyDay");
    EXPECT_EQ(fromRaw<UIAutonomy>("Balanced"), std::nullopt);
    EXPECT_EQ(fromRaw<UITakeover>("ignore"), UITakeover::ignore);
    EXPECT_EQ(fromRaw<UIServerHost>(""), std::nullopt);
    EXPECT_EQ(displayTitle(UIServerHost::runpod), "Runpod");
}

struct ServerCase {
    const char* url;
    bool own;
};

class OwnServer : public ::testing::TestWithParam<ServerCase> {};

TEST_P(OwnServer, IsTheLoopbackHostOnPort18000) {
    EXPECT_EQ(UIModelSettings::isToviServer(GetParam().url), GetParam().own) << GetParam().url;
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, OwnServer,
    ::testing::Values(ServerCase{"http://127.0.0.1:18000/v1", true}, ServerCase{" \thttp://LOCALHOST:18000\t ", true},
                      ServerCase{"http://127.0.0.1:18000\n", false}, ServerCase{"http://[::1]:18000/v1", false},
                      ServerCase{"http://127.0.0.1:18000", true}, ServerCase{"http://127.0.0.1:18001/v1", false},
                      ServerCase{"http://127.0.0.1/v1", false}, ServerCase{"http://10.0.0.2:18000/v1", false},
                      ServerCase{"127.0.0.1:18000", false}, ServerCase{"", false}));

TEST(UIModelSettings, TheSharedModel) {
    const auto shared = UIModelSettings::sharedModel();
    EXPECT_EQ(shared.provider, UIProvider::selfHosted);
    EXPECT_TRUE(shared.baseURL.ends_with("/api/model/v1"));
    EXPECT_EQ(shared.model, "lanternfly-fast");
    EXPECT_EQ(shared.effort, "none");
    EXPECT_EQ(shared.thinkingEffort, "off");
    EXPECT_FALSE(shared.hasKey);
}

}  // namespace
}  // namespace ToviUI
