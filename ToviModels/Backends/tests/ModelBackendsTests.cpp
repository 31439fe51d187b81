/*
 * Checks what the ModelBackends factory builds from a ModelChoice and a set of stored keys. The
 * result is inspected from outside: its label, its concrete type found by dynamic_cast, and the
 * full configuration of the client inside it. A missing key does not make the factory fail; it
 * yields a back-end that reports the problem when a session is opened. The last test runs such a
 * back-end against a loopback server, through one tool call and a final answer.
 */
#include "ToviModels/Backends/ModelBackends.h"

#include <gtest/gtest.h>

#include <atomic>
#include <regex>
#include <tuple>

#include "ToviModels/Anthropic/AnthropicClient.h"
#include "ToviModels/OpenAI/OpenAICompatibleClient.h"
#include "ToviModels/Backends/ScriptedBackend.h"
#include "ToviModels/Codex/CodexBackend.h"
#include "ToviTesting/LoopbackServer.h"

using ToviCore::LLMError;
using ToviCore::ModelChoice;
using ToviCore::ProviderKind;
using ToviCore::ReasoningEffort;
using ToviCore::StaticSecrets;
using ToviModels::AnthropicClient;
using ToviModels::ClientBackend;
using ToviModels::OpenAICompatibleClient;
using ToviModels::OpenAICompatibleConfig;
using ToviModels::UnavailableBackend;
using ToviTesting::LoopbackConnection;
using ToviTesting::LoopbackServer;
using ToviTesting::RecordedRequest;
namespace ModelBackends = ToviModels::ModelBackends;
using Kind = LLMError::Kind;

namespace {

// Opens a session with default settings and returns the error as a value, or nullopt when the
// session could be made. The session itself is dropped at once.
std::optional<LLMError> sessionError(ToviCore::ModelBackend& backend) {
    try {
        backend.makeSession(ToviCore::SessionConfig{}, nullptr);
        return std::nullopt;
    } catch (const LLMError& e) {
        return e;
    }
}

// Goes from the back-end to its client to the configuration, and gives null if either has another
// type. The pointer leads into the client, so the caller has to keep the back-end alive while
// using it.
const OpenAICompatibleConfig* openAIConfig(const std::shared_ptr<ToviCore::ModelBackend>& backend) {
    auto* b = dynamic_cast<ClientBackend*>(backend.get());
    auto* c = b ? dynamic_cast<OpenAICompatibleClient*>(b->client().get()) : nullptr;
    return c ? &c->config : nullptr;
}

}  // namespace

TEST(ModelBackendsTests, DefaultModels) {
    const std::pair<ProviderKind, const char*> defaults[] = {{ProviderKind::chatGPTPlan, "gpt-6.2-sol"},
                                                             {ProviderKind::openAI, "gpt-6.2-sol"},
                                                             {ProviderKind::anthropic, "claude-haiku-5-5"},
                                                             {ProviderKind::gemini, "gemini-3-flash"},
                                                             {ProviderKind::openRouter, "anthropic/claude-haiku-5.5"},
                                                             {ProviderKind::local, "qwen3-vl"}};
    for (auto [provider, model] : defaults) EXPECT_EQ(ModelBackends::defaultModel(provider), model);
    // Wrapped in std::string so that the text is compared and not the address of a character
    // array.
    EXPECT_EQ(std::string(ModelBackends::localDefaultURL), "http://localhost:11434/v1");
}

