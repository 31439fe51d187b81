#include "ToviUI/ViewLogic/BarContent.h"

#include "ToviUI/ViewLogic/ConversationRules.h"

namespace ToviUI::BarContent {

std::optional<UIStep> currentStep(const AppModel& model) {
    if (!model.isRunning.get()) return std::nullopt;
    const auto& tasks = model.tasks.get();
    for (auto task = tasks.rbegin(); task != tasks.rend(); ++task) {
        if (task->state != UITaskState::running) continue;
        if (task->steps.empty()) return std::nullopt;
        return task->steps.back();
    }
    return std::nullopt;
}

Status status(const AppModel& model, bool summoned) {
    const auto& message = model.message.get();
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
    if (message && !summoned) {
        Status out{.kind = Status::Kind::message,
                   .symbol = "info.circle.fill",
                   .tint = "teal",
                   .text = UIMessage::barText(message->text),
                   .partial = model.partial.get()};
        switch (message->kind) {
            case UIMessageKind::reply:
                out.symbol = "text.bubble.fill";
                break;
            case UIMessageKind::failure:
                out.symbol = "exclamationmark.triangle.fill";
                out.tint = "orange";
                break;
            case UIMessageKind::progress:
                out.symbol = "ellipsis.bubble.fill";
                break;
            case UIMessageKind::notice:
                break;
        }
        return out;
    }
    if (!model.partial.get().empty())
        return {.kind = Status::Kind::partial, .symbol = "waveform", .tint = "teal", .text = model.partial.get()};
    if (const auto step = currentStep(model)) return {.kind = Status::Kind::step, .text = step->title};
    return {.kind = Status::Kind::status, .text = displayStatus(model)};
}

bool serverDot(const AppModel& model) {
    const auto& server = model.modelServer.get();
    return server.asDown() || server.asFailed();
}

}  // namespace ToviUI::BarContent
