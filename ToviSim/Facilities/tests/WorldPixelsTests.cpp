/*
 * Checks that what the simulated desktop paints agrees with the state of its world. Tests install
 * the simulation as the current desktop, change the world through effects, typing, clicks or
 * accessibility actions, then capture pixels and read them back by text recognition or single
 * colours. One test instead counts frames and rebuilt looks of a running stream, moving a manual
 * time base in step with it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>

#include "ToviPlatform/Desktop/AXNames.h"
#include "ToviPlatform/Desktop/Camera.h"
#include "ToviPlatform/Desktop/ScreenCapture.h"
#include "ToviPlatform/Desktop/TextRecognizer.h"
#include "ToviSim/Library/SceneLibrary.h"
#include "ToviSim/Facilities/SimDesktop.h"
#include "ToviSim/Render/PaintedCapture.h"
#include "ToviSim/Render/tests/TestTimebase.h"
#include "ToviPlatform/Vision/TextRecognition.h"

namespace ToviSim::Render {
namespace {

// Uses whichever desktop is installed, so a ScopedDesktop must be alive. Takes the first candidate
// of each line, and front() needs that list not to be empty.
std::string readText(const Picture& picture) {
    std::string all;
    for (const auto& line : desktop().textRecognizer().recognize(picture, {})) {
        all += line.candidates.front().string + "\n";
    }
    return all;
}

TEST(WorldPixelsTest, TheDesktopsCaptureShowsTheLiveWorld) {
    Testing::StepTimebase clock;
    SimDesktop sim(clock, Library::named("editor"));
    // Makes desktop() return this simulation. Declared after it, so it is destroyed first and does
    // not outlive what it points to.
    ScopedDesktop scoped(sim.desktop());
    ASSERT_TRUE(desktop().hasScreenCapture());
    ASSERT_TRUE(desktop().hasTextRecognizer());
    ASSERT_TRUE(desktop().hasCamera());
    ScreenCapture& capture = desktop().screenCapture();
    const CapturedFrame before = capture.captureDisplay(1);
    EXPECT_EQ(before.picture.width(), 2880);
    EXPECT_EQ(before.time, 100);
    // The sheet appears in the pixels once the world shows it.
    sim.apply(Effect::showSheet("textedit.save"));
    const CapturedFrame sheet = capture.captureRect(makeRect(360, 138, 480, 200));
    // 480 points wide at two pixels per point.
    EXPECT_EQ(sheet.picture.width(), 960);
    const std::string text = readText(sheet.picture);
    EXPECT_NE(text.find("Save As"), std::string::npos) << text;
    EXPECT_NE(text.find("Quarterly report"), std::string::npos) << text;
    // The rectangle above holds 960 * 400 = 384000 pixels; the limit is under 3 % of that, so it
    // does not depend on the exact look of the sheet.
    EXPECT_GT(capture.captureDisplay(1).picture.differingPixels(before.picture), 10000);
}

TEST(WorldPixelsTest, WhatThePersonTypesIsDrawnAndPermissionsHold) {
    Testing::StepTimebase clock;
    SimDesktop sim(clock, Library::named("mail"));
    ScopedDesktop scoped(sim.desktop());
    // No click comes first: the scene opens with the keyboard already in the field mail.to.
    sim.person().type("ana@example.com");
    const auto field = sim.element("mail.to");
    ASSERT_TRUE(field && field->value);
    // The world's own value is checked before the pixels, so a failure shows whether typing or
    // painting went wrong.
    ASSERT_EQ(*field->value->as<std::string>(), "ana@example.com");
    const CapturedFrame to = desktop().screenCapture().captureRect(makeRect(300, 158, 760, 40));
    const std::string text = readText(to.picture);
    EXPECT_NE(text.find("ana@example.com"), std::string::npos) << text;

    PermissionsSpec denied;
    denied.screenCapture = false;
    denied.camera = AuthorizationStatus::denied;
    // Applied to a running desktop: the same capture and camera must refuse from now on, and work
    // again once the default permissions are back.
    sim.setPermissions(denied);
    EXPECT_THROW((void)desktop().screenCapture().captureDisplay(1), CaptureDenied);
    EXPECT_THROW((void)desktop().camera().takePicture(), CameraError);
    sim.setPermissions(PermissionsSpec{});
    const CameraPicture page = desktop().camera().takePicture();
    EXPECT_NE(readText(page.picture).find("Lemon cake"), std::string::npos);
}

// The window painted as key (its title-bar lights in colour) is the one the keys go to.
TEST(WorldPixelsTest, TheWindowPaintedKeyIsTheOneKeysGoTo) {
    Testing::StepTimebase clock;
    Scene scene = Library::named("editor");
    Library::addLauncher(scene);  // Spotlight's panel holds the keyboard, TextEdit stays in front
    SimDesktop sim(clock, scene);
    ScopedDesktop scoped(sim.desktop());
    // Looks the window up anew at each call. The 4-point square starts 12 points in from the
    // corner, and pixel (2, 2) at two pixels per point lies one point further, at 13, inside the
    // close light.
    auto closeLight = [&] {
        const Rect document = sim.window("textedit.document")->frame;
        const auto frame =
            desktop().screenCapture().captureRect(makeRect(document.minX() + 12, document.minY() + 12, 4, 4));
        return frame.picture.pixel(2, 2);
    };
    // Being in front and having the keys are separate: TextEdit is frontmost, yet the typed x
    // below lands in the panel.
    EXPECT_EQ(sim.frontmostPid(), sim.pidOf("textedit"));
    const Colour grey = closeLight();
    // Red and blue nearly equal means no tint; the red light later differs by more than 100.
    EXPECT_LT(std::abs(grey.red - grey.blue), 10) << "grey while the panel has the keys";
    sim.person().type("x");
    EXPECT_EQ(*sim.element("spotlight.query")->value->as<std::string>(), "x");
    // A click in the document takes the keys back, and the document is painted key.
    sim.person().click(sim.element("textedit.body")->frame->center());
    const Colour red = closeLight();
    EXPECT_GT(red.red - red.blue, 100) << "its red light";
}

// A stream over an idle world hands no frame and builds no look; each change to
// what is drawn gives one frame, and reads of the world change nothing.
TEST(WorldPixelsTest, AStreamBuildsTheDisplayAgainOnlyAfterTheWorldChanged) {
    Testing::StepTimebase clock;
    SimDesktop sim(clock, Library::named("mail"));
    ScopedDesktop scoped(sim.desktop());
    // The count of built looks is read through the concrete class, so the desktop must be using
    // the painted capture.
    auto* capture = dynamic_cast<PaintedScreenCapture*>(&desktop().screenCapture());
    ASSERT_NE(capture, nullptr);
    // Atomic because the handler may run on another thread than the test.
    std::atomic<int> frames = 0;
    auto stream = capture->startStream(1, {.capture = {.scale = 0.25}, .minimumInterval = 0.25},
                                       [&](const CapturedFrame&) { ++frames; });
    int sleeps = 1;
    // Advances by exactly the stream's interval, then waits until the stream sleeps again. Without
    // that wait the counts could be read before the tick was handled. The ASSERT returns from the
    // lambda alone, not from the test.
    auto tick = [&] {
        clock.advance(0.25);
        ASSERT_TRUE(clock.waitForSleeps(++sleeps));
    };
    // The stream's first sleep marks its opening frame as done, so the count read next already
    // includes that build.
    ASSERT_TRUE(clock.waitForSleeps(sleeps));
    const std::uint64_t built = capture->looksBuilt();
    for (int i = 0; i < 8; ++i) tick();
    // Still the opening frame: eight idle ticks added none.
    EXPECT_EQ(frames.load(), 1);
    EXPECT_EQ(capture->looksBuilt(), built) << "the looks were built again with nothing changed";

    sim.person().type("ana@example.com");
    tick();
    // All 15 characters were typed between two ticks, so they share one frame and one rebuild.
    EXPECT_EQ(frames.load(), 2);
    for (int i = 0; i < 4; ++i) tick();
    EXPECT_EQ(frames.load(), 2);
    EXPECT_EQ(capture->looksBuilt(), built + 1);

    sim.person().moveMouse({500, 500});
    tick();
    EXPECT_EQ(frames.load(), 3) << "the pointer moved";
    stream->stop();
}

// An open pop-up's options are painted as its menu, over the window.
TEST(WorldPixelsTest, AnOpenPopUpMenuIsPaintedWithItsOptions) {
    Testing::StepTimebase clock;
    SimDesktop sim(clock, Library::named("settings"));
    ScopedDesktop scoped(sim.desktop());
    const Rect menu = makeRect(610, 284, 160, 120);  // below the button: Breeze, Bubble, Crystal …
    const std::string closed = readText(desktop().screenCapture().captureRect(menu).picture);
    // Rules out that the word was readable in this area before the menu opened; otherwise the
    // later search would prove nothing.
    EXPECT_EQ(closed.find("Crystal"), std::string::npos) << closed;
    ASSERT_EQ(desktop().accessibility().performAction(sim.axElement("settings.alert"), AXAction::press),
              AXErrors::success);
    const std::string open = readText(desktop().screenCapture().captureRect(menu).picture);
    EXPECT_NE(open.find("Crystal"), std::string::npos) << open;
    EXPECT_NE(open.find("Funky"), std::string::npos) << open;
}

}  // namespace
}  // namespace ToviSim::Render