TEST(ModelBackendsTests, MissingKeys) {
    struct Case {
        ProviderKind provider;
        std::map<ProviderKind, std::string> keys;
        std::string label;
        std::optional<LLMError> error;
    };
    // The provider's display name in this sentence is the same one its label starts with, so the
    // two have to change together.
    auto missing = [](const std::string& name) {
        return LLMError(Kind::notConfigured, "Add your " + name + " API key in Settings to use this model.");
    };
    // A key counts as missing when it is absent, empty or just spaces and tabs. The case with an
    // Anthropic key shows that another provider's key is not borrowed for OpenAI.
    const Case cases[] = {
        {ProviderKind::openAI, {}, "OpenAI \u00B7 gpt-6.2-sol", missing("OpenAI")},
        {ProviderKind::openAI, {{ProviderKind::openAI, " \t "}}, "OpenAI \u00B7 gpt-6.2-sol", missing("OpenAI")},
        {ProviderKind::openAI, {{ProviderKind::anthropic, "sk-other"}}, "OpenAI \u00B7 gpt-6.2-sol", missing("OpenAI")},
        {ProviderKind::anthropic, {}, "Anthropic \u00B7 claude-haiku-5-5", missing("Anthropic")},
        {ProviderKind::gemini,
         {{ProviderKind::gemini, ""}},
         "Google Gemini \u00B7 gemini-3-flash",
         missing("Google Gemini")},
        {ProviderKind::openRouter, {}, "OpenRouter \u00B7 anthropic/claude-haiku-5.5", missing("OpenRouter")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ToviCore::rawValue(c.provider));
        StaticSecrets secrets(c.keys);
        // The blank model name is on purpose: it has to fall back to the provider's default, which
        // the expected labels then show even though no key is there.
        auto backend = ModelBackends::make(ModelChoice{.provider = c.provider, .model = " \t "}, secrets);
        ASSERT_TRUE(dynamic_cast<UnavailableBackend*>(backend.get()));
        EXPECT_EQ(backend->label(), c.label);
        backend->warm();  // returns at once
        EXPECT_EQ(sessionError(*backend), c.error);
        // Asked twice because the error must not be used up by the first attempt: a second session
        // fails with the same sentence.
        EXPECT_EQ(sessionError(*backend), c.error);
        backend->shutdown();
    }
}

TEST(ModelBackendsTests, TheChatGPTPlanRunsThePersonsCodex) {
    StaticSecrets secrets({{ProviderKind::chatGPTPlan, "unused"}});
    // A blank model becomes the default one, and with no tier given the label shows "ultrafast".
    // The second back-end below names both, and its label shows them unchanged.
    auto backend = ModelBackends::make(ModelChoice{.provider = ProviderKind::chatGPTPlan, .model = " \t "}, secrets);
    auto* codex = dynamic_cast<ToviModels::CodexBackend*>(backend.get());
    // The cast proves that this provider gets the Codex back-end. The other keyed providers in
    // these tests come out as a ClientBackend instead.
    ASSERT_TRUE(codex);
    EXPECT_EQ(backend->label(), "ChatGPT plan \u00B7 gpt-6.2-sol (ultrafast)");
    auto other = ModelBackends::make(
        ModelChoice{.provider = ProviderKind::chatGPTPlan, .model = "gpt-x", .tier = "flex"}, secrets);
    EXPECT_EQ(other->label(), "ChatGPT plan \u00B7 gpt-x (flex)");
    backend->shutdown();
}

