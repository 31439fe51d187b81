#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <regex>

#include "ToviCore/Runtime/Clock.h"
#include "ToviModels/Anthropic/AnthropicClient.h"
#include "ToviModels/Backends/ScriptedBackend.h"
#include "ToviTesting/LoopbackServer.h"
#include "ToviModels/Transport/tests/SharedRun.h"

using ToviCore::LLMError;
using ToviCore::LLMMessage;
using ToviCore::LLMPart;
using ToviCore::LLMRole;
using ToviModels::LoopSession;
using ToviModels::ScriptedBackend;
using ToviModels::SelfTestResult;
using ToviModels::Timing;
using ToviTesting::LoopbackConnection;
using ToviTesting::LoopbackServer;
using ToviTesting::RecordedRequest;
using Kind = LLMError::Kind;
using Step = ScriptedBackend::Step;

namespace {

// A back-end over one client, or one whose sessions cannot be opened.
class OneClientBackend : public ToviCore::ModelBackend {
public:
    OneClientBackend(std::shared_ptr<ToviCore::LLMClient> client, std::function<void()> refuse = nullptr)
        : client_(std::move(client)), refuse_(std::move(refuse)) {}
    std::string label() const override { return "One"; }
    void warm() override {}
    std::shared_ptr<ToviCore::ModelSession> makeSession(const ToviCore::SessionConfig& config,
                                                        const std::shared_ptr<ToviCore::CancelToken>&) override {
        if (refuse_) refuse_();
        return LoopSession::make(client_, config, ScriptedBackend::sessionOptions());
    }
    void shutdown() override {}

private:
    std::shared_ptr<ToviCore::LLMClient> client_;
    std::function<void()> refuse_;
};

const std::string kPassing = "Your model works: first token in ";

}  // namespace

TEST(ModelSelfTest, VerdictsOnAScriptedModel) {
    struct Case {
        std::string name;
        std::vector<Step> steps;
        double latency;
        std::vector<double> advances;  // each once the watchdog and one reply wait
        SelfTestResult expected;
    };
    const std::vector<Case> cases{
        {"calls the tool and answers",
         {Step::tool("ping", "{}"), Step::text("ready")},
         0.25,
         {0.25, 0.25},
         {true, 250, "Your model works: first token in 250 ms."}},
        {"answers without the tool",
         {Step::text("ready")},
         0,
         {},
         {false, 0,
          "The model answered (first token in 0 ms) but did not call the test tool. Lanternfly needs a model that "
          "supports tool calls."}},
        {"too slow after calling the tool",
         {Step::tool("ping", "{}"), Step::text("ready")},
         60,
         {60, 30},
         {false, 60000, "The model did not finish within 90 seconds."}},
        {"the model call fails",
         {Step::fail(LLMError(Kind::unauthorized, "The key was refused.", 401))},
         0,
         {},
         {false, 0, "The key was refused."}},
    };
    // Shared with the thread that runs the check.
    struct Scripted {
        explicit Scripted(const Case& c) : backend(c.steps, c.latency, 0, "Demo model", false, timing()) {}
        Timing timing() { return Timing{&clock, &clock}; }
        ToviCore::ManualClock clock;
        ScriptedBackend backend;
    };
    for (const auto& c : cases) {
        auto scripted = std::make_shared<Scripted>(c);
        auto running = ToviTesting::runShared(
            scripted, [](Scripted& s) { return ToviModels::selfTest(s.backend, 90, s.timing()); });
        for (double step : c.advances) {
            ASSERT_TRUE(scripted->clock.waitForSleepers(2)) << c.name;
            scripted->clock.advance(step);
        }
        ASSERT_TRUE(ToviTesting::settles(running)) << c.name;
        SelfTestResult got = running.get();
        EXPECT_EQ(got, c.expected) << c.name << ": " << got.detail << " " << got.ms;
    }
}

TEST(ModelSelfTest, SendsTheCheckConversation) {
    ScriptedBackend backend({Step::tool("ping", R"({"note":"x"})"), Step::text("ready")});
    EXPECT_TRUE(ToviModels::selfTest(backend, 90).ok);
    auto requests = backend.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].system,
              "You are checking that tools work. Call the ping tool once, then reply with the single word: ready.");
    EXPECT_EQ(requests[0].tools,
              (std::vector<ToviCore::ToolSpec>{{"ping", "Checks the connection. Call it once.",
                                                R"({"type":"object","properties":{"note":{"type":"string"}}})"}}));
    EXPECT_EQ(requests[0].effort, ToviCore::ReasoningEffort::low);
    EXPECT_EQ(requests[0].maxOutputTokens, 256);
    EXPECT_FALSE(requests[0].thinking);
    EXPECT_EQ(requests[0].messages, (std::vector<LLMMessage>{{LLMRole::user, {LLMPart::text("Run the check now.")}}}));
    EXPECT_EQ(requests[1].messages.back(), (LLMMessage{LLMRole::user, {LLMPart::toolResult("call_1_0", "pong")}}));
}

