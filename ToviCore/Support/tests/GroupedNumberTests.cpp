/*
 * Runs grouped() over a table of numbers and compares the text it gives.
 */
#include <gtest/gtest.h>

#include <limits>

#include "ToviCore/Support/GroupedNumber.h"

namespace {

struct GroupedCase {
    std::int64_t n;
    const char* text;
};

class GroupedNumber : public testing::TestWithParam<GroupedCase> {};

TEST_P(GroupedNumber, GroupsThousandsWithCommas) { EXPECT_EQ(ToviCore::grouped(GetParam().n), GetParam().text); }

// 999 and 1000 sit on either side of the first comma, and -999 shows that the sign does not count
// as a digit. The minimum has no positive counterpart in int64_t, so negating it there would
// overflow.
INSTANTIATE_TEST_SUITE_P(
    Counts, GroupedNumber,
    testing::Values(GroupedCase{0, "0"}, GroupedCase{999, "999"}, GroupedCase{1000, "1,000"},
                    GroupedCase{20000, "20,000"}, GroupedCase{24000, "24,000"}, GroupedCase{1234567, "1,234,567"},
                    GroupedCase{-1000, "-1,000"}, GroupedCase{-999, "-999"},
                    GroupedCase{std::numeric_limits<std::int64_t>::min(), "-9,223,372,036,854,775,808"},
                    GroupedCase{std::numeric_limits<std::int64_t>::max(), "9,223,372,036,854,775,807"}));

}  // namespace
