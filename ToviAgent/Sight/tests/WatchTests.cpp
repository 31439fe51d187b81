// Timed watches over a fake host on ManualClock: frames over the seconds,
// the area words name, a watch cancelled midway, strips of the frames.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "ToviAgent/Sight/Watch.h"
#include "ToviAgent/Sight/tests/LiveFakes.h"

using namespace ToviAgent;
using namespace ToviAgent::LiveFakes;
using ToviCore::Rect;

namespace {

// Runs the watch on a thread of its own and moves the clock on until it ends.
WatchResult watched(FakeHost& fake, double seconds, std::int64_t count, std::optional<std::string> see,
                    int cancelAfterLooks = 0) {
    // Written by the runner and read after the join, so it needs no lock; `done` is the only value
    // both threads use while the watch runs, apart from the host.
    WatchResult result;
    std::atomic<bool> done{false};
    std::thread runner([&] {
        result = WatchCapture::run(seconds, count, see, fake.host());
        done = true;
    });
    while (!done) {
        // Time moves only while the watch sleeps. Advancing during a look would let the clock run
        // past the times at which later frames are due.
        if (fake.clock.waitForSleepers(1, 0.05)) {
            // Cancelled while the watch is asleep and before the clock moves, so it wakes to a
            // token that is already cancelled.
            if (cancelAfterLooks && fake.looks >= cancelAfterLooks) fake.token->cancel("stop");
            fake.clock.advance(0.05);
        }
    }
    runner.join();
    return result;
}

}  // namespace

TEST(WatchCapture, FramesOverTheSeconds) {
    FakeHost fake;
    // Five frames over 2 s stand 0.5 s apart, with the first at 0 and the last at the full 2 s.
    const auto result = watched(fake, 2, 5, std::nullopt);
    ASSERT_FALSE(result.failure);
    ASSERT_EQ(result.frames.size(), 5u);
    EXPECT_EQ(result.frames[0].t, 0);
    EXPECT_NEAR(result.frames[4].t, 2, 1e-6);
    // One timing is kept for each look, so five frames mean five looks and no extra one.
    EXPECT_EQ(result.lookMS.size(), 5u);
    EXPECT_TRUE(WatchCapture::changed(result.frames));
    EXPECT_FALSE(WatchCapture::changingAtEnd(result.frames, 1));  // black since the third
    EXPECT_EQ(WatchCapture::message(result.frames, std::nullopt, std::nullopt),
              "The picture is 5 frames taken over 2.0 s, in reading order (left to right, then the next row), each "
              "marked with its time; the screen is live again after it. Something shown in frames in a row is one "
              "showing; shown again after a frame without it, it is another.");
}

TEST(WatchCapture, OneFrameAskedTakesTwo) {
    FakeHost fake;
    // A single frame could show no change, so a count of 1 is raised to 2.
    const auto result = watched(fake, 1, 1, std::nullopt);
    ASSERT_EQ(result.frames.size(), 2u);
    EXPECT_EQ(result.frames[0].t, 0);
    EXPECT_FALSE(WatchCapture::changed(result.frames));
    // No frames at all count as unchanged.
    EXPECT_FALSE(WatchCapture::changed({}));
}

TEST(WatchCapture, TheAreaWordsName) {
    FakeHost fake;
    const auto result = watched(fake, 1, 3, std::string("the chart"));
    ASSERT_TRUE(result.region);
    EXPECT_FALSE(result.areaNote);
    ASSERT_EQ(result.frames.size(), 3u);
    // The crop reaches 0.53 of a picture 400 wide, and 0.53 × 400 is 212.
    EXPECT_EQ(result.frames[0].image.width(), 212);  // 0 to 0.53 of 400
    // The area is asked for once and then used for all three frames, so they share one crop.
    EXPECT_EQ(fake.asked, 1);
    EXPECT_NE(WatchCapture::message(result.frames, std::string("the chart"), std::nullopt)
                  .find("3 frames of \u201Cthe chart\u201D only taken over 1.0 s"),
              std::string::npos);

    FakeHost missing;
    // When the model says the area is not shown, the watch goes on with whole pictures 400 wide.
    // The note explaining this is placed in front of the usual message.
    missing.answer = R"({"shown":false,"x1":-1,"y1":-1,"x2":-1,"y2":-1})";
    const auto whole = watched(missing, 1, 2, std::string("the chart"));
    EXPECT_EQ(whole.areaNote,
              "\u201Cthe chart\u201D was not found in the picture, so the frames are of the whole screen");
    EXPECT_EQ(whole.frames.at(0).image.width(), 400);
    EXPECT_TRUE(WatchCapture::message(whole.frames, std::string("the chart"), whole.areaNote)
                    .starts_with("\u201Cthe chart\u201D was not found in the picture, so the frames are of the whole "
                                 "screen. The picture is 2 frames taken over"));
}

