/*
 * Pins what the client and session interfaces do when a subclass overrides only the required
 * members, and how answerCounted builds on a subclass's own answer. The bare fakes show the
 * defaults: features report false, optional calls do nothing that throws, and picture questions
 * fail with one fixed error. The picture fakes derive from them and override answer, so the
 * inherited answerCounted has something to wrap.
 */
#include <gtest/gtest.h>

#include "ToviCore/Models/ModelProtocols.h"

using namespace ToviCore;

namespace {

// Compared in full through LLMError equality, so the default's wording has to match it exactly.
const char* const unsupported = "This model cannot be asked about a picture.";

// Implements only what has no default.
class BareClient : public LLMClient {
public:
    std::string label() const override { return "bare"; }
    // Delivers both events before returning, which is why the test can compare the collected list
    // right after the call.
    void stream(const LLMRequest&, const EventHandler& onEvent, const std::shared_ptr<CancelToken>&) override {
        onEvent(LLMEvent::text("hi"));
        onEvent(LLMEvent::done({1, 2, 0}));
    }
};

class BareSession : public ModelSession {
public:
    // Counts the turns that arrive at the overload below, which shows whether the longer overload
    // forwards to it.
    int plainTurns = 0;
    std::string label() const override { return "bare session"; }
    TurnResult turn(const std::vector<LLMPart>& input, const EventHandler& onEvent, const ToolHandler& onToolCall,
                    const std::shared_ptr<CancelToken>&) override {
        ++plainTurns;
        onEvent(SessionEvent::requestSent());
        ToolResult result = onToolCall(ToolCall{"t1", "computer", "{}", nullptr});
        // The text joins the tool handler's reply with the number of input parts, so one string
        // proves that both were passed through.
        return TurnResult{result.text + ":" + std::to_string(input.size()), {}, 1, false, false};
    }
    void steer(const std::vector<LLMPart>&) override {}
    std::vector<std::vector<LLMPart>> takeUnsentSteers() override { return {}; }
    void interrupt() override {}
    void close() override {}
};

// Answers about pictures without counting tokens.
class PictureSession : public BareSession {
public:
    bool answersAboutPictures() const override { return true; }
    std::string answer(const std::string& question, const std::string&, const std::string&,
                       const std::shared_ptr<CancelToken>&) override {
        // The question text selects the throwing path, so one fake serves both outcomes.
        if (question == "fail") throw LLMError(LLMError::Kind::network, "The network is down.");
        return "{\"x\":1,\"y\":2}";
    }
};

// Answers about pictures without counting tokens; echoes the effort asked for.
class PictureClient : public BareClient {
public:
    bool answersAboutPictures() const override { return true; }
    std::string answer(const std::string& question, const std::string&, const std::string&, ReasoningEffort effort,
                       const std::shared_ptr<CancelToken>&) override {
        if (question == "fail") throw LLMError(LLMError::Kind::rateLimited, "Too many requests.", 429);
        // Returning the effort lets the test see that answerCounted passed it on.
        return rawValue(effort);
    }
};

// Takes a closure so that the call throws inside the try block. An LLMError must match in kind,
// message and absent status; an exception of another type escapes to the test framework.
void expectUnsupported(const std::function<void()>& call) {
    try {
        call();
        ADD_FAILURE() << "no error";
    } catch (const LLMError& error) {
        EXPECT_EQ(error, LLMError(LLMError::Kind::badReply, unsupported));
    }
}

}  // namespace

TEST(ModelProtocolsDefaults, ClientWithOnlyRequiredMembers) {
    BareClient client;
    const LLMRequest request;
    EXPECT_FALSE(client.answersAboutPictures());
    EXPECT_FALSE(client.supportsThinking());
    EXPECT_FALSE(client.usesCompactReplies(request));
    // These two have nothing to report; the test asks only that they can be called without an
    // override.
    client.warm();
    client.prewarm(request);
    expectUnsupported([&] { client.answer("q", "jpeg", "{}", ReasoningEffort::low, nullptr); });
    expectUnsupported([&] { client.answerCounted("q", "jpeg", "{}", ReasoningEffort::low, nullptr); });

    std::vector<LLMEvent> events;
    client.stream(
        request, [&](const LLMEvent& e) { events.push_back(e); }, nullptr);
    EXPECT_EQ(events, (std::vector<LLMEvent>{LLMEvent::text("hi"), LLMEvent::done({1, 2, 0})}));
}

TEST(ModelProtocolsDefaults, SessionWithOnlyRequiredMembers) {
    BareSession session;
    EXPECT_FALSE(session.usesCompactReplies());
    EXPECT_FALSE(session.answersAboutPictures());
    session.prewarm({LLMPart::text("x")});
    session.discardLastTurn();
    expectUnsupported([&] { session.answer("q", "jpeg", "{}", nullptr); });
    expectUnsupported([&] { session.answerCounted("q", "jpeg", "{}", nullptr); });

    std::vector<SessionEvent> events;
    // The turn declared in BareSession hides the other overload of that name, so the one with the
    // extra bool can be reached only through the base type.
    ModelSession& base = session;
    auto result = base.turn(
        {LLMPart::text("a"), LLMPart::text("b")}, true, [&](const SessionEvent& e) { events.push_back(e); },
        [](const ToolCall& call) { return ToolResult{.ok = true, .text = call.id}; }, nullptr);
    EXPECT_EQ(session.plainTurns, 1);
    // "t1" is the call id echoed by the handler and 2 is the number of input parts.
    EXPECT_EQ(result.text, "t1:2");
    EXPECT_EQ(events, std::vector<SessionEvent>{SessionEvent::requestSent()});
}

TEST(ModelProtocolsDefaults, ClientCountedAnswerWrapsOwnAnswer) {
    PictureClient client;
    // The count is absent because the text came from answer(), which returns only a string.
    EXPECT_EQ(client.answerCounted("where", "jpeg", "{}", ReasoningEffort::high, nullptr),
              (PictureAnswer{"high", std::nullopt}));
    try {
        client.answerCounted("fail", "jpeg", "{}", ReasoningEffort::low, nullptr);
        ADD_FAILURE() << "no error";
    } catch (const LLMError& error) {
        // The error passes through the wrapper unchanged, including its status of 429.
        EXPECT_EQ(error, LLMError(LLMError::Kind::rateLimited, "Too many requests.", 429));
    }
}

TEST(ModelProtocolsDefaults, CountedAnswerWrapsOwnAnswer) {
    PictureSession session;
    EXPECT_EQ(session.answerCounted("where", "jpeg", "{}", nullptr),
              (PictureAnswer{"{\"x\":1,\"y\":2}", std::nullopt}));
    try {
        // The session's wrapper also lets the error from answer() through.
        session.answerCounted("fail", "jpeg", "{}", nullptr);
        ADD_FAILURE() << "no error";
    } catch (const LLMError& error) {
        EXPECT_EQ(error.kind, LLMError::Kind::network);
        EXPECT_EQ(error.message, "The network is down.");
    }
}
