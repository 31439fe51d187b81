/*
 * Checks the functions that turn schedules and live states into text, along with the window and
 * cost arithmetic under that text. Windows are given as minutes after midnight, and an end earlier
 * than the start means the next day. The current time, zone and locale are passed in where needed,
 * so results do not depend on the machine's clock or region. Most tests share one fixed Monday
 * morning as the current time.
 */
#include <gtest/gtest.h>

#include "ToviUI/Settings/ServerHoursFormat.h"

namespace ToviUI {
namespace {

namespace F = ServerHoursFormat;
using ToviPlatform::Date;
using ToviPlatform::TimeZone;

// Must stay above the shared Monday constant: globals in a file are initialised in order, and
// local() reads this zone to build that date.
const UICalendar newYork{.zone = *TimeZone::named("America/New_York")};
constexpr std::string_view english = "en_US";

Date local(int year, int month, int day, int hour, int minute = 0) {
    return ToviPlatform::Dates::fromParts({.year = year, .month = month, .day = day, .hour = hour, .minute = minute},
                                          newYork.zone);
}

// Monday, 21 December 2026.
const Date monday = local(2026, 12, 21, 8);

TEST(ServerHoursFormat, TimeUsesAnOrdinarySpaceBeforeTheDayPeriod) {
    EXPECT_EQ(F::time(local(2026, 12, 21, 17), newYork, english), "5:00 PM");
    EXPECT_EQ(F::time(local(2026, 12, 21, 17), newYork, "de_DE"), "17:00");
    // Locale data may put U+202F, a narrow no-break space, before AM or PM, which would not equal
    // the plain space expected above.
    EXPECT_EQ(F::time(local(2026, 12, 21, 9, 5), newYork, english).find("\u202F"), std::string::npos);
}

TEST(ServerHoursFormat, TheHourAloneAsEachLocaleWritesIt) {
    // The minutes are dropped, so 9:10 gives "9 AM".
    EXPECT_EQ(F::hour(local(2026, 12, 21, 9, 10), newYork, english), "9 AM");
    EXPECT_EQ(F::hour(local(2026, 12, 21, 17), newYork, english), "5 PM");
    // Only the digits are compared, because German may add a word after the hour.
    EXPECT_EQ(F::hour(local(2026, 12, 21, 17), newYork, "de_DE").substr(0, 2), "17");
    EXPECT_EQ(F::hour(local(2026, 12, 21, 17), newYork, "de_DE").find("PM"), std::string::npos);
}

TEST(ServerHoursFormat, WhenNamesTheDay) {
    struct Case {
        Date date;
        const char* text;
    };
    // The current day is Monday the 21st. Weekday names reach six days ahead, to Sunday the 27th;
    // the 28th is a Monday again, and its name could be taken for today, so the date is used. Past
    // days also get a date, even yesterday.
    const Case cases[] = {
        {local(2026, 12, 21, 9), "today at 9:00 AM"},
        {local(2026, 12, 22, 9), "tomorrow at 9:00 AM"},
        {local(2026, 12, 25, 9), "Friday at 9:00 AM"},
        {local(2026, 12, 27, 9), "Sunday at 9:00 AM"},  // six days ahead
        {local(2026, 12, 28, 9), "December 28 at 9:00 AM"},
        {local(2026, 12, 30, 9), "December 30 at 9:00 AM"},
        {local(2026, 12, 20, 9), "December 20 at 9:00 AM"},
    };
    for (const auto& c : cases) EXPECT_EQ(F::when(c.date, monday, newYork, english), c.text);
}

TEST(ServerHoursFormat, SummaryAndKindOfEveryState) {
    const Date five = local(2026, 12, 21, 17);
    struct Case {
        UIServerHoursState state;
        const char* kind;
        std::optional<std::string> text;
    };
    // "Next" takes "on" before a weekday name but not before today or tomorrow. A pause reason is
    // trimmed and gets a full stop unless it already ends in a mark such as "!", "?" or an
    // ellipsis. An empty reason changes the wording to "Skipped".
    const Case cases[] = {
        {UIServerHoursState::waiting(local(2026, 12, 21, 9)), "waiting", "Next today at 9:00 AM"},
        {UIServerHoursState::waiting(local(2026, 12, 22, 9)), "waiting", "Next tomorrow at 9:00 AM"},
        {UIServerHoursState::waiting(local(2026, 12, 25, 9)), "waiting", "Next on Friday at 9:00 AM"},
        {UIServerHoursState::acquiring(local(2026, 12, 21, 9), five), "acquiring", "Getting a GPU since 9:00 AM\u2026"},
        {UIServerHoursState::holding(five), "holding", "On until 5:00 PM"},
        {UIServerHoursState::paused("No GPU was free", five), "paused", "No GPU was free. Paused until 5:00 PM"},
        {UIServerHoursState::paused("  Stopped!  ", five), "paused", "Stopped! Paused until 5:00 PM"},
        {UIServerHoursState::paused("Wait\u2026", five), "paused", "Wait\u2026 Paused until 5:00 PM"},
        {UIServerHoursState::paused("Why?", five), "paused", "Why? Paused until 5:00 PM"},
        {UIServerHoursState::paused("   ", five), "paused", " Paused until 5:00 PM"},
        {UIServerHoursState::paused("", five), "paused", "Skipped until 5:00 PM"},
        {UIServerHoursState::off(), "off", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(F::kind(c.state), c.kind);
        EXPECT_EQ(F::summary(c.state, monday, newYork, english), c.text);
    }
}

TEST(ServerHoursFormat, WindowArithmetic) {
    struct Case {
        F::Minutes start, end, length;
        bool crosses;
        bool problem;
    };
    // An overnight window gains a day: 120 - 1320 + 1440 = 240 minutes. Equal times mean an empty
    // window, reported as a problem, and not a full 24 hours.
    const Case cases[] = {
        {540, 1020, 480, false, false},
        {1320, 120, 240, true, false},
        {600, 600, 0, false, true},
        {0, 1439, 1439, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(F::windowMinutes(c.start, c.end), c.length);
        EXPECT_EQ(F::crossesMidnight(c.start, c.end), c.crosses);
        EXPECT_EQ(F::problem(c.start, c.end).has_value(), c.problem);
    }
    EXPECT_EQ(F::problem(600, 600), "Choose different start and end times.");
    EXPECT_EQ(F::daysPerWeek(UIServerRepeat::once), 1);
    EXPECT_EQ(F::daysPerWeek(UIServerRepeat::weekdays), 5);
    EXPECT_EQ(F::daysPerWeek(UIServerRepeat::everyDay), 7);
    // 8 hours on 5 days is 40 hours, at 3.36 to 4.00 an hour: 134.40 to 160.
    const auto [low, high] = F::cost(540, 1020, UIServerRepeat::weekdays, UIServerHost::aws);
    EXPECT_DOUBLE_EQ(low, 40 * 3.36);
    EXPECT_DOUBLE_EQ(high, 160);
    // A host with one price returns it as both ends of the range. The pair is compared exactly,
    // without the tolerance used above, so even a change in the order of multiplication could
    // matter.
    EXPECT_EQ(F::cost(540, 1020, UIServerRepeat::once, UIServerHost::runpod), std::make_pair(8 * 2.69, 8 * 2.69));
}

TEST(ServerHoursFormat, CostLines) {
    // Shared by the repeating schedules only; a single run has no weekly figure and leaves this
    // clause out.
    const std::string awake = " a week while Lanternfly is open and this Mac is awake. ";
    struct Case {
        F::Minutes start, end;
        UIServerRepeat repeats;
        UIServerHost host;
        std::string text;
    };
    // Totals are rounded to whole dollars: 28 hours at 3.36 is 94.08, shown as $94, and 10.5 hours
    // at 2.69 is 28.245, shown as $28. Equal ends collapse to one amount. Hours are rounded before
    // singular or plural is chosen, so 61 minutes still reads "1 hour".
    const Case cases[] = {
        {540, 1020, UIServerRepeat::weekdays, UIServerHost::aws,
         "8 hours on weekdays is about 40 hours a week: roughly $134–$160" + awake +
             "The server costs $3.36–$4.00 an hour while it is on."},
        {540, 1020, UIServerRepeat::weekdays, UIServerHost::runpod,
         "8 hours on weekdays is about 40 hours a week: roughly $108" + awake +
             "The server costs $2.69 an hour while it is on."},
        {1320, 120, UIServerRepeat::everyDay, UIServerHost::aws,
         "4 hours every day is about 28 hours a week: roughly $94–$112" + awake +
             "The server costs $3.36–$4.00 an hour while it is on."},
        {540, 1020, UIServerRepeat::once, UIServerHost::aws,
         "8 hours once: roughly $27–$32. The server costs $3.36–$4.00 an hour while it is on."},
        {540, 630, UIServerRepeat::everyDay, UIServerHost::runpod,
         "1.5 hours every day is about 10.5 hours a week: roughly $28" + awake +
             "The server costs $2.69 an hour while it is on."},
        {540, 600, UIServerRepeat::once, UIServerHost::runpod,
         "1 hour once: roughly $3. The server costs $2.69 an hour while it is on."},
        {540, 601, UIServerRepeat::once, UIServerHost::runpod,
         "1 hour once: roughly $3. The server costs $2.69 an hour while it is on."},
    };
    for (const auto& c : cases) EXPECT_EQ(F::costLine(c.start, c.end, c.repeats, c.host), c.text);
}

TEST(ServerHoursFormat, Explanation) {
    const std::string lead =
        "Lanternfly starts the server at the start time and keeps it on until the end time. Lanternfly must be "
        "open and this Mac awake.";
    // With an empty window there is nothing to price, so the text stops after the general
    // sentences.
    EXPECT_EQ(F::explanation(600, 600, UIServerRepeat::weekdays, UIServerHost::aws), lead);
    // The midnight sentence goes between the lead and the cost, and only when the window crosses
    // midnight.
    EXPECT_EQ(F::explanation(1320, 120, UIServerRepeat::once, UIServerHost::runpod),
              lead + " Runs past midnight. " + F::costLine(1320, 120, UIServerRepeat::once, UIServerHost::runpod));
    EXPECT_EQ(F::explanation(540, 1020, UIServerRepeat::weekdays, UIServerHost::aws),
              lead + " " + F::costLine(540, 1020, UIServerRepeat::weekdays, UIServerHost::aws));
}

TEST(ServerHoursFormat, WindowWordsAndPickerDates) {
    EXPECT_EQ(F::windowWords(540, 1020, UIServerRepeat::weekdays, monday, newYork, english),
              "Weekdays, 9:00 AM to 5:00 PM");
    EXPECT_EQ(F::windowWords(1320, 120, UIServerRepeat::once, monday, newYork, english),
              "Next time only, 10:00 PM to 2:00 AM");
    EXPECT_EQ(F::windowWords(0, 90, UIServerRepeat::everyDay, monday, newYork, english),
              "Every day, 12:00 AM to 1:30 AM");
    // Keeps the day of the given date but replaces its time: 570 is 9 × 60 + 30, or 9:30. Values
    // outside a day wrap round without changing the date, so -60 becomes 23:00 on the same day and
    // 1501 becomes 61, or 1:01.
    EXPECT_EQ(F::pickerDate(570, monday, newYork), local(2026, 12, 21, 9, 30));
    EXPECT_EQ(F::pickerDate(-60, monday, newYork), local(2026, 12, 21, 23));
    EXPECT_EQ(F::pickerDate(1440 + 61, monday, newYork), local(2026, 12, 21, 1, 1));
    // Reads the clock, 13 × 60 + 7 = 787, and not the time elapsed since midnight. The two differ
    // on days when the clocks change: on the short day below, 3:00 reads as 180 although only 120
    // minutes have passed.
    EXPECT_EQ(F::minutes(local(2026, 12, 21, 13, 7), newYork), 787);
    // 2:30 does not exist on 14 March 2027 in New York: the next time that does.
    EXPECT_EQ(F::minutes(F::pickerDate(150, local(2027, 3, 14, 12), newYork), newYork), 180);
    // 1:30 happens twice on 7 November 2027: the first.
    EXPECT_EQ(F::pickerDate(90, local(2027, 11, 7, 12), newYork).secondsSince(local(2027, 11, 7, 0)), 5400);
}

TEST(ServerHoursFormat, InsideTheWindow) {
    struct Case {
        F::Minutes start, end;
        UIServerRepeat repeats;
        Date now;
        bool inside;
    };
    const auto saturday = [](int h) { return local(2026, 12, 26, h); };
    const auto mondayAt = [](int h) { return local(2026, 12, 21, h); };
    // The start is inside the window and the end is not: 9:00 counts, 17:00 does not. An overnight
    // window belongs to the day it began, so the weekday rule looks at the previous day for the
    // hours after midnight. A single run ignores the weekday, and an empty window contains
    // nothing, even when repeated daily.
    const Case cases[] = {
        {600, 600, UIServerRepeat::everyDay, mondayAt(10), false},
        {540, 1020, UIServerRepeat::weekdays, mondayAt(9), true},
        {540, 1020, UIServerRepeat::weekdays, mondayAt(17), false},
        {540, 1020, UIServerRepeat::weekdays, saturday(10), false},
        {540, 1020, UIServerRepeat::everyDay, saturday(10), true},
        {540, 1020, UIServerRepeat::once, saturday(10), true},
        {1320, 120, UIServerRepeat::weekdays, saturday(1), true},   // began on Friday
        {1320, 120, UIServerRepeat::weekdays, mondayAt(1), false},  // would have begun on Sunday
        {1320, 120, UIServerRepeat::weekdays, saturday(23), false},
        {1320, 120, UIServerRepeat::everyDay, saturday(23), true},
        {1320, 120, UIServerRepeat::weekdays, mondayAt(23), true},
        {1320, 120, UIServerRepeat::weekdays, mondayAt(2), false},
        {1320, 120, UIServerRepeat::weekdays, mondayAt(12), false},
    };
    // The rows have no names, so a failure prints the window and the time instead.
    for (const auto& c : cases)
        EXPECT_EQ(F::isInside(c.start, c.end, c.repeats, c.now, newYork), c.inside)
            << c.start << "-" << c.end << " at " << c.now.secondsSince1970;
}

}  // namespace
}  // namespace ToviUI