TEST(WatchCapture, CancelledMidway) {
    FakeHost fake;
    const auto result = watched(fake, 4, 8, std::nullopt, 3);
    EXPECT_TRUE(result.stopped);
    EXPECT_TRUE(result.frames.empty());
    // The frames are dropped but the timings of the looks already made are kept. There are at
    // least the three that set off the cancel, and fewer than the eight asked for.
    EXPECT_GE(result.lookMS.size(), 3u);
    EXPECT_LT(result.lookMS.size(), 8u);
}

TEST(WatchCapture, TooFewPictures) {
    FakeHost fake;
    auto host = fake.host();
    host.look = [] { return std::optional<ToviCore::Observation>(); };
    // Run on the test's own thread with nobody moving the clock, which is why the watch is given 0
    // seconds.
    const auto result = WatchCapture::run(0, 2, std::nullopt, host);
    EXPECT_EQ(result.failure, "Lanternfly could not take pictures of the screen.");
}

TEST(WatchStrip, Layouts) {
    // Three columns take 3 × 333 + 4 × 4 = 1015 and six rows 6 × 208 + 7 × 4 = 1276, within 1280.
    // Four columns would leave cells of 315 at most, so three win although two cells stay empty.
    const auto sixteen = WatchStrip::layout(16, 1600, 1000, 1280, 4);
    EXPECT_EQ(
        sixteen,
        (WatchStrip::Layout{
            .columns = 3, .rows = 6, .cellWidth = 333, .cellHeight = 208, .width = 1015, .height = 1276, .gap = 4}));
    // Frames count from 0 along the rows, so number 4 is in the second row and second column: x is
    // 4 + 333 + 4 = 341 and y is 4 + 208 + 4 = 216.
    EXPECT_EQ(sixteen.frame(4), (Rect{341, 216, 333, 208}));
    const auto two = WatchStrip::layout(2, 400, 300, 1280, 4);
    EXPECT_EQ(two.columns, 1);  // as large as two columns, with no empty cell: the fewer columns
    EXPECT_EQ(two.rows, 2);
    EXPECT_EQ(two.cellWidth, 400);  // never enlarged
    // A picture without size still gets a cell of at least 1.
    EXPECT_EQ(WatchStrip::layout(1, 0, 0, 1280, 4).cellWidth, 1);
    // The gaps alone use up the limit of 4, so the layout falls back to one cell of 1, which is 9
    // wide with a gap of 4 on both sides.
    EXPECT_EQ(WatchStrip::layout(3, 100, 100, 4, 4),
              (WatchStrip::Layout{
                  .columns = 1, .rows = 1, .cellWidth = 1, .cellHeight = 1, .width = 9, .height = 9, .gap = 4}));
    EXPECT_EQ(WatchStrip::label(2.5), "2.5 s");
    EXPECT_EQ(WatchStrip::label(-1), "0.0 s");
}

TEST(WatchStrip, ComposeMarksEachFrame) {
    // White frames make every dark pixel below come from the surround or a label. The checks are
    // bounds, not exact colours, because JPEG does not keep pixels exactly.
    std::vector<WatchFrame> frames{{Picture(400, 300, Colour::white()), 0}, {Picture(400, 300, Colour::white()), 0.5}};
    EXPECT_FALSE(WatchStrip::compose({}, 1280, 0.7));
    auto strip = WatchStrip::compose(frames, 1280, 0.7);
    ASSERT_TRUE(strip);
    const Picture p = decode(strip->jpeg);
    EXPECT_EQ(p.width(), strip->layout.width);
    EXPECT_EQ(p.width(), 4 * 2 + 400);
    EXPECT_EQ(p.height(), 4 * 3 + 600);
    EXPECT_LT(p.pixel(1, 1).red, 80);       // the grey around the cells
    EXPECT_LT(p.pixel(8, 8).red, 100);      // the label's box
    EXPECT_GT(p.pixel(200, 200).red, 240);  // the frame itself
    EXPECT_GT(p.pixel(200, 500).red, 240);
    // The second cell starts at 4 + 300 + 4 = 308, so y 316 lies just inside its top, where its
    // label is.
    EXPECT_LT(p.pixel(8, 316).red, 100);  // the second frame's label
}
