/*
 * Checks the arithmetic between a scroll bar's value and its fraction from 0 to 1, in both
 * directions, and how its orientation is chosen. Each test runs a table of cases through one
 * function, with ends that are empty, reversed or not a number among them.
 */
#include <atspi/atspi-constants.h>
#include <gtest/gtest.h>

#include <limits>

#include "ToviPlatform/Desktop/AXNames.h"
#include "ToviPlatform/Linux/AtspiScrollBars.h"

namespace ToviPlatform::Linux::Atspi {
namespace {

TEST(AtspiScrollBars, AValueReadsAsItsPlaceBetweenTheEnds) {
    struct Case {
        double value, minimum, maximum, fraction;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The fraction is the distance from the minimum over the whole range: 15 in 10 to 20 gives 5 /
    // 10 = 0.5. Values outside are held to 0 or 1. An empty or reversed range and a NaN give 0,
    // and a NaN let through would fail, as it equals nothing.
    for (const Case& c :
         {Case{0, 0, 600, 0}, Case{300, 0, 600, 0.5}, Case{600, 0, 600, 1}, Case{15, 10, 20, 0.5}, Case{700, 0, 600, 1},
          Case{-5, 0, 600, 0}, Case{5, 0, 0, 0}, Case{5, 10, 0, 0}, Case{nan, 0, 600, 0}, Case{5, 0, nan, 0}}) {
        SCOPED_TRACE(::testing::Message() << c.value << " in " << c.minimum << "…" << c.maximum);
        EXPECT_DOUBLE_EQ(barFraction(c.value, c.minimum, c.maximum), c.fraction);
    }
}

TEST(AtspiScrollBars, AFractionSetsTheValueAtThatPlace) {
    struct Case {
        double fraction, minimum, maximum, value;
    };
    // The way back: 0.5 of 10 to 20 is 10 + 0.5 * 10 = 15. A fraction of 2 is held to the maximum,
    // but infinity gives the minimum.
    for (const Case& c : {Case{0, 0, 600, 0}, Case{0.25, 0, 600, 150}, Case{1, 0, 600, 600}, Case{0.5, 10, 20, 15},
                          Case{2, 0, 600, 600}, Case{-1, 0, 600, 0}, Case{0.5, 0, 0, 0},
                          Case{std::numeric_limits<double>::infinity(), 0, 600, 0}}) {
        SCOPED_TRACE(::testing::Message() << c.fraction << " of " << c.minimum << "…" << c.maximum);
        EXPECT_DOUBLE_EQ(barValueAt(c.fraction, c.minimum, c.maximum), c.value);
    }
}

TEST(AtspiScrollBars, TheStatesTellTheOrientationElseTheShape) {
    const auto with = [](std::uint32_t state) { return States{.bits = std::uint64_t{1} << state}; };
    const Rect wide{{0, 0}, {300, 14}}, tall{{0, 0}, {14, 300}}, square{{0, 0}, {14, 14}};
    struct Case {
        States states;
        std::optional<Rect> extents;
        std::optional<std::string_view> orientation;
    };
    // A state naming the orientation wins even against the shape, as with vertical on a bar 300 by
    // 14. The focused state names none, so the longer side decides; a square or missing extents
    // leave it untold.
    for (const Case& c : {Case{with(ATSPI_STATE_VERTICAL), wide, AXOrientations::vertical},
                          Case{with(ATSPI_STATE_HORIZONTAL), tall, AXOrientations::horizontal},
                          Case{with(ATSPI_STATE_FOCUSED), wide, AXOrientations::horizontal},
                          Case{with(ATSPI_STATE_FOCUSED), tall, AXOrientations::vertical},
                          Case{with(ATSPI_STATE_FOCUSED), square, std::nullopt},
                          Case{with(ATSPI_STATE_FOCUSED), std::nullopt, std::nullopt}}) {
        EXPECT_EQ(orientationOf(c.states, c.extents), c.orientation);
    }
}

}  // namespace
}  // namespace ToviPlatform::Linux::Atspi
