/*
 * Runs whole turns against a scripted client and a manual clock, then compares the turn's result,
 * the requests the client received, the session's history and the reported events. Each Play
 * scripts one model call: its events, an optional error and optional hooks. Where the script runs
 * out and the turn goes on, the tests expect one more reply, "Done.", so one scripted tool call
 * usually means two requests. Latches and the clock's sleeper count bring a turn to a known point
 * before the test acts, which keeps the races repeatable. Tool handlers run on task threads, and a
 * turn can return before they end, so tests wait for the session to go idle before relying on its
 * final state.
 */
#include "ToviModels/Loop/LoopSession.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <limits>

#include "ToviCore/Models/ActionStream.h"
#include "ToviCore/Runtime/Clock.h"
#include "ToviModels/Loop/tests/LoopTestSupport.h"
#include "ToviModels/Transport/tests/SharedRun.h"
#include "ToviTesting/BoundedWaits.h"

using ToviCore::LLMError;
using ToviCore::LLMEvent;
using ToviCore::LLMMessage;
using ToviCore::LLMPart;
using ToviCore::SessionConfig;
using ToviCore::SessionEvent;
using ToviCore::ToolCall;
using ToviCore::ToolResult;
using ToviCore::TurnResult;
using ToviModels::LoopSession;
using ToviTesting::assistantMsg;
using ToviTesting::call;
using ToviTesting::okResult;
using ToviTesting::PlayingClient;
using ToviTesting::result;
using ToviTesting::settlesIdle;
using ToviTesting::text;
using ToviTesting::toolEvent;
using ToviTesting::userMsg;
using Kind = LLMError::Kind;
using Play = PlayingClient::Play;

namespace {

// Only the model call limit differs from the hosted defaults; the 0.4 second retry delay that
// tests step through comes from those.
LoopSession::Options options(std::int64_t maxCalls = 25000) {
    LoopSession::Options o = LoopSession::Options::hosted();
    o.maxModelCalls = maxCalls;
    return o;
}

// The tests below see 1000 as the output limit of a plain call and 8000 as that of a thinking
// call.
SessionConfig config() {
    SessionConfig c("sys", {ToviCore::ToolSpec{"computer", "acts", "{}"}}, ToviCore::ReasoningEffort::medium, 1000, 3,
                    std::nullopt, 8000);
    return c;
}

// Carries a fixed usage, so totals can be read off: two finished calls give {2, 4, 6}.
LLMEvent done() { return LLMEvent::done({1, 2, 3}); }

// One session with its scripted client, its clock and a record of its events. The constructor only
// builds them; a test starts turns through run() or directly on `session`.
struct Fixture {
    explicit Fixture(std::vector<Play> plays, LoopSession::Options o = options(), bool thinks = false)
        : client(std::make_shared<PlayingClient>(std::move(plays), thinks)),
          session(LoopSession::make(client, config(), o, ToviModels::Timing{&clock, &clock})) {}
    // An interrupted turn returns while its tasks may still run, so idleness is checked here,
    // while the clock, client and event list still exist.
    ~Fixture() { EXPECT_TRUE(settlesIdle(session)) << "the session never went idle"; }

    TurnResult run(std::vector<LLMPart> input, const LoopSession::ToolHandler& tools, bool thinking = false) {
        return session->turn(
            input, thinking,
            [this](const SessionEvent& e) {
                // The handler may be called on another thread than the one that reads texts(), so
                // both take the lock.
                std::lock_guard<std::mutex> guard(lock);
                events.push_back(e);
            },
            tools, nullptr);
    }
    std::vector<std::string> texts() {
        std::lock_guard<std::mutex> guard(lock);
        std::vector<std::string> out;
        // Keeps only the text events, in the order reported, so a test can check what was shown
        // apart from what the history holds.
        for (const auto& e : events)
            if (auto* t = std::get_if<SessionEvent::Text>(&e.value)) out.push_back(t->text);
        return out;
    }

    // Declared before `session`, which is given its address: members are built in this order and
    // destroyed in reverse, so the clock outlives the session's hold on it.
    ToviCore::ManualClock clock;
    std::shared_ptr<PlayingClient> client;
    std::shared_ptr<LoopSession> session;
    std::mutex lock;
    std::vector<SessionEvent> events;
};

// Names the call in its result, so the history shows which call each result answers.
ToolResult echo(const ToolCall& c) { return okResult("ran " + c.id); }

}  // namespace

