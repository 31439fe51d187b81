/*
 * Converts between instants, held as seconds since 1970, and calendar fields or text in a given
 * time zone. ICU supplies zone rules, calendars and localized patterns, while the fixed ISO and
 * HTTP forms are read and written with plain integer day arithmetic that needs no locale.
 * Day-based operations split an instant into parts, change the civil date and join the parts
 * again, so they follow the wall clock of the zone and not a fixed 86400 seconds. The zone
 * override and the skeleton patterns are shared between threads under locks; calendars are kept
 * per thread and copied for each use.
 */
#include "ToviPlatform/Data/Dates.h"

#include <unicode/calendar.h>
#include <unicode/dtptngen.h>
#include <unicode/gregocal.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <ctime>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace ToviPlatform {

namespace {

// Guards zoneOverride, which TimeZone::current may read on one thread while a test sets it on
// another.
std::mutex zoneMutex;
std::optional<std::string> zoneOverride;

icu::UnicodeString unicode(std::string_view s) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
}

std::string utf8(const icu::UnicodeString& s) {
    std::string out;
    s.toUTF8String(out);
    return out;
}

std::unique_ptr<icu::TimeZone> icuZone(std::string_view identifier) {
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(unicode(identifier)));
    // ICU answers an identifier it does not know with its special unknown zone and not with null,
    // so both have to be checked for.
    if (!zone || *zone == icu::TimeZone::getUnknown()) return nullptr;
    return zone;
}

// Falls back to GMT for an identifier ICU does not know, so callers use the result without a null
// check. The GMT object belongs to ICU, hence the clone: the caller must own what it gets.
std::unique_ptr<icu::TimeZone> icuZone(const TimeZone& zone) {
    auto z = icuZone(zone.identifier());
    if (!z) z.reset(icu::TimeZone::getGMT()->clone());
    return z;
}

// The kept answers below are never destroyed: detached jobs may still read
// dates while the process exits.
const std::string& systemZoneIdentifier() {
    // Worked out once, on first use; a change of the host's zone while the process runs is not
    // picked up.
    static const std::string* id = new std::string([] {
        std::unique_ptr<icu::TimeZone> host(icu::TimeZone::detectHostTimeZone());
        if (!host || *host == icu::TimeZone::getUnknown()) return std::string("UTC");
        icu::UnicodeString name;
        host->getID(name);
        return utf8(name);
    }());
    return *id;
}

// Proleptic Gregorian day counts (days since 1970-01-01).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Years are counted from 1 March, so January and February belong to the year before and a leap
    // day comes last, where it shifts no other month.
    y -= m <= 2;
    // Rounds down for negative years too, so that yoe stays within 0..399: year -1 falls in era -1
    // as year 399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // The fraction 153/5 yields the days before each month counted from March: 0, 31, 61, 92 and
    // so on. For January, month 10, it gives 306.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era of 400 years has 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01.
    // For 1970-01-01 the year is 1969, era 4 and yoe 369, so doe is 135080 and 584388 + 135080 -
    // 719468 is 0.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// The inverse of daysFromCivil, by the same March-based years. Day -1 gives era 4, yoe 369 and doy
// 305, which is 1969-12-31.
void civilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days before dividing by 365. The last term matters on the final day of an
    // era alone: doe 146096 gives 145999 / 365 = 399, where without it the result would be 400.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2);
}

// Century years are leap only when divisible by 400: 2000 is, 1900 is not.
bool isLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// m must be 1..12, as it indexes the table; the parsers make sure of that before they call.
int daysInMonth(int y, int m) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : days[m - 1];
}

std::unique_ptr<icu::Calendar> makeCalendar(const TimeZone& zone) {
    UErrorCode status = U_ZERO_ERROR;
    // The calendar takes ownership of the zone, hence release().
    auto cal = std::make_unique<icu::GregorianCalendar>(icuZone(zone).release(), icu::Locale("en_US_POSIX"), status);
    if (U_FAILURE(status)) return nullptr;
    // Moves the switch from the Julian calendar back to the earliest date ICU holds, so the fields
    // agree with daysFromCivil for dates before 1582 as well.
    cal->setGregorianChange(-8.64e15, status);  // proleptic Gregorian throughout
    // A wall time that a clock change skips moves to the first valid one: 02:30 in a gap from
    // 02:00 to 03:00 becomes 03:00. A time that occurs twice means its first occurrence.
    cal->setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
    cal->setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
    return cal;
}

