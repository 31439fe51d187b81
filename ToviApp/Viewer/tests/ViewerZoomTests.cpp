// The viewer's zoom: the desktop's 2880 × 1800 picture in the 580 × 363
// window it gets beside the main window on a 1440 × 900 screen.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ToviApp/Viewer/ViewerZoom.h"

namespace ToviApp {
namespace {

using ToviPlatform::Point;
using ToviPlatform::Size;

constexpr Size picture{2880, 1800};
constexpr Size window{580, 363};
constexpr Point middle{290, 181.5};

// The picture's point drawn at `at`.
Point under(const ViewerZoom& zoom, Point at) {
    const auto drawn = zoom.frame(picture, window);
    const double scale = zoom.scale(picture, window);
    return {(at.x - drawn.minX()) / scale, (at.y - drawn.minY()) / scale};
}

TEST(ViewerZoom, FittedWholeThenEachScaleUpToOnePixelAPixelAndBack) {
    ViewerZoom zoom;
    EXPECT_TRUE(zoom.fitted());
    EXPECT_NEAR(zoom.scale(picture, window), 580.0 / 2880, 1e-9) << "a fifth: its text is 5 pixels high";
    const auto whole = zoom.frame(picture, window);
    EXPECT_NEAR(whole.minX(), 0, 1e-9);
    EXPECT_NEAR(whole.center().y, middle.y, 1e-9) << "centred where it is shorter than the window";
    std::vector<double> in;
    for (int press = 0; press < 6; ++press) {
        zoom.zoomIn(picture, window, middle);
        in.push_back(zoom.scale(picture, window));
    }
    EXPECT_EQ(in, (std::vector<double>{1.0 / 3, 0.5, 2.0 / 3, 1, 1, 1}));
    EXPECT_FALSE(zoom.canZoomIn(picture, window));
    std::vector<double> out;
    for (int press = 0; press < 5; ++press) {
        zoom.zoomOut(picture, window, middle);
        out.push_back(zoom.fitted() ? 0 : zoom.scale(picture, window));
    }
    EXPECT_EQ(out, (std::vector<double>{2.0 / 3, 0.5, 1.0 / 3, 0, 0})) << "0: fitted";
    zoom.zoomIn(picture, window, middle);
    zoom.fit();
    EXPECT_TRUE(zoom.fitted());
    EXPECT_TRUE(zoom.canZoomIn(picture, window));
}

// The point under the pointer stays under it as the scale changes, and
// the zoomed picture still covers the window.
TEST(ViewerZoom, ZoomKeepsThePointUnderThePointerWithinThePicture) {
    struct Case {
        const char* what;
        Point anchor;
    };
    for (const Case& c : {Case{"the middle", middle}, Case{"right of the middle", {400, 200}},
                          Case{"the top left corner", {2, 2}}, Case{"near the right edge", {575, 180}}}) {
        ViewerZoom zoom;
        const Point before = under(zoom, c.anchor);
        zoom.zoomIn(picture, window, c.anchor);
        const Point after = under(zoom, c.anchor);
        EXPECT_LT(std::hypot(after.x - before.x, after.y - before.y), 1.5) << c.what;
        const auto drawn = zoom.frame(picture, window);
        EXPECT_LE(drawn.minX(), 0) << c.what;
        EXPECT_LE(drawn.minY(), 0) << c.what;
        EXPECT_GE(drawn.maxX(), window.width) << c.what;
        EXPECT_GE(drawn.maxY(), window.height) << c.what;
    }
}

// Zoomed, a drag moves the part shown, never past an edge, and a drag
// back undoes it however far it went; fitted, nothing moves.
TEST(ViewerZoom, APanStopsAtThePicturesEdges) {
    ViewerZoom zoom;
    zoom.pan(picture, window, 100, 100);
    EXPECT_NEAR(zoom.frame(picture, window).minX(), 0, 1e-9) << "fitted";
    zoom.zoomIn(picture, window, middle);
    zoom.zoomIn(picture, window, middle);  // a half
    const auto at = [&] { return zoom.frame(picture, window); };
    zoom.pan(picture, window, 1e5, 1e5);
    EXPECT_NEAR(at().minX(), 0, 1e-9);
    EXPECT_NEAR(at().minY(), 0, 1e-9);
    zoom.pan(picture, window, -1e5, -1e5);
    EXPECT_NEAR(at().maxX(), window.width, 1e-9);
    EXPECT_NEAR(at().maxY(), window.height, 1e-9);
    zoom.pan(picture, window, 60, 0);
    EXPECT_NEAR(at().maxX(), window.width + 60, 1e-9) << "a drag past the edge was not stored up";
}

// Zoomed, a point the agent acts on outside the part shown (or at its very
// edge) comes into view, centred where the picture allows; one already in
// view leaves the view where it is.
TEST(ViewerZoom, APointOutsideThePartShownIsBroughtIntoView) {
    ViewerZoom zoom;
    zoom.reveal(picture, window, {10, 10}, 24);
    EXPECT_TRUE(zoom.fitted()) << "fitted, everything shows";
    zoom.zoomIn(picture, window, middle);
    zoom.zoomIn(picture, window, middle);  // a half: 1160 x 726 of the picture shown
    const auto shownAt = [&](Point point) {
        const auto drawn = zoom.frame(picture, window);
        return Point{drawn.minX() + point.x * 0.5, drawn.minY() + point.y * 0.5};
    };
    const auto before = zoom.frame(picture, window);
    zoom.reveal(picture, window, {1500, 950}, 24);
    EXPECT_EQ(zoom.frame(picture, window).origin.x, before.origin.x) << "in view: nothing moves";
    struct Case {
        const char* what;
        Point point;
    };
    for (const Case& c : {Case{"the far corner", {2870, 1790}}, Case{"the top left", {5, 5}},
                          Case{"just past the right edge", {1440 + 600, 900}}}) {
        zoom.reveal(picture, window, c.point, 24);
        const Point at = shownAt(c.point);
        EXPECT_GE(at.x, 0) << c.what;
        EXPECT_LE(at.x, window.width) << c.what;
        EXPECT_GE(at.y, 0) << c.what;
        EXPECT_LE(at.y, window.height) << c.what;
    }
}

}  // namespace
}  // namespace ToviApp
