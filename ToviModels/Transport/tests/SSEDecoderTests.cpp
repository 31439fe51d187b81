#include "ToviModels/Transport/SSEDecoder.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "ToviModels/Transport/JSON.h"
#include "ToviTesting/NodeReference.h"

using ToviModels::SSEDecoder;
using ToviModels::SSEEvent;

namespace {

std::vector<SSEEvent> decodeWhole(std::string_view bytes) {
    SSEDecoder d;
    auto events = d.feed(bytes);
    for (auto& e : d.finish()) events.push_back(e);
    return events;
}

std::vector<SSEEvent> decodeSplit(std::string_view bytes, std::size_t at) {
    SSEDecoder d;
    auto events = d.feed(bytes.substr(0, at));
    for (auto& e : d.feed(bytes.substr(at))) events.push_back(e);
    for (auto& e : d.finish()) events.push_back(e);
    return events;
}

SSEEvent ev(std::optional<std::string> name, std::string data) { return SSEEvent{std::move(name), std::move(data)}; }

}  // namespace

TEST(SSEDecoderGrammar, Cases) {
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<SSEEvent> events;
    };
    const Case cases[] = {
        {"multi-line payload", "event: x\ndata: {\ndata: }\n\n", {ev("x", "{\n}")}},
        {"early dispatch keeps the name", "event: x\ndata: {\"a\":1}\ndata: {\"b\":2}\n\nevent: y\ndata: 1\n\n",
         {ev("x", "{\"a\":1}"), ev("x", "{\"b\":2}"), ev("y", "1")}},
        {"space after colon optional", "data:a\n\ndata: a\n\n", {ev(std::nullopt, "a"), ev(std::nullopt, "a")}},
        {"CR LF", "event:\tt \r\ndata: v\r\n\r\n", {ev("t", "v")}},
        {"bare CR", "event: t\rdata: v\r\rdata: w\r\r", {ev("t", "v"), ev(std::nullopt, "w")}},
        {"comments and other fields", ": keep-alive\nid: 7\nretry: 10\ndata\nstray\ndata: z\n\n", {ev(std::nullopt, "z")}},
        {"blank line clears the name", "event: a\n\ndata: q\n\n", {ev(std::nullopt, "q")}},
        {"done marker dispatches early", "data: [DONE]\ndata: x\n\n", {ev(std::nullopt, "[DONE]"), ev(std::nullopt, "x")}},
        {"plain text waits for the blank line", "data: a\ndata: b\n\n", {ev(std::nullopt, "a\nb")}},
        {"no final blank line", "event: e\ndata: last\n", {ev("e", "last")}},
        {"unterminated last line", "data: 1\n\ndata: tail", {ev(std::nullopt, "1"), ev(std::nullopt, "tail")}},
        {"invalid UTF-8 replaced", "data: a\xFF\n\n", {ev(std::nullopt, "a\xEF\xBF\xBD")}},
        {"pretty-printed payload dispatched when it closes",
         "data: {\ndata:   \"a\": {\ndata:     \"b\": [1, 2]\ndata:   }\ndata: }\ndata: {\"c\":3}\n\n",
         {ev(std::nullopt, "{\n  \"a\": {\n    \"b\": [1, 2]\n  }\n}"), ev(std::nullopt, "{\"c\":3}")}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decodeWhole(c.bytes), c.events) << c.name;
        for (std::size_t at = 0; at <= c.bytes.size(); ++at)
            ASSERT_EQ(decodeSplit(c.bytes, at), c.events) << c.name << " split at " << at;
        SSEDecoder one;
        std::vector<SSEEvent> byByte;
        for (char b : c.bytes)
            if (auto e = one.push(b)) byByte.push_back(*e);
        for (auto& e : one.finish()) byByte.push_back(e);
        EXPECT_EQ(byByte, c.events) << c.name << " byte by byte";
    }
}

TEST(SSEDecoderGrammar, FlagsOnlyForDataLines) {
    SSEDecoder d;
    d.feed(": ping\nevent: x\n");
    EXPECT_FALSE(d.touched);
    EXPECT_FALSE(d.sawData);
    d.feed("data: 1\n");
    EXPECT_TRUE(d.touched);
    EXPECT_TRUE(d.sawData);
    d.touched = false;
    d.feed("\n");
    EXPECT_FALSE(d.touched);
    EXPECT_TRUE(d.sawData);
}

TEST(SSEDecoderGrammar, IsComplete) {
    EXPECT_TRUE(SSEDecoder::isComplete(" [DONE]\t"));
    EXPECT_TRUE(SSEDecoder::isComplete("{\"a\":[1]}"));
    EXPECT_TRUE(SSEDecoder::isComplete("[1,2]"));
    EXPECT_FALSE(SSEDecoder::isComplete("{\"a\":"));
    EXPECT_FALSE(SSEDecoder::isComplete("12"));
    EXPECT_FALSE(SSEDecoder::isComplete("\"s\""));
    EXPECT_FALSE(SSEDecoder::isComplete(""));
    EXPECT_TRUE(SSEDecoder::isComplete("{\"a\":1}\n\r\n"));
    EXPECT_FALSE(SSEDecoder::isComplete("{\"a\":[1]"));
    EXPECT_FALSE(SSEDecoder::isComplete("[1]x"));
}

// The same recorded byte streams through eventsource-parser: the events must
// agree, for the whole stream and for every split in two.
TEST(SSEDecoderReference, MatchesEventsourceParser) {
    if (auto why = ToviTesting::nodeMissing()) GTEST_SKIP() << *why;
    int compared = 0;
    for (const char* folder : {"Transport/tests/data/sse", "Anthropic/tests/data/anthropic"}) {
        for (const auto& entry : std::filesystem::directory_iterator(ToviTesting::testData(folder))) {
            SCOPED_TRACE(entry.path().filename().string());
            std::string bytes = ToviTesting::readBytes(entry.path());
            auto out = ToviTesting::runNode("sse-events.mjs", entry.path());
            ASSERT_TRUE(out);
            auto reference = ToviModels::JSON::parse(*out);
            ASSERT_TRUE(reference && reference->objectValue());
            EXPECT_EQ(*(*reference)["consistent"], ToviModels::JSON(true));
            std::vector<SSEEvent> expected;
            for (const auto& e : *(*reference)["events"]->arrayValue()) {
                const auto* name = e["event"]->stringValue();
                expected.push_back(ev(name ? std::optional<std::string>(*name) : std::nullopt, *e["data"]->stringValue()));
            }
            EXPECT_EQ(decodeWhole(bytes), expected);
            for (std::size_t at = 0; at <= bytes.size(); ++at)
                ASSERT_EQ(decodeSplit(bytes, at), expected) << "split at " << at;
            ++compared;
        }
    }
    EXPECT_GT(compared, 0);
}
