/*
 * Tests the back-end from its settings up to a started program. Most tests use an in-memory server
 * that records the messages sent and answers them, so they can check the exact JSON and count
 * connects; the last one launches a fake program from a made-up home. Work that may block runs on
 * another thread and is awaited with a bound, so a hang fails the test instead of stopping the
 * run. Time limits are driven by a manual clock.
 */
#include "ToviModels/Codex/CodexBackend.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "ToviModels/Codex/tests/CodexFakes.h"
#include "ToviTesting/BoundedWaits.h"

namespace ToviModels {
namespace {

using Testing::FakeHome;
using Testing::MemoryServer;
using ToviCore::LLMError;
using ToviCore::ModelChoice;
using ToviCore::SessionConfig;

// Returns the LLMError that `body` throws. When nothing is thrown it returns a "no error" value,
// so a comparison with the expected error fails and shows why. Other exception types pass through.
LLMError errorOf(const std::function<void()>& body) {
    try {
        body();
    } catch (const LLMError& error) {
        return error;
    }
    return LLMError(LLMError::Kind::server, "no error");
}

SessionConfig configWith(std::vector<ToviCore::ToolSpec> tools) {
    SessionConfig config;
    config.system = "Be brief.";
    config.tools = std::move(tools);
    return config;
}

TEST(CodexBackend, ModelTierAndLabel) {
    struct Case {
        ModelChoice choice;
        std::string model;
        std::optional<std::string> tier;
        std::string label;
    };
    // A blank model name falls back to the default model and its tier. Spaces and tabs around a
    // name are trimmed, but a line feed is kept, as "m\n" shows. A named model without a tier gets
    // none, while an empty tier counts as given and shows as "()".
    const std::vector<Case> cases{
        {{.model = " \t "}, "gpt-6.2-sol", "ultrafast", "ChatGPT plan \u00B7 gpt-6.2-sol (ultrafast)"},
        {{.model = "\tgpt-x "}, "gpt-x", std::nullopt, "ChatGPT plan \u00B7 gpt-x"},
        {{.model = "gpt-6.2-sol", .tier = ""}, "gpt-6.2-sol", "", "ChatGPT plan \u00B7 gpt-6.2-sol ()"},
        {{.model = "m\n", .tier = "flex"}, "m\n", "flex", "ChatGPT plan \u00B7 m\n (flex)"},
    };
    MemoryServer server;
    for (const auto& c : cases) {
        auto backend = CodexBackend::make(c.choice, server.factory());
        EXPECT_EQ(backend->model(), c.model);
        EXPECT_EQ(backend->tier(), c.tier);
        EXPECT_EQ(backend->label(), c.label);
        const JSON params = backend->threadParams(SessionConfig{});
        // The key must be absent without a tier, not null or empty; an empty tier is still sent as
        // "".
        EXPECT_EQ(params["serviceTier"] ? std::optional<JSON>(*params["serviceTier"]) : std::nullopt,
                  c.tier ? std::optional<JSON>(JSON(*c.tier)) : std::nullopt);
    }
}

TEST(CodexBackend, ThreadParametersAndInstructions) {
    MemoryServer server;
    auto backend = CodexBackend::make(ModelChoice{.model = "gpt-x"}, server.factory());
    // Two of the three schemas are unusable: one does not parse, the other is an array where an
    // object is needed. Both tools must still be offered, with a schema of an object without
    // properties.
    const SessionConfig config = configWith({{"computer", "Acts.", R"({"type":"object","properties":{"a":{}}})"},
                                             {"broken", "Not JSON.", "{nope"},
                                             {"list", "An array.", "[1]"}});
    const std::string fallback = R"({"properties":{},"type":"object"})";
    // Compared as text, so key order matters: keys come out sorted ("properties" before "type",
    // unlike in the input), while the tools keep the order of the configuration.
    EXPECT_EQ(
        backend->threadParams(config).text(),
        R"({"approvalPolicy":"never","baseInstructions":"Be brief.\n\nUse only these tools: computer, broken, list. Do not use apply_patch, MCP resources, sub-agents or any other tool.","config":{"web_search":"disabled"},"cwd":)" +
            JSON(CodexLocator::scratchDirectory().string()).text() +
            R"(,"dynamicTools":[{"description":"Acts.","inputSchema":{"properties":{"a":{}},"type":"object"},"name":"computer","type":"function"},{"description":"Not JSON.","inputSchema":)" +
            fallback + R"(,"name":"broken","type":"function"},{"description":"An array.","inputSchema":)" + fallback +
            R"(,"name":"list","type":"function"}],"ephemeral":true,"model":"gpt-x","sandbox":"read-only","serviceName":"tovi"})");
    // Without tools the sentence that names the allowed ones is left out, and the system text
    // stands alone.
    EXPECT_EQ(CodexBackend::instructions(configWith({})), "Be brief.");
}

TEST(CodexBackend, TheHandshakeAndItsFailures) {
    const std::string hint = " Run `codex login` in Terminal if you have not signed in.";
    {
        MemoryServer server;
        auto backend = CodexBackend::make(ModelChoice{}, server.factory());
        ASSERT_TRUE(backend->liveConnection()->alive());
        const auto sent = server.transport()->sent();
        // Two requests and one notification: "initialized" carries no id, so account/read gets id
        // 2.
        ASSERT_EQ(sent.size(), 3u);
        EXPECT_EQ(
            sent[0].text(),
            R"({"id":1,"method":"initialize","params":{"capabilities":{"experimentalApi":true},"clientInfo":{"name":"tovi","title":"Lanternfly","version":"1.0.0"}}})");
        EXPECT_EQ(sent[1].text(), R"({"method":"initialized","params":{}})");
        EXPECT_EQ(sent[2].text(), R"({"id":2,"method":"account/read","params":{}})");
    }
    {
        // A null account means that nobody is signed in. The connection is closed then and not
        // kept, so the second need below connects anew and the count reaches 2.
        MemoryServer server(MemoryServer::Options{.account = JSON::null()});
        auto backend = CodexBackend::make(ModelChoice{}, server.factory());
        EXPECT_EQ(errorOf([&] { (void)backend->liveConnection(); }),
                  LLMError(LLMError::Kind::notConfigured,
                           "Codex is not signed in. Run `codex login` in Terminal, then try again."));
        server.flush();
        EXPECT_TRUE(server.transport()->closed());
        // The next need starts again from scratch.
        (void)errorOf([&] { (void)backend->liveConnection(); });
        EXPECT_EQ(server.connects(), 2u);
    }
    {
        ToviCore::ManualClock clock;
        MemoryServer server(MemoryServer::Options{.answerInitialize = false});
        auto backend = CodexBackend::make(ModelChoice{}, server.factory(), CodexTiming{&clock, &clock});
        auto connecting = ToviTesting::runAsync([&] { return errorOf([&] { (void)backend->liveConnection(); }); });
        // The clock may move only once the wait for the reply has begun; moved earlier, the wait
        // could start after the jump and never run out.
        ASSERT_TRUE(clock.waitForSleepers(1));
        clock.advance(30);
        ASSERT_TRUE(ToviTesting::settles(connecting));
        EXPECT_EQ(connecting.get(), LLMError(LLMError::Kind::notConfigured,
                                             "Codex did not start: Codex did not answer initialize in time." + hint));
    }
    {
        // An error from the transport factory reaches the caller unchanged, without the "did not
        // start" prefix or the sign-in hint that the timeout above gets.
        auto backend = CodexBackend::make(ModelChoice{}, []() -> std::shared_ptr<CodexTransport> {
            throw LLMError(LLMError::Kind::notConfigured, "made up");
        });
        EXPECT_EQ(errorOf([&] { (void)backend->liveConnection(); }),
                  LLMError(LLMError::Kind::notConfigured, "made up"));
    }
}

// Ten callers race for the first connection. Comparing the pointers shows that they got the same
// one, and the connect count shows that no second one was opened and dropped on the way.
TEST(CodexBackend, ConcurrentCallersShareOneConnect) {
    MemoryServer server;
    auto backend = CodexBackend::make(ModelChoice{}, server.factory());
    std::vector<std::future<std::shared_ptr<CodexConnection>>> callers;
    for (int i = 0; i < 10; ++i) callers.push_back(ToviTesting::runAsync([&] { return backend->liveConnection(); }));
    std::set<CodexConnection*> got;
    for (auto& caller : callers) {
        ASSERT_TRUE(ToviTesting::settles(caller));
        got.insert(caller.get().get());
    }
    EXPECT_EQ(got.size(), 1u);
    EXPECT_EQ(server.connects(), 1u);
}

TEST(CodexBackend, TheNextSessionTakesThePrestartedThread) {
    MemoryServer server;
    auto backend = CodexBackend::make(ModelChoice{}, server.factory());
    const SessionConfig config = configWith({});
    auto first = backend->makeSession(config, nullptr);
    // The thread ahead is started in the background, so the counts below hold only after this
    // wait.
    backend->waitForPrestarts();
    EXPECT_EQ(server.transport()->sent("thread/start").size(), 2u);  // its own, then one ahead
    auto second = backend->makeSession(config, nullptr);
    backend->waitForPrestarts();
    EXPECT_EQ(server.transport()->sent("thread/start").size(), 3u);  // only the next one ahead
    auto turn = ToviTesting::runAsync([&] { return second->turn({ToviCore::LLMPart::text("hi")}, {}, {}, nullptr); });
    ASSERT_TRUE(server.transport()->waitSent("turn/start"));
    // The second session must run on "thread-2", the one started ahead while the first session
    // took its own. The turn ends only when the notification for that same thread is delivered.
    EXPECT_EQ(*server.transport()->sent("turn/start")[0]["params"]->operator[]("threadId"), JSON("thread-2"));
    server.deliver(
        R"({"method":"turn/completed","params":{"threadId":"thread-2","turn":{"id":"turn-1","status":"completed"}}})");
    ASSERT_TRUE(ToviTesting::settles(turn));
    (void)turn.get();
}

// The thread a new session starts ahead is no hold on the back-end:
// released while that "thread/start" waits, it goes at once, the wait ends
// with it, and its clock can go after.
TEST(CodexBackend, APrestartEndsWithItsBackend) {
    auto clock = std::make_unique<ToviCore::ManualClock>();
    // The server answers just the first "thread/start", the session's own; the one started ahead
    // stays waiting.
    MemoryServer server(MemoryServer::Options{.threadStartsAnswered = 1});
    auto backend =
        CodexBackend::make(ModelChoice{}, server.factory(), CodexTiming{.clock = clock.get(), .sleeper = clock.get()});
    auto session = backend->makeSession(configWith({}), nullptr);
    // Both waits are needed: the request must be out and its timed wait begun, or the releases
    // below would not meet a prestart in progress.
    ASSERT_TRUE(server.transport()->waitSent("thread/start", 2));
    ASSERT_TRUE(clock->waitForSleepers(1));
    const std::weak_ptr<CodexBackend> watch = backend;
    session.reset();
    backend.reset();
    // The test held the last strong reference, so a prestart that kept the back-end alive would
    // show here. No sleeper may remain either, as the clock is destroyed next while the server
    // still exists.
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(clock->sleeperCount(), 0u);
    clock.reset();
}

// Shuts down while a connect is inside the transport factory. The factory is let go only after
// shutdown() has returned, so shutdown() must not wait for it, and the transport that arrives late
// must not be used.
TEST(CodexBackend, ShutDownIsFinal) {
    MemoryServer server;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> inFactory{false};
    auto factory = server.factory();
    auto backend = CodexBackend::make(ModelChoice{}, [&, factory] {
        inFactory = true;
        released.wait();
        return factory();
    });
    auto connecting = ToviTesting::runAsync([&] { return errorOf([&] { (void)backend->liveConnection(); }); });
    ASSERT_TRUE(ToviTesting::eventually([&] { return inFactory.load(); }));
    backend->shutdown();
    release.set_value();
    ASSERT_TRUE(ToviTesting::settles(connecting));
    const LLMError cancelled(LLMError::Kind::cancelled, "The ChatGPT plan connection was shut down.");
    EXPECT_EQ(connecting.get(), cancelled);
    // The same error answers later calls too: a shut-down back-end does not connect again.
    EXPECT_EQ(errorOf([&] { (void)backend->liveConnection(); }), cancelled);
    EXPECT_EQ(errorOf([&] { (void)backend->makeSession(SessionConfig{}, nullptr); }), cancelled);
    EXPECT_EQ(errorOf([&] { (void)backend->listModels(); }), cancelled);
}

TEST(CodexBackend, TheModelListFromTheServer) {
    MemoryServer server(MemoryServer::Options{
        .models = *JSON::parse(R"({"data":[{"id":"gpt-6.2-sol","isDefault":true,"serviceTiers":["ultrafast"]}]})")});
    auto backend = CodexBackend::make(ModelChoice{}, server.factory());
    // The server's entry has no display name, so the id stands in for it and appears twice.
    EXPECT_EQ(backend->listModels(),
              (std::vector<CodexBackend::ModelInfo>{{"gpt-6.2-sol", "gpt-6.2-sol", {"ultrafast"}, true}}));
    EXPECT_EQ(server.transport()->sent("model/list")[0]["params"]->text(), R"({"includeHidden":false})");
}

// Goes through the real locating and launching code with a fake program that records its
// arguments, environment and input.
TEST(CodexBackend, TheRealProgramFoundAndStarted) {
    FakeHome fake(JSON::object({{"features", JSON::array({"shell_tool", "apps"})},
                                {"models", *JSON::parse(R"({"data":[{"id":"gpt-6.2-sol"}]})")}}));
    auto backend = CodexBackend::make(ModelChoice{}, CodexBackend::realTransport(fake.surroundings()));
    EXPECT_EQ(backend->listModels().size(), 1u);
    const auto starts = fake.starts();
    ASSERT_EQ(starts.size(), 3u);  // features list, mcp list, app-server
    // Each feature that the program lists becomes its own "--disable" pair, in the listed order,
    // ahead of the fixed "-c" settings; "app-server" comes last.
    EXPECT_EQ(starts[2]["argv"]->text(),
              JSON::array({"--disable", "shell_tool", "--disable", "apps", "-c", "web_search=\"disabled\"", "-c",
                           "include_collaboration_mode_instructions=false", "-c", "include_environment_context=false",
                           "-c", "include_permissions_instructions=false", "-c", "include_apps_instructions=false",
                           "-c", "agents.enabled=false", "app-server"})
                  .text());
    // The key must be missing from the environment of all three starts, the two listing commands
    // included.
    for (const auto& start : starts) EXPECT_EQ((*start["env"])["OPENAI_API_KEY"], nullptr);
    EXPECT_EQ(fake.read("initialized").size(), 1u);
    backend->shutdown();

    // A home without the program: the error has to say how to install it and sign in, and it
    // surfaces at the first call that needs a connection, not in make().
    FakeHome empty(JSON::object(), false);
    auto missing = CodexBackend::make(ModelChoice{}, CodexBackend::realTransport(empty.surroundings()));
    EXPECT_EQ(errorOf([&] { (void)missing->listModels(); }),
              LLMError(LLMError::Kind::notConfigured,
                       "Codex is not installed. Install it, then run `codex login` in Terminal to use your ChatGPT "
                       "plan."));
}

}  // namespace
}  // namespace ToviModels
