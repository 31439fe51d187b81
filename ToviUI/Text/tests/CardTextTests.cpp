/*
 * Checks the Markdown reader and its cache, mostly with tables of inputs and expected results.
 * Parsed lines are compared as strings made by describe, so a failure shows readable text. Rows,
 * fences, items and spans also have tests of their own, which helps to tell which step broke when
 * a case of the whole parser fails. Eviction and threads are tested on local caches with known
 * contents, since the shared ones live as long as the process. The last test feeds in large inputs
 * and has no time limit of its own: a slow reader shows up as a long run.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "ToviUI/Text/CardText.h"
#include "ToviUI/Text/RecentCache.h"

using namespace ToviUI;
using Style = CardSpan::Style;
using Font = CardStyledText::Font;
using Kind = CardRow::Kind;

namespace {

// These builders keep the tables short; the braces fill CardLine's one variant member.
CardLine title(std::string t) { return {CardLine::Title{std::move(t)}}; }
CardLine item(std::string m, std::string t) { return {CardLine::Item{std::move(m), std::move(t)}}; }
CardLine text(std::string t) { return {CardLine::Text{std::move(t)}}; }
CardLine code(std::string t) { return {CardLine::Code{std::move(t)}}; }
CardLine gap() { return {CardLine::Gap{}}; }

// Names the kind with the text, so a title and a text of the same words differ. A new kind of line
// needs a branch here, or it would vanish from both sides of a comparison and go unnoticed. Each
// piece ends in a space, which expected strings have to include.
std::string describe(const std::vector<CardLine>& lines) {
    std::string out;
    for (const CardLine& line : lines) {
        std::visit(
            [&](const auto& l) {
                using L = std::decay_t<decltype(l)>;
                if constexpr (std::is_same_v<L, CardLine::Title>) out += "title(" + l.text + ") ";
                if constexpr (std::is_same_v<L, CardLine::Item>) out += "item(" + l.marker + "|" + l.text + ") ";
                if constexpr (std::is_same_v<L, CardLine::Text>) out += "text(" + l.text + ") ";
                if constexpr (std::is_same_v<L, CardLine::Code>) out += "code(" + l.text + ") ";
                if constexpr (std::is_same_v<L, CardLine::Gap>) out += "gap ";
            },
            line.value);
    }
    return out;
}

}  // namespace

TEST(CardTextLines, Table) {
    struct Case {
        const char* name;
        std::string input;
        std::vector<CardLine> lines;
    };
    // Many cases come in near pairs that differ in one condition. "Shopping list" and "Groceries"
    // stand above the same three rows, and only the single word loses its title. "Summary" gets
    // one above two items but not above two text rows. The row of 61 letters is one over the limit
    // for rows under a title.
    const Case cases[] = {
        {"numbered items under a colon title",
         "Here are the steps:\n1. Open the file\n2) Save it",
         {title("Here are the steps:"), item("1.", "Open the file"), item("2.", "Save it")}},
        {"a sentence is no title",
         "Done.\n- one\n- two",
         {text("Done."), item("\u2022", "one"), item("\u2022", "two")}},
        {"a short list under a title of words",
         "Shopping list\nMilk\nEggs\nBread",
         {title("Shopping list"), text("Milk"), text("Eggs"), text("Bread")}},
        {"one word needs a colon or items",
         "Groceries\nMilk\nEggs\nBread",
         {text("Groceries"), text("Milk"), text("Eggs"), text("Bread")}},
        {"two rows are not enough",
         "Summary\nfirst line\nsecond line",
         {text("Summary"), text("first line"), text("second line")}},
        {"two items are enough", "Summary\n- a\n- b", {title("Summary"), item("\u2022", "a"), item("\u2022", "b")}},
        {"a long row spoils the title",
         "Two words\nok\nok\n" + std::string(61, 'x'),
         {text("Two words"), text("ok"), text("ok"), text(std::string(61, 'x'))}},
        {"a heading row spoils the title",
         "Two words\nok\nok\n# Head",
         {text("Two words"), text("ok"), text("ok"), title("Head")}},
        {"an 81-character first line is no title",
         std::string(81, 'a') + ":\n- a\n- b",
         {text(std::string(81, 'a') + ":"), item("\u2022", "a"), item("\u2022", "b")}},
        {"an unclosed fence keeps its code", "Look:\n```sh\nls -l\n\n  cd /", {text("Look:"), code("ls -l\n\n  cd /")}},
        {"an empty fence pair shows as typed", "```\n```", {text("```\n```")}},
        {"a lone fence shows as typed", "```", {text("```")}},
        {"two words after a fence are no fence", "``` two words", {text("``` two words")}},
        {"four backticks are not closed by three", "````\na\n```\nb\n`````\nafter", {code("a\n```\nb"), text("after")}},
        {"tilde fences", "~~~\nx\n~~~~\nend", {code("x"), text("end")}},
        {"an item loses its markers", "- the **bold** and `c`", {item("\u2022", "the bold and c")}},
        {"a heading, blank lines and text", "# Heading\n\n\n\nText", {title("Heading"), gap(), text("Text")}},
        {"seven number signs", "####### word", {text("####### word")}},
        {"a number sign without a space", "#word", {text("#word")}},
        {"not items", "-\n1.\n1234. word\n---", {text("-"), text("1."), text("1234. word"), text("---")}},
        {"rules do not count towards the title",
         "Two words\nok\n---\n***",
         {text("Two words"), text("ok"), text("---"), text("***")}},
        {"only blank lines", "\n  \n\t\n", {}},
        {"crlf and cr", "a\r\nb\rc", {text("a"), text("b"), text("c")}},
        {"leading and trailing blanks dropped", "\n\nx\n\n", {text("x")}},
        {"three-digit items, a run of four is text", "999. x\n1000. y", {item("999.", "x"), text("1000. y")}},
        {"a second space stays in an item", "-  two", {item("\u2022", " two")}},
        {"bullets and dashes",
         "\u2022 a\n\u2013 b\n* c",
         {item("\u2022", "a"), item("\u2022", "b"), item("\u2022", "c")}},
        {"markers only: the trimmed input", "  ****  ", {text("****")}},
        {"a code line of blanks only counts as code", "```\n \n```", {code(" ")}},
    };
    // The name is printed on failure, as inputs with newlines are hard to recognise.
    for (const auto& c : cases) EXPECT_EQ(describe(CardLine::parse(c.input)), describe(c.lines)) << c.name;
}

TEST(CardTextLines, PlainText) {
    EXPECT_EQ(CardLine::plain({}), "");
    // The gap gives the empty piece between two newlines, and the code line keeps its inner
    // newline.
    EXPECT_EQ(CardLine::plain({title("T"), item("1.", "a"), gap(), text("t"), code("x\ny")}), "T\n1. a\n\nt\nx\ny");
    EXPECT_EQ(CardLine::plain(CardLine::parse("\n\n")), "");
}

TEST(CardTextRows, KindsAndRaw) {
    // The first line feed and the last two make blank rows at the ends, which are dropped; the
    // blank row before "text" stays. The indented item is recognised although its raw text keeps
    // both spaces.
    const auto rows = CardText::rows("\n  - item\n```\n  code\n```\n## Head\n\ntext\n\n");
    const std::vector<CardRow> expected{
        {.raw = "  - item", .kind = Kind::item},   {.raw = "```", .kind = Kind::fence},
        {.raw = "  code", .kind = Kind::code},     {.raw = "```", .kind = Kind::fence},
        {.raw = "## Head", .kind = Kind::heading}, {.raw = "", .kind = Kind::blank},
        {.raw = "text", .kind = Kind::text},
    };
    EXPECT_EQ(rows, expected);
}

TEST(CardTextFences, OpeningFences) {
    struct Case {
        const char* line;
        std::optional<CardText::Fence> fence;
    };
    // The count is the length of the run, 4 for "````python", and the word after it is not kept.
    // Blanks after "info" do no harm, but a second word or a backtick means there is no fence.
    const Case cases[] = {
        {"```", CardText::Fence{"`", 3}},
        {" \t````python", CardText::Fence{"`", 4}},
        {"~~~ info  ", CardText::Fence{"~", 3}},
        {"``", std::nullopt},
        {"``` a b", std::nullopt},
        {"~~~a`b", std::nullopt},
        {"   ", std::nullopt},
        {"x```", std::nullopt},
        {"\u00A0```", std::nullopt},  // only spaces and tabs are skipped
    };
    for (const auto& c : cases) EXPECT_EQ(CardText::openingFence(c.line), c.fence) << c.line;
}

TEST(CardTextItems, ListItems) {
    struct Case {
        const char* line;
        std::optional<CardText::ListItem> item;
    };
    // The refused lines each miss one part: "1." has no room for a space, "1.a" has none after the
    // dot, and "1:" has the wrong punctuation. The Arabic-Indic digit begins with the byte 0xD9,
    // so the test of the first byte already turns it away.
    const Case cases[] = {
        {"- a", CardText::ListItem{"\u2022", "a"}},
        {"1) a", CardText::ListItem{"1.", "a"}},
        {"12. a b", CardText::ListItem{"12.", "a b"}},
        {"1.", std::nullopt},
        {"1", std::nullopt},
        {"1.a", std::nullopt},
        {"1:", std::nullopt},
        {"\u0663. a", std::nullopt},  // Arabic-Indic three
        {"-a", std::nullopt},
        {"+ a", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(CardText::listItem(c.line), c.item) << c.line;
}

TEST(CardTextSpans, Table) {
    struct Case {
        const char* input;
        std::vector<CardSpan> spans;
    };
    // Letters beside the stars decide many of these cases. In "x**y**" the first pair follows a
    // letter and cannot open; in "**y**x" the second is followed by one and cannot close. The same
    // rule keeps the stars in the web address literal. In "`a``b`" the double run has no partner
    // and lies inside the span, so it is content.
    const Case cases[] = {
        // Left literal.
        {"**", {{"**", Style::plain}}},
        {"****", {{"****", Style::plain}}},
        {"** word**", {{"** word**", Style::plain}}},
        {"x**y**", {{"x**y**", Style::plain}}},
        {"**y**x", {{"**y**x", Style::plain}}},
        {"a `` b", {{"a `` b", Style::plain}}},
        {"***a***", {{"***a***", Style::plain}}},
        {"**open only", {{"**open only", Style::plain}}},
        // Strong.
        {"(**word**)", {{"(", Style::plain}, {"word", Style::strong}, {")", Style::plain}}},
        {"**word**.", {{"word", Style::strong}, {".", Style::plain}}},
        {"**a `c` b**", {{"a ", Style::strong}, {"c", Style::code}, {" b", Style::strong}}},
        {"**`c`**", {{"c", Style::code}}},
        {"a **b** c **d**", {{"a ", Style::plain}, {"b", Style::strong}, {" c ", Style::plain}, {"d", Style::strong}}},
        // An earlier opener is replaced by a later one.
        {"**a **b**", {{"**a ", Style::plain}, {"b", Style::strong}}},
        // Code spans.
        {"`a``b`", {{"a``b", Style::code}}},
        {"`` a ``", {{" a ", Style::code}}},
        {"`a` `b`", {{"a", Style::code}, {" ", Style::plain}, {"b", Style::code}}},
        {"```x", {{"```x", Style::plain}}},
        {"see https://example.com/a**b**", {{"see https://example.com/a**b**", Style::plain}}},
        {"<a href=\"x\">**y**</a>", {{"<a href=\"x\">", Style::plain}, {"y", Style::strong}, {"</a>", Style::plain}}},
    };
    for (const auto& c : cases) EXPECT_EQ(CardText::spans(c.input), c.spans) << c.input;
    EXPECT_EQ(CardText::strip("`a` and **b**"), "a and b");
    // Empty input gives no spans at all, not one empty span.
    EXPECT_EQ(CardText::spans(""), std::vector<CardSpan>{});
}

TEST(CardTextStyled, RowsFontsAndIndentation) {
    // The first row is the title because it ends in a colon and two rows count after it, the item
    // and the heading; fences and code do not.
    const CardStyledText styled = CardText::attributed("Steps:\n  - the **bold** `c`\n```\nx = 1\n```\n# Head", 14);
    EXPECT_EQ(styled.text, "Steps:\n  - the bold c\nx = 1\nHead");
    EXPECT_EQ(styled.emphasisSize, 14);
    EXPECT_EQ(styled.codeSize, 13);
    // Offsets are bytes of the finished text, without the fences and markers. "Steps:" and its
    // newline take 0 to 6, and "  - the " takes 8 more, so "bold" starts at 15. The space at 19
    // and the newline at 21 belong to no run.
    const std::vector<CardStyledText::Run> runs{
        {.offset = 0, .length = 6, .font = Font::emphasis},   // the title row
        {.offset = 15, .length = 4, .font = Font::emphasis},  // bold
        {.offset = 20, .length = 1, .font = Font::code},      // c
        {.offset = 22, .length = 5, .font = Font::code},      // x = 1
        {.offset = 28, .length = 4, .font = Font::emphasis},  // Head
    };
    EXPECT_EQ(styled.runs, runs);

    // Nothing but markers: the trimmed input, unstyled.
    const CardStyledText markers = CardText::attributed("\n```\n```\n", 14);
    // Both rows are fences and add nothing, so the fallback returns the trimmed input.
    EXPECT_EQ(markers.text, "```\n```");
    EXPECT_TRUE(markers.runs.empty());
    EXPECT_EQ(CardText::attributed("", 14).text, "");
}

TEST(CardTextStyled, IllFormedBytesReadAsReplacement) {
    // The byte 0xFF never occurs in valid UTF-8. Its replacement is neither a letter nor a digit,
    // so the stars after it may open; directly after "a" they would stay literal.
    const std::string bad = "a\xff**b**";
    EXPECT_EQ(CardText::strip(bad), "a\uFFFDb");
    EXPECT_EQ(describe(CardLine::parse(bad)), "text(a\uFFFDb) ");
}

TEST(CardTextCaches, KeepTheEightNewest) {
    RecentCache<int> cache(8);
    int made = 0;
    // The value is the running count of calls to make, so it shows both which call made an entry
    // and whether a later request was a hit.
    auto get = [&](const std::string& key) { return cache.get(key, [&] { return ++made; }); };
    // Nine keys go into eight places, so "t0", the oldest, falls out.
    for (int i = 0; i < 9; ++i) get("t" + std::to_string(i));
    EXPECT_EQ(made, 9);
    EXPECT_EQ(cache.keys(), (std::vector<std::string>{"t8", "t7", "t6", "t5", "t4", "t3", "t2", "t1"}));
    // "t3" was the fourth key made, hence 4.
    EXPECT_EQ(get("t3"), 4);  // a hit, not made again, order unchanged
    EXPECT_EQ(made, 9);
    EXPECT_EQ(cache.keys().front(), "t8");
    EXPECT_EQ(get("t0"), 10);  // the first fell out
    // Making "t0" again puts it in front and pushes out "t1". "t3" keeps its place, as a hit does
    // not renew an entry.
    EXPECT_EQ(cache.keys(), (std::vector<std::string>{"t0", "t8", "t7", "t6", "t5", "t4", "t3", "t2"}));
}

TEST(CardTextCaches, SharedCachesAnswerLikeTheReaders) {
    const std::string reply = "Here are the steps:\n1. Open\n2. Save";
    EXPECT_EQ(CardText::cachedLines(reply), CardLine::parse(reply));
    // The second call can be answered from the cache and must give the same lines as a fresh
    // parse.
    EXPECT_EQ(CardText::cachedLines(reply), CardLine::parse(reply));
    // The size has to be the 14 that cachedAttributed uses, or the two results would differ.
    EXPECT_EQ(CardText::cachedAttributed(reply), CardText::attributed(reply, 14));
}

TEST(CardTextCaches, ManyThreadsAtOnce) {
    RecentCache<std::string> cache(8);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&cache, t] {
            for (int i = 0; i < 500; ++i) {
                // Twelve keys share eight places, so entries keep falling out and being made
                // again. As 7 and 12 have no common factor, each thread goes through all twelve
                // keys, and t makes them start at different ones.
                const std::string key = std::to_string((i * 7 + t) % 12);
                // The value is built from the key, so an answer taken from another key's entry
                // would show.
                EXPECT_EQ(cache.get(key, [&] { return "v" + key; }), "v" + key);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    const auto keys = cache.keys();
    EXPECT_LE(keys.size(), 8u);
    // Two threads may miss on the same key at once. No key may be held twice, which is what the
    // second lookup in RecentCache::get prevents.
    for (std::size_t i = 0; i < keys.size(); ++i)
        for (std::size_t j = i + 1; j < keys.size(); ++j) EXPECT_NE(keys[i], keys[j]);
}

// Inputs that make a careless reader quadratic; each finishes at once here
// (a quadratic reader would take minutes on them).
TEST(CardTextHostile, LongRunsStayLinear) {
    const std::size_t n = 50000;
    std::string ascending;  // backtick runs of lengths 1, 2, 3, … none paired
    // This gives about 315 runs of different lengths. Searching forward from each for its partner
    // would pass over all the later runs in vain.
    for (std::size_t len = 1; ascending.size() < n; ++len) ascending += std::string(len, '`') + "a";
    // Each pair after the first follows a space, so it cannot close and replaces the opener before
    // it.
    std::string alternating;  // "**a " again and again: every pair opens, none closes
    while (alternating.size() < n) alternating += "**a ";
    std::string mixed;
    while (mixed.size() < n) mixed += "*`**``*";
    const std::string inputs[] = {
        std::string(n, '*'),        std::string(n, '`'),       ascending, alternating, mixed,
        "# " + std::string(n, '#'), std::string(n, '-') + "x",
    };
    for (const std::string& input : inputs) {
        const auto lines = CardLine::parse(input);
        EXPECT_FALSE(lines.empty());
        // The inputs hold visible characters, so both readers must return something even where no
        // marker is valid.
        EXPECT_FALSE(CardText::attributed(input, 14).text.empty());
    }
    // Line feeds alone make only blank rows, and these are all dropped.
    EXPECT_TRUE(CardLine::parse(std::string(n, '\n')).empty());
    std::string manyLines;
    while (manyLines.size() < n) manyLines += "- **a** `b`\n```\n";
    EXPECT_FALSE(CardLine::parse(manyLines).empty());
}
