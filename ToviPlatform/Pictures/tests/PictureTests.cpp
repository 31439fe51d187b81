#include <gtest/gtest.h>

#include <stdexcept>
#include <utility>
#include <thread>
#include <vector>

#include "ToviPlatform/Pictures/Picture.h"

namespace ToviPlatform {
namespace {

TEST(PixelRectTest, IntersectionTable) {
    struct Case {
        PixelRect a, b, want;
    };
    const Case cases[] = {
        {{0, 0, 10, 10}, {5, 5, 10, 10}, {5, 5, 5, 5}},
        {{0, 0, 10, 10}, {10, 0, 5, 5}, {}},  // touching edges do not overlap
        {{0, 0, 10, 10}, {-5, -5, 30, 30}, {0, 0, 10, 10}},
        {{0, 0, 10, 10}, {3, 3, -4, 4}, {}},  // negative width is empty
        {{2, 3, 4, 5}, {2, 3, 4, 5}, {2, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a.intersection(c.b), c.want);
        EXPECT_EQ(c.b.intersection(c.a), c.want);
    }
}

TEST(PictureTest, FilledPictureHasItsColourInBothOrders) {
    const Colour colour{10, 20, 30, 255};
    for (PixelOrder order : {PixelOrder::bgra, PixelOrder::rgba}) {
        Picture p(3, 2, colour, order);
        EXPECT_EQ(p.width(), 3);
        EXPECT_EQ(p.height(), 2);
        EXPECT_EQ(p.stride(), 12u);
        EXPECT_EQ(p.pixel(2, 1), colour);
    }
    Picture bgra(1, 1, colour, PixelOrder::bgra);
    EXPECT_EQ(bgra.data()[0], 30);  // blue first in memory
    EXPECT_EQ(bgra.data()[2], 10);
    const Picture rgba = bgra.inOrder(PixelOrder::rgba);
    EXPECT_EQ(rgba.data()[0], 10);
    EXPECT_EQ(rgba.pixel(0, 0), colour);
    EXPECT_EQ(rgba.inOrder(PixelOrder::bgra), bgra);
}

TEST(PictureTest, RefusesSizesOutOfRange) {
    EXPECT_THROW(Picture(-1, 4), std::length_error);
    EXPECT_THROW(Picture(100'000, 100'000), std::length_error);
    EXPECT_TRUE(Picture(0, 5).empty());
}

TEST(PictureTest, CropClipsToThePictureAndCopiesPixels) {
    Picture p(4, 4, Colour::white());
    p.setPixel(2, 3, Colour::rgb(1, 2, 3));
    const auto crop = p.cropped({2, 2, 10, 10});
    ASSERT_TRUE(crop);
    EXPECT_EQ(crop->width(), 2);
    EXPECT_EQ(crop->height(), 2);
    EXPECT_EQ(crop->pixel(0, 1), Colour::rgb(1, 2, 3));
    EXPECT_EQ(crop->pixel(1, 0), Colour::white());
    EXPECT_FALSE(p.cropped({4, 0, 2, 2}));
    EXPECT_FALSE(p.cropped({1, 1, 0, 3}));
}

TEST(PictureTest, FillIsClippedAndGreyFollowsItsWeights) {
    Picture p(3, 1, Colour::black());
    p.fill({-5, 0, 6, 9}, Colour::rgb(255, 0, 0));  // covers x 0
    p.setPixel(2, 0, Colour::rgb(10, 200, 40));
    const auto grey = p.grey();
    ASSERT_EQ(grey.size(), 3u);
    EXPECT_EQ(grey[0], (77 * 255) >> 8);
    EXPECT_EQ(grey[1], 0);
    EXPECT_EQ(grey[2], (77 * 10 + 150 * 200 + 29 * 40) >> 8);
}

TEST(PictureTest, HalvingAveragesEachTwoByTwoBlock) {
    Picture p(4, 2, Colour::black());
    // Left block: two white, two black pixels; right block all white.
    p.setPixel(0, 0, Colour::white());
    p.setPixel(1, 1, Colour::white());
    p.fill({2, 0, 2, 2}, Colour::white());
    const auto half = p.scaled(2, 1);
    ASSERT_TRUE(half);
    EXPECT_NEAR(half->pixel(0, 0).red, 128, 1);
    EXPECT_EQ(half->pixel(1, 0), Colour::white());
}

// A picture halved exactly (a Retina screen to points) is each 2 × 2 block's
// mean, rounded to nearest, as the general filter gives it.
TEST(PictureTest, AnExactHalfIsTheRoundedMeanOfEachBlock) {
    Picture p(6, 4, Colour::black(), PixelOrder::rgba);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            p.setPixel(x, y,
                       Colour{std::uint8_t(37 * x + 11 * y), std::uint8_t(255 - 29 * x), std::uint8_t(53 * y + 1),
                              std::uint8_t(200 + x + y)});
    const auto half = p.scaled(3, 2);
    ASSERT_TRUE(half);
    EXPECT_EQ(half->order(), PixelOrder::rgba);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            const auto mean = [&](auto channel) {
                const int sum = channel(p.pixel(2 * x, 2 * y)) + channel(p.pixel(2 * x + 1, 2 * y)) +
                                channel(p.pixel(2 * x, 2 * y + 1)) + channel(p.pixel(2 * x + 1, 2 * y + 1));
                return std::uint8_t((sum + 2) / 4);
            };
            EXPECT_EQ(half->pixel(x, y),
                      (Colour{mean([](Colour c) { return int(c.red); }), mean([](Colour c) { return int(c.green); }),
                              mean([](Colour c) { return int(c.blue); }), mean([](Colour c) { return int(c.alpha); })}))
                << x << "," << y;
        }
}

TEST(PictureTest, ScalingKeepsFlatColourAndOrderedGradients) {
    const Colour flat{40, 90, 200, 255};
    for (auto [w, h] : {std::pair{7, 5}, {3, 3}, {50, 1}, {1, 40}}) {
        const auto s = Picture(10, 10, flat).scaled(w, h);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->width(), w);
        EXPECT_EQ(s->height(), h);
        EXPECT_EQ(s->differingPixels(Picture(w, h, flat)), 0) << w << "x" << h;
    }
    Picture ramp(16, 1);
    for (int x = 0; x < 16; ++x) ramp.setPixel(x, 0, Colour::rgb(static_cast<std::uint8_t>(x * 16), 0, 0));
    for (int width : {5, 16, 37}) {
        const auto s = ramp.scaled(width, 1);
        ASSERT_TRUE(s);
        for (int x = 1; x < width; ++x) EXPECT_GE(s->pixel(x, 0).red, s->pixel(x - 1, 0).red);
    }
    EXPECT_EQ(ramp.scaled(16, 1), ramp);
    EXPECT_FALSE(ramp.scaled(0, 1));
    EXPECT_FALSE(Picture().scaled(4, 4));
}

TEST(PictureTest, DifferingPixelsCountsBeyondTheTolerance) {
    Picture a(2, 2, Colour::rgb(100, 100, 100));
    Picture b = a.inOrder(PixelOrder::rgba);
    b.setPixel(0, 0, Colour::rgb(103, 100, 100));
    b.setPixel(1, 1, Colour::rgb(100, 90, 100));
    EXPECT_EQ(a.differingPixels(b), 2);
    EXPECT_EQ(a.differingPixels(b, 3), 1);
    EXPECT_EQ(a.differingPixels(b, 10), 0);
    EXPECT_EQ(a.differingPixels(Picture(2, 3)), -1);
}

// Copies share their pixels until one is written; a write never shows in
// another copy, whichever thread holds it.
TEST(PictureTest, ACopySharesItsPixelsUntilOneOfThemIsWritten) {
    Picture original(64, 64, Colour::rgb(10, 20, 30));
    Picture copy = original;
    EXPECT_EQ(std::as_const(copy).data(), std::as_const(original).data()) << "no bytes copied";
    copy.setPixel(0, 0, Colour::white());
    EXPECT_EQ(original.pixel(0, 0), Colour::rgb(10, 20, 30));
    EXPECT_EQ(copy.pixel(0, 0), Colour::white());

    Picture assigned;
    assigned = original;
    original.fill(original.bounds(), Colour::black());
    EXPECT_EQ(assigned.pixel(5, 5), Colour::rgb(10, 20, 30));
    EXPECT_EQ(Picture(assigned.inOrder(PixelOrder::rgba).inOrder(PixelOrder::bgra)), assigned);

    // Each thread writes its own copy of one shared picture while the others read theirs.
    const Picture shared(256, 256, Colour::rgb(1, 2, 3));
    std::vector<std::thread> threads;
    std::vector<char> intact(8, 0);  // one byte each: threads write their own
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            Picture mine = shared;
            if (t % 2 == 0) {
                mine.fill(mine.bounds(), Colour::rgb(std::uint8_t(t), 0, 0));
                intact[std::size_t(t)] = mine.pixel(255, 255) == Colour::rgb(std::uint8_t(t), 0, 0);
            } else {
                intact[std::size_t(t)] = mine.pixel(255, 255) == Colour::rgb(1, 2, 3);
            }
        });
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < 8; ++t) EXPECT_TRUE(intact[std::size_t(t)]) << t;
    EXPECT_EQ(shared.pixel(0, 0), Colour::rgb(1, 2, 3));
}

}  // namespace
}  // namespace ToviPlatform