// A copy of this thread's calendar of the zone: making one reads the zone's
// rules, about ten times the cost of copying it.
std::unique_ptr<icu::Calendar> calendar(const TimeZone& zone) {
    // One map per thread, so no lock is needed. Callers get a clone because they set times and
    // fields on it, which must not reach the kept calendar. A failed creation leaves a null entry
    // and is tried again on the next call.
    thread_local std::unordered_map<std::string, std::unique_ptr<icu::Calendar>> made;
    auto& kept = made[zone.identifier()];
    if (!kept) kept = makeCalendar(zone);
    if (!kept) return nullptr;
    return std::unique_ptr<icu::Calendar>(kept->clone());
}

std::string formatWith(Date date, const icu::UnicodeString& pattern, const TimeZone& zone, std::string_view locale) {
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat formatter(pattern, icu::Locale(std::string(locale).c_str()), status);
    if (U_FAILURE(status)) return {};
    formatter.adoptTimeZone(icuZone(zone).release());
    icu::UnicodeString out;
    // ICU counts in milliseconds. Rounding down keeps the order before 1970 too: -0.0005 seconds
    // becomes -1 ms, in the second before the epoch, and not 0.
    formatter.format(std::floor(date.secondsSince1970 * 1000.0), out);
    return utf8(out);
}

}  // namespace

Date systemNow() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return Date{static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9};
}

// Checks the identifier with ICU, but keeps the text as the caller wrote it.
std::optional<TimeZone> TimeZone::named(std::string_view identifier) {
    if (identifier.empty() || !icuZone(identifier)) return std::nullopt;
    return TimeZone(std::string(identifier));
}

TimeZone TimeZone::utc() { return TimeZone("UTC"); }

TimeZone TimeZone::current() {
    {
        std::lock_guard<std::mutex> lock(zoneMutex);
        // Copied while the lock is held, since a setter may replace the string right after. The
        // host's zone is looked up outside the lock, as it never changes once found.
        if (zoneOverride) return TimeZone(*zoneOverride);
    }
    return TimeZone(systemZoneIdentifier());
}

// An empty optional removes the override and brings back the host's zone.
void TimeZone::setCurrentForTesting(std::optional<std::string> identifier) {
    std::lock_guard<std::mutex> lock(zoneMutex);
    zoneOverride = std::move(identifier);
}

int TimeZone::offsetSeconds(Date at) const {
    auto zone = icuZone(*this);
    UErrorCode status = U_ZERO_ERROR;
    int32_t raw = 0, dst = 0;
    // The false says that the time given is UTC and not local wall time. ICU reports the standard
    // offset and the daylight saving part separately in milliseconds: 3600000 + 3600000 gives 7200
    // seconds.
    zone->getOffset(at.secondsSince1970 * 1000.0, false, raw, dst, status);
    if (U_FAILURE(status)) return 0;
    return (raw + dst) / 1000;
}

namespace Dates {

std::string iso8601(Date date) {
    // Four-digit years only, so that the text always reads back; a date
    // beyond them (or not a number) is written as the nearest one it holds.
    constexpr double kFirst = -62167219200;  // 0000-01-01T00:00:00Z
    constexpr double kLast = 253402300799;   // 9999-12-31T23:59:59Z
    // NaN has to be replaced before the clamp, which would pass it through, and converting it to
    // an integer is undefined.
    const double seconds = std::isnan(date.secondsSince1970) ? 0 : std::clamp(date.secondsSince1970, kFirst, kLast);
    auto total = static_cast<std::int64_t>(std::floor(seconds));
    // Integer division rounds toward zero, so negative totals are rounded down by hand, which
    // keeps secs within 0..86399. A total of -1 gives day -1 and 86399 seconds:
    // 1969-12-31T23:59:59Z.
    std::int64_t days = total >= 0 ? total / 86400 : -((-total + 86399) / 86400);
    std::int64_t secs = total - days * 86400;
    std::int64_t y;
    unsigned m, d;
    civilFromDays(days, y, m, d);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04lld-%02u-%02uT%02d:%02d:%02dZ", static_cast<long long>(y), m, d,
                  static_cast<int>(secs / 3600), static_cast<int>(secs / 60 % 60), static_cast<int>(secs % 60));
    return buf;
}

