/*
 * Drives the client against local servers that play scripted answers, and checks both what it
 * hands back and what it sent. The usual path is a list of replies, a Scripted server, a client
 * set up through localConfig and one stream collected into an Outcome. The events and the error
 * are then compared along with the recorded requests, where a fallback shows as a further request
 * in another form. Tests that need overlap hold a connection open, run the client on another
 * thread and wait for the request to reach the server before they act. What the client remembers
 * shows in its flags and in later requests.
 */
#include "ToviModels/OpenAI/OpenAICompatibleClient.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <thread>

#include "ToviCore/Runtime/CancelToken.h"
#include "ToviCore/Runtime/Clock.h"
#include "ToviTesting/LoopbackServer.h"
#include "ToviTesting/NodeReference.h"
#include "ToviModels/Transport/tests/SharedRun.h"
#include "ToviTesting/TlsLoopbackServer.h"
#include "ToviPlatform/System/Log.h"
#include "ToviTesting/BoundedWaits.h"

using ToviCore::CompactReply;
using ToviCore::LLMError;
using ToviCore::LLMEvent;
using ToviCore::LLMMessage;
using ToviCore::LLMPart;
using ToviCore::LLMRequest;
using ToviCore::LLMRole;
using ToviCore::LLMUsage;
using ToviCore::ReasoningEffort;
using ToviCore::ToolSpec;
using ToviModels::JSON;
using ToviModels::OpenAICompatibleClient;
using ToviModels::OpenAICompatibleConfig;
using ToviTesting::LoopbackConnection;
using ToviTesting::LoopbackServer;
using ToviTesting::RecordedRequest;
using Field = OpenAICompatibleConfig::MaxTokensField;
using Kind = LLMError::Kind;

namespace {

// Looked for in sent headers, error sentences and log lines, so it has to be a text that would not
// turn up there by chance.
const std::string kKey = "sk-test-openai-0123456789";
// Serves both as the tool's parameters and as the schema of the compact reply. WarmAndPrewarm
// looks for this very text in a sent body, so a change to its spacing or key order has to be made
// there as well.
const std::string kSchema = R"({"type":"object","properties":{"actions":{"type":"array"}}})";

// Frames each entry as one server-sent event, which the blank line ends. An entry must not hold a
// raw line break, since that would end its data line early; in JSON strings line breaks are
// escaped, so JSON text on one line is fine.
std::string sse(const std::vector<std::string>& data, bool doneMarker = true) {
    std::string out;
    for (const auto& d : data) out += "data: " + d + "\n\n";
    if (doneMarker) out += "data: [DONE]\n\n";
    return out;
}
// The text goes through JSON so that quotes and line breaks in it are escaped; a reply that itself
// contains JSON would otherwise break the chunk. With an empty `finish` the reason is left out,
// and the choice stays open for a later chunk.
std::string contentChunk(const std::string& text, const std::string& finish = "") {
    std::string c = R"({"choices":[{"index":0,"delta":{"content":)" + JSON(text).text() + "}";
    if (!finish.empty()) c += R"(,"finish_reason":")" + finish + "\"";
    return c + "}]}";
}
std::string finishChunk(const std::string& reason) {
    return R"({"choices":[{"index":0,"delta":{},"finish_reason":")" + reason + R"("}]})";
}

// One scripted answer of the server.
using Reply = std::function<void(LoopbackConnection&)>;
Reply stream(const std::vector<std::string>& data) {
    // The body is built once and captured by value, because the reply runs later on the server,
    // when `data` may already be gone.
    return [body = sse(data)](LoopbackConnection& c) {
        c.beginChunked(200);
        // Pieces of 29 bytes take no notice of line or event borders, so the client has to join
        // them again. A body of 100 bytes goes out as 29, 29, 29 and 13.
        for (std::size_t at = 0; at < body.size(); at += 29) c.chunk(body.substr(at, 29));
        c.end();
    };
}
Reply text(const std::string& words) { return stream({contentChunk(words), finishChunk("stop")}); }
// Answers with an error object whose message matters as much as the status: in the ladder below, a
// 400 that names tools leads somewhere else than a 400 that speaks of an unsupported value.
Reply refuse(int status, const std::string& message) {
    return [status, body = JSON::object({{"error", JSON::object({{"message", message}})}}).text()](
               LoopbackConnection& c) { c.reply(status, body); };
}
Reply whole(int status, const std::string& body) {
    return [status, body](LoopbackConnection& c) { c.reply(status, body); };
}

// A server that answers its requests from a script, in order; requests
// beyond the script get a 500.
struct Scripted {
    // Declared before the server because members are built in this order and destroyed in reverse.
    // The handler reads the script, so the script must exist before the first request and outlast
    // the server.
    std::vector<Reply> replies;
    LoopbackServer server;
    // The handler captures `this`, so the object has to stay where it was built; the tests keep it
    // as a local variable. Replies are picked by the request's own index, counted from 0, so the
    // script needs no counter of its own.
    explicit Scripted(std::vector<Reply> r)
        : replies(std::move(r)), server([this](const RecordedRequest& request, LoopbackConnection& c) {
              if (request.index < replies.size())
                  replies[request.index](c);
              else
                  c.reply(500, R"({"error":{"message":"unscripted"}})");
          }) {}
    std::string base() const { return server.base() + "/v1"; }
    // A body that does not parse, such as the empty one of a GET, becomes a default JSON value
    // instead of being dropped, so positions here still match positions in the list of requests.
    std::vector<JSON> bodies() const {
        std::vector<JSON> out;
        for (const auto& r : server.requests()) out.push_back(JSON::parse(r.body).value_or(JSON()));
        return out;
    }
};

// The common starting point, which tests change where they need to. Detection and compact replies
// are on, so a refusal can lead to a fallback. Sending the effort and prewarming are left at their
// defaults; tests that need them turn them on, and without that the forms in the ladder end in
// "-".
OpenAICompatibleConfig localConfig(const std::string& base) {
    return {.baseURL = base,
            .apiKey = kKey,
            .model = "m-1",
            .providerName = "Test",
            .autoDetectToolSupport = true,
            .maxTokensField = Field::maxTokens,
            .requestTimeout = 20,
            .compactReplies = true,
            .locates = true};
}

LLMRequest toolRequest() {
    LLMRequest r;
    r.system = "Drive.";
    r.messages = {LLMMessage::user("Open Notes.")};
    r.tools = {ToolSpec{"computer", "Acts.", kSchema}};
    r.maxOutputTokens = 256;
    // This is the base effort of the ladder. It shows up in a body as "low" where the
    // configuration sends efforts and thinking does not raise it.
    r.effort = ReasoningEffort::low;
    return r;
}
// Keeps the tool next to the compact form, so the same request can still go out as a tool call
// when the compact form is refused. The last value names the tool under which the actions of a
// compact reply are reported.
LLMRequest compactRequest() {
    LLMRequest r = toolRequest();
    r.compact = CompactReply{"Answer with one object.", kSchema, "computer"};
    return r;
}

