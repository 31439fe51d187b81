/*
 * Does the arithmetic and wording for daily server windows: times, lengths, costs, live state and
 * whether a moment falls inside. Window times are minutes since midnight, and an end before the
 * start means the window runs into the next day. Equal times count as an empty window, not a full
 * day. Moments are read in the calendar's zone, and the current time is passed in, so results
 * depend on the arguments alone.
 */
#include "ToviUI/Settings/ServerHoursFormat.h"

#include "ToviPlatform/Text/AssistantName.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "ToviPlatform/Text/Text.h"

namespace ToviUI {

namespace Dates = ToviPlatform::Dates;
namespace Text = ToviPlatform::Text;

bool UICalendar::isWeekend(ToviPlatform::Date date) const {
    const int weekday = Dates::parts(date, zone).weekday;
    return std::find(weekendDays.begin(), weekendDays.end(), weekday) != weekendDays.end();
}

namespace ServerHoursFormat {

namespace {

// Swaps the narrow no-break space that locale data can put before AM or PM for a plain space.
std::string formatted(Date date, std::string_view skeleton, const UICalendar& calendar, std::string_view locale) {
    return Text::replacingAll(Dates::formatSkeleton(date, skeleton, calendar.zone, locale), "\u202F", " ");
}

bool startsWith(std::string_view text, std::string_view start) { return text.substr(0, start.size()) == start; }

// "8 hours", "1 hour", "1.5 hours": one decimal place, halves away from zero.
std::string hoursWords(double hours) {
    // Rounds before choosing the wording, so 0.98 becomes "1 hour" and not "1.0 hours"; 7.96
    // becomes "8 hours".
    const double x = std::round(hours * 10) / 10;
    if (x == 1) return "1 hour";
    char text[64];
    if (x == std::floor(x))
        std::snprintf(text, sizeof text, "%.0f hours", x);
    else
        std::snprintf(text, sizeof text, "%.1f hours", x);
    return text;
}

std::string dollars(double amount) {
    char text[64];
    std::snprintf(text, sizeof text, "$%.0f", std::round(amount));
    return text;
}

// A format with a single placeholder leaves b unused, which printf-style functions allow.
std::string rateText(const char* format, double a, double b = 0) {
    char text[64];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

}  // namespace

std::string time(Date date, const UICalendar& calendar, std::string_view locale) {
    return formatted(date, "jmm", calendar, locale);
}

std::string hour(Date date, const UICalendar& calendar, std::string_view locale) {
    return formatted(date, "j", calendar, locale);
}

std::string when(Date date, Date now, const UICalendar& calendar, std::string_view locale) {
    const std::string t = time(date, calendar, locale);
    if (Dates::isSameDay(date, now, calendar.zone)) return "today at " + t;
    if (Dates::isSameDay(date, Dates::addingDays(now, 1, calendar.zone), calendar.zone)) return "tomorrow at " + t;
    // Compares the starts of both days so the clock time plays no part. Rounding absorbs
    // daylight-saving changes: a span of 71 hours is 2.96 days and counts as 3.
    const double seconds = Dates::startOfDay(date, calendar.zone).secondsSince(Dates::startOfDay(now, calendar.zone));
    const double days = std::round(seconds / 86400);
    // Stops at six days because a weekday name seven days ahead would be the same as today's. Past
    // dates also get day and month.
    const bool thisWeek = days >= 1 && days <= 6;
    return formatted(date, thisWeek ? "EEEE" : "dMMMM", calendar, locale) + " at " + t;
}

std::optional<std::string> summary(const UIServerHoursState& state, Date now, const UICalendar& calendar,
                                   std::string_view locale) {
    if (const auto* waiting = state.asWaiting()) {
        const std::string w = when(waiting->next, now, calendar, locale);
        // Depends on the exact opening words that when() returns; changing them there would
        // produce "Next on today".
        if (startsWith(w, "today") || startsWith(w, "tomorrow")) return "Next " + w;
        return "Next on " + w;
    }
    if (const auto* acquiring = state.asAcquiring())
        return "Getting a GPU since " + time(acquiring->since, calendar, locale) + "\u2026";
    if (const auto* holding = state.asHolding()) return "On until " + time(holding->until, calendar, locale);
    if (const auto* paused = state.asPaused()) {
        const std::string until = time(paused->until, calendar, locale);
        if (paused->reason.empty()) return "Skipped until " + until;
        // The reason becomes a sentence of its own, so a full stop is added unless it already ends
        // one: "No capacity" gives "No capacity. Paused until" and the time. A reason of blanks
        // alone trims to nothing and gets no stop.
        std::string r = Text::trimmed(paused->reason);
        const bool closed =
            r.empty() || r.ends_with(".") || r.ends_with("!") || r.ends_with("?") || r.ends_with("\u2026");
        if (!closed) r += ".";
        return r + " Paused until " + until;
    }
    return std::nullopt;
}

// Names the case only, without its times or reason, so callers can compare two states and ignore
// changes within a case.
std::string_view kind(const UIServerHoursState& state) {
    if (state.asWaiting()) return "waiting";
    if (state.asAcquiring()) return "acquiring";
    if (state.asHolding()) return "holding";
    if (state.asPaused()) return "paused";
    return "off";
}

std::optional<std::string> problem(Minutes start, Minutes end) {
    if (start == end) return "Choose different start and end times.";
    return std::nullopt;
}

bool crossesMidnight(Minutes start, Minutes end) { return end < start; }

// For times within one day, 1320 to 360 gives -960, and adding 1440 makes 480 minutes. Equal times
// give 0.
Minutes windowMinutes(Minutes start, Minutes end) {
    const Minutes d = end - start;
    return d < 0 ? d + minutesInDay : d;
}

int daysPerWeek(UIServerRepeat repeats) {
    switch (repeats) {
        case UIServerRepeat::once:
            return 1;
        case UIServerRepeat::weekdays:
            return 5;
        case UIServerRepeat::everyDay:
            return 7;
    }
    // Reached only by a value outside the enumerators; it is counted as a single day.
    return 1;
}

std::pair<double, double> cost(Minutes start, Minutes end, UIServerRepeat repeats, UIServerHost host) {
    // The cast comes before the division so part hours survive: 90 minutes is 1.5 hours. The total
    // covers a week, or the single run for once.
    const double hours = static_cast<double>(windowMinutes(start, end)) / 60 * daysPerWeek(repeats);
    if (host == UIServerHost::runpod) return {hours * runpodRate, hours * runpodRate};
    return {hours * awsLowRate, hours * awsHighRate};
}

std::string costLine(Minutes start, Minutes end, UIServerRepeat repeats, UIServerHost host) {
    // For 540 to 1020 on weekdays, daily is 8 and weekly is 40, and the amount is worked out from
    // the 40. For once, weekly equals daily, so the same amount serves the shorter sentence.
    const double daily = static_cast<double>(windowMinutes(start, end)) / 60;
    const double weekly = daily * daysPerWeek(repeats);
    const bool runpod = host == UIServerHost::runpod;
    const std::string rate =
        runpod ? rateText("$%.2f", runpodRate) : rateText("$%.2f\u2013$%.2f", awsLowRate, awsHighRate);
    const std::string amount =
        runpod ? dollars(weekly * runpodRate) : dollars(weekly * awsLowRate) + "\u2013" + dollars(weekly * awsHighRate);
    const std::string hourly = "The server costs " + rate + " an hour while it is on.";
    if (repeats == UIServerRepeat::once) return hoursWords(daily) + " once: roughly " + amount + ". " + hourly;
    return hoursWords(daily) + " " + (repeats == UIServerRepeat::weekdays ? "on weekdays" : "every day") +
           " is about " + hoursWords(weekly) + " a week: roughly " + amount +
           ToviPlatform::AssistantName::named(" a week while @NAME@ is open and this Mac is awake. ") + hourly;
}

std::string explanation(Minutes start, Minutes end, UIServerRepeat repeats, UIServerHost host) {
    std::string text = ToviPlatform::AssistantName::named(
        "@NAME@ starts the server at the start time and keeps it on until the end time. @NAME@ must be "
        "open and this Mac awake.");
    if (end < start) text += " Runs past midnight.";
    // An empty window gets no cost line, as it would only price zero hours.
    if (start != end) text += " " + costLine(start, end, repeats, host);
    return text;
}

std::string windowWords(Minutes start, Minutes end, UIServerRepeat repeats, Date now, const UICalendar& calendar,
                        std::string_view locale) {
    const char* label = repeats == UIServerRepeat::once       ? "Next time only"
                        : repeats == UIServerRepeat::weekdays ? "Weekdays"
                                                              : "Every day";
    return std::string(label) + ", " + time(pickerDate(start, now, calendar), calendar, locale) + " to " +
           time(pickerDate(end, now, calendar), calendar, locale);
}

Date pickerDate(Minutes minutes, Date day, const UICalendar& calendar) {
    // Wraps any value into one day, negative ones included: -30 becomes 1410, or 23:30, and 1500
    // becomes 60, or 01:00. A single remainder would leave -30 negative.
    const Minutes m = ((minutes % minutesInDay) + minutesInDay) % minutesInDay;
    // Sets the clock fields on the calendar day instead of adding minutes to midnight, which would
    // drift by an hour after a daylight-saving change.
    auto parts = Dates::parts(Dates::startOfDay(day, calendar.zone), calendar.zone);
    parts.hour = static_cast<int>(m / 60);
    parts.minute = static_cast<int>(m % 60);
    parts.second = 0;
    parts.fraction = 0;
    return Dates::fromParts(parts, calendar.zone);
}

Minutes minutes(Date date, const UICalendar& calendar) {
    const auto parts = Dates::parts(date, calendar.zone);
    return Minutes{parts.hour} * 60 + parts.minute;
}

// The start is inside and the end is not: for 540 to 1020, minute 540 counts and 1020 does not. A
// repeat of once is treated like every day, as the stored minutes carry no date.
bool isInside(Minutes start, Minutes end, UIServerRepeat repeats, Date now, const UICalendar& calendar) {
    const Minutes m = minutes(now, calendar);
    const bool weekdaysOnly = repeats == UIServerRepeat::weekdays;
    if (start == end) return false;
    if (start < end) return m >= start && m < end && !(weekdaysOnly && calendar.isWeekend(now));
    if (m >= start) return !(weekdaysOnly && calendar.isWeekend(now));
    // After midnight the window belongs to the day it began, so the weekend test looks at
    // yesterday. With 1320 to 360 on weekdays and a Saturday–Sunday weekend, Saturday 02:00 is
    // inside through Friday, while Monday 02:00 is outside because its window would have begun on
    // Sunday.
    if (m < end) return !(weekdaysOnly && calendar.isWeekend(Dates::addingDays(now, -1, calendar.zone)));
    return false;
}

}  // namespace ServerHoursFormat
}  // namespace ToviUI
