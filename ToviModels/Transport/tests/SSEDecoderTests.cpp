/*
 * Checks the event stream decoder by feeding the same bytes whole, cut in two and one at a time,
 * because the events must not depend on where a read ends. The expected events come from a table
 * written by hand, from a reference parser run in Node and from a slow decoder kept here. Further
 * tests limit the work and the memory that one event can take. Events come out of feed() or push()
 * as they complete, and finish() comes last to give what is still pending.
 */
#include "ToviModels/Transport/SSEDecoder.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "ToviModels/Transport/JSON.h"
#include "ToviPlatform/Text/Text.h"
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

// With `at` at 0 or at the full length, one of the two feeds is empty, and that must change
// nothing.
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
    // A blank line ends an event, but pending data that is a complete object, array or [DONE]
    // marker is dispatched as soon as another data line follows. So `a` and `b` join into one
    // event, while {"a":1} and {"b":2} come out apart, both named x. Lines without a colon and the
    // fields `id` and `retry` add nothing.
    const Case cases[] = {
        {"multi-line payload", "event: x\ndata: {\ndata: }\n\n", {ev("x", "{\n}")}},
        {"early dispatch keeps the name",
         "event: x\ndata: {\"a\":1}\ndata: {\"b\":2}\n\nevent: y\ndata: 1\n\n",
         {ev("x", "{\"a\":1}"), ev("x", "{\"b\":2}"), ev("y", "1")}},
        {"space after colon optional", "data:a\n\ndata: a\n\n", {ev(std::nullopt, "a"), ev(std::nullopt, "a")}},
        {"CR LF", "event:\tt \r\ndata: v\r\n\r\n", {ev("t", "v")}},
        {"bare CR", "event: t\rdata: v\r\rdata: w\r\r", {ev("t", "v"), ev(std::nullopt, "w")}},
        {"comments and other fields",
         ": keep-alive\nid: 7\nretry: 10\ndata\nstray\ndata: z\n\n",
         {ev(std::nullopt, "z")}},
        {"blank line clears the name", "event: a\n\ndata: q\n\n", {ev(std::nullopt, "q")}},
        {"done marker dispatches early",
         "data: [DONE]\ndata: x\n\n",
         {ev(std::nullopt, "[DONE]"), ev(std::nullopt, "x")}},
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
        // The range includes both ends, so cuts inside a CR LF pair, a field name and a bracketed
        // payload are all tried.
        for (std::size_t at = 0; at <= c.bytes.size(); ++at)
            ASSERT_EQ(decodeSplit(c.bytes, at), c.events) << c.name << " split at " << at;
        // push() takes one byte and gives at most one event, so here the decoder has to carry its
        // whole state from call to call.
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
    // The caller lowers `touched` to watch for new data, while `sawData` stays up. The blank line
    // that follows ends the event but raises neither flag.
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
    // A bare number or string is valid JSON, yet it does not count as complete: it may be the
    // first line of plain text that goes on in the next data line.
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
            // The script's own `consistent` flag has to be true for its events to serve as a
            // reference.
            EXPECT_EQ(*(*reference)["consistent"], ToviModels::JSON(true));
            std::vector<SSEEvent> expected;
            for (const auto& e : *(*reference)["events"]->arrayValue()) {
                // An event whose name is not a string in the reference has no name, which is
                // nullopt here and not an empty string.
                const auto* name = e["event"]->stringValue();
                expected.push_back(
                    ev(name ? std::optional<std::string>(*name) : std::nullopt, *e["data"]->stringValue()));
            }
            EXPECT_EQ(decodeWhole(bytes), expected);
            for (std::size_t at = 0; at <= bytes.size(); ++at)
                ASSERT_EQ(decodeSplit(bytes, at), expected) << "split at " << at;
            ++compared;
        }
    }
    // Empty data folders would otherwise let the test pass without comparing anything.
    EXPECT_GT(compared, 0);
}

