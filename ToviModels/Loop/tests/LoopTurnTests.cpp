/*
 * Checks how a LoopTurn gathers one reply, appends it to the message history and ends. The reply
 * tests fill the turn's fields directly and then call a single step such as completeReply, so they
 * need neither a model nor a running loop. The last test also covers the threaded side: a waiting
 * caller, an interrupt and a task that is attached too late. Each test builds its own turns, so
 * they can run in any order.
 */
#include "ToviModels/Loop/LoopTurn.h"

#include <gtest/gtest.h>

#include "ToviModels/Loop/tests/LoopTestSupport.h"
#include "ToviTesting/BoundedWaits.h"

using ToviCore::LLMMessage;
using ToviCore::ToolCall;
using ToviModels::LoopTask;
using ToviModels::LoopTurn;
using ToviModels::TurnInterrupted;
using ToviTesting::assistantMsg;
using ToviTesting::call;
using ToviTesting::okResult;
using ToviTesting::result;
using ToviTesting::text;
using ToviTesting::userMsg;

TEST(LoopTurnText, OnlyTheUnshownPartIsReported) {
    struct Case {
        std::string name;
        std::string shownBefore;  // left by an abandoned reply
        std::vector<std::string> pieces;
        std::vector<std::string> reported;
    };
    // A retry starts its text over, and what the person already saw must not appear twice. With
    // "Hello" shown, the pieces "Hel" and "lo" only catch up and report nothing, then " there" is
    // new. "Bye" does not match the start of "Hello", so it is reported in full.
    const std::vector<Case> cases{
        {"fresh reply", "", {"Hel", "lo"}, {"Hel", "lo"}},
        {"retry repeats the shown text", "Hello", {"Hel", "lo", " there"}, {"", "", " there"}},
        {"retry goes another way", "Hello", {"Bye"}, {"Bye"}},
        {"retry passes the shown text in one piece", "Hel", {"Hello"}, {"lo"}},
    };
    for (const auto& c : cases) {
        LoopTurn turn;
        turn.shown = c.shownBefore;
        std::vector<std::string> got;
        for (const auto& p : c.pieces) got.push_back(turn.receiveText(p));
        EXPECT_EQ(got, c.reported) << c.name;
    }
    // After seal, late text is neither reported nor added to replyText.
    LoopTurn sealed;
    sealed.seal("x");
    EXPECT_EQ(sealed.receiveText("late"), "");
    EXPECT_EQ(sealed.replyText, "");
}

TEST(LoopTurnReplies, WhatAReplyAppends) {
    struct Case {
        std::string name;
        std::string replyText;
        std::vector<ToolCall> calls;
        std::vector<LLMMessage> appended;
    };
    // A call that has no result still needs an answer in the history, so completeReply adds a user
    // message with a result for the same id. An empty reply appends nothing at all.
    const std::vector<Case> cases{
        {"neither text nor calls", "", {}, {}},
        {"text only", "Hi.", {}, {assistantMsg({text("Hi.")})}},
        {"calls without results",
         "",
         {ToolCall{"a", "computer", "{}", nullptr}},
         {assistantMsg({call("a")}), userMsg({result("a", "Not finished: interrupted by the user.")})}},
    };
    for (const auto& c : cases) {
        LoopTurn turn;
        turn.messages = {userMsg({text("go")})};
        turn.replyText = c.replyText;
        turn.replyCalls = c.calls;
        auto completed = turn.completeReply({});
        // An assertion and not an expectation, because the lines below dereference completed.
        ASSERT_TRUE(completed) << c.name;
        EXPECT_EQ(completed->text, c.replyText) << c.name;
        EXPECT_EQ(completed->hadToolCalls, !c.calls.empty()) << c.name;
        std::vector<LLMMessage> expected{userMsg({text("go")})};
        expected.insert(expected.end(), c.appended.begin(), c.appended.end());
        EXPECT_EQ(turn.messages, expected) << c.name;
        // The generation moves on even for the empty reply, which changes no messages.
        EXPECT_EQ(turn.generation, 1) << c.name;
    }
}

