#pragma once
// The calendar arithmetic of the person's server hours: the window a day
// has, the window in force at an instant and the next window after one.
// Pure: the caller passes the instant and the time zone whose Gregorian
// calendar (ICU) places every time of day; no clock is read.
#include <optional>

#include "ToviPlatform/Data/Dates.h"
#include "ToviUI/Values/UISettings.h"

namespace ToviKit {

// The schedule setting, as the settings screen edits it.
using ServerRepeat = ToviUI::UIServerRepeat;
using ServerSchedule = ToviUI::UIServerHours;

// A window of server hours; `end` is the first instant after it.
struct ServerWindow {
    ToviPlatform::Date start;
    ToviPlatform::Date end;
    [[nodiscard]] bool contains(ToviPlatform::Date date) const { return start <= date && date < end; }
    bool operator==(const ServerWindow&) const = default;
};

namespace ServerHoursMath {

// The window that begins on the calendar day of `day`, if that day has one
// (`enabled` is not looked at). `weekdays` gives Monday to Friday a window;
// `once` and `everyDay` every day. A time of day in a daylight-saving gap
// moves to the first instant after it; a repeated one is its first.
[[nodiscard]] std::optional<ServerWindow> window(ToviPlatform::Date day, const ServerSchedule& hours,
                                                 const ToviPlatform::TimeZone& zone);

// The window that holds `now` (yesterday's first, so one running past
// midnight is found), if the schedule is on and one does.
[[nodiscard]] std::optional<ServerWindow> current(ToviPlatform::Date now, const ServerSchedule& hours,
                                                  const ToviPlatform::TimeZone& zone);

// The first window starting later than `date`, looking at today and the
// eight days after it, if the schedule is on.
[[nodiscard]] std::optional<ServerWindow> next(ToviPlatform::Date date, const ServerSchedule& hours,
                                               const ToviPlatform::TimeZone& zone);

}  // namespace ServerHoursMath
}  // namespace ToviKit
