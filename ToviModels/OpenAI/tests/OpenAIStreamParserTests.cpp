/*
 * Feeds hand-written stream chunks to OpenAIStreamParser and compares the resulting events, errors
 * and parser state with expected values. Small builders wrap a text, a tool-call fragment or a
 * finish reason in the JSON of a streamed chunk. Two drivers, play and playCompact, pass the
 * chunks to consume in order, then call finish, and turn a thrown LLMError into a plain result
 * that can be compared. The tests cover native tool calls, calls written inside the text, and
 * replies that are one JSON object whose actions go to an action stream. The parser keeps state
 * between chunks, so every case gets a new one, and its public fields are read only after the
 * whole reply has been played.
 */
#include "ToviModels/OpenAI/OpenAIStreamParser.h"

#include <gtest/gtest.h>

#include "ToviModels/Transport/JSON.h"
#include "ToviPlatform/Text/Text.h"

using ToviCore::LLMError;
using ToviCore::LLMEvent;
using ToviCore::LLMUsage;
using ToviCore::ToolCall;
using ToviModels::JSON;
using ToviModels::OpenAIStreamParser;
using Kind = LLMError::Kind;

namespace {

// What one played reply led to. Both members can be filled: events gathered before an error was
// thrown stay in the list.
struct Outcome {
    std::vector<LLMEvent> events;
    std::optional<LLMError> error;
};

// The parser is taken by reference so that a test can still read fields such as extras or
// foundTextCalls afterwards. If consume throws, the remaining chunks and finish are skipped. An
// error thrown by finish lands in the same place, so a case can't tell the two apart.
Outcome play(OpenAIStreamParser& parser, const std::vector<std::string>& chunks) {
    Outcome out;
    try {
        for (const auto& c : chunks)
            for (auto& e : parser.consume(c)) out.events.push_back(std::move(e));
        for (auto& e : parser.finish()) out.events.push_back(std::move(e));
    } catch (const LLMError& e) {
        out.error = e;
    }
    return out;
}

// Pastes deltaJSON in as it is, so it must already be valid JSON. For example, delta("{}", "stop")
// gives {"choices":[{"index":0,"delta":{},"finish_reason":"stop"}]}. The finish reason is pasted
// without escaping too.
std::string delta(const std::string& deltaJSON, const std::string& finish = "") {
    std::string choice = R"({"index":0,"delta":)" + deltaJSON;
    // Without a finish reason the key is left out altogether, as in the middle of a stream.
    if (!finish.empty()) choice += R"(,"finish_reason":")" + finish + "\"";
    return R"({"choices":[)" + choice + "}]}";
}
// Text goes through JSON::object so that quotes and line breaks are escaped. The fenced calls and
// the compact replies below contain both JSON quotes and, in part, newlines, and would break the
// chunk if pasted raw.
std::string content(const std::string& text, const std::string& finish = "") {
    return delta(JSON::object({{"content", text}}).text(), finish);
}
std::string finish(const std::string& reason) { return delta("{}", reason); }
// Takes one element of the tool_calls array as raw JSON, so a case can leave out the index, id or
// name, or send arguments of another type than a string.
std::string fragment(const std::string& fragmentJSON) { return delta(R"({"tool_calls":[)" + fragmentJSON + "]}"); }

// Builds an expected call with a null last member, as native and text calls carry no action
// stream. The compact cases use it only as a marker, because there the id differs and the stream
// belongs to the parser.
LLMEvent call(const std::string& id, const std::string& name, const std::string& args) {
    return LLMEvent::toolCall(ToolCall{id, name, args, nullptr});
}
LLMEvent text(const std::string& t) { return LLMEvent::text(t); }
LLMEvent done(LLMUsage u = {}) { return LLMEvent::done(u); }

// Expected when the chunks end without a finish reason while the open call's arguments are still
// half an object. With complete arguments the same ending emits the call and a normal done.
const LLMError closedMidCall(Kind::network, "The model server closed the connection in the middle of a tool call.");

}  // namespace

