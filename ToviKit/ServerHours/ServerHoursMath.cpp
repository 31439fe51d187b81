/*
 * Turns a schedule's minutes of the day into instants in one zone. A single day is placed by
 * window(); current() and next() walk over neighbouring days, call it for each and return the
 * first result that fits. Those two refuse a schedule that is off, while window() does not look at
 * that. Nothing is stored between calls.
 */
#include "ToviKit/ServerHours/ServerHoursMath.h"

#include <cstdint>

namespace ToviKit::ServerHoursMath {

namespace Dates = ToviPlatform::Dates;
using ToviPlatform::Date;
using ToviPlatform::TimeZone;

namespace {

// The instant of a time of day on the day that starts at `dayStart`.
Date at(Date dayStart, std::int64_t minutes, const TimeZone& zone) {
    // The day's start supplies the date, and only the clock fields are replaced: 570 minutes
    // becomes 09:30.
    Dates::DateParts parts = Dates::parts(dayStart, zone);
    parts.hour = static_cast<int>(minutes / 60);
    parts.minute = static_cast<int>(minutes % 60);
    parts.second = 0;
    parts.fraction = 0;
    return Dates::fromParts(parts, zone);
}

// Weekdays count from Sunday as 1, so 2 to 6 is Monday to Friday.
bool isWeekday(int weekday) { return weekday >= 2 && weekday <= 6; }

}  // namespace

std::optional<ServerWindow> window(Date day, const ServerSchedule& hours, const TimeZone& zone) {
    if (hours.startMinutes == hours.endMinutes) return std::nullopt;
    // A time of day no calendar day has.
    for (std::int64_t minutes : {hours.startMinutes, hours.endMinutes})
        if (minutes < 0 || minutes >= 24 * 60) return std::nullopt;
    const Date dayStart = Dates::startOfDay(day, zone);
    if (hours.repeats == ServerRepeat::weekdays && !isWeekday(Dates::parts(dayStart, zone).weekday))
        return std::nullopt;
    const Date start = at(dayStart, hours.startMinutes, zone);
    // An end before the start falls on the next day: 1320 to 120 runs from 22:00 to 02:00.
    const Date endDay = hours.startMinutes < hours.endMinutes
                            ? dayStart
                            : Dates::startOfDay(Dates::addingDays(dayStart, 1, zone), zone);
    const Date end = at(endDay, hours.endMinutes, zone);
    // A daylight-saving gap can move both ends to one instant, which leaves no window.
    if (!(end > start)) return std::nullopt;
    return ServerWindow{.start = start, .end = end};
}

std::optional<ServerWindow> current(Date now, const ServerSchedule& hours, const TimeZone& zone) {
    if (!hours.enabled) return std::nullopt;
    const Date today = Dates::startOfDay(now, zone);
    for (int offset : {-1, 0}) {
        const auto found = window(Dates::addingDays(today, offset, zone), hours, zone);
        if (found && found->contains(now)) return found;
    }
    return std::nullopt;
}

std::optional<ServerWindow> next(Date date, const ServerSchedule& hours, const TimeZone& zone) {
    if (!hours.enabled) return std::nullopt;
    const Date today = Dates::startOfDay(date, zone);
    for (int i = 0; i < 9; ++i) {
        const auto found = window(Dates::addingDays(today, i, zone), hours, zone);
        if (found && found->start > date) return found;
    }
    return std::nullopt;
}

}  // namespace ToviKit::ServerHoursMath
