/*
 * Drives a CodexSession through whole turns against an in-memory server, with a manual clock in
 * place of real waiting. A test starts a turn on another thread, waits until "turn/start" is on
 * the wire, delivers the server's lines itself, and then collects the result or the error from the
 * future. That wait matters, since lines sent earlier would have no turn to belong to. Most tests
 * share the Rig, which records the events and passes tool calls on to a function the test can
 * replace. The later tests cover steering, interruption and what must be over by the time a turn
 * returns.
 */
#include "ToviModels/Codex/CodexSession.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "ToviModels/Codex/CodexBackend.h"
#include "ToviModels/Codex/tests/CodexFakes.h"
#include "ToviPlatform/Data/Crypto.h"
#include "ToviTesting/BoundedWaits.h"

namespace ToviModels {
namespace {

using Testing::MemoryServer;
using Testing::MemoryTransport;
using ToviCore::LLMError;
using ToviCore::LLMPart;
using ToviCore::SessionEvent;
using ToviCore::ToolCall;
using ToviCore::ToolResult;
using ToviCore::TurnResult;

// A session on an in-memory server, and what its turn reported.
struct Rig {
    explicit Rig(MemoryServer::Options options = {}) : server(std::move(options)) {}
    // The order of the members matters. The backend is built from the server and the clock, and
    // the session from the backend; destruction runs the other way, so the clock outlives those
    // that sleep on it.
    ToviCore::ManualClock clock;
    MemoryServer server;
    std::shared_ptr<CodexBackend> backend =
        CodexBackend::make(ToviCore::ModelChoice{}, server.factory(), CodexTiming{.clock = &clock, .sleeper = &clock});
    std::shared_ptr<ToviCore::ModelSession> session = makeSession();
    // Guards events, which the session's callback appends to while the test may be reading them
    // through seen().
    std::mutex lock;
    std::vector<SessionEvent> events;
    // Looked up when a call arrives and not when the turn starts. It is read without a lock, so a
    // test sets it before starting its turn.
    std::function<ToolResult(const ToolCall&)> tools = [](const ToolCall&) { return ToolResult{.ok = true}; };

    // Waits for the backend's prestarts before returning, because tests use wire() straight away
    // and that needs a transport to exist.
    std::shared_ptr<ToviCore::ModelSession> makeSession(
        ToviCore::ReasoningEffort effort = ToviCore::ReasoningEffort::medium) {
        ToviCore::SessionConfig config;
        config.system = "S";
        config.effort = effort;
        auto made = backend->makeSession(config, nullptr);
        backend->waitForPrestarts();
        return made;
    }
    CodexSession& codex() { return dynamic_cast<CodexSession&>(*session); }
    // The input and the token are copied into the job, since the arguments are gone by the time it
    // runs. The rig itself is captured by pointer and must outlive the future.
    std::future<TurnResult> turn(std::vector<LLMPart> input = {LLMPart::text("go")},
                                 std::shared_ptr<ToviCore::CancelToken> cancel = nullptr) {
        return ToviTesting::runAsync([this, input, cancel] {
            return session->turn(
                input,
                [this](const SessionEvent& event) {
                    std::lock_guard guard(lock);
                    events.push_back(event);
                },
                [this](const ToolCall& call) { return tools(call); }, cancel);
        });
    }
    // Returns a copy, so the caller can compare it without holding the lock.
    std::vector<SessionEvent> seen() {
        std::lock_guard guard(lock);
        return events;
    }
    // Asks the server at each call and keeps no reference, because a reconnect brings another
    // transport.
    MemoryTransport& wire() { return *server.transport(); }
    // Writing $thread and $turn spares the tests from knowing the ids. The status is pasted into
    // the JSON unescaped, so it must be a plain word.
    void completed(const std::string& status = "completed") {
        server.deliver(R"({"method":"turn/completed","params":{"threadId":"$thread","turn":{"id":"$turn","status":")" +
                       status + R"("}}})");
    }
};

