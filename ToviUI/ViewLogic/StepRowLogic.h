#pragma once
// The rules of the step rows, the live times and the timing footer, and of
// the one shared clock that drives every live time: pure functions over
// the step's values, the clock's time and the task's timings.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "ToviPlatform/Data/Dates.h"
#include "ToviUI/Format/ToviFormat.h"
#include "ToviUI/Values/UITask.h"

namespace ToviUI::StepRowLogic {

// --- The shared clock --------------------------------------------------------

struct ClockTimer {
    double interval = 0;   // seconds, repeating
    double tolerance = 0;  // a fifth of the interval
    bool operator==(const ClockTimer&) const = default;
};

// What one call asking the clock to tick every `every` seconds does. When
// `changed`, the old timer (if any) is ended, `now` is read once, and the
// clock ticks with `timer` (none: it stops). Unchanged, nothing happens at all.
struct ClockRun {
    bool changed = false;
    double interval = 0;  // the interval in force afterwards
    std::optional<ClockTimer> timer;
    bool operator==(const ClockRun&) const = default;
};

// None counts as 0; 0 or less means not ticking.
[[nodiscard]] ClockRun clockRun(double currentInterval, std::optional<double> every);

// Whether a tick reads the time: not while the main window exists and no
// part of it is visible (a window not open counts as none).
[[nodiscard]] bool tickReadsTime(bool windowExists, bool windowVisible);

// --- Live times --------------------------------------------------------------

// The time from `since` to `now`, never below 0 ms.
[[nodiscard]] std::string elapsed(ToviPlatform::Date since, ToviPlatform::Date now);

inline constexpr std::string_view kElapsedLabel = "Elapsed";

// --- Step rows ----------------------------------------------------------------

enum class StepMark { spinner, pending, succeeded, failed };
enum class MarkColour { spinner, tertiary, ok, fail };

struct MarkLook {
    std::string_view symbol;  // empty for the spinner (11 pt)
    MarkColour colour = MarkColour::spinner;
    bool operator==(const MarkLook&) const = default;
};

[[nodiscard]] StepMark result(std::optional<bool> ok, bool taskRunning);
// "minus", "checkmark", "xmark" in bold 10 pt.
[[nodiscard]] MarkLook look(StepMark mark);

// The row's time: the duration of a finished step, the live time of one
// still running in a running task, else none.
[[nodiscard]] std::optional<std::string> timeText(std::optional<bool> ok, double ms,
                                                  std::optional<ToviPlatform::Date> started, bool taskRunning,
                                                  ToviPlatform::Date now);

// "Step 3: Click Save, done in 1.2 s. " followed by the detail.
[[nodiscard]] std::string accessibilityText(std::size_t index, std::string_view title, std::optional<bool> ok,
                                            double ms, std::string_view detail);

// The title, and the detail on a line of its own when there is one.
[[nodiscard]] std::string tooltip(std::string_view title, std::string_view detail);

// The symbol takes the failure colour, and the detail shows under the
// title, only for a failed step (the detail only when it is not empty).
[[nodiscard]] inline bool symbolFailed(std::optional<bool> ok) { return ok == false; }
[[nodiscard]] inline bool detailShown(std::optional<bool> ok, std::string_view detail) {
    return ok == false && !detail.empty();
}

[[nodiscard]] inline std::optional<std::string> timeText(const UIStep& step, bool taskRunning, ToviPlatform::Date now) {
    return timeText(step.ok, step.ms, step.started, taskRunning, now);
}
[[nodiscard]] inline std::string accessibilityText(const UIStep& step, std::size_t index) {
    return accessibilityText(index, step.title, step.ok, step.ms, step.detail);
}

// --- The timing footer -----------------------------------------------------------

struct FooterLook {
    std::string text;
    std::string tooltip;
    std::string accessibilityLabel;
    bool operator==(const FooterLook&) const = default;
};

[[nodiscard]] FooterLook footer(const UITimings& timings, std::string_view locale);

}  // namespace ToviUI::StepRowLogic
