/*
 * Checks the look as numbers: the contrast and compositing sums are first pinned to known results,
 * then the palettes of both schemes at both contrasts are measured with them. The two constant
 * lists are what the loops walk, and the tests share no other state. A changed palette colour is
 * therefore judged by the ratio it gives against its ground, not by its own value.
 */
#include <gtest/gtest.h>

#include "ToviUI/Look/Theme.h"

namespace ToviUI {
namespace {

// A scheme or contrast added to the enums must be listed here as well, or the loops below pass
// over it.
constexpr ColourScheme schemes[] = {ColourScheme::light, ColourScheme::dark};
constexpr ColourContrast contrasts[] = {ColourContrast::standard, ColourContrast::increased};

TEST(Theme, ContrastRatioMatchesKnownPairs) {
    const struct {
        Colour a, b;
        double ratio;
    } cases[] = {
        {{0, 0, 0}, {1, 1, 1}, 21.0},
        {{1, 1, 1}, {1, 1, 1}, 1.0},
        // #767676 on white, the lightest grey that reaches 4.5:1.
        {{118 / 255.0, 118 / 255.0, 118 / 255.0}, {1, 1, 1}, 4.54},
        {{1, 0, 0}, {1, 1, 1}, 4.0},
    };
    for (const auto& c : cases) {
        // The ratio must not depend on which colour comes first. Red has luminance 0.2126, so on
        // white it gives 1.05 / 0.2626 = 3.998, which is why a tolerance is needed.
        EXPECT_NEAR(contrastRatio(c.a, c.b), c.ratio, 0.01);
        EXPECT_NEAR(contrastRatio(c.b, c.a), c.ratio, 0.01);
    }
}

TEST(Theme, OverCompositesByAlpha) {
    // Black at half alpha leaves half of the white: 0 × 0.5 + 1 × 0.5 = 0.5. The comparison is
    // exact, so alpha 1 and alpha 0 must hand back the front and the back without rounding.
    EXPECT_EQ(over({0, 0, 0, 0.5}, {1, 1, 1}), (Colour{0.5, 0.5, 0.5, 1}));
    EXPECT_EQ(over({0.2, 0.4, 0.6, 1}, {1, 1, 1}), (Colour{0.2, 0.4, 0.6, 1}));
    EXPECT_EQ(over({0, 0, 0, 0}, {0.3, 0.3, 0.3}), (Colour{0.3, 0.3, 0.3, 1}));
}

// Every text and badge on every ground it is drawn on: 4.5:1 in the light
// and dark schemes, 7:1 at increased contrast.
TEST(Theme, EveryTextIsReadableOnEveryGround) {
    for (const auto scheme : schemes)
        for (const auto contrast : contrasts) {
            const double needed = requiredTextContrast(contrast);
            const auto pairs = drawnTexts(palette(scheme, contrast));
            // An empty list would let the loop below pass without measuring anything.
            ASSERT_FALSE(pairs.empty());
            for (const auto& pair : pairs)
                EXPECT_GE(contrastRatio(pair.front, pair.back), needed)
                    << pair.text << " on " << pair.ground << ", " << rawValue(scheme) << " " << rawValue(contrast);
        }
}

TEST(Theme, FocusRingAndFieldBordersStandOutOfTheWindow) {
    // Lines that carry meaning without text reach 3:1.
    for (const auto scheme : schemes)
        for (const auto contrast : contrasts) {
            const auto p = palette(scheme, contrast);
            EXPECT_GE(contrastRatio(p.focusRing, p.window), 3.0) << rawValue(scheme) << " " << rawValue(contrast);
            EXPECT_GE(contrastRatio(p.focusRing, p.sidebar), 3.0) << rawValue(scheme) << " " << rawValue(contrast);
            // The border may be translucent, so it is composited over the ground it is drawn on
            // before being measured against that same ground.
            for (const auto& ground : {p.window, p.sidebar, p.panel})
                EXPECT_GE(contrastRatio(over(p.fieldBorder, ground), ground), 3.0)
                    << rawValue(scheme) << " " << rawValue(contrast);
        }
}

TEST(Theme, IncreasedContrastDrawsStrongerLines) {
    for (const auto scheme : schemes) {
        const auto standard = palette(scheme, ColourContrast::standard);
        const auto increased = palette(scheme, ColourContrast::increased);
        EXPECT_GT(increased.cardBorder.alpha, standard.cardBorder.alpha);
        EXPECT_GT(increased.cardBorderWidth, standard.cardBorderWidth);
        EXPECT_GT(increased.divider.alpha, standard.divider.alpha);
    }
}

TEST(Theme, DarkSchemeIsDark) {
    for (const auto contrast : contrasts) {
        const auto dark = palette(ColourScheme::dark, contrast);
        const auto light = palette(ColourScheme::light, contrast);
        // The ratio to black is (L + 0.05) / 0.05, so below 2 means a luminance under 0.05, and
        // above 15 one over 0.7.
        EXPECT_LT(contrastRatio(dark.window, {0, 0, 0}), 2.0);
        EXPECT_GT(contrastRatio(light.window, {0, 0, 0}), 15.0);
    }
}

TEST(Theme, ReducedMotionShortensEveryAnimation) {
    const struct {
        int milliseconds;
        bool reduce;
        int expected;
    } cases[] = {{motion.spring, false, motion.spring},
                 {motion.spring, true, motion.reduced},
                 {motion.snap, true, motion.reduced},
                 {80, true, 80},
                 {motion.snap, false, motion.snap}};
    // Reduced motion is a cap, not a replacement: 160 comes down to 120, while 80 is already
    // shorter and stays 80.
    for (const auto& c : cases)
        EXPECT_EQ(animationDuration(c.milliseconds, {.reduceMotion = c.reduce}), c.expected) << c.milliseconds;
}

TEST(Theme, SchemeAndContrastWordsRoundTrip) {
    for (const auto scheme : schemes) EXPECT_EQ(colourSchemeFromRaw(rawValue(scheme)), scheme);
    for (const auto contrast : contrasts) EXPECT_EQ(colourContrastFromRaw(rawValue(contrast)), contrast);
    // The words are matched with their case, and an unknown word gives no value rather than a
    // default.
    EXPECT_EQ(colourSchemeFromRaw("Dark"), std::nullopt);
    EXPECT_EQ(colourContrastFromRaw("high"), std::nullopt);
}

}  // namespace
}  // namespace ToviUI