std::optional<Date> parseISO8601(std::string_view text, bool allowFraction) {
    std::size_t pos = 0;
    // Reads exactly count digits, and moves pos only on success. Signs and spaces are refused
    // because just '0' to '9' pass.
    auto digits = [&](std::size_t count, int& out) {
        if (pos + count > text.size()) return false;
        out = 0;
        for (std::size_t i = 0; i < count; ++i) {
            char c = text[pos + i];
            if (c < '0' || c > '9') return false;
            out = out * 10 + (c - '0');
        }
        pos += count;
        return true;
    };
    auto literal = [&](char c) {
        if (pos >= text.size() || text[pos] != c) return false;
        ++pos;
        return true;
    };
    int year, month, day, hour, minute, second;
    if (!digits(4, year) || !literal('-') || !digits(2, month) || !literal('-') || !digits(2, day) || !literal('T') ||
        !digits(2, hour) || !literal(':') || !digits(2, minute) || !literal(':') || !digits(2, second))
        return std::nullopt;
    // The order matters: daysInMonth may be called only once the month is known to be 1..12. A
    // leap second, 60, is refused here, though parseHTTPDate takes it.
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    double fraction = 0;
    if (pos < text.size() && text[pos] == '.') {
        if (!allowFraction) return std::nullopt;
        ++pos;
        // Each digit weighs a tenth of the one before, so ".25" adds 0.2 and 0.05. Any number of
        // digits is taken, but a bare '.' is refused below.
        double scale = 0.1;
        std::size_t start = pos;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            fraction += (text[pos] - '0') * scale;
            scale /= 10;
            ++pos;
        }
        if (pos == start) return std::nullopt;
    }
    int offset = 0;
    // For 'Z' there is nothing more to do: literal has consumed it and the offset stays 0. Text
    // without any zone is refused, since its instant would be unknown.
    if (literal('Z')) {
    } else if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        int sign = text[pos] == '-' ? -1 : 1;
        ++pos;
        int oh, om;
        if (!digits(2, oh) || !literal(':') || !digits(2, om) || oh > 23 || om > 59) return std::nullopt;
        offset = sign * (oh * 3600 + om * 60);
    } else {
        return std::nullopt;
    }
    // Anything after the zone, even a space, makes the whole text invalid.
    if (pos != text.size()) return std::nullopt;
    std::int64_t days = daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
    // The offset is subtracted because local time runs ahead of UTC east of Greenwich:
    // 2024-01-01T00:00:00+02:00 is 2023-12-31T22:00:00Z.
    double seconds = static_cast<double>(days * 86400 + hour * 3600 + minute * 60 + second - offset);
    return Date{seconds + fraction};
}

