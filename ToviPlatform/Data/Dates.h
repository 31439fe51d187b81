#pragma once
// Dates, time zones and calendar arithmetic (ICU). A Date is an instant:
// seconds since 1970-01-01T00:00:00Z, fractional.
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ToviPlatform {

struct Date {
    double secondsSince1970 = 0;
    auto operator<=>(const Date&) const = default;
    Date addingSeconds(double s) const { return Date{secondsSince1970 + s}; }
    [[nodiscard]] double secondsSince(Date other) const { return secondsSince1970 - other.secondsSince1970; }
};

// The system's wall clock, now. Code that needs the date takes a
// ToviCore::WallClock; this is what the real one reads.
Date systemNow();

class TimeZone {
public:
    // An Olson identifier ("Europe/Berlin") or "UTC"/"GMT"; unknown names
    // give nothing.
    [[nodiscard]] static std::optional<TimeZone> named(std::string_view identifier);
    static TimeZone utc();
    // The zone in force: the one set for testing, else the system's.
    static TimeZone current();
    // Replaces the current zone process-wide (tests); nullopt restores the system's.
    static void setCurrentForTesting(std::optional<std::string> identifier);

    const std::string& identifier() const { return identifier_; }
    // Offset from UTC in seconds at that instant (daylight saving included).
    [[nodiscard]] int offsetSeconds(Date at) const;
    bool operator==(const TimeZone&) const = default;

private:
    explicit TimeZone(std::string identifier) : identifier_(std::move(identifier)) {}
    std::string identifier_;
};

namespace Dates {

// "2026-01-02T03:04:05Z": UTC, whole seconds (the fraction dropped). Years
// run 0000–9999: a later or earlier date is written as the last or first
// second of them, and not-a-number as 1970-01-01T00:00:00Z.
[[nodiscard]] std::string iso8601(Date date);
// Strict internet date-time: "YYYY-MM-DDTHH:MM:SS" then "Z" or "±HH:MM",
// optionally with fractional seconds when allowFraction is set.
[[nodiscard]] std::optional<Date> parseISO8601(std::string_view text, bool allowFraction = false);

// An HTTP-date, UTC, whole seconds: "Sun, 06 Nov 1994 08:49:37 GMT", or one of
// the obsolete forms "Sunday, 06-Nov-94 08:49:37 GMT" (a two-digit year from
// 70 is 19xx, below it 20xx) and "Sun Nov  6 08:49:37 1994". Names are case
// sensitive; anything else, or a day the month does not have, gives nothing.
[[nodiscard]] std::optional<Date> parseHTTPDate(std::string_view text);

// ICU date patterns ("yyyy-MM-dd 'at' HH.mm.ss", "EEEE d MMMM yyyy, HH:mm").
[[nodiscard]] std::string format(Date date, std::string_view pattern, const TimeZone& zone = TimeZone::current(),
                                 std::string_view locale = "en_US_POSIX");
// ICU skeletons ("jmm", "MMMd") resolved to the locale's best pattern.
[[nodiscard]] std::string formatSkeleton(Date date, std::string_view skeleton,
                                         const TimeZone& zone = TimeZone::current(), std::string_view locale = "en_US");

struct DateParts {
    int year = 1970, month = 1, day = 1;
    int hour = 0, minute = 0, second = 0;
    double fraction = 0;
    int weekday = 5;  // 1 = Sunday … 7 = Saturday (Gregorian)
    bool operator==(const DateParts&) const = default;
};
DateParts parts(Date date, const TimeZone& zone = TimeZone::current());
// The instant of those wall-clock parts (weekday ignored). A time that does
// not exist (skipped by daylight saving) gives the next existing time; an
// ambiguous one gives the earlier instant.
Date fromParts(const DateParts& parts, const TimeZone& zone = TimeZone::current());

Date startOfDay(Date date, const TimeZone& zone = TimeZone::current());
// Same wall-clock time n days later (n may be negative), across daylight
// saving changes; a wall time that does not exist that day moves forward.
Date addingDays(Date date, int days, const TimeZone& zone = TimeZone::current());
[[nodiscard]] bool isSameDay(Date a, Date b, const TimeZone& zone = TimeZone::current());
// Calendar days from the day of `from` to the day of `to` (negative when
// `to` is earlier), whatever the times of day and daylight saving between.
[[nodiscard]] std::int64_t daysBetween(Date from, Date to, const TimeZone& zone = TimeZone::current());

}  // namespace Dates
}  // namespace ToviPlatform
