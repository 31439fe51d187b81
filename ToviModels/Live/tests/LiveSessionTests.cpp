/*
 * Runs scripted conversations between a live model session and fake sockets, and checks what goes
 * over the wire, what each turn returns, which events it reports and what state stays behind. A
 * test first sets the shared fixture's options, dialect flags, tools or frame source, because the
 * session is built from them in make(). It then starts a turn, picks up that turn's socket, speaks
 * the server's part and reads the result or error before it looks at the snapshot. Time passes
 * through clock.advance, and idle() goes before an advance so that the session's waits are in
 * place when the time moves. Later parts check the text helpers directly and follow the frame task
 * that runs beside a turn.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>

#include "ToviModels/Live/tests/LiveSessionFixture.h"

using namespace LiveSessionTesting;

namespace {

// Starting rfind at position 0 allows a match at index 0 alone, so a prefix found later in the
// string does not count. An empty prefix matches every string.
bool startsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

// The messages that are not frames.
std::vector<std::string> wireOf(const FakeSocket& s) {
    std::vector<std::string> out;
    // The order of sending is kept, so back() on the result is the last message that is not a
    // frame, even if a frame went out after it.
    for (const auto& m : s.sent())
        if (!startsWith(m, "media:10:")) out.push_back(m);
    return out;
}

}  // namespace

// --- Connection ----------------------------------------------------------------

TEST_F(LiveSessionTest, AWholeTurnOnAGreetingServer) {
    make();
    auto& run = start("Open Mail");
    auto s = asked("user:");
    answer(*s, "  Mail is open.\n");
    const auto result = run.get();
    // The result is trimmed at both ends: "  Mail is open.\n" comes back as "Mail is open.".
    EXPECT_EQ(result, (TurnResult{.text = "Mail is open.", .usage = {}, .modelCalls = 1}));
    // Comparing the whole list also proves that nothing else was sent, such as a cancel after a
    // normal end.
    EXPECT_EQ(wireOf(*s), (std::vector<std::string>{"setup+tools:SYSTEM", "user:Open Mail"}));
    const auto events = run.seen();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0], SessionEvent(SessionEvent::RequestSent{}));
    EXPECT_EQ(events[1], SessionEvent(SessionEvent::FirstToken{}));
    // The event carries the words exactly as they arrived, spaces and line break included, unlike
    // the trimmed result.
    EXPECT_EQ(events[2], SessionEvent(SessionEvent::Text{"  Mail is open.\n"}));
    const auto state = session->snapshot();
    EXPECT_EQ(state.history, (std::vector<std::string>{"Person: Open Mail", "You: Mail is open."}));
    EXPECT_TRUE(state.connected);
    EXPECT_FALSE(state.turnActive);
    EXPECT_FALSE(s->isClosed());
}

TEST_F(LiveSessionTest, ASecondTurnReusesTheConnectionAndCarriesTheRecapOnlyWhenReopened) {
    make();
    auto& first = start("Open Mail");
    auto s = asked("user:");
    answer(*s, "Which account?", "r1");
    EXPECT_EQ(first.get().text, "Which account?");
    auto& second = start("Work");
    idle();  // the stale wait: quiet for twice the quiet time after the last words
    // The quiet time is 1.5 s, so the wait lasts 3.0 s: at 2.9 s the request must still be held
    // back, and the 0.1 s below completes it.
    clock.advance(2.9);
    idle();
    EXPECT_EQ(s->count("user:Work"), 0u);
    clock.advance(0.1);
    ASSERT_TRUE(s->waitForSent("user:Work"));
    idle();
    answer(*s, "Done.", "r2");
    EXPECT_EQ(second.get().text, "Done.");
    EXPECT_EQ(socketCount(), 1u);
    // A reply that asks something is stored as an open question, so that a later recap lets the
    // model read the person's next words as the answer.
    EXPECT_EQ(
        session->snapshot().history,
        (std::vector<std::string>{"Person: Open Mail", "You asked: Which account? (waiting for the person's answer)",
                                  "Person: Work", "You: Done."}));
    // The recap is added to the system text when instructions are built for a new connection. The
    // second turn above stayed on its first socket and needed none.
    EXPECT_EQ(session->instructions(std::nullopt),
              "SYSTEM\n\nThe connection was opened again. The conversation so far. A request in it that was "
              "answered, done, or stopped by the person is finished: do none of those again unless the person "
              "asks. Where you asked the person something and are waiting for their answer, what they say next "
              "may be that answer. Say nothing and call no tool until the person's next request arrives.\n"
              "Person: Open Mail\nYou asked: Which account? (waiting for the person's answer)\nPerson: Work\nYou: "
              "Done.");
}

TEST_F(LiveSessionTest, ASilentServerFailsTheOpeningAfterTheConnectTimeout) {
    make();
    auto& run = start("x");
    auto s = waitSocket(0);
    idle();
    // 14.9 s lies just under the 15 s connect timeout, and the further 0.1 s reaches it. Testing
    // both sides pins the limit from below and above.
    clock.advance(14.9);
    idle();
    // A wait of zero seconds only polls the future; the timeout status means that the turn is
    // still running.
    EXPECT_EQ(run.result.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    clock.advance(0.1);
    expectError(run.error(), LLMError::Kind::network, "The live model server did not answer.");
    EXPECT_TRUE(s->isClosed());
    EXPECT_FALSE(session->snapshot().connected);
}

TEST_F(LiveSessionTest, WhatEndsTheReadyWait) {
    struct Case {
        std::function<void(FakeSocket&)> server;
        LLMError::Kind kind;
        std::string sentence;
        // This one is an input, copied into the session's options. The kind, sentence and status
        // around it are what the turn's error must show.
        std::optional<std::string> refusedSentence;
        std::optional<std::int64_t> status;
    };
    // The status is captured by value, so the returned handler stays valid after this lambda has
    // returned.
    const auto refused = [](int status) {
        return [status](FakeSocket& s) { s.end(FakeSocket::Ending{.sentence = "Refused.", .refusedStatus = status}); };
    };
    // An ending with a sentence is a server error that shows that sentence, while a bare ending is
    // a network error with the session's own words. 401 and 403 both count as unauthorized and
    // take the refused sentence if one is set; 500 keeps the server's words even then.
    const std::vector<Case> cases{
        {[](FakeSocket& s) { s.end(FakeSocket::Ending{.sentence = "Connection refused"}); }, LLMError::Kind::server,
         "Connection refused"},
        {[](FakeSocket& s) { s.end(std::nullopt); }, LLMError::Kind::network,
         "The live model server closed the connection."},
        {[](FakeSocket& s) { s.say(E::Failed{.code = "quota", .message = "Out of quota."}); }, LLMError::Kind::server,
         "Out of quota."},
        // A refused key reads as the session's refused sentence, when it has one.
        {refused(401), LLMError::Kind::unauthorized, "Refused.", std::nullopt, 401},
        {refused(401), LLMError::Kind::unauthorized, "No key read.", "No key read.", 401},
        {refused(403), LLMError::Kind::unauthorized, "No key read.", "No key read.", 403},
        {refused(500), LLMError::Kind::server, "Refused.", "No key read.", 500},
    };
    for (const auto& c : cases) {
        // Emptying the list makes index 0 mean this case's socket again; otherwise waitSocket(0)
        // would return the closed one of the case before.
        sockets.clear();
        options.refusedSentence = c.refusedSentence;
        make();
        auto& run = start("x");
        auto s = waitSocket(0);
        idle();
        // Only Ready completes the opening. Words that come earlier neither finish the wait nor
        // appear in the error.
        s->say(E::Text{.text = "greeting words are passed over"});
        c.server(*s);
        const auto error = run.error();
        expectError(error, c.kind, c.sentence, c.status);
        EXPECT_TRUE(s->isClosed());
        EXPECT_FALSE(session->snapshot().connected);
    }
}

TEST_F(LiveSessionTest, APrewarmAndATurnShareOneAttempt) {
    make();
    // prewarm() blocks until the server is ready, so it needs its own thread: this one has to say
    // Ready.
    std::thread warm([this] { session->prewarm({}); });
    auto s = waitSocket(0);
    idle();
    auto& run = start("Go");
    idle(2);  // the turn waits for the prewarm's attempt
    s->say(E::Ready{});
    warm.join();
    ASSERT_TRUE(s->waitForSent("user:Go"));
    idle();
    answer(*s, "ok");
    EXPECT_EQ(run.get().text, "ok");
    EXPECT_EQ(socketCount(), 1u);
    // Both counters at 1 show that the turn joined the running attempt and did not begin a second
    // one after it.
    EXPECT_EQ(session->snapshot().connectSerial, 1);
    EXPECT_EQ(session->snapshot().epoch, 1);
}

TEST_F(LiveSessionTest, AutoModeFollowsTheServersReady) {
    struct Case {
        // What the server's Ready says about tool calls. With no value the session falls back to
        // text actions, as it does for false.
        std::optional<bool> toolCalls;
        bool textActions;
    };
    for (const Case c : {Case{true, false}, Case{false, true}, Case{std::nullopt, true}}) {
        sockets.clear();
        options = testOptions(LiveActions::automatic);
        // The compact reply has a system text of its own, so the setup message shows which mode
        // was chosen.
        config.compact = ToviCore::CompactReply{.system = "COMPACT", .schema = "{}", .toolName = "computer"};
        make();
        std::thread warm([this] { session->prewarm({}); });
        auto s = greet(0, c.toolCalls);
        warm.join();
        EXPECT_EQ(session->snapshot().textActions, c.textActions);
        EXPECT_EQ(session->usesCompactReplies(), c.textActions);
        // The setup has to wait for Ready here, since its content depends on the answer: text
        // actions send the compact system text without tools, tool calls send the normal one with
        // them.
        EXPECT_EQ(s->sent().front(), c.textActions ? "setup:COMPACT" : "setup+tools:SYSTEM");
    }
}

// --- Event loop ----------------------------------------------------------------

TEST_F(LiveSessionTest, AToolCallRunsAndItsResultGoesBack) {
    make();
    auto& run = start("Click OK");
    auto s = asked("user:");
    s->say(E::ResponseStarted{.id = "r1"});
    // The call names the response that is running, r1, which is why it is accepted. A call that
    // names another response ends the turn with an error.
    s->say(E::ToolCall{.id = "c1", .name = "computer", .arguments = R"({"actions":[]})", .responseID = "r1"});
    ASSERT_TRUE(s->waitForSent("result:c1:clicked"));
    idle();
    s->say(E::ResponseDone{});  // the call's own response: skipped
    s->say(E::ResponseStarted{.id = "r2"});
    s->say(E::Text{.text = "Clicked."});
    s->say(E::ResponseDone{});
    const auto result = run.get();
    EXPECT_EQ(result.text, "Clicked.");
    // The person's request and the returned tool result each ask the model for a response, which
    // makes two calls.
    EXPECT_EQ(result.modelCalls, 2);
    ASSERT_EQ(run.calls.size(), 1u);
    EXPECT_EQ(run.calls[0].id, "c1");
    // RequestSent is reported for each of the two requests, but FirstToken once in the whole turn.
    EXPECT_EQ(run.count(SessionEvent::RequestSent{}), 2u);
    EXPECT_EQ(run.count(SessionEvent::FirstToken{}), 1u);
}

TEST_F(LiveSessionTest, AResultThatEndsTheTurnDrainsTheResponseEnd) {
    tools = [](const ToviCore::ToolCall&) { return ToolResult{.ok = true, .text = "done", .endTurn = true}; };
    make();
    auto& run = start("Quit Notes");
    auto s = asked("user:");
    s->say(E::ResponseStarted{.id = "r1"});
    s->say(E::ToolCall{.id = "c1",
                       .name = "computer",
                       .arguments = R"({"actions":[{"do":"DONE","summary":"Notes quit."}]})",
                       .responseID = "r1"});
    idle();  // draining: one request in flight
    s->say(E::ResponseDone{});
    const auto result = run.get();
    // The text stays empty although the call had a summary: that summary goes to the history and
    // is not passed off as the model's words.
    EXPECT_EQ(result, (TurnResult{.text = "", .usage = {}, .modelCalls = 1}));
    // The summary is found although the action is spelled "DONE", so the case of the name does not
    // matter.
    EXPECT_EQ(session->snapshot().history.back(), "You: Notes quit. (done: this request is finished)");
    EXPECT_TRUE(session->snapshot().connected);
    // The response ended within the drain, so nothing was left to cancel and the connection can
    // serve the next turn.
    EXPECT_EQ(s->count("cancel"), 0u);
}

TEST_F(LiveSessionTest, ADrainThatMeetsANewResponseCancels) {
    tools = [](const ToviCore::ToolCall&) { return ToolResult{.ok = true, .text = "done", .endTurn = true}; };
    make();
    auto& run = start("Quit Notes");
    auto s = asked("user:");
    s->say(E::ResponseStarted{.id = "r1"});
    s->say(E::ToolCall{.id = "c1", .name = "computer", .arguments = "{}", .responseID = "r1"});
    idle();
    // No ResponseDone was sent, so the drain runs out after at most 0.15 s and the turn returns
    // all the same.
    clock.advance(0.15);  // no end within the drain
    (void)run.get();
    // The arguments "{}" hold no summary, so the entry has only the note that the request is
    // finished.
    EXPECT_EQ(session->snapshot().history.back(), "You: (done: this request is finished)");
    // The response may still be running on the server. It is cancelled and the socket closed, so
    // its remaining words cannot reach a later turn.
    EXPECT_EQ(s->count("cancel"), 1u);
    EXPECT_TRUE(s->isClosed());
    EXPECT_FALSE(session->snapshot().connected);
}

TEST_F(LiveSessionTest, WhatEndsTheEventLoop) {
    struct Case {
        LiveEvent event;
        LLMError::Kind kind;
        std::string sentence;
    };
    // The code of a failure decides its kind: "closed" is a dropped connection, a network error
    // with a prefix before the message, while another code such as "busy" passes the server's
    // message on unchanged.
    const std::vector<Case> cases{
        {E::Failed{.code = "closed", .message = "reset by peer"}, LLMError::Kind::network,
         "The live connection dropped: reset by peer"},
        {E::Failed{.code = "busy", .message = "Server busy."}, LLMError::Kind::server, "Server busy."},
        {E::Reconnect{}, LLMError::Kind::network, "The live model server asked to reconnect. Try again."},
        {E::Closed{}, LLMError::Kind::network, "The live model server closed the connection."},
    };
    for (const auto& c : cases) {
        sockets.clear();
        make();
        auto& run = start("x");
        auto s = asked("user:");
        s->say(c.event);
        expectError(run.error(), c.kind, c.sentence);
        EXPECT_TRUE(s->isClosed());
        // The request had already gone out, so the session leaves it to the caller to try again.
        EXPECT_EQ(socketCount(), 1u);  // no new connection of its own
        EXPECT_FALSE(session->snapshot().turnRunning);
    }
}

TEST_F(LiveSessionTest, TheResponseDeadline) {
    for (bool heard : {false, true}) {
        sockets.clear();
        make();
        auto& run = start("x");
        auto s = asked("user:");
        // Even an event without words counts as a sign of life and changes the sentence from "did
        // not answer" to "stopped answering".
        if (heard) {
            s->say(E::Other{});
            idle();
        }
        // 59.9 s leaves the turn waiting, and 0.1 s more reaches the deadline of 60 s.
        clock.advance(59.9);
        idle();
        clock.advance(0.1);
        expectError(run.error(), LLMError::Kind::network,
                    heard ? "The live model stopped answering." : "The live model did not answer.");
    }
}

TEST_F(LiveSessionTest, ATurnRunsAtMostItsLimitWhileWordsKeepComing) {
    make();
    auto& run = start("x");
    auto s = asked("user:");
    s->say(E::ResponseStarted{});
    // Thirty rounds of 30 s make 900 s. No gap comes near the 60 s response deadline, so only the
    // limit on the whole turn can end this one.
    for (int i = 0; i < 30; ++i) {
        idle();
        s->say(E::Text{.text = "more "});
        idle();
        clock.advance(30);
    }
    expectError(run.error(), LLMError::Kind::network, "The live model's turn ran longer than 900 seconds.");
}

TEST_F(LiveSessionTest, WithoutEndSignalsQuietFinishesTheReply) {
    // With signalsEnd off no ResponseDone will come, and the session has to take 1.5 s without new
    // words as the end of the reply.
    flags = Flags{.greetsFirst = false, .signalsEnd = false, .midSession = true, .cancels = false};
    make();
    auto& run = start("x");
    auto s = waitSocket(0);
    ASSERT_TRUE(s->waitForSent("setup"));
    idle();
    s->say(E::Ready{});
    ASSERT_TRUE(s->waitForSent("user:x"));
    idle();
    s->say(E::Text{.text = "Hello"});
    idle();
    clock.advance(1.0);
    idle();
    // The first words came at 0 s and would have finished the turn at 1.5 s. These come at 1.0 s
    // and move the finish to 2.5 s, so the turn is still running at 2.0 s.
    s->say(E::Text{.text = " there"});  // pushes the finish back
    idle();
    clock.advance(1.0);
    idle();
    EXPECT_EQ(run.result.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    clock.advance(0.5);
    EXPECT_EQ(run.get().text, "Hello there");
}

TEST_F(LiveSessionTest, AForeignToolCallIsNotRun) {
    make();
    auto& run = start("x");
    auto s = asked("user:");
    s->say(E::ResponseStarted{.id = "r1"});
    // The response "old" is not the one this turn started. The turn fails without running the
    // call, because acting on it could carry out something that the current request did not ask
    // for.
    s->say(E::ToolCall{.id = "c0", .name = "computer", .arguments = "{}", .responseID = "old"});
    expectError(run.error(), LLMError::Kind::network, LiveModelSession::foreignSentence);
    EXPECT_TRUE(run.calls.empty());
    EXPECT_EQ(s->count("cancel"), 1u);
    EXPECT_TRUE(s->isClosed());
}

TEST_F(LiveSessionTest, OnAFreshConnectionAResponseBegunBeforeTheRequestIsSkipped) {
    make();
    std::thread warm([this] { session->prewarm({}); });
    auto s = greet(0);
    warm.join();
    // Said before the request went out.
    s->say(E::ResponseStarted{});
    // These words belong to a response opened before the request, so they stay out of the answer,
    // which is "Yours." alone.
    s->say(E::Text{.text = "hello from before"});
    auto& run = start("x");
    ASSERT_TRUE(s->waitForSent("user:x"));
    idle();
    s->say(E::ResponseDone{});  // the stale response's end
    s->say(E::ResponseStarted{});
    s->say(E::Text{.text = "Yours."});
    s->say(E::ResponseDone{});
    EXPECT_EQ(run.get().text, "Yours.");
}

TEST_F(LiveSessionTest, ACallInsideAResponseBegunBeforeTheRequestIsRefused) {
    make();
    std::thread warm([this] { session->prewarm({}); });
    auto s = greet(0);
    warm.join();
    s->say(E::ResponseStarted{});
    auto& run = start("x");
    ASSERT_TRUE(s->waitForSent("user:x"));
    idle();
    // The call has no response id, so its place in the stream decides: it falls inside the
    // response that was open before the request and is refused like one with a foreign id.
    s->say(E::ToolCall{.id = "c", .name = "computer", .arguments = "{}"});
    expectError(run.error(), LLMError::Kind::network, LiveModelSession::foreignSentence);
    EXPECT_TRUE(run.calls.empty());
}

TEST_F(LiveSessionTest, AnAnswerIsHeldWhileASteerIsUnanswered) {
    make();
    auto& run = start("Open Mail");
    auto s = asked("user:Open Mail");
    s->say(E::ResponseStarted{.id = "r1"});
    s->say(E::Text{.text = "Opening."});
    idle();
    session->steer({LLMPart::text("the work one")});
    ASSERT_TRUE(s->waitForSent("user:the work one"));
    // Times count from the steer at 0 s: the response ends at 1.0 s, the turn is still held at 2.9
    // s, and it returns at 3.0 s.
    clock.advance(1.0);
    idle();
    s->say(E::ResponseDone{});  // answers the request; the steer is still out
    idle();
    clock.advance(1.9);
    idle();
    EXPECT_EQ(run.result.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    clock.advance(0.1);  // 3 s after the steer
    const auto result = run.get();
    EXPECT_EQ(result.text, "Opening.");
    // The steer was never answered: its response is cancelled.
    EXPECT_EQ(s->count("cancel"), 1u);
    // The steer stands between the request and the answer, marked as said during the work, so that
    // a recap keeps the order of events.
    EXPECT_EQ(
        session->snapshot().history,
        (std::vector<std::string>{"Person: Open Mail", "Person (while you worked): the work one", "You: Opening."}));
}

TEST_F(LiveSessionTest, TheModelsAnswerToASteerReplacesTheHeldOne) {
    make();
    auto& run = start("Open Mail");
    auto s = asked("user:Open Mail");
    s->say(E::ResponseStarted{.id = "r1"});
    s->say(E::Text{.text = "Opening."});
    idle();
    session->steer({LLMPart::text("the work one")});
    ASSERT_TRUE(s->waitForSent("user:the work one"));
    idle();
    s->say(E::ResponseDone{});
    idle();
    s->say(E::ResponseStarted{.id = "r2"});
    s->say(E::Text{.text = " The work account."});
    s->say(E::ResponseDone{});
    // The words of both responses are joined as they are; the space between them comes from the
    // second text itself.
    EXPECT_EQ(run.get().text, "Opening. The work account.");
    // Each message got its response, so no cancel is due.
    EXPECT_EQ(s->count("cancel"), 0u);
}

// --- Steering, interruption, closing ----------------------------------------------

TEST_F(LiveSessionTest, SteersBetweenTurnsRideWithTheNextRequest) {
    make();
    // No turn is running, so the steer is kept and joined to the next request after a blank line.
    session->steer({LLMPart::text("and then Safari")});
    session->steer({LLMPart::image("jpeg")});  // no words: ignored
    auto& run = start("Open Mail");
    auto s = greet(0);
    ASSERT_TRUE(s->waitForSent("user:"));
    EXPECT_EQ(wireOf(*s).back(), "user:Open Mail\n\nand then Safari");
    idle();
    answer(*s, "ok");
    (void)run.get();
    // A steer that went out with the request must not be handed back too, or the caller could send
    // it twice.
    EXPECT_TRUE(session->takeUnsentSteers().empty());
}

TEST_F(LiveSessionTest, ASteerWhileConnectingFollowsTheRequestAndOneWhileRunningGoesStraightOut) {
    make();
    auto& run = start("Open Mail");
    auto s = waitSocket(0);
    idle();
    // The request has not gone out yet, so the steer becomes part of it and needs no message or
    // response of its own.
    session->steer({LLMPart::text("quickly")});
    s->say(E::Ready{});
    ASSERT_TRUE(s->waitForSent("user:Open Mail\n\nquickly"));
    idle();
    session->steer({LLMPart::text("the work one")});
    // Checked without a wait: during a running turn the steer is already on the wire when steer()
    // returns.
    EXPECT_EQ(wireOf(*s).back(), "user:the work one");
    // The request and the steer each await a response, so the turn ends only after both answers
    // below.
    EXPECT_EQ(session->snapshot().inFlight, 2);
    answer(*s, "one");
    answer(*s, "two");
    EXPECT_EQ(run.get().text, "onetwo");
}

TEST_F(LiveSessionTest, ADialectThatTakesTextOnlyInItsSetupHandsSteersBack) {
    flags = Flags{.greetsFirst = false, .signalsEnd = false, .midSession = false, .cancels = false};
    make();
    session->steer({LLMPart::text("before")});
    auto& run = start("The request");
    auto s = waitSocket(0);
    ASSERT_TRUE(s->waitForSent("setup"));
    // This dialect takes no user text after the setup, so the request and the earlier steer are
    // written into the setup itself.
    EXPECT_EQ(s->sent().front(), "setup+tools:SYSTEM\n\nThe request:\nThe request\n\nbefore");
    idle();
    s->say(E::Ready{});
    idle();
    session->steer({LLMPart::text("while running")});
    s->say(E::Text{.text = "Done."});
    idle();
    clock.advance(1.5);
    EXPECT_EQ(run.get().text, "Done.");
    EXPECT_TRUE(s->isClosed());  // each turn has a connection of its own
    EXPECT_EQ(session->snapshot().connected, false);
    const auto unsent = session->takeUnsentSteers();
    ASSERT_EQ(unsent.size(), 1u);
    // Only the steer given during the turn comes back; "before" already went out with the setup.
    EXPECT_EQ(unsent[0], (std::vector<LLMPart>{LLMPart::text("while running")}));
    EXPECT_EQ(wireOf(*s).size(), 1u);  // no user text at all
}

TEST_F(LiveSessionTest, InterruptAtEachPhase) {
    // While connecting: the waiting result, and the carried steer comes back.
    flags = Flags{.greetsFirst = true, .signalsEnd = true, .midSession = false, .cancels = true};
    make();
    session->steer({LLMPart::text("carried")});
    auto cancel = ToviCore::CancelToken::make();
    auto& connecting = start("x", cancel);
    (void)waitSocket(0);
    idle();
    cancel->cancel("stop");  // the turn's token acts as interrupt()
    // An interrupt is not an error. The turn returns an empty result marked as interrupted, with
    // no model calls because no request was sent.
    EXPECT_EQ(connecting.get(), (TurnResult{.text = "", .usage = {}, .modelCalls = 0, .interrupted = true}));
    // The steer was taken up for a request that never went out, so it is given back and not lost.
    EXPECT_EQ(session->takeUnsentSteers().size(), 1u);
    EXPECT_FALSE(session->snapshot().connected);
}

TEST_F(LiveSessionTest, InterruptWhileTheModelAnswersKeepsItsWords) {
    make();
    auto& run = start("Open Mail");
    auto s = asked("user:");
    s->say(E::ResponseStarted{.id = "r"});
    s->say(E::Text{.text = "Opening"});
    idle();
    session->interrupt();
    const auto result = run.get();
    EXPECT_EQ(result, (TurnResult{.text = "Opening", .usage = {}, .modelCalls = 1, .interrupted = true}));
    EXPECT_EQ(s->count("cancel"), 1u);
    // The socket does not outlive the interrupt, so the rest of the cancelled response cannot mix
    // with a later turn.
    EXPECT_TRUE(s->isClosed());
    EXPECT_EQ(session->snapshot().history.back(), "You: Opening (stopped by the person)");
}

TEST_F(LiveSessionTest, AnInterruptBetweenTurnsIsForgotten) {
    make();
    // There is no turn to stop. If the session remembered the interrupt, the turn below would come
    // back stopped at once.
    session->interrupt();
    auto& run = start("x");
    auto s = asked("user:");
    answer(*s, "ok");
    EXPECT_EQ(run.get().text, "ok");
}

TEST_F(LiveSessionTest, CloseAtEachPhase) {
    // Before any turn.
    make();
    // Closing is final for this session object: a later prewarm opens no socket and a later turn
    // fails with the closed sentence.
    session->close();
    session->prewarm({});
    EXPECT_EQ(socketCount(), 0u);
    expectError(start("x").error(), LLMError::Kind::network, LiveModelSession::closedSentence);

    // During the ready wait.
    sockets.clear();
    // A closed session cannot be used again, so each phase builds a new one.
    make();
    auto& opening = start("x");
    auto s = waitSocket(0);
    idle();
    // A turn that is already opening sees its connection end and reports that, not the closed
    // sentence that a turn started after the close gets.
    session->close();
    expectError(opening.error(), LLMError::Kind::network, "The live model server closed the connection.");
    // Waits for the closing instead of testing it at once, since the turn may report its error
    // before the socket has closed.
    EXPECT_TRUE(s->waitClosed());

    // While the model answers: the close message goes out, then the socket closes.
    sockets.clear();
    make();
    auto& running = start("x");
    s = asked("user:");
    session->close();
    expectError(running.error(), LLMError::Kind::network, "The live model server closed the connection.");
    ASSERT_TRUE(s->waitClosed());
    EXPECT_EQ(wireOf(*s).back(), "close");
    session->close();  // a second close sends nothing
    EXPECT_EQ(s->count("close"), 1u);
}

TEST_F(LiveSessionTest, DestroyingASessionEndsItsConversation) {
    make();
    std::thread warm([this] { session->prewarm({}); });
    auto s = greet(0);
    warm.join();
    // The destructor itself says goodbye and closes the socket; both are checked right after it,
    // without a wait.
    session.reset();
    EXPECT_TRUE(s->isClosed());
    EXPECT_EQ(s->sent().back(), "close");
}

TEST_F(LiveSessionTest, AGreetingThatActsCostsOneNewConnection) {
    flags = Flags{.greetsFirst = true, .signalsEnd = false, .midSession = true, .cancels = false};
    make();
    std::thread warm([this] { session->prewarm({}); });
    auto first = greet(0);
    warm.join();
    // The call arrives before any request. The session drops this connection without sending the
    // request there, opens a second one and never runs the call.
    first->say(E::ToolCall{.id = "g", .name = "computer", .arguments = "{}"});  // the greeting acts
    auto& run = start("x");
    auto second = greet(1);
    ASSERT_TRUE(second->waitForSent("user:x"));
    EXPECT_TRUE(first->isClosed());
    EXPECT_EQ(first->count("user:"), 0u);
    idle();
    second->say(E::Text{.text = "ok"});
    idle();
    // This dialect signals no end, so 1.5 s of quiet finishes the reply.
    clock.advance(1.5);
    EXPECT_EQ(run.get().text, "ok");
    EXPECT_EQ(socketCount(), 2u);
    EXPECT_TRUE(run.calls.empty());
}

TEST_F(LiveSessionTest, AGreetingOfWordsIsWaitedOutOnANewConnection) {
    flags = Flags{.greetsFirst = true, .signalsEnd = false, .midSession = true, .cancels = false};
    make();
    std::thread warm([this] { session->prewarm({}); });
    auto s = greet(0);
    warm.join();
    s->say(E::Text{.text = "Hello, I am ready."});
    auto& run = start("x");
    idle();  // twice the quiet time after the greeting's words
    // Twice the quiet time of 1.5 s is 3.0 s. The request stays back at 2.9 s, because words still
    // coming then could be taken for its answer.
    clock.advance(2.9);
    idle();
    EXPECT_EQ(s->count("user:"), 0u);
    clock.advance(0.1);
    ASSERT_TRUE(s->waitForSent("user:x"));
    idle();
    s->say(E::Text{.text = "Yes."});
    idle();
    clock.advance(1.5);
    EXPECT_EQ(run.get().text, "Yes.");  // the greeting is not part of the answer
    EXPECT_EQ(socketCount(), 1u);
}

TEST_F(LiveSessionTest, PicturesAreNotAnswered) {
    make();
    EXPECT_FALSE(session->answersAboutPictures());
    try {
        (void)session->answer("q", "jpeg", "{}", nullptr);
        // Reached only if answer() did not throw, which is a failure here.
        ADD_FAILURE();
    } catch (const LLMError& e) {
        expectError(e, LLMError::Kind::badReply, "This model cannot be asked about a picture.");
    }
    // The question is turned down before any connection is opened.
    EXPECT_EQ(socketCount(), 0u);
}

// --- Text actions ------------------------------------------------------------------

TEST_F(LiveSessionTest, ATextReplyWithActionsBecomesOneCallOfTheTool) {
    options = testOptions(LiveActions::text);
    config.compact = ToviCore::CompactReply{.system = "COMPACT", .schema = "{}", .toolName = "computer"};
    make();
    auto& run = start("Click OK");
    auto s = greet(0);
    ASSERT_TRUE(s->waitForSent("user:"));
    EXPECT_EQ(s->sent().front(), "setup:COMPACT");
    idle();
    s->say(E::ResponseStarted{.id = "r1"});
    // The actions become the arguments of one tool call. The reply is trimmed and added as a last
    // "done" action, and the note is left out.
    s->say(E::Text{.text = R"({"note":"n","actions":[{"do":"click","id":4},{"do":"wait"}],"reply":" Clicked. "})"});
    s->say(E::ResponseDone{});
    // Without tool calls on the wire, the tool's result travels back as an ordinary user message.
    ASSERT_TRUE(s->waitForSent("user:Result:\nclicked"));
    idle();
    s->say(E::ResponseStarted{.id = "r2"});
    // A reply without actions calls no tool and ends the turn, with its reply field as the answer.
    s->say(E::Text{.text = R"({"reply":"All set."})"});
    s->say(E::ResponseDone{});
    const auto result = run.get();
    EXPECT_EQ(result.text, "All set.");
    EXPECT_EQ(result.modelCalls, 2);
    ASSERT_EQ(run.calls.size(), 1u);
    EXPECT_EQ(run.calls[0].name, "computer");
    // The prefix "live_" has 5 characters, which leaves 8 for the part after it.
    EXPECT_EQ(run.calls[0].id.size(), 13u);
    EXPECT_TRUE(startsWith(run.calls[0].id, "live_"));
    EXPECT_EQ(run.calls[0].arguments,
              R"({"actions":[{"do":"click","id":4},{"do":"wait"},{"do":"done","text":"Clicked."}]})");
    const auto events = run.seen();
    // The event shows the words from the reply field and not the JSON around them.
    EXPECT_EQ(events.back(), SessionEvent(SessionEvent::Text{"All set."}));
}

TEST_F(LiveSessionTest, TextRepliesThatAreNotObjectsAreTheAnswer) {
    options = testOptions(LiveActions::text);
    make();
    auto& run = start("x");
    auto s = asked("user:");
    // Text that is not a JSON object is no failure in this mode: it is trimmed and returned as the
    // answer.
    answer(*s, " plain words ");
    EXPECT_EQ(run.get().text, "plain words");
    EXPECT_TRUE(run.calls.empty());
}

// --- Pure helpers ------------------------------------------------------------------

TEST(LiveSessionText, DoneText) {
    struct Case {
        const char* arguments;
        std::optional<std::string> done;
    };
    // A "done" at the top level beats the actions, "do" beats "action" within one action, and the
    // last of several done actions wins. The words may stand under summary, text, reply or result,
    // and blank ones count as none. Anything but an object gives no value, even an array that
    // holds a done action.
    const std::vector<Case> cases{
        {R"({"actions":[{"do":"done","summary":" "},{"do":"click"}]})", std::nullopt},
        {R"({"actions":[{"do":"DONE","text":" Sent. "}]})", "Sent."},
        {R"({"done":"Top.","actions":[{"do":"done","text":"Inner."}]})", "Top."},
        {R"({"actions":[{"action":"done","reply":"Replied."}]})", "Replied."},
        {R"({"actions":[{"do":"click","action":"done","reply":"no"}]})", std::nullopt},
        {R"({"actions":[{"do":"done","text":"First."},{"do":"done","result":"Last."}]})", "Last."},
        {R"("done")", std::nullopt},
        {"42", std::nullopt},
        {R"([{"do":"done","text":"x"}])", std::nullopt},
        {"not json", std::nullopt},
    };
    // Printing the arguments tells which case failed, since the loop reports the same source line
    // for all of them.
    for (const auto& c : cases) EXPECT_EQ(LiveModelSession::doneText(c.arguments), c.done) << c.arguments;
}

TEST(LiveSessionText, OneLine) {
    // A carriage return followed by a line feed is one break and gives one sign, not two.
    EXPECT_EQ(LiveModelSession::oneLine("a\r\nb"), "a ⏎ b");
    EXPECT_EQ(LiveModelSession::oneLine("a\rb\nc"), "a ⏎ b ⏎ c");
    // A break at the end is marked too, and the space after the sign stays.
    EXPECT_EQ(LiveModelSession::oneLine("end\n"), "end ⏎ ");
    EXPECT_EQ(LiveModelSession::oneLine("a\u2028b\u0085c\fd"), "a ⏎ b ⏎ c ⏎ d");
    EXPECT_EQ(LiveModelSession::oneLine("plain"), "plain");
}

TEST_F(LiveSessionTest, TheRecapCutsLongEntriesAndKeepsTwentyLines) {
    make();
    // Thirteen turns of two entries make 26. The oldest six belong to turns 0 to 2 and fall away,
    // so the 20 kept ones begin with "Person: r3".
    for (int i = 0; i < 13; ++i) {
        auto& run = start(i == 0 ? std::string(601, 'a') : "r" + std::to_string(i));
        // Only the first turn opens a connection; the later ones find the same socket at index 0.
        auto s = i == 0 ? greet(0) : socket(0);
        if (i > 0) {
            idle();
            // Each later request waits 3 s after the last words of the turn before, so without
            // this step it would never go out.
            clock.advance(3);
        }
        ASSERT_TRUE(s->waitForCount("user:", i + 1));
        idle();
        answer(*s, "ok " + std::to_string(i), "r" + std::to_string(i));
        (void)run.get();
    }
    const auto history = session->snapshot().history;
    ASSERT_EQ(history.size(), 20u);
    EXPECT_EQ(history.front(), "Person: r3");
    session.reset();

    make();
    auto& run = start(std::string(601, 'b') + "c");
    // The list was not cleared after the first session, so the second session's socket has index
    // 1.
    auto s = greet(1);
    ASSERT_TRUE(s->waitForSent("user:"));
    idle();
    answer(*s, "ok");
    (void)run.get();
    const auto recap = session->recap(600);
    ASSERT_TRUE(recap);
    const std::string first = recap->substr(0, recap->find('\n'));
    // The whole entry has 610 characters: 8 for "Person: ", 601 times b and the c. The cut keeps
    // the first 150, which are the 8 and 142 b, and the last 450, which are 449 b and the c. That
    // makes the 600 allowed, with the mark between them coming on top.
    EXPECT_EQ(first, "Person: " + std::string(142, 'b') + " … " + std::string(449, 'b') + "c");
}

// --- Frames --------------------------------------------------------------------------

TEST_F(LiveSessionTest, FramesFlowOncePerPeriodWhileTheTurnRuns) {
    options.framePeriod = 1.0;
    frames = std::make_shared<TestFrames>();
    make();
    auto& run = start("x");
    auto s = asked();
    idle(2);  // the turn and the frame task
    // The first frame is due one period after the start, not at once.
    EXPECT_EQ(s->count("media:"), 0u);
    clock.advance(1.0);
    ASSERT_TRUE(s->waitForCount("media:10:jpeg", 1));
    // The frame task has to be asleep again before the clock moves, or the next period would be
    // counted from a later time and the second frame would not come.
    idle(2);
    clock.advance(1.0);
    ASSERT_TRUE(s->waitForCount("media:10:jpeg", 2));
    EXPECT_EQ(frames->lastEdge, 1280);
    EXPECT_DOUBLE_EQ(frames->lastQuality, 0.6);
    idle(2);
    answer(*s, "ok");
    (void)run.get();
    // No wait may be left once the turn is over; the 5 s that follow would otherwise bring more
    // frames.
    idle(0);
    clock.advance(5);
    EXPECT_EQ(s->count("media:"), 2u);
    EXPECT_EQ(frames->asked(), 2);
}

TEST_F(LiveSessionTest, WithoutAFrameSourceEachTickIsSilence) {
    options.framePeriod = 1.0;
    make();
    auto& run = start("x");
    auto s = asked();
    idle(2);
    clock.advance(1.0);
    ASSERT_TRUE(s->waitForSent("media:10:"));
    // The media message still goes out, but with nothing in the place of the picture.
    EXPECT_EQ(s->count("media:10:jpeg"), 0u);
    idle(2);
    answer(*s, "ok");
    (void)run.get();
}

TEST_F(LiveSessionTest, AFrameSourceThatBlocksHoldsNothingUp) {
    options.framePeriod = 1.0;
    frames = std::make_shared<TestFrames>();
    // Set before the turn starts, so that the very first question already gets stuck.
    frames->block(true);
    make();
    auto& run = start("x");
    auto s = asked();
    idle(2);
    clock.advance(1.0);
    ASSERT_TRUE(frames->waitAsked(1));  // and the source does not answer
    idle(2);                            // the turn, and the frame task waiting for the answer
    // Five more periods pass while the first question is open. Asking at each of them would pile
    // up blocked calls.
    clock.advance(5.0);
    idle(2);
    EXPECT_EQ(frames->asked(), 1) << "an unanswered question is not asked again";
    answer(*s, "ok");
    EXPECT_EQ(run.get().text, "ok");
    session.reset();  // ends its frame task while the source still has not answered
    // Still zero after the reset, which shows that destroying the session did not wait for the
    // source.
    EXPECT_EQ(frames->answered(), 0);
    // Lets the blocked call finish, so that its late answer can be checked against the closed
    // conversation.
    frames->block(false);
    ASSERT_TRUE(frames->waitAnswered(1));
    EXPECT_EQ(s->count("media:"), 0u) << "a late answer sends nothing";
}

// A sleeper that counts the waits on it: those running now and those begun
// after shut().
class CountedSleeper final : public ToviCore::Sleeper {
public:
    // The inner sleeper is held by reference and must outlive this one.
    explicit CountedSleeper(ToviCore::Sleeper& inner) : inner_(inner) {}
    bool sleep(double seconds, const ToviCore::CancelToken* token) override {
        // The guard lives until the inner call has returned, so the wait is counted for its full
        // length, also when it leaves by an exception.
        const Count count(*this);
        return inner_.sleep(seconds, token);
    }
    bool waitFor(std::function<bool()> condition, double deadline, const ToviCore::CancelToken* token) override {
        const Count count(*this);
        return inner_.waitFor(std::move(condition), deadline, token);
    }
    // Waking others is not a wait, so it is passed on without being counted.
    void notify() override { inner_.notify(); }
    // Changes nothing about how waits behave; from here on, new ones are also counted as late.
    void shut() { shut_ = true; }
    [[nodiscard]] int running() const { return running_; }
    [[nodiscard]] int late() const { return late_; }

private:
    struct Count {
        explicit Count(CountedSleeper& sleeper) : sleeper(sleeper) {
            ++sleeper.running_;
            // Tested only when a wait begins. One that started before shut() and still runs shows
            // up in running(), not in late().
            if (sleeper.shut_) ++sleeper.late_;
        }
        ~Count() { --sleeper.running_; }
        // A copied guard would lower the running count twice for one wait.
        Count(const Count&) = delete;
        Count& operator=(const Count&) = delete;
        CountedSleeper& sleeper;
    };
    ToviCore::Sleeper& inner_;
    // The counters are atomic because the turn and its frame task wait on different threads.
    std::atomic<int> running_{0};
    std::atomic<int> late_{0};
    std::atomic<bool> shut_{false};
};

// Once a turn has returned its frame task uses the session's sleeper no
// more, whether it was sleeping or taking a frame then: the sleeper's owner
// may go.
TEST_F(LiveSessionTest, AFrameTaskIsDoneWithTheSleeperOnceItsTurnReturns) {
    options.framePeriod = 1.0;
    for (const bool takingAFrame : {false, true}) {
        SCOPED_TRACE(takingAFrame ? "taking a frame" : "sleeping between frames");
        frames = std::make_shared<TestFrames>();
        // Decides where the frame task is when the turn ends: stuck inside the source, or asleep
        // until the next period.
        frames->block(takingAFrame);
        // Lives for one round only, so the session that uses it has to be gone before the loop
        // body ends.
        CountedSleeper sleeper(clock);
        make(&sleeper);
        auto& run = start("x");
        auto s = asked();
        idle(2);  // the turn and the frame task
        if (takingAFrame) {
            clock.advance(1.0);
            ASSERT_TRUE(frames->waitAsked(1));
        }
        answer(*s, "ok");
        EXPECT_EQ(run.get().text, "ok");
        // Checked straight after the turn returned and without a wait: the frame task must have
        // left the sleeper before the result is handed out.
        EXPECT_EQ(sleeper.running(), 0);
        // Must come before the source is released, so that a frame task that wakes up and goes
        // back to the sleeper is caught as late.
        sleeper.shut();
        frames->block(false);
        session->close();
        // Every thread is joined before the list is cleared, because destroying a joinable
        // std::thread ends the program.
        for (auto& thread : threads) thread.join();
        threads.clear();
        session.reset();
        // Read after the session is gone, so waits begun while closing and destroying it are
        // covered too.
        EXPECT_EQ(sleeper.late(), 0);
        runs.clear();
        std::lock_guard<std::mutex> guard(socketsLock);
        sockets.clear();
    }
}

TEST_F(LiveSessionTest, ASchemaBoundSessionSendsNoFrames) {
    options.framePeriod = 1.0;
    frames = std::make_shared<TestFrames>();
    config.answerSchema = R"({"type":"object"})";
    make();
    auto& run = start("x");
    auto s = asked();
    // Three periods go by, enough for frames to be due if the answer schema did not turn them off.
    clock.advance(3.0);
    idle();
    answer(*s, "{}");
    (void)run.get();
    // The source is not even asked, so no picture is taken and then thrown away.
    EXPECT_EQ(frames->asked(), 0);
    EXPECT_EQ(s->count("media:"), 0u);
}