// The second turn is asked for from inside a tool handler, the one place where the first turn is
// certain to be running. It must be refused without disturbing that turn.
TEST(LoopSessionTurn, RefusedWhenClosedOrBusy) {
    Fixture f({Play{{toolEvent("a"), done()}}});
    std::optional<LLMError> busy;
    f.run({text("go")}, [&](const ToolCall&) {
        try {
            f.session->turn({text("again")}, nullptr, echo, nullptr);
        } catch (const LLMError& e) {
            // Caught here because a task drops what its body throws: an error leaving the handler
            // would reach no assertion.
            busy = e;
        }
        return okResult("x");
    });
    ASSERT_TRUE(busy);
    EXPECT_EQ(*busy, LLMError(Kind::badReply, "A turn is already running in this conversation."));
    // The input "again" appears nowhere, so the refused turn left no trace in the history.
    EXPECT_EQ(f.session->messages(),
              (std::vector<LLMMessage>{userMsg({text("go")}), assistantMsg({call("a")}), userMsg({result("a", "x")}),
                                       LLMMessage::assistant("Done.")}));

    f.session->close();
    try {
        f.run({text("later")}, echo);
        FAIL() << "a closed session ran a turn";
    } catch (const LLMError& e) {
        EXPECT_EQ(e, LLMError(Kind::cancelled, "This conversation was closed."));
    }
    // Closing empties the history and the refused "later" is not added. The two requests counted
    // next both belong to the first turn: the tool call and the closing answer.
    EXPECT_TRUE(f.session->messages().empty());
    EXPECT_EQ(f.client->requests().size(), 2u);
}

// With a limit of 0 the check comes before the first request, so the client sees nothing. The
// input and the stopping sentence still enter the history, which leaves it in the usual user and
// assistant order.
TEST(LoopSessionTurn, ModelCallLimitZero) {
    Fixture f({}, options(0));
    TurnResult r = f.run({text("go")}, echo);
    EXPECT_EQ(r, (TurnResult{"I stopped after too many steps.", {}, 0, false, true}));
    EXPECT_EQ(
        f.session->messages(),
        (std::vector<LLMMessage>{userMsg({text("go")}), LLMMessage::assistant("I stopped after too many steps.")}));
    EXPECT_TRUE(f.client->requests().empty());
}

TEST(LoopSessionTurn, ToolCallsRunOneAtATimeAndResultsFollowInCallOrder) {
    Fixture f({Play{{LLMEvent::text("Working"), toolEvent("a", R"({"n":1})"), toolEvent("b", R"({"n":2})"), done()},
                    std::nullopt,
                    nullptr},
               Play{{LLMEvent::text("All done."), done()}, std::nullopt, nullptr}});
    std::mutex m;
    std::vector<std::string> log;
    // Raised on entry and lowered on exit of the handler; a peak of 1 in `most` shows that no two
    // handlers overlapped.
    std::atomic<int> inside{0};
    std::atomic<int> most{0};
    TurnResult r = f.run({text("go")}, [&](const ToolCall& c) {
        int now = ++inside;
        most = std::max(most.load(), now);
        {
            std::lock_guard<std::mutex> guard(m);
            log.push_back("enter " + c.id);
        }
        ToolResult out = okResult("ran " + c.id);
        // A result that is not ok must reach the model as "Failed: ran b", still in its place
        // behind the result of "a".
        if (c.id == "b") out.ok = false;
        {
            std::lock_guard<std::mutex> guard(m);
            log.push_back("leave " + c.id);
        }
        --inside;
        return out;
    });
    // The usage is the sum of both calls, while the text is the last reply's alone: "Working"
    // stays in the history but is not part of the result.
    EXPECT_EQ(r, (TurnResult{"All done.", {2, 4, 6}, 2, false, false}));
    EXPECT_EQ(most.load(), 1);
    EXPECT_EQ(log, (std::vector<std::string>{"enter a", "leave a", "enter b", "leave b"}));
    auto requests = f.client->requests();
    ASSERT_EQ(requests.size(), 2u);
    // The second request repeats the input, then the reply with its text and both calls, then one
    // user message holding both results.
    EXPECT_EQ(requests[1].messages,
              (std::vector<LLMMessage>{userMsg({text("go")}),
                                       assistantMsg({text("Working"), call("a", "computer", R"({"n":1})"),
                                                     call("b", "computer", R"({"n":2})")}),
                                       userMsg({result("a", "ran a"), result("b", "Failed: ran b")})}));
    EXPECT_EQ(f.session->messages().back(), LLMMessage::assistant("All done."));
    // Progress: each call reports requestSent, firstToken, text, usage.
    std::vector<SessionEvent> expected{SessionEvent::requestSent(),     SessionEvent::firstToken(),
                                       SessionEvent::text("Working"),   SessionEvent::usage({1, 2, 3}),
                                       SessionEvent::requestSent(),     SessionEvent::firstToken(),
                                       SessionEvent::text("All done."), SessionEvent::usage({1, 2, 3})};
    EXPECT_EQ(f.events, expected);
}

// The second reply is only white space, so it does not count as an answer and the text of the
// reply before it is returned.
TEST(LoopSessionTurn, BlankLastReplyGivesThePreviousText) {
    Fixture f({Play{{LLMEvent::text("Found it."), toolEvent("a"), done()}, std::nullopt, nullptr},
               Play{{LLMEvent::text(" \n "), done()}, std::nullopt, nullptr}});
    EXPECT_EQ(f.run({text("go")}, echo).text, "Found it.");
}

