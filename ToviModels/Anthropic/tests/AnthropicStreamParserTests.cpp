/*
 * Checks AnthropicStreamParser first with event texts written out in place, then with recorded
 * streams. Most tests go through run, which passes the data texts to consume in order and then
 * calls finish, so the expected lists close with a done event; errorOf takes the same path for
 * streams that must throw. The parser keeps state between events, so separate streams get separate
 * parsers. The reference test takes a longer way: bytes go through SSEDecoder into the parser, the
 * events are folded into Accumulated, and that is compared with the same struct built from a Node
 * script's output.
 */
#include "ToviModels/Anthropic/AnthropicStreamParser.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>

#include "ToviModels/Transport/SSEDecoder.h"
#include "ToviTesting/NodeReference.h"

using ToviCore::LLMError;
using ToviCore::LLMEvent;
using ToviCore::LLMUsage;
using ToviModels::AnthropicStreamParser;
using ToviModels::JSON;

namespace {

// The arguments are raw text, not parsed JSON, so a test can also expect a call whose arguments
// are unfinished, such as BrokenCalls does.
LLMEvent call(std::string id, std::string name, std::string args) {
    return LLMEvent::toolCall(ToviCore::ToolCall{std::move(id), std::move(name), std::move(args), nullptr});
}

// Feeds every data text and finishes; the events in order.
std::vector<LLMEvent> run(AnthropicStreamParser& p, const std::vector<std::string>& data) {
    // The parser comes in by reference so that a test can still read its fields, such as
    // stopReason, once the events are out.
    std::vector<LLMEvent> out;
    for (const auto& d : data)
        for (auto& e : p.consume(d)) out.push_back(e);
    // Has to follow the last consume: calls still open are completed here and the done event is
    // added.
    for (auto& e : p.finish()) out.push_back(e);
    return out;
}

std::vector<LLMEvent> run(const std::vector<std::string>& data) {
    AnthropicStreamParser p;
    return run(p, data);
}

// Returns the error a stream ends in. ADD_FAILURE marks the test as failed but does not leave the
// function, so a dummy error follows to give the caller a value.
LLMError errorOf(const std::vector<std::string>& data) {
    try {
        run(data);
    } catch (const LLMError& e) {
        return e;
    }
    ADD_FAILURE() << "no error";
    return LLMError(LLMError::Kind::cancelled, "");
}

// Opens text block 0 with empty text. The expected lists show that an empty start text gives no
// event.
const std::string kStartText = R"({"type":"content_block_start","index":0,"content_block":{"type":"text","text":""}})";

}  // namespace

TEST(AnthropicStreamParserEvents, TextAndIgnoredEvents) {
    // The first four texts are not JSON, not an object, an object without a type and a ping; they
    // neither throw nor give an event. "Hel" and "lo" stay two events, since text is passed on as
    // it arrives.
    auto events = run({"not json", "[1]", "{\"no\":\"type\"}", "{\"type\":\"ping\"}", kStartText,
                       R"({"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":"Hel"}})",
                       R"({"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":"lo"}})",
                       R"({"type":"content_block_stop","index":0})"});
    EXPECT_EQ(events, (std::vector<LLMEvent>{LLMEvent::text("Hel"), LLMEvent::text("lo"), LLMEvent::done({})}));
}

TEST(AnthropicStreamParserEvents, ToolCalls) {
    // The pieces of t1 join to {"actions": []} plus a trailing space, and the expected arguments
    // lack that space. The empty input object in its start is not put before the pieces. Call t2
    // gets no pieces at all and still comes out with {} as its arguments.
    auto events = run({
        R"({"type":"content_block_start","index":1,"content_block":{"type":"tool_use","id":"t1","name":"computer","input":{}}})",
        R"({"type":"content_block_delta","index":1,"delta":{"type":"input_json_delta","partial_json":"{\"acti"}})",
        R"({"type":"content_block_delta","index":1,"delta":{"type":"input_json_delta","partial_json":"ons\": []} "}})",
        R"({"type":"content_block_stop","index":1})",
        R"({"type":"content_block_start","index":2,"content_block":{"type":"tool_use","id":"t2","name":"ping"}})",
        R"({"type":"content_block_stop","index":2})",
        // Pieces with no start: a nameless call, completed at its stop.
        R"({"type":"content_block_delta","index":5,"delta":{"type":"input_json_delta","partial_json":"{}"}})",
        R"({"type":"content_block_stop","index":5})",
    });
    EXPECT_EQ(events, (std::vector<LLMEvent>{call("t1", "computer", "{\"actions\": []}"), call("t2", "ping", "{}"),
                                             call("", "", "{}"), LLMEvent::done({})}));
}