// Takes the three date forms of HTTP, told apart by the weekday and what follows it. The lambdas
// share pos and advance it on a match, so the && chains below read strictly from left to right; a
// chain that breaks off leaves read false, and the fields filled so far are not used.
std::optional<Date> parseHTTPDate(std::string_view text) {
    static constexpr std::string_view kDays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static constexpr std::string_view kLongDays[] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                                     "Friday", "Saturday", "Sunday"};
    static constexpr std::string_view kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::size_t pos = 0;
    auto literal = [&](std::string_view word) {
        if (text.substr(pos, word.size()) != word) return false;
        pos += word.size();
        return true;
    };
    auto digits = [&](std::size_t count, int& out) {
        if (pos + count > text.size()) return false;
        out = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const char c = text[pos + i];
            if (c < '0' || c > '9') return false;
            out = out * 10 + (c - '0');
        }
        pos += count;
        return true;
    };
    auto oneOf = [&](const auto& names) {
        for (std::size_t i = 0; i < std::size(names); ++i)
            if (literal(names[i])) return true;
        return false;
    };
    int month = 0;
    auto monthName = [&] {
        for (std::size_t i = 0; i < std::size(kMonths); ++i)
            if (literal(kMonths[i])) {
                month = static_cast<int>(i) + 1;
                return true;
            }
        return false;
    };
    int year = 0, day = 0, hour = 0, minute = 0, second = 0;
    auto timeOfDay = [&] {
        return digits(2, hour) && literal(":") && digits(2, minute) && literal(":") && digits(2, second);
    };
    bool read = false;
    // Long names must be tried first: "Sunday" also begins with "Sun", and the short match would
    // leave "day" unread.
    if (oneOf(kLongDays)) {
        // Sunday, 06-Nov-94 08:49:37 GMT
        read = literal(", ") && digits(2, day) && literal("-") && monthName() && literal("-") && digits(2, year) &&
               literal(" ") && timeOfDay() && literal(" GMT");
        // Two-digit years from 70 up belong to the 1900s and the rest to the 2000s: 94 is 1994, 69
        // is 2069.
        year += year >= 70 ? 1900 : 2000;
    } else if (oneOf(kDays)) {
        if (literal(", ")) {
            // Sun, 06 Nov 1994 08:49:37 GMT
            read = digits(2, day) && literal(" ") && monthName() && literal(" ") && digits(4, year) && literal(" ") &&
                   timeOfDay() && literal(" GMT");
        } else {
            // Sun Nov  6 08:49:37 1994
            read = literal(" ") && monthName() && literal(" ") && (literal(" ") ? digits(1, day) : digits(2, day)) &&
                   literal(" ") && timeOfDay() && literal(" ") && digits(4, year);
        }
    }
    if (!read || pos != text.size()) return std::nullopt;
    // Second 60 is allowed for leap seconds and counts as the first second of the next minute. The
    // month is valid by now, since read is true only after monthName has matched.
    if (day < 1 || day > daysInMonth(year, month) || hour > 23 || minute > 59 || second > 60) return std::nullopt;
    const std::int64_t days = daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
    return Date{static_cast<double>(days * 86400 + hour * 3600 + minute * 60 + second)};
}

std::string format(Date date, std::string_view pattern, const TimeZone& zone, std::string_view locale) {
    return formatWith(date, unicode(pattern), zone, locale);
}

std::string formatSkeleton(Date date, std::string_view skeleton, const TimeZone& zone, std::string_view locale) {
    // Resolving a skeleton loads the locale's data; the answers are kept.
    static std::mutex& cacheMutex = *new std::mutex;
    static auto& patterns = *new std::map<std::pair<std::string, std::string>, icu::UnicodeString>;
    // The same skeleton resolves to different patterns in different locales, so both form the key.
    std::pair<std::string, std::string> key{std::string(locale), std::string(skeleton)};
    icu::UnicodeString pattern;
    {
        std::lock_guard<std::mutex> lock(cacheMutex);
        auto it = patterns.find(key);
        if (it != patterns.end()) pattern = it->second;
    }
    // The lock is not held while ICU works, so two threads may resolve the same key at once;
    // emplace then keeps the entry that came first. Failures return empty text and are not stored,
    // so a later call tries again.
    if (pattern.isEmpty()) {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::DateTimePatternGenerator> generator(
            icu::DateTimePatternGenerator::createInstance(icu::Locale(key.first.c_str()), status));
        if (U_FAILURE(status) || !generator) return {};
        pattern = generator->getBestPattern(unicode(skeleton), status);
        if (U_FAILURE(status)) return {};
        std::lock_guard<std::mutex> lock(cacheMutex);
        patterns.emplace(std::move(key), pattern);
    }
    return formatWith(date, pattern, zone, locale);
}