// Takes the outcome out of the future, so it can be used once for each turn. A turn that ends
// without throwing gives the "no error" value, which then fails the caller's comparison with a
// readable text.
LLMError errorOf(std::future<TurnResult>& turn) {
    EXPECT_TRUE(ToviTesting::settles(turn));
    try {
        (void)turn.get();
    } catch (const LLMError& error) {
        return error;
    }
    return LLMError(LLMError::Kind::server, "no error");
}

// An LLMError thrown by the turn passes through here and fails the test that expected a result.
TurnResult resultOf(std::future<TurnResult>& turn) {
    EXPECT_TRUE(ToviTesting::settles(turn));
    return turn.get();
}

TEST(CodexSession, ATurnStreamsTextAndSumsUsage) {
    Rig rig;
    auto turn = rig.turn();
    ASSERT_TRUE(rig.wire().waitSent("turn/start"));
    EXPECT_EQ(rig.wire().sent("turn/start")[0]["params"]->text(),
              R"({"effort":"medium","input":[{"text":"go","text_elements":[],"type":"text"}],"threadId":"thread-1"})");
    // The empty delta must leave no text event; the expected list below has just "Hel" and "lo",
    // with one firstToken before them.
    rig.server.deliver(
        R"({"method":"item/agentMessage/delta","params":{"threadId":"$thread","turnId":"$turn","delta":""}})");
    rig.server.deliver(
        R"({"method":"item/agentMessage/delta","params":{"threadId":"$thread","turnId":"$turn","delta":"Hel"}})");
    rig.server.deliver(
        R"({"method":"item/agentMessage/delta","params":{"threadId":"$thread","turnId":"$turn","delta":"lo"}})");
    rig.server.deliver(
        R"({"method":"thread/tokenUsage/updated","params":{"threadId":"$thread","turnId":"$turn","tokenUsage":{"last":{"inputTokens":10,"outputTokens":3,"cachedInputTokens":4}}}})");
    // This update leaves out the cached count, which reads as 0. The sums are 10+1=11, 3+1=4 and
    // 4+0=4.
    rig.server.deliver(
        R"({"method":"thread/tokenUsage/updated","params":{"threadId":"$thread","turnId":"$turn","tokenUsage":{"last":{"inputTokens":1,"outputTokens":1}}}})");
    // The finished item's text replaces the joined deltas: they give "Hello", and the result must
    // be "Hello." with the full stop. It causes no further text event.
    rig.server.deliver(
        R"({"method":"item/completed","params":{"threadId":"$thread","turnId":"$turn","item":{"type":"agentMessage","text":"Hello."}}})");
    rig.completed();
    const TurnResult result = resultOf(turn);
    EXPECT_EQ(result, (TurnResult{.text = "Hello.", .usage = {11, 4, 4}, .modelCalls = 1}));
    // Usage is reported step by step, as each update came; the sum appears only in the turn's
    // result.
    EXPECT_EQ(rig.seen(), (std::vector<SessionEvent>{SessionEvent::requestSent(), SessionEvent::firstToken(),
                                                     SessionEvent::text("Hel"), SessionEvent::text("lo"),
                                                     SessionEvent::usage({10, 3, 4}), SessionEvent::usage({1, 1, 0})}));
}