namespace {

// The decoder as it was before its early dispatch was made linear: at each
// data line it joins every pending line and parses the join whenever that
// join ends in a closing bracket. Slow, but the reference for what the
// decoder must give.
class JoiningDecoder {
public:
    std::vector<SSEEvent> decode(std::string_view bytes) {
        std::vector<SSEEvent> out;
        std::string line;
        // Set once a CR has ended a line, so that the LF of a CR LF pair is swallowed. Without it
        // that LF would count as a blank line and end the event too soon.
        bool afterCR = false;
        auto end = [&] {
            if (auto e = take(line)) out.push_back(*e);
            line.clear();
        };
        for (char c : bytes) {
            if (c == '\n') {
                if (afterCR) {
                    afterCR = false;
                    continue;
                }
                end();
                continue;
            }
            afterCR = false;
            if (c == '\r') {
                afterCR = true;
                end();
                continue;
            }
            line.push_back(c);
        }
        // A last line without an ending is still taken, and data left pending after it becomes the
        // final event.
        if (!line.empty()) end();
        if (!data_.empty()) out.push_back(SSEEvent{name_, ToviPlatform::Text::joined(data_, "\n")});
        return out;
    }

private:
    std::optional<SSEEvent> take(std::string_view raw) {
        // A blank line clears the name even when there is no data, so an event name followed by a
        // blank line does not leak into the next event.
        if (raw.empty()) {
            std::optional<SSEEvent> e;
            if (!data_.empty()) e = SSEEvent{name_, ToviPlatform::Text::joined(data_, "\n")};
            data_.clear();
            name_.reset();
            return e;
        }
        std::string text = ToviPlatform::Text::sanitizeUTF8(raw);
        if (text.front() == ':') return std::nullopt;
        if (text.starts_with("data:")) {
            std::string value = text.substr(5);
            // Only one leading space belongs to the syntax. In `data:  [DONE] ` the second one
            // stays in the value, and isComplete() has to allow for it.
            if (!value.empty() && value.front() == ' ') value.erase(0, 1);
            std::optional<SSEEvent> early;
            std::string pending = ToviPlatform::Text::joined(data_, "\n");
            // The check covers the lines before the new one, so a payload goes out when the next
            // data line arrives and not when it closes. name_ is kept, since the new line still
            // belongs to the same named block.
            if (!data_.empty() && SSEDecoder::isComplete(pending)) {
                early = SSEEvent{name_, pending};
                data_.clear();
            }
            data_.push_back(value);
            return early;
        }
        if (text.starts_with("event:")) {
            // Unlike a data value, an event name loses all its spaces and tabs at both ends.
            std::string_view v = std::string_view(text).substr(6);
            while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
            while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
            name_ = std::string(v);
        }
        return std::nullopt;
    }

    std::optional<std::string> name_;
    std::vector<std::string> data_;
};

}  // namespace

TEST(SSEDecoderEarlyDispatch, AgreesWithJoiningEveryPendingLine) {
    // Streams built from pieces that open, close and quote payloads, with
    // escapes, markers, blank and white lines and every line ending.
    const std::vector<std::string> pieces = {"data: {",
                                             "data: }",
                                             "data: [",
                                             "data: ]",
                                             "data: {\"a\":\"}\"}",
                                             "data: \"\\\"}\"",
                                             "data: \\",
                                             "data: [DONE]",
                                             "data:  [DONE] ",
                                             "data: {\"x\":1}  ",
                                             "data: 1e400]",
                                             "data: {\"k\":[1,2]}",
                                             "data:",
                                             "data: \t",
                                             "data: x}",
                                             "data: {}}",
                                             "data: ]]",
                                             "data: \"",
                                             "event: e",
                                             ": c",
                                             "",
                                             "data: {\"d\":{\"e\":[{}]}}",
                                             "data: \xFF}",
                                             "data:  {\"s\":\"\\u0041\"}"};
    const std::vector<std::string> endings = {"\n", "\r\n", "\r"};
    // The fixed seed builds the same 3000 streams in each run, so a failure can be repeated.
    std::uint32_t seed = 12345;
    auto next = [&](std::uint32_t bound) {
        // Unsigned arithmetic wraps, which gives the generator its modulus of 2^32. The low bits
        // of such a generator repeat after a short period, so eight of them are shifted away.
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % bound;
    };
    for (int stream = 0; stream < 3000; ++stream) {
        std::string bytes;
        const std::uint32_t lines = 1 + next(14);
        for (std::uint32_t i = 0; i < lines; ++i) {
            bytes += pieces[next(static_cast<std::uint32_t>(pieces.size()))];
            bytes += endings[next(3)];
        }
        const auto want = JoiningDecoder().decode(bytes);
        ASSERT_EQ(decodeWhole(bytes), want) << bytes;
        // The added 1 lets the cut fall anywhere from 0 to the full length.
        ASSERT_EQ(decodeSplit(bytes, next(static_cast<std::uint32_t>(bytes.size() + 1))), want) << bytes;
    }
}

