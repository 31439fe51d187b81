/*
 * Turns the model's state into what the conversation page shows. The idle server state feeds both
 * the status line and the header's indicator, so the two can agree; the clock key is worked out
 * first and then mapped to an interval. Scroll following is the only part that keeps state, a
 * single flag saying whether the list is at its end. The other functions compute their result
 * afresh from their arguments, and starting a new conversation acts through the model's actions
 * and the router.
 */
#include "ToviUI/ViewLogic/ConversationRules.h"

#include <variant>

#include "ToviPlatform/Text/Text.h"

namespace ToviUI {

std::optional<ServerIdleStatus> serverIdleStatus(const AppModel& model) {
    // Any one of these is more pressing than the server, so each alone suppresses its state.
    if (!model.statusLine.get().empty() || model.phase.get() != UIPhase::idle || model.isRunning.get() ||
        model.talkHeld.get() || model.confirm.get() || model.question.get() || model.listener.get().isHearing())
        return std::nullopt;
    const UIModelServer& server = model.modelServer.get();
    const UIModelSettings& choice = model.modelSettings.get();
    // A failed server always counts as startable, a server that is down only when it says it can
    // start.
    const bool startable = server.asFailed() || (server.asDown() && server.asDown()->canStart);
    // Must come before the plain down and failed cases, which would otherwise claim the same
    // states. A failed server that meets all these conditions therefore shows a warning, not a
    // problem.
    if (choice.provider == UIProvider::selfHosted && UIModelSettings::isToviServer(choice.baseURL) &&
        !model.sharedServer.get() && !model.settings.get().serverHours.enabled && startable)
        return ServerIdleStatus{.text = "Connect a model", .indicator = UIServerIndicator::warning};
    if (server.asDown())
        return ServerIdleStatus{.text = "Model server is off", .indicator = UIServerIndicator::warning};
    // The words match the down case; only the indicator tells the two apart.
    if (server.asFailed())
        return ServerIdleStatus{.text = "Model server is off", .indicator = UIServerIndicator::problem};
    if (const auto* starting = server.asStarting()) {
        if (isCapacityWait(starting->progress))
            return ServerIdleStatus{.text = "Waiting for a free GPU", .indicator = UIServerIndicator::warning};
        return ServerIdleStatus{.text = "Starting the model server…", .indicator = UIServerIndicator::busy};
    }
    return std::nullopt;
}

std::string displayStatus(const AppModel& model) {
    if (const std::string& line = model.statusLine.get(); !line.empty()) return line;
    // Tested before the running check, because a task that waits for the person is still running
    // and would read "Working".
    if (model.confirm.get() || model.question.get()) return "Waiting for your answer";
    if (model.isRunning.get()) return "Working";
    // Comes before the listener, so with listening on and the server down the line reads "Model
    // server is off", not "Listening".
    if (auto idle = serverIdleStatus(model)) return idle->text;
    const UIListenerState& listener = model.listener.get();
    if (const auto* starting = std::get_if<UIListenerState::Starting>(&listener.value)) return starting->text;
    if (std::holds_alternative<UIListenerState::Unavailable>(listener.value)) return "Microphone unavailable";
    if (listener.isOff()) return "Ready";
    if (listener.isHearing()) return "Hearing you";
    const UISettings& settings = model.settings.get();
    if (settings.listenMode == UIListenMode::wakeWord) return "Listening for “" + settings.wakeWord + "”";
    return "Listening";
}

HeaderIndicator headerIndicator(const std::optional<ServerIdleStatus>& status) {
    if (!status) return HeaderIndicator::presence;
    if (status->indicator == UIServerIndicator::busy) return HeaderIndicator::spinner;
    // Whatever is neither busy nor a problem gets the warning dot.
    return status->indicator == UIServerIndicator::problem ? HeaderIndicator::problemDot : HeaderIndicator::warningDot;
}

std::string requestCountText(std::size_t count) {
    if (count == 1) return "1 request";
    return std::to_string(count) + " requests";
}

TaskEntryTerms taskEntryTerms(const UITask& task, const AppModel& model) {
    // A finished task gets neither flag, even while a question is open for another task.
    if (task.state != UITaskState::running) return {};
    return {.waiting = model.confirm.get().has_value() || model.question.get().has_value(), .stoppable = true};
}

std::optional<ReadAloudButton> readAloudButton(const UITask& task, const AppModel& model) {
    if (task.state != UITaskState::done || task.reply.empty() || model.isRunning.get() || model.companionOpen.get())
        return std::nullopt;
    // Tested before the voice check, so the reply being read can be stopped even when listening is
    // on.
    if (model.readingReply.get() == task.id)
        return ReadAloudButton{.reading = true,
                               .enabled = true,
                               .title = "Stop reading",
                               .symbol = "stop.circle",
                               .help = "Stop reading (Esc)"};
    // Any one of the three disables the button: with listening set to off, a listener that is not
    // yet off or a held talk key still does.
    const bool voiceBusy =
        model.settings.get().listenMode != UIListenMode::off || !model.listener.get().isOff() || model.talkHeld.get();
    return ReadAloudButton{.reading = false,
                           .enabled = !voiceBusy,
                           .title = "Read aloud",
                           .symbol = "speaker.wave.2",
                           .help = "Use a voice on this Mac. Turn off listening first."};
}

// Separating the waiting state lets the clock slow from an interval of 0.1 to 1.0 while the person
// decides.
int clockKey(const AppModel& model) {
    if (!model.isRunning.get()) return 0;
    return model.confirm.get() || model.question.get() ? 1 : 2;
}

std::optional<double> clockInterval(int key) {
    if (key == 1) return 1.0;
    if (key == 2) return 0.1;
    return std::nullopt;
}

std::vector<std::int64_t> contentSignature(const std::vector<UITask>& tasks) {
    if (tasks.empty()) return {};
    const UITask& last = tasks.back();
    // Tells whether the last step has a result at all; a step that failed counts as much as one
    // that succeeded.
    const bool finished = !last.steps.empty() && last.steps.back().ok.has_value();
    // Two steps, the last with a result, and the reply "Done" give 2, 4, 1. The reply is measured
    // in character clusters, not bytes.
    return {static_cast<std::int64_t>(last.steps.size()),
            static_cast<std::int64_t>(ToviPlatform::Text::clusterCount(last.reply)), finished ? 1 : 0};
}

void ConversationFollow::scrolled(double visibleMaxY, double contentHeight) {
    // With a content height of 1000, a visible bottom of 960 counts as the end and 959 does not.
    // Content shorter than the view always counts.
    atBottom_ = visibleMaxY >= contentHeight - endSlack;
}

bool ConversationFollow::lastTaskChanged(const std::vector<UITask>& tasks) {
    // A running last task pulls the list down even when the person has scrolled up; a finished one
    // does so only from the end.
    const bool jump = atBottom_ || (!tasks.empty() && tasks.back().state == UITaskState::running);
    if (jump) jumped();
    return jump;
}

// Growth within the last task never pulls back someone who has scrolled up, even while it runs.
bool ConversationFollow::contentChanged() { return atBottom_; }

void startNewConversation(const AppModel& model, ToviRouter& router) {
    model.actions.get().newConversation();
    router.focusComposer();
}

}  // namespace ToviUI
