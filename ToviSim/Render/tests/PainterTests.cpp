/*
 * Builds displays by hand, paints them and judges the pixels: by comparing two pictures, by
 * counting pixels that differ from a background, or by reading text and rectangles back with the
 * Vision functions. All tests but the camera page one start from the same 400 by 300 point display
 * at scale 2 and change their own copy of it, so nothing passes from test to test. Looks are laid
 * out in points while pictures are addressed in pixels, hence the many factors of 2.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "ToviSim/Render/CameraPage.h"
#include "ToviSim/Render/Painter.h"
#include "ToviPlatform/Vision/RectangleDetection.h"
#include "ToviPlatform/Vision/TextRecognition.h"

namespace ToviSim::Render {
namespace {

ElementLook element(std::string role, DrawRect frame, std::string title = "", std::string value = "") {
    ElementLook e;
    e.role = std::move(role);
    e.frame = frame;
    e.title = std::move(title);
    e.value = std::move(value);
    return e;
}

// Element frames are in points of the display, not relative to their window: the button at (60,
// 200) lies in a window that spans x 40 to 340 and y 50 to 250.
DisplayLook smallDisplay() {
    DisplayLook d;
    d.frame = {0, 0, 400, 300};
    d.scale = 2;
    d.menuBar = MenuBarLook{"Notes", {"File", "Edit"}, std::nullopt, "09:41"};
    WindowLook w;
    w.title = "Groceries";
    w.frame = {40, 50, 300, 200};
    w.key = true;
    w.elements = {element("AXButton", {60, 200, 90, 28}, "Export"),
                  element("AXTextField", {60, 100, 200, 24}, "", "apples")};
    d.windows = {w};
    d.dock = {{"Notes", true}, {"Mail", false}};
    d.pointer = DrawPoint{300, 120};
    return d;
}

// Pixels of the rectangle (in points of a scale-2 display) that differ from its first pixel.
std::int64_t inkIn(const Picture& p, const DrawRect& points) {
    const auto part =
        p.cropped({static_cast<std::int64_t>(points.x * 2), static_cast<std::int64_t>(points.y * 2),
                   static_cast<std::int64_t>(points.width * 2), static_cast<std::int64_t>(points.height * 2)});
    // No crop gives 0, the same answer as a blank area, so the rectangles asked about have to lie
    // on the display.
    if (!part) return 0;
    // The first pixel stands for the background, so a rectangle should start on plain ground and
    // not on a letter or a border.
    return part->differingPixels(Picture(part->width(), part->height(), part->pixel(0, 0)), 8);
}

TEST(PainterTest, SameLookSamePixelsAtTheBackingScale) {
    const DisplayLook d = smallDisplay();
    const Picture once = paint(d);
    EXPECT_EQ(once.width(), 800);
    EXPECT_EQ(once.height(), 600);
    EXPECT_EQ(paint(d), once);
    DisplayLook one = d;
    one.scale = 1;
    const Picture small = paint(one);
    EXPECT_EQ(small.width(), 400);
    EXPECT_EQ(small.height(), 300);
    DisplayLook moved = d;
    moved.pointer = DrawPoint{310, 120};
    // Ten points are 20 pixels here, so both the place the pointer left and the one it reached
    // count as differences.
    EXPECT_GT(paint(moved).differingPixels(once), 50);
}

TEST(PainterTest, SecureFieldsShowOnlyHowLongTheirValueIs) {
    auto withSecret = [](std::string value) {
        DisplayLook d = smallDisplay();
        ElementLook field = element("AXTextField", {60, 140, 200, 24}, "", std::move(value));
        field.subrole = "AXSecureTextField";
        d.windows[0].elements.push_back(field);
        return paint(d);
    };
    // Both values have 8 characters, so the pictures must agree to the pixel; the 7-character
    // value must give another one.
    EXPECT_EQ(withSecret("hunter22"), withSecret("xxxxxxxx"));
    EXPECT_NE(withSecret("hunter22"), withSecret("hunter2"));
}

TEST(PainterTest, ADisabledPopUpIsDrawnGreyed) {
    auto darkest = [](bool enabled) {
        DisplayLook d = smallDisplay();
        ElementLook popUp = element("AXPopUpButton", {60, 140, 160, 24}, "Size", "Medium");
        popUp.enabled = enabled;
        d.windows[0].elements.push_back(popUp);
        const Picture p = paint(d);
        // The lowest green over the pop-up's own pixels, x 120 to 439 and y 280 to 327, tells how
        // dark its darkest ink is.
        int least = 255;
        for (int y = 2 * 140; y < 2 * 164; ++y)
            for (int x = 2 * 60; x < 2 * 220; ++x) least = std::min<int>(least, p.pixel(x, y).green);
        return least;
    };
    EXPECT_LT(darkest(true), 80) << "an enabled one's title in ink";
    EXPECT_GT(darkest(false), 150) << "a disabled one's in faint grey";
}

TEST(PainterTest, ElementsDrawInsideTheirFramesAndFrontWindowsCover) {
    DisplayLook d = smallDisplay();
    const Picture base = paint(d);
    EXPECT_GT(inkIn(base, {70, 206, 70, 16}), 40);  // the button's label
    EXPECT_GT(inkIn(base, {64, 104, 60, 16}), 40);  // the field's value
    // A window in front hides the button entirely.
    WindowLook front;
    front.title = "Cover";
    front.frame = {50, 180, 200, 60};
    front.key = true;
    d.windows[0].key = false;
    // Windows are listed back to front, so the one appended last is painted over the others.
    d.windows.push_back(front);
    const Picture covered = paint(d);
    // The strip, x 70 to 140 and y 215 to 225, lies inside both the button and the cover, so no
    // ink there means that only the cover's plain inside shows.
    EXPECT_EQ(inkIn(covered, {70, 215, 70, 10}), 0);
}

// A focused text view draws its caret where the selection says, or the
// highlight of what is selected; an element clipped by its scroll area
// shows only inside the clip.
TEST(PainterTest, TextViewsDrawTheirCaretAndSelectionAndClipsHold) {
    // A selection is a start and a length: {11, 0} is a caret after the ten characters of "first
    // line" and the newline, and {6, 4} is the word "line".
    auto with = [](std::optional<std::pair<std::size_t, std::size_t>> selection, bool focused,
                   std::optional<DrawRect> clip = std::nullopt) {
        DisplayLook d = smallDisplay();
        ElementLook view = element("AXTextArea", {60, 130, 260, 60}, "", "first line\nsecond line");
        view.focused = focused;
        view.selection = selection;
        view.clip = clip;
        d.windows[0].elements.push_back(view);
        return paint(d);
    };
    const Picture plain = with(std::nullopt, false);
    // The caret at the start of the second line: a line at its left edge, 18 points down.
    const Picture caret = with(std::pair{11u, 0u}, true);
    auto part = [](const Picture& p, const DrawRect& r) {
        return *p.cropped({static_cast<std::int64_t>(r.x * 2), static_cast<std::int64_t>(r.y * 2),
                           static_cast<std::int64_t>(r.width * 2), static_cast<std::int64_t>(r.height * 2)});
    };
    const DrawRect firstLine{60, 130, 260, 21}, secondLineStart{60, 152, 16, 18};
    EXPECT_GT(part(caret, secondLineStart).differingPixels(part(plain, secondLineStart), 8), 20);
    // This area takes in the view's top edge, so focusing the view must change nothing else there
    // either.
    EXPECT_EQ(part(caret, firstLine).differingPixels(part(plain, firstLine), 8), 0) << "the caret is on line 1";
    EXPECT_EQ(with(std::pair{11u, 0u}, false), plain) << "an unfocused view drew its caret";
    // "line" of the first line selected: its highlight over the line's top, and no caret.
    const int x = 2 * (60 + 8 + 45), y = 2 * 134 + 2;
    const auto focusedHighlight = with(std::pair{6u, 4u}, true).pixel(x, y);
    EXPECT_EQ(focusedHighlight.blue, 255);
    // On white ground blue is 255 too; it is the gap over red that proves the highlight.
    EXPECT_GT(focusedHighlight.blue, focusedHighlight.red + 40);
    const auto inactiveHighlight = with(std::pair{6u, 4u}, false).pixel(x, y);
    EXPECT_LT(std::abs(int(inactiveHighlight.blue) - int(inactiveHighlight.red)), 10) << "not grey when unfocused";
    EXPECT_LT(int(inactiveHighlight.red), 240) << "an unfocused view lost its selection";
    // Clipped to its top half, nothing shows below the clip.
    const Picture clipped = with(std::nullopt, false, DrawRect{60, 130, 260, 20});
    EXPECT_EQ(inkIn(clipped, {60, 152, 200, 30}), 0);
    EXPECT_GT(inkIn(clipped, {60, 130, 200, 20}), 40);
}

TEST(PainterTest, DrawnTextIsReadBack) {
    DisplayLook d = smallDisplay();
    d.windows[0].elements.push_back(element("AXStaticText", {60, 140, 240, 20}, "", "Milk bread butter"));
    const auto lines = Vision::recognizeText(paint(d), {.level = Vision::RecognitionLevel::accurate});
    // The lines are joined and searched for words, so the test does not depend on how the
    // recogniser splits or orders them.
    std::string all;
    for (const auto& line : lines) all += line.candidates.front().string + "\n";
    for (const char* word : {"Groceries", "Export", "apples", "Milk", "bread", "butter"}) {
        EXPECT_NE(all.find(word), std::string::npos) << word << " in:\n" << all;
    }
}

TEST(PainterTest, CameraPageHoldsAPageWithItsText) {
    CameraPageLook look;
    look.lines = {"Lemon cake", "200 g flour", "3 eggs"};
    look.tiltDegrees = 5;
    const Picture picture = paintCameraPage(look);
    EXPECT_EQ(picture, paintCameraPage(look));
    const auto pages = Vision::detectRectangles(picture);
    ASSERT_EQ(pages.size(), 1u);
    // 720 * 0.62 is 446.4 pixels; the margin of 40 leaves room for the tilt, which makes the
    // bounding box differ from the page's own height.
    EXPECT_NEAR(pages[0].boundingBox.height, 720 * 0.62, 40);
    std::string all;
    for (const auto& line : Vision::recognizeText(picture, {})) all += line.candidates.front().string + "\n";
    EXPECT_NE(all.find("Lemon cake"), std::string::npos) << all;
    EXPECT_NE(all.find("flour"), std::string::npos) << all;
}

}  // namespace
}  // namespace ToviSim::Render
