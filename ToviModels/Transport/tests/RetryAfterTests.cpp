/*
 * Checks how a Retry-After value becomes seconds to wait: digits are taken as they are, and a date
 * is measured from the Date of the same reply. The local clock plays no part, so the results do
 * not depend on when the tests run.
 */
#include "ToviModels/Transport/RetryAfter.h"

#include <gtest/gtest.h>

namespace ToviModels {
namespace {

TEST(RetryAfter, SecondsOrADateFromTheRepliesOwnDate) {
    const std::optional<std::string_view> noDate;
    const std::string_view sent = "Sun, 06 Nov 1994 08:49:37 GMT";
    // The long digit string is capped at 1e15 and does not overflow. 253402300799 and 784111777
    // are the two dates as Unix seconds. A date equal to `sent` gives 0, but one 30 seconds before
    // it gives nothing, as does 31 November, which does not exist.
    const struct {
        std::string_view value;
        std::optional<std::string_view> date;
        std::optional<double> seconds;
    } cases[] = {
        // Delta-seconds, with or without a Date.
        {"120", noDate, 120},
        {" 7\t", noDate, 7},
        {"0", sent, 0},
        {"007", noDate, 7},
        {"99999999999999999999999999999999", noDate, 1e15},
        // An HTTP-date, counted from the reply's Date in any of its forms.
        {"Sun, 06 Nov 1994 08:50:07 GMT", sent, 30},
        {"Sun, 06 Nov 1994 08:49:37 GMT", sent, 0},
        {"Sunday, 06-Nov-94 08:51:37 GMT", "Sun Nov  6 08:49:37 1994", 120},
        {"Fri, 31 Dec 9999 23:59:59 GMT", sent, 253402300799 - 784111777},
        // Nothing to go by.
        {"", noDate, std::nullopt},
        {"   ", noDate, std::nullopt},
        {"-5", noDate, std::nullopt},
        {"+5", noDate, std::nullopt},
        {"5.5", noDate, std::nullopt},
        {"1e3", noDate, std::nullopt},
        {"5 seconds", noDate, std::nullopt},
        {"5, 6", noDate, std::nullopt},
        {"soon", sent, std::nullopt},
        {"Sun, 06 Nov 1994 08:50:07 GMT", noDate, std::nullopt},
        {"Sun, 06 Nov 1994 08:50:07 GMT", "yesterday", std::nullopt},
        {"Sun, 06 Nov 1994 08:49:07 GMT", sent, std::nullopt},
        {"Sun, 31 Nov 1994 08:50:07 GMT", sent, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RetryAfter::seconds(c.value, c.date), c.seconds) << c.value << " / " << c.date.value_or("-");
}

}  // namespace
}  // namespace ToviModels
