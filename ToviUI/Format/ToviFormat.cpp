/*
 * Turns start times, durations and token counts into the strings and day groups that the task
 * views show. Calendar questions go to Dates with the caller's zone, digit grouping goes to ICU,
 * and durations are put together here with snprintf. timingFooter sits on top: it joins the texts
 * of duration and groupedCount. Nothing is kept between calls, so the order of calls does not
 * matter.
 */
#include "ToviUI/Format/ToviFormat.h"

#include "ToviPlatform/Text/AssistantName.h"

#include <unicode/locid.h>
#include <unicode/numberformatter.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <cstdio>
#include <string>
#include <vector>

#include "ToviPlatform/Text/Text.h"

namespace ToviUI::ToviFormat {

using ToviPlatform::Date;
using ToviPlatform::TimeZone;
namespace Dates = ToviPlatform::Dates;

namespace {

// Prints without a decimal point or exponent. Callers pass values that are already whole, so the
// format's own rounding changes nothing.
std::string wholeNumber(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.0f", value);
    return buffer;
}

}  // namespace

std::vector<DayGroup> groupByDay(const std::vector<UITask>& tasks, const TimeZone& zone) {
    std::vector<Date> days;
    std::map<Date, std::vector<UITask>> buckets;
    for (const UITask& task : tasks) {
        const Date day = Dates::startOfDay(task.started, zone);
        // try_emplace adds an empty bucket only for the first task of a day, so `days` holds no
        // duplicates.
        auto [it, isNew] = buckets.try_emplace(day);
        if (isNew) days.push_back(day);
        it->second.push_back(task);
    }
    std::stable_sort(days.begin(), days.end(), [](Date a, Date b) { return a > b; });
    std::vector<DayGroup> groups;
    groups.reserve(days.size());
    // Days are unique, so no bucket is moved from twice.
    for (const Date day : days) groups.push_back({.day = day, .tasks = std::move(buckets[day])});
    return groups;
}

std::string dayTitle(Date day, Date now, const TimeZone& zone, std::string_view locale) {
    if (Dates::isSameDay(day, now, zone)) return "Today";
    if (Dates::isSameDay(day, Dates::addingDays(now, -1, zone), zone)) return "Yesterday";
    // Counts from 1 to 6 give a weekday name; at 7 the name would be the same as today's. A future
    // day gives a negative count and falls through to the date.
    const std::int64_t daysAgo = Dates::daysBetween(day, now, zone);
    if (daysAgo >= 1 && daysAgo <= 6) return Dates::formatSkeleton(day, "EEEE", zone, locale);
    const bool sameYear = Dates::parts(day, zone).year == Dates::parts(now, zone).year;
    return Dates::formatSkeleton(day, sameYear ? "dMMMM" : "dMMMMyyyy", zone, locale);
}

std::string clock(Date date, const TimeZone& zone, std::string_view locale) {
    // In an ICU skeleton "j" stands for the hour in the locale's preferred 12 or 24 hour cycle.
    return Dates::formatSkeleton(date, "jmm", zone, locale);
}

std::string duration(double ms) {
    if (!std::isfinite(ms) || ms < 0) return "\u2013";
    const double rounded = std::round(ms) + 0.0;  // -0 reads as 0
    // The limit is tested after rounding: 999.4 stays "999 ms", while 999.5 becomes 1000 and goes
    // on to "1.0 s".
    if (rounded < 1000) return wholeNumber(rounded) + " ms";
    const double s = ms / 1000;
    if (s < 10) {
        const double tenths = std::round(s * 10) / 10;
        // 9950 ms rounds to 10.0 here and falls through, so it reads "10 s" and not "10.0 s".
        if (tenths < 10) {
            char buffer[32];
            std::snprintf(buffer, sizeof buffer, "%.1f s", tenths);
            return buffer;
        }
    }
    // Whole seconds stay a double so that no input can overflow an integer.
    const double secs = std::round(s);
    // Rounding comes first so that "60 s" cannot appear: 59499 ms gives 59, 59500 ms gives 60 and
    // so "1 min".
    if (secs <= 59) return wholeNumber(secs) + " s";
    const double minutes = std::floor(secs / 60);
    const double rest = std::fmod(secs, 60);
    if (rest == 0) return wholeNumber(minutes) + " min";
    return wholeNumber(minutes) + " min " + wholeNumber(rest) + " s";
}

std::string groupedCount(std::int64_t count, std::string_view locale) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale where(std::string(locale).c_str());
    const icu::UnicodeString text =
        icu::number::NumberFormatter::withLocale(where).formatInt(count, status).toString(status);
    // ICU calls pass an earlier failure along in `status`, so one check covers both; the fallback
    // is plain digits.
    if (U_FAILURE(status)) return std::to_string(count);
    std::string out;
    text.toUTF8String(out);
    return out;
}

std::string timingFooter(const UITimings& t, std::string_view locale) {
    std::vector<std::string> parts;
    if (t.modelCalls > 0 || t.modelMS > 0) parts.push_back("model " + duration(t.modelMS));
    parts.push_back(std::string(ToviPlatform::AssistantName::display) + " " + duration(t.toviMS));
    if (t.modelCalls == 1) {
        parts.push_back("1 call");
    } else if (t.modelCalls > 1) {
        parts.push_back(std::to_string(t.modelCalls) + " calls");
    } else if (t.modelMS == 0) {
        // Reached for a count of zero or less. Model time without a call adds neither a call part
        // nor this one.
        parts.push_back("no model");
    }
    if (t.inputTokens > 0 || t.outputTokens > 0)
        parts.push_back(groupedCount(t.inputTokens, locale) + " in / " + groupedCount(t.outputTokens, locale) + " out");
    return ToviPlatform::Text::joined(parts, " \u00B7 ");
}

}  // namespace ToviUI::ToviFormat
