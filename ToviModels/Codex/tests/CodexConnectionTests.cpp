/*
 * Checks the reader of single wire lines and the connection built on it, with no child process.
 * The reader tests compare parsed values against tables of cases. The connection tests start a
 * connection over an in-memory transport, hand it server lines directly through handle(), and read
 * what it sent from the transport's record. Blocking requests run through runAsync, and each test
 * first waits until the request was sent or is sleeping, and only then answers it, moves the clock
 * or ends the transport.
 */
#include "ToviModels/Codex/CodexConnection.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "ToviModels/Codex/tests/CodexFakes.h"
#include "ToviTesting/BoundedWaits.h"

namespace ToviModels {
namespace {

using Testing::MemoryTransport;
using ToviCore::LLMError;

TEST(CodexWire, ReadsEachKindOfLine) {
    using CodexWire::Call;
    using CodexWire::Reply;
    struct Case {
        const char* line;
        std::optional<CodexWire::Message> message;
    };
    const auto refused = [](const char* said) {
        return LLMError(LLMError::Kind::server, std::string("Codex refused the request: ") + said);
    };
    // A reply's id must be a whole number: 3.0 reads as 3, while "3" and 3.5 give no message. An
    // error of null counts as none, so id 4 yields its result 7, and a reply with neither yields
    // null. The refusal quotes the error's message if it has one ("busy"), otherwise the error's
    // JSON, which is why "nope" keeps its quotes. A method that is not a string is passed over, so
    // id 9 is a reply. A call keeps its id as sent, here the string "a".
    const std::vector<Case> cases{
        {R"({"id":3.0,"result":{"a":1}})", Reply{3, JSON::object({{"a", 1}})}},
        {R"({"id":"3","result":{}})", std::nullopt},
        {R"({"id":3.5,"result":{}})", std::nullopt},
        {R"({"id":4,"error":null,"result":7})", Reply{4, JSON(7)}},
        {R"({"id":5})", Reply{5, JSON::null()}},
        {R"({"id":6,"error":"nope"})", Reply{6, refused("\"nope\"")}},
        {R"({"id":7,"error":{"code":1,"message":"busy"}})", Reply{7, refused("busy")}},
        {R"({"id":8,"error":{"code":1}})", Reply{8, refused("{\"code\":1}")}},
        {R"({"method":"error"})", Call{"error", JSON::object(), std::nullopt}},
        {R"({"method":"x","id":"a","params":[1]})", Call{"x", JSON::array({JSON(1)}), JSON("a")}},
        {R"({"method":1,"id":9,"result":1})", Reply{9, JSON(1)}},
        {"[1,2]", std::nullopt},
        {"not json", std::nullopt},
        {"{\"method\":\"a\"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(CodexWire::read(c.line), c.message);
    }
}

TEST(CodexWire, TheThreadKey) {
    struct Case {
        const char* params;
        std::optional<std::string> key;
    };
    // A string threadId wins over thread.id. A threadId of another type (5) falls through to
    // thread.id, and a thread that is not an object, or params that are an array, give no key.
    const std::vector<Case> cases{
        {R"({"threadId":"t1"})", "t1"},
        {R"({"thread":{"id":"t2"}})", "t2"},
        {R"({"threadId":"t1","thread":{"id":"t2"}})", "t1"},
        {R"({"threadId":5,"thread":{"id":"t2"}})", "t2"},
        {R"({"thread":"t3"})", std::nullopt},
        {R"([])", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(CodexWire::threadKey(*JSON::parse(c.params)), c.key) << c.params;
}

TEST(CodexConnection, AnswersServerRequestsNobodyHandles) {
    struct Case {
        const char* method;
        const char* answer;
    };
    // A request must get an answer even when no thread takes it, and each method has its own form
    // of refusal; the last case gets an error in place of a result. Answers are compared as text,
    // so the keys here must stand in the order JSON::text() writes them.
    const std::vector<Case> cases{
        {"item/tool/call",
         R"({"id":1,"result":{"contentItems":[{"text":"This tool call is no longer active.","type":"inputText"}],"success":false}})"},
        {"item/fileChange/requestApproval", R"({"id":1,"result":{"decision":"decline"}})"},
        {"item/commandExecution/requestApproval", R"({"id":1,"result":{"decision":"decline"}})"},
        {"execCommandApproval",
         R"({"id":1,"result":{"decision":{"denied":{"rejection":"Lanternfly does not run commands or edit files through Codex."}}}})"},
        {"applyPatchApproval",
         R"({"id":1,"result":{"decision":{"denied":{"rejection":"Lanternfly does not run commands or edit files through Codex."}}}})"},
        {"account/chatgptAuthTokens/refresh",
         R"({"error":{"code":-32601,"message":"Lanternfly does not handle account/chatgptAuthTokens/refresh."},"id":1})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        auto transport = std::make_shared<MemoryTransport>();
        auto connection = CodexConnection::make(transport);
        connection->start();
        // No thread "nobody" was added, so the connection has to answer by itself.
        connection->handle(
            JSON::object({{"id", 1}, {"method", c.method}, {"params", JSON::object({{"threadId", "nobody"}})}}).text());
        ASSERT_EQ(transport->sent().size(), 1u);
        EXPECT_EQ(transport->sent()[0].text(), c.answer);
    }
}

TEST(CodexConnection, RoutesByThreadAndDropsNotificationsNobodyHandles) {
    auto transport = std::make_shared<MemoryTransport>();
    auto connection = CodexConnection::make(transport);
    connection->start();
    std::vector<std::string> seen;
    connection->addThread("t1", [&](const CodexConnection::Incoming& in) { seen.push_back(in.method); }, {});
    connection->handle(R"({"method":"a","params":{"thread":{"id":"t1"}}})");
    connection->handle(R"({"method":"b","params":{"threadId":"t1"}})");
    // The key is t9, because threadId outranks thread.id; the handler for t1 must not see this
    // one.
    connection->handle(R"({"method":"c","params":{"threadId":"t9","thread":{"id":"t1"}}})");
    connection->handle(R"({"method":"d"})");
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "b"}));
    // Notifications carry no id, so a dropped one must not be answered either.
    EXPECT_TRUE(transport->sent().empty());
    connection->removeThread("t1");
    connection->handle(R"({"method":"e","params":{"threadId":"t1"}})");
    EXPECT_EQ(seen.size(), 2u);
}

TEST(CodexConnection, RepliesMatchTheirRequestsInAnyOrder) {
    auto transport = std::make_shared<MemoryTransport>();
    auto connection = CodexConnection::make(transport);
    connection->start();
    auto first = ToviTesting::runAsync([&] { return connection->request("a", JSON::object(), std::nullopt); });
    // Waiting here fixes the order of the two requests; without it "b" could be sent first and the
    // check on consecutive ids would fail.
    ASSERT_TRUE(transport->waitSent("a"));
    auto second = ToviTesting::runAsync([&] { return connection->request("b", JSON::object(), std::nullopt); });
    ASSERT_TRUE(transport->waitSent("b"));
    const auto a = *transport->sent("a")[0]["id"];
    const auto b = *transport->sent("b")[0]["id"];
    EXPECT_EQ(*b.intValue(), *a.intValue() + 1);
    // Answered in reverse, so a connection that paired replies with the oldest waiter would give
    // "for b" to the first request.
    connection->handle(JSON::object({{"id", b}, {"result", "for b"}}).text());
    connection->handle(JSON::object({{"id", a}, {"result", "for a"}}).text());
    ASSERT_TRUE(ToviTesting::settles(first));
    ASSERT_TRUE(ToviTesting::settles(second));
    EXPECT_EQ(first.get(), JSON("for a"));
    EXPECT_EQ(second.get(), JSON("for b"));
}

TEST(CodexConnection, ATimeOutLeavesItAliveAndDropsTheLateReply) {
    // Declared before the connection, which is given pointers to it, so that it is destroyed after
    // it.
    ToviCore::ManualClock clock;
    auto transport = std::make_shared<MemoryTransport>();
    auto connection = CodexConnection::make(transport, CodexTiming{.clock = &clock, .sleeper = &clock});
    connection->start();
    auto waiting = ToviTesting::runAsync([&] { return connection->request("initialize", JSON::object(), 30); });
    // The clock may move only once the request sleeps. Advanced earlier, the 30 seconds could be
    // counted from the later time and never run out.
    ASSERT_TRUE(clock.waitForSleepers(1));
    clock.advance(29.9);
    // A zero wait only looks at the state: after 29.9 of 30 seconds the request must still be
    // pending. The next 0.1 reaches the limit.
    EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    clock.advance(0.1);
    ASSERT_TRUE(ToviTesting::settles(waiting));
    try {
        waiting.get();
        FAIL() << "answered";
    } catch (const LLMError& error) {
        EXPECT_EQ(error, LLMError(LLMError::Kind::network, "Codex did not answer initialize in time."));
    }
    // Nobody waits for a reply any more, so this one must be ignored and not taken for a loss.
    connection->handle(R"({"id":1,"result":{}})");
    EXPECT_TRUE(connection->alive());
}

TEST(CodexConnection, LossFailsWaitersAndCallsLostHandlersOnce) {
    auto transport = std::make_shared<MemoryTransport>();
    auto connection = CodexConnection::make(transport);
    connection->start();
    // Atomic because the transport runs its exit handler on its queue, not on the test's thread.
    std::atomic<int> lostCalls{0};
    connection->addThread(
        "t", [](const CodexConnection::Incoming&) {}, [&] { ++lostCalls; });
    auto waiting = ToviTesting::runAsync([&] { return connection->request("x", JSON::object(), std::nullopt); });
    // The request must be waiting when the loss comes; one made afterwards fails with the other
    // message, tested below.
    ASSERT_TRUE(transport->waitSent("x"));
    // end() only queues the exit, and flush() waits until it has run. The direct lost() is then a
    // second report of the same loss, which must not raise the count to 2.
    transport->end();
    transport->flush();
    connection->lost();
    ASSERT_TRUE(ToviTesting::settles(waiting));
    try {
        waiting.get();
        FAIL();
    } catch (const LLMError& error) {
        EXPECT_EQ(error, LLMError(LLMError::Kind::network, "Codex stopped unexpectedly."));
    }
    EXPECT_EQ(lostCalls.load(), 1);
    EXPECT_FALSE(connection->alive());
    // After the loss a request must fail at once. The limit of 1e9 seconds makes sure that a
    // time-out cannot be what ends it.
    try {
        (void)connection->request("y", JSON::object(), 1e9);
        FAIL();
    } catch (const LLMError& error) {
        EXPECT_EQ(error, LLMError(LLMError::Kind::network, "Codex is not running."));
    }
}

}  // namespace
}  // namespace ToviModels
