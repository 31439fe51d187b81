#pragma once
// What one request's entry shows: which parts are present, the request
// line, the card's header and step window, the state badge and the reply.
// Pure rules over the task's values; the views bind to them. A task here is
// any value with the fields of the window's task record (text, spoken,
// instant, state, reply, steps, timings.totalMS, started, progress) whose
// state enumeration has running, done, stopped, failed and asked.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "ToviPlatform/Data/Dates.h"
#include "ToviUI/Format/ToviFormat.h"

namespace ToviUI::TaskCardLogic {

inline constexpr std::size_t kStepWindow = 6;
inline constexpr std::string_view kInstantLabel = "Instant";
inline constexpr std::string_view kInstantSymbol = "bolt.fill";
inline constexpr std::string_view kInstantTooltip = "Handled on this Mac without asking the model";
inline constexpr std::string_view kStopLabel = "Stop";
inline constexpr std::string_view kStopSymbol = "stop.fill";
inline constexpr std::string_view kStopTooltip = "Stop (Esc)";
inline constexpr std::string_view kProgressSymbol = "ellipsis.bubble";
inline constexpr std::string_view kStoppedBeforeStarting = "Stopped before starting.";
inline constexpr std::string_view kReplyCaret = " \u258D";

// The parts of an entry besides the request line and the reply view, which
// are always there.
struct EntryParts {
    bool card = false;
    bool progressLine = false;
    bool timingFooter = false;
    bool operator==(const EntryParts&) const = default;
};

template <class Task>
[[nodiscard]] EntryParts entryParts(const Task& task) {
    const bool running = task.state == decltype(task.state)::running;
    return {.card = !task.steps.empty() || running,
            .progressLine = running && task.reply.empty() && !task.progress.empty(),
            .timingFooter = !running};
}

// The progress line's spoken label.
[[nodiscard]] std::string progressLabel(std::string_view ownName, std::string_view progress);

struct RequestLineLook {
    std::string_view symbol;  // "waveform" or "keyboard"
    std::string_view word;    // "Said" or "Typed"
    bool instant = false;     // shows kInstantLabel with its symbol and tooltip
    std::string time;         // the short time of day it came in
    std::string accessibilityLabel;
    bool operator==(const RequestLineLook&) const = default;
};

[[nodiscard]] RequestLineLook requestLine(bool spoken, bool instant, std::string_view text, ToviPlatform::Date started,
                                          const ToviPlatform::TimeZone& zone, std::string_view locale);

template <class Task>
[[nodiscard]] RequestLineLook requestLine(const Task& task, const ToviPlatform::TimeZone& zone,
                                          std::string_view locale) {
    return requestLine(task.spoken, task.instant, task.text, task.started, zone, locale);
}

// The state the badge shows: a running task waiting for the person reads as asked.
template <class State>
[[nodiscard]] State badgeState(State state, bool waiting) {
    return state == State::running && waiting ? State::asked : state;
}

enum class BadgeColour { spinner, ok, secondary, emberText };

struct BadgeLook {
    bool spinner = false;     // a spinner of 12 pt instead of a symbol
    std::string_view symbol;  // empty with the spinner
    BadgeColour colour = BadgeColour::secondary;
    std::string_view word;
    bool operator==(const BadgeLook&) const = default;
};

template <class State>
[[nodiscard]] BadgeLook badge(State state) {
    if (state == State::running) return {.spinner = true, .colour = BadgeColour::spinner, .word = "Working"};
    if (state == State::done) return {.symbol = "checkmark.circle.fill", .colour = BadgeColour::ok, .word = "Done"};
    if (state == State::stopped) return {.symbol = "stop.circle.fill", .word = "Stopped"};
    if (state == State::failed) return {.symbol = "exclamationmark.circle", .word = "Did not finish"};
    return {.symbol = "questionmark.bubble.fill", .colour = BadgeColour::emberText, .word = "Waiting for you"};
}

// The header's right side: the total time of a finished task, or the live
// time and (with a stop callback) the stop control of a running one.
struct HeaderTime {
    std::optional<std::string> total;  // finished: the duration
    std::optional<std::string> totalAccessibility;
    bool live = false;
    bool stopControl = false;
    double bottomPadding = 12;  // 8 when steps follow
    bool operator==(const HeaderTime&) const = default;
};

[[nodiscard]] HeaderTime headerTime(bool running, double totalMS, bool hasStop, std::size_t stepCount);

template <class Task>
[[nodiscard]] HeaderTime headerTime(const Task& task, bool hasStop) {
    return headerTime(task.state == decltype(task.state)::running, task.timings.totalMS, hasStop, task.steps.size());
}

struct StepToggle {
    std::string label;        // "Show all 7 steps", "Show fewer steps"
    std::string_view symbol;  // "chevron.down", "chevron.up"
    bool operator==(const StepToggle&) const = default;
};

// Which steps show: the rows are the steps after the first `hidden`, each
// numbered by its place in the whole list (`firstNumber` for the first shown).
struct StepWindow {
    std::size_t hidden = 0;
    std::size_t firstNumber = 1;
    std::optional<StepToggle> toggle;
    bool operator==(const StepWindow&) const = default;
};

[[nodiscard]] StepWindow stepWindow(std::size_t stepCount, bool showAll);

struct ReplyLook {
    enum class Form { nothing, readingCard, text, stoppedBeforeStarting };
    Form form = Form::nothing;
    bool infoSymbol = false;  // "info.circle" before a failure's text
    bool secondaryColour = false;
    std::string caret;  // after the text while the reply still arrives
    std::string accessibilityLabel;
    std::string spokenPrefix;  // of the reading card
    bool operator==(const ReplyLook&) const = default;
};

// `replyIsCard`: whether the reply reads as a card (more than one non-blank
// line, or more than 140 characters), as the message rules judge it.
template <class Task>
[[nodiscard]] ReplyLook replyLook(const Task& task, bool replyIsCard, std::string_view ownName) {
    using State = decltype(task.state);
    using Form = ReplyLook::Form;
    const std::string name(ownName);
    if (!task.reply.empty() && task.state == State::done && replyIsCard)
        return {.form = Form::readingCard, .spokenPrefix = name + ": "};
    if (!task.reply.empty()) {
        const bool failed = task.state == State::failed;
        return {.form = Form::text,
                .infoSymbol = failed,
                .secondaryColour = failed,
                .caret = task.state == State::running ? std::string(kReplyCaret) : std::string(),
                .accessibilityLabel = (failed ? name + " could not finish: " : name + ": ") + task.reply};
    }
    if (task.state == State::stopped && task.steps.empty())
        return {.form = Form::stoppedBeforeStarting, .secondaryColour = true};
    return {};
}

}  // namespace ToviUI::TaskCardLogic