TEST(AnthropicStreamParserEvents, OpenCallsAtTheEnd) {
    // No block is stopped here, so finish has to complete them. They come out by index, 1 before
    // 3, although 3 was opened first. Index 7 has pieces but neither start nor stop and is
    // dropped, unlike index 5 in the test above, whose stop completes it.
    auto events = run({
        R"({"type":"content_block_start","index":3,"content_block":{"type":"tool_use","id":"c3","name":"b"}})",
        R"({"type":"content_block_start","index":1,"content_block":{"type":"tool_use","id":"c1","name":"a"}})",
        R"({"type":"content_block_delta","index":7,"delta":{"type":"input_json_delta","partial_json":"{}"}})",
    });
    EXPECT_EQ(events, (std::vector<LLMEvent>{call("c1", "a", "{}"), call("c3", "b", "{}"), LLMEvent::done({})}));
}

TEST(AnthropicStreamParserEvents, BrokenCalls) {
    // The block is stopped properly, but its arguments end after the colon and so are not valid
    // JSON.
    const std::vector<std::string> half = {
        R"({"type":"content_block_start","index":0,"content_block":{"type":"tool_use","id":"x","name":"n"}})",
        R"({"type":"content_block_delta","index":0,"delta":{"type":"input_json_delta","partial_json":" {\"a\": "}})",
        R"({"type":"content_block_stop","index":0})",
    };
    // With no stop reason the broken call counts as a lost connection. This can't be decided at
    // the block's stop, because the reason may still follow, as the next cases show.
    LLMError closed = errorOf(half);
    EXPECT_EQ(closed,
              LLMError(LLMError::Kind::network, "The connection to Anthropic closed in the middle of a tool call."));
    // Appends the stop reason after the block's stop, so the parser must hold the broken call
    // until the reason is known.
    auto withReason = [&](const char* reason) {
        auto data = half;
        data.push_back(std::string(R"({"type":"message_delta","delta":{"stop_reason":")") + reason + "\"}}");
        return data;
    };
    // The same half call ends in two more ways: max_tokens makes it a cut-off error, while
    // tool_use lets the call through with its raw text, leading space included.
    EXPECT_TRUE(errorOf(withReason("max_tokens")).isCutOff());
    EXPECT_EQ(run(withReason("tool_use")), (std::vector<LLMEvent>{call("x", "n", " {\"a\": "), LLMEvent::done({})}));
}

TEST(AnthropicStreamParserEvents, UsageAndStopReasons) {
    AnthropicStreamParser p;
    auto events = run(
        p,
        {
            R"({"type":"message_start","message":{"usage":{"input_tokens":10,"cache_read_input_tokens":100,"cache_creation_input_tokens":5,"output_tokens":1}}})",
            R"({"type":"message_delta","delta":{"stop_reason":"end_turn"},"usage":{"output_tokens":42}})",
        });
    // Input is 10 + 100 + 5 = 115, both cache counts included, and the 100 cache reads are also
    // given separately. The later output count of 42 replaces the 1 from message_start; it is not
    // added to it.
    EXPECT_EQ(events.back(), LLMEvent::done(LLMUsage{115, 42, 100}));
    EXPECT_EQ(p.stopReason, "end_turn");

    // Running out of tokens is an error when nothing was received, but with some text already out,
    // as in the next case, the reply ends normally.
    EXPECT_TRUE(errorOf({R"({"type":"message_delta","delta":{"stop_reason":"max_tokens"}})"}).isCutOff());
    EXPECT_EQ(run({kStartText, R"({"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":"a"}})",
                   R"({"type":"message_delta","delta":{"stop_reason":"max_tokens"}})"}),
              (std::vector<LLMEvent>{LLMEvent::text("a"), LLMEvent::done({})}));
    // A refusal without text gets a fixed sentence, so the reply is not empty. If the model wrote
    // its own text, as in the next case, that stands alone. The next case also shows that text
    // inside content_block_start is passed on.
    EXPECT_EQ(run({R"({"type":"message_delta","delta":{"stop_reason":"refusal"}})"}),
              (std::vector<LLMEvent>{LLMEvent::text("The model declined this request."), LLMEvent::done({})}));
    EXPECT_EQ(run({R"({"type":"content_block_start","index":0,"content_block":{"type":"text","text":"No."}})",
                   R"({"type":"message_delta","delta":{"stop_reason":"refusal"}})"}),
              (std::vector<LLMEvent>{LLMEvent::text("No."), LLMEvent::done({})}));
}

