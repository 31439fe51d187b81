// Integers read from measured or model-given numbers, never overflowing.
#include "ToviCore/Support/Numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace ToviCore {
namespace {

TEST(Numbers, IntegersFromDoublesNeverOverflow) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    const double nan = std::nan("");
    EXPECT_EQ(Numbers::exactInt32(501), 501);
    EXPECT_FALSE(Numbers::exactInt32(501.5));
    EXPECT_FALSE(Numbers::exactInt32(nan));
    EXPECT_FALSE(Numbers::exactInt32(inf));
    // 3e9 is a whole number but lies above the int32_t maximum of 2147483647.
    EXPECT_FALSE(Numbers::exactInt32(3e9));
    EXPECT_EQ(Numbers::exactInt32(-2147483648.0), std::numeric_limits<std::int32_t>::min());
    EXPECT_FALSE(Numbers::exactUInt32(-1));
    EXPECT_EQ(Numbers::exactUInt32(4294967295.0), 4294967295u);
    // This is 2^63, one above the int64_t maximum. A double cannot hold that maximum, which rounds
    // up to 2^63 when converted, so a check for "not above the maximum" made in doubles would let
    // this value through.
    EXPECT_FALSE(Numbers::exactInt64(9223372036854775808.0));
    // The lower end, -2^63, is exact as a double and still in range, so the two ends need
    // different comparisons.
    EXPECT_EQ(Numbers::exactInt64(-9223372036854775808.0), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(Numbers::saturatedInt64(nan), 0);
    EXPECT_EQ(Numbers::saturatedInt64(1e300), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(Numbers::saturatedInt64(-inf), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(Numbers::saturatedInt64(-7.9), -7);
    EXPECT_EQ(Numbers::roundedInt64(2.5), 3);
    // Adding 0.5 and cutting toward zero would give -2 here.
    EXPECT_EQ(Numbers::roundedInt64(-2.5), -3);
}

TEST(Numbers, WholeNumbersAsText) {
    EXPECT_EQ(Numbers::truncatedText(1500.9), "1500");
    EXPECT_EQ(Numbers::truncatedText(-1.5), "-1");
    // Cutting -0.5 leaves negative zero, whose sign must not reach the text.
    EXPECT_EQ(Numbers::truncatedText(-0.5), "0");
    // 1e20 is beyond int64_t, so the digits cannot come by way of that type.
    EXPECT_EQ(Numbers::truncatedText(1e20), "100000000000000000000");
    EXPECT_EQ(Numbers::truncatedText(std::nan("")), "NaN");
    EXPECT_EQ(Numbers::truncatedText(-std::numeric_limits<double>::infinity()), "-inf");
    EXPECT_EQ(Numbers::truncatedText(std::numeric_limits<double>::max()).size(), 309u);
}

}  // namespace
}  // namespace ToviCore
