/*
 * Turns one task's values into the small structs a view draws: which parts exist, the request
 * line, the badge, the header time, the step window and the reply. Each function works from its
 * arguments and fixed constants and keeps nothing between calls, so no order of calls is needed.
 * Where several cases could fit, the first test that matches decides, so reordering the tests
 * changes what is shown.
 */
#include "ToviUI/ViewLogic/TaskCardLogic.h"

#include "ToviPlatform/Text/AssistantName.h"

#include "ToviUI/Values/UIMessage.h"

namespace ToviUI::TaskCardLogic {

EntryParts entryParts(const UITask& task) {
    const bool running = task.state == UITaskState::running;
    // A running task has its card even before the first step; once it is no longer running, a task
    // without steps has none. The progress line gives way as soon as any reply text arrives.
    return {.card = !task.steps.empty() || running,
            .progressLine = running && task.reply.empty() && !task.progress.empty(),
            .timingFooter = !running};
}

std::string progressLabel(std::string_view progress) {
    return std::string(ToviPlatform::AssistantName::display) + ": " + std::string(progress);
}

RequestLineLook requestLine(const UITask& task, const ToviPlatform::TimeZone& zone, std::string_view locale) {
    return {.symbol = task.spoken ? "waveform" : "keyboard",
            .word = task.spoken ? "Said" : "Typed",
            .instant = task.instant,
            .time = ToviFormat::clock(task.started, zone, locale),
            .accessibilityLabel = std::string(task.spoken ? "You said" : "You typed") + ": " + task.text};
}

UITaskState badgeState(UITaskState state, bool waiting) {
    // The waiting flag counts only for a running task: done with waiting set stays done.
    return state == UITaskState::running && waiting ? UITaskState::asked : state;
}

std::string doneDeclined(std::string_view declined) { return "Done \u00B7 " + std::string(declined); }

BadgeLook badge(UITaskState state, std::string_view declined, bool demoOnly) {
    switch (state) {
        case UITaskState::running:
            return {.spinner = true, .colour = BadgeColour::spinner, .word = "Working"};
        case UITaskState::done:
            // Tested before the declined step, so a demo answer never reads as Done, even when a
            // step was declined too.
            if (demoOnly) return {.symbol = "info.circle", .word = "Not done \u00B7 demo model"};
            if (!declined.empty())
                return {.symbol = kDeclinedSymbol, .colour = BadgeColour::emberText, .word = doneDeclined(declined)};
            return {.symbol = "checkmark.circle.fill", .colour = BadgeColour::ok, .word = "Done"};
        case UITaskState::stopped:
            return {.symbol = "stop.circle.fill", .word = "Stopped"};
        case UITaskState::failed:
            return {.symbol = "exclamationmark.circle", .word = "Did not finish"};
        case UITaskState::asked:
            // Leaves the switch for the return below it. With no default label, a compiler that
            // checks enum switches can report a newly added state.
            break;
    }
    return {.symbol = "questionmark.bubble.fill", .colour = BadgeColour::emberText, .word = "Waiting for you"};
}

HeaderTime headerTime(const UITask& task, bool hasStop) {
    HeaderTime out{.bottomPadding = task.steps.empty() ? 12.0 : 8.0};
    if (task.state == UITaskState::running) {
        out.live = true;
        out.stopControl = hasStop;
    } else {
        // Set before the spoken label, which dereferences it.
        out.total = ToviFormat::duration(task.timings.totalMS);
        out.totalAccessibility = "Took " + *out.total;
    }
    return out;
}

StepWindow stepWindow(std::size_t stepCount, bool showAll) {
    StepWindow out;
    // The comparison comes before the subtraction because the counts are unsigned and would wrap
    // below the window size. With 7 steps and showAll off, hidden is 1, firstNumber is 2 and the
    // toggle offers all 7; with 6 steps nothing is hidden and there is no toggle.
    out.hidden = showAll || stepCount <= kStepWindow ? 0 : stepCount - kStepWindow;
    out.firstNumber = out.hidden + 1;
    if (out.hidden > 0)
        out.toggle = StepToggle{.label = "Show all " + std::to_string(stepCount) + " steps", .symbol = "chevron.down"};
    else if (showAll && stepCount > kStepWindow)
        out.toggle = StepToggle{.label = "Show fewer steps", .symbol = "chevron.up"};
    return out;
}

ReplyLook replyLook(const UITask& task) {
    using Form = ReplyLook::Form;
    const std::string name(ToviPlatform::AssistantName::display);
    // A card reply takes this form only once the task is done; in any other state the same reply
    // is shown as text.
    if (!task.reply.empty() && task.state == UITaskState::done && UIMessage::isCard(task.reply))
        return {.form = Form::readingCard, .spokenPrefix = name + ": "};
    if (!task.reply.empty()) {
        const bool failed = task.state == UITaskState::failed;
        return {.form = Form::text,
                .infoSymbol = failed,
                .secondaryColour = failed,
                .caret = task.state == UITaskState::running ? std::string(kReplyCaret) : std::string(),
                .accessibilityLabel = (failed ? name + " could not finish: " : name + ": ") + task.reply};
    }
    // Reached only with an empty reply. A stopped task that has steps falls through to
    // Form::nothing.
    if (task.state == UITaskState::stopped && task.steps.empty())
        return {.form = Form::stoppedBeforeStarting, .secondaryColour = true};
    return {};
}

}  // namespace ToviUI::TaskCardLogic
