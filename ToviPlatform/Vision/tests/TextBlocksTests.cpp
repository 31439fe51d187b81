// Cutting a screen into blocks of one background, bringing each to dark
// text on white, and reading what such pictures hold: panels of opposite
// themes side by side, accented words, small text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <string>
#include <vector>

#include "ToviPlatform/Pictures/Canvas.h"
#include "ToviPlatform/Vision/TextBlocks.h"
#include "ToviPlatform/Vision/TextRecognition.h"
#include "ToviPlatform/Vision/tests/WordsRead.h"

namespace ToviPlatform::Vision {
namespace {

struct Grey {
    std::vector<std::uint8_t> pixels;
    int width = 0;
    int height = 0;
    [[nodiscard]] GreyPicture picture() const { return {pixels.data(), width, height}; }
};

Grey greyOf(const Picture& p) { return {p.grey(), int(p.width()), int(p.height())}; }

std::string joined(const std::vector<std::string>& words) {
    std::string out;
    for (const auto& w : words) out += (out.empty() ? "" : " ") + w;
    return out;
}

// Each wanted word is among those read.
void expectWords(const std::vector<std::string>& words, std::initializer_list<const char*> wanted) {
    for (const char* word : wanted)
        EXPECT_NE(std::find(words.begin(), words.end(), word), words.end()) << word << " in " << joined(words);
}

// A dark desktop with a white panel and a dark panel side by side, each with a line of text.
Picture twoPanels() {
    Picture p(1200, 300, Colour::rgb(0, 0, 0));
    Canvas canvas(p);
    canvas.fillRect({20, 20, 540, 200}, Colour::white());
    canvas.text("Backups finished at noon", 40, 80, {FontFace::mono, 26}, Colour::rgb(0, 0, 0));
    canvas.fillRect({600, 20, 560, 200}, Colour::rgb(30, 30, 30));
    canvas.text("Three packages need an upgrade", 620, 80, {FontFace::mono, 26}, Colour::rgb(208, 208, 208));
    canvas.flush();
    return p;
}

TEST(TextBlocks, PanelsOfTheirOwnBackgroundAreCutApartAndTrimmedToTheirText) {
    const Grey grey = greyOf(twoPanels());
    const auto blocks = textBlocks(grey.picture(), {0, 0, grey.width, grey.height}, {});
    ASSERT_EQ(blocks.size(), 2u);
    // Each panel's text is a block of its own, trimmed to its ink; the dark
    // desktop and the panels' blank parts are cut away.
    auto inside = [](const PixelRect& r, const PixelRect& outer) {
        return r.x >= outer.x && r.y >= outer.y && r.x + r.width <= outer.x + outer.width &&
               r.y + r.height <= outer.y + outer.height;
    };
    EXPECT_TRUE(inside(blocks[0], {40, 50, 500, 40}));
    EXPECT_TRUE(inside(blocks[1], {620, 50, 520, 40}));
    EXPECT_GT(blocks[0].width, 300);
    EXPECT_GT(blocks[1].width, 400);
    // Blank pictures hold no blocks.
    const Grey blank = greyOf(Picture(200, 100, Colour::rgb(40, 90, 200)));
    EXPECT_TRUE(textBlocks(blank.picture(), {0, 0, 200, 100}, {}).empty());
}

// Rows of ink one blank row apart: padded by the rows around it, each row
// spans the whole region again, which must still end in blocks.
TEST(TextBlocks, RowsANarrowGapApartEndInBlocks) {
    for (const int height : {4, 5, 7, 160}) {
        Grey grey{std::vector<std::uint8_t>(std::size_t(20) * std::size_t(height), 255), 20, height};
        for (int y = 0; y < height; ++y)
            if (y % 3 != 2)
                for (int x = 0; x < 20; x += 2) grey.pixels[std::size_t(y) * 20 + std::size_t(x)] = 0;
        for (const bool trimmed : {false, true}) {
            const auto blocks =
                textBlocks(grey.picture(), {0, 0, 20, height}, {.rowGap = 1, .columnGap = 2, .withinTrimmed = trimmed});
            for (const PixelRect& b : blocks)
                EXPECT_TRUE(b.x >= 0 && b.y >= 0 && b.x + b.width <= 20 && b.y + b.height <= height) << height;
        }
    }
}

TEST(TextBlocks, EveryBlockBecomesDarkTextOnWhite) {
    struct Case {
        const char* name;
        Colour background;
        Colour text;
        bool inverted;
    };
    for (const Case& c : std::vector<Case>{{"black on white", Colour::white(), Colour::rgb(0, 0, 0), false},
                                           {"light grey on white", Colour::white(), Colour::rgb(153, 153, 153), false},
                                           {"light on dark", Colour::rgb(30, 30, 30), Colour::rgb(208, 208, 208), true},
                                           {"white on red", Colour::rgb(184, 37, 74), Colour::white(), true}}) {
        Picture p(200, 60, c.background);
        Canvas canvas(p);
        canvas.text("Warning", 10, 40, {FontFace::sansBold, 28}, c.text);
        canvas.flush();
        const Grey grey = greyOf(p);
        const auto block = normalisedBlock(grey.picture(), {0, 0, 200, 60}, 10);
        ASSERT_EQ(block.width, 220) << c.name;
        ASSERT_EQ(block.height, 80) << c.name;
        EXPECT_EQ(block.inverted, c.inverted) << c.name;
        // The margin and the background are white, the letters' cores black.
        EXPECT_EQ(block.pixels.front(), 255) << c.name;
        EXPECT_EQ(block.pixels[std::size_t(15) * 220 + 15], 255) << c.name;
        EXPECT_EQ(*std::min_element(block.pixels.begin(), block.pixels.end()), 0) << c.name;
    }
    const Grey blank = greyOf(Picture(50, 50, Colour::white()));
    EXPECT_TRUE(normalisedBlock(blank.picture(), {0, 0, 50, 50}, 10).pixels.empty());
}

TEST(TextBlocks, RulesAreErasedAndLettersKept) {
    Picture p(300, 100, Colour::white());
    Canvas canvas(p);
    canvas.strokeRect({10, 10, 280, 80}, 2, Colour::rgb(0, 0, 0));
    canvas.text("Cancel", 100, 62, {FontFace::sans, 28}, Colour::rgb(0, 0, 0));
    canvas.flush();
    const Grey grey = greyOf(p);
    auto block = normalisedBlock(grey.picture(), {0, 0, 300, 100}, 0);
    auto darkIn = [&](int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += block.pixels[std::size_t(y) * 300 + x] < 128;
        return n;
    };
    ASSERT_GT(darkIn(0, 0, 300, 14), 500);  // the frame's top edge
    const int letters = darkIn(95, 30, 200, 70);
    ASSERT_GT(letters, 200);
    eraseRules(block, 48, 4);
    EXPECT_EQ(darkIn(0, 0, 300, 14), 0);
    EXPECT_EQ(darkIn(0, 0, 14, 100), 0);
    EXPECT_EQ(darkIn(95, 30, 200, 70), letters);
}

TEST(TextBlocks, FramesAreErasedAndTheirInsidesGiven) {
    // Each case draws one shape on white at (40, 30); a frame's inside lies
    // within the shape, and only frames are made white.
    struct Case {
        const char* name;
        void (*draw)(Canvas&);
        bool frame;
    };
    const Case cases[] = {
        {"a black frame round a digit",
         [](Canvas& c) {
             c.strokeRect({40, 30, 90, 44}, 2, Colour::rgb(0, 0, 0));
             c.text("7", 80, 60, {FontFace::sans, 18}, Colour::rgb(0, 0, 0));
         },
         true},
        {"a light grey rounded frame",
         [](Canvas& c) {
             c.strokeRoundedRect({40, 30, 90, 44}, 5, 1, Colour::rgb(200, 200, 200));
         },
         true},
        {"a frame round a pale grey face with a label",
         [](Canvas& c) {
             c.fillRect({40, 30, 90, 44}, Colour::rgb(222, 222, 222));
             c.strokeRect({40, 30, 90, 44}, 2, Colour::rgb(0, 0, 0));
             c.text("OK", 72, 60, {FontFace::sans, 18}, Colour::rgb(0, 0, 0));
         },
         true},
        {"an empty frame",
         [](Canvas& c) {
             c.strokeRect({40, 30, 60, 30}, 1, Colour::rgb(60, 60, 60));
         },
         true},
        {"a filled box",
         [](Canvas& c) {
             c.fillRect({40, 30, 90, 44}, Colour::rgb(0, 0, 0));
         },
         false},
        {"a frame open on one side",
         [](Canvas& c) {
             c.fillRect({40, 30, 90, 2}, Colour::rgb(0, 0, 0));
             c.fillRect({40, 72, 90, 2}, Colour::rgb(0, 0, 0));
             c.fillRect({40, 30, 2, 44}, Colour::rgb(0, 0, 0));
         },
         false},
        {"a large letter O",
         [](Canvas& c) {
             c.text("O", 40, 90, {FontFace::sans, 72}, Colour::rgb(0, 0, 0));
         },
         false},
        {"a frame smaller than a glyph",
         [](Canvas& c) {
             c.strokeRect({40, 30, 12, 12}, 1, Colour::rgb(0, 0, 0));
         },
         false},
    };
    for (const Case& k : cases) {
        Picture p(200, 130, Colour::white());
        {
            Canvas canvas(p);
            k.draw(canvas);
            canvas.flush();
        }
        const Grey grey = greyOf(p);
        auto block = normalisedBlock(grey.picture(), {0, 0, 200, 130}, 0);
        const auto before = block.pixels;
        const auto cells = eraseFrames(block, 18);
        if (!k.frame) {
            EXPECT_TRUE(cells.empty()) << k.name;
            EXPECT_EQ(block.pixels, before) << k.name;
            continue;
        }
        ASSERT_EQ(cells.size(), 1u) << k.name;
        const PixelRect& in = cells.front();
        EXPECT_GE(in.x, 40) << k.name;
        EXPECT_GE(in.y, 30) << k.name;
        EXPECT_LE(in.x + in.width, 131) << k.name;
        EXPECT_LE(in.y + in.height, 75) << k.name;
        EXPECT_GT(in.width * in.height, 30 * 14) << k.name;
        // The frame is white now; what it held is as it was.
        for (int y = 0; y < 130; ++y)
            for (int x = 0; x < 200; ++x) {
                const auto at = std::size_t(y) * 200 + std::size_t(x);
                const bool within = x >= in.x && y >= in.y && x < in.x + in.width && y < in.y + in.height;
                if (within)
                    EXPECT_EQ(block.pixels[at], before[at]) << k.name << " at " << x << "," << y;
                else
                    EXPECT_GE(block.pixels[at], 236) << k.name << " at " << x << "," << y;
            }
    }
}

TEST(TextBlocks, KeysSideBySideAreFramesOfTheirOwn) {
    // A calculator's keys a few pixels apart, in black and in light grey frames.
    for (const Colour edge : {Colour::rgb(0, 0, 0), Colour::rgb(190, 190, 190)}) {
        Picture p(400, 120, Colour::white());
        {
            Canvas canvas(p);
            for (int k = 0; k < 4; ++k) {
                canvas.strokeRect({10.0 + 96 * k, 20, 92, 40}, 1, edge);
                canvas.text(std::string(1, char('1' + k)), 50.0 + 96 * k, 48, {FontFace::sans, 16},
                            Colour::rgb(0, 0, 0));
            }
            canvas.flush();
        }
        const Grey grey = greyOf(p);
        auto block = normalisedBlock(grey.picture(), {0, 0, 400, 120}, 0);
        const auto cells = eraseFrames(block, 18);
        ASSERT_EQ(cells.size(), 4u);
        for (int k = 0; k < 4; ++k) {
            EXPECT_GE(cells[std::size_t(k)].x, 10 + 96 * k);
            EXPECT_LE(cells[std::size_t(k)].x + cells[std::size_t(k)].width, 10 + 96 * k + 93);
        }
    }
}

TEST(TextBlocks, TheInkBoxHoldsTheDarkPixels) {
    Picture p(60, 40, Colour::white());
    p.fill({12, 8, 5, 20}, Colour::rgb(0, 0, 0));
    p.fill({30, 10, 3, 3}, Colour::rgb(90, 90, 90));
    p.fill({50, 30, 4, 4}, Colour::rgb(200, 200, 200));  // too pale to count
    const Grey grey = greyOf(p);
    NormalisedBlock block{.pixels = grey.pixels, .width = 60, .height = 40, .inverted = false};
    EXPECT_EQ(inkBox(block), (PixelRect{12, 8, 21, 20}));
    const Grey blank = greyOf(Picture(20, 20, Colour::white()));
    EXPECT_FALSE(inkBox({.pixels = blank.pixels, .width = 20, .height = 20, .inverted = false}));
}

TEST(TextBlocks, TallBlocksAreCutIntoBandsBetweenLines) {
    Picture p(400, 900, Colour::white());
    Canvas canvas(p);
    for (int i = 0; i < 20; ++i)
        canvas.text("Line of text", 10, 30 + 44 * i, {FontFace::sans, 24}, Colour::rgb(0, 0, 0));
    canvas.flush();
    const Grey grey = greyOf(p);
    const PixelRect block{0, 0, 400, 900};
    const auto bands = textBands(grey.picture(), block, 200);
    ASSERT_GE(bands.size(), 4u);
    std::int64_t y = 0;
    for (const auto& band : bands) {
        EXPECT_EQ(band.y, y);  // the bands tile the block
        EXPECT_LE(band.height, 260);
        // No band edge runs through a line of text: the row above each edge is blank.
        for (int x = 0; x < 400 && band.y > 0; ++x) EXPECT_GT(grey.pixels[std::size_t(band.y - 1) * 400 + x], 200);
        y += band.height;
    }
    EXPECT_EQ(y, 900);
    EXPECT_EQ(textBands(grey.picture(), {0, 0, 400, 250}, 200).size(), 1u);
}

// An editor at scale 2: a menu bar, then a dark gutter of line numbers
// down the left of a white text area, as `gutter` grey; no numbers when
// `numbers` is false.
Picture editorAt2(Colour gutter, bool numbers = true) {
    Picture p(1000, 400, Colour::white());
    Canvas canvas(p);
    canvas.scale(2);
    canvas.fillRect({0, 0, 500, 20}, Colour::rgb(239, 239, 239));
    canvas.text("File Edit Options Search Help", 6, 14, {FontFace::sans, 10}, Colour::rgb(20, 20, 20));
    canvas.fillRect({0, 20, 16, 180}, gutter);
    const char* lines[] = {"Notes from the planning meeting", "",
                           "Present: Maria, Jonas and Tom",   "The warehouse opens on 12 March.",
                           "Orders above 250 EUR ship free.", "Next meeting: Tuesday at 09:30."};
    for (int i = 0; i < 8; ++i) {
        const double baseline = 36 + 17 * i;
        if (numbers) canvas.text(std::to_string(i + 1), 9, baseline, {FontFace::mono, 10}, Colour::rgb(220, 220, 220));
        if (i < 6) canvas.text(lines[i], 20, baseline, {FontFace::mono, 10}, Colour::rgb(20, 20, 20));
    }
    canvas.flush();
    return p;
}

TEST(TextBlocks, PanelsOfOtherBackgroundsDownABlockAreCutApart) {
    const Grey grey = greyOf(editorAt2(Colour::rgb(48, 48, 48)));
    const PixelRect block{0, 0, grey.width, grey.height};
    const auto pieces = cutAtPanelEdges(grey.picture(), block, {});
    // The menu bar above the gutter's rows, the gutter and the text area,
    // the two parted at the gutter's edge (x 32), the column where an
    // enlarged picture blends them (31) with neither.
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_EQ(pieces[0].y, 0);
    EXPECT_LE(pieces[0].height, 44);
    EXPECT_EQ(pieces[1].x, 0);
    EXPECT_EQ(pieces[1].x + pieces[1].width, 31);
    EXPECT_EQ(pieces[2].x, 32);
    EXPECT_EQ(pieces[2].x + pieces[2].width, grey.width);
    EXPECT_EQ(pieces[1].y, pieces[2].y);
    EXPECT_GE(pieces[1].height, 300);

    // No cut: one background with its text (the left edges of the lines
    // line up, and a letter's stem is no panel), a gutter too short, an
    // edge too faint to be a panel's.
    struct Case {
        const char* what;
        Picture picture;
        PanelEdges how;
    };
    const std::vector<Case> cases{
        {"no gutter", editorAt2(Colour::white()), {}},
        {"an empty gutter of the text's own grey", editorAt2(Colour::white(), false), {}},
        {"a gutter shorter than the shortest", editorAt2(Colour::rgb(48, 48, 48)), {.shortest = 400}},
        {"a gutter a few greys off white", editorAt2(Colour::rgb(248, 248, 248)), {}},
    };
    for (const Case& c : cases) {
        const Grey g = greyOf(c.picture);
        EXPECT_EQ(cutAtPanelEdges(g.picture(), {0, 0, g.width, g.height}, c.how).size(), 1u) << c.what;
    }
}

TEST(TextRecognitionTest, ReadsTheLineNumbersOfAGutterBesideTheText) {
    // Light numbers on a dark gutter beside dark text on white: read with
    // the text as one block, the numbers are the wrong way round and go.
    const auto words = wordsOf(recognizeText(editorAt2(Colour::rgb(48, 48, 48)), {}));
    expectWords(words, {"1", "2", "3", "4", "5", "6", "7", "8", "Notes", "Maria,", "warehouse", "Tuesday"});
}

TEST(TextRecognitionTest, ADialogsIconBeforeItsMessageGivesNoWord) {
    Picture p(1000, 120, Colour::rgb(246, 245, 244));
    {
        Canvas canvas(p);
        canvas.scale(2);
        canvas.fillPolygon({{26, 12}, {42, 28}, {26, 44}, {10, 28}}, Colour::rgb(52, 101, 164));
        canvas.text("?", 21, 35, {FontFace::sansBold, 16}, Colour::white());
        canvas.text("Delete the three old backups from the server?", 56, 24, {FontFace::sans, 10},
                    Colour::rgb(30, 30, 30));
        canvas.flush();
    }
    EXPECT_EQ(joined(wordsOf(recognizeText(p, {}))), "Delete the three old backups from the server?");
}

TEST(TextRecognitionTest, ReadsPanelsOfOppositeThemesSideBySide) {
    const auto words = wordsOf(recognizeText(twoPanels(), {}));
    for (const char* word : {"Backups", "finished", "noon", "Three", "packages", "upgrade"})
        EXPECT_NE(std::find(words.begin(), words.end(), word), words.end()) << word;
}

TEST(TextRecognitionTest, ReadsTheLettersOfLatinScriptLanguages) {
    const auto supported = supportedLanguages();
    for (const char* language : {"de-DE", "fr-FR", "pt-BR", "es-ES", "nb-NO"})
        EXPECT_NE(std::find(supported.begin(), supported.end(), language), supported.end()) << language;
    Picture p(1400, 120, Colour::white());
    Canvas canvas(p);
    canvas.text("Grüße aus München, garçon, coração, señor, smør", 20, 70, {FontFace::sans, 34}, Colour::rgb(0, 0, 0));
    canvas.flush();
    const auto words = wordsOf(recognizeText(p, {.languages = {"de-DE"}}));
    for (const char* word : {"Grüße", "München,", "garçon,", "coração,", "señor,", "smør"})
        EXPECT_NE(std::find(words.begin(), words.end(), word), words.end()) << word;
}

TEST(TextRecognitionTest, ReadsLoneDigitsOnFramedKeys) {
    // A keypad in light grey frames at one pixel a point, and one in black:
    // each key's single character is read, and nothing of the frames.
    for (const Colour edge : {Colour::rgb(190, 190, 190), Colour::rgb(0, 0, 0)}) {
        Picture p(260, 150, Colour::rgb(240, 240, 240));
        {
            Canvas canvas(p);
            const char* keys = "789456";
            for (int k = 0; k < 6; ++k) {
                const double x = 8 + 50.0 * (k % 3), y = 10 + 34.0 * (k / 3);
                canvas.strokeRoundedRect({x, y, 46, 28}, 3, 1, edge);
                canvas.text(std::string(1, keys[k]), x + 19, y + 19, {FontFace::sans, 11}, Colour::rgb(40, 40, 40));
            }
            canvas.flush();
        }
        const auto words = wordsOf(recognizeText(p, {}));
        expectWords(words, {"7", "8", "9", "4", "5", "6"});
        EXPECT_EQ(words.size(), 6u) << joined(words);
    }
}

TEST(TextRecognitionTest, AStatusBarsLabelsAndValuesAreWordsApart) {
    // Bold labels ending in a colon, each with its value a narrow gap after
    // it, at one pixel a point; times keep their colon.
    Picture p(420, 30, Colour::rgb(239, 239, 239));
    {
        Canvas canvas(p);
        const Font label{FontFace::sansBold, 12}, value{FontFace::sans, 12};
        double x = 6;
        for (const auto& [l, v] : {std::pair{"Lines:", "9"}, std::pair{"Chars:", "0"}, std::pair{"At:", "18:30"}}) {
            canvas.text(l, x, 20, label, Colour::rgb(9, 9, 9));
            x += canvas.measure(l, label).width + 2;
            canvas.text(v, x, 20, value, Colour::rgb(9, 9, 9));
            x += canvas.measure(v, value).width + 24;
        }
        canvas.flush();
    }
    expectWords(wordsOf(recognizeText(p, {})), {"Lines:", "9", "Chars:", "0", "At:", "18:30"});
}

TEST(TextRecognitionTest, ReadsSmallTextAtOnePixelAPoint) {
    // A large screen at scale 1 gets no enlargement from its size: the recogniser enlarges small lines itself.
    Picture p(420, 40, Colour::white());
    Canvas canvas(p);
    canvas.text("Invoice 2041 is due on Friday morning", 6, 24, {FontFace::sans, 10}, Colour::rgb(40, 40, 40));
    canvas.flush();
    const auto words = wordsOf(recognizeText(p, {}));
    for (const char* word : {"Invoice", "2041", "due", "Friday", "morning"})
        EXPECT_NE(std::find(words.begin(), words.end(), word), words.end()) << word;
    const Grey grey = greyOf(p);
    const auto block = normalisedBlock(grey.picture(), {0, 0, 420, 40}, 10);
    EXPECT_GE(lineHeight(block), 7);
    EXPECT_LE(lineHeight(block), 13);
    const auto twice = enlarged(block, 2);
    EXPECT_EQ(twice.width, 2 * block.width);
    EXPECT_EQ(twice.height, 2 * block.height);
    EXPECT_NEAR(lineHeight(twice), 2 * lineHeight(block), 2);
}

TEST(TextRecognitionTest, IconsBesideALabelGiveNoWords) {
    // A toolbar's icons before a label: shapes read as short words, and
    // doubtfully, are left out (lone marks such as "@" are the seen
    // reading's to drop).
    Picture p(700, 60, Colour::rgb(240, 240, 240));
    {
        Canvas canvas(p);
        const Colour ink = Colour::rgb(60, 60, 60);
        double x = 10;
        canvas.fillRoundedRect({x, 18, 26, 20}, 3, Colour::rgb(200, 160, 60));  // a folder
        canvas.fillRect({x, 14, 11, 6}, Colour::rgb(200, 160, 60));
        x += 40;
        canvas.fillPolygon({{x, 30}, {x + 13, 16}, {x + 26, 30}}, ink);  // a house
        canvas.fillRect({x + 5, 30, 16, 10}, ink);
        x += 40;
        canvas.strokeEllipse({x, 16, 16, 16}, 3, ink);  // a magnifier
        canvas.line({x + 14, 30}, {x + 24, 40}, 3, ink);
        x += 40;
        canvas.fillPolygon({{x + 16, 18}, {x + 4, 28}, {x + 16, 38}}, ink);  // back
        canvas.fillRect({x + 14, 25, 12, 6}, ink);
        x += 40;
        canvas.fillEllipse({x, 16, 22, 22}, Colour::rgb(60, 120, 200));  // help
        canvas.text("?", x + 7, 33, {FontFace::sansBold, 16}, Colour::white());
        x += 40;
        canvas.text("Home Folder", x, 36, {FontFace::sans, 22}, Colour::rgb(0, 0, 0));
        canvas.flush();
    }
    auto words = wordsOf(recognizeText(p, {}));
    std::erase_if(words, [](const std::string& w) {
        return std::none_of(w.begin(), w.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
    });
    EXPECT_EQ(joined(words), "Home Folder");
}

TEST(TextRecognitionTest, ReadsTheNumbersOfAListBesideItsLines) {
    // A terminal's numbered list: the page reading takes the numbers for a
    // column of specks; they are read alone.
    Picture p(900, 130, Colour::white());
    {
        Canvas canvas(p);
        const char* items[] = {"Disk usage on the server is fine", "Backups finished without errors",
                               "Three packages need an upgrade"};
        for (int k = 0; k < 3; ++k) {
            canvas.text(std::to_string(k + 1) + ".", 24, 30 + 34.0 * k, {FontFace::mono, 24}, Colour::rgb(0, 0, 0));
            canvas.text(items[k], 96, 30 + 34.0 * k, {FontFace::mono, 24}, Colour::rgb(0, 0, 0));
        }
        canvas.flush();
    }
    expectWords(wordsOf(recognizeText(p, {})), {"1.", "2.", "3.", "Disk", "Backups", "packages"});
}

TEST(TextRecognitionTest, ReadsPaleTextBesideDarkText) {
    // A calendar's days of other months, barely darker than the white, in
    // the rows of this month's black ones.
    Picture p(520, 90, Colour::white());
    {
        Canvas canvas(p);
        const Colour pale = Colour::rgb(230, 230, 230), black = Colour::rgb(0, 0, 0);
        const std::pair<const char*, bool> row1[] = {{"27", true}, {"28", true}, {"29", true}, {"30", true},
                                                     {"31", true}, {"1", false}, {"2", false}};
        const std::pair<const char*, bool> row2[] = {{"3", false}, {"4", false}, {"5", false}, {"6", false},
                                                     {"7", false}, {"8", false}, {"9", false}};
        for (int k = 0; k < 7; ++k) {
            canvas.text(row1[k].first, 16 + 70.0 * k, 34, {FontFace::sans, 22}, row1[k].second ? pale : black);
            canvas.text(row2[k].first, 16 + 70.0 * k, 72, {FontFace::sans, 22}, row2[k].second ? pale : black);
        }
        canvas.flush();
    }
    expectWords(wordsOf(recognizeText(p, {})), {"28", "29", "30", "2", "5", "9"});
}

}  // namespace
}  // namespace ToviPlatform::Vision