TEST(CodexSession, HowATurnEnds) {
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        std::variant<TurnResult, LLMError> outcome;
    };
    const std::string delta =
        R"({"method":"item/agentMessage/delta","params":{"threadId":"$thread","turnId":"$turn","delta":"ab"}})";
    // Takes the whole turn object as JSON, because the cases vary its status, add an error or
    // leave the status out.
    const auto completed = [](const std::string& turn) {
        return R"({"method":"turn/completed","params":{"threadId":"$thread","turn":)" + turn + "}}";
    };
    // Without a finished item the joined deltas become the text. An interruption by Codex is a
    // result that keeps the text so far, while a failure is thrown. A completion without a status
    // counts as completed, and an error that will not be retried ends the turn with no
    // "turn/completed" after it.
    const std::vector<Case> cases{
        {"completed without a final message",
         {delta, completed(R"({"id":"$turn","status":"completed"})")},
         TurnResult{.text = "ab", .modelCalls = 1}},
        {"interrupted by Codex",
         {delta, completed(R"({"id":"$turn","status":"interrupted"})")},
         TurnResult{.text = "ab", .modelCalls = 1, .interrupted = true}},
        {"failed",
         {completed(R"({"id":"$turn","status":"failed","error":{"message":"Rate limit hit"}})")},
         LLMError(LLMError::Kind::rateLimited, "ChatGPT plan limit reached: Rate limit hit")},
        {"an error that will be retried changes nothing",
         {R"({"method":"error","params":{"threadId":"$thread","turnId":"$turn","willRetry":true,"error":{"message":"x"}}})",
          delta, completed(R"({"id":"$turn"})")},
         TurnResult{.text = "ab", .modelCalls = 1}},
        {"an error ends it at once",
         {R"({"method":"error","params":{"threadId":"$thread","turnId":"$turn","willRetry":false,"error":{"message":"boom"}}})"},
         LLMError(LLMError::Kind::server, "Codex said: boom")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        auto turn = rig.turn();
        ASSERT_TRUE(rig.wire().waitSent("turn/start"));
        for (const auto& line : c.lines) rig.server.deliver(line);
        // No case expects this starting value, so it cannot pass for a real outcome.
        std::variant<TurnResult, LLMError> got = LLMError(LLMError::Kind::server, "none");
        EXPECT_TRUE(ToviTesting::settles(turn));
        try {
            got = turn.get();
        } catch (const LLMError& error) {
            got = error;
        }
        EXPECT_EQ(got, c.outcome);
    }
}

TEST(CodexSession, OneTurnAtATimeAndNoneAfterClose) {
    Rig rig;
    auto first = rig.turn();
    ASSERT_TRUE(rig.wire().waitSent("turn/start"));
    // The second turn is refused at once and not queued. The first must be unharmed by it, which
    // its normal completion below shows.
    auto second = rig.turn();
    EXPECT_EQ(errorOf(second), LLMError(LLMError::Kind::badReply, "A turn is already running in this conversation."));
    rig.completed();
    (void)resultOf(first);
    rig.session->close();
    // A turn on a closed session ends with an error of its own and does not wait for a server.
    auto late = rig.turn();
    EXPECT_EQ(errorOf(late), LLMError(LLMError::Kind::cancelled, "This conversation was closed."));
}

TEST(CodexSession, InterruptingBeforeTheTurnsIdCame) {
    // The server keeps back the reply that carries the turn's id, so the test can choose when the
    // id becomes known.
    Rig rig(MemoryServer::Options{.answerTurnStart = false});
    auto cancel = ToviCore::CancelToken::make();
    auto turn = rig.turn({LLMPart::text("go")}, cancel);
    ASSERT_TRUE(rig.wire().waitSent("turn/start"));
    cancel->cancel("person");
    // The caller gets the interrupted result at once, although Codex has not even confirmed the
    // turn. The request already sent counts as one model call.
    EXPECT_EQ(resultOf(turn), (TurnResult{.modelCalls = 1, .interrupted = true}));
    // An interrupt has to name the turn, so none can go out yet.
    EXPECT_TRUE(rig.wire().sent("turn/interrupt").empty());
    // Answering by hand needs the id of the original request. Once the reply is in, the interrupt
    // that was owed is sent, even though the turn has long returned to its caller.
    const JSON id = *rig.wire().sent("turn/start")[0]["id"];
    rig.server.deliver(
        JSON::object({{"id", id}, {"result", JSON::object({{"turn", JSON::object({{"id", "turn-1"}})}})}}).text());
    ASSERT_TRUE(rig.wire().waitSent("turn/interrupt"));
    EXPECT_EQ(rig.wire().sent("turn/interrupt")[0]["params"]->text(), R"({"threadId":"thread-1","turnId":"turn-1"})");
    // A late delta of that turn goes nowhere; the next turn waits for the
    // old one to settle, at most 3 s.
    rig.server.deliver(
        R"({"method":"item/agentMessage/delta","params":{"threadId":"$thread","turnId":"turn-1","delta":"late"}})");
    rig.server.setAnswerTurnStart(true);
    auto next = rig.turn();
    // A sleeper on the clock shows that the next turn is waiting for the old one, so the check
    // that there is still just one "turn/start" is not merely made too early.
    ASSERT_TRUE(rig.clock.waitForSleepers(1));
    EXPECT_TRUE(rig.wire().sent("turn/start").size() == 1u);
    rig.clock.advance(3);
    ASSERT_TRUE(rig.wire().waitSent("turn/start", 2));
    rig.completed();
    // Empty text shows that the late delta did not leak into this turn.
    EXPECT_EQ(resultOf(next).text, "");
}

