/*
 * Checks how a compact reply, a single JSON object, is read while it arrives in pieces and again
 * once it is complete. The helpers feed a text to a fresh scanner in several cuttings and demand
 * one identical result, so the streaming tests do not depend on chunk borders. The streamed view
 * comes from feed and the scanner's fields, the complete view from whole() after the feeding is
 * over. The two views may differ, and several tests pin down where: in the spacing of actions, or
 * in a text that streams an action and is still rejected as a whole.
 */
#include "ToviModels/OpenAI/CompactReplyScanner.h"

#include <gtest/gtest.h>

using ToviModels::CompactReplyScanner;

namespace {

// What one scan yields, gathered over its chunks; the defaulted equality lets two cuttings of a
// text be compared in one check.
struct Scan {
    std::vector<std::string> actions;
    std::string reply;
    std::optional<std::string> next;
    bool textIsReply = false;
    bool operator==(const Scan&) const = default;
};

Scan scanChunks(const std::vector<std::string_view>& chunks) {
    CompactReplyScanner s;
    Scan out;
    for (auto c : chunks) {
        auto o = s.feed(c);
        for (auto& a : o.actions) out.actions.push_back(a);
        out.reply += o.replyText;
    }
    // The pieces handed out by feed must add up to the scanner's own totals, so nothing is
    // delivered twice or counted without being delivered.
    EXPECT_EQ(out.reply, s.doneText);
    EXPECT_EQ(static_cast<std::size_t>(s.actionCount), out.actions.size());
    out.next = s.next;
    out.textIsReply = s.textIsReply;
    return out;
}

// Same result for one chunk, every split in two, and one byte at a time.
Scan scanEveryWay(std::string_view text) {
    Scan whole = scanChunks({text});
    // Both ends are included, so an empty first chunk and an empty second chunk are tried too.
    for (std::size_t at = 0; at <= text.size(); ++at) {
        Scan split = scanChunks({text.substr(0, at), text.substr(at)});
        EXPECT_EQ(split, whole) << "split at " << at;
    }
    std::vector<std::string_view> bytes;
    for (std::size_t i = 0; i < text.size(); ++i) bytes.push_back(text.substr(i, 1));
    EXPECT_EQ(scanChunks(bytes), whole) << "byte by byte";
    return whole;
}

std::optional<CompactReplyScanner::Whole> wholeOf(std::string_view text) {
    CompactReplyScanner s;
    s.feed(text);
    return s.whole();
}

}  // namespace

TEST(CompactReplyScannerFeed, StreamsActionsAndReply) {
    std::string text =
        "{\"note\": \"n\", \"actions\": [ {\"do\": \"click\", \"id\": 3},{\"do\":\"type\",\"text\":\"a}\\\"b\"} ],"
        " \"next\": \"done\", \"reply\": \"Hi\\n\\u00e9\\ud83d\\ude00\\udc00!\"}";
    Scan s = scanEveryWay(text);
    ASSERT_EQ(s.actions.size(), 2u);
    // A streamed action keeps the spacing of the source, whereas whole() below gives the same
    // action as compact JSON.
    EXPECT_EQ(s.actions[0], "{\"do\": \"click\", \"id\": 3}");
    EXPECT_EQ(s.actions[1], "{\"do\":\"type\",\"text\":\"a}\\\"b\"}");
    EXPECT_EQ(s.reply, "Hi\n\xC3\xA9\xF0\x9F\x98\x80!");
    EXPECT_EQ(s.next, "done");
    EXPECT_TRUE(s.textIsReply);
    // A lone low surrogate streams nothing; the parser of whole replies
    // refuses it, so the rest is read without it.
    auto w = wholeOf(text.replace(text.find("\\udc00"), 6, ""));
    ASSERT_TRUE(w);
    EXPECT_EQ(w->actions,
              (std::vector<std::string>{"{\"do\":\"click\",\"id\":3}", "{\"do\":\"type\",\"text\":\"a}\\\"b\"}"}));
    EXPECT_EQ(w->done, "Hi\n\xC3\xA9\xF0\x9F\x98\x80!");
    EXPECT_EQ(w->next, "done");
}

TEST(CompactReplyScannerFeed, FencedReply) {
    std::string text = "```json\n{\"actions\":[{\"do\":\"wait\"}],\"done\":\"ok\"}\n```\n";
    Scan s = scanEveryWay(text);
    EXPECT_EQ(s.actions, std::vector<std::string>{"{\"do\":\"wait\"}"});
    EXPECT_EQ(s.reply, "ok");
    EXPECT_FALSE(s.textIsReply);
    auto w = wholeOf(text);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->done, "ok");
}

TEST(CompactReplyScannerFeed, NotACompactReply) {
    for (std::string text : {"Sure! {\"actions\":[{\"do\":\"x\"}]}", "[{\"do\":\"x\"}]", "`x` {}"}) {
        Scan s = scanEveryWay(text);
        EXPECT_TRUE(s.actions.empty()) << text;
        EXPECT_TRUE(s.reply.empty()) << text;
        EXPECT_FALSE(wholeOf(text)) << text;
    }
}

TEST(CompactReplyScannerFeed, DepthAndKeys) {
    // "next" inside an action does not count; braces inside keys do not count.
    std::string text =
        "{\"a{\\\"\": 1, \"actions\": [\"s\", [1], {\"next\": \"x\", \"k\": {\"n\": 1}}], \"done\": true}";
    Scan s = scanEveryWay(text);
    EXPECT_EQ(s.actions, std::vector<std::string>{"{\"next\": \"x\", \"k\": {\"n\": 1}}"});
    EXPECT_FALSE(s.next);
    EXPECT_TRUE(s.reply.empty());
    EXPECT_FALSE(wholeOf(text));  // a string element spoils the whole reply
}

TEST(CompactReplyScannerWhole, Forms) {
    auto single = wholeOf("{\"actions\": {\"do\": \"wait\", \"ms\": 5}, \"done\": true}");
    ASSERT_TRUE(single);
    EXPECT_EQ(single->actions, std::vector<std::string>{"{\"do\":\"wait\",\"ms\":5}"});
    EXPECT_EQ(single->done, "Done.");
    {
        CompactReplyScanner s;
        // An object in place of the array is accepted by whole(), as above, but streams no action.
        EXPECT_TRUE(s.feed("{\"actions\": {\"do\": \"wait\"}}").actions.empty());
    }
    auto both = wholeOf("{\"done\": \"old\", \"reply\": \"new\"}");
    ASSERT_TRUE(both);
    EXPECT_EQ(both->done, "new");
    {
        CompactReplyScanner s;
        s.feed("{\"done\": \"old\", \"reply\": \"new\"}");
        // Streaming joins both keys in order of arrival, whereas whole() above prefers "reply".
        EXPECT_EQ(s.doneText, "oldnew");
    }
    auto nulls = wholeOf("{\"actions\": null, \"reply\": null, \"next\": 3}");
    ASSERT_TRUE(nulls);
    EXPECT_TRUE(nulls->actions.empty());
    EXPECT_EQ(nulls->done, "");
    EXPECT_FALSE(nulls->next);
    EXPECT_FALSE(wholeOf("{\"reply\": 3}"));
    EXPECT_FALSE(wholeOf("{\"note\": \"only\"}"));
    EXPECT_FALSE(wholeOf("{\"reply\": \"x\"} trailing"));
    EXPECT_FALSE(wholeOf("{\"actions\": 5}"));
}