// Events and error can both be filled: what was delivered before a failure stays here beside the
// error.
struct Outcome {
    std::vector<LLMEvent> events;
    std::optional<LLMError> error;
    std::string text() const {
        std::string t;
        for (const auto& e : events)
            if (auto* x = e.asText()) t += x->text;
        return t;
    }
    // Writes a call as its name, a space and its arguments. The call of a compact reply comes out
    // as "computer " with nothing behind the space, because its actions travel in the call's
    // action stream and not in its arguments.
    std::vector<std::string> calls() const {
        std::vector<std::string> names;
        for (const auto& e : events)
            if (auto* c = e.asToolCall()) names.push_back(c->name + " " + c->arguments);
        return names;
    }
};

// `seen` is told of each event as it arrives.
Outcome run(OpenAICompatibleClient& client, const LLMRequest& request,
            const std::shared_ptr<ToviCore::CancelToken>& cancel = nullptr, const std::function<void()>& seen = {}) {
    return ToviTesting::collectStream<Outcome>(client, request, cancel, seen);
}

// What form a sent body took.
std::string form(const JSON& body) {
    // The order of the checks decides. A body with response_format counts as compact whatever else
    // it holds, and native tools come next. Text-tool mode has no field of its own, so it is
    // recognised by the "# Tools" heading in the first message; each lookup on the way there may
    // give null, and the result is then "plain".
    const JSON* format = body["response_format"];
    if (format) return "compact";
    if (body["tools"]) return "tools";
    const JSON* messages = body["messages"];
    const JSON* system = messages ? (*messages)[0] : nullptr;
    const JSON* content = system ? (*system)["content"] : nullptr;
    if (content && content->stringValue() && content->stringValue()->find("# Tools") != std::string::npos)
        return "text-tools";
    return "plain";
}
// A body without an effort gives "-", so that a missing field can be written down in the expected
// forms like any other value.
std::string effort(const JSON& body) {
    const JSON* e = body["reasoning_effort"];
    return e && e->stringValue() ? *e->stringValue() : "-";
}

// Redirects the log for as long as it lives. The sink captures `this`, so the destructor has to
// clear it, or a later log line would write into a dead object. The lock covers records that
// arrive from another thread.
struct LogCapture {
    std::vector<std::string> lines;
    std::mutex lock;
    LogCapture() {
        ToviPlatform::setLogSinkForTesting([this](const ToviPlatform::LogRecord& r) {
            std::lock_guard<std::mutex> guard(lock);
            lines.push_back(r.message);
        });
    }
    ~LogCapture() { ToviPlatform::setLogSinkForTesting({}); }
    // Keeps the lines that begin with the prefix, since rfind with position 0 can match nowhere
    // else. Other log output therefore cannot upset the exact comparison at the end of the ladder.
    std::vector<std::string> lanternfly() {
        std::lock_guard<std::mutex> guard(lock);
        std::vector<std::string> out;
        for (const auto& l : lines)
            if (l.rfind("Lanternfly: ", 0) == 0) out.push_back(l);
        return out;
    }
};

// Compared as a whole line, so each word has to match what the client logs, including the provider
// name "Test" that localConfig sets.
const std::string compactLog =
    "Lanternfly: Test could not be held to the short reply schema; using tool calls from now on.";
const std::string thinkingLog =
    "Lanternfly: Test refused a request at the thinking effort; thinking requests go at the base effort from now on.";

}  // namespace

