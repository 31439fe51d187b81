// Server-hours windows in a time zone's calendar: a plain week in two zones
// (one with a half-hour offset), and Berlin's daylight-saving days.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "ToviKit/ServerHours/ServerHoursMath.h"
#include "ToviKit/ServerHours/tests/LocalTime.h"

namespace ToviKit {
namespace {

namespace Dates = ToviPlatform::Dates;
using ToviPlatform::Date;
using ToviPlatform::TimeZone;

using ServerHoursTesting::local;

// Renders a window on the zone's own clock, with the weekday, so an expected text shows at a
// glance which calendar day each end falls on. No window becomes "none", which lets one string
// comparison cover both outcomes.
std::string shown(const std::optional<ServerWindow>& window, const TimeZone& zone) {
    if (!window) return "none";
    return Dates::format(window->start, "EEE yyyy-MM-dd HH:mm", zone) + " – " +
           Dates::format(window->end, "EEE yyyy-MM-dd HH:mm", zone);
}

// Renders both ends in UTC. The clock-change cases need this, because a local time such as 02:30
// on the October day names two instants and could not tell them apart.
std::string utc(const std::optional<ServerWindow>& window) {
    if (!window) return "none";
    return Dates::iso8601(window->start) + " – " + Dates::iso8601(window->end);
}

// Names the function a table row calls, so rows for all three can share one table and one loop.
enum class Ask { window, current, next };

// Passes a row to the function it names. The return after the switch is reached only by a value
// outside the three enumerators.
std::optional<ServerWindow> ask(Ask what, Date at, const ServerSchedule& hours, const TimeZone& zone) {
    switch (what) {
        case Ask::window:
            return ServerHoursMath::window(at, hours, zone);
        case Ask::current:
            // Traced for 1320 to 120 at 01:00 on 3 March: the window of 2 March is tried first,
            // runs from 22:00 to 02:00 and holds the instant, so it is the answer.
            return ServerHoursMath::current(at, hours, zone);
        case Ask::next:
            // Traced for 540 to 1020 on weekdays, asked on Friday 6 March at 18:00: Friday's start
            // is past, Saturday and Sunday have no window, and Monday 9 March is returned.
            return ServerHoursMath::next(at, hours, zone);
    }
    return std::nullopt;
}

// Builds a schedule from minutes after midnight. The tables mostly use 540 (09:00), 1020 (17:00),
// 1320 (22:00) and 120 (02:00); a start larger than the end means the window runs past midnight.
ServerSchedule hours(int start, int end, ServerRepeat repeats, bool enabled = true) {
    return {.enabled = enabled, .startMinutes = start, .endMinutes = end, .repeats = repeats};
}

// One question with its expected answer. Both texts are wall-clock times without a zone, which is
// what allows the same row to run in several zones.
struct WeekCase {
    const char* name;
    ServerSchedule hours;
    Ask ask;
    const char* at;  // local time
    const char* expected;
};

// The week of Monday 2 March 2026, without clock changes in either zone.
const WeekCase weekCases[] = {
    {"weekday window", hours(540, 1020, ServerRepeat::weekdays), Ask::window, "2026-03-02 12:00",
     "Mon 2026-03-02 09:00 – Mon 2026-03-02 17:00"},
    {"any time of the day names it", hours(540, 1020, ServerRepeat::weekdays), Ask::window, "2026-03-02 23:59",
     "Mon 2026-03-02 09:00 – Mon 2026-03-02 17:00"},
    {"Saturday has none", hours(540, 1020, ServerRepeat::weekdays), Ask::window, "2026-03-07 12:00", "none"},
    {"Sunday has none", hours(540, 1020, ServerRepeat::weekdays), Ask::window, "2026-03-08 12:00", "none"},
    {"once gives Saturday one", hours(540, 1020, ServerRepeat::once), Ask::window, "2026-03-07 12:00",
     "Sat 2026-03-07 09:00 – Sat 2026-03-07 17:00"},
    {"every day gives Sunday one", hours(540, 1020, ServerRepeat::everyDay), Ask::window, "2026-03-08 12:00",
     "Sun 2026-03-08 09:00 – Sun 2026-03-08 17:00"},
    {"in force at the start", hours(540, 1020, ServerRepeat::weekdays), Ask::current, "2026-03-02 09:00",
     "Mon 2026-03-02 09:00 – Mon 2026-03-02 17:00"},
    {"in force before the end", hours(540, 1020, ServerRepeat::weekdays), Ask::current, "2026-03-02 16:59",
     "Mon 2026-03-02 09:00 – Mon 2026-03-02 17:00"},
    {"the end is outside", hours(540, 1020, ServerRepeat::weekdays), Ask::current, "2026-03-02 17:00", "none"},
    {"before the start", hours(540, 1020, ServerRepeat::weekdays), Ask::current, "2026-03-02 08:59", "none"},
    {"next after Friday evening is Monday", hours(540, 1020, ServerRepeat::weekdays), Ask::next, "2026-03-06 18:00",
     "Mon 2026-03-09 09:00 – Mon 2026-03-09 17:00"},
    {"next at the very start is tomorrow's", hours(540, 1020, ServerRepeat::weekdays), Ask::next, "2026-03-02 09:00",
     "Tue 2026-03-03 09:00 – Tue 2026-03-03 17:00"},
    {"next in the morning is today's", hours(540, 1020, ServerRepeat::weekdays), Ask::next, "2026-03-02 08:59",
     "Mon 2026-03-02 09:00 – Mon 2026-03-02 17:00"},
    {"past midnight", hours(1320, 120, ServerRepeat::everyDay), Ask::window, "2026-03-02 00:30",
     "Mon 2026-03-02 22:00 – Tue 2026-03-03 02:00"},
    {"yesterday's window in force", hours(1320, 120, ServerRepeat::everyDay), Ask::current, "2026-03-03 01:00",
     "Mon 2026-03-02 22:00 – Tue 2026-03-03 02:00"},
    {"yesterday's window has ended", hours(1320, 120, ServerRepeat::everyDay), Ask::current, "2026-03-03 02:00",
     "none"},
    {"next skips the one in progress", hours(1320, 120, ServerRepeat::everyDay), Ask::next, "2026-03-03 01:00",
     "Tue 2026-03-03 22:00 – Wed 2026-03-04 02:00"},
    {"Friday's runs into Saturday", hours(1320, 120, ServerRepeat::weekdays), Ask::window, "2026-03-06 12:00",
     "Fri 2026-03-06 22:00 – Sat 2026-03-07 02:00"},
    {"in force early Saturday", hours(1320, 120, ServerRepeat::weekdays), Ask::current, "2026-03-07 01:00",
     "Fri 2026-03-06 22:00 – Sat 2026-03-07 02:00"},
    {"none early Monday after a free Sunday", hours(1320, 120, ServerRepeat::weekdays), Ask::current,
     "2026-03-09 01:00", "none"},
    {"start equal to end", hours(600, 600, ServerRepeat::everyDay), Ask::window, "2026-03-02 12:00", "none"},
    {"start equal to end, nothing in force", hours(600, 600, ServerRepeat::everyDay), Ask::current, "2026-03-02 10:00",
     "none"},
    {"start equal to end, nothing next", hours(600, 600, ServerRepeat::everyDay), Ask::next, "2026-03-02 10:00",
     "none"},
    {"midnight to midnight", hours(0, 0, ServerRepeat::everyDay), Ask::window, "2026-03-02 12:00", "none"},
    {"the whole day but a minute", hours(0, 1439, ServerRepeat::everyDay), Ask::window, "2026-03-02 12:00",
     "Mon 2026-03-02 00:00 – Mon 2026-03-02 23:59"},
    {"off: still a day's window", hours(540, 1020, ServerRepeat::weekdays, false), Ask::window, "2026-03-02 12:00",
     "Mon 2026-03-02 09:00 – Mon 2026-03-02 17:00"},
    {"off: nothing in force", hours(540, 1020, ServerRepeat::weekdays, false), Ask::current, "2026-03-02 12:00",
     "none"},
    {"off: nothing next", hours(540, 1020, ServerRepeat::weekdays, false), Ask::next, "2026-03-02 08:00", "none"},
    {"a time of day no day has", hours(540, 1440, ServerRepeat::everyDay), Ask::window, "2026-03-02 12:00", "none"},
};

// The parameter is a time zone name, looked up inside the test.
class ServerHoursWeek : public testing::TestWithParam<const char*> {};

// Each row is read, asked and rendered in the same zone, so its expected text holds in both zones
// even though the instants behind it differ. This works only for days without a clock change in
// either zone.
TEST_P(ServerHoursWeek, WindowsOfAPlainWeek) {
    const TimeZone zone = *TimeZone::named(GetParam());
    // The row's name is added to a failure, since the loop would otherwise not show which row
    // broke. EXPECT lets the remaining rows run.
    for (const auto& c : weekCases)
        EXPECT_EQ(shown(ask(c.ask, local(c.at, zone), c.hours, zone), zone), c.expected) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Zones, ServerHoursWeek, testing::Values("Europe/Berlin", "Asia/Kolkata"));

// The same wall-clock schedule has to give different instants in different zones. Comparing in UTC
// shows this, where a local rendering would look alike for both.
TEST(ServerHoursZones, TimesOfDayAreTheZonesOwn) {
    const auto berlin = *TimeZone::named("Europe/Berlin");
    const auto kolkata = *TimeZone::named("Asia/Kolkata");
    const auto day = hours(540, 1020, ServerRepeat::weekdays);
    // Kolkata is five and a half hours ahead of UTC, so 09:00 becomes 03:30 and 17:00 becomes
    // 11:30. An offset rounded to whole hours would fail here.
    EXPECT_EQ(utc(ServerHoursMath::window(local("2026-03-02 12:00", kolkata), day, kolkata)),
              "2026-03-02T03:30:00Z – 2026-03-02T11:30:00Z");
    // Berlin is one hour ahead of UTC in early March, so 09:00 becomes 08:00 and 17:00 becomes
    // 16:00.
    EXPECT_EQ(utc(ServerHoursMath::window(local("2026-03-02 12:00", berlin), day, berlin)),
              "2026-03-02T08:00:00Z – 2026-03-02T16:00:00Z");
    // Berlin's night of the clock change is a plain night in Kolkata.
    EXPECT_EQ(utc(ServerHoursMath::window(local("2026-03-29 12:00", kolkata), hours(150, 300, ServerRepeat::everyDay),
                                          kolkata)),
              "2026-03-28T21:00:00Z – 2026-03-28T23:30:00Z");
    // 00:30 in Kolkata is still Sunday in UTC: the day is the zone's.
    EXPECT_EQ(shown(ServerHoursMath::window(local("2026-03-02 00:30", kolkata), day, kolkata), kolkata),
              "Mon 2026-03-02 09:00 – Mon 2026-03-02 17:00");
}

// Like the weekly rows, but the question is in Berlin time and the answer in UTC, so that a shift
// of the offset shows in the expected text.
struct ClockChangeCase {
    const char* name;
    ServerSchedule hours;
    Ask ask;
    const char* at;        // local time in Berlin
    const char* expected;  // in UTC
};

// Berlin moves from 02:00 to 03:00 on Sunday 29 March 2026 and repeats
// 02:00–03:00 on Sunday 25 October 2026.
TEST(ServerHoursClockChanges, BerlinDaylightSavingDays) {
    const auto berlin = *TimeZone::named("Europe/Berlin");
    // In March, 150 minutes is 02:30, which the clock skips; the start becomes 03:00 summer time,
    // 01:00 UTC, and the window to 05:00 lasts two hours. In October the first 02:30 is still
    // summer time, 00:30 UTC, while 05:00 is winter time, 04:00 UTC, so the same schedule lasts
    // three and a half hours.
    const ClockChangeCase cases[] = {
        {"a start in the gap moves to its end", hours(150, 300, ServerRepeat::everyDay), Ask::window,
         "2026-03-29 12:00", "2026-03-29T01:00:00Z – 2026-03-29T03:00:00Z"},
        {"a repeated start is the first", hours(150, 300, ServerRepeat::everyDay), Ask::window, "2026-10-25 12:00",
         "2026-10-25T00:30:00Z – 2026-10-25T04:00:00Z"},
        {"the day before the change", hours(540, 1020, ServerRepeat::everyDay), Ask::window, "2026-03-28 12:00",
         "2026-03-28T08:00:00Z – 2026-03-28T16:00:00Z"},
        {"the day of the change", hours(540, 1020, ServerRepeat::everyDay), Ask::window, "2026-03-29 12:00",
         "2026-03-29T07:00:00Z – 2026-03-29T15:00:00Z"},
        {"next across the change", hours(540, 1020, ServerRepeat::everyDay), Ask::next, "2026-03-28 18:00",
         "2026-03-29T07:00:00Z – 2026-03-29T15:00:00Z"},
        {"weekdays skip the weekend of the change", hours(540, 1020, ServerRepeat::weekdays), Ask::next,
         "2026-03-27 18:00", "2026-03-30T07:00:00Z – 2026-03-30T15:00:00Z"},
        {"an end in the gap moves to its end", hours(1320, 120, ServerRepeat::everyDay), Ask::window,
         "2026-03-28 12:00", "2026-03-28T21:00:00Z – 2026-03-29T01:00:00Z"},
        {"in force in the night of the change", hours(1320, 120, ServerRepeat::everyDay), Ask::current,
         "2026-03-29 01:30", "2026-03-28T21:00:00Z – 2026-03-29T01:00:00Z"},
        {"from Friday night the next start is Monday's", hours(1320, 120, ServerRepeat::weekdays), Ask::next,
         "2026-03-27 23:00", "2026-03-30T20:00:00Z – 2026-03-31T00:00:00Z"},
        {"in force in the night clocks go back", hours(1320, 180, ServerRepeat::everyDay), Ask::current,
         "2026-10-25 01:30", "2026-10-24T20:00:00Z – 2026-10-25T02:00:00Z"},
    };
    // The last row shows both offsets in one window: 22:00 on 24 October is summer time, 20:00
    // UTC, and 03:00 the next day is winter time, 02:00 UTC. The clock shows five hours, but the
    // window lasts six.
    for (const auto& c : cases) EXPECT_EQ(utc(ask(c.ask, local(c.at, berlin), c.hours, berlin)), c.expected) << c.name;
}

// The start belongs to the window and the end does not, so two windows that touch would not both
// hold the instant they share.
TEST(ServerWindow, TheEndIsOutside) {
    const ServerWindow window{.start = Date{100}, .end = Date{200}};
    EXPECT_TRUE(window.contains(Date{100}));
    // A fraction just below the end is still inside, so the comparison is not made in whole
    // seconds.
    EXPECT_TRUE(window.contains(Date{199.999}));
    EXPECT_FALSE(window.contains(Date{200}));
    EXPECT_FALSE(window.contains(Date{99.999}));
}

}  // namespace
}  // namespace ToviKit