TEST(ModelSelfTest, ASessionThatCannotOpen) {
    ToviCore::ManualClock clock;
    Timing timing{&clock, &clock};
    OneClientBackend backend(nullptr, [&] {
        clock.advance(0.5);
        throw LLMError(Kind::notConfigured, "Add your Anthropic key in Settings first.");
    });
    EXPECT_EQ(ToviModels::selfTest(backend, 90, timing),
              (SelfTestResult{false, 500, "Add your Anthropic key in Settings first."}));
}

TEST(ModelSelfTest, FailureSentences) {
    const std::string hint =
        " If this server has no TLS (a model server on your own network often does not), write its address with "
        "http:// in front.";
    struct Case {
        std::string name;
        std::exception_ptr error;
        std::string expected;
    };
    const std::vector<Case> cases{
        {"secure connection",
         std::make_exception_ptr(LLMError(Kind::network, "The secure connection to https://10.0.0.5:1234 failed.")),
         "The secure connection to https://10.0.0.5:1234 failed." + hint},
        {"other network failure", std::make_exception_ptr(LLMError(Kind::network, "Nothing is answering at http://h.")),
         "Nothing is answering at http://h."},
        {"same words, other kind",
         std::make_exception_ptr(LLMError(Kind::server, "The secure connection to https://x failed.")),
         "The secure connection to https://x failed."},
        {"not a model error", std::make_exception_ptr(std::runtime_error("disk full")), "disk full"},
    };
    for (const auto& c : cases) {
        try {
            std::rethrow_exception(c.error);
        } catch (const std::exception& e) {
            EXPECT_EQ(ToviModels::selfTestDetail(e), c.expected) << c.name;
        }
    }
}

TEST(ModelSelfTest, AgainstAnthropicOnALoopbackServer) {
    const std::string key = "sk-ant-selftest-0123456789";
    std::string sse;
    auto event = [&](const std::string& data) { sse += "event: x\ndata: " + data + "\n\n"; };
    event(R"({"type":"message_start","message":{"usage":{"input_tokens":12,"output_tokens":1}}})");
    event(
        R"({"type":"content_block_start","index":0,"content_block":{"type":"tool_use","id":"toolu_9","name":"ping","input":{}}})");
    event(R"({"type":"content_block_delta","index":0,"delta":{"type":"input_json_delta","partial_json":"{}"}})");
    event(R"({"type":"content_block_stop","index":0})");
    event(R"({"type":"message_delta","delta":{"stop_reason":"tool_use"},"usage":{"output_tokens":5}})");
    event(R"({"type":"message_stop"})");
    std::string answer;
    auto add = [&](const std::string& data) { answer += "event: x\ndata: " + data + "\n\n"; };
    add(R"({"type":"message_start","message":{"usage":{"input_tokens":20,"output_tokens":1}}})");
    add(R"({"type":"content_block_start","index":0,"content_block":{"type":"text","text":""}})");
    add(R"({"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":"ready"}})");
    add(R"({"type":"content_block_stop","index":0})");
    add(R"({"type":"message_delta","delta":{"stop_reason":"end_turn"},"usage":{"output_tokens":2}})");
    add(R"({"type":"message_stop"})");

    struct Case {
        std::string name;
        bool refuseKey;
    };
    for (const Case& c : {Case{"working", false}, Case{"refused key", true}}) {
        std::atomic<int> served{0};
        LoopbackServer server([&](const RecordedRequest&, LoopbackConnection& conn) {
            int n = served++;
            if (c.refuseKey) {
                conn.reply(401,
                           R"({"type":"error","error":{"type":"authentication_error","message":"invalid x-api-key"}})");
                return;
            }
            conn.beginChunked(200);
            conn.chunk(n == 0 ? sse : answer);
            conn.end();
        });
        auto client = std::make_shared<ToviModels::AnthropicClient>(
            ToviModels::AnthropicConfig(key, "claude-test", server.base() + "/v1", true, true, 30));
        OneClientBackend backend(client);
        SelfTestResult got = ToviModels::selfTest(backend, 90);
        EXPECT_EQ(got.detail.find(key), std::string::npos) << c.name;
        if (c.refuseKey) {
            EXPECT_FALSE(got.ok);
            EXPECT_EQ(got.detail, "Anthropic refused the key. Anthropic said: invalid x-api-key");
            continue;
        }
        EXPECT_TRUE(got.ok) << got.detail;
        EXPECT_TRUE(std::regex_match(got.detail, std::regex("Your model works: first token in [0-9]+ ms\\.")))
            << got.detail;
        auto requests = server.requests();
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_NE(requests[1].body.find(R"("tool_use_id":"toolu_9")"), std::string::npos) << requests[1].body;
        EXPECT_NE(requests[1].body.find("pong"), std::string::npos);
    }
}
