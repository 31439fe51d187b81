#pragma once
// What the floating bar's strip holds: its status area (the first of a
// confirmation, a question, a message, speech being heard, the current
// step, the status line), the note under a confirmation or question, the
// open button's server dot, the stop button, and the yes guard.
#include <optional>
#include <string>
#include <string_view>

#include "ToviUI/State/AppModel.h"

namespace ToviUI::BarContent {

// The last step of the last running task while a task runs; none without one.
[[nodiscard]] std::optional<UIStep> currentStep(const AppModel& model);
// The newest task that has ended; none without one.
[[nodiscard]] const UITask* lastFinished(const AppModel& model);

struct Status {
    enum class Kind { confirm, question, message, partial, step, status };
    Kind kind = Kind::status;
    std::string symbol;     // empty: none
    std::string_view tint;  // "ember", "teal", "orange", "secondary" or empty
    std::string text;
    std::string note;     // under a confirmation or question: a notice's bar text; under a
                          // reply: "Done · Pay declined" when the person said no to a step
    std::string partial;  // under a message while speech is heard
    bool operator==(const Status&) const = default;
};

[[nodiscard]] Status status(const AppModel& model, bool summoned);

// The symbol of a message's kind, on the bar and on the reading card.
[[nodiscard]] std::string_view messageSymbol(UIMessageKind kind);

// The orange dot while the own model server is down or failed.
[[nodiscard]] bool serverDot(const AppModel& model);
[[nodiscard]] inline bool stopShown(const AppModel& model) {
    return model.isRunning.get() || model.readingReply.get().has_value();
}

// Yes answers only this long after its confirmation showed.
inline constexpr double yesGuard = 0.5;
[[nodiscard]] inline bool yesCounts(double shownAt, double now) { return now - shownAt >= yesGuard; }

}  // namespace ToviUI::BarContent
