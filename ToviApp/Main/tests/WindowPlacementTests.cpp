// Where the main window and the viewer open, on screens of several sizes.
#include "ToviApp/Main/WindowPlacement.h"

#include <gtest/gtest.h>

namespace ToviApp::WindowPlacement {
namespace {

using ToviPlatform::makeRect;
using ToviPlatform::Rect;

// Touching edges count as inside, which the cases need: a main window placed at y = 32 lies
// exactly on the top edge of the area it is checked against.
bool inside(const Rect& frame, const Rect& screen) {
    return frame.minX() >= screen.minX() && frame.minY() >= screen.minY() && frame.maxX() <= screen.maxX() &&
           frame.maxY() <= screen.maxY();
}

// The comparisons are strict, so frames that share an edge do not overlap: a main window ending at
// x = 860 and a viewer starting there pass.
bool overlap(const Rect& a, const Rect& b) {
    return a.minX() < b.maxX() && b.minX() < a.maxX() && a.minY() < b.maxY() && b.minY() < a.maxY();
}

TEST(WindowPlacement, BothOnScreenSideBySideWhereTheyFit) {
    struct Case {
        const char* name;
        Rect screen;
        bool sideBySide;
        Rect main;
        Rect viewer;
    };
    // The expected frames follow from the sizes asked for below. At 2560 wide both keep their
    // widths, and the 560 left over is halved into a start of 280. At 1024 wide the main window's
    // minimum of 860 would leave 164, under the 480 a viewer needs, so the viewer goes to the
    // lower right: x = 1024 - 960 = 64, y = 768 - 600 = 168.
    const Case cases[] = {
        {"a wide screen keeps both sizes", makeRect(0, 0, 2560, 1440), true, makeRect(280, 32, 1040, 700),
         makeRect(1320, 32, 960, 600)},
        {"the test display: the main window gives up width", makeRect(0, 0, 1440, 900), true, makeRect(0, 32, 860, 700),
         makeRect(860, 32, 580, 362.5)},
        {"a screen 1000 pixels high below a panel", makeRect(0, 28, 1920, 972), true, makeRect(0, 60, 960, 700),
         makeRect(960, 60, 960, 600)},
        {"too narrow for two: each on screen", makeRect(0, 0, 1024, 768), false, makeRect(0, 32, 1024, 700),
         makeRect(64, 168, 960, 600)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto placed =
            place({.screen = c.screen, .main = {1040, 700}, .mainMinimum = {860, 600}, .viewer = {960, 600}});
        EXPECT_EQ(placed.sideBySide, c.sideBySide);
        EXPECT_EQ(placed.main, c.main);
        EXPECT_EQ(placed.viewer, c.viewer);
        // The free area less the 32 that `titleBar` defaults to, as the frames are contents and
        // their title bars must fit above them.
        const Rect withFrames =
            makeRect(c.screen.minX(), c.screen.minY() + 32, c.screen.width(), c.screen.height() - 32);
        EXPECT_TRUE(inside(placed.main, withFrames));
        EXPECT_TRUE(inside(placed.viewer, withFrames));
        // Only pairs side by side are held to this; in the narrow case the viewer lies over the
        // main window by design.
        if (c.sideBySide) {
            EXPECT_FALSE(overlap(placed.main, placed.viewer));
        }
    }
}

// Alone, as the sign-in screen opens: centred, its frame on the screen.
TEST(WindowPlacement, TheMainWindowAloneIsCentredOnTheFreeArea) {
    struct Case {
        const char* name;
        Rect screen;
        Rect main;
    };
    // The height is centred in the room under the title bar: 900 - 32 = 868 leaves 168 around a
    // window of 700, so y = 32 + 84 = 116. On the 728 high screen the room is 696, which cuts the
    // window to 696 and puts it at y = 32.
    const Case cases[] = {
        {"the test display", makeRect(0, 0, 1440, 900), makeRect(200, 116, 1040, 700)},
        {"below a panel", makeRect(0, 28, 1920, 1052), makeRect(440, 220, 1040, 700)},
        {"a laptop's screen over a dock: no taller than its room", makeRect(0, 0, 1366, 728),
         makeRect(163, 32, 1040, 696)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto placed = placeAlone({.screen = c.screen, .main = {1040, 700}, .mainMinimum = {860, 600}});
        EXPECT_EQ(placed, c.main);
        EXPECT_TRUE(
            inside(placed, makeRect(c.screen.minX(), c.screen.minY() + 32, c.screen.width(), c.screen.height() - 32)));
    }
}

}  // namespace
}  // namespace ToviApp::WindowPlacement
