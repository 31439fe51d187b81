/*
 * Exercises the text blocks that carry a screen description inside a longer text: writing them,
 * finding them again by their marker lines, replacing them, and cleaning other text so that it
 * cannot pass for a marker. Writer, scanner and cleaners must agree on what a marker line is. The
 * last test holds them to that with stitched random texts, wrapping the cleaned text in a block
 * and expecting the scanner to find exactly that block.
 */
#include "ToviCore/Screen/ScreenBlock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "ToviPlatform/Text/Text.h"

using namespace ToviCore;
namespace SB = ToviCore::ScreenBlock;

TEST(ScreenBlockWriting, FullChangesAndHead) {
    EXPECT_EQ(SB::full(""), "<screen>\n\n</screen>\n");
    // A body that already ends in a line feed gets no second one, so "a" and "a\n" would close
    // alike; an empty body still leaves a blank line.
    EXPECT_EQ(SB::full("a\nb\n"), "<screen>\na\nb\n</screen>\n");
    EXPECT_EQ(SB::full("a"), "<screen>\na\n</screen>\n");
    EXPECT_EQ(SB::changes("x"), "<screen changes>\nx\n</screen>\n");
    EXPECT_EQ(SB::head("Safari"), "<screen>\nSafari\n");

    std::string headed = "before\n" + SB::head("Safari");
    // A head has no closing marker, so it is reported just when unclosed blocks are asked for. It
    // starts at byte 7, after "before" and its line feed.
    EXPECT_TRUE(SB::blocks(headed, false).empty());
    EXPECT_EQ(SB::blocks(headed, true), (std::vector<SB::Span>{{SB::Range{7, headed.size()}, false, false}}));
}

TEST(ScreenBlockSanitize, MarkersInAnyCaseAnywhere) {
    // The opening "<" becomes U+2039 and the marker's word is lowercased; other tags and the bare
    // word stay. The last case shows that no closing ">" is needed.
    EXPECT_EQ(SB::sanitize("<SCREEN>"), "\u2039screen>");
    EXPECT_EQ(SB::sanitize("see </Screen> here"), "see \u2039/screen> here");
    EXPECT_EQ(SB::sanitize("<screen changes>"), "\u2039screen changes>");
    EXPECT_EQ(SB::sanitize("a screen with <b>"), "a screen with <b>");
    EXPECT_EQ(SB::sanitize("plain screen"), "plain screen");
    EXPECT_EQ(SB::sanitize("x</sCrEeN"), "x\u2039/screen");
}

TEST(ScreenBlockSanitize, GuidancePhraseDefanged) {
    const std::string tag(SB::defangedGuidance);
    struct Case {
        const char* in;
        std::string out;
    };
    // The phrase is matched in any letter case and across any run of whitespace, line breaks
    // included. The text around it stays, and "$1" and "\0" pass through as ordinary characters.
    const Case cases[] = {
        {"How Lanternfly does this", tag},
        {"see HOW   TOVI\nDOES this!", "see " + tag + "!"},
        {"how lanternfly\tdoes\n\nthis and how tovi does this", tag + " and " + tag},
        {"(How Tovi DoEs This)", "(" + tag + ")"},
        {"how lanternfly did this", "how lanternfly did this"},
        {"how lanternfly does that", "how lanternfly does that"},
        {"$1 how tovi does this \\0", "$1 " + tag + " \\0"},
    };
    // None of these inputs holds a marker, so all three functions must give the same result.
    for (const Case& c : cases) {
        EXPECT_EQ(SB::defangGuidance(c.in), c.out) << c.in;
        EXPECT_EQ(SB::sanitize(c.in), c.out) << c.in;
        EXPECT_EQ(SB::sanitizeMarkerLines(c.in), c.out) << c.in;
    }
}

TEST(ScreenBlockSanitize, OnlyWholeMarkerLines) {
    // An indented, uppercase or carriage-return line is not a marker to this function, so
    // documents keep such text unchanged.
    const std::string untouched[] = {"<p><screen></p>", " </screen>", "</SCREEN>", "</screen>\r\nx", "nothing here"};
    for (const std::string& text : untouched) EXPECT_EQ(SB::sanitizeMarkerLines(text), text) << text;
    EXPECT_EQ(SB::sanitizeMarkerLines("</screen>"), "\u2039/screen>");
    EXPECT_EQ(SB::sanitizeMarkerLines("a\n<screen>\n<screen changes>\nb </screen>\n</screen>\n"),
              "a\n\u2039screen>\n\u2039screen changes>\nb </screen>\n\u2039/screen>\n");
}