// The fallback ladder: what goes out, in which form, what the stream ends
// with and what the client remembers afterwards. A second stream of the
// same request shows what later requests do.
TEST(OpenAIClientStream, FallbackLadder) {
    // What the client has learned for later requests. The cases fill it by position, so {false,
    // true, false} says that compact replies were given up while native tools and the thinking
    // effort stay in use.
    struct Flags {
        bool toolsOff = false, compactOff = false, thinkingRefused = false;
        bool operator==(const Flags&) const = default;
    };
    // A field that a case leaves out is still an expectation: no text, no calls, no flag set, no
    // log line. `error` chooses between two sets of checks, and when it is set, text and calls are
    // not compared. `configure` changes the configuration from localConfig before the client is
    // built.
    struct Case {
        const char* name;
        std::function<void(OpenAICompatibleConfig&)> configure;
        LLMRequest request;
        std::vector<Reply> replies;
        std::vector<std::string> forms;  // form and effort of every request of the first stream
        std::string text;
        std::vector<std::string> calls;
        std::optional<Kind> error;
        std::string errorHas;
        Flags flags;
        std::vector<std::string> logs;
        std::string laterForm;  // form of the next stream's request
    };
    auto none = [](OpenAICompatibleConfig&) {};
    // The thinking effort has to differ from the request's low effort, because only then is there
    // another effort to retry with. A request that asks for thinking first goes out as "high" and,
    // after a refusal, as "low".
    auto thinking = [](OpenAICompatibleConfig& c) {
        c.thinkingEffort = "high";
        c.sendReasoningEffort = true;
    };
    LLMRequest thinkingCompact = compactRequest();
    thinkingCompact.thinking = true;
    LLMRequest thinkingTools = toolRequest();
    thinkingTools.thinking = true;
    // The same words give different visible text in two cases. On the native path the whole text
    // is shown and the call is added to it; in text-tool mode showing stops at the fence, which
    // leaves "Looking.\n".
    const std::string fenced = "Looking.\n```json\n{\"tool\":\"computer\",\"arguments\":{\"actions\":[]}}\n```";
    // A finished compact reply without actions. Read as such it gives the text "Hi." and a tool
    // call; it also answers the second stream of each case.
    const std::string compactReply = R"({"note":"","actions":[],"next":"done","reply":"Hi."})";

    const Case cases[] = {
        {.name = "compact refused for its schema: one log line, tool call in the same stream",
         .configure = none,
         .request = compactRequest(),
         .replies = {refuse(400, "Unknown parameter: response_format"), text("Done.")},
         .forms = {"compact -", "tools -"},
         .text = "Done.",
         .flags = {false, true, false},
         .logs = {compactLog},
         .laterForm = "tools -"},
        {.name = "compact refused with 422 without schema words, tool call works",
         .configure = none,
         .request = compactRequest(),
         .replies = {refuse(422, "bad request"), text("Done.")},
         .forms = {"compact -", "tools -"},
         .text = "Done.",
         .flags = {false, true, false},
         .logs = {compactLog},
         .laterForm = "tools -"},
        {.name = "compact refused with 422, tool call fails too: the 422 is reported",
         .configure = none,
         .request = compactRequest(),
         .replies = {refuse(422, "first refusal"), refuse(500, "second failure")},
         .forms = {"compact -", "tools -"},
         .error = Kind::badReply,
         .errorHas = "first refusal",
         .laterForm = "compact -"},
        {.name = "compact reply that is plain prose: tool call follows",
         .configure = none,
         .request = compactRequest(),
         .replies = {text("I cannot write JSON."), text("Done.")},
         .forms = {"compact -", "tools -"},
         .text = "Done.",
         .flags = {false, true, false},
         .logs = {compactLog},
         .laterForm = "tools -"},
        {.name = "compact reply cut off by the output limit is a cut-off and changes nothing",
         .configure = none,
         .request = compactRequest(),
         .replies = {stream({contentChunk(R"({"note":"long thou)"), finishChunk("length")})},
         .forms = {"compact -"},
         .error = LLMError::cutOff().kind,
         .errorHas = LLMError::cutOff().message,
         .laterForm = "compact -"},
        {.name = "compact reply that works",
         .configure = none,
         .request = compactRequest(),
         .replies = {stream({contentChunk(compactReply), finishChunk("stop")})},
         .forms = {"compact -"},
         .text = "Hi.",
         .calls = {"computer "},
         .laterForm = "compact -"},
        {.name = "compact with thinking refused at the thinking effort: retried at the base effort",
         .configure = thinking,
         .request = thinkingCompact,
         .replies = {refuse(400, "reasoning_effort high is not supported"),
                     stream({contentChunk(compactReply), finishChunk("stop")})},
         .forms = {"compact high", "compact low"},
         .text = "Hi.",
         .calls = {"computer "},
         .flags = {false, false, true},
         .logs = {thinkingLog},
         .laterForm = "compact low"},
        {.name = "compact refused at both efforts: tool call at the base effort, thinking not marked refused",
         .configure = thinking,
         .request = thinkingCompact,
         .replies = {refuse(400, "bad value"), refuse(400, "response_format is unsupported"), text("Done.")},
         .forms = {"compact high", "compact low", "tools low"},
         .text = "Done.",
         .flags = {false, true, false},
         .logs = {compactLog},
         .laterForm = "tools high"},
        {.name = "tools refused by a detecting client: text tools in the same stream and later",
         .configure = none,
         .request = toolRequest(),
         .replies = {refuse(400, "tools are not supported by this model"), text("Fine.")},
         .forms = {"tools -", "text-tools -"},
         .text = "Fine.",
         .flags = {true, false, false},
         .laterForm = "text-tools -"},
        {.name = "thinking refused on the tool path",
         .configure = thinking,
         .request = thinkingTools,
         .replies = {refuse(400, "unsupported value"), text("Ok.")},
         .forms = {"tools high", "tools low"},
         .text = "Ok.",
         .flags = {false, false, true},
         .logs = {thinkingLog},
         .laterForm = "tools low"},
        {.name = "thinking refusal naming tools gives tools up instead",
         .configure = thinking,
         .request = thinkingTools,
         .replies = {refuse(400, "tool use is unavailable"), text("Ok.")},
         .forms = {"tools high", "text-tools high"},
         .text = "Ok.",
         .flags = {true, false, false},
         .laterForm = "text-tools high"},
        {.name = "thinking that does not change the effort: a 400 is the error",
         .configure =
             [](OpenAICompatibleConfig& c) {
                 // The same as the request's own effort, so a retry at the base effort would
                 // repeat the identical request. There is no step left to take, and the 400
                 // becomes the error.
                 c.thinkingEffort = "low";
                 c.sendReasoningEffort = true;
             },
         .request = thinkingTools,
         .replies = {refuse(400, "unsupported value")},
         .forms = {"tools low"},
         .error = Kind::badReply,
         .errorHas = "unsupported value",
         .laterForm = "tools low"},
        {.name = "a 500 never leads to a fallback",
         .configure = none,
         .request = toolRequest(),
         .replies = {refuse(500, "tools exploded")},
         .forms = {"tools -"},
         .error = Kind::server,
         .errorHas = "tools exploded",
         .laterForm = "tools -"},
        {.name = "a native reply ending in a fenced call is served as a call and leaves tools on",
         .configure = none,
         .request = toolRequest(),
         .replies = {text(fenced)},
         .forms = {"tools -"},
         .text = fenced,
         .calls = {R"(computer {"actions":[]})"},
         .laterForm = "tools -"},
        {.name = "no detection: a 400 naming tools is the error",
         .configure = [](OpenAICompatibleConfig& c) { c.autoDetectToolSupport = false; },
         .request = toolRequest(),
         .replies = {refuse(400, "tools are not supported")},
         .forms = {"tools -"},
         .error = Kind::badReply,
         .errorHas = "tools are not supported",
         .laterForm = "tools -"},
        {.name = "a server configured without tools gets text tools from the start",
         .configure = [](OpenAICompatibleConfig& c) { c.supportsTools = false; },
         .request = toolRequest(),
         .replies = {text(fenced)},
         .forms = {"text-tools -"},
         .text = "Looking.\n",
         .calls = {R"(computer {"actions":[]})"},
         .laterForm = "text-tools -"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case and before its client, so the comparison at the end covers both
        // streams of this case and no lines of an earlier one.
        LogCapture logs;
        // The copy gets one reply more than the case lists, meant for the second stream. A first
        // stream that sent one request too many would use it up and leave the second with the
        // unscripted 500.
        std::vector<Reply> replies = c.replies;
        // Read as a finished compact reply, and as plain text otherwise.
        replies.push_back(stream({contentChunk(compactReply), finishChunk("stop")}));
        Scripted server(replies);
        auto config = localConfig(server.base());
        c.configure(config);
        OpenAICompatibleClient client(config);
        Outcome out = run(client, c.request);
        if (c.error) {
            ASSERT_TRUE(out.error);
            EXPECT_EQ(out.error->kind, *c.error) << out.error->message;
            EXPECT_NE(out.error->message.find(c.errorHas), std::string::npos) << out.error->message;
        } else {
            ASSERT_FALSE(out.error) << out.error->message;
            EXPECT_EQ(out.text(), c.text);
            EXPECT_EQ(out.calls(), c.calls);
            // This has to stop the test when it fails, because back() on an empty vector is
            // undefined. A stream without an error must have ended with the done event.
            ASSERT_FALSE(out.events.empty());
            EXPECT_TRUE(out.events.back().asDone());
        }
        // Collected before the second stream starts, so the list holds the requests of the first
        // stream alone.
        std::vector<std::string> forms;
        for (const auto& b : server.bodies()) forms.push_back(form(b) + " " + effort(b));
        EXPECT_EQ(forms, c.forms);
        EXPECT_EQ((Flags{client.toolsOff(), client.compactOff(), client.thinkingRefused()}), c.flags);
        // Text tools are in use for one of two reasons: a refusal taught the client so, or the
        // configuration ruled native tools out from the start. In the last case toolsOff stays
        // false and text tools are used all the same.
        EXPECT_EQ(client.usesTextToolFallback(), c.flags.toolsOff || !config.supportsTools);
        EXPECT_EQ(client.streamingCount(), 0);

        // The same client gets the same request again, so a different form now can come only from
        // what it remembers. In the first case the first stream sends "compact -" and "tools -",
        // and this one goes straight to "tools -", which makes three requests.
        Outcome later = run(client, c.request);
        EXPECT_FALSE(later.error) << later.error->message;
        auto bodies = server.bodies();
        ASSERT_EQ(bodies.size(), c.forms.size() + 1);
        EXPECT_EQ(form(bodies.back()) + " " + effort(bodies.back()), c.laterForm);
        // Compared after both streams, so a fallback that logged its line again for the later
        // request would fail here.
        EXPECT_EQ(logs.lanternfly(), c.logs);
    }
}

TEST(OpenAIClientStream, EveryRequestCarriesTheEnvelope) {
    Scripted server({text("Hi.")});
    auto config = localConfig(server.base());
    config.extraHeaders = {{"X-Title", "Lanternfly"}};
    OpenAICompatibleClient client(config);
    ASSERT_FALSE(run(client, toolRequest()).error);
    auto requests = server.server.requests();
    // Stops the test unless there is exactly one request, since the lines below read the first
    // element without looking.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/v1/chat/completions");
    // Written as a plain truth check, so a failure prints the expression and not the value of the
    // header.
    EXPECT_TRUE(requests[0].headers["authorization"] == "Bearer " + kKey);
    EXPECT_EQ(requests[0].headers["accept"], "text/event-stream");
    EXPECT_EQ(requests[0].headers["content-type"], "application/json");
    EXPECT_EQ(requests[0].headers["x-title"], "Lanternfly");
}

TEST(OpenAIClientStream, RepliesAndErrors) {
    // `usage` is set for streams that end well and `error` for those that fail. Text and calls are
    // compared in both kinds, because words delivered before a failure stay delivered, such as
    // "Par" before the error chunk.
    struct Case {
        const char* name;
        Reply reply;
        std::string text;
        std::vector<std::string> calls;
        std::optional<LLMUsage> usage;
        std::optional<LLMError> error;
    };
    // The usage numbers are prompt, completion and cached tokens, so {50, 3, 32} repeats the
    // counts of the first reply. LLMUsage{} stands for a good ending where the server sent no
    // counts: the done event still comes, with zeros.
    const Case cases[] = {
        {"usage with cached tokens",
         stream(
             {contentChunk("Hi"), finishChunk("stop"),
              R"({"choices":[],"usage":{"prompt_tokens":50,"completion_tokens":3,"prompt_tokens_details":{"cached_tokens":32}}})"}),
         "Hi",
         {},
         LLMUsage{50, 3, 32},
         std::nullopt},
        {"a whole reply instead of a stream",
         whole(
             200,
             R"({"choices":[{"message":{"content":"Whole."},"finish_reason":"stop"}],"usage":{"prompt_tokens":2,"completion_tokens":1}})"),
         "Whole.",
         {},
         LLMUsage{2, 1, 0},
         std::nullopt},
        {"a whole reply given as a list of chunks",
         whole(200, "[" + contentChunk("A") + "," + contentChunk("B", "stop") + "]"),
         "AB",
         {},
         LLMUsage{},
         std::nullopt},
        {"a whole reply without choices",
         whole(200, R"({"object":"chat.completion"})"),
         "",
         {},
         std::nullopt,
         LLMError(Kind::badReply, "Test sent a reply without an answer in it.")},
        {"an error chunk in the stream",
         stream({contentChunk("Par"), R"({"error":{"message":"overloaded"}})"}),
         "Par",
         {},
         std::nullopt,
         LLMError(Kind::server, "The model server reported an error: overloaded")},
        {"a stream that stops in the middle of a call",
         [](LoopbackConnection& c) {
             // The arguments break off at {"act and the response ends with neither a finish reason
             // nor [DONE]. That makes it a network error; the same broken call followed by the
             // finish reason "length" is a cut-off, as a case further down shows.
             c.beginChunked(200);
             c.chunk(
                 "data: " +
                 std::string(
                     R"({"choices":[{"delta":{"tool_calls":[{"index":0,"id":"a","function":{"name":"computer","arguments":"{\"act"}}]}}]})") +
                 "\n\n");
             c.end();
         },
         "",
         {},
         std::nullopt,
         LLMError(Kind::network, "The model server closed the connection in the middle of a tool call.")},
        {"cut off by the output limit before anything",
         stream({finishChunk("length")}),
         "",
         {},
         std::nullopt,
         LLMError::cutOff()},
        {"cut off by the output limit after some text",
         stream({contentChunk("Partial an"), finishChunk("length")}),
         "Partial an",
         {},
         LLMUsage{},
         std::nullopt},
        {"a call cut off by the output limit",
         stream(
             {R"({"choices":[{"delta":{"tool_calls":[{"index":0,"id":"a","function":{"name":"computer","arguments":"{\"act"}}]}}]})",
              finishChunk("length")}),
         "",
         {},
         std::nullopt,
         LLMError::cutOff()},
        {"think sections are hidden",
         stream({contentChunk("<think>plan"), contentChunk("</think>\n\nHello"), finishChunk("stop")}),
         "Hello",
         {},
         LLMUsage{},
         std::nullopt},
        {"tagged text call from a detecting client",
         stream({contentChunk(R"(<tool_call>{"name":"computer","arguments":"{\"actions\":[]}"}</tool_call>)"),
                 finishChunk("stop")}),
         R"(<tool_call>{"name":"computer","arguments":"{\"actions\":[]}"}</tool_call>)",
         {R"(computer {"actions":[]})"},
         LLMUsage{},
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scripted server({c.reply});
        OpenAICompatibleClient client(localConfig(server.base()));
        Outcome out = run(client, toolRequest());
        // An unset error is checked as well: two optionals are equal when both are empty or both
        // hold equal errors, so an unexpected failure cannot slip through.
        EXPECT_EQ(out.error, c.error);
        EXPECT_EQ(out.text(), c.text);
        EXPECT_EQ(out.calls(), c.calls);
        if (c.usage) {
            ASSERT_FALSE(out.events.empty());
            EXPECT_EQ(out.events.back(), LLMEvent::done(*c.usage));
        }
        // One request in all means that no reply in this table set off a fallback, not even the
        // broken call or the cut-offs.
        EXPECT_EQ(server.server.requests().size(), 1u);
        EXPECT_FALSE(client.toolsOff());
    }
}

