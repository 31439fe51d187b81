/*
 * Runs parseFallbackCalls over a table of model replies that carry tool calls as plain text, and
 * checks both halves of each result: the calls found, in text order, and the text left to show
 * once the call blocks are cut out. The rows do not depend on each other. A row without a call
 * expects its text back unchanged, so nothing the model wrote is lost.
 */
#include "ToviModels/OpenAI/TextToolCalls.h"

#include <gtest/gtest.h>

using ToviModels::FallbackCalls;
using ToviModels::parseFallbackCalls;
using ToviModels::TextCall;

TEST(TextToolCallsTests, BlocksAtTheEnd) {
    const std::set<std::string> computer{"computer"};
    // An empty known set lets any tool name through, as the row with the shell tool shows. A call
    // that gives no arguments, or a string that is not JSON, expects {} as its arguments.
    struct Case {
        const char* name;
        std::string text;
        std::set<std::string> known;
        std::vector<TextCall> calls;
        std::string visible;
    };
    const Case cases[] = {
        {"fenced block after a sentence",
         "I'll look.\n```json\n{\"tool\":\"computer\",\"arguments\":{\"actions\":[]}}\n```",
         computer,
         {{"computer", R"({"actions":[]})"}},
         "I'll look.\n"},
        {"tag block with string arguments",
         R"(<tool_call>{"name":"computer","arguments":"{\"actions\":[]}"}</tool_call>)",
         computer,
         {{"computer", R"({"actions":[]})"}},
         ""},
        {"two fenced blocks in text order",
         "Two.\n```\n{\"tool\":\"computer\",\"args\":{\"n\":1}}\n```\n```json\n{\"function\":\"computer\",\"input\":{"
         "\"n\":2}}\n```",
         computer,
         {{"computer", R"({"n":1})"}, {"computer", R"({"n":2})"}},
         "Two.\n"},
        {"tool that was not offered",
         "Hm\n```json\n{\"tool\":\"shell\",\"arguments\":{}}\n```",
         computer,
         {},
         "Hm\n```json\n{\"tool\":\"shell\",\"arguments\":{}}\n```"},
        {"any name when no tools are known", "```json\n{\"tool\":\"shell\"}\n```", {}, {{"shell", "{}"}}, ""},
        {"nothing but a call object",
         R"(  {"tool":"computer","parameters":{"a":[1,2]}}  )",
         computer,
         {{"computer", R"({"a":[1,2]})"}},
         ""},
        {"bare object after an unreadable brace",
         R"(Use {x} then {"tool":"computer","arguments":{"b":true}})",
         computer,
         {{"computer", R"({"b":true})"}},
         "Use {x} then\n"},
        {"fence line with a digit stays in the block",
         "```json1\n{\"tool\":\"computer\"}\n```",
         computer,
         {},
         "```json1\n{\"tool\":\"computer\"}\n```"},
        {"fence line with a blank stays in the block",
         "``` json\n{\"tool\":\"computer\"}\n```",
         computer,
         {},
         "``` json\n{\"tool\":\"computer\"}\n```"},
        {"block holding an array is no call", "```json\n[1,2]\n```", computer, {}, "```json\n[1,2]\n```"},
        {"block holding a number is no call", "<tool_call>42</tool_call>", computer, {}, "<tool_call>42</tool_call>"},
        {"arguments keys in order of preference",
         R"({"tool":"computer","args":{"x":1},"arguments":{"y":2}})",
         computer,
         {{"computer", R"({"y":2})"}},
         ""},
        {"unreadable string arguments become an empty object",
         R"(<tool_call>{"tool":"computer","arguments":"not json"}</tool_call>)",
         computer,
         {{"computer", "{}"}},
         ""},
        {"plain text", "Just words.", computer, {}, "Just words."},
        {"single-line fenced block taken whole",
         "ok ```{\"tool\":\"computer\"}```",
         computer,
         {{"computer", "{}"}},
         "ok\n"},
    };
    for (const auto& c : cases) {
        // Names the row in a failure message; EXPECT rather than ASSERT lets the rows after a
        // mismatch still run.
        SCOPED_TRACE(c.name);
        FallbackCalls got = parseFallbackCalls(c.text, c.known);
        EXPECT_EQ(got.calls, c.calls);
        EXPECT_EQ(got.visible, c.visible);
    }
}
