// The screen's pixels on an X stage of the test's own: one-shot pictures of
// the display and of a rectangle, the pointer drawn in, a frame stream that
// hands on what changed, frames that keep their pixels as the next are
// captured, and a display that goes away.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <vector>

#include "ToviPlatform/Linux/XScreenCapture.h"
#include "ToviPlatform/Linux/XWindows.h"
#include "ToviPlatform/Linux/tests/XStage.h"
#include "ToviPlatform/Linux/tests/XTestWindows.h"

namespace ToviPlatform::Linux {
namespace {

using Testing::TestWindow;

// The same colours as the 0x336699 and 0xee8822 the test windows are filled with, so a pixel that
// matches shows that the window has been drawn.
constexpr Colour blue = Colour::rgb(0x33, 0x66, 0x99);
constexpr Colour orange = Colour::rgb(0xee, 0x88, 0x22);

// Opens the capture and the window list on one stage display, and takes from the list the display
// id that the captures need. A failed ASSERT in SetUp keeps the test's body from running with null
// pointers.
class XCaptureOnTheStage : public ::testing::Test {
protected:
    void SetUp() override {
        if (auto missing = XStage::missingPiece({.windowManager = false, .accessibility = false}))
            GTEST_SKIP() << *missing;
        stage.emplace(XStageOptions{.windowManager = false, .accessibility = false});
        std::string why;
        capture = XScreenCapture::open(stage->display(), std::make_shared<SystemTimebase>(), &why);
        ASSERT_TRUE(capture) << why;
        windows = XWindows::open(stage->display(), &why);
        ASSERT_TRUE(windows) << why;
        display = windows->mainDisplayID();
    }
    // Whether the display's pixel at (x, y) came to be `colour` within ten seconds.
    bool shows(TestWindow& w, int x, int y, Colour colour) {
        // Mapping and drawing reach the screen some time after the window is made, so the whole
        // display is captured anew at each check until the colour is there.
        return w.waitUntil([&] { return capture->captureDisplay(display).picture.pixel(x, y) == colour; });
    }

