// The pure pieces under every verb: target geometry and text caps.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "ToviAct/Core/TargetMath.h"
#include "ToviAct/Core/TextCap.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviAct {
namespace {

using ToviCore::Point;
using ToviCore::Rect;
using L = TargetMath::Liveness;

TEST(TargetMath, LivenessOfAFrameReadAgain) {
    const Rect old{100, 100, 50, 20};
    struct Case {
        std::optional<Rect> now;
        L want;
    };
    const Case cases[] = {
        {std::nullopt, L::dead()},
        {Rect{100, 100, 0, 20}, L::dead()},
        {Rect{100, 100, 50, -1}, L::dead()},
        {Rect{101, 100, 51, 20}, L::same(old)},                      // 1 point off in x and width
        {Rect{98.5, 98, 54, 24}, L::moved(old)},                     // moved 1.5 and grew 4 around it
        {Rect{102, 101, 40, 18}, L::moved(Rect{102, 101, 40, 18})},  // moved 2 and shrank: the overlap
        {Rect{102, 102, 60, 10}, L::moved(Rect{102, 102, 48, 10})},
        {Rect{130, 100, 50, 20}, L::moved(Rect{130, 100, 50, 20})},  // moved 30
    };
    for (const auto& c : cases) EXPECT_EQ(TargetMath::liveness(old, c.now), c.want);
    // An old frame without area aims at the new one.
    EXPECT_EQ(TargetMath::liveness(Rect{0, 0, 0, 0}, Rect{10, 10, 5, 5}), L::moved(Rect{10, 10, 5, 5}));
}

TEST(TargetMath, ClickPointPrefersAVisiblePart) {
    const std::vector<Rect> displays{{0, 0, 1440, 900}, {-1280, 0, 1280, 800}};
    EXPECT_EQ(TargetMath::clickPoint(Rect{100, 100, 40, 20}, displays), (Point{120, 110}));
    // The centre is off both displays; the top of the frame lies on the second one.
    EXPECT_EQ(TargetMath::clickPoint(Rect{-300, 790, 200, 40}, displays), (Point{-200, 795}));
    EXPECT_EQ(TargetMath::clickPoint(Rect{5000, 5000, 10, 10}, displays), (Point{5005, 5005}));
    EXPECT_EQ(TargetMath::clickPoint(Rect{5000, 5000, 10, 10}, {}), (Point{5005, 5005}));
}

TEST(TargetMath, ContainmentClampsAndDisplays) {
    const Rect screen{0, 0, 1440, 900};
    EXPECT_EQ(TargetMath::clamp(Point{5000, -20}, screen), (Point{1439, 0}));
    EXPECT_EQ(TargetMath::clamp(Point{5000, -20}, Rect{0, 0, 0, 10}), (Point{5000, -20}));
    EXPECT_TRUE(TargetMath::isOnDisplay(Point{0, 0}, {screen}));
    EXPECT_FALSE(TargetMath::isOnDisplay(Point{1440, 0}, {screen}));
    EXPECT_TRUE(TargetMath::isOnDisplay(Point{1e9, 1e9}, {}));
    // Between two displays the nearer one wins; at equal distance the first.
    const std::vector<Rect> two{{0, 0, 100, 100}, {200, 0, 100, 100}};
    EXPECT_EQ(TargetMath::clampToDisplays(Point{180, 50}, two), (Point{200, 50}));
    EXPECT_EQ(TargetMath::clampToDisplays(Point{149.5, 50}, two), (Point{99, 50}));
    EXPECT_EQ(TargetMath::clampToDisplays(Point{50, 50}, two), (Point{50, 50}));
    EXPECT_FALSE(TargetMath::intersect(Rect{0, 0, 10, 10}, Rect{10, 0, 10, 10}));  // touching
    EXPECT_EQ(TargetMath::visiblePart(Rect{0, 0, 100, 100}, Rect{50, 50, 100, 100}), (Rect{50, 50, 50, 50}));
    EXPECT_EQ(TargetMath::visiblePart(Rect{0, 0, 10, 10}, Rect{50, 50, 10, 10}), (Rect{0, 0, 10, 10}));
    EXPECT_EQ(TargetMath::quartz(TargetMath::quartz(Rect{1, 2, 3, 4}, 900), 900), (Rect{1, 2, 3, 4}));
    EXPECT_EQ(TargetMath::quartz(Rect{10, 0, 100, 50}, 900), (Rect{10, 850, 100, 50}));
}

TEST(TargetMath, ImageBoundsHaveOnePixelOfSlack) {
    const ToviCore::ScreenMap map{Rect{0, 0, 1440, 900}, 2880, 1800};
    EXPECT_TRUE(TargetMath::isInsideImage(Point{-1, -1}, map));
    EXPECT_TRUE(TargetMath::isInsideImage(Point{2881, 1801}, map));
    EXPECT_FALSE(TargetMath::isInsideImage(Point{-1.5, 0}, map));
    EXPECT_FALSE(TargetMath::isInsideImage(Point{std::nan(""), 0}, map));
    EXPECT_FALSE(TargetMath::isInsideImage(Point{0, std::numeric_limits<double>::infinity()}, map));
}

TEST(TextCap, KeepsStartAndEndOrTheBeginning) {
    const std::string text(10000, 'a');
    const std::string capped = TextCap::cap(text, 2000);
    EXPECT_EQ(ToviPlatform::Text::clusterCount(capped), 2000u);
    EXPECT_NE(capped.find("\n\u2026 [8000 characters cut] \u2026\n"), std::string::npos);
    const std::string reading = TextCap::capReading(text, 2000);
    EXPECT_EQ(reading, std::string(2000, 'a') + "\n\u2026 [cut: 8000 more characters]");
    EXPECT_EQ(TextCap::cap("short", 10), "short");
    EXPECT_EQ(TextCap::capReading("short", 5), "short");
    // A limit below the marker's length gives the marker alone.
    EXPECT_EQ(TextCap::cap(std::string(50, 'b'), 5), "\n\u2026 [45 characters cut] \u2026\n");
    // A negative limit counts as 0; the most negative one does not overflow.
    EXPECT_EQ(TextCap::capReading("abc", std::numeric_limits<std::int64_t>::min()),
              "\n\u2026 [cut: 3 more characters]");
    EXPECT_EQ(TextCap::cap("abc", -1), "\n\u2026 [3 characters cut] \u2026\n");
}

TEST(TextCap, CharactersOfSeveralCodePointsAreNeverSplit) {
    const std::string thumbs = "\U0001F44D\U0001F3FD";  // thumbs up with a skin tone
    const std::string accent = "e\u0301";
    const std::string text = thumbs + accent + thumbs + accent;
    EXPECT_EQ(TextCap::capReading(text, 3), thumbs + accent + thumbs + "\n\u2026 [cut: 1 more characters]");
    std::string long_;
    for (int i = 0; i < 100; ++i) long_ += thumbs;
    const std::string capped = TextCap::cap(long_, 40);
    EXPECT_EQ(ToviPlatform::Text::clusterCount(capped), 40u);
    EXPECT_TRUE(ToviPlatform::Text::isValidUTF8(capped));
}

TEST(TextCap, AStartEndingInACarriageReturnStaysAtTheLimit) {
    // "\r" and the marker's "\n" read as one character.
    for (const std::string unit : {"\r", "a\r", "\r\n"}) {
        std::string text;
        while (text.size() < 3000) text += unit;
        for (const std::int64_t limit : {100, 101, 102, 1000}) {
            const std::string capped = TextCap::cap(text, limit);
            EXPECT_EQ(ToviPlatform::Text::clusterCount(capped), static_cast<std::size_t>(limit))
                << testing::PrintToString(unit) << " " << limit;
        }
    }
}
}  // namespace
}  // namespace ToviAct