TEST(CodexSession, ToolCallsRunOneAtATime) {
    Rig rig;
    std::atomic<int> running{0};
    std::atomic<bool> overlapped{false};
    std::vector<ToolCall> calls;
    std::mutex callsLock;
    rig.tools = [&](const ToolCall& call) {
        // A count above one means that two calls are inside the function at the same moment.
        if (++running > 1) overlapped = true;
        {
            std::lock_guard guard(callsLock);
            calls.push_back(call);
        }
        --running;
        return ToolResult{.ok = true, .text = "did " + call.id};
    };
    auto turn = rig.turn();
    ASSERT_TRUE(rig.wire().waitSent("turn/start"));
    // Both requests go out without waiting for an answer, which gives the session the chance to
    // overlap them. One id is text and the other a number, and each must come back as the same
    // type.
    rig.server.deliver(
        R"({"id":"r1","method":"item/tool/call","params":{"threadId":"$thread","turnId":"$turn","callId":"c1","tool":"computer","arguments":{"a":1}}})");
    rig.server.deliver(
        R"({"id":7,"method":"item/tool/call","params":{"threadId":"$thread","turnId":"$turn","tool":"computer","arguments":"text"}})");
    // An empty method name selects the messages that have no method, which are the answers to the
    // server's requests.
    ASSERT_TRUE(rig.wire().waitSent("", 2));
    const auto answers = rig.wire().sent("");
    EXPECT_EQ(answers[0].text(),
              R"({"id":"r1","result":{"contentItems":[{"text":"did c1","type":"inputText"}],"success":true}})");
    EXPECT_EQ(*answers[1]["id"], JSON(7));
    rig.completed();
    const TurnResult result = resultOf(turn);
    // One call for the start of the turn and one for each of the two tool answers: 1+2=3.
    EXPECT_EQ(result.modelCalls, 3);
    EXPECT_FALSE(overlapped);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].arguments, R"({"a":1})");
    // The second request has text for its arguments and no callId, so the tool sees "{}" and a
    // newly made UUID.
    EXPECT_EQ(calls[1].arguments, "{}");
    EXPECT_TRUE(ToviPlatform::Crypto::isUUID(calls[1].id));
}

// A server may end the turn the moment it has a tool's answer: the call
// that answer makes is counted all the same.
TEST(CodexSession, ATurnEndedAsSoonAsAToolIsAnsweredCountsTheAnswersCall) {
    Rig rig;
    // The hook sees what the client sends. A message with a result and no method is a tool's
    // answer, and completing the turn from inside the hook leaves no gap between the answer and
    // the end.
    rig.server.setOnSent([&](const JSON& sent) {
        if (sent["result"] && !sent["method"]) {
            rig.completed();
            MemoryServer::flush();
        }
    });
    auto turn = rig.turn();
    ASSERT_TRUE(rig.wire().waitSent("turn/start"));
    rig.server.deliver(
        R"({"id":1,"method":"item/tool/call","params":{"threadId":"$thread","turnId":"$turn","callId":"c","tool":"computer","arguments":{}}})");
    // One call for the start and one for the answer, although the turn ended right at that answer.
    EXPECT_EQ(resultOf(turn).modelCalls, 2);
    // The hook refers to the rig, so it is taken out before the rig is torn down.
    rig.server.setOnSent({});
}

