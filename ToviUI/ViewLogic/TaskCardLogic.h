#pragma once
// What one request's entry shows: which parts are present, the request
// line, the card's header and step window, the state badge and the reply.
// Pure rules over the task's values; the views bind to them.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "ToviPlatform/Data/Dates.h"
#include "ToviUI/Format/ToviFormat.h"
#include "ToviUI/Values/UITask.h"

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

[[nodiscard]] EntryParts entryParts(const UITask& task);

// The progress line's spoken label.
[[nodiscard]] std::string progressLabel(std::string_view progress);

struct RequestLineLook {
    std::string_view symbol;  // "waveform" or "keyboard"
    std::string_view word;    // "Said" or "Typed"
    bool instant = false;     // shows kInstantLabel with its symbol and tooltip
    std::string time;         // the short time of day it came in
    std::string accessibilityLabel;
    bool operator==(const RequestLineLook&) const = default;
};

[[nodiscard]] RequestLineLook requestLine(const UITask& task, const ToviPlatform::TimeZone& zone,
                                          std::string_view locale);

// The state the badge shows: a running task waiting for the person reads as asked.
[[nodiscard]] UITaskState badgeState(UITaskState state, bool waiting);

enum class BadgeColour { spinner, ok, secondary, emberText };

struct BadgeLook {
    bool spinner = false;     // a spinner of 12 pt instead of a symbol
    std::string_view symbol;  // empty with the spinner
    BadgeColour colour = BadgeColour::secondary;
    std::string word;
    bool operator==(const BadgeLook&) const = default;
};

// A done task with a step the person said no to (`declined`, as the row
// names it) says so beside Done, with the raised hand in place of the check.
// A done task the demo model answered did not do what was asked: its badge
// says so, as its reply does.
[[nodiscard]] BadgeLook badge(UITaskState state, std::string_view declined = {}, bool demoOnly = false);
// "Done · Pay declined".
[[nodiscard]] std::string doneDeclined(std::string_view declined);
// The symbol of a done task with a declined step.
inline constexpr std::string_view kDeclinedSymbol = "hand.raised";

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

[[nodiscard]] HeaderTime headerTime(const UITask& task, bool hasStop);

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

[[nodiscard]] ReplyLook replyLook(const UITask& task);

}  // namespace ToviUI::TaskCardLogic
