/*
 * Checks the filter that hides <think> sections from a reply arriving in chunks. Tables pin what
 * each feed returns and what drain gives at the end, and a second test cuts texts at every pair of
 * byte offsets. ErasingFilter, a simpler model of the same rules, runs in step with the real
 * filter on pseudo-random chunks, and both output and inner state must match after each chunk. The
 * last test feeds replies of a megabyte in one chunk.
 */
#include "ToviModels/OpenAI/ThinkFilter.h"

#include "ToviPlatform/Text/Text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using ToviModels::ThinkFilter;

namespace {

// shown keeps one entry per feed call, empty ones included, so a row can pin when text came out
// and not just which text.
struct Fed {
    std::vector<std::string> shown;  // per chunk
    std::string drained;
};

// Uses a new filter for each call, so no state passes from one row to the next. drain comes once,
// after the last chunk, and must leave nothing pending, whether the held text was shown or
// dropped.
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
    // Text that may be the start of a tag is held back: "Hi <thi" shows "Hi " and keeps "<thi"
    // until "nk>" completes the tag. If the next text rules the tag out, as "b" does after "<",
    // the held part is shown in front of it.
    const Case cases[] = {
        {"plain text passes", {"Hello", " world"}, {"Hello", " world"}, ""},
        {"section and its trailing line breaks removed", {"<think>plan</think>\n\nHello"}, {"Hello"}, ""},
        {"opening tag split: only text before it shows", {"Hi <thi", "nk>secret</think>\nthere"}, {"Hi ", "there"}, ""},
        {"lone bracket held, then shown in front of the next text", {"a<", "b"}, {"a", "<b"}, ""},
        {"unclosed section hides the rest and is dropped at the end", {"ok<think>abc", "def"}, {"ok", ""}, ""},
        {"white space after the closing tag in chunks of its own",
         {"<think>x</think>", "\n", "  \t", "Hi"},
         {"", "", "", "Hi"},
         ""},
        {"capital tags are ordinary text", {"<THINK>x</THINK>"}, {"<THINK>x</THINK>"}, ""},
        {"a second opening tag inside is hidden; the first close ends it",
         {"<think>a<think>b</think>c</think>"},
         {"c</think>"},
         ""},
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
        // Since i <= j, the three pieces may be empty; a text of 2 bytes gives 6 splits. Offsets
        // count bytes, so letters such as é are cut in half as well.
        for (std::size_t i = 0; i <= text.size(); ++i)
            for (std::size_t j = i; j <= text.size(); ++j)
                ASSERT_EQ(joined(feedAll({text.substr(0, i), text.substr(i, j - i), text.substr(j)})), whole)
                    << text << " split at " << i << "," << j;
    }
}

namespace {

// The filter as it was before it read by offset: it erased what it had
// decided from the front of the pending text and decoded the whole pending
// text to find leading white space. The reference for what it must show.
struct ErasingFilter {
    bool inThink = false;
    // Bytes not yet decided; between feeds at most 7, one less than the longer tag.
    std::string pending;
    // Stays set across chunks until something other than white space follows a closing tag.
    bool trimLeading = false;

    // Length of the longest end of text that begins tag, trying the longest first: "Hi <thi"
    // against "<think>" gives 4. A complete tag does not count, as n starts at tag.size() - 1.
    static std::size_t partial(std::string_view text, std::string_view tag) {
        for (std::size_t n = std::min(text.size(), tag.size() - 1); n > 0; --n)
            if (text.substr(text.size() - n) == tag.substr(0, n)) return n;
        return 0;
    }
    // Counts bytes, not scalars, because erase works on bytes.
    static std::size_t space(std::string_view text) {
        namespace Text = ToviPlatform::Text;
        std::size_t bytes = 0;
        for (char32_t c : Text::scalars(text)) {
            if (!Text::inSet(c, Text::CharSet::whitespacesAndNewlines)) break;
            bytes += Text::fromScalar(c).size();
        }
        return bytes;
    }
    std::string feed(std::string_view chunk) {
        pending.append(chunk);
        std::string result;
        // One chunk may hold several sections. "A<think>x</think> B" takes two passes: the first
        // shows A and erases through the opening tag, the second drops x, the closing tag and the
        // blank, then shows B.
        while (true) {
            if (inThink) {
                auto at = pending.find("</think>");
                if (at == std::string::npos) {
                    // Keeps a possible start of the closing tag, so that "</thi" can join "nk>"
                    // from the next chunk.
                    pending.erase(0, pending.size() - partial(pending, "</think>"));
                    return result;
                }
                pending.erase(0, at + 8);
                inThink = false;
                trimLeading = true;
            }
            if (trimLeading) {
                pending.erase(0, space(pending));
                if (pending.empty()) return result;
                trimLeading = false;
            }
            auto at = pending.find("<think>");
            if (at == std::string::npos) {
                std::size_t keep = partial(pending, "<think>");
                result += pending.substr(0, pending.size() - keep);
                pending.erase(0, pending.size() - keep);
                return result;
            }
            result += pending.substr(0, at);
            pending.erase(0, at + 7);
            inThink = true;
        }
    }
};

}  // namespace

TEST(ThinkFilterTests, AgreesWithTheErasingFilterChunkByChunk) {
    // Some pieces join into tags, as "<thi" and "nk>" do; others are parts of UTF-8 sequences,
    // where \xC2 and \xA0 form a no-break space.
    const std::vector<std::string> pieces = {"<think>", "</think>", "<thi", "nk>",  "</th",  "ink>", " ",
                                             "\n",      "\u3000",   "\xC2", "\xA0", "a",     "b c",  "<",
                                             ">",       "\xE2\x80", "\xA8", "\xFF", "<think"};
    // The fixed seed and wrapping unsigned arithmetic repeat the same sequence on each run, so the
    // round number is enough to find a failing case again.
    std::uint32_t seed = 99;
    auto next = [&](std::uint32_t bound) {
        seed = seed * 1664525u + 1013904223u;
        // Drops the low 8 bits, which in a generator of this kind repeat after short periods.
        return (seed >> 8) % bound;
    };
    for (int round = 0; round < 4000; ++round) {
        ThinkFilter filter;
        ErasingFilter reference;
        const std::uint32_t chunks = 1 + next(12);
        for (std::uint32_t i = 0; i < chunks; ++i) {
            std::string chunk;
            for (std::uint32_t j = 1 + next(4); j > 0; --j)
                chunk += pieces[next(static_cast<std::uint32_t>(pieces.size()))];
            ASSERT_EQ(filter.feed(chunk), reference.feed(chunk)) << "round " << round;
            ASSERT_EQ(filter.pending, reference.pending) << "round " << round;
            ASSERT_EQ(filter.inThink, reference.inThink);
            ASSERT_EQ(filter.trimLeading, reference.trimLeading);
        }
    }
}

TEST(ThinkFilterTests, AMegabyteOfSectionsInOneChunkIsLinear) {
    // A whole reply of many empty sections, each followed by a line break:
    // each closing tag used to re-decode everything pending after it.
    std::string reply;
    while (reply.size() < (1u << 20)) reply += "<think></think> \n";
    reply += "Done.";
    ThinkFilter filter;
    EXPECT_EQ(filter.feed(reply) + filter.drain(), "Done.");
    std::string spaced;
    while (spaced.size() < (1u << 20)) spaced += "<think>x</think>\n\n a";
    ThinkFilter other;
    // The repeated unit is 20 bytes long and shows just its a, since the line breaks and the blank
    // behind the closing tag are trimmed.
    EXPECT_EQ((other.feed(spaced) + other.drain()).size(), spaced.size() / 20);
}
