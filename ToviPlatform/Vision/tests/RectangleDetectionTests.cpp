/*
 * Draws pages with known corners on a darker desk and checks that detectRectangles gives those
 * corners back within a few pixels, or nothing for shapes and pictures that should not count. Each
 * test builds its own pictures, so none depends on another.
 */
#include <gtest/gtest.h>

#include "ToviPlatform/Pictures/Canvas.h"
#include "ToviPlatform/Vision/RectangleDetection.h"

namespace ToviPlatform::Vision {
namespace {

// A page with some text on a darker desk.
Picture deskWith(const std::vector<DrawPoint>& page, int width = 640, int height = 480) {
    Picture p(width, height, Colour::rgb(70, 60, 50));
    Canvas canvas(p);
    canvas.fillPolygon(page, Colour::rgb(240, 238, 232));
    // Placed from the first point, so callers must list the top-left corner first.
    canvas.text("Recipe: lemon cake", page[0].x + 30, page[0].y + 40, {FontFace::sans, 16}, Colour::rgb(40, 40, 40));
    canvas.flush();
    return p;
}

TEST(RectangleDetectionTest, FindsAnUprightPageWithItsCorners) {
    const auto found = detectRectangles(deskWith({{160, 60}, {480, 60}, {480, 420}, {160, 420}}));
    // Must stop the test on failure, since found[0] is read next.
    ASSERT_EQ(found.size(), 1u);
    const DetectedRectangle& r = found[0];
    EXPECT_NEAR(r.topLeft.x, 160, 5);
    EXPECT_NEAR(r.topLeft.y, 60, 5);
    EXPECT_NEAR(r.bottomRight.x, 480, 5);
    EXPECT_NEAR(r.bottomRight.y, 420, 5);
    EXPECT_NEAR(r.boundingBox.width, 320, 8);
    EXPECT_GT(r.confidence, 0.9);
}

TEST(RectangleDetectionTest, FindsATiltedPage) {
    // The sides are about 306 and 326 long and nearly square to each other; (200, 40) is expected
    // as top left although (140, 360) lies further left.
    const auto found = detectRectangles(deskWith({{200, 40}, {500, 100}, {440, 420}, {140, 360}}));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_NEAR(found[0].topLeft.x, 200, 8);
    EXPECT_NEAR(found[0].topLeft.y, 40, 8);
    EXPECT_NEAR(found[0].bottomRight.x, 440, 8);
    EXPECT_NEAR(found[0].bottomRight.y, 420, 8);
}

TEST(RectangleDetectionTest, IgnoresBlobsSmallShapesAndFlatPictures) {
    Picture round(400, 400, Colour::rgb(60, 60, 60));
    {
        Canvas canvas(round);
        canvas.fillEllipse({50, 50, 300, 300}, Colour::white());
    }
    EXPECT_TRUE(detectRectangles(round).empty());
    // A 40 by 40 square covers about 0.5% of the 640 by 480 picture.
    EXPECT_TRUE(detectRectangles(deskWith({{300, 200}, {340, 200}, {340, 240}, {300, 240}})).empty());
    EXPECT_TRUE(detectRectangles(Picture(300, 200, Colour::white())).empty());
    EXPECT_TRUE(detectRectangles(Picture(4, 4)).empty());
    // A long strip fails the aspect ratio unless it is allowed.
    const Picture strip = deskWith({{40, 200}, {600, 200}, {600, 300}, {40, 300}});
    EXPECT_TRUE(detectRectangles(strip).empty());
    // 100 / 560 is about 0.18, above the 0.1 allowed here.
    EXPECT_EQ(detectRectangles(strip, {.minimumAspectRatio = 0.1}).size(), 1u);
}

}  // namespace
}  // namespace ToviPlatform::Vision
