#include "ToviModels/Backends/ScriptedBackend.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <mutex>

#include "ToviCore/Models/ActionStream.h"
#include "ToviCore/Runtime/Clock.h"
#include "ToviModels/Backends/ModelBackends.h"
#include "ToviModels/Anthropic/AnthropicClient.h"
#include "ToviModels/Loop/tests/LoopTestSupport.h"
#include "ToviTesting/LoopbackServer.h"
#include "ToviModels/Transport/tests/SharedRun.h"

using ToviCore::LLMError;
using ToviCore::LLMEvent;
using ToviCore::LLMMessage;
using ToviCore::LLMRequest;
using ToviCore::LLMUsage;
using ToviCore::SessionConfig;
using ToviCore::ToolCall;
using ToviCore::ToolResult;
using ToviCore::TurnResult;
using ToviModels::LoopSession;
using ToviModels::ScriptedBackend;
using ToviModels::ScriptedClient;
using ToviModels::SelfTestResult;
using ToviModels::Timing;
using ToviTesting::assistantMsg;
using ToviTesting::call;
using ToviTesting::okResult;
using ToviTesting::result;
using ToviTesting::text;
using ToviTesting::userMsg;
using Kind = LLMError::Kind;
using Step = ScriptedBackend::Step;

namespace {

struct Played {
    std::vector<LLMEvent> events;
    std::optional<LLMError> error;
};

Played play(ScriptedClient& client, const std::shared_ptr<ToviCore::CancelToken>& cancel = nullptr) {
    Played out;
    try {
        client.stream(
            LLMRequest(), [&](const LLMEvent& e) { out.events.push_back(e); }, cancel);
    } catch (const LLMError& e) {
        out.error = e;
    }
    return out;
}

const LLMEvent kDone = LLMEvent::done(LLMUsage{100, 10, 0});

SessionConfig config() {
    return SessionConfig("sys", {ToviCore::ToolSpec{"computer", "acts", "{}"}}, ToviCore::ReasoningEffort::medium, 1000,
                         3, std::nullopt, 8000);
}

}  // namespace

TEST(ScriptedClientPlay, StepsBecomeStreams) {
    ToolCall x{"x1", "computer", R"({"a":1})", nullptr};
    ToolCall y{"y1", "other", "{}", nullptr};
    struct Case {
        std::string name;
        std::vector<Step> steps;
        std::size_t request;  // which request to look at, from 1
        Played expected;
    };
    const std::vector<Case> cases{
        {"no steps", {}, 1, {{LLMEvent::text("Done."), kDone}, std::nullopt}},
        {"used up", {Step::text("hi")}, 2, {{LLMEvent::text("Done."), kDone}, std::nullopt}},
        {"text at single spaces",
         {Step::text("a  b")},
         1,
         {{LLMEvent::text("a"), LLMEvent::text(" "), LLMEvent::text(" b"), kDone}, std::nullopt}},
        {"third tool step",
         {Step::tool("t", "{}"), Step::tool("t", "{}"), Step::tool("t", R"({"k":2})")},
         3,
         {{LLMEvent::toolCall(ToolCall{"call_3_0", "t", R"({"k":2})", nullptr}), kDone}, std::nullopt}},
        {"whole calls",
         {Step::tools({x, y})},
         1,
         {{LLMEvent::toolCall(x), LLMEvent::toolCall(y), kDone}, std::nullopt}},
        {"failure", {Step::fail(LLMError(Kind::server, "Broken."))}, 1, {{}, LLMError(Kind::server, "Broken.")}},
    };
    for (const auto& c : cases) {
        ScriptedClient client(c.steps);
        Played last;
        for (std::size_t i = 0; i < c.request; ++i) last = play(client);
        EXPECT_EQ(last.events, c.expected.events) << c.name;
        EXPECT_EQ(last.error, c.expected.error) << c.name;
        EXPECT_EQ(client.requests().size(), c.request) << c.name;
    }
}

// A client on a manual clock, shared with the thread that plays it.
struct Paced {
    Paced(std::vector<Step> steps, double latency, double chunkDelay)
        : client(std::move(steps), latency, chunkDelay, "S", false, Timing{&clock, &clock}) {}
    ToviCore::ManualClock clock;
    ScriptedClient client;
    std::mutex lock;
    std::vector<std::string> seen;
};

