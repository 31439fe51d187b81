/*
 * Pins down date parsing, formatting and calendar arithmetic with tables of fixed instants and
 * their expected results. Most tests name their zone, so the results do not depend on the
 * machine's own. The helpers at and zone turn table text into values, and the cases cluster around
 * daylight saving changes, midnight and the limits of the year range. The override of the current
 * zone is shared by the whole process, so a test that sets it has to clear it again before it
 * ends.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "ToviPlatform/Data/Dates.h"

using namespace ToviPlatform;
using namespace ToviPlatform::Dates;

namespace {

// A bad literal marks the test as failed but does not stop it: the epoch stands in, so the
// remaining rows still run.
Date at(const char* iso) {
    auto d = parseISO8601(iso);
    EXPECT_TRUE(d) << iso;
    return d.value_or(Date{});
}

// Falls back to UTC after recording the failure, as dereferencing an empty optional would be
// undefined.
TimeZone zone(const char* id) {
    auto z = TimeZone::named(id);
    EXPECT_TRUE(z) << id;
    return z.value_or(TimeZone::utc());
}

// Leaves fraction at 0 and weekday at its default, whatever the date. That is fine for fromParts,
// which ignores the weekday, but not for comparing with the result of parts.
DateParts wall(int y, int mo, int d, int h, int mi, int s = 0) {
    DateParts p;
    p.year = y;
    p.month = mo;
    p.day = d;
    p.hour = h;
    p.minute = mi;
    p.second = s;
    return p;
}

}  // namespace

TEST(DatesISO, FormatsWholeSecondsInUTC) {
    // The -0.5 row shows that the fraction is dropped downwards: the result is the last second of
    // 1969, where truncation towards zero would give 1970.
    const std::pair<double, const char*> cases[] = {
        {0, "1970-01-01T00:00:00Z"},
        {-1, "1969-12-31T23:59:59Z"},
        {-0.5, "1969-12-31T23:59:59Z"},
        {951782400, "2000-02-29T00:00:00Z"},
        {1767323045.999, "2026-01-02T03:04:05Z"},
        {253402300799, "9999-12-31T23:59:59Z"},
    };
    for (const auto& [seconds, text] : cases) {
        EXPECT_EQ(iso8601(Date{seconds}), text) << seconds;
        // The text holds whole seconds, so what reads back is the floor of the input:
        // 1767323045.999 returns as 1767323045.
        EXPECT_EQ(parseISO8601(text)->secondsSince1970, std::floor(seconds)) << text;
    }
    // Beyond four-digit years the text is the nearest date it can hold, and
    // always reads back.
    const std::pair<double, const char*> clamped[] = {
        {-62167219200, "0000-01-01T00:00:00Z"}, {-62167219201, "0000-01-01T00:00:00Z"},
        {253402300800, "9999-12-31T23:59:59Z"}, {1e300, "9999-12-31T23:59:59Z"},
        {-1e300, "0000-01-01T00:00:00Z"},       {HUGE_VAL, "9999-12-31T23:59:59Z"},
        {-HUGE_VAL, "0000-01-01T00:00:00Z"},    {std::nan(""), "1970-01-01T00:00:00Z"},
    };
    for (const auto& [seconds, text] : clamped) {
        EXPECT_EQ(iso8601(Date{seconds}), text) << seconds;
        EXPECT_TRUE(parseISO8601(text)) << text;
    }
}

TEST(DatesISO, StrictParsing) {
    const double base = 1767323045;  // 2026-01-02T03:04:05Z
    // The offset is subtracted to reach UTC: 04:04:05+01:00 is 03:04:05Z, and 22:34:05-04:30 on 1
    // January is 03:04:05Z on the 2nd.
    const std::pair<const char*, double> good[] = {
        {"2026-01-02T03:04:05Z", base},      {"2026-01-02T04:04:05+01:00", base},  {"2026-01-01T22:34:05-04:30", base},
        {"2026-01-02T03:04:05+00:00", base}, {"2024-02-29T00:00:00Z", 1709164800},
    };
    for (const auto& [text, seconds] : good) {
        auto d = parseISO8601(text);
        // ASSERT leaves the test here on failure, so the dereference below does not touch an empty
        // optional.
        ASSERT_TRUE(d) << text;
        EXPECT_EQ(d->secondsSince1970, seconds) << text;
    }
    // Most rows break a single rule: a missing part, a wrong separator or case, a field out of
    // range, or text before or after. 2026 is not a leap year, so its 29 February is refused, and
    // the fraction is refused because allowFraction is not set.
    const char* bad[] = {
        "",
        "2026-01-02",
        "2026-01-02T03:04:05",
        "2026-01-02 03:04:05Z",
        "2026-01-02t03:04:05Z",
        "2026-01-02T03:04:05z",
        "2026-1-02T03:04:05Z",
        "2026-01-02T03:04Z",
        "2026-02-29T00:00:00Z",
        "2026-13-01T00:00:00Z",
        "2026-00-01T00:00:00Z",
        "2026-04-31T00:00:00Z",
        "2026-01-02T24:00:00Z",
        "2026-01-02T03:60:00Z",
        "2026-01-02T03:04:60Z",
        "2026-01-02T03:04:05+0100",
        "2026-01-02T03:04:05+01",
        "2026-01-02T03:04:05+24:00",
        "2026-01-02T03:04:05Z ",
        " 2026-01-02T03:04:05Z",
        "2026-01-02T03:04:05.5Z",
        "+2026-01-02T03:04:05Z",
    };
    for (const char* text : bad) EXPECT_FALSE(parseISO8601(text)) << text;

    EXPECT_DOUBLE_EQ(parseISO8601("2026-01-02T03:04:05.25Z", true)->secondsSince1970, base + 0.25);
    EXPECT_DOUBLE_EQ(parseISO8601("2026-01-02T04:04:05.5+01:00", true)->secondsSince1970, base + 0.5);
    // allowFraction permits a fraction without requiring one. Once the point is there a digit has
    // to follow, and a comma does not serve as the point.
    EXPECT_TRUE(parseISO8601("2026-01-02T03:04:05Z", true));
    EXPECT_FALSE(parseISO8601("2026-01-02T03:04:05.Z", true));
    EXPECT_FALSE(parseISO8601("2026-01-02T03:04:05,5Z", true));
}

TEST(DatesHTTP, TheThreeFormsAndNothingElse) {
    const double nov1994 = 784111777;  // 1994-11-06T08:49:37Z
    // The two-digit years show the pivot: 94 is 1994 and 25 is 2025. 16 November 1994 was a
    // Wednesday, yet the row saying "Sun" is accepted, so the weekday must be a known name but
    // need not match the date.
    const std::pair<const char*, double> good[] = {
        {"Sun, 06 Nov 1994 08:49:37 GMT", nov1994},    {"Sunday, 06-Nov-94 08:49:37 GMT", nov1994},
        {"Sun Nov  6 08:49:37 1994", nov1994},         {"Sun Nov 16 08:49:37 1994", nov1994 + 10 * 86400},
        {"Thu, 29 Feb 2024 00:00:00 GMT", 1709164800}, {"Wednesday, 01-Jan-25 00:00:00 GMT", 1735689600},
        {"Thu, 01 Jan 1970 00:00:00 GMT", 0},
    };
    for (const auto& [text, seconds] : good) {
        const auto date = parseHTTPDate(text);
        ASSERT_TRUE(date) << text;
        EXPECT_EQ(date->secondsSince1970, seconds) << text;
    }
    // Field widths are fixed: a one-digit day is refused in the first form, and the last form
    // needs it padded with a space, so "Nov 6" with one space fails. "Fun" fails as an unknown
    // name.
    const char* bad[] = {
        "",
        "Sun, 06 Nov 1994 08:49:37",
        "Sun, 06 Nov 1994 08:49:37 UTC",
        "Sun, 06 Nov 1994 08:49:37 gmt",
        "sun, 06 Nov 1994 08:49:37 GMT",
        "Sun, 06 nov 1994 08:49:37 GMT",
        "Sun, 6 Nov 1994 08:49:37 GMT",
        "Sun, 06 Nov 94 08:49:37 GMT",
        "Sun,06 Nov 1994 08:49:37 GMT",
        "Sun, 06 Nov 1994 08:49:37 GMT ",
        " Sun, 06 Nov 1994 08:49:37 GMT",
        "Sun, 29 Feb 2023 00:00:00 GMT",
        "Sun, 31 Apr 2024 00:00:00 GMT",
        "Sun, 00 Nov 1994 08:49:37 GMT",
        "Sun, 06 Nov 1994 24:00:00 GMT",
        "Sun, 06 Nov 1994 08:60:37 GMT",
        "Sun, 06 Nov 1994 08:49:61 GMT",
        "Sun, 06 Nov 1994 8:49:37 GMT",
        "Sun, 06 Nov -994 08:49:37 GMT",
        "Sunday, 06-Nov-1994 08:49:37 GMT",
        "Sun Nov 6 08:49:37 1994",
        "Sun Nov  6 08:49:37 94",
        "Fun, 06 Nov 1994 08:49:37 GMT",
        "2026-01-02T03:04:05Z",
        "120",
    };
    for (const char* text : bad) EXPECT_FALSE(parseHTTPDate(text)) << text;
}

TEST(DatesZone, NamedCurrentAndOffsets) {
    EXPECT_FALSE(TimeZone::named("Nowhere/Atlantis"));
    EXPECT_FALSE(TimeZone::named(""));
    EXPECT_TRUE(TimeZone::named("UTC"));
    EXPECT_TRUE(TimeZone::named("GMT"));
    EXPECT_EQ(TimeZone::utc().offsetSeconds(Date{0}), 0);

    // Affects every caller of current() in the process, until the nullopt call below undoes it.
    TimeZone::setCurrentForTesting("America/New_York");
    EXPECT_EQ(TimeZone::current().identifier(), "America/New_York");
    // 03:04 UTC on the 2nd is 22:04 on the 1st in New York, so day 1 shows that the override
    // reached the default argument.
    EXPECT_EQ(parts(at("2026-01-02T03:04:05Z")).day, 1);  // default zone is the current one
    TimeZone::setCurrentForTesting(std::nullopt);
    EXPECT_NE(TimeZone::current().identifier(), "");

    struct Case {
        const char* zone;
        const char* when;
        int offset;
    };
    // Paired rows sit one second apart around a change: Berlin goes from 3600 to 7200 exactly at
    // 01:00:00Z. St. John's, at -12600, is three and a half hours behind, which catches code that
    // assumes whole hours.
    const Case cases[] = {
        {"Europe/Berlin", "2026-03-29T00:59:59Z", 3600},      {"Europe/Berlin", "2026-03-29T01:00:00Z", 7200},
        {"Europe/Berlin", "2026-10-25T00:59:59Z", 7200},      {"Europe/Berlin", "2026-10-25T01:00:00Z", 3600},
        {"America/New_York", "2026-03-08T06:59:59Z", -18000}, {"America/New_York", "2026-03-08T07:00:00Z", -14400},
        {"America/New_York", "2026-11-01T06:00:00Z", -18000}, {"America/St_Johns", "2026-01-15T12:00:00Z", -12600},
        {"Pacific/Honolulu", "2026-07-01T12:00:00Z", -36000},
    };
    for (const auto& c : cases) EXPECT_EQ(zone(c.zone).offsetSeconds(at(c.when)), c.offset) << c.zone << " " << c.when;
}

TEST(DatesCalendar, PartsAndWeekdays) {
    // The last two values are fraction and weekday; 1 January 1970 was a Thursday, hence 5.
    EXPECT_EQ(parts(Date{0}, TimeZone::utc()), (DateParts{1970, 1, 1, 0, 0, 0, 0, 5}));
    DateParts p = parts(Date{1767323045.25}, zone("Europe/Berlin"));
    EXPECT_EQ(p, (DateParts{2026, 1, 2, 4, 4, 5, 0.25, 6}));
    // Going back three and a half hours crosses midnight, so both day and weekday change: 23:34:05
    // on Thursday the 1st.
    EXPECT_EQ(parts(at("2026-01-02T03:04:05Z"), zone("America/St_Johns")), (DateParts{2026, 1, 1, 23, 34, 5, 0, 5}));
    // Round trip through the wall clock, fraction included.
    for (const char* id : {"UTC", "Europe/Berlin", "America/New_York", "America/St_Johns"}) {
        // One half is exact in binary, so the round trip can be compared for equality without a
        // tolerance.
        Date d{1767323045.5};
        EXPECT_EQ(fromParts(parts(d, zone(id)), zone(id)), d) << id;
    }
}

TEST(DatesCalendar, GapsAndOverlaps) {
    struct Case {
        const char* zone;
        DateParts wall;
        const char* instant;
    };
    // In the Berlin gap 02:30 does not exist, and the answer is 03:00 local, the first moment
    // after the jump, not 03:30. In the overlap 02:30 happens at 00:30Z and again at 01:30Z, and
    // the first is expected.
    const Case cases[] = {
        // Spring gap: the next existing time.
        {"Europe/Berlin", wall(2026, 3, 29, 2, 30), "2026-03-29T01:00:00Z"},
        {"America/New_York", wall(2026, 3, 8, 2, 30), "2026-03-08T07:00:00Z"},
        {"America/New_York", wall(2026, 3, 8, 3, 0), "2026-03-08T07:00:00Z"},
        // Autumn overlap: the earlier instant.
        {"Europe/Berlin", wall(2026, 10, 25, 2, 30), "2026-10-25T00:30:00Z"},
        {"America/New_York", wall(2026, 11, 1, 1, 30), "2026-11-01T05:30:00Z"},
        // Ordinary times and a negative half-hour zone.
        {"Europe/Berlin", wall(2026, 7, 1, 12, 0), "2026-07-01T10:00:00Z"},
        {"America/St_Johns", wall(2026, 1, 15, 8, 30), "2026-01-15T12:00:00Z"},
    };
    for (const auto& c : cases) EXPECT_EQ(fromParts(c.wall, zone(c.zone)), at(c.instant)) << c.zone << " " << c.instant;
}

TEST(DatesCalendar, AddingDaysAndStartOfDay) {
    struct Case {
        const char* zone;
        const char* from;
        int days;
        const char* to;
    };
    // The wall time is what stays fixed, so one day may be 23 or 25 hours long. Adding 29 days to
    // 31 January 2026 passes the 28 days of February and lands on 1 March.
    const Case adds[] = {
        {"Europe/Berlin", "2026-03-28T11:00:00Z", 1, "2026-03-29T10:00:00Z"},     // 12:00 → 12:00, 23 h
        {"Europe/Berlin", "2026-03-28T01:30:00Z", 1, "2026-03-29T01:00:00Z"},     // 02:30 → gap → 03:00
        {"Europe/Berlin", "2026-03-30T10:00:00Z", -2, "2026-03-28T11:00:00Z"},    // back across
        {"America/New_York", "2026-10-31T16:00:00Z", 1, "2026-11-01T17:00:00Z"},  // 25 h
        {"America/New_York", "2026-01-31T15:00:00Z", 29, "2026-03-01T15:00:00Z"},
        {"America/New_York", "2026-12-31T15:00:00Z", 1, "2027-01-01T15:00:00Z"},
        {"America/St_Johns", "2026-01-15T12:00:00Z", 0, "2026-01-15T12:00:00Z"},
    };
    for (const auto& c : adds)
        EXPECT_EQ(iso8601(addingDays(at(c.from), c.days, zone(c.zone))), c.to) << c.zone << " " << c.from;

    // Reuses Case with days left at 0, which this loop does not read. The St. John's row is 22:30
    // on the 14th local time, so its day starts at 03:30Z on the 14th, although the UTC date is
    // the 15th.
    const Case starts[] = {
        {"Europe/Berlin", "2026-03-29T13:00:00Z", 0, "2026-03-28T23:00:00Z"},
        {"Europe/Berlin", "2026-10-25T20:00:00Z", 0, "2026-10-24T22:00:00Z"},
        {"America/New_York", "2026-11-01T20:00:00Z", 0, "2026-11-01T04:00:00Z"},
        {"America/St_Johns", "2026-01-15T02:00:00Z", 0, "2026-01-14T03:30:00Z"},
        // Midnight itself skipped: the day starts at 01:00.
        {"America/Sao_Paulo", "2018-11-04T15:00:00Z", 0, "2018-11-04T03:00:00Z"},
    };
    for (const auto& c : starts)
        EXPECT_EQ(iso8601(startOfDay(at(c.from), zone(c.zone))), c.to) << c.zone << " " << c.from;

    TimeZone ny = zone("America/New_York");
    // Midnight in New York is 05:00Z in January. 04:59:59Z on the 2nd is therefore still the 1st
    // there, and the same pair of instants that differs in New York shares a day in UTC.
    EXPECT_TRUE(isSameDay(at("2026-01-02T04:59:59Z"), at("2026-01-01T05:00:00Z"), ny));
    EXPECT_FALSE(isSameDay(at("2026-01-02T04:59:59Z"), at("2026-01-02T05:00:00Z"), ny));
    EXPECT_TRUE(isSameDay(at("2026-01-02T04:59:59Z"), at("2026-01-02T05:00:00Z"), TimeZone::utc()));
}

TEST(DatesCalendar, DaysBetweenCountsCalendarDays) {
    struct Case {
        const char* zone;
        const char* from;
        const char* to;
        std::int64_t days;
    };
    // Dividing elapsed seconds by 86400 would fail here: the first row spans two minutes yet
    // counts 1, and the 25-hour day spans 24 h 59 min yet counts 0.
    const Case cases[] = {
        {"Europe/Berlin", "2026-03-28T22:59:00Z", "2026-03-28T23:01:00Z", 1},   // 23:59 → 00:01
        {"Europe/Berlin", "2026-03-28T23:00:00Z", "2026-03-29T21:59:00Z", 0},   // the 23-hour day
        {"Europe/Berlin", "2026-10-24T22:00:00Z", "2026-10-25T22:59:00Z", 0},   // the 25-hour day
        {"Europe/Berlin", "2026-10-25T23:00:00Z", "2026-10-18T12:00:00Z", -8},  // earlier
        {"America/New_York", "2025-12-31T12:00:00Z", "2026-03-01T12:00:00Z", 60},
        {"UTC", "2026-01-02T00:00:00Z", "2026-01-02T23:59:59Z", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(daysBetween(at(c.from), at(c.to), zone(c.zone)), c.days) << c.from;
}

TEST(DatesFormat, PatternsAndSkeletons) {
    Date d{1767323045.75};  // 2026-01-02T03:04:05.75Z, a Friday
    TimeZone utc = TimeZone::utc(), berlin = zone("Europe/Berlin");
    // Holds a pointer to the zone, so utc and berlin above have to outlive both tables. The
    // skeleton table stores its skeletons in pattern.
    struct Case {
        const char* pattern;
        const TimeZone* zone;
        const char* expected;
    };
    // The seconds print as 05 although the instant is 5.75 s past the minute: fields are cut, not
    // rounded, and SSS shows the rest as 750.
    const Case patterns[] = {
        {"yyyy-MM-dd 'at' HH.mm.ss", &utc, "2026-01-02 at 03.04.05"},
        {"yyyy-MM-dd 'at' HH.mm.ss.SSS", &utc, "2026-01-02 at 03.04.05.750"},
        {"EEEE d MMMM yyyy, HH:mm", &berlin, "Friday 2 January 2026, 04:04"},
        {"yyyyMMdd-HHmmss", &berlin, "20260102-040405"},
        {"h:mm a", &utc, "3:04 AM"},
    };
    for (const auto& c : patterns) EXPECT_EQ(format(d, c.pattern, *c.zone), c.expected) << c.pattern;

    // In a skeleton j stands for the locale's preferred hour form, here twelve-hour with AM. The
    // space before AM is U+202F, a narrow no-break space, so an ordinary space would not match.
    const Case skeletons[] = {
        {"MMMd", &utc, "Jan 2"},   {"yMMMd", &berlin, "Jan 2, 2026"}, {"jmm", &utc, "3:04\u202FAM"},
        {"Hmm", &berlin, "04:04"}, {"EEEE", &utc, "Friday"},
    };
    for (const auto& c : skeletons) EXPECT_EQ(formatSkeleton(d, c.pattern, *c.zone), c.expected) << c.pattern;
    // The same instant in a German locale checks that the locale argument is used by both
    // functions.
    EXPECT_EQ(formatSkeleton(d, "Hmm", utc, "de_DE"), "03:04");
    EXPECT_EQ(format(d, "EEEE", utc, "de_DE"), "Freitag");
}

TEST(DatesThreads, FormattersAndZoneOverrideFromManyThreads) {
    Date d{1767323045};
    std::vector<std::thread> threads;
    // Atomic because all four threads may add to it; it is compared once, after they have
    // finished.
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                // Only the first thread switches the zone, while all four read it below, so reads
                // and writes of the override overlap.
                if (t == 0) TimeZone::setCurrentForTesting(i % 2 ? "Europe/Berlin" : "America/New_York");
                if (formatSkeleton(d, "yMMMd", TimeZone::utc()) != "Jan 2, 2026") ++wrong;
                if (format(d, "HH:mm", *TimeZone::named("Europe/Berlin")) != "04:04") ++wrong;
                // current() may return either zone here. The answer is 86400 in both, since
                // neither changes its offset between 2 and 3 January 2026.
                if (addingDays(d, 1, TimeZone::current()).secondsSince(d) != 86400) ++wrong;
            }
        });
    // Joining comes before the reset, or the first thread could set the override again afterwards.
    // It also keeps d and wrong alive while the threads refer to them.
    for (auto& th : threads) th.join();
    TimeZone::setCurrentForTesting(std::nullopt);
    EXPECT_EQ(wrong.load(), 0);
}
