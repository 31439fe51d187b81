/*
 * Checks the pure conversions between Codex's JSON and the types of ToviCore, in both directions.
 * Replies are parsed from literal text and the results compared as values, while JSON that is to
 * be sent is compared as exact text, which works because text() writes object keys in sorted
 * order. Many cases feed in a missing field or one of the wrong type, and the readers answer those
 * with a default or by skipping the entry.
 */
#include "ToviModels/Codex/CodexReading.h"

#include <gtest/gtest.h>

namespace ToviModels::CodexReading {
namespace {

using ToviCore::LLMError;
using ToviCore::LLMPart;

TEST(CodexReading, TurnInputItems) {
    struct Case {
        const char* name;
        std::vector<LLMPart> parts;
        const char* items;
    };
    // Codex is never handed an empty input list. A tool call makes no item of its own, so that
    // case ends like the empty one, with the text "Continue.". A tool result becomes its text
    // first and then its picture as a separate item.
    const std::vector<Case> cases{
        {"one text", {LLMPart::text("hi")}, R"([{"text":"hi","text_elements":[],"type":"text"}])"},
        {"nothing", {}, R"([{"text":"Continue.","text_elements":[],"type":"text"}])"},
        {"only a tool call",
         {LLMPart::toolCall("c", "computer", "{}")},
         R"([{"text":"Continue.","text_elements":[],"type":"text"}])"},
        {"a picture", {LLMPart::image("abc")}, R"([{"type":"image","url":"data:image/jpeg;base64,YWJj"}])"},
        {"a tool result with a picture",
         {LLMPart::toolResult("id", "seen", std::string("abc"))},
         R"([{"text":"seen","text_elements":[],"type":"text"},{"type":"image","url":"data:image/jpeg;base64,YWJj"}])"},
    };
    for (const auto& c : cases) EXPECT_EQ(JSON::array(userInput(c.parts)).text(), c.items) << c.name;
}

TEST(CodexReading, ErrorsInThePersonsWords) {
    struct Case {
        const char* json;
        LLMError error;
    };
    using Kind = LLMError::Kind;
    // Matching ignores case, but the message is quoted as it came. The limit is tested before the
    // sign-in, so "rate limit; log in again" counts as rateLimited. A message that is not text, or
    // a reply that is not an object, gets the general wording.
    const std::vector<Case> cases{
        {R"({"message":"You hit your USAGE Limit."})",
         LLMError(Kind::rateLimited, "ChatGPT plan limit reached: You hit your USAGE Limit.")},
        {R"({"message":"429 Too Many Requests"})",
         LLMError(Kind::rateLimited, "ChatGPT plan limit reached: 429 Too Many Requests")},
        {R"({"message":"PLEASE LOG IN"})",
         LLMError(Kind::unauthorized, "Codex is not signed in: PLEASE LOG IN Run `codex login` in Terminal.")},
        {R"({"message":"rate limit; log in again"})",
         LLMError(Kind::rateLimited, "ChatGPT plan limit reached: rate limit; log in again")},
        {R"({"message":"401 Unauthorized"})",
         LLMError(Kind::unauthorized, "Codex is not signed in: 401 Unauthorized Run `codex login` in Terminal.")},
        {R"({"message":"stream broke"})", LLMError(Kind::server, "Codex said: stream broke")},
        {R"({"message":5})", LLMError(Kind::server, "Codex said: Codex reported an error.")},
        {R"("a string")", LLMError(Kind::server, "Codex said: Codex reported an error.")},
    };
    for (const auto& c : cases) EXPECT_EQ(errorFrom(*JSON::parse(c.json)), c.error) << c.json;
}

TEST(CodexReading, TheModelList) {
    struct Case {
        const char* reply;
        std::vector<ModelInfo> models;
    };
    // "data" wins when "models" is there too, and "model" serves where "id" is missing. A missing
    // display name falls back to the id, and isDefault must be a real boolean, so the text "true"
    // counts as false. Tiers may be plain text or objects with a text id: of the four given for x,
    // two remain. A reply of the wrong shape gives an empty list and not an error.
    const std::vector<Case> cases{
        {R"({"data":[{"id":"a"}],"models":[{"id":"b"}]})", {{"a", "a", {}, false}}},
        {R"({"models":[{"model":"gpt-6.2-sol"}]})", {{"gpt-6.2-sol", "gpt-6.2-sol", {}, false}}},
        {R"({"data":[{"id":"x","displayName":"X","isDefault":true,"serviceTiers":["ultrafast",{"id":"standard"},3,{"id":4}]}]})",
         {{"x", "X", {"ultrafast", "standard"}, true}}},
        {R"({"data":[{"id":"y","isDefault":"true"},{"displayName":"no id"},7]})", {{"y", "y", {}, false}}},
        {R"([{"id":"a"}])", {}},
        {R"({"data":{}})", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(modelList(*JSON::parse(c.reply)), c.models) << c.reply;
}

TEST(CodexReading, ToolCallsAndTheirAnswers) {
    struct Case {
        const char* params;
        ToviCore::ToolCall call;
    };
    // Arguments must be an object, which is written out again with sorted keys. Text is not parsed
    // even if it holds an object, and becomes "{}" as a list does. A callId that is missing or not
    // text is replaced by the id the caller passes in, here "fresh".
    const std::vector<Case> cases{
        {R"({"callId":"c1","tool":"computer","arguments":{"b":1,"a":[2]}})",
         {"c1", "computer", R"({"a":[2],"b":1})", {}}},
        {R"({"callId":"c2","tool":"computer","arguments":"{\"a\":1}"})", {"c2", "computer", "{}", {}}},
        {R"({"arguments":[1]})", {"fresh", "", "{}", {}}},
        {R"({"callId":5,"tool":null})", {"fresh", "", "{}", {}}},
    };
    for (const auto& c : cases) EXPECT_EQ(toolCall(*JSON::parse(c.params), "fresh"), c.call) << c.params;

    struct Answer {
        ToviCore::ToolResult result;
        const char* json;
    };
    // An answer always carries some text: an empty one becomes "done" or "failed" according to ok.
    // A picture follows the text as a second item.
    const std::vector<Answer> answers{
        {{.ok = false, .text = ""}, R"({"contentItems":[{"text":"failed","type":"inputText"}],"success":false})"},
        {{.ok = true, .text = ""}, R"({"contentItems":[{"text":"done","type":"inputText"}],"success":true})"},
        {{.ok = true, .text = "seen", .image = std::string("abc")},
         R"({"contentItems":[{"text":"seen","type":"inputText"},{"imageUrl":"data:image/jpeg;base64,YWJj","type":"inputImage"}],"success":true})"},
    };
    for (const auto& a : answers) EXPECT_EQ(toolAnswer(a.result).text(), a.json);
}

TEST(CodexReading, TheLastStepsTokenCounts) {
    // Only "last" is read, not "total". The number 2.0 is whole and counts as 2, while the text
    // "3" counts as 0.
    EXPECT_EQ(
        lastUsage(*JSON::parse(
            R"({"tokenUsage":{"last":{"inputTokens":10,"outputTokens":2.0,"cachedInputTokens":"3"},"total":{}}})")),
        (ToviCore::LLMUsage{10, 2, 0}));
    // A list where an object is expected gives zeros, and so does a count that is not whole, such
    // as 1.5; it is not rounded.
    EXPECT_EQ(lastUsage(*JSON::parse(R"({"tokenUsage":{"last":[1]}})")), ToviCore::LLMUsage{});
    EXPECT_EQ(lastUsage(*JSON::parse(R"({"tokenUsage":{"last":{"inputTokens":1.5}}})")), ToviCore::LLMUsage{});
}

}  // namespace
}  // namespace ToviModels::CodexReading