TEST(LoopSessionTurn, ArgumentsThatAreNotAnObjectAreAnsweredWithoutRunning) {
    struct Case {
        std::string arguments;
        bool runs;
    };
    // Empty or blank arguments count as a call without arguments and run. An array, an object cut
    // off midway and a bare number do not: the handler is skipped and the model is told to send
    // the call again.
    const std::vector<Case> cases{{"", true},       {" \n\t", true},     {R"({"a":1})", true},
                                  {"[1,2]", false}, {R"({"a":)", false}, {"3", false}};
    for (const auto& c : cases) {
        Fixture f({Play{{toolEvent("a", c.arguments), done()}, std::nullopt, nullptr}});
        bool ran = false;
        f.run({text("go")}, [&](const ToolCall& tc) {
            ran = true;
            return echo(tc);
        });
        EXPECT_EQ(ran, c.runs) << c.arguments;
        std::string expected = c.runs ? "ran a"
                                      : "Failed: The arguments for computer were not valid JSON (the reply was "
                                        "probably cut off). Send the call again with complete arguments.";
        // Index 2 is the result message: 0 is the input and 1 the assistant's call. The "Failed: "
        // prefix comes from the result being stored as not ok.
        EXPECT_EQ(f.session->messages()[2], userMsg({result("a", expected)})) << c.arguments;
    }
}

// The result of "a" asks for the end of the turn, so "b", queued behind it, gets a fixed answer
// instead of a run. Each call is still answered, and no further model call is made.
TEST(LoopSessionTurn, EndOfTurnSkipsLaterCallsAndKeepsSteeringUnsent) {
    std::shared_ptr<LoopSession> session;
    Fixture f({Play{{toolEvent("a"), toolEvent("b"), done()}, std::nullopt, nullptr}});
    std::vector<std::string> ran;
    TurnResult r = f.run({text("go")}, [&](const ToolCall& c) {
        ran.push_back(c.id);
        // This waits for a next model call, which the end of the turn rules out, so it has to come
        // back from takeUnsentSteers().
        f.session->steer({text("also this")});
        ToolResult out = okResult("finished");
        out.endTurn = true;
        return out;
    });
    // One model call and no text, because the only reply held nothing but tool calls.
    EXPECT_EQ(r, (TurnResult{"", {1, 2, 3}, 1, false, false}));
    EXPECT_EQ(ran, std::vector<std::string>{"a"});
    EXPECT_EQ(f.session->messages().back(),
              userMsg({result("a", "finished"), result("b", "Not run: the task was already finished.")}));
    // Taking the steers also clears them: the second take gives an empty list.
    EXPECT_EQ(f.session->takeUnsentSteers(), (std::vector<std::vector<LLMPart>>{{text("also this")}}));
    EXPECT_TRUE(f.session->takeUnsentSteers().empty());
}

TEST(LoopSessionTurn, SteeringPlacement) {
    // The hook in the first play needs the fixture, which is itself built from the plays. The
    // pointer is filled in before any turn runs, so the hook finds it set.
    Fixture* fp = nullptr;
    Fixture f({Play{{LLMEvent::text("Reading."), done()}, std::nullopt, [&] { fp->session->steer({text("faster")}); }},
               Play{{LLMEvent::text("Done now."), done()}, std::nullopt, nullptr}});
    fp = &f;
    // A steer given before the turn joins the turn's own input in one user message, ahead of it.
    // The empty steer on the next line must add nothing.
    f.session->steer({text("before")});
    f.session->steer({});
    TurnResult r = f.run({text("go")}, echo);
    EXPECT_EQ(r.text, "Done now.");
    // The first reply had no tool calls and would have ended the turn. "faster" arrived during it,
    // so a second call is made with the steer as a user message of its own.
    EXPECT_EQ(r.modelCalls, 2);
    auto requests = f.client->requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].messages, (std::vector<LLMMessage>{userMsg({text("before"), text("go")})}));
    EXPECT_EQ(requests[1].messages,
              (std::vector<LLMMessage>{userMsg({text("before"), text("go")}), LLMMessage::assistant("Reading."),
                                       userMsg({text("faster")})}));
    EXPECT_TRUE(f.session->takeUnsentSteers().empty());
}