TEST(CodexSession, AToolResultThatEndsTheTask) {
    Rig rig;
    rig.tools = [](const ToolCall&) { return ToolResult{.ok = true, .text = "bye", .endTurn = true}; };
    auto turn = rig.turn();
    ASSERT_TRUE(rig.wire().waitSent("turn/start"));
    rig.server.deliver(
        R"({"id":1,"method":"item/tool/call","params":{"threadId":"$thread","turnId":"$turn","callId":"c","tool":"computer","arguments":{}}})");
    // The turn returns without any "turn/completed". It is not marked as interrupted, and the
    // answer adds no model call, so the count stays at 1.
    EXPECT_EQ(resultOf(turn), (TurnResult{.text = "", .modelCalls = 1}));
    // Codex still has to be told to stop, and it still gets the tool's own answer to the request
    // it made.
    ASSERT_TRUE(rig.wire().waitSent("turn/interrupt"));
    EXPECT_EQ(rig.wire().sent("")[0]["result"]->text(),
              R"({"contentItems":[{"text":"bye","type":"inputText"}],"success":true})");
}

TEST(CodexSession, InterruptingWhileAToolRuns) {
    Rig rig;
    std::promise<void> entered;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> ran{0};
    // Only the first call blocks. A promise can be fulfilled only once, so a second call must not
    // reach set_value.
    rig.tools = [&](const ToolCall&) {
        if (ran++ == 0) {
            entered.set_value();
            released.wait();
        }
        return ToolResult{.ok = true, .text = "late"};
    };
    auto turn = rig.turn();
    ASSERT_TRUE(rig.wire().waitSent("turn/start"));
    rig.server.deliver(
        R"({"id":1,"method":"item/tool/call","params":{"threadId":"$thread","turnId":"$turn","callId":"a","tool":"computer","arguments":{}}})");
    rig.server.deliver(
        R"({"id":2,"method":"item/tool/call","params":{"threadId":"$thread","turnId":"$turn","callId":"b","tool":"computer","arguments":{}}})");
    ASSERT_EQ(entered.get_future().wait_for(ToviTesting::kGuard), std::future_status::ready);
    // Lets the second call reach the session before the interruption, so that it is waiting behind
    // the blocked one.
    rig.server.flush();
    rig.session->interrupt();
    // The turn returns while the tool is still blocked; the release comes after this line on
    // purpose.
    EXPECT_TRUE(resultOf(turn).interrupted);
    release.set_value();
    ASSERT_TRUE(rig.wire().waitSent("", 2));
    const auto answers = rig.wire().sent("");
    // The tool did finish with "late", but its result is replaced, because the turn was over by
    // then. The second call gets an answer too, without having been run.
    EXPECT_EQ(
        answers[0].text(),
        R"({"id":1,"result":{"contentItems":[{"text":"Interrupted by the user.","type":"inputText"}],"success":false}})");
    EXPECT_EQ(
        answers[1].text(),
        R"({"id":2,"result":{"contentItems":[{"text":"Not run: the turn is over.","type":"inputText"}],"success":false}})");
    EXPECT_EQ(ran.load(), 1);
    rig.session->close();
    rig.backend->shutdown();
    // Closing and shutting down add no further answers, so each request is answered exactly once.
    EXPECT_EQ(rig.wire().sent("").size(), 2u);
}

TEST(CodexSession, ALostProcessLosesTheConversationOnce) {
    Rig rig;
    auto turn = rig.turn();
    ASSERT_TRUE(rig.wire().waitSent("turn/start"));
    // Ending the transport plays the part of the Codex process going away in the middle of a turn.
    rig.wire().end();
    EXPECT_EQ(errorOf(turn), LLMError(LLMError::Kind::network, "Codex stopped unexpectedly. Try again."));
    // The turn after the loss does connect again, which makes two connections with the first one,
    // but it reports that the conversation is gone instead of silently going on without its
    // history.
    auto next = rig.turn();
    EXPECT_EQ(errorOf(next), LLMError(LLMError::Kind::server, CodexBackend::conversationLostMessage));
    EXPECT_EQ(rig.server.connects(), 2u);
    // The loss is told once; this turn runs normally on the new connection.
    auto third = rig.turn();
    ASSERT_TRUE(rig.wire().waitSent("turn/start"));
    rig.completed();
    EXPECT_FALSE(resultOf(third).interrupted);
}