DateParts parts(Date date, const TimeZone& zone) {
    DateParts out;
    auto cal = calendar(zone);
    if (!cal) return out;
    // Rounding down keeps the fraction from 0 up to 1 before 1970 as well: -0.25 splits into
    // second -1 and fraction 0.75.
    double whole = std::floor(date.secondsSince1970);
    UErrorCode status = U_ZERO_ERROR;
    cal->setTime(whole * 1000.0, status);
    // The extended year runs on through zero without eras, as daysFromCivil expects: year 0 is 1
    // BC.
    out.year = cal->get(UCAL_EXTENDED_YEAR, status);
    // ICU numbers months from 0, DateParts from 1; fromParts undoes the shift. Weekdays are passed
    // on as ICU counts them, with Sunday as 1.
    out.month = cal->get(UCAL_MONTH, status) + 1;
    out.day = cal->get(UCAL_DATE, status);
    out.hour = cal->get(UCAL_HOUR_OF_DAY, status);
    out.minute = cal->get(UCAL_MINUTE, status);
    out.second = cal->get(UCAL_SECOND, status);
    out.weekday = cal->get(UCAL_DAY_OF_WEEK, status);
    out.fraction = date.secondsSince1970 - whole;
    return out;
}

// Joins parts back into an instant. The weekday is ignored, since the date determines it, and the
// result is a default Date if ICU fails.
Date fromParts(const DateParts& p, const TimeZone& zone) {
    auto cal = calendar(zone);
    if (!cal) return Date{};
    // Without this, fields left from the copied calendar's own time could mix with the ones set
    // here.
    cal->clear();
    cal->set(UCAL_EXTENDED_YEAR, p.year);
    cal->set(UCAL_MONTH, p.month - 1);
    cal->set(UCAL_DATE, p.day);
    cal->set(UCAL_HOUR_OF_DAY, p.hour);
    cal->set(UCAL_MINUTE, p.minute);
    cal->set(UCAL_SECOND, p.second);
    cal->set(UCAL_MILLISECOND, 0);
    UErrorCode status = U_ZERO_ERROR;
    UDate millis = cal->getTime(status);
    if (U_FAILURE(status)) return Date{};
    // The fraction goes around the calendar, which holds whole milliseconds only, and is added
    // back at full precision.
    return Date{millis / 1000.0 + p.fraction};
}

// Where a clock change skips midnight, fromParts moves on to the first valid time, so the day may
// start at 01:00.
Date startOfDay(Date date, const TimeZone& zone) {
    DateParts p = parts(date, zone);
    p.hour = p.minute = p.second = 0;
    p.fraction = 0;
    return fromParts(p, zone);
}

// Keeps the wall-clock time and moves the date, so a step over a clock change may last 23 or 25
// hours. Going through day numbers handles month ends and negative counts: 31 January plus 1 is 1
// February.
Date addingDays(Date date, int days, const TimeZone& zone) {
    DateParts p = parts(date, zone);
    std::int64_t y;
    unsigned m, d;
    civilFromDays(daysFromCivil(p.year, static_cast<unsigned>(p.month), static_cast<unsigned>(p.day)) + days, y, m, d);
    p.year = static_cast<int>(y);
    p.month = static_cast<int>(m);
    p.day = static_cast<int>(d);
    return fromParts(p, zone);
}

// The zone decides: 23:30 and 00:30 UTC are different days in UTC but the same day one hour
// further east.
bool isSameDay(Date a, Date b, const TimeZone& zone) {
    DateParts pa = parts(a, zone), pb = parts(b, zone);
    return pa.year == pb.year && pa.month == pb.month && pa.day == pb.day;
}

// Counts calendar days and not spans of 24 hours: from 23:59 to 00:01 the next day is 1. The
// result is negative when `to` falls on an earlier day than `from`.
std::int64_t daysBetween(Date from, Date to, const TimeZone& zone) {
    const DateParts a = parts(from, zone), b = parts(to, zone);
    return daysFromCivil(b.year, static_cast<unsigned>(b.month), static_cast<unsigned>(b.day)) -
           daysFromCivil(a.year, static_cast<unsigned>(a.month), static_cast<unsigned>(a.day));
}

}  // namespace Dates
}  // namespace ToviPlatform
