/*
 * Derives what step rows, live times and the footer show from the values passed in, keeping no
 * state between calls. The clock functions only return decisions, which the caller carries out. A
 * step whose ok is empty has no result yet, and that one optional steers its mark, its time and
 * its spoken status.
 */
#include "ToviUI/ViewLogic/StepRowLogic.h"

#include "ToviPlatform/Text/AssistantName.h"

#include <algorithm>

namespace ToviUI::StepRowLogic {

ClockRun clockRun(double currentInterval, std::optional<double> every) {
    const double x = every.value_or(0);
    // Asking for the interval already in force must not restart the running timer. Going from 1 to
    // 0.5 gives a 0.5 s timer with 0.1 s of tolerance; going from 1 to none is a change without a
    // timer, which stops the clock.
    if (x == currentInterval) return {.changed = false, .interval = currentInterval};
    ClockRun out{.changed = true, .interval = x};
    if (x > 0) out.timer = ClockTimer{.interval = x, .tolerance = 0.2 * x};
    return out;
}

bool tickReadsTime(bool windowExists, bool windowVisible) { return !windowExists || windowVisible; }

std::string elapsed(ToviPlatform::Date since, ToviPlatform::Date now) {
    // Seconds become the milliseconds that duration() takes. A start later than now, as after the
    // system clock is set back, counts as 0.
    return ToviFormat::duration(std::max(0.0, now.secondsSince(since) * 1000));
}

StepMark result(std::optional<bool> ok, bool taskRunning) {
    if (!ok) return taskRunning ? StepMark::spinner : StepMark::pending;
    return *ok ? StepMark::succeeded : StepMark::failed;
}

MarkLook look(StepMark mark) {
    switch (mark) {
        case StepMark::spinner:
            return {.colour = MarkColour::spinner};
        case StepMark::pending:
            return {.symbol = "minus", .colour = MarkColour::tertiary};
        case StepMark::succeeded:
            return {.symbol = "checkmark", .colour = MarkColour::ok};
        case StepMark::failed:
            return {.symbol = "xmark", .colour = MarkColour::fail};
    }
    return {};
}

std::optional<std::string> timeText(std::optional<bool> ok, double ms, std::optional<ToviPlatform::Date> started,
                                    bool taskRunning, ToviPlatform::Date now) {
    // A finished step uses its recorded ms even while the task runs on, so its time stops moving.
    if (ok) return ToviFormat::duration(ms);
    if (taskRunning && started) return elapsed(*started, now);
    return std::nullopt;
}

std::string accessibilityText(std::size_t index, std::string_view title, std::optional<bool> ok, double ms,
                              std::string_view detail) {
    const std::string status = !ok ? "in progress" : *ok ? "done in " + ToviFormat::duration(ms) : "failed";
    return "Step " + std::to_string(index) + ": " + std::string(title) + ", " + status + ". " + std::string(detail);
}

std::string tooltip(std::string_view title, std::string_view detail) {
    return detail.empty() ? std::string(title) : std::string(title) + "\n" + std::string(detail);
}

FooterLook footer(const UITimings& timings, std::string_view locale) {
    // Formatted once, so the shown text and the spoken label cannot differ.
    const std::string text = ToviFormat::timingFooter(timings, locale);
    return {.text = text,
            .tooltip = "Model time includes click routing. " + std::string(ToviPlatform::AssistantName::display) +
                       " time includes observation, actions and settling. Input and output tokens are shown when "
                       "reported by the provider.",
            .accessibilityLabel = "Timing: " + text};
}

}  // namespace ToviUI::StepRowLogic
