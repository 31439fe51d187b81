#pragma once
// The sentences about the server hours and the arithmetic behind them:
// window lengths, whether a moment lies inside the window, weekly costs.
// Dates are read through the calendar and locale passed in, never through
// the machine's defaults.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ToviPlatform/Data/Dates.h"
#include "ToviUI/Values/UIServerHoursState.h"
#include "ToviUI/Values/UISettings.h"

namespace ToviUI {

// A Gregorian calendar in one time zone, with its weekend days
// (1 = Sunday … 7 = Saturday).
struct UICalendar {
    ToviPlatform::TimeZone zone = ToviPlatform::TimeZone::utc();
    std::vector<int> weekendDays = {1, 7};

    [[nodiscard]] bool isWeekend(ToviPlatform::Date date) const;
};

namespace ServerHoursFormat {

using ToviPlatform::Date;
using Minutes = std::int64_t;

inline constexpr Minutes minutesInDay = 1440;
inline constexpr double runpodRate = 2.69;
inline constexpr double awsLowRate = 3.36;
inline constexpr double awsHighRate = 4.00;

// The time of day in the locale's hour and minute ("9:00 AM", "17:00"),
// with an ordinary space where the locale puts a narrow no-break space.
[[nodiscard]] std::string time(Date date, const UICalendar& calendar, std::string_view locale);
// The hour of the day alone, as the locale writes it ("9 AM", "09").
[[nodiscard]] std::string hour(Date date, const UICalendar& calendar, std::string_view locale);
// "today at 9:00 AM", "tomorrow at …", "Friday at …", "December 30 at …".
[[nodiscard]] std::string when(Date date, Date now, const UICalendar& calendar, std::string_view locale);
// One line with the state's times; nothing for off.
[[nodiscard]] std::optional<std::string> summary(const UIServerHoursState& state, Date now, const UICalendar& calendar,
                                                 std::string_view locale);
// "waiting", "acquiring", "holding", "paused" or "off".
[[nodiscard]] std::string_view kind(const UIServerHoursState& state);

[[nodiscard]] std::optional<std::string> problem(Minutes start, Minutes end);
[[nodiscard]] bool crossesMidnight(Minutes start, Minutes end);
[[nodiscard]] std::string explanation(Minutes start, Minutes end, UIServerRepeat repeats, UIServerHost host);
[[nodiscard]] std::string costLine(Minutes start, Minutes end, UIServerRepeat repeats, UIServerHost host);
[[nodiscard]] Minutes windowMinutes(Minutes start, Minutes end);
[[nodiscard]] int daysPerWeek(UIServerRepeat repeats);
// Dollars a week, at the host's low and high hourly rates.
[[nodiscard]] std::pair<double, double> cost(Minutes start, Minutes end, UIServerRepeat repeats, UIServerHost host);
// "Weekdays, 9:00 AM to 5:00 PM", the times taken on the day of `now`.
[[nodiscard]] std::string windowWords(Minutes start, Minutes end, UIServerRepeat repeats, Date now,
                                      const UICalendar& calendar, std::string_view locale);
// That time of day on the day of `day` (minutes wrap into one day).
[[nodiscard]] Date pickerDate(Minutes minutes, Date day, const UICalendar& calendar);
[[nodiscard]] Minutes minutes(Date date, const UICalendar& calendar);
[[nodiscard]] bool isInside(Minutes start, Minutes end, UIServerRepeat repeats, Date now, const UICalendar& calendar);

}  // namespace ServerHoursFormat
}  // namespace ToviUI