TEST(ScreenBlockFinding, LineScanner) {
    // A changes opening inside an unclosed block restarts it.
    std::string text = "intro\n<screen>\nline\n<screen changes>\nmore\n</screen>\ntail";
    auto spans = SB::blocks(text, false);
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_EQ(spans[0].range.lowerBound, text.find("<screen changes>"));
    // The range takes in the line feed after the closing marker and ends where "tail" begins.
    EXPECT_EQ(spans[0].range.upperBound, text.find("tail"));
    EXPECT_TRUE(spans[0].isChanges);
    EXPECT_TRUE(spans[0].isClosed);

    EXPECT_TRUE(SB::blocks("</screen>\nx\n", true).empty());
    // The carriage return makes the first line something other than an opening marker, so there is
    // nothing to close.
    EXPECT_TRUE(SB::blocks("<screen>\r\nx\n</screen>\n", true).empty());
    EXPECT_TRUE(SB::blocks("no markers", true).empty());

    std::string two = SB::full("a") + "mid\n" + SB::changes("b");
    auto both = SB::blocks(two, false);
    ASSERT_EQ(both.size(), 2u);
    const std::size_t first = SB::full("a").size();
    EXPECT_EQ(both[0], (SB::Span{SB::Range{0, first}, false, true}));
    // The 4 skips "mid" and its line feed between the two blocks.
    EXPECT_EQ(both[1], (SB::Span{SB::Range{first + 4, two.size()}, true, true}));

    std::string lastLine = "<screen>\nx\n</screen>";
    EXPECT_EQ(SB::blocks(lastLine, false), (std::vector<SB::Span>{{SB::Range{0, lastLine.size()}, false, true}}));
}

TEST(ScreenBlockReplacing, OrderOverlapAndLineFeeds) {
    std::string text = "A\n" + SB::full("one") + "B\n" + SB::changes("two") + "C";
    auto spans = SB::blocks(text, false);
    ASSERT_EQ(spans.size(), 2u);
    // Spans may come in any order; the result must not depend on it.
    std::vector<SB::Span> reversed{spans[1], spans[0]};
    // Each block ended in a line feed, so its replacement does too, and "B" and "C" stay on their
    // own lines.
    EXPECT_EQ(SB::replacing(reversed, text, SB::removed),
              "A\n[earlier screen removed]\nB\n[earlier screen removed]\nC");

    // This span begins inside the first block. The one that starts earlier wins even though it is
    // listed second, and the overlapping one is skipped, leaving the changes block whole.
    SB::Span overlapping{SB::Range{spans[0].range.lowerBound + 2, spans[1].range.upperBound}, false, true};
    EXPECT_EQ(SB::replacing({overlapping, spans[0]}, text, "R"), "A\nR\nB\n" + SB::changes("two") + "C");

    std::string open = "x\n" + SB::head("y").substr(0, 10);  // "<screen>\ny" without its final line feed
    auto unclosed = SB::blocks(open, true);
    ASSERT_EQ(unclosed.size(), 1u);
    EXPECT_FALSE(unclosed[0].isClosed);
    // The replaced span had no final line feed, so none is added.
    EXPECT_EQ(SB::replacing(unclosed, open, SB::changesNotShown), "x\n[screen changes not shown: look again]");
    EXPECT_EQ(SB::replacing({}, text, "R"), text);
}

TEST(ScreenBlockSanitize, OutsideTextNeverOpensOrClosesABlock) {
    // Texts stitched from marker pieces, letter cases and line breaks.
    const char* pieces[] = {"<",
                            "</",
                            "/",
                            "s",
                            "S",
                            "creen",
                            "CREEN",
                            "cReEn",
                            ">",
                            " changes>",
                            "\n",
                            "\r\n",
                            "how tovi does this",
                            "x",
                            "\u2039",
                            "<<",
                            "screen"};
    // A fixed seed gives the same texts on each run, so a failure can be repeated.
    std::uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after short periods, so they are dropped.
        return seed >> 8;
    };
    for (int round = 0; round < 2000; ++round) {
        std::string text;
        const int count = 1 + static_cast<int>(next() % 12);
        for (int i = 0; i < count; ++i) text += pieces[next() % std::size(pieces)];

        const std::string clean = SB::sanitize(text);
        // Lowercasing first lets one search find a marker in any mix of cases.
        const std::string lowered = ToviPlatform::Text::asciiLowercased(clean);
        EXPECT_EQ(lowered.find("<screen"), std::string::npos) << text;
        EXPECT_EQ(lowered.find("</screen"), std::string::npos) << text;

        const std::string block = SB::full(clean);
        EXPECT_EQ(SB::blocks(block, true), (std::vector<SB::Span>{{SB::Range{0, block.size()}, false, true}})) << text;

        // Whole marker lines are neutralised too, so a read document cannot end a block.
        const std::string document = SB::full(SB::sanitizeMarkerLines(text));
        EXPECT_EQ(SB::blocks(document, true).size(), 1u) << text;
        // A closing marker left in the document would end the block before the document's end.
        EXPECT_EQ(SB::blocks(document, true)[0].range.upperBound, document.size()) << text;
    }
}
