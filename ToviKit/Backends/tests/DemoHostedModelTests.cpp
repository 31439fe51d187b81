// The account's hosted model end to end: a sign-in to the demo account
// service on a loopback port of its own, the settings set up for the
// account, and a request answered through the service's hosted model with
// the session's token as its key; the interface itself, and its refusals.
#include "ToviKit/Backends/DemoHostedModel.h"

#include <gtest/gtest.h>

#include "ToviAgent/Prompt/ComputerTool.h"
#include "ToviKit/Account/tests/AccountTesting.h"
#include "ToviKit/Backends/BackendFactory.h"
#include "ToviKit/Backends/DemoBackend.h"
#include "ToviKit/Secrets/KeychainSecrets.h"
#include "ToviKit/Settings/SettingsStore.h"
#include "ToviKit/Settings/tests/RecordingPreferences.h"
#include "ToviPlatform/Data/JsonCodec.h"
#include "ToviSim/Facilities/SimDesktop.h"
#include "ToviTesting/ManualClock.h"
#include "ToviUI/Values/tests/SharedModelTesting.h"

namespace ToviKit {
namespace {

namespace Http = ToviPlatform::Http;
using ToviCore::ProviderKind;
using ToviPlatform::Json;

// The demo account service with its hosted model, named as the account's.
struct HostedDesk {
    Testing::DemoDesk desk{{.hostedModel = DemoHostedModel::answer}};
    ToviUI::Testing::SharedModelAt hosted{desk.origin() + "/api/model/v1"};
};

Http::Response call(const std::string& url, const std::optional<std::string>& token,
                    const std::optional<std::string>& body = std::nullopt) {
    Http::Request request{.method = body ? "POST" : "GET", .url = url};
    if (token) request.headers.emplace_back("Authorization", "Bearer " + *token);
    if (body) {
        request.headers.emplace_back("Content-Type", "application/json");
        request.body = *body;
    }
    return Testing::fetch(request);
}

TEST(DemoHostedModel, ASignInEndsWithTheAccountsModelAnsweringThroughTheService) {
    HostedDesk hosted;
    const auto session = Testing::sessionAt(hosted.desk, "ada@example.com");

    // The app's start-up for the signed-in person, on a fresh setup.
    auto preferences = std::make_shared<Testing::RecordingPreferences>();
    SettingsStore(preferences, std::nullopt).prepareAccountModel();
    const ToviSettings settings = SettingsStore(preferences, std::nullopt).load();
    EXPECT_EQ(settings.provider, ToviUI::UIProvider::selfHosted);
    EXPECT_EQ(settings.baseURL, hosted.desk.origin() + "/api/model/v1");
    EXPECT_EQ(settings.model, "lanternfly-fast");

    // The session token in the keychain, where the sign-in stores it; the
    // hosted model's key is read through the store kept for its address, as
    // the running system builds its back-end.
    ToviCore::ManualClock clock;
    ToviSim::SimDesktop sim(clock, ToviSim::Scene());
    const ToviPlatform::ScopedDesktop installed(sim.desktop());
    ASSERT_TRUE(KeychainSecrets::macSession().setSecret(session.token, ProviderKind::local));
    const std::shared_ptr<const ToviCore::SecretStore> keychain =
        std::make_shared<KeychainSecrets>(std::string(KeychainSecrets::appService));
    const auto keys = keysFor(keychain, settings.baseURL);
    const auto backend = BackendFactory::make(settings, keys);
    EXPECT_EQ(backend->label(), "Lanternfly Fast");

    ToviCore::SessionConfig config;
    config.tools = {ToviAgent::ComputerTool::spec()};
    const auto model = backend->makeSession(config, nullptr);
    std::vector<ToviCore::ToolCall> calls;
    const auto result = model->turn(
        {ToviCore::LLMPart::text("wait a moment")}, nullptr,
        [&](const ToviCore::ToolCall& call) {
            calls.push_back(call);
            return ToviCore::ToolResult{.ok = true, .text = "Waited 300 ms."};
        },
        nullptr);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].name, ToviAgent::ComputerTool::name);
    EXPECT_EQ(calls[0].arguments, R"({"actions":[{"do":"wait","ms":300}]})");
    EXPECT_EQ(result.text, DemoBackend::sentence);
    model->close();
    backend->shutdown();
    ASSERT_TRUE(KeychainSecrets::macSession().setSecret("", ProviderKind::local));
}