// Each call of the client that sends a request of its own.
struct ClientCall {
    const char* name;
    std::function<void(OpenAICompatibleClient&)> call;
};
// One table for the rules about the key, so that each rule is tried on streaming, on picture
// questions and on the model list. The two bytes given as the picture are the ones that open a
// JPEG; an empty picture would be refused before a request is made, and the server's answer would
// not come into play.
const std::vector<ClientCall>& clientCalls() {
    static const std::vector<ClientCall> calls = {
        {"stream",
         [](OpenAICompatibleClient& c) {
             c.stream(
                 toolRequest(), [](const LLMEvent&) {}, nullptr);
         }},
        {"picture question",
         [](OpenAICompatibleClient& c) { c.answer("q", "\xFF\xD8", "{}", ReasoningEffort::low, nullptr); }},
        {"model list", [](OpenAICompatibleClient& c) { c.listModels(); }},
    };
    return calls;
}

TEST(OpenAIClientStream, KeyNeverInErrorSentences) {
    // Holds the key twice, so hiding just the first copy would not be enough.
    const std::string echo = "Incorrect API key provided: " + kKey + ". Check " + kKey;
    for (const auto& c : clientCalls()) {
        SCOPED_TRACE(c.name);
        LogCapture logs;
        // The first answer is a 401 with the key in its message. The second has status 200 and
        // carries the error inside the event stream, as a bare string instead of an object. The
        // key has to stay out of the sentence on both paths.
        Scripted server({refuse(401, echo), stream({JSON::object({{"error", echo}}).text()})});
        OpenAICompatibleClient client(localConfig(server.base()));
        for (int i = 0; i < 2; ++i) {
            try {
                c.call(client);
                // Without this line a call that returns normally would skip the catch block, and
                // the test would pass with nothing checked.
                ADD_FAILURE() << "expected a failure";
            } catch (const LLMError& e) {
                EXPECT_EQ(e.message.find(kKey), std::string::npos) << e.message;
                // The marker is demanded for the 401 alone. In the second round it is enough that
                // the key is absent, because a call that expects plain JSON may reject an event
                // stream without quoting from it.
                if (i == 0) {
                    EXPECT_NE(e.message.find("(key hidden)"), std::string::npos) << e.message;
                }
            }
        }
        for (const auto& line : logs.lines) EXPECT_EQ(line.find(kKey), std::string::npos) << line;
    }
}