// The first failure leads to one more attempt and the second goes to the caller. Both cases stop
// the clock just short of the 0.4 second delay to show that the retry does not come early.
TEST(LoopSessionTurn, TransientFailureBeforeAnyToolIsRetriedOnceAfterTheDelay) {
    LLMError network(Kind::network, "The network is down.");
    struct Case {
        std::string name;
        int failures;
    };
    for (const Case& c : {Case{"one failure", 1}, Case{"two failures", 2}}) {
        std::vector<Play> plays{Play{{LLMEvent::text("Hel")}, network, nullptr}};
        if (c.failures == 2) plays.push_back(Play{{LLMEvent::text("Hel")}, network, nullptr});
        plays.push_back(Play{{LLMEvent::text("Hel"), LLMEvent::text("lo"), done()}, std::nullopt, nullptr});
        // Shared with the thread that runs the turn: a failing ASSERT leaves this function at
        // once, and the fixture must outlive that thread's use of it.
        auto f = std::make_shared<Fixture>(plays);
        auto running = ToviTesting::runShared(f, [](Fixture& s) { return s.run({text("go")}, echo); });
        ASSERT_TRUE(f->clock.waitForSleepers(1)) << c.name;
        EXPECT_EQ(f->client->requests().size(), 1u) << c.name;
        // At 0.399 seconds the client still has one request; the 0.001 added below completes the
        // delay and lets the retry go.
        f->clock.advance(0.399);
        EXPECT_EQ(f->client->requests().size(), 1u) << c.name;
        f->clock.advance(0.001);
        ASSERT_TRUE(ToviTesting::settles(running)) << c.name;
        if (c.failures == 1) {
            TurnResult r = running.get();
            EXPECT_EQ(r.text, "Hello") << c.name;
            // The client received two requests, but the failed one is not counted as a model call.
            EXPECT_EQ(r.modelCalls, 1) << c.name;
            // The retry starts over with "Hel", which was already shown, so only "lo" is reported
            // as new.
            EXPECT_EQ(f->texts(), (std::vector<std::string>{"Hel", "lo"})) << c.name;
        } else {
            try {
                running.get();
                ADD_FAILURE() << c.name;
            } catch (const LLMError& e) {
                EXPECT_EQ(e, network);
            }
            // The input stays, with the text the failed call had streamed.
            EXPECT_EQ(f->session->messages(),
                      (std::vector<LLMMessage>{userMsg({text("go")}), LLMMessage::assistant("Hel")}));
            EXPECT_EQ(f->client->requests().size(), 2u);
        }
    }
}

// Once a tool has started, its reply cannot be thrown away and tried again. The error goes to the
// caller, the running call keeps its result and the queued one is answered as not run.
TEST(LoopSessionTurn, FailureAfterAToolStartedStopsTheQueue) {
    LLMError server(Kind::server, "The server broke.");
    ToviTesting::Latch entered(1);
    auto stream = std::make_shared<ToviCore::ActionStream>();
    // The hook holds the failure back until the handler of "a" is running. If the error came
    // sooner, no tool would have started and the call could be retried instead. "b" is queued
    // behind "a" by then.
    Fixture f({Play{{LLMEvent::toolCall(ToolCall{"a", "computer", "", stream}), toolEvent("b")}, server, nullptr, [&] {
                        EXPECT_TRUE(entered.wait());
                    }}});
    std::vector<std::string> ran;
    std::string streamEnd;
    try {
        f.run({text("go")}, [&](const ToolCall& c) {
            ran.push_back(c.id);
            entered.countDown();
            // The failed model call ends the actions still streaming.
            auto item = ToviTesting::nextWithin(c.stream);
            if (!item) {
                ADD_FAILURE() << "the actions still streaming never ended";
            } else if (auto* failed = std::get_if<ToviCore::ActionStream::Item::Failed>(&item->value)) {
                // The stream must end with the model's own error message, which is how a handler
                // that waits for more actions learns why none will come.
                streamEnd = failed->message;
            }
            return okResult("partly");
        });
        FAIL() << "the turn did not fail";
    } catch (const LLMError& e) {
        EXPECT_EQ(e, server);
    }
    EXPECT_EQ(ran, std::vector<std::string>{"a"});
    EXPECT_EQ(streamEnd, "The server broke.");
    // A single request shows that no retry was made.
    EXPECT_EQ(f.client->requests().size(), 1u);
    auto history = f.session->messages();
    ASSERT_EQ(history.size(), 3u);
    EXPECT_EQ(history[2],
              userMsg({result("a", "partly"), result("b", "Not run: the connection to the model failed first.")}));
}

// Both ways of stopping, the session's own interrupt and the caller's token, must give the same
// result and the same history.
TEST(LoopSessionTurn, InterruptDuringAToolCall) {
    struct Case {
        std::string name;
        bool byToken;
    };
    for (const Case& c : {Case{"session interrupt", false}, Case{"cancelled caller", true}}) {
        ToviTesting::Latch streamed(1);
        // The first reply and its call finish normally, so the result has to join finished work
        // with the reply that is cut short.
        Fixture f({Play{{LLMEvent::text("First"), toolEvent("a"), done()}},
                   Play{{LLMEvent::text("Second"), done(), toolEvent("b"), toolEvent("c")}, std::nullopt, nullptr, [&] {
                            streamed.countDown();
                        }}});
        auto token = ToviCore::CancelToken::make();
        TurnResult r = f.session->turn(
            {text("go")}, nullptr,
            [&](const ToolCall& call) {
                if (call.id == "b") {
                    // Waits until the second play has delivered all its events. An interrupt
                    // before "c" is registered would drop that call, and the history would then
                    // hold only "b".
                    EXPECT_TRUE(streamed.wait()) << c.name;
                    if (c.byToken)
                        token->cancel("stopped");
                    else
                        f.session->interrupt();
                }
                // For "b" this comes after the interrupt, so the result is dropped and the history
                // shows the interrupted sentence instead, as it does for "c", which did not start.
                return okResult("ran " + call.id);
            },
            token);
        // The texts of both replies are joined by a line break, and the usage of both calls is
        // counted.
        EXPECT_EQ(r, (TurnResult{"First\nSecond", {2, 4, 6}, 2, true, false})) << c.name;
        ASSERT_TRUE(settlesIdle(f.session)) << c.name;
        auto history = f.session->messages();
        // Five messages: the input, the first reply, its result, the second reply, and the results
        // of "b" and "c".
        ASSERT_EQ(history.size(), 5u) << c.name;
        EXPECT_EQ(history[4], userMsg({result("b", "Not finished: interrupted by the user."),
                                       result("c", "Not finished: interrupted by the user.")}))
            << c.name;
        EXPECT_EQ(f.client->requests().size(), 2u) << c.name;
    }
}

