// The back-end against the fake Codex program run as a real child.
#include <gtest/gtest.h>

#include <mutex>

#include "ToviModels/Codex/CodexBackend.h"
#include "ToviModels/Codex/tests/CodexFakes.h"
#include "ToviTesting/BoundedWaits.h"

namespace ToviModels {
namespace {

using Testing::FakeHome;
using ToviCore::LLMError;
using ToviCore::LLMPart;
using ToviCore::ToolCall;
using ToviCore::ToolResult;
using ToviCore::TurnResult;

// Wraps a message as one step of the fake's script. The parse result is used unchecked, so the
// text must be valid JSON.
JSON send(const std::string& json) { return JSON::object({{"send", *JSON::parse(json)}}); }

// $thread and $turn stay in the script as written, because the ids are not known until the turn
// has started.
const char* const completed =
    R"({"method":"turn/completed","params":{"threadId":"$thread","turn":{"id":"$turn","status":"completed"}}})";

TEST(CodexFakeServer, ATurnThroughTheRealProgramSurvivesGarbage) {
    // The first four steps are noise that must neither end the turn nor add to its text. Of the
    // two deltas, the second ends in CR LF, which the reader must accept as a line end. The two
    // calls are requests from the server and need replies, the second under a method that is not a
    // tool call.
    const JSON turn = JSON::array({
        JSON::object({{"raw", "not json at all\n[1,2]\n{\"id\":\"1\",\"result\":{}}\n"}}),
        JSON::object({{"hex", "fffe7b0a"}}),  // ill-formed UTF-8
        JSON::object({{"bigLine", 1 << 20}}),
        JSON::object({{"stderrFlood", 4000}}),
        send(R"({"method":"item/agentMessage/delta","params":{"threadId":"$thread","turnId":"$turn","delta":"Hi"}})"),
        JSON::object({{"raw",
                       "{\"method\":\"item/agentMessage/delta\",\"params\":{\"threadId\":\"$thread\",\"turnId\":"
                       "\"$turn\",\"delta\":\" there\"}}\r\n"}}),
        JSON::object(
            {{"call",
              *JSON::parse(
                  R"({"threadId":"$thread","turnId":"$turn","callId":"c1","tool":"computer","arguments":{"actions":[]}})")}}),
        JSON::object({{"call", *JSON::parse(R"({"threadId":"$thread","turnId":"$turn"})")},
                      {"method", "item/fileChange/requestApproval"}}),
        send(
            R"({"method":"thread/tokenUsage/updated","params":{"threadId":"$thread","turnId":"$turn","tokenUsage":{"last":{"inputTokens":5,"outputTokens":2}}}})"),
        send(completed),
    });
    FakeHome fake(JSON::object({{"turns", JSON::array({turn})}}));
    auto backend = CodexBackend::make(ToviCore::ModelChoice{}, CodexBackend::realTransport(fake.surroundings()));
    ToviCore::SessionConfig config;
    config.system = "S";
    // The name matches the tool in the scripted call, so that call reaches the callback below.
    config.tools = {{"computer", "Acts.", R"({"type":"object"})"}};
    auto session = backend->makeSession(config, nullptr);
    // Guards calls while the callback may run on another thread. The test reads calls without it,
    // but only after the turn has settled.
    std::mutex lock;
    std::vector<ToolCall> calls;
    auto running = ToviTesting::runAsync([&] {
        return session->turn(
            {LLMPart::text("go")}, {},
            [&](const ToolCall& call) {
                std::lock_guard guard(lock);
                calls.push_back(call);
                return ToolResult{.ok = true, .text = "looked"};
            },
            nullptr);
    });
    ASSERT_TRUE(ToviTesting::settles(running));
    const TurnResult result = running.get();
    // The text is "Hi" and " there" joined, and the usage comes from tokenUsage.last: 5 in, 2 out.
    EXPECT_EQ(result, (TurnResult{.text = "Hi there", .usage = {5, 2, 0}, .modelCalls = 2}));
    // One call, not two: the file change request is declined without reaching the tool callback.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].arguments, R"({"actions":[]})");
    backend->shutdown();
    // The empty method selects messages without one, which are the replies, in the order the
    // program read them. Exactly two means that the noise drew no reply.
    const auto replies = fake.read("");
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[0]["result"]->text(),
              R"({"contentItems":[{"text":"looked","type":"inputText"}],"success":true})");
    EXPECT_EQ(replies[1]["result"]->text(), R"({"decision":"decline"})");
    const auto threads = fake.read("thread/start");
    ASSERT_FALSE(threads.empty());
    // text() gives JSON, so the string keeps its quotes.
    EXPECT_EQ((*threads[0]["params"])["sandbox"]->text(), "\"read-only\"");
    // The surroundings do hold this key, so a null pointer shows that it was left out of the
    // child's environment.
    for (const JSON& start : fake.starts()) EXPECT_EQ((*start["env"])["OPENAI_API_KEY"], nullptr);
}

TEST(CodexFakeServer, AProgramThatExitsMidTurnIsStartedAgain) {
    // The program sends part of an answer and exits before turn/completed, so the turn has to fail
    // instead of returning "a".
    const JSON dies = JSON::array(
        {send(R"({"method":"item/agentMessage/delta","params":{"threadId":"$thread","turnId":"$turn","delta":"a"}})"),
         JSON::object({{"exit", 3}})});
    FakeHome fake(JSON::object({{"turns", JSON::array({dies})}}));
    auto backend = CodexBackend::make(ToviCore::ModelChoice{}, CodexBackend::realTransport(fake.surroundings()));
    auto session = backend->makeSession(ToviCore::SessionConfig{}, nullptr);
    // Each turn uses the same session, since the three outcomes depend on what happened to it
    // before: the loss, the notice of the loss, then a normal turn.
    auto turn = [&] { return session->turn({LLMPart::text("go")}, {}, {}, nullptr); };
    try {
        (void)turn();
        FAIL() << "the turn survived";
    } catch (const LLMError& error) {
        EXPECT_EQ(error, LLMError(LLMError::Kind::network, "Codex stopped unexpectedly. Try again."));
    }
    // Replaced before the next turn, so that the program started next completes its turn instead
    // of exiting as well.
    fake.setScenario(JSON::object({{"turns", JSON::array({JSON::array({send(completed)})})}}));
    // The new program does not know the old conversation. This turn fails to tell the caller so,
    // and the one after it goes through.
    try {
        (void)turn();
        FAIL() << "the lost conversation was not told";
    } catch (const LLMError& error) {
        EXPECT_EQ(error.message, CodexBackend::conversationLostMessage);
    }
    EXPECT_FALSE(turn().interrupted);
    int appServers = 0;
    // The log may hold starts with other arguments, so only those whose last argument is
    // app-server count; the quotes belong to the JSON text.
    for (const JSON& start : fake.starts())
        if ((*start["argv"])[(*start["argv"]).arrayValue()->size() - 1]->text() == "\"app-server\"") ++appServers;
    // The program that exited and one replacement, which serves both later turns.
    EXPECT_EQ(appServers, 2);
}

TEST(CodexFakeServer, AProgramIgnoringTermIsEndedWithTheBackend) {
    // The turn hangs and the program ignores the polite signal, so neither can end by itself.
    FakeHome fake(
        JSON::object({{"ignoreTerm", true}, {"turns", JSON::array({JSON::array({JSON::object({{"hang", true}})})})}}));
    auto backend = CodexBackend::make(ToviCore::ModelChoice{}, CodexBackend::realTransport(fake.surroundings()));
    auto session = backend->makeSession(ToviCore::SessionConfig{}, nullptr);
    auto cancel = ToviCore::CancelToken::make();
    auto turn = ToviTesting::runAsync([&] { return session->turn({LLMPart::text("go")}, {}, {}, cancel); });
    // Waits until the program has read turn/start, so that the cancel meets a running turn and not
    // one still being set up.
    ASSERT_TRUE(ToviTesting::eventually([&] { return !fake.read("turn/start").empty(); }));
    cancel->cancel("person");
    ASSERT_TRUE(ToviTesting::settles(turn));
    // A cancelled turn returns a result marked interrupted; it does not throw.
    EXPECT_TRUE(turn.get().interrupted);
    backend->shutdown();
    // Released before the backend, so that no session still holds on to anything when the backend
    // goes.
    session.reset();
    backend.reset();  // the last owner of the process: its group is killed and reaped
}

}  // namespace
}  // namespace ToviModels
