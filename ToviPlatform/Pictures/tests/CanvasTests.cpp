/*
 * Draws on white pictures through a Canvas and judges the result by the pixels that changed.
 * inkBounds reduces a picture to the rectangle of its changed pixels, which the tests compare with
 * expected sizes or measureText. A canvas is flushed or destroyed before its picture is read.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "ToviPlatform/Pictures/Canvas.h"

namespace ToviPlatform {
namespace {

// The columns and rows that hold any pixel differing from the background.
PixelRect inkBounds(const Picture& p, Colour background) {
    // The minimums start past the last pixel and the maximums at -1, so the first ink pixel
    // replaces all four.
    int minX = p.width(), minY = p.height(), maxX = -1, maxY = -1;
    for (int y = 0; y < p.height(); ++y) {
        for (int x = 0; x < p.width(); ++x) {
            if (p.pixel(x, y) == background) continue;
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
        }
    }
    if (maxX < 0) return {};
    return {minX, minY, maxX - minX + 1, maxY - minY + 1};
}

TEST(CanvasTest, RectanglesOnWholeUnitsAreExact) {
    Picture p(20, 10, Colour::white());
    {
        Canvas canvas(p);
        canvas.scale(2);
        canvas.fillRect({1, 1, 3, 2}, Colour::rgb(200, 10, 10));
    }
    // Scaling by 2 turns {1, 1, 3, 2} into columns 2 to 7 and rows 2 to 5; (7, 5) is the last
    // corner.
    EXPECT_EQ(inkBounds(p, Colour::white()), (PixelRect{2, 2, 6, 4}));
    EXPECT_EQ(p.pixel(2, 2), Colour::rgb(200, 10, 10));
    EXPECT_EQ(p.pixel(7, 5), Colour::rgb(200, 10, 10));
}

TEST(CanvasTest, TextIsDrawnTheSameEveryTimeAndScalesWithTheUnits) {
    auto draw = [](double scale) {
        Picture p(static_cast<int>(200 * scale), static_cast<int>(30 * scale), Colour::white());
        Canvas canvas(p);
        canvas.scale(scale);
        canvas.text("Save changes", 4, 20, {FontFace::sans, 13}, Colour::black());
        // The canvas is still alive when the picture is returned, so its drawing is flushed first.
        canvas.flush();
        return p;
    };
    const Picture once = draw(1);
    EXPECT_EQ(draw(1), once);
    const PixelRect ink1 = inkBounds(once, Colour::white());
    const PixelRect ink2 = inkBounds(draw(2), Colour::white());
    EXPECT_GT(ink1.width, 60);
    EXPECT_LT(ink1.width, 100);
    EXPECT_NEAR(ink2.width, 2 * ink1.width, 4);
    EXPECT_NEAR(measureText("Save changes", {FontFace::sans, 13}).width, ink1.width, 4);
}

TEST(CanvasTest, BoldIsWiderAndIllFormedTextStillDraws) {
    const Font regular{FontFace::sans, 12};
    const Font bold{FontFace::sansBold, 12};
    EXPECT_GT(measureText("Lanternfly", bold).width, measureText("Lanternfly", regular).width);
    EXPECT_GT(measureText("Lanternfly", regular).width, measureText("Lantern", regular).width);
    const TextExtent extent = measureText("Xy", regular);
    EXPECT_GT(extent.ascent, 8);
    EXPECT_GT(extent.descent, 1);

    Picture p(100, 40, Colour::white());
    Canvas canvas(p);
    // The bytes FF and C0 never occur in UTF-8.
    canvas.text(std::string("ab\xFF\xC0", 4), 2, 15, regular, Colour::black());
    // The context is still usable after ill-formed text.
    canvas.fillRect({0, 30, 10, 10}, Colour::black());
    canvas.flush();
    EXPECT_EQ(p.pixel(5, 35), Colour::black());
    // The crop ends at row 27, above the rectangle at row 30, so only the text's ink is measured.
    EXPECT_GT(inkBounds(*p.cropped({0, 0, 100, 28}), Colour::white()).width, 10);
}

TEST(CanvasTest, RefusesPicturesItCannotDrawOn) {
    // The size is usable here, so the pixel order alone causes the refusal.
    Picture rgba(4, 4, Colour::white(), PixelOrder::rgba);
    EXPECT_THROW(Canvas{rgba}, std::invalid_argument);
    Picture empty;
    EXPECT_THROW(Canvas{empty}, std::invalid_argument);
}

}  // namespace
}  // namespace ToviPlatform