// Interrupted while the next model call is being prepared: the caller has
// its result, and nothing more reaches its event handler.
TEST(LoopSessionTurn, NoEventAfterTheInterruptedCallerResumed) {
    // Holds the second model call while its request is being built.
    class HoldingClient : public PlayingClient {
    public:
        using PlayingClient::PlayingClient;
        bool supportsThinking() const override {
            // The test relies on one such question for each model call, so the second one belongs
            // to the request that follows the tool result. The thread asking it stays here until
            // `release`.
            if (++asked_ == 2) {
                reached.countDown();
                EXPECT_TRUE(release.wait());
            }
            return true;
        }
        // Mutable because supportsThinking() is const. `reached` tells the test that the second
        // call is held, and `release` lets it go on.
        mutable ToviTesting::Latch reached{1}, release{1};

    private:
        mutable std::atomic<int> asked_{0};
    };
    // Shared with the thread that runs the turn.
    struct Held {
        ToviCore::ManualClock clock;
        std::shared_ptr<HoldingClient> client =
            std::make_shared<HoldingClient>(std::vector<Play>{Play{{toolEvent("a"), done()}}}, true);
        std::shared_ptr<LoopSession> session =
            LoopSession::make(client, config(), options(), ToviModels::Timing{&clock, &clock});
        std::mutex lock;
        bool resumed = false;
        std::vector<SessionEvent> late;
    };
    auto held = std::make_shared<Held>();
    auto& client = held->client;
    auto& session = held->session;
    auto& lock = held->lock;
    auto& resumed = held->resumed;
    auto& late = held->late;
    auto turn = ToviTesting::runShared(held, [](Held& h) {
        return h.session->turn(
            {text("go")}, true,
            [&](const SessionEvent& e) {
                std::lock_guard<std::mutex> guard(h.lock);
                // Only events after the caller has resumed are kept; those before the interrupt
                // are expected and ignored.
                if (h.resumed) h.late.push_back(e);
            },
            echo, nullptr);
    });
    ASSERT_TRUE(client->reached.wait());
    // The loop is still held inside the client here. The turn must return all the same, because an
    // interrupt resumes the caller directly and does not wait for the loop to notice.
    session->interrupt();
    ASSERT_TRUE(ToviTesting::settles(turn));
    EXPECT_TRUE(turn.get().interrupted);
    {
        std::lock_guard<std::mutex> guard(lock);
        // Set once the turn's result is in hand, and before the held call is let go, so whatever
        // the loop still reports counts as late.
        resumed = true;
    }
    client->release.countDown();
    ASSERT_TRUE(settlesIdle(session));
    EXPECT_TRUE(late.empty());
    // The held request was being built but must not be sent: the one request is the call made
    // before the interrupt.
    EXPECT_EQ(client->requests().size(), 1u);
}

// The first call ends as cut off while thinking, with only "Hmm" streamed. The turn tries again
// without thinking and adds a note for that one request.
TEST(LoopSessionTurn, CutOffThinkingReplyIsRetriedOnceWithoutThinking) {
    Fixture f({Play{{LLMEvent::text("Hmm")}, LLMError::cutOff()}, Play{{LLMEvent::text("Answer."), done()}}}, options(),
              true);
    TurnResult r = f.run({text("go")}, echo, true);
    EXPECT_EQ(r.text, "Answer.");
    auto requests = f.client->requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_TRUE(requests[0].thinking);
    EXPECT_EQ(requests[0].maxOutputTokens, 8000);
    EXPECT_FALSE(requests[1].thinking);
    // Without thinking the limit falls from 8000 back to 1000.
    EXPECT_EQ(requests[1].maxOutputTokens, 1000);
    EXPECT_EQ(requests[1].messages,
              (std::vector<LLMMessage>{userMsg({text("go")}),
                                       userMsg({text("Your last reply was cut off before it gave any answer: the "
                                                     "thinking used all the room. Answer now.")})}));
    // Neither the note nor the abandoned "Hmm" stays in the history; they served only the retry.
    EXPECT_EQ(f.session->messages(),
              (std::vector<LLMMessage>{userMsg({text("go")}), LLMMessage::assistant("Answer.")}));
    // "Answer." does not continue "Hmm", so it is reported whole, although "Hmm" is no longer part
    // of the reply.
    EXPECT_EQ(f.texts(), (std::vector<std::string>{"Hmm", "Answer."}));
}

