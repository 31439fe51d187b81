/*
 * Checks that the words of the choices convert exactly, which addresses count as the own server,
 * and which hosted model addresses are accepted. The last test changes the process-wide address,
 * so it does so inside a block whose SharedModelAt puts the default back for whatever runs next.
 */
#include <gtest/gtest.h>

#include "ToviUI/Values/UISettings.h"
#include "ToviUI/Values/tests/SharedModelTesting.h"

namespace ToviUI {
namespace {

TEST(UIChoices, WordsReadBackExactly) {
    for (auto provider : {UIProvider::selfHosted, UIProvider::chatGPTPlan, UIProvider::openAI, UIProvider::anthropic,
                          UIProvider::gemini, UIProvider::openRouter, UIProvider::demo})
        EXPECT_EQ(fromRaw<UIProvider>(rawValue(provider)), provider);
    EXPECT_EQ(rawValue(UIListenMode::wakeWord), "wakeWord");
    EXPECT_EQ(rawValue(UIServerRepeat::everyDay), "everyDay");
    // A word in another letter case, like the empty word below, gives no value rather than a
    // default.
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

// Each row runs as a test of its own. Surrounding spaces and tabs are trimmed, but a trailing
// newline is not and makes the address fail. The IPv6 loopback host is no own server here,
// although useSharedModelURL accepts it.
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
    // Only the ending is compared, so the test does not depend on the host in force.
    EXPECT_TRUE(shared.baseURL.ends_with("/api/model/v1"));
    EXPECT_EQ(shared.model, "lanternfly-fast");
    EXPECT_EQ(shared.effort, "none");
    EXPECT_EQ(shared.thinkingEffort, "off");
    EXPECT_FALSE(shared.hasKey);
}

TEST(UIModelSettings, TheAccountServiceNamesItsHostedModelOverTLSOrOnThisMachine) {
    // Holds only while no earlier test in the process has left another address behind.
    EXPECT_EQ(UIModelSettings::sharedModelURL(), UIModelSettings::defaultSharedModelURL);
    {
        // The object needs a name: a temporary would be destroyed at the end of its statement and
        // restore the default before the checks below.
        const Testing::SharedModelAt demo("http://127.0.0.1:18010/api/model/v1");
        EXPECT_EQ(UIModelSettings::sharedModelURL(), "http://127.0.0.1:18010/api/model/v1");
        EXPECT_EQ(UIModelSettings::sharedModel().baseURL, "http://127.0.0.1:18010/api/model/v1");
        // The session token would travel readable, or elsewhere than named: refused, nothing changes.
        for (const char* refused :
             {"http://example.com/api/model/v1", "http://10.0.0.1/api/model/v1",
              "http://127.0.0.1.example.com/api/model/v1", "http://me@127.0.0.1/api/model/v1",
              "http://localhost/api/model/v1", "ftp://127.0.0.1/api/model/v1", "https://x.example/api/model/v1?k=1",
              "https://x.example/api/model/v2", "https:///api/model/v1", "/api/model/v1", ""})
            EXPECT_FALSE(UIModelSettings::useSharedModelURL(refused)) << refused;
        EXPECT_EQ(UIModelSettings::sharedModelURL(), "http://127.0.0.1:18010/api/model/v1");
        // Both replace the address in turn. The destructor sets the default rather than the
        // address it found, so leaving the block undoes them too.
        EXPECT_TRUE(UIModelSettings::useSharedModelURL("https://accounts.example.org/api/model/v1"));
        EXPECT_TRUE(UIModelSettings::useSharedModelURL("http://[::1]:9/api/model/v1"));
    }
    EXPECT_EQ(UIModelSettings::sharedModelURL(), UIModelSettings::defaultSharedModelURL);
}

}  // namespace
}  // namespace ToviUI
