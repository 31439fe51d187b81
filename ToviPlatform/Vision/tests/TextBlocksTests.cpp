// Cutting a screen into blocks of one background, bringing each to dark
// text on white, and reading what such pictures hold: panels of opposite
// themes side by side, accented words, small text.
#include <gtest/gtest.h>

#include <algorithm>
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

}  // namespace
}  // namespace ToviPlatform::Vision