TEST(SSEDecoderEarlyDispatch, ManyClosingLinesOfOneEventStayLinear) {
    // A megabyte of lines that each end in a closing bracket, with no blank
    // line: every line used to re-join and re-parse all the lines before it.
    for (const std::string& line :
         {std::string("data: x}\n"), std::string("data: {\"a\":1}}\n"), std::string("data: {\"a\":[1]\n")}) {
        std::string bytes;
        while (bytes.size() < (1u << 20)) bytes += line;
        SSEDecoder decoder;
        EXPECT_TRUE(decoder.feed(bytes).empty()) << line;
        const auto rest = decoder.finish();
        ASSERT_EQ(rest.size(), 1u) << line;
        // Each line loses the 6 bytes of `data: `, and the lines are joined by newlines with none
        // after the last, hence the + 1. For `data: x}` with its newline, 9 bytes, n lines leave
        // 3n - 1 bytes of data.
        EXPECT_EQ(rest[0].data.size() + 1, bytes.size() - (bytes.size() / line.size()) * 6) << line;
    }
    // Closed payloads followed by a megabyte of white lines: parsed once.
    std::string bytes = "data: {\"a\":1 2}\n";
    while (bytes.size() < (1u << 20)) bytes += "data:  \n";
    SSEDecoder decoder;
    // The brackets of the first payload match, but `1 2` is not valid JSON. It stays pending, and
    // the white lines join it in a single event.
    EXPECT_TRUE(decoder.feed(bytes).empty());
    EXPECT_EQ(decoder.finish().size(), 1u);
}

TEST(SSEDecoderBounds, AnEventPastItsBoundIsDroppedAndIsNoLife) {
    SSEDecoder decoder;
    const std::string chunk = "data: " + std::string(1 << 16, 'x') + "\n";
    std::size_t fed = 0;
    // Feeds whole lines until more than the bound and one further line have gone in. The text is
    // not complete JSON, so no line is dispatched early and they pile up in one event.
    while (fed <= SSEDecoder::maxEventBytes + chunk.size()) {
        EXPECT_TRUE(decoder.feed(chunk).empty());
        fed += chunk.size();
    }
    // Lines of the dropped event no longer count as the server being alive.
    decoder.touched = false;
    EXPECT_TRUE(decoder.feed(chunk).empty());
    EXPECT_FALSE(decoder.touched);
    // The blank line ends the dropped event; the next one is read as usual.
    EXPECT_TRUE(decoder.feed("\n").empty());
    // The first payload goes out early because a second data line follows it, the other at the
    // blank line. Both ways of ending an event work again after the drop.
    EXPECT_EQ(decoder.feed("data: {\"ok\":1}\ndata: 2\n\n"),
              (std::vector<SSEEvent>{ev(std::nullopt, "{\"ok\":1}"), ev(std::nullopt, "2")}));
    EXPECT_TRUE(decoder.touched);
    // One endless line is cut at the bound too.
    SSEDecoder endless;
    const std::string noBreak(1 << 20, 'y');
    EXPECT_TRUE(endless.feed("data: ").empty());
    // The division rounds down and `<=` adds one round, so the total passes the bound by at most
    // one block of 1 MiB.
    for (std::size_t i = 0; i <= SSEDecoder::maxEventBytes / noBreak.size(); ++i) endless.feed(noBreak);
    // The first newline ends the long line and the second ends its event. Nothing comes out, not
    // even the part that was read before the bound.
    EXPECT_TRUE(endless.feed("\n\n").empty());
    EXPECT_TRUE(endless.finish().empty());
}
