/*
 * Checks the formatting functions against fixed tables, mostly with wall-clock times in Berlin,
 * whose clock changes give days of 23 and 25 hours. The helpers build instants, tasks with just an
 * id and a start, and id lists, so that a test states only what it depends on. The table tests run
 * through rows of input and expected text, and print the row's input or text when one fails. The
 * rows sit on both sides of the borders where the wording changes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "ToviUI/Format/ToviFormat.h"

using namespace ToviUI::ToviFormat;
using ToviPlatform::Date;
using ToviPlatform::TimeZone;
namespace Dates = ToviPlatform::Dates;

namespace {

TimeZone berlin() { return TimeZone::named("Europe/Berlin").value(); }

// A wall-clock time in Berlin.
Date local(int y, int mo, int d, int h, int mi) {
    // Fields not set here keep the defaults of DateParts. The result is an instant, so the same
    // wall-clock time maps to a different UTC offset in summer and in winter.
    Dates::DateParts p;
    p.year = y;
    p.month = mo;
    p.day = d;
    p.hour = h;
    p.minute = mi;
    return Dates::fromParts(p, berlin());
}

// Everything but the id and the start keeps its default, so grouping has nothing else to go by.
ToviUI::UITask task(std::string id, Date started) { return {.id = std::move(id), .started = started}; }

// Keeps the order of the tasks, so comparing the result checks both membership and order.
std::vector<std::string> ids(const std::vector<ToviUI::UITask>& tasks) {
    std::vector<std::string> out;
    for (const auto& t : tasks) out.push_back(t.id);
    return out;
}

}  // namespace

TEST(ToviFormatDuration, Table) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double ms;
        const char* text;
    };
    // Neighbouring rows straddle a border: 999.4 and 999.5 for milliseconds, 9949 and 9950 for
    // tenths, 59499 and 59500 for minutes. In the last row 1e20 ms are 1e17 s, which is
    // 1666666666666666 whole minutes with 40 s left over. Minutes are not carried into hours,
    // hence "60 min" and "121 min 1 s".
    const Case cases[] = {
        {-1, "\u2013"},           {std::nan(""), "\u2013"},
        {inf, "\u2013"},          {-inf, "\u2013"},
        {-0.0, "0 ms"},           {0, "0 ms"},
        {250, "250 ms"},          {999.4, "999 ms"},
        {999.5, "1.0 s"},         {1200, "1.2 s"},
        {9949, "9.9 s"},          {9950, "10 s"},
        {9980, "10 s"},           {59499, "59 s"},
        {59500, "1 min"},         {61000, "1 min 1 s"},
        {125000, "2 min 5 s"},    {3600000, "60 min"},
        {7261000, "121 min 1 s"}, {1e20, "1666666666666666 min 40 s"},  // far past any integer of seconds
    };
    for (const auto& c : cases) EXPECT_EQ(duration(c.ms), c.text) << c.ms;
}

TEST(ToviFormatTimingFooter, Table) {
    struct Case {
        ToviUI::UITimings timings;
        const char* locale;
        const char* text;
    };
    // Fields left out of a row keep their defaults, which the first row shows to read as no time,
    // no calls and no tokens. The assistant's part is expected in every row, even at 0 ms. One
    // token count above zero is enough to show both, as in "0 in / 15 out".
    const Case cases[] = {
        {{}, "en_US", "Lanternfly 0 ms \u00B7 no model"},
        {{.toviMS = 850}, "en_US", "Lanternfly 850 ms \u00B7 no model"},
        {{.modelMS = 4200, .toviMS = 1300, .modelCalls = 2, .inputTokens = 9812, .outputTokens = 233},
         "en_US",
         "model 4.2 s \u00B7 Lanternfly 1.3 s \u00B7 2 calls \u00B7 9,812 in / 233 out"},
        {{.modelMS = 500, .modelCalls = 1}, "en_US", "model 500 ms \u00B7 Lanternfly 0 ms \u00B7 1 call"},
        // Calls counted but no time: the model part still shows.
        {{.modelCalls = 3}, "en_US", "model 0 ms \u00B7 Lanternfly 0 ms \u00B7 3 calls"},
        // Model time but no call: no call part and no "no model".
        {{.modelMS = 1000}, "en_US", "model 1.0 s \u00B7 Lanternfly 0 ms"},
        {{.outputTokens = 15}, "en_US", "Lanternfly 0 ms \u00B7 no model \u00B7 0 in / 15 out"},
        {{.modelCalls = -1}, "en_US", "Lanternfly 0 ms \u00B7 no model"},
        {{.inputTokens = 1234567, .outputTokens = 9812},
         "de_DE",
         "Lanternfly 0 ms \u00B7 no model \u00B7 1.234.567 in / 9.812 out"},
    };
    for (const auto& c : cases) EXPECT_EQ(timingFooter(c.timings, c.locale), c.text) << c.text;
}

TEST(ToviFormatGroupByDay, MidnightSplitsAndInputOrderIsKept) {
    // The days are first met in the order 16, 17, 10, so the expected order 17, 16, 10 needs the
    // sort. Tasks 1 and 2 are two minutes apart but on either side of midnight.
    const std::vector<ToviUI::UITask> tasks{
        task("1", local(2026, 6, 16, 23, 59)), task("2", local(2026, 6, 17, 0, 1)),
        task("3", local(2026, 6, 16, 8, 0)),  // earlier than 1, given after it
        task("4", local(2026, 6, 17, 22, 0)),  task("5", local(2026, 6, 10, 12, 0)),
    };
    const auto groups = groupByDay(tasks, berlin());
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].day, local(2026, 6, 17, 0, 0));
    EXPECT_EQ(ids(groups[0].tasks), (std::vector<std::string>{"2", "4"}));
    EXPECT_EQ(groups[1].day, local(2026, 6, 16, 0, 0));
    EXPECT_EQ(ids(groups[1].tasks), (std::vector<std::string>{"1", "3"}));
    EXPECT_EQ(groups[2].day, local(2026, 6, 10, 0, 0));
    EXPECT_EQ(ids(groups[2].tasks), (std::vector<std::string>{"5"}));
    // No tasks give no groups, not one empty group.
    EXPECT_TRUE(groupByDay({}, berlin()).empty());
}

TEST(ToviFormatGroupByDay, DaylightSavingDaysAreOneGroup) {
    // 29 March 2026 has 23 hours in Berlin, 25 October 2026 has 25.
    struct Case {
        Date first, last, dayStart;
    };
    // The expected starts are fixed epoch seconds and do not come from local(), so a mistake in
    // turning wall-clock times into instants cannot cancel itself out. Midnight is 23:00Z the day
    // before in March, still on winter time, and 22:00Z in October, still on summer time.
    const Case cases[] = {
        {local(2026, 3, 29, 0, 30), local(2026, 3, 29, 23, 30), Date{1774738800}},    // 2026-03-28T23:00Z
        {local(2026, 10, 25, 0, 10), local(2026, 10, 25, 23, 50), Date{1792879200}},  // 2026-10-24T22:00Z
    };
    for (const auto& c : cases) {
        const auto groups = groupByDay(std::vector<ToviUI::UITask>{task("1", c.first), task("2", c.last)}, berlin());
        ASSERT_EQ(groups.size(), 1u);
        EXPECT_EQ(groups[0].day, c.dayStart) << Dates::iso8601(groups[0].day);
        EXPECT_EQ(ids(groups[0].tasks), (std::vector<std::string>{"1", "2"}));
    }
    // The last minute before the spring change's midnight and the first hour after it are two days.
    const auto split = groupByDay(
        std::vector<ToviUI::UITask>{task("1", local(2026, 3, 28, 23, 59)), task("2", local(2026, 3, 29, 3, 0))},
        berlin());
    ASSERT_EQ(split.size(), 2u);
    // The newest day comes first, so the later task leads although it was given second.
    EXPECT_EQ(ids(split[0].tasks), (std::vector<std::string>{"2"}));
}

TEST(ToviFormatDayTitle, Table) {
    const Date now = local(2026, 6, 17, 15, 0);  // a Wednesday
    struct Case {
        Date day;
        Date now;
        const char* locale;
        const char* title;
    };
    // Titles follow calendar days, not elapsed hours: from 28 March 23:59 to 30 March 00:30 only
    // 23 hours and 31 minutes pass, yet the 28th is two days ago and reads "Saturday". The last
    // row shows that the weekday rule comes before the year: 31 December seen from 3 January is
    // three days ago, so it reads "Wednesday" with no year.
    const Case cases[] = {
        {local(2026, 6, 17, 0, 0), now, "en_US", "Today"},
        {local(2026, 6, 17, 14, 59), now, "de_DE", "Today"},
        {local(2026, 6, 16, 0, 0), now, "en_US", "Yesterday"},
        {local(2026, 6, 16, 23, 59), now, "de_DE", "Yesterday"},
        {local(2026, 6, 15, 9, 0), now, "en_US", "Monday"},
        {local(2026, 6, 14, 9, 0), now, "en_US", "Sunday"},
        {local(2026, 6, 11, 9, 0), now, "en_US", "Thursday"},  // six days ago
        {local(2026, 6, 14, 9, 0), now, "de_DE", "Sonntag"},
        {local(2026, 6, 10, 9, 0), now, "en_US", "June 10"},  // seven days ago
        {local(2026, 6, 10, 9, 0), now, "de_DE", "10. Juni"},
        {local(2026, 6, 18, 9, 0), now, "en_US", "June 18"},  // tomorrow
        {local(2027, 6, 18, 9, 0), now, "en_US", "June 18, 2027"},
        {local(2025, 12, 31, 23, 0), now, "en_US", "December 31, 2025"},
        {local(2025, 12, 31, 23, 0), now, "de_DE", "31. Dezember 2025"},
        // Across the spring change: the day before the 23-hour day.
        {local(2026, 3, 29, 0, 0), local(2026, 3, 30, 0, 30), "en_US", "Yesterday"},
        {local(2026, 3, 28, 23, 59), local(2026, 3, 30, 0, 30), "en_US", "Saturday"},
        {local(2026, 10, 25, 23, 59), local(2026, 10, 26, 0, 0), "en_US", "Yesterday"},
        // Just past midnight, the last minute of the day before is yesterday.
        {local(2026, 6, 16, 23, 59), local(2026, 6, 17, 0, 0), "en_US", "Yesterday"},
        {local(2026, 1, 1, 12, 0), local(2026, 1, 3, 0, 0), "en_US", "Thursday"},
        {local(2025, 12, 31, 12, 0), local(2026, 1, 3, 0, 0), "en_US", "Wednesday"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dayTitle(c.day, c.now, berlin(), c.locale), c.title) << Dates::iso8601(c.day) << " " << c.locale;
}

TEST(ToviFormatClock, ShortTimeOfTheLocale) {
    const Date at = local(2026, 6, 17, 15, 4);
    // ICU puts a narrow no-break space, U+202F, before PM; a plain space would not match.
    EXPECT_EQ(clock(at, berlin(), "en_US"), "3:04\u202FPM");
    EXPECT_EQ(clock(at, berlin(), "de_DE"), "15:04");
    // The same instant in another zone: Berlin is two hours ahead of UTC in June, so 15:04 becomes
    // 13:04.
    EXPECT_EQ(clock(at, TimeZone::utc(), "de_DE"), "13:04");
}