TEST(ModelBackendsTests, HostedProviders) {
    // The OpenAI key has spaces around it, and the expected preset is given the same spaced text.
    // The test therefore requires the factory and the preset to treat the key alike, without
    // spelling out the trimmed form.
    StaticSecrets secrets({{ProviderKind::openAI, " sk-o "},
                           {ProviderKind::gemini, "g-key"},
                           {ProviderKind::openRouter, "or-key"},
                           {ProviderKind::anthropic, "sk-ant"}});
    struct Case {
        ModelChoice choice;
        std::string label;
        std::shared_ptr<OpenAICompatibleClient> preset;  // the client it must equal
    };
    // The presets are built from nothing but a model and a key. The address and effort override in
    // the first case and the thinking effort in the third must therefore leave no trace in the
    // configuration. The model " gpt-x " is expected without its spaces.
    const Case cases[] = {
        {{.provider = ProviderKind::openAI, .model = " gpt-x ", .baseURL = "http://ignored", .effortOverride = "high"},
         "OpenAI \u00B7 gpt-x",
         OpenAICompatibleClient::openAI("gpt-x", " sk-o ")},
        {{.provider = ProviderKind::gemini, .model = ""},
         "Google Gemini \u00B7 gemini-3-flash",
         OpenAICompatibleClient::gemini("gemini-3-flash", "g-key")},
        {{.provider = ProviderKind::openRouter, .model = "a/b", .thinkingEffort = "high"},
         "OpenRouter \u00B7 a/b",
         OpenAICompatibleClient::openRouter("a/b", "or-key")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto backend = ModelBackends::make(c.choice, secrets);
        EXPECT_EQ(backend->label(), c.label);
        const auto* config = openAIConfig(backend);
        ASSERT_TRUE(config);
        EXPECT_TRUE(*config == c.preset->config);
        auto* cb = dynamic_cast<ClientBackend*>(backend.get());
        // The cast needs no check of its own, since openAIConfig returned a configuration and
        // could do so only through a ClientBackend.
        EXPECT_EQ(cb->options(), ModelBackends::sessionOptions());
    }
    const auto o = ModelBackends::sessionOptions();
    // The limits are pinned as plain numbers, because the comparison above uses sessionOptions on
    // both sides and would not notice a changed value.
    EXPECT_EQ(std::tuple(o.maxModelCalls, o.historyCharLimit, o.retryDelay, o.longestRetryWait),
              std::tuple(25000, 120000, 0.4, 60.0));
    EXPECT_EQ(std::tuple(o.imageSlack, o.keepFullResults, o.maxPastTurns, o.keepPastTurns, o.maxSteps, o.keepSteps),
              std::tuple(4, 3, 16, 8, 40, 20));

    auto anthropic =
        ModelBackends::make(ModelChoice{.provider = ProviderKind::anthropic, .model = "claude-x"}, secrets);
    EXPECT_EQ(anthropic->label(), "Anthropic \u00B7 claude-x");
    auto* cb = dynamic_cast<ClientBackend*>(anthropic.get());
    ASSERT_TRUE(cb);
    auto* client = dynamic_cast<AnthropicClient*>(cb->client().get());
    ASSERT_TRUE(client);
    // The choice gave no address, so the expected configuration uses the provider's own base. It
    // is compared as a whole, so a change in any compared setting shows up here.
    EXPECT_TRUE(client->config() == ToviModels::AnthropicConfig(
                                        "sk-ant", "claude-x", ToviModels::AnthropicConfig::apiBase(), true, true, 60));

    // Without a label the back-end takes its client's own.
    ClientBackend unlabelled(OpenAICompatibleClient::ollama("q"), std::nullopt, ModelBackends::sessionOptions());
    // The label is built from the client's provider name and model, here Ollama and q.
    EXPECT_EQ(unlabelled.label(), "Ollama \u00B7 q");
}

TEST(ModelBackendsTests, LocalServers) {
    struct Case {
        std::optional<std::string> baseURL;
        std::optional<std::string> key;
        std::string url;
        std::string provider;
        bool prewarms;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, "http://localhost:11434/v1", "Ollama", true},
        {"  \t", std::nullopt, "http://localhost:11434/v1", "Ollama", true},
        {"gpu.example.com:1234/v1", std::nullopt, "https://gpu.example.com:1234/v1", "LM Studio", true},
        {"http://localhost:8080/v1", std::nullopt, "http://localhost:8080/v1", "Local server", true},
        {"127.0.0.1", std::nullopt, "http://127.0.0.1", "Local server", true},
        {"192.168.1.20:8000/v1", "k", "http://192.168.1.20:8000/v1", "Self-hosted", true},
        {"https://llm.example.com/v1", "k", "https://llm.example.com/v1", "Self-hosted", false},
        {"https://llm.example.com/v1", "  ", "https://llm.example.com/v1", "Self-hosted", true},
        {"not a url", std::nullopt, "http://unreadable-address.invalid", "Self-hosted", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.baseURL.value_or("(none)"));
        // The hosted providers' keys never go to a local server.
        std::map<ProviderKind, std::string> keys{{ProviderKind::openAI, "sk-o"},
                                                 {ProviderKind::anthropic, "sk-a"},
                                                 {ProviderKind::gemini, "g"},
                                                 {ProviderKind::openRouter, "or"},
                                                 {ProviderKind::chatGPTPlan, "plan"}};
        if (c.key) keys[ProviderKind::local] = *c.key;
        StaticSecrets secrets(keys);
        // Unlike with the hosted providers, the effort override and the thinking effort are passed
        // on to a local server. The tier and the plain effort are set as well, but nothing in the
        // expected configuration reflects them.
        ModelChoice choice{.provider = ProviderKind::local,
                           .model = "",
                           .baseURL = c.baseURL,
                           .tier = "ignored",
                           .effort = ReasoningEffort::high,
                           .effortOverride = "low",
                           .thinkingEffort = "high"};
        auto backend = ModelBackends::make(choice, secrets);
        // The label is the same for every address. The server's own name, such as Ollama or
        // Self-hosted, appears in the configuration alone.
        EXPECT_EQ(backend->label(), "On this Mac \u00B7 qwen3-vl");
        const auto* config = openAIConfig(backend);
        ASSERT_TRUE(config);
        // A blank key is expected as no key at all. This recognises exactly two spaces, so a new
        // case with another kind of blank key needs this line changed too.
        std::optional<std::string> key = c.key && c.key != "  " ? c.key : std::nullopt;
        // The names must follow the order in which the configuration declares its fields, as C++
        // requires, and a field left out takes its default value.
        OpenAICompatibleConfig expected{.baseURL = c.url,
                                        .apiKey = key,
                                        .model = "qwen3-vl",
                                        .providerName = c.provider,
                                        .imagesInToolMessages = false,
                                        .supportsTools = true,
                                        .autoDetectToolSupport = true,
                                        .parallelToolCalls = std::nullopt,
                                        .sendReasoningEffort = false,
                                        .reasoningEffortOverride = "low",
                                        .thinkingEffort = "high",
                                        .maxTokensField = OpenAICompatibleConfig::MaxTokensField::maxTokens,
                                        .requestTimeout = 180,
                                        .compactReplies = true,
                                        .prewarms = c.prewarms,
                                        .locates = true};
        // EXPECT_TRUE can't tell which field differs, so the message prints the three that vary by
        // address. The key varies too but is not printed.
        EXPECT_TRUE(*config == expected) << config->baseURL << " " << config->providerName << " " << config->prewarms;
    }
}

