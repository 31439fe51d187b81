/*
 * Pins the exact JSON that both live dialects write and the event that each reads from a server
 * message. Writers are compared as whole strings, so key order, escaping and left-out fields all
 * count; readers go through tables of message and event run by expectParses. The silence that
 * media messages carry and the raw action names are checked first, since the dialect tests build
 * on LiveAudio for their expected text. Reading the two dialects' tests side by side shows where
 * they differ: tag name, tools, images and cancelling.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "ToviModels/Live/GeminiLiveDialect.h"
#include "ToviModels/Live/OmniDuplexDialect.h"
#include "ToviPlatform/Data/Crypto.h"
#include "ToviPlatform/Text/Text.h"

using namespace ToviModels;
using E = LiveEvent;

namespace {

// One good schema and two bad ones. The first has extra spaces and its keys out of order, to show
// that schemas are written anew; the second is valid JSON but not an object, the third is not
// JSON. Both bad ones must come out as an empty object schema.
const std::vector<ToviCore::ToolSpec> kTools{
    {.name = "act", .description = "Do it.", .parameters = R"({ "type": "object", "properties": {"b": {}, "a": {}} })"},
    {.name = "bad", .description = "Bad schema.", .parameters = "[]"},
    {.name = "worse", .description = "Not JSON.", .parameters = "{"},
};

struct ParseCase {
    const char* message;
    LiveEvent event;
};

// Prints the message beside a mismatch and goes on, so one run shows all the failing rows.
void expectParses(const LiveDialect& dialect, const std::vector<ParseCase>& cases) {
    for (const auto& c : cases) EXPECT_EQ(dialect.parse(c.message), c.event) << c.message;
}

}  // namespace

TEST(LiveAudio, SilenceIsCachedForOneSecondAndEmptyForNone) {
    // One second is 16000 samples of two bytes each.
    EXPECT_EQ(LiveAudio::cachedSecond().bytes, 32000);
    EXPECT_EQ(LiveAudio::cachedSecond().b64, ToviPlatform::Crypto::base64Encode(std::string(32000, '\0')));
    EXPECT_EQ(LiveAudio::silence(1.0), LiveAudio::cachedSecond().b64);
    EXPECT_EQ(LiveAudio::silence(0.1), ToviPlatform::Crypto::base64Encode(std::string(3200, '\0')));
    // 0.00003125 s times 16000 is half a sample. It rounds up to one whole sample, hence two bytes
    // and not one.
    EXPECT_EQ(LiveAudio::silence(0.00003125), ToviPlatform::Crypto::base64Encode(std::string(2, '\0')));  // half up
    // Zero, negative and non-finite lengths must be caught before they are turned into a byte
    // count.
    for (double none : {0.0, -1.0, std::nan(""), double(INFINITY), -double(INFINITY)})
        EXPECT_EQ(LiveAudio::silence(none), "") << none;
    // An hour comes out as long as a minute, so the cap is no higher than 60 seconds and a wild
    // length cannot ask for huge memory.
    EXPECT_EQ(LiveAudio::silence(3600).size(), LiveAudio::silence(60).size());  // bounded
}

TEST(LiveActions, RawValuesAreExact) {
    // The raw value is shorter than the enumerator's name, so it cannot be derived from it.
    EXPECT_EQ(ToviCore::rawValue(LiveActions::automatic), "auto");
    EXPECT_EQ(ToviCore::fromRaw<LiveActions>("tools"), LiveActions::tools);
    EXPECT_EQ(ToviCore::fromRaw<LiveActions>("text"), LiveActions::text);
    // Matching is case-sensitive, and an unknown value gives nothing rather than a default.
    EXPECT_EQ(ToviCore::fromRaw<LiveActions>("Tools"), std::nullopt);
    // A server that says nothing about tool calls must stay distinct from one that says no.
    EXPECT_NE(LiveEvent(E::Ready{}), LiveEvent(E::Ready{.toolCalls = false}));
}

TEST(OmniDuplexDialect, WritesExactMessages) {
    OmniDuplexDialect omni;
    EXPECT_EQ(omni.name(), "vLLM-Omni duplex");
    EXPECT_TRUE(omni.greetsFirst() && omni.signalsResponseEnd() && omni.takesTextMidSession());
    EXPECT_EQ(omni.userText("hi"), std::vector<std::string>{R"({"text":"hi","type":"input.text.append"})"});
    // With toolCalls false the tools key is left out altogether, although tools are passed in. The
    // quotes and the newline in the instructions must arrive escaped.
    EXPECT_EQ(omni.setup("m", "Be \"brief\".\n", kTools, false),
              std::vector<std::string>{R"({"extra_body":{"auto_response":true},"instructions":"Be \"brief\".\n",)"
                                       R"("modalities":["text","audio","video"],"model":"m",)"
                                       R"("output_modalities":["text"],"type":"session.update"})"});
    // With toolCalls true the key is written even for an empty list.
    EXPECT_EQ(omni.setup("m", "i", {}, true)[0],
              R"({"extra_body":{"auto_response":true},"instructions":"i","modalities":["text","audio","video"],)"
              R"("model":"m","output_modalities":["text"],"tools":[],"type":"session.update"})");
    // Stands in for a parameter schema that cannot be used, so that one bad tool does not spoil
    // the whole setup message.
    const std::string empty = R"({"properties":{},"type":"object"})";
    // The tools keep their order in the list, while the keys inside each object are sorted:
    // properties b and a of the first tool come out as a and b.
    EXPECT_EQ(omni.setup("m", "i", kTools, true)[0],
              R"({"extra_body":{"auto_response":true},"instructions":"i","modalities":["text","audio","video"],)"
              R"("model":"m","output_modalities":["text"],"tools":[)"
              R"({"description":"Do it.","name":"act","parameters":{"properties":{"a":{},"b":{}},"type":"object"},)"
              R"("type":"function"},)"
              R"({"description":"Bad schema.","name":"bad","parameters":)" +
                  empty +
                  R"(,"type":"function"},)"
                  R"({"description":"Not JSON.","name":"worse","parameters":)" +
                  empty + R"(,"type":"function"}],"type":"session.update"})");
    // Without a frame there is no video_frames key, not an empty list.
    EXPECT_EQ(omni.media(std::nullopt, 1.0), std::vector<std::string>{R"({"audio":")" + LiveAudio::cachedSecond().b64 +
                                                                      R"(","type":"input_audio_buffer.append"})"});
    // Bytes FF D8 split into the six-bit groups 63, 61 and 32, which base64 writes as /9g plus one
    // padding sign. Zero seconds leaves the audio key in place with an empty string.
    EXPECT_EQ(omni.media(std::string("\xff\xd8"), 0)[0],
              R"({"audio":"","type":"input_audio_buffer.append","video_frames":["/9g="]})");
    // Neither the tool's name nor its ok flag is written, so a failed call reaches this server
    // only through its text.
    EXPECT_EQ(omni.toolResult("c1", "act", {.ok = false, .text = "done"}),
              std::vector<std::string>{R"({"item":{"call_id":"c1","output":"done","type":"function_call_output"},)"
                                       R"("type":"conversation.item.create"})"});
    auto withImage = omni.toolResult("c1", "act", {.ok = true, .text = "t", .image = std::string("\xff\xd8")});
    ASSERT_EQ(withImage.size(), 2u);
    // The image cannot go inside the result, so it follows as an ordinary media message with a
    // tenth of a second of silence.
    EXPECT_EQ(withImage[1], omni.media(std::string("\xff\xd8"), 0.1)[0]);
    EXPECT_EQ(omni.cancel(), std::vector<std::string>{R"({"type":"response.cancel"})"});
    EXPECT_EQ(omni.close(), std::vector<std::string>{R"({"type":"session.close"})"});
}

// Anything that is not an object with a known string type, matched by exact case, becomes Other
// and must not throw. For a started response the nested id wins if it is a string: an id of 5 is
// passed over and response_id r2 is taken. A finished response without a status counts as done,
// and a top-level status of cancelled beats a nested failed.
TEST(OmniDuplexDialect, ReadsEveryServerMessage) {
    // Used when no error message can be read from the status details. Top-level details win even
    // when unusable: the string x gives this sentence, not the nested "Deep."
    const char* failed = "The live model's response failed.";
    // Once an error key is present the top-level code is ignored, even if the value is a plain
    // string: the row with code c yields the code "error". Without that key the top-level code and
    // message are used.
    const char* error = "The live model server reported an error.";
    // Arguments sent as a string are kept letter for letter, spaces included; an object is written
    // out with sorted keys; missing or empty ones become {}. A name that is not a string becomes
    // empty. Empty text deltas yield Other, so they do not count as words. A tool_mode that is not
    // a string leaves the answer about tool calls open.
    expectParses(
        OmniDuplexDialect(),
        {
            {"not json", E::Other{}},
            {"[1]", E::Other{}},
            {"\"session.created\"", E::Other{}},
            {R"({"type":3})", E::Other{}},
            {R"({"kind":"session.created"})", E::Other{}},
            {R"({"type":"Session.Created"})", E::Other{}},
            {R"({"type":"session.created"})", E::Ready{}},
            {R"({"type":"session.created","capabilities":{"tool_mode":"auto"}})", E::Ready{.toolCalls = true}},
            {R"({"type":"session.created","capabilities":{"tool_mode":"none"}})", E::Ready{.toolCalls = false}},
            {R"({"type":"session.created","capabilities":{"tool_mode":1}})", E::Ready{}},
            {R"({"type":"session.created","capabilities":"none"})", E::Ready{}},
            {R"({"type":"response.created","response":{"id":"r1"},"response_id":"r2"})",
             E::ResponseStarted{.id = "r1"}},
            {R"({"type":"response.created","response":{"id":5},"response_id":"r2"})", E::ResponseStarted{.id = "r2"}},
            {R"({"type":"response.created"})", E::ResponseStarted{}},
            {R"({"type":"response.output_text.delta","delta":"Hi"})", E::Text{.text = "Hi"}},
            {R"({"type":"response.output_text.delta","delta":""})", E::Other{}},
            {R"({"type":"response.output_text.delta"})", E::Other{}},
            {R"({"type":"response.function_call_arguments.done","call_id":"c","name":"act",)"
             R"("arguments":"{\"x\": 1}","response_id":"r"})",
             E::ToolCall{.id = "c", .name = "act", .arguments = "{\"x\": 1}", .responseID = "r"}},
            {R"({"type":"response.function_call_arguments.done","call_id":"c","arguments":{"z":1,"a":[true]}})",
             E::ToolCall{.id = "c", .name = "", .arguments = R"({"a":[true],"z":1})"}},
            {R"({"type":"response.function_call_arguments.done","call_id":"c","name":7})",
             E::ToolCall{.id = "c", .name = "", .arguments = "{}"}},
            {R"({"type":"response.function_call_arguments.done","call_id":"c","arguments":""})",
             E::ToolCall{.id = "c", .name = "", .arguments = "{}"}},
            {R"({"type":"response.done"})", E::ResponseDone{}},
            {R"({"type":"response.done","status":"completed"})", E::ResponseDone{}},
            {R"({"type":"response.done","response":{"status":"cancelled"}})", E::ResponseCancelled{}},
            {R"({"type":"response.done","status":"cancelled","response":{"status":"failed"}})", E::ResponseCancelled{}},
            {R"({"type":"response.done","status":"failed"})", E::Failed{.code = "response_failed", .message = failed}},
            {R"({"type":"response.done","status":"failed","status_details":{"error":{"message":"Overloaded."}}})",
             E::Failed{.code = "response_failed", .message = "Overloaded."}},
            {R"({"type":"response.done","response":{"status":"failed",)"
             R"("status_details":{"error":{"message":"Deep."}}}})",
             E::Failed{.code = "response_failed", .message = "Deep."}},
            {R"({"type":"response.done","status":"failed","status_details":"x",)"
             R"("response":{"status_details":{"error":{"message":"Deep."}}}})",
             E::Failed{.code = "response_failed", .message = failed}},
            {R"({"type":"error","code":"c","message":"m"})", E::Failed{.code = "c", .message = "m"}},
            {R"({"type":"error","error":{"code":"bad","message":"Bad."}})",
             E::Failed{.code = "bad", .message = "Bad."}},
            {R"({"type":"error","error":"text","code":"c"})", E::Failed{.code = "error", .message = error}},
            {R"({"type":"error","error":null})", E::Failed{.code = "error", .message = error}},
            {R"({"type":"error","error":{"code":1}})", E::Failed{.code = "error", .message = error}},
            {R"({"type":"session.closed"})", E::Closed{}},
            {R"({"type":"session.close"})", E::Other{}},
        });
}

// The same message is parsed twice: the made-up id must be new each time, or results of two calls
// could not be told apart.
TEST(OmniDuplexDialect, ACallWithoutIdGetsAFreshOne) {
    OmniDuplexDialect omni;
    const char* message = R"({"type":"response.function_call_arguments.done","name":"act"})";
    const LiveEvent first = omni.parse(message), second = omni.parse(message);
    auto a = first.as<E::ToolCall>();
    auto b = second.as<E::ToolCall>();
    ASSERT_TRUE(a && b);
    EXPECT_TRUE(ToviPlatform::Crypto::isUUID(a->id));
    EXPECT_EQ(a->id.size(), 36u);
    // Upper-casing changes nothing, so the id is already in capitals. Its 36 characters are 32 hex
    // digits and four hyphens.
    EXPECT_EQ(a->id, ToviPlatform::Text::uppercased(a->id));
    EXPECT_NE(a->id, b->id);
}

TEST(GeminiLiveDialect, WritesExactMessages) {
    GeminiLiveDialect gemini("gemini-live-1");
    EXPECT_EQ(gemini.name(), "Gemini Live");
    // The condition is an "or", so both answers must be false. A caller can wait neither for a
    // greeting nor for an end-of-response message here.
    EXPECT_FALSE(gemini.greetsFirst() || gemini.signalsResponseEnd());
    EXPECT_TRUE(gemini.takesTextMidSession());
    EXPECT_EQ(gemini.userText("hi"), std::vector<std::string>{R"({"event_type":"input.text.append","text":"hi"})"});
    // The model's name decides: "duplex" anywhere in it, in any case, turns off text during the
    // session, and userText then returns no message at all instead of failing.
    for (const char* duplex : {"duplex", "Gemini-DUPLEX-2", "xDuPlExy"}) {
        GeminiLiveDialect d(duplex);
        EXPECT_FALSE(d.takesTextMidSession()) << duplex;
        EXPECT_TRUE(d.userText("hi").empty()) << duplex;
    }
    // The model written is the one given to setup, not the one the dialect was built with.
    EXPECT_EQ(gemini.setup("other", "i", {}, true)[0],
              R"({"event_type":"interaction.create","model":"other","system_instruction":"i","tools":[]})");
    // Unlike the duplex server's dialect, this one writes the tools even when toolCalls is false.
    EXPECT_EQ(gemini.setup("m", "i", {kTools[1]}, false)[0],
              R"({"event_type":"interaction.create","model":"m","system_instruction":"i","tools":[)"
              R"({"description":"Bad schema.","name":"bad","parameters":{"properties":{},"type":"object"},)"
              R"("type":"function"}]})");
    EXPECT_EQ(gemini.media(std::nullopt, 0.1),
              std::vector<std::string>{R"({"data":")" + LiveAudio::silence(0.1) +
                                       R"(","event_type":"input.audio.append","mime_type":"audio/pcm;rate=16000"})"});
    // Sound and picture are separate messages here, sound first, where the other dialect puts both
    // into one.
    auto both = gemini.media(std::string("\xff\xd8"), 1);
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[1], R"({"data":"/9g=","event_type":"input.video.append","mime_type":"image/jpeg",)"
                       R"("stream_id":"screen"})");
    // is_error is the opposite of ok, and the tool's name goes along with the call id.
    EXPECT_EQ(gemini.toolResult("c", "act", {.ok = false, .text = "no"}),
              std::vector<std::string>{R"({"call_id":"c","event_type":"function_result","is_error":true,)"
                                       R"("name":"act","result":{"text":"no"}})"});
    auto withImage = gemini.toolResult("c", "act", {.ok = true, .text = "ok", .image = std::string("\xff")});
    // One result message plus the two of media.
    ASSERT_EQ(withImage.size(), 3u);
    EXPECT_NE(withImage[0].find(R"("is_error":false)"), std::string::npos);
    EXPECT_EQ(std::vector<std::string>(withImage.begin() + 1, withImage.end()), gemini.media(std::string("\xff"), 0.1));
    // There is nothing to send for a cancel, so callers must cope with an empty list.
    EXPECT_TRUE(gemini.cancel().empty());
    EXPECT_EQ(gemini.close(), std::vector<std::string>{R"({"event_type":"interaction.complete"})"});
}

// The tag is event_type; a message with the same value under type is Other. Both created and
// connected mean ready, with tool calls on. A transcript is taken as the model's words unless its
// source is user, so the user's own speech is not read back as an answer. The response_id of a
// function call is not carried over.
TEST(GeminiLiveDialect, ReadsEveryServerMessage) {
    // Fallback sentence. The code comes from the nested error's status when that is all there is,
    // from code rather than status when both are given, and is "error" when the error is a bare
    // number.
    const char* error = "Gemini Live reported an error.";
    // The last rows differ by one letter: interaction.completed from the server ends the session,
    // while interaction.complete, which close sends, is not a server event and yields Other.
    expectParses(
        GeminiLiveDialect("m"),
        {
            {"", E::Other{}},
            {"[]", E::Other{}},
            {R"({"event_type":null})", E::Other{}},
            {R"({"type":"interaction.created"})", E::Other{}},
            {R"({"event_type":"interaction.created"})", E::Ready{.toolCalls = true}},
            {R"({"event_type":"interaction.connected"})", E::Ready{.toolCalls = true}},
            {R"({"event_type":"output.transcript.delta","text":"Hi"})", E::Text{.text = "Hi"}},
            {R"({"event_type":"output.transcript.delta","text":"Hi","source":"model"})", E::Text{.text = "Hi"}},
            {R"({"event_type":"output.transcript.delta","text":"Hi","source":"user"})", E::Other{}},
            {R"({"event_type":"output.transcript.delta","text":""})", E::Other{}},
            {R"({"event_type":"output.transcript.delta","text":["Hi"]})", E::Other{}},
            {R"({"event_type":"function_call","call_id":"c","name":"act","arguments":"{}","response_id":"r"})",
             E::ToolCall{.id = "c", .name = "act", .arguments = "{}"}},
            {R"({"event_type":"function_call","call_id":"c"})", E::ToolCall{.id = "c", .name = "", .arguments = "{}"}},
            {R"({"event_type":"function_call","call_id":"c","arguments":""})",
             E::ToolCall{.id = "c", .name = "", .arguments = "{}"}},
            {R"({"event_type":"function_call","call_id":"c","arguments":{"b":2,"a":1}})",
             E::ToolCall{.id = "c", .name = "", .arguments = R"({"a":1,"b":2})"}},
            {R"({"event_type":"error","error":{"status":"RESOURCE_EXHAUSTED","message":"Slow down."}})",
             E::Failed{.code = "RESOURCE_EXHAUSTED", .message = "Slow down."}},
            {R"({"event_type":"error","code":"c","status":"s"})", E::Failed{.code = "c", .message = error}},
            {R"({"event_type":"error","error":42})", E::Failed{.code = "error", .message = error}},
            {R"({"event_type":"interaction.requires_reconnection"})", E::Reconnect{}},
            {R"({"event_type":"interaction.completed"})", E::Closed{}},
            {R"({"event_type":"interaction.cancelled"})", E::Closed{}},
            {R"({"event_type":"interaction.complete"})", E::Other{}},
        });
}
