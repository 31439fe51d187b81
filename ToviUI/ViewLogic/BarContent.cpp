/*
 * Reduces the model to the one thing the floating bar shows. The status function tests its sources
 * in a fixed order and returns at the first that holds, so lower ones are hidden, not merged. It
 * leans on two searches that walk the task list from the back, and falls through to the
 * conversation page's status line when nothing else applies. Everything is read from the model on
 * each call and nothing is kept here.
 */
#include "ToviUI/ViewLogic/BarContent.h"

#include "ToviUI/ViewLogic/ConversationRules.h"
#include "ToviUI/ViewLogic/TaskCardLogic.h"

namespace ToviUI::BarContent {

std::optional<UIStep> currentStep(const AppModel& model) {
    if (!model.isRunning.get()) return std::nullopt;
    const auto& tasks = model.tasks.get();
    for (auto task = tasks.rbegin(); task != tasks.rend(); ++task) {
        if (task->state != UITaskState::running) continue;
        // A running task without steps ends the search, so an earlier running task's step is not
        // shown in its place.
        if (task->steps.empty()) return std::nullopt;
        return task->steps.back();
    }
    return std::nullopt;
}

// Any state but running counts as finished, failures included. The pointer leads into the model's
// own task list, so use it before that list changes.
const UITask* lastFinished(const AppModel& model) {
    const auto& tasks = model.tasks.get();
    for (auto task = tasks.rbegin(); task != tasks.rend(); ++task)
        if (task->state != UITaskState::running) return &*task;
    return nullptr;
}

Status status(const AppModel& model, bool summoned) {
    const auto& message = model.message.get();
    // Only a notice becomes a note. A reply or failure that is present while a question is open
    // leaves the note empty.
    const std::string note =
        message && message->kind == UIMessageKind::notice ? UIMessage::barText(message->text) : std::string();
    if (const auto& confirm = model.confirm.get())
        return {.kind = Status::Kind::confirm, .text = confirm->question, .note = note};
    if (const auto& question = model.question.get())
        return {.kind = Status::Kind::question,
                .symbol = "questionmark.bubble.fill",
                .tint = "ember",
                .text = *question,
                .note = note};
    // When summoned, the message is passed over and the bar goes on to heard speech, the current
    // step or the status line.
    if (message && !summoned) {
        Status shown{.kind = Status::Kind::message,
                     .symbol = std::string(messageSymbol(message->kind)),
                     .tint = message->kind == UIMessageKind::failure ? "orange" : "teal",
                     .text = UIMessage::barText(message->text),
                     .partial = model.partial.get()};
        // The reply of a done task with a step the person said no to says so under it.
        if (const UITask* last = lastFinished(model); message->kind == UIMessageKind::reply && last &&
                                                      last->state == UITaskState::done && !last->declined.empty()) {
            // Replaces the look chosen above but keeps the reply's text. Only the newest finished
            // task is consulted: if that one failed, a decline in an older done task does not
            // show.
            shown.symbol = std::string(TaskCardLogic::kDeclinedSymbol);
            shown.tint = "ember";
            shown.note = TaskCardLogic::doneDeclined(last->declined);
        }
        return shown;
    }
    if (!model.partial.get().empty())
        return {.kind = Status::Kind::partial, .symbol = "waveform", .tint = "teal", .text = model.partial.get()};
    if (const auto step = currentStep(model))
        return {.kind = Status::Kind::step, .symbol = step->symbol, .tint = "secondary", .text = step->title};
    return {.kind = Status::Kind::status, .text = displayStatus(model)};
}

std::string_view messageSymbol(UIMessageKind kind) {
    switch (kind) {
        case UIMessageKind::reply:
            return "text.bubble.fill";
        case UIMessageKind::failure:
            return "exclamationmark.triangle.fill";
        case UIMessageKind::progress:
            return "ellipsis.bubble.fill";
        case UIMessageKind::notice:
            break;
    }
    return "info.circle.fill";
}

bool serverDot(const AppModel& model) {
    const auto& server = model.modelServer.get();
    return server.asDown() || server.asFailed();
}

}  // namespace ToviUI::BarContent