// A key goes only over https or to this machine: to a server elsewhere on the
// network over plain http every request is refused before anything is sent,
// with the sentence that says what to change; without a key it goes.
TEST(OpenAIClientStream, NoKeyOverPlainHttpToAnotherMachine) {
    for (const auto& c : clientCalls()) {
        SCOPED_TRACE(c.name);
        Scripted server({text("ok")});
        const std::string port = std::to_string(server.server.port());
        OpenAICompatibleClient client(localConfig(server.server.networkBase() + "/v1"));
        try {
            c.call(client);
            ADD_FAILURE() << "expected a refusal";
        } catch (const LLMError& e) {
            EXPECT_EQ(e, LLMError(Kind::notConfigured, "The key was not sent because 0.0.0.0:" + port +
                                                           " is another computer reached without encryption; use "
                                                           "an https:// address for it, or remove its key."));
        }
        // The sentence alone would not prove the rule, since an error raised after sending could
        // read the same. The empty list shows that the request did not go out.
        EXPECT_TRUE(server.server.requests().empty());
    }
    // The same kind of address without a key: the request goes through, which shows that the key
    // and not plain http is the ground for the refusal.
    Scripted server({text("ok")});
    auto keyless = localConfig(server.server.networkBase() + "/v1");
    keyless.apiKey = std::nullopt;
    OpenAICompatibleClient client(keyless);
    Outcome out = run(client, toolRequest());
    EXPECT_FALSE(out.error) << out.error->message;
    EXPECT_EQ(out.text(), "ok");
    ASSERT_EQ(server.server.requests().size(), 1u);
}

// A server that wants a key, asked without one (none is saved for it): every
// call says so, and none says a key was refused.
TEST(OpenAIClientStream, AServerAskedWithoutAKeyIsNotToldAsRefusingOne) {
    for (const auto& c : clientCalls()) {
        SCOPED_TRACE(c.name);
        // Two refusals are scripted although one call is made, so a client that asked again would
        // meet the same answer and not the unscripted 500.
        Scripted server({refuse(401, "missing bearer token"), refuse(401, "missing bearer token")});
        auto keyless = localConfig(server.base());
        keyless.apiKey = std::nullopt;
        OpenAICompatibleClient client(keyless);
        try {
            c.call(client);
            ADD_FAILURE() << "expected a failure";
        } catch (const LLMError& e) {
            EXPECT_EQ(e.kind, Kind::unauthorized);
            // Checked from both sides: the sentence must not blame a key that was not sent, and it
            // must say that none is saved.
            EXPECT_EQ(e.message.find("refused the key"), std::string::npos) << e.message;
            EXPECT_NE(e.message.find("asked for a key, and none is saved for it."), std::string::npos) << e.message;
        }
    }
}

