/*
 * Tests the mapping between picture pixels and global points, along with the rectangle, hash and
 * JSON rules it rests on. A ScreenMap scales by frame side over image side and then shifts by the
 * frame's origin; the way back undoes both.
 */
#include "ToviCore/Screen/ScreenGeometry.h"

#include <gtest/gtest.h>

#include <unordered_set>

using namespace ToviCore;
using ToviPlatform::Json;
using ToviPlatform::JsonDecodeError;

TEST(ScreenGeometryMap, ScalesAndShiftsBothWays) {
    ScreenMap map{Rect{0, 0, 1440, 900}, 1280, 800};
    // 1440 / 1280 and 900 / 800 both give 1.125, which a double holds exactly, so plain equality
    // is enough.
    EXPECT_EQ(map.scaleX(), 1.125);
    EXPECT_EQ(map.scaleY(), 1.125);
    EXPECT_EQ(map.toGlobal(Point{100, 200}), (Point{112.5, 225}));
    EXPECT_EQ(map.toImage(Point{112.5, 225}), (Point{100, 200}));

    // A display left of the main one has a negative origin: at scale 1, x = 10 becomes 10 - 1920 =
    // -1910.
    ScreenMap left{Rect{-1920, 0, 1920, 1080}, 1920, 1080};
    EXPECT_EQ(left.toGlobal(Point{10, 20}), (Point{-1910, 20}));
    EXPECT_EQ(left.toImage(Point{-1910, 20}), (Point{10, 20}));
    // Outside the picture maps outside the frame, unrounded and unclamped.
    EXPECT_EQ(map.toGlobal(Point{-1, 801}), (Point{-1.125, 901.125}));
}

TEST(ScreenGeometryMap, NonPositiveImageSideOnlyShifts) {
    // Image sides of zero or less fall back to scale 1, which avoids dividing by zero.
    ScreenMap map{Rect{50, 60, 1440, 900}, 0, -3};
    EXPECT_EQ(map.scaleX(), 1.0);
    EXPECT_EQ(map.scaleY(), 1.0);
    EXPECT_EQ(map.toGlobal(Point{1, 2}), (Point{51, 62}));
    EXPECT_EQ(map.toImage(Point{51, 62}), (Point{1, 2}));
}

TEST(ScreenGeometryMap, RectsScaleSizeWithoutShift) {
    ScreenMap map{Rect{100, 0, 2560, 1600}, 1280, 800};
    // The scale is 2, so x is (300 - 100) / 2 = 100 and height 20 / 2 = 10. A width of 0 stays 0,
    // as sizes are not shifted.
    EXPECT_EQ(map.toImage(Rect{300, 40, 0, 20}), (Rect{100, 20, 0, 10}));
    EXPECT_EQ(map.toGlobal(Rect{100, 20, 5, 10}), (Rect{300, 40, 10, 20}));
    ScreenMap id = ScreenMap::identity(800, 600);
    EXPECT_EQ(id.displayFrame, (Rect{0, 0, 800, 600}));
    EXPECT_EQ(id.toGlobal(Point{3.5, 4.25}), (Point{3.5, 4.25}));
}

TEST(ScreenGeometryRect, ContainsAndEmpty) {
    Rect r{10, 10, 5, 5};
    EXPECT_TRUE(r.contains(10, 10));
    EXPECT_TRUE(r.contains(14.9, 14.9));
    // The right and bottom edges lie outside, so adjoining rectangles never share a point.
    EXPECT_FALSE(r.contains(15, 10));
    EXPECT_FALSE(r.contains(10, 15));
    EXPECT_EQ(r.midX(), 12.5);
    EXPECT_EQ(r.midY(), 12.5);
    EXPECT_TRUE((Rect{0, 0, 0, 5}).isEmpty());
    EXPECT_TRUE((Rect{0, 0, 5, -1}).isEmpty());
    EXPECT_TRUE(Rect::zero().isEmpty());
    EXPECT_FALSE((Rect{0, 0, 0.5, 0.5}).isEmpty());
}

TEST(ScreenGeometryRect, HashAgreesWithEquality) {
    // 0.0 and -0.0 compare equal but differ in their bits; hashing the raw bits would break
    // lookups in hashed sets.
    EXPECT_EQ(std::hash<Point>{}(Point{0.0, 1}), std::hash<Point>{}(Point{-0.0, 1}));
    EXPECT_EQ(std::hash<Rect>{}(Rect{0.0, 1, 2, 3}), std::hash<Rect>{}(Rect{-0.0, 1, 2, 3}));
    std::unordered_set<Rect> set{Rect{1, 2, 3, 4}, Rect{1, 2, 3, 4}, Rect{4, 3, 2, 1}};
    EXPECT_EQ(set.size(), 2u);
}

TEST(ScreenGeometryJson, RoundTripsAndChecksKeys) {
    ScreenMap map{Rect{-1920, 0.5, 1920, 1080}, 1280, 720};
    EXPECT_EQ(ToviPlatform::JsonCoding::encode(map.toJson()),
              R"({"displayFrame":{"h":1080.0,"w":1920.0,"x":-1920.0,"y":0.5},"imageHeight":720,"imageWidth":1280})");
    EXPECT_EQ(ScreenMap::fromJson(map.toJson()), map);
    EXPECT_EQ(Point::fromJson(Point{3, -4}.toJson()), (Point{3, -4}));

    EXPECT_THROW(Rect::fromJson(Json::parse(R"({"x":1,"y":2,"w":3})")), JsonDecodeError);
    // Unknown keys are ignored, but missing or mistyped ones throw.
    EXPECT_EQ(Rect::fromJson(Json::parse(R"({"x":1,"y":2,"w":3,"h":4,"z":9})")), (Rect{1, 2, 3, 4}));
    EXPECT_THROW(Rect::fromJson(Json::parse(R"({"x":"1","y":2,"w":3,"h":4})")), JsonDecodeError);
    // Image sides are integers: 1.5 is refused, not truncated.
    EXPECT_THROW(ScreenMap::fromJson(
                     Json::parse(R"({"displayFrame":{"x":0,"y":0,"w":1,"h":1},"imageWidth":1.5,"imageHeight":1})")),
                 JsonDecodeError);
}
