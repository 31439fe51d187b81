/*
 * Pins down the plain records that a watch, a capture or a camera hands back. Change regions are
 * held as fractions of the picture and become pixels through a ScreenMap; the rest is checked for
 * equality and for what counts as empty.
 */
#include "ToviCore/Screen/MediaRecords.h"
#include "ToviCore/Screen/ScreenWatch.h"

#include <gtest/gtest.h>

using namespace ToviCore;

TEST(MediaRecordsChanges, EmptinessIgnoresFractionAndTimes) {
    // A changed fraction and times alone do not make a change; it takes a region or a note.
    ScreenChanges quiet{{}, 0.4, 0.1, 0.2, {}, false};
    EXPECT_TRUE(quiet.isEmpty());
    ScreenChanges noted{{}, 0, std::nullopt, std::nullopt, {"A sheet opened."}, true};
    EXPECT_FALSE(noted.isEmpty());
    ScreenChanges region{{Rect{0, 0, 0.1, 0.1}}, 0, std::nullopt, std::nullopt, {}, true};
    EXPECT_FALSE(region.isEmpty());
    EXPECT_NE(quiet, (ScreenChanges{{}, 0.4, 0.1, 0.2, {}, true}));
}

TEST(MediaRecordsChanges, ImageRegionsWidenOutwards) {
    ScreenChanges c{{Rect{0.5, 0.5, 0.25, 0.25}}, 0.06, 0.1, 0.3, {}, true};
    // The picture's size scales the region, not the display's: 0.5 of 1280 is 640 and 0.25 of 800
    // is 200.
    EXPECT_EQ(c.imageRegions(ScreenMap{Rect{0, 0, 1440, 900}, 1280, 800}), (std::vector<Rect>{{640, 400, 320, 200}}));
    ScreenChanges small{{Rect{0.125, 0.125, 0.25, 0.25}, Rect{0, 0, 1, 1}}, 0, {}, {}, {}, true};
    // On 12 pixels the edges 1.5 and 4.5 move out to 1 and 5, hence a side of 4.
    EXPECT_EQ(small.imageRegions(ScreenMap::identity(12, 12)), (std::vector<Rect>{{1, 1, 4, 4}, {0, 0, 12, 12}}));
    EXPECT_TRUE(ScreenChanges{}.imageRegions(ScreenMap::identity(12, 12)).empty());
}

TEST(MediaRecordsValues, AreasFilesAndFailures) {
    EXPECT_NE(CaptureArea::window(), CaptureArea::screen());
    EXPECT_EQ(CaptureArea::element(3), CaptureArea::element(3));
    EXPECT_NE(CaptureArea::element(3), CaptureArea::element(4));
    EXPECT_EQ(CaptureArea::rect(Rect{1, 2, 3, 4}), CaptureArea::rect(Rect{1, 2, 3, 4}));
    EXPECT_NE(CaptureArea::rect(Rect{1, 2, 3, 4}), CaptureArea::rect(Rect{1, 2, 3, 5}));

    // A still has no seconds, which tells it from a recording.
    ClipFile still{"/tmp/a.png", 100, 50, std::nullopt, 1234};
    ClipFile movie{"/tmp/a.mp4", 100, 50, 5.0, 99999};
    EXPECT_FALSE(still.seconds);
    EXPECT_EQ(movie.seconds, 5.0);
    EXPECT_NE(still, movie);

    EXPECT_EQ(WatchMark{1.5}, WatchMark{1.5});
    try {
        throw SenseFailure("No picture was made.");
    } catch (const SenseFailure& failure) {
        EXPECT_EQ(failure, SenseFailure("No picture was made."));
        EXPECT_STREQ(failure.what(), "No picture was made.");
    }
}