TEST(OpenAIClientStream, HidingTheKey) {
    struct Case {
        std::optional<std::string> key;
        std::string message;
        std::string expected;
    };
    // With the key "e", "see" becomes "s" and two markers. The marker itself contains an "e", so
    // the search has to go on behind each replacement; starting over inside it would not come to
    // an end. An empty key is found at every position and must leave the message as it is.
    const Case cases[] = {
        {std::nullopt, "no key here", "no key here"},
        {"", "empty key", "empty key"},
        {"sk-1", "sk-1 then sk-1sk-1.", "(key hidden) then (key hidden)(key hidden)."},
        // A key that also occurs in the marker is still replaced only once per copy.
        {"e", "see", "s(key hidden)(key hidden)"},
        {"(key hidden)", "x(key hidden)", "x(key hidden)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        LLMError hidden = ToviModels::HTTP::hidingKey(LLMError(Kind::unauthorized, c.message, 401), c.key);
        // The kind and the status 401 have to come through unchanged; the message is the part that
        // is rewritten.
        EXPECT_EQ(hidden, LLMError(Kind::unauthorized, c.expected, 401));
    }
}

// A redirect is not followed, so the key never reaches another server.
TEST(OpenAIClientStream, RedirectsAreNotFollowed) {
    // Built before the redirecting server, whose handler reads its address. It answers with 200
    // and records what arrives, so a client that followed the redirect would be noticed.
    LoopbackServer elsewhere([](const RecordedRequest&, LoopbackConnection& c) { c.reply(200, "{}"); });
    LoopbackServer server([&](const RecordedRequest&, LoopbackConnection& c) {
        // A 307 asks for the same method and body at the new address, so following it would repeat
        // the whole request there. The zero length tells the client that no body follows.
        c.send("HTTP/1.1 307 Temporary Redirect\r\nLocation: " + elsewhere.base() +
               "/v1/chat/completions\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    });
    OpenAICompatibleClient client(localConfig(server.base() + "/v1"));
    Outcome out = run(client, toolRequest());
    EXPECT_TRUE(out.error);
    EXPECT_TRUE(elsewhere.requests().empty());
}

// Certificates are checked: against a server whose certificate nobody
// vouches for, every request fails at the handshake and neither the request
// nor the key is ever sent.
TEST(OpenAIClientStream, UntrustedCertificatesAreRefused) {
    ToviTesting::TlsLoopbackServer server;
    auto config = localConfig(server.base() + "/v1");
    // Needed for the prewarm further down: with prewarms off it would send nothing, and the test
    // would prove nothing about it.
    config.prewarms = true;
    OpenAICompatibleClient client(config);
    const std::string refused = "The secure connection to " + server.base() + " failed.";
    struct Case {
        const char* name;
        std::function<void()> call;
    };
    const Case cases[] = {
        {"stream",
         [&] {
             client.stream(
                 toolRequest(), [](const LLMEvent&) {}, nullptr);
         }},
        {"compact stream",
         [&] {
             client.stream(
                 compactRequest(), [](const LLMEvent&) {}, nullptr);
         }},
        {"picture question", [&] { client.answer("q", "\xFF\xD8", "{}", ReasoningEffort::low, nullptr); }},
        {"model list", [&] { client.listModels(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.call();
            ADD_FAILURE() << "expected a failure";
        } catch (const LLMError& e) {
            // The sentence is the same for the four calls, whichever of them was refused.
            EXPECT_EQ(e, LLMError(Kind::network, refused));
        }
    }
    client.warm();
    client.prewarm(toolRequest());
    // Four calls, the warm-up and the prewarm make six connections. The last two raise no error,
    // so this count is what shows that they got as far as connecting; being a lower bound, it
    // allows for further tries.
    EXPECT_GE(server.connections(), 6);
    EXPECT_EQ(server.received(), "");
    // A failed connection says nothing about the schema, so the compact stream above must not have
    // turned compact replies off.
    EXPECT_FALSE(client.compactOff());
    // The server itself works: a client that skips the check gets through.
    ASSERT_TRUE(server.sendUnchecked("ping"));
    // Waits for the four bytes of "ping", because they may still be under way when sendUnchecked
    // returns and the comparison below would then run too early.
    ASSERT_TRUE(server.waitForReceived(4));
    EXPECT_EQ(server.received(), "ping");
}

TEST(OpenAIClientStream, CompactActionStreamFailsWithTheError) {
    Scripted server({[](LoopbackConnection& c) {
        c.beginChunked(200);
        // The reply breaks off behind the comma after the first action. That action is complete
        // and can be handed on, while the object around it is still open.
        c.chunk("data: " + contentChunk(R"({"actions":[{"do":"see"},)") + "\n\n");
        c.chunk("data: {\"error\":\"lost the GPU\"}\n\n");
        c.end();
    }});
    OpenAICompatibleClient client(localConfig(server.base()));
    Outcome out = run(client, compactRequest());
    ASSERT_TRUE(out.error);
    EXPECT_EQ(out.error->message, "The model server reported an error: lost the GPU");
    // The one event is the tool call that was already handed out, and no done event follows it.
    // The failure is told in two places: as the error of the stream call, and as the last item of
    // the action stream for whoever is reading the actions.
    ASSERT_EQ(out.events.size(), 1u);
    auto stream = out.events[0].asToolCall()->stream;
    ASSERT_TRUE(stream);
    EXPECT_EQ(ToviTesting::nextWithin(stream), ToviCore::ActionStream::Item::action(R"({"do":"see"})"));
    EXPECT_EQ(ToviTesting::nextWithin(stream),
              ToviCore::ActionStream::Item::failed("The model server reported an error: lost the GPU"));
    // An action has already been delivered, so asking again with a tool call could carry it out a
    // second time. The error ends the stream instead, and compact replies stay on.
    EXPECT_FALSE(client.compactOff());
}

// A stream that goes silent is stopped by its watchdog on the client's
// clock; what was delivered stays, and no fallback follows.
TEST(OpenAIClientStream, StallAfterTheFirstAction) {
    Scripted server({[](LoopbackConnection& c) {
        c.beginChunked(200);
        c.chunk("data: " + contentChunk(R"({"actions":[{"do":"see"},)") + "\n\n");
        // The connection stays open and silent, so neither an end of the stream nor an error from
        // the server can finish the run; that is left to the time limit.
        c.holdOpen();
    }});
    auto clocked = std::make_shared<ToviTesting::ClockedClient<OpenAICompatibleClient>>(localConfig(server.base()));
    auto& client = clocked->client;
    // The 21 is one more than the requestTimeout of 20 in localConfig, so the silence just
    // outlasts the limit. The `seen` callback is handed on to run, through which the helper can
    // tell that an event has arrived.
    auto stalled =
        ToviTesting::afterSilence(clocked, 21, [](OpenAICompatibleClient& c, const std::function<void()>& seen) {
            return run(c, compactRequest(), nullptr, seen);
        });
    ASSERT_TRUE(stalled);
    const Outcome& out = *stalled;
    ASSERT_TRUE(out.error);
    EXPECT_EQ(out.error->kind, Kind::network);
    EXPECT_NE(out.error->message.find("Test"), std::string::npos) << out.error->message;
    ASSERT_EQ(out.events.size(), 1u);
    auto actions = out.events[0].asToolCall()->stream;
    EXPECT_EQ(ToviTesting::nextWithin(actions), ToviCore::ActionStream::Item::action(R"({"do":"see"})"));
    // The action stream ends with the same sentence as the error of the call, so both readers are
    // told the same reason.
    EXPECT_EQ(ToviTesting::nextWithin(actions), ToviCore::ActionStream::Item::failed(out.error->message));
    EXPECT_FALSE(client.compactOff());
    EXPECT_EQ(server.server.requests().size(), 1u);
}

TEST(OpenAIClientStream, ExtrasAreRememberedForFourHundredCalls) {
    // Ids that sort against their order of arrival.
    auto id = [](int n) {
        char buf[16];
        // The ids count down while n goes up: id(0) is c9999, id(1) is c9998 and id(400) is c9599.
        // A memory that dropped the smallest id instead of the oldest would lose id(400), and the
        // checks below would catch it.
        std::snprintf(buf, sizeof buf, "c%04d", 9999 - n);
        return std::string(buf);
    };
    std::vector<std::string> first;
    // Fills the memory exactly to its limit within one stream: 400 calls numbered 0 to 399, each
    // with its own number as extra content.
    for (int n = 0; n < 400; ++n)
        first.push_back(R"({"choices":[{"delta":{"tool_calls":[{"index":)" + std::to_string(n) + R"(,"id":")" + id(n) +
                        R"(","function":{"name":"computer","arguments":"{}"},"extra_content":{"n":)" +
                        std::to_string(n) + "}}]}}]}");
    first.push_back(finishChunk("tool_calls"));
    // The first call brings a new id, number 401 in the count, and pushes out id(0). The second
    // repeats id(1) with other content; it must neither take up a further place nor replace what
    // was remembered first, so {"n": 1} is expected below.
    std::vector<std::string> second{
        R"({"choices":[{"delta":{"tool_calls":[{"index":0,"id":")" + id(400) +
            R"(","function":{"name":"computer","arguments":"{}"},"extra_content":{"n":400}}]}}]})",
        R"({"choices":[{"delta":{"tool_calls":[{"index":1,"id":")" + id(1) +
            R"(","function":{"name":"computer","arguments":"{}"},"extra_content":{"n":"again"}}]}}]})",
        finishChunk("tool_calls")};
    Scripted server({stream(first), stream(second), text("ok")});
    OpenAICompatibleClient client(localConfig(server.base()));
    ASSERT_FALSE(run(client, toolRequest()).error);
    ASSERT_FALSE(run(client, toolRequest()).error);
    auto extras = client.callExtras();
    EXPECT_EQ(extras.size(), 400u);
    EXPECT_EQ(extras.count(id(0)), 0u);
    EXPECT_EQ(extras.at(id(1)), JSON::object({{"n", 1}}));
    EXPECT_EQ(extras.at(id(399)), JSON::object({{"n", 399}}));
    EXPECT_EQ(extras.at(id(400)), JSON::object({{"n", 400}}));

    // Sends back a history with one forgotten and one remembered call, to see what the memory does
    // to the next body.
    LLMRequest replay = toolRequest();
    replay.messages.push_back(
        LLMMessage{LLMRole::assistant,
                   {LLMPart::toolCall(id(0), "computer", "{}"), LLMPart::toolCall(id(400), "computer", "{}")}});
    replay.messages.push_back(
        LLMMessage{LLMRole::user, {LLMPart::toolResult(id(0), "a"), LLMPart::toolResult(id(400), "b")}});
    ASSERT_FALSE(run(client, replay).error);
    const JSON sent = server.bodies().back();
    // Index 2 is the assistant message: the system text comes first and the user's "Open Notes."
    // second.
    const JSON* calls = (*(*sent["messages"])[2])["tool_calls"];
    ASSERT_TRUE(calls);
    // A forgotten call is still sent, just without the field, while the remembered one gets its
    // extra content back.
    EXPECT_EQ((*(*calls)[0])["extra_content"], nullptr);
    EXPECT_EQ(*(*(*calls)[1])["extra_content"], JSON::object({{"n", 400}}));
}