TEST(AnthropicStreamParserErrors, Mapping) {
    struct Case {
        std::string type;
        LLMError::Kind kind;
        // Stays empty for the types that are expected to carry no status number.
        std::optional<std::int64_t> status;
        std::string lead;
    };
    const Case cases[] = {
        {"overloaded_error", LLMError::Kind::server, 529, "Anthropic is overloaded."},
        {"rate_limit_error", LLMError::Kind::rateLimited, 429, "Anthropic is rate limiting requests."},
        {"authentication_error", LLMError::Kind::unauthorized, std::nullopt, "Anthropic refused the key."},
        {"permission_error", LLMError::Kind::unauthorized, std::nullopt, "Anthropic refused the key."},
        {"invalid_request_error", LLMError::Kind::badReply, 400, "Anthropic rejected the request."},
        {"api_error", LLMError::Kind::server, std::nullopt, "Anthropic had a problem."},
    };
    for (const auto& c : cases) {
        LLMError e = errorOf({R"({"type":"error","error":{"type":")" + c.type + R"(","message":"busy"}})"});
        EXPECT_EQ(e, LLMError(c.kind, c.lead + " Anthropic said: busy", c.status)) << c.type;
    }
    // Without an error object the general lead and "unknown error" are used.
    EXPECT_EQ(errorOf({R"({"type":"error"})"}).message, "Anthropic had a problem. Anthropic said: unknown error");
}

TEST(AnthropicStreamParserWhole, Replies) {
    AnthropicStreamParser p;
    // The empty object and the thinking block are skipped. The input is written back as compact
    // JSON with its keys sorted, so b, a becomes a, b. The missing cache count reads as 0.
    auto reply = JSON::parse(R"({"type":"message","stop_reason":"tool_use","usage":{"input_tokens":3,"output_tokens":4},
        "content":[{"type":"text","text":"Look"},{},{"type":"thinking"},
                   {"type":"tool_use","id":"u","name":"computer","input":{"b":1,"a":[true]}}]})");
    ASSERT_TRUE(reply);
    auto events = p.consumeWhole(*reply);
    // consumeWhole does not add the done event itself, so finish is needed after a whole reply
    // too.
    for (auto& e : p.finish()) events.push_back(e);
    EXPECT_EQ(events, (std::vector<LLMEvent>{LLMEvent::text("Look"), call("u", "computer", "{\"a\":[true],\"b\":1}"),
                                             LLMEvent::done(LLMUsage{3, 4, 0})}));
    // In turn: no content, a wrong type, and no object at all.
    for (const char* bad : {R"({"type":"message"})", R"({"type":"other","content":[]})", "[1]"}) {
        AnthropicStreamParser q;
        try {
            q.consumeWhole(*JSON::parse(bad));
            ADD_FAILURE() << bad;
        } catch (const LLMError& e) {
            EXPECT_EQ(e, LLMError(LLMError::Kind::badReply, "Anthropic sent a reply Lanternfly could not read."))
                << bad;
        }
    }
    AnthropicStreamParser r;
    try {
        // An error object is recognised without a top-level type and is mapped by its own type,
        // not reported as an unreadable reply.
        r.consumeWhole(*JSON::parse(R"({"error":{"type":"rate_limit_error","message":"slow"}})"));
        ADD_FAILURE();
    } catch (const LLMError& e) {
        EXPECT_EQ(e.kind, LLMError::Kind::rateLimited);
    }
}

namespace {

// What a stream accumulates to, in the shape the reference script prints.
struct Accumulated {
    std::string text;
    std::vector<JSON> tools;  // {id, name, input}
    std::optional<std::string> stopReason;
    LLMUsage usage;
    // Both sides set the same fixed word, so the comparison asks whether a stream failed, not how.
    std::optional<std::string> error;