TEST(LoopTurnReplies, AbandonOnlyBeforeAnyToolStarted) {
    LoopTurn turn;
    turn.replyText = "partial";
    turn.replyCalls = {ToolCall{"a", "computer", "{}", nullptr}};
    EXPECT_TRUE(turn.abandonReplyIfNoToolStarted());
    EXPECT_TRUE(turn.replyCalls.empty());
    EXPECT_EQ(turn.generation, 1);
    turn.replyCalls = {ToolCall{"b", "computer", "{}", nullptr}};
    {
        // startToolLocked expects the caller to hold turn.lock. The block releases it again before
        // the next call on the turn.
        std::lock_guard<std::mutex> guard(turn.lock);
        // The abandoned reply raised the generation to 1, so a start still carrying 0 belongs to
        // the old reply and is refused.
        EXPECT_FALSE(turn.startToolLocked("b", 0));  // a stale generation does not run
        EXPECT_TRUE(turn.startToolLocked("b", 1));
    }
    // Tool b has started, so its reply can no longer be thrown away and the call stays listed.
    EXPECT_FALSE(turn.abandonReplyIfNoToolStarted());
    EXPECT_EQ(turn.replyCalls.size(), 1u);
}

TEST(LoopTurnLifecycle, SealOnceAndDropLateResults) {
    LoopTurn turn;
    turn.messages = {userMsg({text("go")})};
    turn.replyText = "Looking.";
    turn.replyCalls = {ToolCall{"a", "computer", "{}", nullptr}};
    turn._usage = {1, 2, 3};
    // Differs on purpose from the single entry in replyCalls: the sealed result must report this
    // counter, not the size of that list.
    turn._calls = 2;
    auto sealed = turn.seal("Not finished: the model failed.");
    EXPECT_EQ(sealed.text, "Looking.");
    EXPECT_EQ(sealed.calls, 2);
    EXPECT_EQ(sealed.messages.back(), userMsg({result("a", "Not finished: the model failed.")}));
    turn.setResult("a", okResult("late"));
    EXPECT_TRUE(turn.replyResults.empty());
    // A second seal returns the first outcome, so the text "again" reaches no message.
    EXPECT_EQ(turn.seal("again").messages, sealed.messages);
    EXPECT_FALSE(turn.completeReply({text("steer")}));
}

TEST(LoopTurnLifecycle, InterruptResumesTheCallerOnceAndCancelsLateTasks) {
    ToviPlatform::ThreadGroup tasks;
    auto turn = std::make_shared<LoopTurn>();
    auto waiting = std::make_shared<ToviCore::OneShot<LoopTurn::Outcome>>();
    EXPECT_TRUE(turn->attach(waiting));
    turn->interrupt();
    // The interrupt has already resolved the one-shot, so this result must not replace it. The
    // caller sees TurnInterrupted below.
    turn->finish(ToviCore::TurnResult{"too late", {}, 1, false, false});
    auto resumed = ToviTesting::runAsync([waiting] { return waiting->wait(); });
    ASSERT_TRUE(ToviTesting::settles(resumed));
    auto outcome = resumed.get();
    ASSERT_TRUE(std::holds_alternative<std::exception_ptr>(outcome));
    EXPECT_THROW(std::rethrow_exception(std::get<std::exception_ptr>(outcome)), TurnInterrupted);

    auto again = std::make_shared<ToviCore::OneShot<LoopTurn::Outcome>>();
    // Attaching to an ended turn is refused, yet the new one-shot is resolved too, so whoever
    // waits on it is not left hanging.
    EXPECT_FALSE(turn->attach(again));
    EXPECT_TRUE(again->isResolved());

    auto ready = std::make_shared<ToviTesting::Latch>(1);
    // The latch holds the task body back until setTask has run. Without it the body could look at
    // its token before the cancel arrives.
    auto task = LoopTask::start(tasks, [ready](const std::shared_ptr<ToviCore::CancelToken>& token) {
        EXPECT_TRUE(ready->wait());
        EXPECT_TRUE(token->isCancelled());
    });
    turn->setTask(task);
    EXPECT_TRUE(task->isCancelled());
    ready->countDown();
    EXPECT_TRUE(ToviTesting::settles(ToviTesting::runAsync([turn] { turn->waitForTasks(); })));
}