TEST(DemoHostedModel, OnlyALiveSessionsTokenReachesTheModel) {
    HostedDesk hosted;
    const std::string base = hosted.desk.origin() + "/api/model/v1/";
    const auto session = Testing::sessionAt(hosted.desk, "ada@example.com");
    const std::string body = R"({"model":"lanternfly-fast","messages":[{"role":"user","content":"hi"}]})";
    const auto models = call(base + "models", session.token);
    EXPECT_EQ(models.head.status, 200);
    EXPECT_EQ(ToviPlatform::JsonCoding::parse(models.body).value_or(Json())["data"][0]["id"], "lanternfly-fast");
    for (const std::optional<std::string>& token :
         {std::optional<std::string>(), std::optional<std::string>("lft_" + std::string(64, '0')),
          std::optional<std::string>(session.token + "0")}) {
        EXPECT_EQ(call(base + "models", token).head.status, 401);
        EXPECT_EQ(call(base + "chat/completions", token, body).head.status, 401);
    }
    EXPECT_EQ(call(base + "chat/completions", session.token, body).head.status, 200);
    MacAccount::signOut(session.token, hosted.desk.account());
    EXPECT_EQ(call(base + "chat/completions", session.token, body).head.status, 401);

    // A service without a hosted model serves none.
    Testing::DemoDesk bare;
    const auto other = Testing::sessionAt(bare, "ada@example.com");
    EXPECT_EQ(call(bare.origin() + "/api/model/v1/models", other.token).head.status, 404);
}

TEST(DemoHostedModel, AnswersAsTheDemoModelStreamedOrWhole) {
    const auto post = [](const std::string& body) {
        return DemoHostedModel::answer({.method = "POST", .target = "/api/model/v1/chat/completions", .body = body},
                                       "chat/completions");
    };
    const std::string first = R"({"stream":false,"messages":[{"role":"system","content":"s"},)"
                              R"({"role":"user","content":[{"type":"text","text":"wait"}]}]})";
    const std::string whole = post(first);
    EXPECT_NE(whole.find(" 200 "), std::string::npos);
    const auto reply = ToviPlatform::JsonCoding::parse(whole.substr(whole.find("\r\n\r\n") + 4));
    ASSERT_TRUE(reply);
    const auto& message = (*reply)["choices"][0]["message"];
    EXPECT_EQ((*reply)["choices"][0]["finish_reason"], "tool_calls");
    EXPECT_EQ(message["tool_calls"][0]["function"]["name"], ToviAgent::ComputerTool::name);
    EXPECT_EQ(message["tool_calls"][0]["function"]["arguments"], R"({"actions":[{"do":"wait","ms":300}]})");

    // A tool's answer, and the screens sent after it, make the sentence.
    const std::string after =
        R"({"stream":true,"messages":[{"role":"user","content":"wait"},)"
        R"({"role":"assistant","content":null,"tool_calls":[{"id":"c1","type":"function",)"
        R"("function":{"name":"computer","arguments":"{}"}}]},{"role":"tool","tool_call_id":"c1","content":"ok"},)"
        R"({"role":"user","content":[{"type":"text","text":"Screen after the action:"}]}]})";
    const std::string streamed = post(after);
    EXPECT_NE(streamed.find("text/event-stream"), std::string::npos);
    EXPECT_NE(streamed.find(R"("content":"This")"), std::string::npos);
    EXPECT_NE(streamed.find(R"("finish_reason":"stop")"), std::string::npos);
    EXPECT_TRUE(streamed.ends_with("data: [DONE]\n\n"));

    // Replies held to a schema are not offered; what is no chat is refused.
    const auto status = [](const std::string& answer) { return answer.substr(9, 3); };
    EXPECT_EQ(status(post(R"({"messages":[],"response_format":{"type":"json_schema"}})")), "400");
    EXPECT_NE(post(R"({"messages":[],"response_format":{}})").find("response_format"), std::string::npos);
    for (const std::string bad : {"", "[]", "{}", R"({"messages":{}})", "{"})
        EXPECT_EQ(status(post(bad)), "400") << bad;
    // Members of the wrong type are refused, never thrown at the server.
    for (const std::string bad :
         {R"({"messages":[{"role":"user","content":[{"type":1,"text":"x"}]}]})",
          R"({"messages":[{"role":"user","content":[{"type":"text","text":[]}]}]})",
          R"({"messages":[{"role":7,"content":"x"}]})",
          R"({"messages":[{"role":"tool","tool_call_id":{},"content":"x"}]})", R"({"stream":"yes","messages":[]})"})
        EXPECT_EQ(status(post(bad)), "400") << bad;
    EXPECT_EQ(status(DemoHostedModel::answer({.method = "GET", .target = "/x"}, "embeddings")), "404");
}

}  // namespace
}  // namespace ToviKit