    bool operator==(const Accumulated&) const = default;
};

// Lets a failed comparison print both values in readable form; "-" stands for an absent one.
std::ostream& operator<<(std::ostream& os, const Accumulated& a) {
    os << "text=" << a.text << " tools=";
    for (const auto& t : a.tools) os << t.text() << ' ';
    return os << "stop=" << a.stopReason.value_or("-") << " usage=" << a.usage.inputTokens << '/'
              << a.usage.outputTokens << '/' << a.usage.cachedTokens << " error=" << a.error.value_or("-");
}

// Decodes the bytes in the given chunks and feeds each event's data.
Accumulated accumulate(const std::vector<std::string_view>& chunks) {
    Accumulated out;
    AnthropicStreamParser parser;
    ToviModels::SSEDecoder decoder;
    // Text is joined, so it doesn't matter how it was cut into events. Arguments are parsed, so
    // calls are compared as JSON values and not by spacing.
    auto take = [&](const std::vector<LLMEvent>& events) {
        for (const auto& e : events) {
            if (auto* t = e.asText()) out.text += t->text;
            if (auto* c = e.asToolCall())
                out.tools.push_back(
                    JSON::object({{"id", c->id}, {"name", c->name}, {"input", JSON::arguments(c->arguments)}}));
            if (auto* d = e.asDone()) out.usage = d->usage;
        }
    };
    try {
        for (auto chunk : chunks)
            for (const auto& event : decoder.feed(chunk)) take(parser.consume(event.data));
        // The decoder is finished before the parser, so that an event it releases at the end of
        // the bytes still reaches consume.
        for (const auto& event : decoder.finish()) take(parser.consume(event.data));
        take(parser.finish());
    } catch (const LLMError&) {
        // Drops what came before the failure, because fromReference sets nothing but the error for
        // a failed stream.
        out = Accumulated{};
        out.error = "failed";
        return out;
    }
    out.stopReason = parser.stopReason;
    return out;
}

// The SDK's message in the same terms: its input count plus both cache counts.
Accumulated fromReference(const JSON& r) {
    Accumulated out;
    if (r["error"]) {
        out.error = "failed";
        return out;
    }
    // Relies on the script printing text, tools, stop_reason and usage whenever it prints no
    // error; a stop_reason that is not a string leaves the field empty.
    out.text = *r["text"]->stringValue();
    for (const auto& t : *r["tools"]->arrayValue()) out.tools.push_back(t);
    if (const auto* s = r["stop_reason"]->stringValue()) out.stopReason = *s;
    const JSON& u = *r["usage"];
    auto count = [&](const char* key) { return u[key] ? u[key]->intValue().value_or(0) : 0; };
    // Added up as the parser does it: 10 new, 100 read and 5 created tokens give an input of 115,
    // with 100 cached.
    out.usage =
        LLMUsage{count("input_tokens") + count("cache_read_input_tokens") + count("cache_creation_input_tokens"),
                 count("output_tokens"), count("cache_read_input_tokens")};
    return out;
}

}  // namespace

// Recorded streams read by the official SDK and by the parser: the same text,
// tool calls, stop reason and usage, for every split of the bytes in two.
TEST(AnthropicStreamParserReference, MatchesOfficialSDK) {
    if (auto why = ToviTesting::nodeMissing()) GTEST_SKIP() << *why;
    int compared = 0;
    for (const auto& entry :
         std::filesystem::directory_iterator(ToviTesting::testData("Anthropic/tests/data/anthropic"))) {
        SCOPED_TRACE(entry.path().filename().string());
        std::string bytes = ToviTesting::readBytes(entry.path());
        auto out = ToviTesting::runNode("anthropic-accumulate.mjs", entry.path());
        ASSERT_TRUE(out);
        auto reference = JSON::parse(*out);
        ASSERT_TRUE(reference && reference->objectValue()) << *out;
        const Accumulated expected = fromReference(*reference);
        std::string_view all = bytes;
        EXPECT_EQ(accumulate({all}), expected);
        // Runs up to and including the size, so an empty first and an empty last chunk are covered
        // too. A cut can fall inside a line or a multi-byte character and must not change the
        // result.
        for (std::size_t at = 0; at <= all.size(); ++at)
            ASSERT_EQ(accumulate({all.substr(0, at), all.substr(at)}), expected) << "split at " << at;
        ++compared;
    }
    // An empty data directory would otherwise let the test pass without comparing anything.
    EXPECT_GT(compared, 0);
}
