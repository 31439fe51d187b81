#include <gtest/gtest.h>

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
    if (!part) return 0;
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
    EXPECT_EQ(withSecret("hunter22"), withSecret("xxxxxxxx"));
    EXPECT_NE(withSecret("hunter22"), withSecret("hunter2"));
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
    d.windows.push_back(front);
    const Picture covered = paint(d);
    EXPECT_EQ(inkIn(covered, {70, 215, 70, 10}), 0);
}

TEST(PainterTest, DrawnTextIsReadBack) {
    DisplayLook d = smallDisplay();
    d.windows[0].elements.push_back(element("AXStaticText", {60, 140, 240, 20}, "", "Milk bread butter"));
    const auto lines = Vision::recognizeText(paint(d), {.level = Vision::RecognitionLevel::accurate});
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
    EXPECT_NEAR(pages[0].boundingBox.height, 720 * 0.62, 40);
    std::string all;
    for (const auto& line : Vision::recognizeText(picture, {})) all += line.candidates.front().string + "\n";
    EXPECT_NE(all.find("Lemon cake"), std::string::npos) << all;
    EXPECT_NE(all.find("flour"), std::string::npos) << all;
}

}  // namespace
}  // namespace ToviSim::Render