TEST(OpenAIClientStream, CancelStopsTheStream) {
    Scripted server({[](LoopbackConnection& c) {
        c.beginChunked(200);
        c.chunk("data: " + contentChunk("Hel") + "\n\n");
        c.holdOpen();
    }});
    // Shared with the thread that streams, so the client stays alive for it even when a failed
    // assertion leaves this function early.
    auto client = std::make_shared<OpenAICompatibleClient>(localConfig(server.base()));
    auto cancel = ToviCore::CancelToken::make();
    auto running =
        ToviTesting::runShared(client, [cancel](OpenAICompatibleClient& c) { return run(c, toolRequest(), cancel); });
    // Cancelling after the request has reached the server makes this a stop in the middle of the
    // work and not one before anything was sent.
    ASSERT_TRUE(server.server.waitForRequests(1));
    cancel->cancel("person stopped");
    ASSERT_TRUE(ToviTesting::settles(running));
    Outcome out = running.get();
    // The reason passed to cancel, "person stopped", does not appear; the error has a fixed
    // sentence of its own.
    EXPECT_EQ(out.error, LLMError(Kind::cancelled, "Stopped."));
    // A cancelled stream has to be counted out again just like one that ended by itself.
    EXPECT_EQ(client->streamingCount(), 0);
}

// The official SDK's stream helper and this client read the same recorded
// streams to the same text, calls and usage.
TEST(OpenAIClientStream, MatchesTheOfficialSDK) {
    // Without Node there is no reference to compare with, so the test is skipped with the reason
    // and does not fail.
    if (auto why = ToviTesting::nodeMissing()) GTEST_SKIP() << *why;
    for (const char* name : {"text-and-tools", "text-only", "cut-off-text", "one-call-many-pieces", "parallel-calls",
                             "finish-with-usage"}) {
        SCOPED_TRACE(name);
        auto path = ToviTesting::testData(std::string("OpenAI/tests/data/openai/") + name + ".sse");
        auto reference = ToviTesting::runNode("openai-accumulate.mjs", path);
        ASSERT_TRUE(reference);
        JSON ref = JSON::parse(*reference).value_or(JSON());
        ASSERT_EQ(ref["error"], nullptr) << *reference;

        std::string recorded = ToviTesting::readBytes(path);
        LoopbackServer server([&](const RecordedRequest&, LoopbackConnection& c) {
            c.beginChunked(200);
            // Pieces of 17 bytes cut through lines and JSON, so the agreement cannot rest on how
            // the recording happens to be divided.
            for (std::size_t at = 0; at < recorded.size(); at += 17) c.chunk(recorded.substr(at, 17));
            c.end();
        });
        auto config = localConfig(server.base() + "/v1");
        config.autoDetectToolSupport = false;
        OpenAICompatibleClient client(config);
        Outcome out = run(client, toolRequest());
        ASSERT_FALSE(out.error) << out.error->message;
        EXPECT_EQ(out.text(), *ref["text"]->stringValue());
        // Arguments are parsed on both sides before they are compared, so differences in spacing
        // between the two texts do not count.
        JSON::Array calls;
        for (const auto& e : out.events)
            if (auto* c = e.asToolCall())
                calls.push_back(
                    JSON::object({{"id", c->id}, {"name", c->name}, {"arguments", *JSON::parse(c->arguments)}}));
        JSON::Array refCalls;
        for (const auto& c : *ref["tools"]->arrayValue())
            refCalls.push_back(JSON::object(
                {{"id", *c["id"]}, {"name", *c["name"]}, {"arguments", *JSON::parse(*c["arguments"]->stringValue())}}));
        EXPECT_EQ(JSON(calls), JSON(refCalls));
        const JSON& usage = *ref["usage"];
        // A recording may lack these details; the cached count in the client's done event is then
        // expected to be 0.
        const JSON* details = usage["prompt_tokens_details"];
        LLMUsage expected{*usage["prompt_tokens"]->intValue(), *usage["completion_tokens"]->intValue(),
                          details ? *(*details)["cached_tokens"]->intValue() : 0};
        EXPECT_EQ(out.events.back(), LLMEvent::done(expected));
    }
}

// Streams of one client run side by side; a refusal one of them learns
// shapes only the requests that start after it.
TEST(OpenAIClientStream, StreamsSideBySide) {
    // The promise and its future come before the server because the handler waits on the future;
    // they have to outlive the connections that use it.
    std::promise<void> release;
    // Shared, because two connections wait for the one release at the same time.
    std::shared_future<void> released = release.get_future().share();
    LoopbackServer server([&](const RecordedRequest& r, LoopbackConnection& c) {
        const std::size_t n = r.index;
        if (n < 2) {
            c.beginChunked(200);
            c.chunk("data: " + contentChunk("part ") + "\n\n");
            // Bounded, so a test that fails before the release ends with a message and does not
            // hang.
            if (released.wait_for(ToviTesting::kGuard) != std::future_status::ready) {
                ADD_FAILURE() << "the held streams were never released";
                return;
            }
            c.chunk("data: " + contentChunk(std::to_string(n), "stop") + "\n\ndata: [DONE]\n\n");
            c.end();
            return;
        }
        // From the third request on, a body with native tools is refused and any other body is
        // answered. A stream that starts with tools therefore needs two requests here, and one
        // that starts with text tools needs one.
        if (r.body.find("\"tools\"") != std::string::npos)
            return c.reply(400, R"({"error":{"message":"tools unsupported"}})");
        c.beginChunked(200);
        c.chunk("data: " + contentChunk("text tools", "stop") + "\n\n");
        c.end();
    });
    // Shared with the two held streams.
    auto client = std::make_shared<OpenAICompatibleClient>(localConfig(server.base() + "/v1"));
    auto held = [&] {
        return ToviTesting::runShared(client, [](OpenAICompatibleClient& c) { return run(c, toolRequest()); });
    };
    auto ta = held();
    auto tb = held();
    // Both held streams must have reached the server first. Otherwise the run below could take one
    // of the two held places and wait for a release that comes only after it.
    ASSERT_TRUE(server.waitForRequests(2));
    EXPECT_EQ(client->streamingCount(), 2);
    EXPECT_EQ(run(*client, toolRequest()).text(), "text tools");
    EXPECT_TRUE(client->toolsOff());
    release.set_value();
    ASSERT_TRUE(ToviTesting::settles(ta));
    ASSERT_TRUE(ToviTesting::settles(tb));
    Outcome a = ta.get(), b = tb.get();
    // The end of the text is left out, because it is not fixed which of the two streams got number
    // 0 and which got number 1.
    EXPECT_EQ(a.text().substr(0, 5), "part ");
    EXPECT_EQ(b.text().substr(0, 5), "part ");
    EXPECT_EQ(client->streamingCount(), 0);
    // Two native replies have ended well since the refusal, and they must not undo it. This stream
    // starts with text tools at once and adds a single request, the fifth.
    EXPECT_EQ(run(*client, toolRequest()).text(), "text tools");
    EXPECT_EQ(server.requests().size(), 5u);  // two held, refused + text tools, then text tools at once
}