TEST(OpenAIStreamParserTests, NativeReplies) {
    struct Case {
        const char* name;
        std::vector<std::string> chunks;
        std::vector<LLMEvent> events;
        // Cases that expect success leave this last member out, and aggregate initialization then
        // makes it empty.
        std::optional<LLMError> error;
    };
    // The arguments {"x": are tried with three endings: "length" is the cut-off error, "stop"
    // emits them raw, and no finish reason is a network error. In made-up ids the first number is
    // the call's position and the second counts the made-up ids. So with an unnamed call at index
    // 1, which is dropped but still takes a position, the call at index 2 becomes call_3_2. Usage
    // values are prompt, completion and cached tokens, and a later null or a wrongly typed count
    // leaves the earlier numbers as they were.
    const Case cases[] = {
        {"done marker and blank data yield nothing",
         {"[DONE]", "  ", "not json", "[1,2]", content("Hi", "stop"), "[DONE]"},
         {text("Hi"), done()}},
        {"one call in three fragments",
         {fragment(R"({"index":0,"id":"call_a","function":{"name":"computer","arguments":""}})"),
          fragment(R"({"index":0,"function":{"arguments":"{\"actions\":"}})"),
          fragment(R"({"index":0,"function":{"arguments":"[]}"}})"), finish("tool_calls")},
         {call("call_a", "computer", R"({"actions":[]})"), done()}},
        {"index 1 closes call 0; a late index 0 starts a new call",
         {fragment(R"({"index":0,"id":"a","function":{"name":"f","arguments":"{\"x\":"}})"),
          fragment(R"({"index":1,"id":"b","function":{"name":"g","arguments":"{}"}})"),
          fragment(R"({"index":0,"id":"c","function":{"name":"h","arguments":"{}"}})"), finish("tool_calls")},
         {call("a", "f", R"({"x":)"), call("b", "g", "{}"), call("c", "h", "{}"), done()}},
        {"a new name without index after complete arguments starts a second call",
         {fragment(R"({"function":{"name":"f","arguments":"{\"a\":1}"}})"),
          fragment(R"({"function":{"name":"g","arguments":"{}"}})"), finish("stop")},
         {call("call_1_1", "f", R"({"a":1})"), call("call_2_2", "g", "{}"), done()}},
        {"made-up ids count positions and made-up ids; nameless calls are dropped",
         {fragment(R"({"index":0,"function":{"name":"f"}})"), fragment(R"({"index":1,"id":"real","function":{}})"),
          fragment(R"({"index":2,"function":{"name":"g"}})"), finish("tool_calls")},
         {call("call_1_1", "f", "{}"), call("call_3_2", "g", "{}"), done()}},
        {"a name streamed in pieces is joined, a repeated name stays single",
         {fragment(R"({"index":0,"id":"x","function":{"name":"comp"}})"),
          fragment(R"({"index":0,"function":{"name":"uter"}})"),
          fragment(R"({"index":1,"id":"y","function":{"name":"f"}})"),
          fragment(R"({"index":1,"function":{"name":"f"}})"), finish("tool_calls")},
         {call("x", "computer", "{}"), call("y", "f", "{}"), done()}},
        {"quoted object arguments are unwrapped; null and blank give {}",
         {fragment(R"({"index":0,"id":"a","function":{"name":"f","arguments":"\"{\\\"k\\\":1}\""}})"),
          fragment(R"({"index":1,"id":"b","function":{"name":"f","arguments":null}})"),
          fragment(R"({"index":2,"id":"c","function":{"name":"f","arguments":"  "}})"),
          fragment(R"({"index":3,"id":"d","function":{"name":"f","arguments":{"z":[1]}}})"), finish("tool_calls")},
         {call("a", "f", R"({"k":1})"), call("b", "f", "{}"), call("c", "f", "{}"), call("d", "f", R"({"z":[1]})"),
          done()}},
        {"length with unreadable open arguments is the cut-off",
         {fragment(R"({"index":0,"id":"a","function":{"name":"f","arguments":"{\"x\":"}})"), finish("length")},
         {},
         LLMError::cutOff()},
        {"stop with the same arguments emits them raw",
         {fragment(R"({"index":0,"id":"a","function":{"name":"f","arguments":"{\"x\":"}})"), finish("stop")},
         {call("a", "f", R"({"x":)"), done()}},
        {"no finish reason and half an object: closed mid-call",
         {fragment(R"({"index":0,"id":"a","function":{"name":"f","arguments":"{\"x\":"}})")},
         {},
         closedMidCall},
        {"no finish reason, complete arguments: emitted at the end",
         {fragment(R"({"index":0,"id":"a","function":{"name":"f","arguments":"{\"x\":1}"}})")},
         {call("a", "f", R"({"x":1})"), done()}},
        {"length after text ends normally", {content("Partial an"), finish("length")}, {text("Partial an"), done()}},
        {"length before anything is the cut-off", {finish("length")}, {}, LLMError::cutOff()},
        {"error as a string",
         {content("a"), R"({"error":"overloaded"})"},
         {},
         LLMError(Kind::server, "The model server reported an error: overloaded")},
        {"error object without a string message",
         {R"({"error":{"code":5}})"},
         {},
         LLMError(Kind::server, "The model server reported an error: unknown error")},
        {"error object with a message",
         {R"({"error":{"message":"bad key"}})"},
         {},
         LLMError(Kind::server, "The model server reported an error: bad key")},
        {"null error is no error",
         {R"({"error":null,"choices":[{"delta":{"content":"x"},"finish_reason":"stop"}]})"},
         {text("x"), done()}},
        {"usage with details, kept by later chunks, cached tokens read directly as well",
         {content("a"),
          R"({"choices":[],"usage":{"prompt_tokens":120,"completion_tokens":7,"prompt_tokens_details":{"cached_tokens":100}}})",
          R"({"choices":[{"delta":{},"finish_reason":"stop"}]})", R"({"usage":null})",
          R"({"usage":{"completion_tokens":"x"}})"},
         {text("a"), done(LLMUsage{120, 7, 100})}},
        {"cached tokens directly in usage",
         {content("a", "stop"), R"({"usage":{"prompt_tokens":3,"completion_tokens":2.0,"cached_tokens":1}})"},
         {text("a"), done(LLMUsage{3, 2, 1})}},
        {"a whole reply uses message instead of delta",
         {R"({"choices":[{"message":{"content":"Whole","tool_calls":[{"id":"w","function":{"name":"f","arguments":"{}"}}]},"finish_reason":"tool_calls"}]})"},
         {text("Whole"), call("w", "f", "{}"), done()}},
        {"think sections are removed from shown text",
         {content("<think>plan"), content("</think>\n\nHello"), finish("stop")},
         {text("Hello"), done()}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OpenAIStreamParser parser;
        Outcome out = play(parser, c.chunks);
        // Compares two optionals, so it fails for an unexpected error, for a missing one and for
        // one of a different kind or text alike.
        EXPECT_EQ(out.error, c.error);
        // Events are checked only where success is expected. The empty event lists of the error
        // cases therefore say nothing about text that was sent before the failure.
        if (!c.error) {
            EXPECT_EQ(out.events, c.events);
        }
    }
}

