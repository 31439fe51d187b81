#pragma once
// The short texts the task views show for times, durations and timings.
// Every function is pure: the calendar (a Gregorian calendar in `zone`) and
// the locale come from the caller, so any thread may call them.
#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "ToviPlatform/Data/Dates.h"

namespace ToviUI::ToviFormat {

template <class Task>
struct DayGroup {
    ToviPlatform::Date day;  // the start of the calendar day
    std::vector<Task> tasks;
};

// The tasks grouped by the calendar day their `started` time falls on, the
// newest day first; within a day the caller's order is kept.
template <class Task>
[[nodiscard]] std::vector<DayGroup<Task>> groupByDay(const std::vector<Task>& tasks,
                                                     const ToviPlatform::TimeZone& zone) {
    std::vector<ToviPlatform::Date> days;
    std::map<ToviPlatform::Date, std::vector<Task>> buckets;
    for (const Task& task : tasks) {
        const ToviPlatform::Date day = ToviPlatform::Dates::startOfDay(task.started, zone);
        auto [it, isNew] = buckets.try_emplace(day);
        if (isNew) days.push_back(day);
        it->second.push_back(task);
    }
    std::stable_sort(days.begin(), days.end(), [](auto a, auto b) { return a > b; });
    std::vector<DayGroup<Task>> groups;
    groups.reserve(days.size());
    for (const ToviPlatform::Date day : days) groups.push_back({.day = day, .tasks = std::move(buckets[day])});
    return groups;
}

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

struct TimingParts {
    double modelMS = 0;
    double toviMS = 0;
    std::int64_t modelCalls = 0;
    std::int64_t inputTokens = 0;
    std::int64_t outputTokens = 0;
};

// The line under a finished task: "model 4.2 s · Lanternfly 1.3 s · 2 calls · 9,812 in / 233 out".
// `ownName` is the assistant's display name (this layer cannot see it).
[[nodiscard]] std::string timingFooter(const TimingParts& timings, std::string_view ownName, std::string_view locale);

// The same for any timings value with those fields (the display value of a task's timings).
template <class Timings>
requires requires(const Timings& t) { t.modelMS + t.toviMS + t.modelCalls + t.inputTokens + t.outputTokens; }
[[nodiscard]] std::string timingFooter(const Timings& timings, std::string_view ownName, std::string_view locale) {
    return timingFooter(TimingParts{.modelMS = double(timings.modelMS),
                                    .toviMS = double(timings.toviMS),
                                    .modelCalls = std::int64_t(timings.modelCalls),
                                    .inputTokens = std::int64_t(timings.inputTokens),
                                    .outputTokens = std::int64_t(timings.outputTokens)},
                        ownName, locale);
}

}  // namespace ToviUI::ToviFormat
