/*
 * Drives the painted screen capture, its streams and the painted camera, checking their pictures,
 * paint counts, frame counts and errors. The screen tests put a scene behind a source of lambdas
 * and hand that to a capture with a stepped clock, so frame times come from the test and not from
 * real time. A stream calls back on its own thread, so scene edits made while one runs take the
 * stage's mutex, and the tests wait until the stream sleeps on the clock before they advance it.
 * Source and callbacks hold references to locals, so those are declared before the capture or
 * stream that uses them and outlive it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <vector>

#include "ToviSim/Library/SceneLibrary.h"
#include "ToviSim/Render/PaintedCapture.h"
#include "ToviSim/Render/Painter.h"
#include "ToviSim/Render/SceneLooks.h"
#include "ToviSim/Render/tests/TestTimebase.h"
#include "ToviTesting/BoundedWaits.h"

namespace ToviSim::Render {
namespace {

using Testing::StepTimebase;

// A scene behind a look source whose state a test can change.
struct Stage {
    // Tests lean on this layout: display 1 is 1440 by 900 points at scale 2, and apps[1] is
    // TextEdit with its window.
    Scene scene = Library::named("editor");
    // Editing the scene does not move this number. A test that wants a stream to notice an edit
    // stores a new value, and does so after the edit, so that whoever sees the new number also
    // finds the new scene.
    std::atomic<std::uint64_t> revision = 1;
    std::atomic<bool> allowed = true;
    // Guards the scene, since the displays lambda reads it under this lock. It is not recursive: a
    // test must release it before the next capture, which is why edits sit in their own braces.
    mutable std::mutex mutex;

    // The lambdas keep a bare this pointer, so the stage has to outlive every capture and stream
    // made from the result. Looks are built afresh from the scene on each call.
    LookSource source() {
        return {.displays =
                    [this] {
                        std::lock_guard lock(mutex);
                        return looksOf(scene);
                    },
                .revision = [this] { return revision.load(); },
                .allowed = [this] { return allowed.load(); }};
    }
};

TEST(PaintedCaptureTest, ARectangleIsTheCropOfTheWholeDisplay) {
    Stage stage;
    auto clock = std::make_shared<StepTimebase>();
    PaintedScreenCapture capture(stage.source(), clock);
    const CapturedFrame whole = capture.captureDisplay(1);
    EXPECT_EQ(whole.picture.width(), 2880);
    EXPECT_EQ(whole.picture.height(), 1800);
    EXPECT_EQ(whole.scale, 2);
    // The stepped clock reads 100 until a test advances it.
    EXPECT_EQ(whole.time, 100);
    EXPECT_EQ(whole.area, makeRect(0, 0, 1440, 900));
    struct Case {
        Rect area;
        PixelRect pixels;
    };
    // Areas are in points, pixels at scale 2. Second case: the left edge 10.25 becomes 20.5 and
    // goes down to 20, the right edge 110.25 becomes 220.5 and goes up to 221, so the width is
    // 201. Third case: the right edge 1500 becomes 3000 and is cut to 2880, which leaves 80 pixels
    // from 2800.
    const Case cases[] = {
        {makeRect(220, 110, 760, 560), {440, 220, 1520, 1120}},
        {makeRect(10.25, 20.75, 100, 50), {20, 41, 201, 101}},  // edges rounded outwards
        {makeRect(1400, 880, 100, 100), {2800, 1760, 80, 40}},  // clipped to the display
    };
    for (const Case& c : cases) {
        const CapturedFrame part = capture.captureRect(c.area);
        const auto crop = whole.picture.cropped(c.pixels);
        ASSERT_TRUE(crop);
        EXPECT_EQ(part.picture, *crop) << c.area.origin.x;
        EXPECT_EQ(part.displayID, 1u);
        // The frame reports the area it really covers, not the one asked for: in the second case
        // origin 10 and width 100.5 instead of 10.25 and 100.
        EXPECT_DOUBLE_EQ(part.area.origin.x, c.pixels.x / 2.0);
        EXPECT_DOUBLE_EQ(part.area.size.width, c.pixels.width / 2.0);
    }
    // An area that touches no display is an error, not an empty picture, and so is an unknown
    // display number.
    EXPECT_THROW((void)capture.captureRect(makeRect(3000, 3000, 10, 10)), CaptureError);
    EXPECT_THROW((void)capture.captureDisplay(9), CaptureError);
}

// An unchanged display is not painted again, and any change shows at the next capture.
TEST(PaintedCaptureTest, TheSameLookGivesTheSamePicturesAndAChangeShowsAtOnce) {
    Stage stage;
    auto clock = std::make_shared<StepTimebase>();
    PaintedScreenCapture capture(stage.source(), clock);
    const CapturedFrame first = capture.captureDisplay(1);
    const CapturedFrame again = capture.captureDisplay(1);
    EXPECT_EQ(again.picture.differingPixels(first.picture), 0);
    {
        std::lock_guard lock(stage.mutex);
        // The revision stays at 1 here, so the next capture has to find the change in the scene
        // itself.
        stage.scene.apps[1].frontmost = !stage.scene.apps[1].frontmost;
        for (auto& w : stage.scene.apps[1].windows) w.frame = makeRect(300, 200, 500, 400);
    }
    const CapturedFrame moved = capture.captureDisplay(1);
    EXPECT_GT(moved.picture.differingPixels(first.picture), 0);
    const CapturedFrame unscaled = capture.captureDisplay(1, {.scale = 1});
    EXPECT_EQ(unscaled.picture.width(), 1440) << "other options are a look of their own";
}

// Readers at several scales (the settler's and the look's smaller pictures,
// the backing 2x) and a crop read the screen in turns: each picture is
// painted once per change, at the size asked, none resampled from another.
TEST(PaintedCaptureTest, EachScaleIsPaintedOncePerChangeAtItsOwnSize) {
    Stage stage;
    auto clock = std::make_shared<StepTimebase>();
    PaintedScreenCapture capture(stage.source(), clock);
    const double scales[] = {1, 0, 1280.0 / 1440};  // 0: the display's own
    // Twelve reads in all, yet only three distinct looks: the rectangle is cut from the same 2x
    // picture that scale 0 asks for.
    const auto readInTurns = [&] {
        for (int round = 0; round < 3; ++round) {
            for (const double scale : scales) (void)capture.captureDisplay(1, {.scale = scale});
            (void)capture.captureRect(makeRect(220, 110, 760, 560));
        }
    };
    readInTurns();
    EXPECT_EQ(capture.paints(), 3u);
    {
        std::lock_guard lock(stage.mutex);
        for (auto& w : stage.scene.apps[1].windows) w.frame = makeRect(300, 200, 500, 400);
    }
    readInTurns();
    // The count runs on from the first three paints; the edit costs one more for each scale.
    EXPECT_EQ(capture.paints(), 6u);
    for (const double scale : scales) {
        DisplayLook look = looksOf(stage.scene).front();
        // For scale 0 the look keeps the scale looksOf gave it, the display's own.
        if (scale > 0) look.scale = scale;
        look.pointer.reset();  // captures leave it out unless asked
        EXPECT_EQ(capture.captureDisplay(1, {.scale = scale}).picture, paint(look)) << scale;
    }
}

// A capture hands out the pixels it keeps without copying them; a reader's
// picture stays what it saw while later looks are painted and kept.
TEST(PaintedCaptureTest, AHeldPictureStaysAsItWasWhileLaterLooksArePainted) {
    Stage stage;
    auto clock = std::make_shared<StepTimebase>();
    PaintedScreenCapture capture(stage.source(), clock);
    // Builds the expected look without going through the capture, with scale and pointer set to
    // match what the captures below ask for.
    const auto lookNow = [&] {
        std::lock_guard lock(stage.mutex);
        DisplayLook look = looksOf(stage.scene).front();
        look.scale = 1;
        look.pointer.reset();
        return look;
    };
    // Each step puts the window somewhere new, (140, 100) at step 1 and (420, 240) at step 8, so
    // no capture can be served from an earlier look.
    const auto move = [&](int step) {
        std::lock_guard lock(stage.mutex);
        for (auto& w : stage.scene.apps[1].windows) w.frame = makeRect(100 + 40 * step, 80 + 20 * step, 500, 400);
    };
    const Picture held = capture.captureDisplay(1, {.scale = 1}).picture;
    // Painted before the first move and apart from the capture, so it can still vouch for the held
    // picture at the end.
    const Picture heldAsPainted = paint(lookNow());
    for (int step = 1; step <= 8; ++step) {
        move(step);
        const Picture now = capture.captureDisplay(1, {.scale = 1}).picture;
        EXPECT_EQ(now, paint(lookNow())) << step;
    }
    // One paint for the held picture and one for each of the eight steps; the direct calls to
    // paint are not counted.
    EXPECT_EQ(capture.paints(), 9u);
    EXPECT_EQ(held, heldAsPainted);
}

TEST(PaintedCaptureTest, OptionsLeaveOutAppsAndThePointerAndChangeTheScale) {
    Stage stage;
    stage.scene.apps[1].pid = 777;  // TextEdit
    auto clock = std::make_shared<StepTimebase>();
    PaintedScreenCapture capture(stage.source(), clock);
    const CapturedFrame plain = capture.captureDisplay(1);
    const CapturedFrame withPointer = capture.captureDisplay(1, {.showsCursor = true});
    EXPECT_GT(withPointer.picture.differingPixels(plain.picture), 100);
    const CapturedFrame without = capture.captureDisplay(1, {.excludedPIDs = {777}});
    Stage bare;
    std::erase_if(bare.scene.apps, [](const AppSpec& a) { return a.bundleID == "com.apple.TextEdit"; });
    // With TextEdit erased this sets false on every app left, so none is drawn as the front app in
    // the hidden editor's place.
    for (AppSpec& a : bare.scene.apps) a.frontmost = a.bundleID == "com.apple.TextEdit";
    // The editor's window is gone; its menu bar stays (it is still the front app).
    const auto windowArea = without.picture.cropped({440, 300, 1520, 1000});
    // Both crops start 300 pixels, or 150 points, below the top, which keeps the menu bars out of
    // the comparison.
    const auto bareArea =
        PaintedScreenCapture(bare.source(), clock).captureDisplay(1).picture.cropped({440, 300, 1520, 1000});
    ASSERT_TRUE(windowArea && bareArea);
    EXPECT_EQ(*windowArea, *bareArea);
    const CapturedFrame half = capture.captureDisplay(1, {.scale = 1});
    EXPECT_EQ(half.picture.width(), 1440);
    EXPECT_EQ(half.scale, 1);
}

TEST(PaintedCaptureTest, DeniedCaptureThrowsEverywhere) {
    Stage stage;
    stage.allowed = false;
    auto clock = std::make_shared<StepTimebase>();
    PaintedScreenCapture capture(stage.source(), clock);
    EXPECT_THROW((void)capture.captureDisplay(1), CaptureDenied);
    EXPECT_THROW((void)capture.captureRect(makeRect(0, 0, 10, 10)), CaptureDenied);
    // The refusal comes from the call itself, so no stream exists that would have to report it
    // later.
    EXPECT_THROW((void)capture.startStream(1, {}, [](const CapturedFrame&) {}), CaptureDenied);
}

TEST(PaintedCaptureTest, ASecondDisplayWithANegativeOriginIsCapturedOnItsOwn) {
    Stage stage;
    DisplaySpec left;
    left.id = 2;
    // Lies directly left of the main display, covering x from -1280 to 0.
    left.frame = makeRect(-1280, 0, 1280, 800);
    left.scale = 1;
    left.main = false;
    stage.scene.displays.push_back(left);
    auto clock = std::make_shared<StepTimebase>();
    PaintedScreenCapture capture(stage.source(), clock);
    // Rectangles are in the coordinates shared by all displays, so the negative x alone selects
    // display 2. At scale 1 its 200 by 100 points are as many pixels.
    const CapturedFrame frame = capture.captureRect(makeRect(-1000, 100, 200, 100));
    EXPECT_EQ(frame.displayID, 2u);
    EXPECT_EQ(frame.picture.width(), 200);
    EXPECT_EQ(frame.picture.height(), 100);
    EXPECT_EQ(capture.captureDisplay(2).picture.width(), 1280);
}

TEST(PaintedCaptureTest, AStreamSendsAFrameAtOnceThenOnlyAfterAChange) {
    Stage stage;
    auto clock = std::make_shared<StepTimebase>();
    PaintedScreenCapture capture(stage.source(), clock);
    // Guards frames, which the callback fills on the stream's thread.
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<CapturedFrame> frames;
    auto stream =
        capture.startStream(1, {.capture = {.scale = 0.25}, .minimumInterval = 0.5}, [&](const CapturedFrame& f) {
            std::lock_guard lock(mutex);
            frames.push_back(f);
            arrived.notify_all();
        });
    // Waits for n frames counted from the start, not n new ones. The limit is real time, so a
    // frame that never comes fails the test instead of hanging it.
    auto frameCount = [&](std::size_t n) {
        std::unique_lock lock(mutex);
        return arrived.wait_for(lock, std::chrono::seconds(10), [&] { return frames.size() >= n; });
    };
    ASSERT_TRUE(frameCount(1));
    // Advancing before the stream is asleep could let the step pass unnoticed, and the stream
    // would then wait for a later time.
    ASSERT_TRUE(clock->waitForSleeps(1));
    clock->advance(0.5);  // nothing changed: no frame
    // The second sleep shows that the stream woke, looked and went back to waiting. A frame sent
    // in that round would break the final count of two.
    ASSERT_TRUE(clock->waitForSleeps(2));
    {
        std::lock_guard lock(stage.mutex);
        stage.scene.cursor = {100, 100};
    }
    // This stream leaves the pointer out, so the cursor move alters nothing it draws; the new
    // revision alone brings the second frame.
    stage.revision = 2;
    clock->advance(0.5);
    ASSERT_TRUE(frameCount(2));
    // Stopped before the mutex is taken: the callback locks it too, and a stop that waited for a
    // running callback would then never return.
    stream->stop();
    std::lock_guard lock(mutex);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].sequence, 1u);
    EXPECT_EQ(frames[1].sequence, 2u);
    EXPECT_EQ(frames[0].time, 100);
    // Two steps of 0.5 from 100. The quiet round between them uses up no sequence number.
    EXPECT_EQ(frames[1].time, 101);
    EXPECT_EQ(frames[1].picture.width(), 360);
    EXPECT_EQ(frames[1].scale, 0.25);
}

// A stream and a capture asking for the same look share one paint.
TEST(PaintedCaptureTest, AStreamAndACaptureOfTheSameLookPaintItOnce) {
    Stage stage;
    auto clock = std::make_shared<StepTimebase>();
    PaintedScreenCapture capture(stage.source(), clock);
    std::atomic<int> frames = 0;
    auto stream = capture.startStream(1, {.capture = {.scale = 1}, .minimumInterval = 0.5},
                                      [&](const CapturedFrame&) { ++frames; });
    ASSERT_TRUE(ToviTesting::eventually([&] { return frames == 1; }));
    ASSERT_TRUE(clock->waitForSleeps(1));
    EXPECT_EQ(capture.paints(), 1u);
    const CapturedFrame captured = capture.captureDisplay(1, {.scale = 1});
    EXPECT_EQ(capture.paints(), 1u) << "the stream's paint served the capture";
    EXPECT_EQ(captured.picture.width(), 1440);
    stream->stop();
}

TEST(PaintedCaptureTest, WithoutARevisionAStreamComparesWhatItWouldDraw) {
    Stage stage;
    LookSource source = stage.source();
    source.revision = nullptr;
    auto clock = std::make_shared<StepTimebase>();
    PaintedScreenCapture capture(source, clock);
    std::atomic<int> frames = 0;
    // The pointer must be shown here, because the cursor is all that changes below and without a
    // revision only a difference in the drawn look counts.
    auto stream = capture.startStream(1, {.capture = {.showsCursor = true, .scale = 0.25}, .minimumInterval = 1},
                                      [&](const CapturedFrame&) { ++frames; });
    ASSERT_TRUE(clock->waitForSleeps(1));
    clock->advance(1);
    ASSERT_TRUE(clock->waitForSleeps(2));
    EXPECT_EQ(frames.load(), 1);
    {
        std::lock_guard lock(stage.mutex);
        stage.scene.cursor = {300, 300};
    }
    clock->advance(1);
    ASSERT_TRUE(clock->waitForSleeps(3));
    // No wait for the frame is needed: the third sleep begins after the round that sent it.
    EXPECT_EQ(frames.load(), 2);
    stream->stop();
}

TEST(PaintedCameraTest, GivesTheHeldUpPageOrSaysWhyNot) {
    auto clock = std::make_shared<StepTimebase>();
    bool present = true, allowed = true;
    // The conditions are asked again at each use, so flipping the locals takes effect at the next
    // call.
    PaintedCamera camera({.present = [&] { return present; },
                          .allowed = [&] { return allowed; },
                          .page = [] { return CameraPageLook{.width = 640, .height = 360, .lines = {"Hello"}}; }},
                         clock);
    const CameraPicture picture = camera.takePicture();
    EXPECT_EQ(picture.picture.width(), 640);
    EXPECT_EQ(picture.time, 100);
    allowed = false;
    EXPECT_THROW((void)camera.takePicture(), CameraDenied) << "a denied camera gave a picture";
    present = false;
    EXPECT_FALSE(camera.hasCamera());
    // Access is still denied at this point, so this also fixes the order: a missing camera is
    // reported before a denied one.
    EXPECT_THROW((void)camera.takePicture(), CameraMissing) << "a missing camera gave a picture";
    NoCamera none;
    EXPECT_THROW((void)none.takePicture(), CameraMissing);
}

}  // namespace
}  // namespace ToviSim::Render

namespace ToviSim::Render {
namespace {

// A stream ends with its owner: stopped while it waits for the next frame,
// or destroyed from inside its own callback, it never reads its source or
// calls back again, and its thread lets go of what it holds.
TEST(PaintedCaptureTest, AStreamEndsWithItsOwnerAtEveryPhase) {
    for (const bool fromCallback : {false, true}) {
        SCOPED_TRACE(fromCallback ? "destroyed from its callback" : "stopped while waiting");
        Stage stage;
        // Set once the stream is gone; reads and frames counted after that are late ones.
        std::atomic<bool> ended{false};
        std::atomic<int> readsAfter{0};
        std::atomic<int> framesAfter{0};
        LookSource source = stage.source();
        source.revision = [&stage, &ended, &readsAfter] {
            if (ended) ++readsAfter;
            return stage.revision.load();
        };
        auto clock = std::make_shared<StepTimebase>();
        PaintedScreenCapture capture(source, clock);
        std::unique_ptr<FrameStream> stream;
        std::mutex streamLock;
        auto held = std::make_shared<int>(0);  // held by the stream's callback
        // Taken before the shared pointer moves into the callback. From then on the callback is
        // the only owner, so expiry shows that the callback has been destroyed.
        std::weak_ptr<int> heldByStream = held;
        ToviTesting::Latch firstFrame(1);
        {
            // The first frame may arrive before the result of startStream is stored. Holding the
            // lock makes the callback wait; otherwise it would reset an empty pointer and the
            // running stream would be stored afterwards.
            std::lock_guard guard(streamLock);
            stream = capture.startStream(1, {.capture = {.scale = 0.25}, .minimumInterval = 0.5},
                                         [&, held = std::move(held)](const CapturedFrame&) {
                                             if (ended) ++framesAfter;
                                             firstFrame.countDown();
                                             if (!fromCallback) return;
                                             std::lock_guard guard(streamLock);
                                             stream.reset();  // the stream's own thread ends it
                                             // Runs after the stream object is gone, so the
                                             // callback and its captures must stay alive until
                                             // this call returns.
                                             ended = true;
                                         });
        }
        ASSERT_TRUE(firstFrame.wait());
        if (!fromCallback) {
            // Makes sure the stop meets the stream in its sleep and not still in its first round.
            ASSERT_TRUE(clock->waitForSleeps(1));
            std::lock_guard guard(streamLock);
            stream.reset();
            ended = true;
        }
        // The thread has let go of the callback: it has ended, or ends now.
        EXPECT_TRUE(ToviTesting::eventually([&] { return heldByStream.expired(); }));
        // A new revision and twenty intervals' worth of time: a stream still running would wake,
        // read the source and send a frame.
        stage.revision = 2;
        clock->advance(10);
        EXPECT_EQ(readsAfter.load(), 0);
        EXPECT_EQ(framesAfter.load(), 0);
    }
}

}  // namespace
}  // namespace ToviSim::Render