TEST(CodexSession, MinimalEffortIsSentAsLow) {
    Rig rig;
    // Replaces the rig's own session, which was made with medium effort.
    rig.session = rig.makeSession(ToviCore::ReasoningEffort::minimal);
    auto turn = rig.turn();
    ASSERT_TRUE(rig.wire().waitSent("turn/start"));
    EXPECT_EQ(*(*rig.wire().sent("turn/start")[0]["params"])["effort"], JSON("low"));
    rig.completed();
    (void)resultOf(turn);
}

TEST(CodexSession, SteeringBeforeTheTurnStartsGoesIntoItsInput) {
    Rig rig;
    rig.session->steer({LLMPart::text("also this")});
    // A steer with no parts must leave no trace in the input below.
    rig.session->steer({});
    auto turn = rig.turn();
    ASSERT_TRUE(rig.wire().waitSent("turn/start"));
    // Words given earlier come before the turn's own input. They travel inside "turn/start", so
    // nothing remains unsent and no "turn/steer" follows.
    EXPECT_EQ(
        (*rig.wire().sent("turn/start")[0]["params"])["input"]->text(),
        R"([{"text":"also this","text_elements":[],"type":"text"},{"text":"go","text_elements":[],"type":"text"}])");
    rig.completed();
    (void)resultOf(turn);
    EXPECT_TRUE(rig.session->takeUnsentSteers().empty());
    EXPECT_TRUE(rig.wire().sent("turn/steer").empty());
}

