#pragma once
// The short texts the task views show for times, durations and timings.
// Every function is pure: the calendar (a Gregorian calendar in `zone`) and
// the locale come from the caller, so any thread may call them.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ToviPlatform/Data/Dates.h"
#include "ToviUI/Values/UITask.h"

namespace ToviUI::ToviFormat {

struct DayGroup {
    ToviPlatform::Date day;  // the start of the calendar day
    std::vector<UITask> tasks;
    bool operator==(const DayGroup&) const = default;
};

// The tasks grouped by the calendar day they started on, the newest day
// first; within a day the caller's order is kept.
[[nodiscard]] std::vector<DayGroup> groupByDay(const std::vector<UITask>& tasks, const ToviPlatform::TimeZone& zone);

// "Today", "Yesterday", the weekday within the last week, else the day and
// month (and the year when it is not this year) in the locale's own form.
[[nodiscard]] std::string dayTitle(ToviPlatform::Date day, ToviPlatform::Date now, const ToviPlatform::TimeZone& zone,
                                   std::string_view locale);

// The time of day in the locale's short style ("3:04 PM", "15:04").
[[nodiscard]] std::string clock(ToviPlatform::Date date, const ToviPlatform::TimeZone& zone, std::string_view locale);

// "250 ms", "1.2 s", "59 s", "2 min 5 s"; "–" for a negative or not finite input.
[[nodiscard]] std::string duration(double ms);

// A count with the locale's digit grouping ("9,812", "9.812").
[[nodiscard]] std::string groupedCount(std::int64_t count, std::string_view locale);

// The line under a finished task: "model 4.2 s · Lanternfly 1.3 s · 2 calls · 9,812 in / 233 out".
[[nodiscard]] std::string timingFooter(const UITimings& timings, std::string_view locale);

}  // namespace ToviUI::ToviFormat
