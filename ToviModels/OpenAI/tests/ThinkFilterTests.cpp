#include "ToviModels/OpenAI/ThinkFilter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using ToviModels::ThinkFilter;

namespace {

struct Fed {
    std::vector<std::string> shown;  // per chunk
    std::string drained;
};

Fed feedAll(const std::vector<std::string>& chunks) {
    ThinkFilter filter;
    Fed out;
    for (const auto& c : chunks) out.shown.push_back(filter.feed(c));
    out.drained = filter.drain();
    EXPECT_TRUE(filter.pending.empty());
    return out;
}

std::string joined(const Fed& fed) {
    std::string all;
    for (const auto& s : fed.shown) all += s;
    return all + fed.drained;
}

}  // namespace

TEST(ThinkFilterTests, ChunkByChunk) {
    struct Case {
        const char* name;
        std::vector<std::string> chunks;
        std::vector<std::string> shown;
        std::string drained;
    };
    const Case cases[] = {
        {"plain text passes", {"Hello", " world"}, {"Hello", " world"}, ""},
        {"section and its trailing line breaks removed",
         {"<think>plan</think>\n\nHello"}, {"Hello"}, ""},
        {"opening tag split: only text before it shows",
         {"Hi <thi", "nk>secret</think>\nthere"}, {"Hi ", "there"}, ""},
        {"lone bracket held, then shown in front of the next text", {"a<", "b"}, {"a", "<b"}, ""},
        {"unclosed section hides the rest and is dropped at the end", {"ok<think>abc", "def"}, {"ok", ""}, ""},
        {"white space after the closing tag in chunks of its own",
         {"<think>x</think>", "\n", "  \t", "Hi"}, {"", "", "", "Hi"}, ""},
        {"capital tags are ordinary text", {"<THINK>x</THINK>"}, {"<THINK>x</THINK>"}, ""},
        {"a second opening tag inside is hidden; the first close ends it",
         {"<think>a<think>b</think>c</think>"}, {"c</think>"}, ""},
        {"several sections; text between stays", {"A<think>x</think>B<think>y</think> C"}, {"ABC"}, ""},
        {"closing tag split across chunks", {"<think>x</thi", "nk>  Y"}, {"", "Y"}, ""},
        {"partial tag at the end is drained as text", {"end <thin"}, {"end "}, "<thin"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fed fed = feedAll(c.chunks);
        EXPECT_EQ(fed.shown, c.shown);
        EXPECT_EQ(fed.drained, c.drained);
    }
}

// Whatever the split, the visible text is the same as for the whole text.
TEST(ThinkFilterTests, EverySplitPointGivesTheSameText) {
    const std::string texts[] = {
        "<think>plan\nmore</think>\n\nHello <b>there</b>",
        "a<think>x</think>b<think>y</think> c <",
        "no tags at all, but < and </ and <th",
        "<think>open to the end",
        "héllo <think>ü</think>\n wörld",
    };
    for (const auto& text : texts) {
        std::string whole = joined(feedAll({text}));
        for (std::size_t i = 0; i <= text.size(); ++i)
            for (std::size_t j = i; j <= text.size(); ++j)
                ASSERT_EQ(joined(feedAll({text.substr(0, i), text.substr(i, j - i), text.substr(j)})), whole)
                    << text << " split at " << i << "," << j;
    }
}