TEST(ScriptedClientPlay, LatencyChunkDelayAndStopping) {
    {
        auto paced = std::make_shared<Paced>(std::vector<Step>{Step::fail(LLMError(Kind::network, "Gone."))}, 2.0, 0);
        auto running = ToviTesting::runShared(paced, [](Paced& p) { return play(p.client); });
        ASSERT_TRUE(paced->clock.waitForSleepers(1));
        paced->clock.advance(1.999);
        EXPECT_EQ(running.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
        paced->clock.advance(0.001);
        ASSERT_TRUE(ToviTesting::settles(running));
        Played out = running.get();
        EXPECT_TRUE(out.events.empty());
        EXPECT_EQ(out.error, LLMError(Kind::network, "Gone."));
    }
    {
        auto paced = std::make_shared<Paced>(std::vector<Step>{Step::text("one two")}, 0, 0.5);
        auto running = ToviTesting::runShared(paced, [](Paced& p) {
            p.client.stream(
                LLMRequest(),
                [&](const LLMEvent& e) {
                    std::lock_guard<std::mutex> guard(p.lock);
                    if (auto* t = e.asText()) p.seen.push_back(t->text);
                },
                nullptr);
        });
        ASSERT_TRUE(paced->clock.waitForSleepers(1));
        {
            std::lock_guard<std::mutex> guard(paced->lock);
            EXPECT_EQ(paced->seen, std::vector<std::string>{"one"});
        }
        paced->clock.advance(0.5);
        ASSERT_TRUE(ToviTesting::settles(running));
        running.get();
        EXPECT_EQ(paced->seen, (std::vector<std::string>{"one", " two"}));
    }
    {
        auto paced = std::make_shared<Paced>(std::vector<Step>{Step::text("never")}, 5.0, 0);
        auto token = ToviCore::CancelToken::make();
        auto running = ToviTesting::runShared(paced, [token](Paced& p) { return play(p.client, token); });
        ASSERT_TRUE(paced->clock.waitForSleepers(1));
        token->cancel("stopped");
        ASSERT_TRUE(ToviTesting::settles(running));
        Played out = running.get();
        EXPECT_TRUE(out.events.empty());
        EXPECT_EQ(out.error, LLMError(Kind::cancelled, "Stopped."));
    }
}

TEST(ScriptedClientPlay, PicturesThinkingAndLabel) {
    ScriptedClient thinking({}, 0, 0, "Demo model", true);
    ScriptedClient plain({});
    EXPECT_TRUE(thinking.supportsThinking());
    EXPECT_FALSE(plain.supportsThinking());
    EXPECT_EQ(thinking.label(), "Demo model");
    EXPECT_FALSE(plain.answersAboutPictures());
    EXPECT_FALSE(plain.usesCompactReplies(LLMRequest()));
    for (bool counted : {false, true}) {
        try {
            if (counted)
                plain.answerCounted("q", "jpeg", "{}", ToviCore::ReasoningEffort::low, nullptr);
            else
                plain.answer("q", "jpeg", "{}", ToviCore::ReasoningEffort::low, nullptr);
            ADD_FAILURE() << "answered";
        } catch (const LLMError& e) {
            EXPECT_EQ(e, LLMError(Kind::badReply, "This model cannot be asked about a picture."));
        }
    }
    ScriptedBackend backend({}, 0, 0, "Demo model");
    EXPECT_EQ(backend.label(), "Demo model");
    auto session = backend.makeSession(config(), nullptr);
    EXPECT_EQ(session->label(), "Demo model");
    auto loop = std::dynamic_pointer_cast<LoopSession>(session);
    ASSERT_TRUE(loop);
    LoopSession::Options expected = ToviModels::ModelBackends::sessionOptions();
    expected.retryDelay = 0.005;
    EXPECT_EQ(loop->options(), expected) << "the hosted limits, with a 5 ms retry delay";
}

// A whole conversation on the scripted model: calls in stream order,
// results in call order, steering, a transient retry, a cut-off retry,
// interruption and the model-call limit, all on a manual clock.
TEST(ScriptedBackendLoop, AWholeToolConversation) {
    // Shared with the thread that runs the first turn.
    struct Conversation {
        ToviCore::ManualClock clock;
        std::shared_ptr<ScriptedBackend> backend;
        std::shared_ptr<LoopSession> session;
        std::vector<std::string> order;
        ToolResult handle(const ToolCall& c) {
            order.push_back(c.id);
            if (c.id == "a") session->steer({text("and save it")});
            return okResult("did " + c.id);
        }
    };
    auto talk = std::make_shared<Conversation>();
    auto& clock = talk->clock;
    auto& backend = talk->backend;
    auto& session = talk->session;
    auto& order = talk->order;
    ToolCall a{"a", "computer", R"({"actions":["click"]})", nullptr};
    ToolCall b{"b", "computer", R"({"actions":["type"]})", nullptr};
    backend = std::make_shared<ScriptedBackend>(
        std::vector<Step>{// first turn
                          Step::tools({a, b}), Step::fail(LLMError(Kind::rateLimited, "Busy.")),
                          Step::tool("computer", "{}"), Step::text("All done."),
                          // second turn, thinking
                          Step::fail(LLMError::cutOff()), Step::text("Short answer."),
                          // third turn, interrupted
                          Step::tool("computer", "{}"),
                          // a session with a limit of two model calls
                          Step::tool("computer", "{}"), Step::tool("computer", "{}")},
        0, 0, "Demo model", true, Timing{&clock, &clock});
    session = std::dynamic_pointer_cast<LoopSession>(backend->makeSession(config(), nullptr));

    auto handler = [&](const ToolCall& c) { return talk->handle(c); };
    auto first = ToviTesting::runShared(talk, [](Conversation& t) {
        return t.session->turn(
            {text("Write a note.")}, nullptr, [&](const ToolCall& c) { return t.handle(c); }, nullptr);
    });
    ASSERT_TRUE(clock.waitForSleepers(1));  // the retry delay
    clock.advance(0.005);
    ASSERT_TRUE(ToviTesting::settles(first));
    EXPECT_EQ(first.get(), (TurnResult{"All done.", {300, 30, 0}, 3, false, false}));
    EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "call_3_0"}));

    auto requests = backend->requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[1].messages,
              (std::vector<LLMMessage>{
                  userMsg({text("Write a note.")}),
                  assistantMsg({call("a", "computer", a.arguments), call("b", "computer", b.arguments)}),
                  userMsg({result("a", "did a"), result("b", "did b")}), userMsg({text("and save it")})}));
    EXPECT_EQ(requests[2].messages, requests[1].messages);  // the retry resends the same request

    TurnResult second = session->turn({text("Briefly?")}, true, nullptr, handler, nullptr);
    EXPECT_EQ(second.text, "Short answer.");
    requests = backend->requests();
    ASSERT_EQ(requests.size(), 6u);
    EXPECT_TRUE(requests[4].thinking);
    EXPECT_FALSE(requests[5].thinking);

    TurnResult third = session->turn(
        {text("Keep going.")}, nullptr,
        [&](const ToolCall&) {
            session->interrupt();
            return okResult("late");
        },
        nullptr);
    EXPECT_TRUE(third.interrupted);
    ASSERT_TRUE(ToviTesting::settlesIdle(session));
    EXPECT_EQ(session->messages().back(), userMsg({result("call_7_0", "Not finished: interrupted by the user.")}));

    auto limited =
        LoopSession::make(backend->client, config(), {2, 120000, 0.005, 4, 3, 16, 8, 40, 20}, Timing{&clock, &clock});
    TurnResult capped = limited->turn({text("Loop.")}, nullptr, handler, nullptr);
    EXPECT_EQ(capped, (TurnResult{"I stopped after too many steps.", {200, 20, 0}, 2, false, true}));
    EXPECT_EQ(limited->messages().back(), LLMMessage::assistant("I stopped after too many steps."));
    EXPECT_TRUE(ToviTesting::settlesIdle(limited));
}