TEST(CodexSession, SteeringARunningTurn) {
    struct Case {
        const char* name;
        bool answer;  // the server answers "turn/steer"
        bool refuse;
        bool completeFirst;  // the turn completes while the steer waits
        std::vector<std::vector<LLMPart>> unsent;
    };
    // A refused steer comes back as it was, since it is known not to have been taken. Where no
    // answer came, Codex may have taken it, so an extra part marks the words as unconfirmed.
    const std::vector<LLMPart> words{LLMPart::text("left")};
    std::vector<LLMPart> marked = words;
    marked.push_back(ToviCore::UnsentSteer::unconfirmed());
    const std::vector<Case> cases{
        {"taken", true, false, false, {}},
        {"refused", false, true, false, {words}},
        {"no answer in 10 s", false, false, false, {marked}},
        {"the turn completes meanwhile", false, false, true, {marked}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(MemoryServer::Options{.answerSteer = c.answer});
        auto turn = rig.turn();
        ASSERT_TRUE(rig.wire().waitSent("turn/start"));
        rig.server.flush();  // the id came
        // steer() waits for the server's answer, so it runs on another thread while the test
        // supplies that answer or withholds it.
        auto steering = ToviTesting::runAsync([&] { rig.session->steer(words); });
        ASSERT_TRUE(rig.wire().waitSent("turn/steer"));
        // The steer names the turn it is meant for, so it cannot be applied to a different one.
        EXPECT_EQ(
            rig.wire().sent("turn/steer")[0]["params"]->text(),
            R"({"expectedTurnId":"turn-1","input":[{"text":"left","text_elements":[],"type":"text"}],"threadId":"thread-1"})");
        // The refusal is delivered by hand under the steer's own request id; the server is set not
        // to answer this one itself.
        if (c.refuse) {
            const JSON id = *rig.wire().sent("turn/steer")[0]["id"];
            rig.server.deliver(
                JSON::object({{"id", id}, {"error", JSON::object({{"code", 1}, {"message", "no"}})}}).text());
        } else if (c.completeFirst) {
            rig.completed();
            (void)resultOf(turn);
            // Nothing else moves the clock, so it is pushed on by 0.2 s at a time until the steer
            // gives up waiting.
            ASSERT_TRUE(ToviTesting::eventually(rig.clock, [&] {
                rig.clock.advance(0.2);
                return steering.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready;
            }));
        } else if (!c.answer) {
            // Both sleepers must be registered before the clock moves. A wait that began after the
            // jump would still have its full 10 s to go.
            ASSERT_TRUE(rig.clock.waitForSleepers(2));
            rig.clock.advance(10);
        }
        ASSERT_TRUE(ToviTesting::settles(steering));
        steering.get();
        // In the remaining case the turn has already been completed and its future used up.
        if (!c.completeFirst) {
            rig.completed();
            (void)resultOf(turn);
        }
        EXPECT_EQ(rig.session->takeUnsentSteers(), c.unsent);
        // Taking the unsent steers empties the store, so the same words cannot be sent again by a
        // second caller.
        EXPECT_TRUE(rig.session->takeUnsentSteers().empty());
    }
}

TEST(CodexSession, SteeringWaitsForTheTurnsIdAndKeepsWhatCouldNotGo) {
    Rig rig(MemoryServer::Options{.answerTurnStart = false});
    auto turn = rig.turn();
    ASSERT_TRUE(rig.wire().waitSent("turn/start"));
    // The turn has no id yet and a steer has to name one, so this call may block; it runs on its
    // own thread.
    auto steering = ToviTesting::runAsync([&] { rig.session->steer({LLMPart::text("wait")}); });
    const JSON id = *rig.wire().sent("turn/start")[0]["id"];
    // The start is refused, so the id will never come. Both the turn and the waiting steer must
    // end because of it.
    rig.server.deliver(JSON::object({{"id", id}, {"error", JSON::object({{"code", 1}, {"message", "busy"}})}}).text());
    EXPECT_EQ(errorOf(turn), LLMError(LLMError::Kind::server, "Codex refused the request: busy"));
    ASSERT_TRUE(ToviTesting::settles(steering));
    steering.get();
    rig.session->steer({LLMPart::text("between turns")});
    // The steers come back oldest first. Neither is marked as unconfirmed, because neither was
    // ever sent.
    EXPECT_EQ(rig.session->takeUnsentSteers(),
              (std::vector<std::vector<LLMPart>>{{LLMPart::text("wait")}, {LLMPart::text("between turns")}}));
    EXPECT_TRUE(rig.wire().sent("turn/steer").empty());
}

TEST(CodexSession, ATurnThatReturnedKeepsNoneOfTheCallersClosures) {
    Rig rig;
    auto held = std::make_shared<int>(1);
    std::weak_ptr<int> watch = held;
    // The pointer is moved into the job and from there into a local that dies when the job
    // returns, which is why the lambda is mutable. After that only the session could still hold a
    // copy of the two closures.
    auto turn = ToviTesting::runAsync([&, held = std::move(held)]() mutable {
        auto keep = std::move(held);
        return rig.session->turn(
            {LLMPart::text("go")}, [keep](const SessionEvent&) {}, [keep](const ToolCall&) { return ToolResult{}; },
            nullptr);
    });
    ASSERT_TRUE(rig.wire().waitSent("turn/start"));
    rig.completed();
    (void)resultOf(turn);
    // The session remembers the turn; a closure holding the session's
    // owner would otherwise keep both alive for ever.
    EXPECT_TRUE(watch.expired());
}

// An event the reader is reporting when the turn ends is over before the
// turn returns: the caller's closure runs in no thread after that.
TEST(CodexSession, ATurnReturnsOnlyOnceTheEventBeingReportedIsOver) {
    Rig rig;
    std::promise<void> entered;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::mutex orderLock;
    std::vector<std::string> order;
    auto note = [&](const std::string& what) {
        std::lock_guard guard(orderLock);
        order.push_back(what);
    };
    auto cancel = ToviCore::CancelToken::make();
    auto turn = ToviTesting::runAsync([&] {
        auto result = rig.session->turn(
            {LLMPart::text("go")},
            [&](const SessionEvent& event) {
                // The other events pass straight through; blocking on one chosen text keeps
                // set_value to a single call.
                if (event != SessionEvent::text("slow")) return;
                entered.set_value();
                (void)released.wait_for(ToviTesting::kGuard);
                note("event reported");
            },
            [](const ToolCall&) { return ToolResult{}; }, cancel);
        // Noted on the turn's own thread straight after the call returns, so the order of the two
        // notes is the order in which things really ended.
        note("turn returned");
        return result;
    });
    ASSERT_TRUE(rig.wire().waitSent("turn/start"));
    rig.server.deliver(
        R"({"method":"item/agentMessage/delta","params":{"threadId":"$thread","turnId":"$turn","delta":"slow"}})");
    ASSERT_EQ(entered.get_future().wait_for(ToviTesting::kGuard), std::future_status::ready);
    cancel->cancel("person");  // the turn is over now
    // The interrupt on the wire shows that the cancellation was acted on while the event was still
    // being reported. Only then is the event let go; a turn that did not wait for it could have
    // returned first.
    ASSERT_TRUE(rig.wire().waitSent("turn/interrupt"));
    release.set_value();
    EXPECT_TRUE(resultOf(turn).interrupted);
    std::lock_guard guard(orderLock);
    EXPECT_EQ(order, (std::vector<std::string>{"event reported", "turn returned"}));
}

// The turn's start job ends with its turn, whichever phase it is in: once
// the turn has returned nothing waits on the clock, and the whole rig (the
// clock with it) can go at once.
TEST(CodexSession, ATurnsStartJobEndsWithItsTurn) {
    // Each phase leaves the start job at a different point. The first three are cancelled while it
    // sleeps on the clock, and the last ends with a normal completion.
    enum class Phase { startingTheThread, waitingForTheTurnBefore, waitingForTheReply, afterTheReply };
    const std::vector<std::pair<const char*, Phase>> cases{
        {"starting its conversation thread", Phase::startingTheThread},
        {"waiting for the turn before it to settle", Phase::waitingForTheTurnBefore},
        {"waiting for the reply to turn/start", Phase::waitingForTheReply},
        {"after the reply", Phase::afterTheReply},
    };
    for (const auto& [name, phase] : cases) {
        SCOPED_TRACE(name);
        // The rig lives on the heap so that each case can destroy it at a chosen moment, right
        // after its turn returned.
        auto rig = std::make_unique<Rig>(MemoryServer::Options{.answerTurnStart = phase != Phase::waitingForTheReply});
        if (phase == Phase::startingTheThread) {
            rig->wire().end();  // the next turn connects again and starts a thread
            rig->server.flush();
            // With no reply to the thread's start, the job stays in that phase until it is
            // cancelled.
            rig->server.setAnswerThreadStart(false);
        }
        if (phase == Phase::waitingForTheTurnBefore) {
            // A turn interrupted before its id came stays unsettled.
            rig->server.setAnswerTurnStart(false);
            auto cancel = ToviCore::CancelToken::make();
            auto before = rig->turn({LLMPart::text("first")}, cancel);
            ASSERT_TRUE(rig->wire().waitSent("turn/start"));
            cancel->cancel("person");
            EXPECT_TRUE(resultOf(before).interrupted);
            const JSON id = *rig->wire().sent("turn/start")[0]["id"];
            // The id arrives and the interrupt goes out, but no completion follows. The turn
            // therefore stays unsettled, and the next one has to wait for it.
            rig->server.deliver(
                JSON::object({{"id", id}, {"result", JSON::object({{"turn", JSON::object({{"id", "turn-1"}})}})}})
                    .text());
            ASSERT_TRUE(rig->wire().waitSent("turn/interrupt"));
            rig->server.setAnswerTurnStart(true);
        }
        auto cancel = ToviCore::CancelToken::make();
        auto turn = rig->turn({LLMPart::text("go")}, cancel);
        if (phase == Phase::afterTheReply) {
            ASSERT_TRUE(rig->wire().waitSent("turn/start"));
            rig->completed();
        } else {
            // Cancelling before the job sleeps would test an earlier moment than the phase named
            // in the case.
            ASSERT_TRUE(rig->clock.waitForSleepers(1));
            cancel->cancel("person");
        }
        (void)resultOf(turn);
        // Checked with no grace period: the job must be gone when the turn returns, not shortly
        // afterwards.
        EXPECT_EQ(rig->clock.sleeperCount(), 0u);
        // Destroys the clock along with the rest, so a job still sleeping on it would be using
        // freed memory.
        rig.reset();
    }
}

TEST(CodexSession, PicturesCannotBeAskedAbout) {
    Rig rig;
    EXPECT_FALSE(rig.session->answersAboutPictures());
    // The session says beforehand that it cannot do this, and a caller that asks anyway gets an
    // LLMError rather than an empty answer.
    EXPECT_THROW((void)rig.session->answer("q", "jpeg", "{}", nullptr), LLMError);
}

}  // namespace
}  // namespace ToviModels