// Extra content is stored under the id of the emitted call, even if that id was made up. The
// second call here has no id, so its key is call_2_1: second position, first made-up id.
TEST(OpenAIStreamParserTests, ExtrasOfEmittedCalls) {
    OpenAIStreamParser parser;
    auto out = play(
        parser, {fragment(R"({"index":0,"id":"a","extra_content":{"google":{"sig":"s1"}},"function":{"name":"f"}})"),
                 fragment(R"({"index":0,"extra_content":null,"function":{"arguments":"{}"}})"),
                 fragment(R"({"index":1,"function":{"name":"g"},"extra_content":"e2"})"), finish("tool_calls")});
    ASSERT_FALSE(out.error);
    // The second fragment of call "a" carries a null extra_content, which must not replace the
    // value from the first one. The stored value may be an object or, as for the second call, a
    // plain string.
    EXPECT_EQ(parser.extras, (std::map<std::string, JSON>{{"a", *JSON::parse(R"({"google":{"sig":"s1"}})")},
                                                          {"call_2_1", JSON("e2")}}));
}

// Covers the two ways of finding calls in text. With fallback the call is taken out of the shown
// text, which is why text has to be held back while streaming. With detect the text is shown in
// full, the call is added after it, and foundTextCalls reports this.
TEST(OpenAIStreamParserTests, TextToolMode) {
    // The only tool on offer. A fenced block that names another one, such as "shell", has to come
    // out as text.
    const std::set<std::string> tools{"computer"};
    struct Case {
        const char* name;
        bool fallback;
        bool detect;
        std::vector<std::string> chunks;
        std::vector<LLMEvent> events;
        bool foundTextCalls;
    };
    const std::string fencedCall = "```json\n{\"tool\":\"computer\",\"arguments\":{\"actions\":[]}}\n```";
    // A reply far longer than ten characters of any width, one character per
    // chunk: each chunk shows all but the last ten characters of the text so
    // far (combining marks, emoji with modifiers and flag pairs among them).
    std::vector<std::string> longChunks;
    std::vector<LLMEvent> longEvents;
    {
        // Units of different byte lengths, so that a parser counting bytes instead of characters
        // would hold back the wrong amount or cut a character in two.
        const std::string units[] = {"e\xCC\x81", "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD",
                                     "a",         "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA",
                                     " ",         "\xE4\xB8\xAD"};
        std::string sofar;
        std::size_t shown = 0;
        for (int i = 0; i < 600; ++i) {
            // 7 leaves remainder 1 when divided by 6, so the units come in order, and 600 rounds
            // use each of them 100 times.
            const std::string& unit = units[(i * 7) % 6];
            longChunks.push_back(content(unit));
            sofar += unit;
            // Byte offset at which the last ten characters start. While the text has no more than
            // ten characters the suffix is the whole text and the limit is 0.
            std::size_t limit = sofar.size() - ToviPlatform::Text::suffix(sofar, 10).size();
            // A chunk that frees no new text must yield no event, so none is expected. The check
            // also keeps the unsigned subtraction below from wrapping.
            if (limit > shown) {
                longEvents.push_back(text(sofar.substr(shown, limit - shown)));
                shown = limit;
            }
        }
        longChunks.push_back(finish("stop"));
        // The end of the reply releases the held characters in a single event, before done.
        longEvents.push_back(text(sofar.substr(shown)));
        longEvents.push_back(done());
    }
    // The hold-back can be followed by counting. "The quick brown fox" has 19 characters, so 9 are
    // shown, "The quick". After " jumps" there are 25, so 15 may be shown and " brown" follows.
    // The last ten come at the end. In the fenced case, substr(0, 9) cuts right after the opening
    // brace, so the block is not yet recognizable as a call when the first part arrives.
    const Case cases[] = {
        {"a long reply holds back exactly its last ten characters", true, false, longChunks, longEvents, false},
        {"five characters show only at the end",
         true,
         false,
         {content("Hello"), finish("stop")},
         {text("Hello"), done()},
         false},
        {"plain text shows ten characters late",
         true,
         false,
         {content("The quick brown fox"), content(" jumps"), finish("stop")},
         {text("The quick"), text(" brown"), text(" fox jumps"), done()},
         false},
        {"a sentence then a fenced call",
         true,
         false,
         {content("I will look now.\n"), content(fencedCall.substr(0, 9)), content(fencedCall.substr(9)),
          finish("stop")},
         {text("I will "), text("look now.\n"), call("call_text_1", "computer", R"({"actions":[]})"), done()},
         false},
        {"a tool that was not offered is shown whole",
         true,
         false,
         {content("Hm.\n```json\n{\"tool\":\"shell\"}\n```"), finish("stop")},
         {text("Hm.\n"), text("```json\n{\"tool\":\"shell\"}\n```"), done()},
         false},
        {"think section before the call",
         true,
         false,
         {content("<think>should I?</think>\n"), content(fencedCall), finish("stop")},
         {call("call_text_1", "computer", R"({"actions":[]})"), done()},
         false},
        {"detection finds a call written as text",
         false,
         true,
         {content("Looking.\n" + fencedCall), finish("stop")},
         {text("Looking.\n" + fencedCall), call("call_text_1", "computer", R"({"actions":[]})"), done()},
         true},
        {"detection leaves a reply with a real call alone",
         false,
         true,
         {content(fencedCall), fragment(R"({"index":0,"id":"r","function":{"name":"computer","arguments":"{}"}})"),
          finish("tool_calls")},
         {text(fencedCall), call("r", "computer", "{}"), done()},
         false},
        {"without detection text stays text",
         false,
         false,
         {content(fencedCall), finish("stop")},
         {text(fencedCall), done()},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OpenAIStreamParser parser(c.fallback, tools, c.detect);
        Outcome out = play(parser, c.chunks);
        // The message is only evaluated if the assertion fails, so the empty optional is not
        // dereferenced on success. A failure here leaves the whole test, and later cases don't
        // run.
        ASSERT_FALSE(out.error) << out.error->message;
        EXPECT_EQ(out.events, c.events);
        EXPECT_EQ(parser.foundTextCalls, c.foundTextCalls);
    }
}

namespace {

// Result of a reply played in compact mode, with the parser's stream and failure flag copied out
// because the parser itself ends with playCompact.
struct CompactOutcome {
    Outcome outcome;
    std::vector<std::size_t> callAt;  // index of the chunk whose events held the tool call
    std::shared_ptr<ToviCore::ActionStream> stream;
    std::vector<std::string> actions;
    std::optional<std::string> arguments;
    bool failed = false;
};

// Works like play but also notes when each tool call appeared, since in this mode the call must be
// announced before the reply is complete. The last constructor argument is the name that the
// announced call carries.
CompactOutcome playCompact(const std::vector<std::string>& chunks) {
    OpenAIStreamParser parser(false, {}, false, "computer");
    CompactOutcome out;
    try {
        for (std::size_t i = 0; i < chunks.size(); ++i)
            for (auto& e : parser.consume(chunks[i])) {
                if (e.asToolCall()) out.callAt.push_back(i);
                out.outcome.events.push_back(std::move(e));
            }
        for (auto& e : parser.finish()) {
            // Calls that come from finish get an index one past the last chunk, which sets them
            // apart from calls found while streaming.
            if (e.asToolCall()) out.callAt.push_back(chunks.size());
            out.outcome.events.push_back(std::move(e));
        }
    } catch (const LLMError& e) {
        out.outcome.error = e;
    }
    out.stream = parser.actionStream;
    out.failed = parser.compactFailed;
    // A reply may open no stream at all, for example a plain done text or prose. Actions then stay
    // empty, and that is what those cases expect.
    if (out.stream) {
        out.actions = out.stream->actions();
        out.arguments = out.stream->argumentsJSON();
    }
    return out;
}

// Cuts by bytes, so the text should be ASCII or a character could be split between chunks. The
// size must be above zero or the loop would not end. The last piece may be shorter: 104 bytes cut
// at 20 give five full pieces and one of 4.
std::vector<std::string> pieces(const std::string& text, std::size_t size) {
    std::vector<std::string> out;
    for (std::size_t at = 0; at < text.size(); at += size) out.push_back(content(text.substr(at, size)));
    return out;
}

}  // namespace

TEST(OpenAIStreamParserTests, CompactReplies) {
    // The first action completes in the third chunk; the tool call comes with it.
    {
        const std::string reply =
            R"({"note":"n","actions":[{"do":"click","id":3},{"do":"type","text":"hi"}],"next":"more","reply":"Typing."})";
        auto chunks = pieces(reply, 20);
        chunks.push_back(finish("stop"));
        // Index of the chunk holding the closing brace of the first action. The searched text
        // starts at byte 37 and is 7 long, so it ends at byte 43, and 43 / 20 = 2.
        const std::size_t firstActionEnds = (reply.find(R"("id":3})") + 7 - 1) / 20;
        auto out = playCompact(chunks);
        ASSERT_FALSE(out.outcome.error) << out.outcome.error->message;
        // One call only, and exactly in that chunk: neither earlier, before an action is complete,
        // nor again for the second action.
        ASSERT_EQ(out.callAt, (std::vector<std::size_t>{firstActionEnds}));
        // Guards the test itself. The last entry is the finish chunk and the one before it the
        // last piece of the reply, so the call has to come before that piece, here 2 < 5.
        ASSERT_LT(firstActionEnds, chunks.size() - 2);
        // Just the call and done. The reply text isn't shown as an event because next is "more";
        // it arrives in the closing done action instead.
        ASSERT_EQ(out.outcome.events.size(), 2u);
        const ToolCall* announced = out.outcome.events[0].asToolCall();
        EXPECT_EQ(announced->name, "computer");
        EXPECT_EQ(announced->arguments, "");
        // Six characters of "reply_" and eight more that vary, so only length, prefix and lower
        // case can be checked.
        EXPECT_EQ(announced->id.size(), 14u);
        EXPECT_EQ(announced->id.rfind("reply_", 0), 0u);
        EXPECT_EQ(announced->id, ToviPlatform::Text::lowercased(announced->id));
        // The two actions come through as written, and a third is added from next and reply once
        // the object is complete.
        EXPECT_EQ(out.actions, (std::vector<std::string>{R"({"do":"click","id":3})", R"({"do":"type","text":"hi"})",
                                                         R"({"do":"done","next":"more","text":"Typing."})"}));
        EXPECT_TRUE(out.stream->isEnded());
    }
    struct Case {
        const char* name;
        std::vector<std::string> chunks;
        std::vector<LLMEvent> events;  // tool calls compared by presence only
        std::vector<std::string> actions;
        // An error and the failed flag are separate outcomes. Prose throws nothing, yields no
        // events, not even done, and sets the flag. An object cut off by "length" throws and
        // leaves the flag unset.
        std::optional<LLMError> error;
        bool failed;
    };
    // Key order matters for showing text: "reply" is streamed only if next was already read as
    // "done". If next comes later, the same text appears only in the done action. A reply with no
    // actions, no next and only blanks becomes a wait of 200 ms, so the stream still gets an
    // action.
    const Case cases[] = {
        {"no actions, next done: text shows while streaming, then one done action",
         {content(R"({"note":"","actions":[],"next":"done","reply":"All )"), content(R"(set."})"), finish("stop")},
         {text("All "), text("set."), call("", "computer", ""), done()},
         {R"({"do":"done","next":"done","text":"All set."})"},
         std::nullopt,
         false},
        {"a done text without actions or next shows and opens no stream",
         {content(R"({"done":"Finished )"), content(R"(it."})"), finish("stop")},
         {text("Finished "), text("it."), done()},
         {},
         std::nullopt,
         false},
        {"reply characters before next is read are not shown",
         {content(R"({"actions":[],"reply":"Almost","next":"more"})"), finish("stop")},
         {call("", "computer", ""), done()},
         {R"({"do":"done","next":"more","text":"Almost"})"},
         std::nullopt,
         false},
        {"a think section before the object is hidden; one inside stays",
         {content("<think>hm {no}</think>\n"), content(R"({"actions":[],"next":"done","reply":"<think>x"})"),
          finish("stop")},
         {text("<think>x"), call("", "computer", ""), done()},
         {R"({"do":"done","next":"done","text":"<think>x"})"},
         std::nullopt,
         false},
        {"no actions, no next, blank reply: a short wait",
         {content(R"({"note":"","actions":[],"reply":"  "})"), finish("stop")},
         {call("", "computer", ""), done()},
         {R"({"do":"wait","ms":200})"},
         std::nullopt,
         false},
        {"nothing at all is the empty reply",
         {finish("stop")},
         {},
         {},
         LLMError(Kind::server, "The model sent an empty reply."),
         false},
        {"prose instead of an object: no events, marked failed",
         {content("I cannot do JSON."), finish("stop")},
         {},
         {},
         std::nullopt,
         true},
        {"cut off before any text", {finish("length")}, {}, {}, LLMError::cutOff(), false},
        {"cut off in the middle of the object is the cut-off, not a failure to keep the schema",
         {content(R"({"note":"thinking about it)"), finish("length")},
         {},
         {},
         LLMError::cutOff(),
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto out = playCompact(c.chunks);
        EXPECT_EQ(out.outcome.error, c.error);
        EXPECT_EQ(out.failed, c.failed);
        // Must stop the case on a mismatch, since the loop below uses one index for both lists.
        // Unlike in the native test, events are compared for error cases too.
        ASSERT_EQ(out.outcome.events.size(), c.events.size());
        for (std::size_t i = 0; i < c.events.size(); ++i) {
            if (const ToolCall* want = c.events[i].asToolCall()) {
                const ToolCall* got = out.outcome.events[i].asToolCall();
                ASSERT_TRUE(got);
                EXPECT_EQ(got->name, want->name);
                // The announced call must hold the very stream that the parser exposes, since the
                // actions checked below are read from the parser's pointer.
                EXPECT_EQ(got->stream, out.stream);
            } else {
                EXPECT_EQ(out.outcome.events[i], c.events[i]);
            }
        }
        EXPECT_EQ(out.actions, c.actions);
    }
}

// The usage chunk has no choices and comes after the finish reason, so the counts must still be
// accepted then. They have to reach both the action stream and the done event, with cached tokens
// at 0 when none are reported.
TEST(OpenAIStreamParserTests, CompactUsageReachesTheActionStream) {
    auto out = playCompact({content(R"({"actions":[{"do":"see"}],"next":"more","reply":""})"), finish("stop"),
                            R"({"choices":[],"usage":{"prompt_tokens":10,"completion_tokens":4}})"});
    ASSERT_FALSE(out.outcome.error);
    // Stops the test if no stream was opened, because the next check dereferences the pointer.
    ASSERT_TRUE(out.stream);
    EXPECT_EQ(out.stream->usage(), (LLMUsage{10, 4, 0}));
    EXPECT_EQ(out.outcome.events.back(), done(LLMUsage{10, 4, 0}));
}