namespace {

SessionConfig compactConfig() {
    return SessionConfig("sys", {ToviCore::ToolSpec{"computer", "acts", "{}"}}, ToviCore::ReasoningEffort::medium, 1000,
                         3, ToviCore::CompactReply{"one object", R"({"type":"object"})", "computer"}, 8000);
}

}  // namespace

// The forms a test may turn on: the one-object reply, questions about pictures.
TEST(ScriptedForms, TheOneObjectFormAndPictureQuestionsOnlyWhereTurnedOn) {
    struct Case {
        const char* name;
        ToviModels::ScriptedForms forms;
        bool compactConfig;
        bool compact;
        bool pictures;
    };
    const Case cases[] = {
        {"the demo model", {}, true, false, false},
        {"the one-object form", {.compact = true}, true, true, false},
        {"that form, on a session that does not offer it", {.compact = true}, false, false, false},
        {"pictures without the one-object form", {.pictures = true}, true, false, false},
        {"both", {.compact = true, .pictures = true}, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedBackend backend({});
        backend.setForms(c.forms);
        auto session = backend.makeSession(c.compactConfig ? compactConfig() : config(), nullptr);
        EXPECT_EQ(session->usesCompactReplies(), c.compact);
        EXPECT_EQ(session->answersAboutPictures(), c.pictures);
    }
}

TEST(ScriptedForms, PictureAnswersArePlayedInOrderAndEachQuestionIsKept) {
    ScriptedClient client({});
    client.setForms({.pictures = true,
                     .answers = {ToviModels::PictureStep::answer(R"({"x":1,"y":2})", LLMUsage{30, 3, 1}),
                                 ToviModels::PictureStep::fail(LLMError(Kind::network, "Gone.")),
                                 ToviModels::PictureStep::answer("second", std::nullopt)}});
    auto ask = [&](const std::string& q) -> std::variant<ToviCore::PictureAnswer, LLMError> {
        try {
            return client.answerCounted(q, "JPEG-" + q, "{}", ToviCore::ReasoningEffort::low, nullptr);
        } catch (const LLMError& e) {
            return e;
        }
    };
    using Answer = std::variant<ToviCore::PictureAnswer, LLMError>;
    EXPECT_EQ(ask("a"), (Answer{ToviCore::PictureAnswer{R"({"x":1,"y":2})", LLMUsage{30, 3, 1}}}));
    EXPECT_EQ(ask("b"), (Answer{LLMError(Kind::network, "Gone.")}));
    EXPECT_EQ(client.answer("c", "JPEG-c", "{}", ToviCore::ReasoningEffort::low, nullptr), "second");
    EXPECT_EQ(ask("d"), (Answer{LLMError(Kind::badReply, "The script has no answer left for a picture question.")}));
    const auto asked = client.pictureQuestions();
    ASSERT_EQ(asked.size(), 4u);
    EXPECT_EQ(asked[1], (ToviModels::PictureQuestion{"b", "JPEG-b", "{}"}));
    EXPECT_TRUE(client.requests().empty()) << "picture questions are not turns";
}

TEST(ScriptedForms, AStreamedReplyHandsOverItsActionsOneByOne) {
    auto paced = std::make_shared<Paced>(
        std::vector<Step>{Step::streamed({R"({"do":"click","id":3})", R"({"do":"wait","ms":100})"},
                                         R"({"actions":[{"do":"click","id":3},{"do":"wait","ms":100}]})")},
        0, 0.5);
    LLMRequest request;
    request.compact = ToviCore::CompactReply{"one object", "{}", "computer_reply"};
    std::shared_ptr<ToviCore::ActionStream> stream;
    std::mutex lock;
    auto running = ToviTesting::runShared(paced, [&](Paced& p) {
        p.client.stream(
            request,
            [&](const LLMEvent& e) {
                if (const auto* c = e.asToolCall()) {
                    std::lock_guard<std::mutex> guard(lock);
                    EXPECT_EQ(c->id, "call_1_0");
                    EXPECT_EQ(c->name, "computer_reply");
                    EXPECT_EQ(c->arguments, "");
                    stream = c->stream;
                }
            },
            nullptr);
    });
    ASSERT_TRUE(paced->clock.waitForSleepers(1));
    std::shared_ptr<ToviCore::ActionStream> got;
    ASSERT_TRUE(ToviTesting::eventually([&] {
        std::lock_guard<std::mutex> guard(lock);
        got = stream;
        return got != nullptr;
    }));
    EXPECT_EQ(got->actions(), std::vector<std::string>{R"({"do":"click","id":3})"}) << "the second waits its chunk";
    EXPECT_FALSE(got->isEnded());
    paced->clock.advance(0.5);
    ASSERT_TRUE(ToviTesting::settles(running));
    EXPECT_EQ(got->next().asAction()->json, R"({"do":"click","id":3})");
    EXPECT_EQ(got->next().asAction()->json, R"({"do":"wait","ms":100})");
    EXPECT_TRUE(got->next().isEnd());
    EXPECT_EQ(got->argumentsJSON(), R"({"actions":[{"do":"click","id":3},{"do":"wait","ms":100}]})");
    EXPECT_EQ(got->usage(), (LLMUsage{100, 10, 0}));
}

TEST(ScriptedClientPlay, APreparedReplyIsFilledInFromTheRequestItAnswers) {
    ScriptedClient client({Step::tool("computer", R"({"id":"?"})"), Step::text("as written")});
    client.setPrepare([](Step& reply, const LLMRequest& request) {
        if (auto* tool = std::get_if<Step::Tool>(&reply.value))
            tool->arguments = R"({"id":")" + std::to_string(request.messages.size()) + "\"}";
    });
    LLMRequest asked;
    asked.messages = {LLMMessage::user("a"), LLMMessage::assistant("b"), LLMMessage::user("c")};
    std::vector<LLMEvent> events;
    client.stream(
        asked, [&](const LLMEvent& e) { events.push_back(e); }, nullptr);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0], LLMEvent::toolCall(ToolCall{"call_1_0", "computer", R"({"id":"3"})", nullptr}));
    // A reply the hook leaves alone plays as scripted.
    EXPECT_EQ(play(client).events, (std::vector<LLMEvent>{LLMEvent::text("as"), LLMEvent::text(" written"), kDone}));
}