// A tool result can switch thinking and set a floor for the output limit of the next model call.
// The second request shows the outcome.
TEST(LoopSessionTurn, ResultsSetThinkingAndOutputFloorOfTheNextCall) {
    struct Case {
        std::string name;
        bool clientThinks;
        std::optional<bool> thinking;
        std::optional<std::int64_t> floor;
        bool expectThinking;
        std::int64_t expectLimit;
    };
    // The limit is the larger of the floor and the mode's own: 20000 beats 1000, while 500 loses
    // to the 8000 of a thinking call. If the client cannot think, the switch is ignored and the
    // limit stays 1000.
    const std::vector<Case> cases{
        {"plain", true, std::nullopt, std::nullopt, false, 1000},
        {"thinking on", true, true, std::nullopt, true, 8000},
        {"thinking on, client cannot", false, true, std::nullopt, false, 1000},
        {"floor above", true, std::nullopt, 20000, false, 20000},
        {"floor below", true, true, 500, true, 8000},
    };
    for (const auto& c : cases) {
        Fixture f({Play{{toolEvent("a"), done()}}}, options(), c.clientThinks);
        f.run({text("go")}, [&](const ToolCall&) {
            ToolResult out = okResult("ok");
            out.thinking = c.thinking;
            out.outputLimit = c.floor;
            return out;
        });
        auto requests = f.client->requests();
        ASSERT_EQ(requests.size(), 2u) << c.name;
        EXPECT_EQ(requests[1].thinking, c.expectThinking) << c.name;
        EXPECT_EQ(requests[1].maxOutputTokens, c.expectLimit) << c.name;
    }
}

TEST(LoopSessionTurn, DiscardLastTurn) {
    Fixture f({Play{{LLMEvent::text("One."), done()}}, Play{{toolEvent("a"), done()}}});
    f.run({text("first")}, echo);
    auto afterFirst = f.session->messages();
    f.run({text("second")}, [&](const ToolCall& c) {
        f.session->discardLastTurn();  // a turn runs: nothing happens
        return echo(c);
    });
    // Two messages from the first turn and four from the second: input, call, result and "Done.".
    // The discard asked for inside the handler removed nothing.
    EXPECT_EQ(f.session->messages().size(), 6u);
    f.session->discardLastTurn();
    EXPECT_EQ(f.session->messages(), afterFirst);
    // Only one turn can be taken back: a second discard leaves the first turn in place.
    f.session->discardLastTurn();
    EXPECT_EQ(f.session->messages(), afterFirst);
}

TEST(LoopSessionTurn, TextShownBeforeARetryIsNotRepeated) {
    // A text reported, then a different continuation after the retry.
    LLMError limited(Kind::rateLimited, "Slow down.");
    auto f = std::make_shared<Fixture>(std::vector<Play>{
        Play{{LLMEvent::text("Open")}, limited}, Play{{LLMEvent::text("Op"), LLMEvent::text("ening now"), done()}}});
    auto running = ToviTesting::runShared(f, [](Fixture& s) { return s.run({text("go")}, echo); });
    ASSERT_TRUE(f->clock.waitForSleepers(1));
    f->clock.advance(0.4);
    ASSERT_TRUE(ToviTesting::settles(running));
    EXPECT_EQ(running.get().text, "Opening now");
    // "Op" is a start of the shown "Open" and gives nothing; with the next piece the reply is
    // "Opening now", of which "ing now" is new. The result above still holds the whole text.
    EXPECT_EQ(f->texts(), (std::vector<std::string>{"Open", "ing now"}));
}

// The one retry waits as long as the server's Retry-After asks, within the longest wait; a longer
// or senseless ask, or none, gets the usual delay.
TEST(LoopSessionTurn, ARetryWaitsAsTheServerAsksWithinTheBound) {
    // 60 is accepted and 60.5 is not, which pins the longest wait. An ask of 0.1 does not shorten
    // the usual 0.4, and neither do zero or negative asks.
    const struct {
        std::optional<double> asked;
        double waited;
    } cases[] = {
        {std::nullopt, 0.4},
        {7, 7},
        {60, 60},
        {0, 0.4},
        {0.1, 0.4},
        {60.5, 0.4},
        {1e15, 0.4},
        {-3, 0.4},
        {std::numeric_limits<double>::quiet_NaN(), 0.4},
        {std::numeric_limits<double>::infinity(), 0.4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked ? std::to_string(*c.asked) : "none");
        LLMError limited(Kind::rateLimited, "Slow down.", 429);
        limited.retryAfter = c.asked;
        auto f =
            std::make_shared<Fixture>(std::vector<Play>{Play{{}, limited}, Play{{LLMEvent::text("Done."), done()}}});
        auto running = ToviTesting::runShared(f, [](Fixture& s) { return s.run({text("go")}, echo); });
        ASSERT_TRUE(f->clock.waitForSleepers(1));
        // Stops 0.001 short of the expected wait, at 6.999 seconds for an ask of 7, so a wait that
        // is too short shows up as a missing sleeper.
        f->clock.advance(c.waited - 0.001);
        EXPECT_EQ(f->clock.sleeperCount(), 1u) << "still waiting just before";
        f->clock.advance(0.001);
        ASSERT_TRUE(ToviTesting::settles(running));
        EXPECT_EQ(running.get().text, "Done.");
        EXPECT_EQ(f->client->requests().size(), 2u);
    }
}