// The self-test passes through the back-end the factory builds for a local
// OpenAI-style server, and a refused key fails it without showing the key.
TEST(ModelBackendsTests, SelfTestAgainstALocalServer) {
    const std::string key = "sk-local-selftest-0123456789";
    // A streamed reply in which the model calls the tool ping under the id call_9. A blank line
    // ends each event, and [DONE] ends the stream.
    const std::string call =
        "data: " +
        std::string(
            R"({"choices":[{"delta":{"tool_calls":[{"index":0,"id":"call_9","function":{"name":"ping","arguments":"{}"}}]}}]})") +
        "\n\ndata: " +
        R"({"choices":[{"delta":{},"finish_reason":"tool_calls"}],"usage":{"prompt_tokens":9,"completion_tokens":3}})" +
        "\n\ndata: [DONE]\n\n";
    const std::string answer =
        "data: " + std::string(R"({"choices":[{"delta":{"content":"ready"},"finish_reason":"stop"}]})") +
        "\n\ndata: [DONE]\n\n";
    for (bool refuse : {false, true}) {
        SCOPED_TRACE(refuse ? "refused key" : "working");
        std::atomic<int> served{0};
        LoopbackServer server([&](const RecordedRequest& r, LoopbackConnection& conn) {
            // Answered before the counter moves, so a GET does not use up a turn. Otherwise the
            // first POST could get the final answer instead of the tool call.
            if (r.method == "GET") return conn.reply(200, R"({"data":[]})");
            int n = served++;
            // The server quotes the key back in its message, so the check on the detail text below
            // has something to catch.
            if (refuse) return conn.reply(401, R"({"error":{"message":"Incorrect API key provided: )" + key + R"("}})");
            conn.beginChunked(200);
            // The first POST is answered with the tool call and any later one with the word
            // "ready", which ends the exchange.
            conn.chunk(n == 0 ? call : answer);
            conn.end();
        });
        StaticSecrets secrets({{ProviderKind::local, key}});
        auto backend = ModelBackends::make(
            ModelChoice{.provider = ProviderKind::local, .model = "m", .baseURL = server.base() + "/v1"}, secrets);
        auto got = ToviModels::selfTest(*backend, 90);
        EXPECT_EQ(got.detail.find(key), std::string::npos) << got.detail;
        if (refuse) {
            EXPECT_FALSE(got.ok);
            // The refused run ends here, since the number of requests and their content are
            // checked for the working run alone.
            continue;
        }
        EXPECT_TRUE(got.ok) << got.detail;
        // The time to the first token differs from run to run, so the pattern accepts any whole
        // number. regex_match covers the whole text, so extra words before or after would fail.
        EXPECT_TRUE(std::regex_match(got.detail, std::regex("Your model works: first token in [0-9]+ ms\\.")))
            << got.detail;
        std::vector<std::string> posts;
        for (const auto& r : server.requests())
            if (r.method == "POST") posts.push_back(r.body);
        ASSERT_EQ(posts.size(), 2u);
        // The second request has to carry the tool's result under the id the server gave out. This
        // shows that the call was really run and reported back.
        EXPECT_NE(posts[1].find(R"("tool_call_id":"call_9")"), std::string::npos) << posts[1];
        // Checks the GET requests as well as the POSTs. A request without the header makes at
        // throw, which also fails the test, and EXPECT_TRUE keeps the key out of the output.
        for (const auto& r : server.requests()) EXPECT_TRUE(r.headers.at("authorization") == "Bearer " + key);
    }
}
