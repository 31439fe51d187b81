/*
 * Pins down the pixel arithmetic of Picture and PixelRect: clipping, channel order, grey
 * conversion, scaling, comparison and shared storage. Expected values are mostly worked out in the
 * tests themselves, and scaling is also compared with a slower reference in doubles. Generated
 * pixels come from fixed formulas or seeds, so a failure repeats. The last test covers copies that
 * share pixels, first on one thread and then on eight.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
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
    // Right and bottom edges are exclusive: {0, 0, 10, 10} and {5, 5, 10, 10} share columns 5 to
    // 9, a width of 5. An empty result is the all-zero rectangle, with no position left over.
    const Case cases[] = {
        {{0, 0, 10, 10}, {5, 5, 10, 10}, {5, 5, 5, 5}},
        {{0, 0, 10, 10}, {10, 0, 5, 5}, {}},  // touching edges do not overlap
        {{0, 0, 10, 10}, {-5, -5, 30, 30}, {0, 0, 10, 10}},
        {{0, 0, 10, 10}, {3, 3, -4, 4}, {}},  // negative width is empty
        {{2, 3, 4, 5}, {2, 3, 4, 5}, {2, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        // Both directions are tried, since swapping the rectangles must not change the result.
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
        // Three pixels of four bytes make 12, so rows carry no padding.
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
    // The product is 10,000,000,000 pixels, which also overflows a 32-bit int, so the size check
    // must not multiply in int.
    EXPECT_THROW(Picture(100'000, 100'000), std::length_error);
    EXPECT_TRUE(Picture(0, 5).empty());
}

TEST(PictureTest, CropClipsToThePictureAndCopiesPixels) {
    Picture p(4, 4, Colour::white());
    p.setPixel(2, 3, Colour::rgb(1, 2, 3));
    // The request is cut to {2, 2, 2, 2}, and source pixel (2, 3) becomes (0, 1) in the crop.
    const auto crop = p.cropped({2, 2, 10, 10});
    ASSERT_TRUE(crop);
    EXPECT_EQ(crop->width(), 2);
    EXPECT_EQ(crop->height(), 2);
    EXPECT_EQ(crop->pixel(0, 1), Colour::rgb(1, 2, 3));
    EXPECT_EQ(crop->pixel(1, 0), Colour::white());
    // Column 4 lies just past the last one, so nothing overlaps and no picture is returned.
    EXPECT_FALSE(p.cropped({4, 0, 2, 2}));
    EXPECT_FALSE(p.cropped({1, 1, 0, 3}));
}

TEST(PictureTest, FillIsClippedAndGreyFollowsItsWeights) {
    Picture p(3, 1, Colour::black());
    p.fill({-5, 0, 6, 9}, Colour::rgb(255, 0, 0));  // covers x 0
    p.setPixel(2, 0, Colour::rgb(10, 200, 40));
    const auto grey = p.grey();
    ASSERT_EQ(grey.size(), 3u);
    // The weights 77, 150 and 29 add up to 256, so the shift by 8 keeps white at 255. Pure red
    // gives 19635 >> 8 = 76, and the mixed pixel 31930 >> 8 = 124.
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
    // The mean of two 255s and two 0s is 127.5, so 127 and 128 both pass.
    EXPECT_NEAR(half->pixel(0, 0).red, 128, 1);
    EXPECT_EQ(half->pixel(1, 0), Colour::white());
}

// A picture halved exactly (a Retina screen to points) is each 2 × 2 block's
// mean, rounded to nearest, as the general filter gives it.
TEST(PictureTest, AnExactHalfIsTheRoundedMeanOfEachBlock) {
    // Each channel follows its own formula, so a swapped channel or a wrong neighbour shows up. No
    // value leaves 0 to 255.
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
                // Adding 2 before the division rounds halves up. The first block's green values
                // 255, 226, 255 and 226 sum to 962, a mean of 240.5, which gives 964 / 4 = 241.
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
    // The sizes shrink both sides or grow one while shrinking the other. Weights that did not add
    // up to exactly one would shift the flat colour, and no tolerance is allowed here.
    for (auto [w, h] : {std::pair{7, 5}, {3, 3}, {50, 1}, {1, 40}}) {
        const auto s = Picture(10, 10, flat).scaled(w, h);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->width(), w);
        EXPECT_EQ(s->height(), h);
        EXPECT_EQ(s->differingPixels(Picture(w, h, flat)), 0) << w << "x" << h;
    }
    Picture ramp(16, 1);
    for (int x = 0; x < 16; ++x) ramp.setPixel(x, 0, Colour::rgb(static_cast<std::uint8_t>(x * 16), 0, 0));
    // The widths shrink, keep and grow the ramp. Red must never fall from left to right, whatever
    // the exact values.
    for (int width : {5, 16, 37}) {
        const auto s = ramp.scaled(width, 1);
        ASSERT_TRUE(s);
        for (int x = 1; x < width; ++x) EXPECT_GE(s->pixel(x, 0).red, s->pixel(x - 1, 0).red);
    }
    EXPECT_EQ(ramp.scaled(16, 1), ramp);
    EXPECT_FALSE(ramp.scaled(0, 1));
    EXPECT_FALSE(Picture().scaled(4, 4));
}

// Scaling is separable: along a side that shrinks each sample is the mean of
// the source span it covers, along one that grows a blend of its two nearest
// samples. The reference works it out in doubles; the scaler's fixed point
// may differ from it by one level. The sizes reach every path: shrinking
// by less than two, by more, by far (one sample over hundreds), growing,
// each mixed with the other along the other side.
TEST(PictureTest, ScalingIsTheAreaMeanOrTheBlendOnEachSide) {
    // Builds one row of source weights for each target sample; each row adds up to 1.
    const auto weightsFor = [](int from, int to) {
        std::vector<std::vector<double>> weights(static_cast<std::size_t>(to), std::vector<double>(from, 0.0));
        const double ratio = double(from) / to;
        for (int i = 0; i < to; ++i) {
            auto& w = weights[static_cast<std::size_t>(i)];
            if (ratio >= 1) {
                // The weight is the overlap of the target's span with source sample s, divided by
                // the span's length. From 3 to 2 the ratio is 1.5, so sample 0 covers 0 to 1.5 and
                // takes 2/3, 1/3 and 0.
                for (int s = 0; s < from; ++s)
                    w[s] = std::max(0.0, std::min((i + 1) * ratio, s + 1.0) - std::max(i * ratio, double(s))) / ratio;
            } else {
                // Sample centres are mapped onto each other and clamped at the ends. From 4 to 13,
                // sample 6 lands at 6.5 * 4 / 13 - 0.5 = 1.5, half of source 1 and half of source
                // 2.
                const double centre = std::clamp((i + 0.5) * ratio - 0.5, 0.0, from - 1.0);
                const int left = std::min(int(centre), from - 1);
                const int right = std::min(left + 1, from - 1);
                // At the last source sample left and right are the same entry, so the weights are
                // added; plain assignment would overwrite the 1 with 0.
                w[left] += 1 - (centre - left);
                w[right] += centre - left;
            }
        }
        return weights;
    };
    struct Case {
        int width, height, toWidth, toHeight;
    };
    // Integer division makes the first case 90 × 56 to 80 × 50, a shrink by less than two.
    const Case cases[] = {{1440 / 16, 900 / 16, 1280 / 16, 800 / 16},
                          {97, 61, 40, 27},
                          {17, 13, 5, 4},
                          {5, 4, 17, 13},
                          {10, 10, 3, 30},
                          {30, 3, 7, 1},
                          {100, 7, 33, 7},
                          {7, 100, 7, 33},
                          {3, 700, 2, 1},
                          {1, 1, 9, 9},
                          {64, 48, 65, 47},
                          {9, 9, 1, 1}};
    std::uint32_t seed = 12345;
    for (const auto& c : cases) {
        Picture p(c.width, c.height, Colour::black(), PixelOrder::rgba);
        // Alpha is random too, so the four channels must be scaled independently, without
        // weighting colour by alpha.
        for (std::size_t i = 0; i < std::size_t(c.width) * c.height * 4; ++i) {
            seed = seed * 1664525u + 1013904223u;
            p.data()[i] = std::uint8_t(seed >> 24);
        }
        const auto s = p.scaled(c.toWidth, c.toHeight);
        ASSERT_TRUE(s);
        ASSERT_EQ(s->width(), c.toWidth);
        ASSERT_EQ(s->height(), c.toHeight);
        const auto across = weightsFor(c.width, c.toWidth);
        const auto down = weightsFor(c.height, c.toHeight);
        double worst = 0;
        for (int y = 0; y < c.toHeight; ++y)
            for (int x = 0; x < c.toWidth; ++x)
                for (int channel = 0; channel < 4; ++channel) {
                    // The reference sums over the whole source, weighting each pixel by its row
                    // weight times its column weight.
                    double want = 0;
                    for (int sy = 0; sy < c.height; ++sy) {
                        const double wy = down[std::size_t(y)][std::size_t(sy)];
                        // Rows without weight are skipped only to save time; they would add
                        // nothing.
                        if (wy == 0) continue;
                        for (int sx = 0; sx < c.width; ++sx)
                            want += wy * across[std::size_t(x)][std::size_t(sx)] * p.row(sy)[sx * 4 + channel];
                    }
                    worst = std::max(worst, std::abs(s->row(y)[x * 4 + channel] - want));
                }
        EXPECT_LE(worst, 1.0) << c.width << "x" << c.height << " to " << c.toWidth << "x" << c.toHeight;
    }
}

TEST(PictureTest, DifferingPixelsCountsBeyondTheTolerance) {
    Picture a(2, 2, Colour::rgb(100, 100, 100));
    Picture b = a.inOrder(PixelOrder::rgba);
    b.setPixel(0, 0, Colour::rgb(103, 100, 100));
    b.setPixel(1, 1, Colour::rgb(100, 90, 100));
    // The tolerance is inclusive. The differences are 3 in red and 10 in green, so a tolerance of
    // 3 leaves one pixel and 10 leaves none.
    EXPECT_EQ(a.differingPixels(b), 2);
    EXPECT_EQ(a.differingPixels(b, 3), 1);
    EXPECT_EQ(a.differingPixels(b, 10), 0);
    // Pictures of different sizes give -1, which cannot be mistaken for a count.
    EXPECT_EQ(a.differingPixels(Picture(2, 3)), -1);
}

// Copies share their pixels until one is written; a write never shows in
// another copy, whichever thread holds it.
TEST(PictureTest, ACopySharesItsPixelsUntilOneOfThemIsWritten) {
    Picture original(64, 64, Colour::rgb(10, 20, 30));
    Picture copy = original;
    // Both are read as const because the other data() hands out writable bytes, which could
    // separate the copies before the comparison.
    EXPECT_EQ(std::as_const(copy).data(), std::as_const(original).data()) << "no bytes copied";
    copy.setPixel(0, 0, Colour::white());
    EXPECT_EQ(original.pixel(0, 0), Colour::rgb(10, 20, 30));
    EXPECT_EQ(copy.pixel(0, 0), Colour::white());

    Picture assigned;
    assigned = original;
    // This time the original is written after being copied, the opposite direction from above.
    original.fill(original.bounds(), Colour::black());
    EXPECT_EQ(assigned.pixel(5, 5), Colour::rgb(10, 20, 30));
    EXPECT_EQ(Picture(assigned.inOrder(PixelOrder::rgba).inOrder(PixelOrder::bgra)), assigned);

    // Each thread writes its own copy of one shared picture while the others read theirs.
    const Picture shared(256, 256, Colour::rgb(1, 2, 3));
    std::vector<std::thread> threads;
    // A vector<bool> would pack the flags into shared bytes, and the threads would race on them.
    std::vector<char> intact(8, 0);  // one byte each: threads write their own
    // t is captured by value because the loop changes it while threads run. Even threads write
    // their copy, odd ones only read.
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
    // Joining first makes the flags final before they are read.
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < 8; ++t) EXPECT_TRUE(intact[std::size_t(t)]) << t;
    EXPECT_EQ(shared.pixel(0, 0), Colour::rgb(1, 2, 3));
}

}  // namespace
}  // namespace ToviPlatform