namespace {

// A client that answers in the one-object form and about pictures.
class CompactClient : public PlayingClient {
public:
    using PlayingClient::PlayingClient;
    // Says yes to any request, so whether the compact form is used depends on the session's
    // configuration alone.
    bool usesCompactReplies(const ToviCore::LLMRequest&) const override { return true; }
    bool answersAboutPictures() const override { return true; }
    ToviCore::PictureAnswer answerCounted(const std::string& question, const std::string& jpeg,
                                          const std::string& schema, ToviCore::ReasoningEffort effort,
                                          const std::shared_ptr<ToviCore::CancelToken>&) override {
        // Joins everything it was given, so one comparison shows that each argument arrived
        // unchanged and in its place.
        return {question + "|" + jpeg + "|" + schema + "|" + ToviCore::rawValue(effort), ToviCore::LLMUsage{1, 1, 0}};
    }
    std::vector<ToviCore::LLMRequest> warmed;
    // Only records the request: a prewarm does not use up a play or count among the client's
    // requests.
    void prewarm(const ToviCore::LLMRequest& request) override { warmed.push_back(request); }
};

}  // namespace

TEST(LoopSessionCompact, PicturesKeptAndQuestionsPassedThrough) {
    struct Case {
        std::string name;
        bool compactForm;
        bool thinking;
        bool thinks;
        std::int64_t kept;  // pictures left in the last request, of 7
    };
    // Seven pictures fit exactly within 3 plus the slack of 4, so none is dropped in the plain
    // form. The compact form keeps 1, or 2 when the call really thinks; asking a client that
    // cannot think leaves it at 1.
    const std::vector<Case> cases{
        {"no compact form: within 3 and a slack of 4", false, false, false, 7},
        {"compact", true, false, false, 1},
        {"compact, thinking", true, true, true, 2},
        {"compact, thinking asked, client cannot", true, true, false, 1},
    };
    for (const auto& c : cases) {
        std::vector<Play> plays;
        // Seven calls, each answered with a picture below, and the closing answer make the eight
        // requests checked later. The last of them could carry all seven.
        for (int i = 0; i < 7; ++i) plays.push_back(Play{{toolEvent("c" + std::to_string(i)), done()}});
        auto client = std::make_shared<CompactClient>(plays, c.thinks);
        SessionConfig cfg = config();
        if (c.compactForm) cfg.compact = ToviCore::CompactReply{"compact system", "{}", "computer"};
        ToviCore::ManualClock clock;
        auto session = LoopSession::make(client, cfg, options(), ToviModels::Timing{&clock, &clock});
        EXPECT_EQ(session->usesCompactReplies(), c.compactForm) << c.name;
        // The client says yes in each case, so the session itself says no when it has no compact
        // form.
        EXPECT_EQ(session->answersAboutPictures(), c.compactForm) << c.name;
        session->turn(
            {text("go")}, c.thinking, nullptr,
            [](const ToolCall&) {
                ToolResult r = okResult("look");
                r.image = "jpeg";
                return r;
            },
            nullptr);
        ASSERT_TRUE(settlesIdle(session)) << c.name;
        auto requests = client->requests();
        ASSERT_EQ(requests.size(), 8u) << c.name;
        EXPECT_EQ(LoopSession::imageCount(requests.back().messages, 0), c.kept) << c.name;
        // Asked in each case, even where answersAboutPictures() is false. The session passes the
        // question on and adds the effort from its configuration, which is the "medium" at the
        // end.
        auto answer = session->answerCounted("what?", "pic", "{}", nullptr);
        EXPECT_EQ(answer.text, "what?|pic|{}|medium") << c.name;
        EXPECT_EQ(session->answer("q", "p", "s", nullptr), "q|p|s|medium") << c.name;
    }
}

TEST(LoopSessionCompact, PrewarmSendsTheNextRequestWithoutChangingTheHistory) {
    auto client = std::make_shared<CompactClient>(std::vector<Play>{Play{{LLMEvent::text("Hi."), done()}}});
    ToviCore::ManualClock clock;
    auto session = LoopSession::make(client, config(), options(), ToviModels::Timing{&clock, &clock});
    session->turn({text("first")}, nullptr, echo, nullptr);
    // Still waiting when prewarm() is called. It must show up in the warmed request, ahead of the
    // given input, but not in the history.
    session->steer({text("waiting")});
    auto before = session->messages();
    session->prewarm({text("next")});
    EXPECT_EQ(session->messages(), before);
    ASSERT_EQ(client->warmed.size(), 1u);
    EXPECT_EQ(client->warmed[0].messages,
              (std::vector<LLMMessage>{userMsg({text("first")}), LLMMessage::assistant("Hi."),
                                       userMsg({text("waiting"), text("next")})}));
    EXPECT_FALSE(client->warmed[0].thinking);
    // Same mode and limit as a plain call, so the warmed request has the form the next turn will
    // start from.
    EXPECT_EQ(client->warmed[0].maxOutputTokens, 1000);
    session->close();
    session->prewarm({text("next")});
    // A closed session warms nothing, so the count stays at the one from before close().
    EXPECT_EQ(client->warmed.size(), 1u);
}