TEST(OpenAIClientSide, WarmAndPrewarm) {
    {
        OpenAICompatibleClient refused(
            localConfig("http://127.0.0.1:" + std::to_string(LoopbackServer::refusedPort()) + "/v1"));
        refused.warm();  // never fails
        Scripted server({whole(200, R"({"data":[]})")});
        OpenAICompatibleClient client(localConfig(server.base()));
        client.warm();
        auto requests = server.server.requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].method, "GET");
        EXPECT_EQ(requests[0].target, "/v1/models");
        EXPECT_TRUE(requests[0].headers["authorization"] == "Bearer " + kKey);
        EXPECT_NE(requests[0].headers["accept"], "application/json");
    }
    {
        Scripted server({});
        OpenAICompatibleClient client(localConfig(server.base()));
        client.prewarm(toolRequest());  // prewarms off: nothing is sent
        EXPECT_TRUE(server.server.requests().empty());
    }
    // A prewarm copies the coming body with one output token; a second
    // prewarm cancels the first; a stream cancels the one in flight.
    std::atomic<int> held{0};
    // Leaves the prewarm unanswered, so it can end only by being cancelled. If the server
    // answered, the checks that the threads settle would prove nothing.
    Reply hold = [&](LoopbackConnection& c) {
        ++held;
        c.holdOpen();
    };
    Scripted server({hold, hold, text("Real.")});
    auto config = localConfig(server.base());
    config.prewarms = true;
    // Shared with the threads that prewarm.
    auto client = std::make_shared<OpenAICompatibleClient>(config);
    auto first = ToviTesting::runShared(client, [](OpenAICompatibleClient& c) { c.prewarm(compactRequest()); });
    // The waits fix the order in which the requests reach the server, and with it which body is
    // found at index 0 and which at index 1 below.
    ASSERT_TRUE(server.server.waitForRequests(1));
    auto second = ToviTesting::runShared(client, [](OpenAICompatibleClient& c) { c.prewarm(toolRequest()); });
    ASSERT_TRUE(ToviTesting::settles(first));  // returns once the second replaced it
    ASSERT_TRUE(server.server.waitForRequests(2));
    Outcome out = run(*client, toolRequest());
    ASSERT_TRUE(ToviTesting::settles(second));  // the stream cancelled it
    EXPECT_EQ(out.text(), "Real.");
    auto requests = server.server.requests();
    ASSERT_EQ(requests.size(), 3u);
    auto warmCompact = JSON::parse(requests[0].body).value();
    EXPECT_EQ(form(warmCompact), "compact");
    // Searched in the raw text and not in the parsed value, so a change of key order or spacing in
    // the sent schema is noticed too.
    EXPECT_NE(requests[0].body.find(R"("schema":{"type":"object","properties":{"actions":{"type":"array"}}})"),
              std::string::npos);
    auto warmTools = JSON::parse(requests[1].body).value();
    EXPECT_EQ(form(warmTools), "tools");
    // Both forms get the same changes: streaming is off, the options that belong to streaming are
    // gone, and the output limit is 1 although the request itself asks for 256.
    for (const JSON& body : {warmCompact, warmTools}) {
        EXPECT_EQ(*body["stream"], JSON(false));
        EXPECT_EQ(body["stream_options"], nullptr);
        EXPECT_EQ(*body["max_tokens"], JSON(1));
    }
    EXPECT_EQ(requests[0].headers["accept"], "application/json");

    // While a stream runs, a prewarm sends nothing.
    Scripted busy({[](LoopbackConnection& c) {
        c.beginChunked(200);
        c.chunk("data: " + contentChunk("x") + "\n\n");
        c.holdOpen();
    }});
    auto busyConfig = localConfig(busy.base());
    busyConfig.prewarms = true;
    auto busyClient = std::make_shared<OpenAICompatibleClient>(busyConfig);
    auto cancel = ToviCore::CancelToken::make();
    auto streaming =
        ToviTesting::runShared(busyClient, [cancel](OpenAICompatibleClient& c) { run(c, toolRequest(), cancel); });
    // Makes sure that the stream is under way; a prewarm that came before it would send a request
    // of its own and spoil the count.
    ASSERT_TRUE(busy.server.waitForRequests(1));
    busyClient->prewarm(toolRequest());
    cancel->cancel("done");
    ASSERT_TRUE(ToviTesting::settles(streaming));
    EXPECT_EQ(busy.server.requests().size(), 1u);
}

// Once compact replies are given up, the warm-up copies the tool-call body.
TEST(OpenAIClientSide, PrewarmAfterCompactRepliesAreGivenUp) {
    // Catches the line that is logged when compact replies are given up; the test does not look at
    // it.
    LogCapture quiet;
    // The first two replies belong to the stream, the refusal and then the tool call that takes
    // its place. The third answers the prewarm, which is why its body is looked for at index 2.
    Scripted server({refuse(400, "response_format is unknown"), text("ok"), whole(200, "{}")});
    auto config = localConfig(server.base());
    config.prewarms = true;
    OpenAICompatibleClient client(config);
    ASSERT_FALSE(run(client, compactRequest()).error);
    ASSERT_TRUE(client.compactOff());
    client.prewarm(compactRequest());
    auto bodies = server.bodies();
    ASSERT_EQ(bodies.size(), 3u);
    EXPECT_EQ(form(bodies[2]), "tools");
    EXPECT_EQ(*bodies[2]["stream"], JSON(false));
}

TEST(OpenAIClientSide, PictureQuestionsAndModelList) {
    Scripted server(
        {whole(
             200,
             R"({"choices":[{"message":{"content":"{\"x\":5}"}}],"usage":{"prompt_tokens":7,"completion_tokens":2}})"),
         whole(200, R"({"data":[{"id":"m-1"},{"id":"m-2"}]})"), whole(200, "<html>nope</html>")});
    auto config = localConfig(server.base());
    OpenAICompatibleClient client(config);
    auto answer = client.answerCounted("Where?", "\xFF\xD8jpg", R"({"type":"object"})", ReasoningEffort::high, nullptr);
    // The answer is the content string itself: {\"x\":5} is escaped inside the reply and comes
    // back as {"x":5}. The counts are 7 and 2, and the cached tokens are 0 because the reply does
    // not mention them.
    EXPECT_EQ(answer, (ToviCore::PictureAnswer{R"({"x":5})", LLMUsage{7, 2, 0}}));
    EXPECT_EQ(client.listModels(), (std::vector<std::string>{"m-1", "m-2"}));
    // The third scripted answer has status 200 but holds a web page. A good status is not enough;
    // a body that is no model list is a bad reply.
    try {
        client.listModels();
        ADD_FAILURE();
    } catch (const LLMError& e) {
        EXPECT_EQ(e.kind, Kind::badReply);
    }
    auto requests = server.server.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].headers["accept"], "application/json");
    EXPECT_NE(requests[0].body.find(R"("schema":{"type":"object"})"), std::string::npos);
    EXPECT_EQ(requests[1].method, "GET");
    EXPECT_EQ(requests[1].target, "/v1/models");

    config.locates = false;
    OpenAICompatibleClient blind(config);
    const LLMError refused(Kind::badReply, "This model cannot be asked about a picture.");
    // Two grounds lead to the same refusal: a client whose model cannot locate, given a picture,
    // and one whose model can, given an empty picture.
    for (auto [c, jpeg] : {std::pair<OpenAICompatibleClient*, std::string>{&blind, "\xFF\xD8"}, {&client, ""}}) {
        try {
            c->answer("Where?", jpeg, "{}", ReasoningEffort::low, nullptr);
            ADD_FAILURE();
        } catch (const LLMError& e) {
            EXPECT_EQ(e, refused);
        }
    }
    // Still the three requests from above, so both refusals came before anything was sent.
    EXPECT_EQ(server.server.requests().size(), 3u);
}