    std::optional<XStage> stage;
    std::shared_ptr<XScreenCapture> capture;
    std::shared_ptr<XWindows> windows;
    std::uint32_t display = 0;
};

TEST_F(XCaptureOnTheStage, TheDisplayAndARectangleOfItThroughSharedMemory) {
    TestWindow w(stage->display(), {.x = 100, .y = 50, .width = 200, .height = 100, .colour = 0x336699});
    // The window covers x from 100 to 299 and y from 50 to 149, so (150, 80) lies inside it.
    // Waiting here first means that the captures below show the finished window.
    ASSERT_TRUE(shows(w, 150, 80, blue));
    EXPECT_TRUE(capture->sharesMemory());
    EXPECT_EQ(capture->unreadable(), std::nullopt);
    const auto whole = capture->captureDisplay(display);
    EXPECT_EQ(whole.picture.width(), 1440);
    EXPECT_EQ(whole.picture.height(), 900);
    EXPECT_EQ(whole.area, makeRect(0, 0, 1440, 900));
    EXPECT_EQ(whole.scale, 1);
    EXPECT_EQ(whole.picture.pixel(10, 10).alpha, 255) << "screenshots are opaque";

    const auto part = capture->captureRect(makeRect(100, 50, 200, 100));
    ASSERT_EQ(part.picture.width(), 200);
    ASSERT_EQ(part.picture.height(), 100);
    EXPECT_EQ(part.area, makeRect(100, 50, 200, 100));
    // A rectangle captured by itself must equal the same rectangle cut out of the whole display,
    // pixel for pixel.
    EXPECT_EQ(part.picture, *whole.picture.cropped({100, 50, 200, 100}));
    // Hanging off the display's edge: clipped to it.
    EXPECT_EQ(capture->captureRect(makeRect(1400, 880, 100, 100)).area, makeRect(1400, 880, 40, 20));
    // A rectangle wholly outside the display is an error, unlike one that hangs over its edge, and
    // so is an id that is not the display's.
    EXPECT_THROW((void)capture->captureRect(makeRect(5000, 5000, 10, 10)), CaptureError);
    EXPECT_THROW((void)capture->captureDisplay(display + 1), CaptureError);

    const auto half = capture->captureDisplay(display, {.scale = 0.5});
    EXPECT_EQ(half.picture.width(), 720);
    EXPECT_EQ(half.scale, 0.5);
    // At half scale the pixel (100, 50) stands for (200, 100) on the display, which is inside the
    // blue window.
    EXPECT_EQ(half.picture.pixel(100, 50), blue);
}

// Captures of one size reuse their bytes: a frame handed out keeps its own
// pixels however the screen and the next captures change.
TEST_F(XCaptureOnTheStage, AFrameKeepsItsPixelsWhenTheNextIsCaptured) {
    TestWindow under(stage->display(), {.x = 100, .y = 50, .width = 200, .height = 100, .colour = 0x336699});
    ASSERT_TRUE(shows(under, 150, 80, blue));
    const auto before = capture->captureDisplay(display);
    const auto smaller = capture->captureDisplay(display, {.scale = 0.5});
    // Covers the first window exactly, so the same pixels turn from blue to orange while both
    // earlier frames are still held. The wait that follows makes further captures, each of which
    // could overwrite bytes that a held frame still used.
    TestWindow over(stage->display(), {.x = 100, .y = 50, .width = 200, .height = 100, .colour = 0xee8822});
    ASSERT_TRUE(shows(over, 150, 80, orange));
    const auto after = capture->captureDisplay(display);
    EXPECT_EQ(before.picture.pixel(150, 80), blue);
    // The scaled frame is checked as well: (75, 40) at half scale is (150, 80) on the display.
    EXPECT_EQ(smaller.picture.pixel(75, 40), blue);
    EXPECT_EQ(after.picture.pixel(150, 80), orange);
    EXPECT_EQ(before.picture.pixel(10, 10).alpha, 255);
}

TEST_F(XCaptureOnTheStage, ThePointerIsDrawnInWhenAsked) {
    // One even colour lies under the pointer, so any difference between the two captures comes
    // from the pointer.
    TestWindow w(stage->display(), {.x = 0, .y = 0, .width = 400, .height = 400, .colour = 0xee8822});
    ASSERT_TRUE(shows(w, 200, 200, orange));
    xcb_warp_pointer(w.connection().get(), XCB_NONE, w.connection().root(), 0, 0, 0, 0, 200, 200);
    // xcb keeps requests in a buffer, so without the flush the pointer might not have moved when
    // the captures are made.
    xcb_flush(w.connection().get());
    const auto plain = capture->captureRect(makeRect(180, 180, 40, 40));
    const auto pointed = capture->captureRect(makeRect(180, 180, 40, 40), {.showsCursor = true});
    // Compares the picture with a full-size crop of itself, where the count must be zero, before
    // the next line relies on the same count.
    EXPECT_EQ(plain.picture.differingPixels(*plain.picture.cropped({0, 0, 40, 40})), 0);
    EXPECT_GT(pointed.picture.differingPixels(plain.picture), 10) << "no pointer drawn";
}

TEST_F(XCaptureOnTheStage, AStreamHandsOnTheFirstFrameAndThenWhatChanged) {
    std::mutex lock;
    std::condition_variable arrived;
    std::vector<CapturedFrame> frames;
    // The callback keeps a copy of each frame under the lock and wakes the waits below. It refers
    // to locals of the test, so the stream has to be stopped before they go.
    auto stream = capture->startStream(display, {.minimumInterval = 0.01}, [&](const CapturedFrame& f) {
        std::lock_guard guard(lock);
        frames.push_back(f);
        arrived.notify_all();
    });
    auto until = [&](std::size_t count) {
        std::unique_lock guard(lock);
        return arrived.wait_for(guard, std::chrono::seconds(10), [&] { return frames.size() >= count; });
    };
    ASSERT_TRUE(until(1));
    TestWindow w(stage->display(), {.x = 300, .y = 300, .width = 50, .height = 50, .colour = 0xee8822});
    ASSERT_TRUE(until(2)) << "the change was not handed on";
    // Frames keep coming until the window shows (drawing may take more than one).
    std::unique_lock guard(lock);
    ASSERT_TRUE(arrived.wait_for(guard, std::chrono::seconds(10),
                                 [&] { return frames.back().picture.pixel(320, 320) == orange; }));
    // Sequence numbers begin at 1 and have no gaps, and no two neighbouring frames are alike: a
    // frame is handed on when the picture has changed.
    for (std::size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(frames[i].sequence, i + 1);
    for (std::size_t i = 1; i < frames.size(); ++i) EXPECT_NE(frames[i].picture, frames[i - 1].picture);
    // Unlocked before the stop, because a callback may be waiting for this lock at that moment,
    // and a stop that waited for that callback would never return.
    guard.unlock();
    stream->stop();
}

TEST_F(XCaptureOnTheStage, ADisplayThatGoesAwayIsACaptureErrorAndCannotBeRead) {
    ASSERT_NO_THROW((void)capture->captureDisplay(display));
    // The capture worked just before, so the errors that follow come from the display's end. Each
    // way of reading must then throw, and starting a stream must too.
    stage->endDisplay();
    EXPECT_THROW((void)capture->captureDisplay(display), CaptureError);
    EXPECT_THROW((void)capture->captureRect(makeRect(0, 0, 10, 10)), CaptureError);
    EXPECT_EQ(capture->unreadable(), "the X display is gone");
    EXPECT_THROW((void)capture->startStream(display, {}, [](const CapturedFrame&) {}), CaptureError);
}

TEST(XCaptureOpening, ADisplayThatCannotBeReachedGivesNoneAndSaysWhy) {
    std::string why;
    EXPECT_EQ(XScreenCapture::open(std::string(":65000"), std::make_shared<SystemTimebase>(), &why), nullptr);
    EXPECT_EQ(why, "the X display :65000 cannot be reached");
}

}  // namespace
}  // namespace ToviPlatform::Linux