namespace {

// Every assistant message with calls is followed by one user message that
// answers exactly those calls, in the same order.
void expectCallsAnswered(const std::vector<LLMMessage>& history, const std::string& trace) {
    for (std::size_t i = 0; i < history.size(); ++i) {
        std::vector<std::string> ids;
        for (const auto& p : history[i].parts)
            if (const auto* c = p.asToolCall()) ids.push_back(c->id);
        if (ids.empty()) continue;
        // A history that ends on an unanswered call fails here, before the next message is read.
        // The ASSERT ends only this helper, not the test that called it.
        ASSERT_LT(i + 1, history.size()) << trace;
        std::vector<std::string> answered;
        for (const auto& p : history[i + 1].parts)
            if (const auto* r = p.asToolResult()) answered.push_back(r->id);
        // Compares whole lists, so a missing, doubled or misplaced answer fails as well.
        EXPECT_EQ(answered, ids) << trace << " at " << i;
    }
}

}  // namespace

// The steer and the interrupt come from threads of their own, so they land at varying points of
// the turn. The checks hold for any timing: calls are answered in order, the input stays first and
// the session can go on.
TEST(LoopSessionRaces, InterruptAndSteerFromOtherThreadsAtEveryPoint) {
    for (int round = 0; round < 40; ++round) {
        std::vector<Play> plays;
        for (int r = 0; r < 4; ++r)
            plays.push_back(Play{{LLMEvent::text("r" + std::to_string(r)), toolEvent("a" + std::to_string(r)),
                                  toolEvent("b" + std::to_string(r)), done()}});
        auto f = std::make_shared<Fixture>(plays);
        std::atomic<int> handled{0};
        std::future<void> steering;
        std::future<void> stopping;
        // Four plays with two calls each give at most eight handler runs, numbered 0 to 7. Values
        // 0 to 7 interrupt at that call, and 8 matches none, so rounds 8, 17, 26 and 35 run
        // without an interrupt.
        const int stopAt = round % 9;
        TurnResult r = f->run({text("go")}, [&](const ToolCall& c) {
            // Numbers the handler runs across all replies; the first one sends the steer and the
            // one matching `stopAt` sends the interrupt.
            int n = handled++;
            if (n == 0) steering = ToviTesting::runShared(f, [](Fixture& s) { s.session->steer({text("more")}); });
            if (n == stopAt) stopping = ToviTesting::runShared(f, [](Fixture& s) { s.session->interrupt(); });
            return okResult(c.id);
        });
        // The handlers may still run on their tool threads after the turn
        // returned; once the session is idle they have set the futures.
        ASSERT_TRUE(settlesIdle(f->session)) << "round " << round;
        if (steering.valid()) {
            ASSERT_TRUE(ToviTesting::settles(steering)) << "round " << round;
        }
        // Has to be over before the next turn starts, or a late interrupt could strike that one.
        if (stopping.valid()) {
            ASSERT_TRUE(ToviTesting::settles(stopping)) << "round " << round;
        }
        std::string trace = "round " + std::to_string(round);
        auto history = f->session->messages();
        expectCallsAnswered(history, trace);
        EXPECT_EQ(history.front(), userMsg({text("go")})) << trace;
        // Four plays and the closing answer; a steer that lands only while
        // that answer streams is answered by one call more.
        EXPECT_LE(r.modelCalls, 6) << trace;
        // The session takes the next turn.
        (void)f->session->takeUnsentSteers();
        // An early interrupt leaves plays over for this turn, so its text differs between rounds.
        // Only the flag is checked: the earlier interrupt must not carry over.
        TurnResult next = f->run({text("again")}, echo);
        EXPECT_FALSE(next.interrupted) << trace;
    }
}

// The token is cancelled before the turn begins, so the turn returns as interrupted with no model
// call and no usage. The script's only play is left over, which is why the next turn answers
// "never".
TEST(LoopSessionTurn, ACallerCancelledBeforeTheTurnStartsNothing) {
    Fixture f({Play{{LLMEvent::text("never"), done()}}});
    auto token = ToviCore::CancelToken::make();
    token->cancel("stopped");
    TurnResult r = f.session->turn({text("go")}, nullptr, echo, token);
    EXPECT_EQ(r, (TurnResult{"", {}, 0, true, false}));
    EXPECT_TRUE(f.client->requests().empty());
    // The input is kept although nothing was sent, just as it is when a turn is interrupted later.
    EXPECT_EQ(f.session->messages(), std::vector<LLMMessage>{userMsg({text("go")})});
    // The session is free for the next turn.
    EXPECT_EQ(f.run({text("again")}, echo).text, "never");
}
