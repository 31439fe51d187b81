// The phone companion session: opening and ending it, the phone's messages
// and the state the phone is shown. Main thread throughout.
#include "ToviKit/Coordinator/Coordinator.h"
#include "ToviKit/ReadingAloud/ReplyReading.h"
#include "ToviPlatform/Text/AssistantName.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviKit {

namespace {

namespace Text = ToviPlatform::Text;
using CompanionWire::Message;

// Measured in text clusters: a prompt of 2000 clusters passes, and one of 2001 is dropped without
// a notice.
constexpr std::size_t longestPrompt = 2000;
constexpr std::size_t longestStateText = 12000;

// Keeps a missing field apart from an empty one. The card check relies on this: a message without
// an id gives no value, which equals no card's id.
std::optional<std::string> member(const Message& message, const std::string& key) {
    const auto found = message.find(key);
    if (found == message.end()) return std::nullopt;
    return found->second;
}

}  // namespace

ToviPlatform::Timebase& Coordinator::companionTime() {
    return deps_.companionTime ? *deps_.companionTime : Companion::realTime();
}

// One control opens and ends the session. Ending needs no conditions; opening is refused while a
// task, a waiting request or a card exists, since a session restricts the engine to one
// application and resets its conversation.
void Coordinator::toggleCompanion() {
    if (companion_) {
        endCompanion("companion closed");
        return;
    }
    // The cards' own state and the window's model are both read, so a card known to just one of
    // them still blocks the opening.
    const bool waiting = cards_->isOpen() || model_->confirm() || model_->question();
    if (running() || !events_->book().pendingOrigins.empty() || waiting) {
        showNotice("Finish or stop the current task first.");
        return;
    }
    const auto target = companionHost_.sessionApp ? companionHost_.sessionApp() : std::nullopt;
    if (!target) {
        showNotice(
            ToviPlatform::AssistantName::named("Switch to the app @NAME@ should work in, then open Vudo & Ravod."));
        return;
    }
    // The channel is started before any shared state changes, so a failed start leaves nothing to
    // undo except telling the person.
    auto channel = Companion::make(*main_, companionTime());
    try {
        channel->start(weak_from_this(), companionHost_);
    } catch (const CompanionUnavailable&) {
        showNotice("Install Node.js and the optional companion. See companion/README.md.");
        return;
    }
    openCompanion(std::move(channel), *target);
}

void Coordinator::openCompanion(std::shared_ptr<CompanionChannel> channel, const ToviCore::AppInfo& target) {
    // Reading aloud, a replay and a recording are ended first. Then the perceiver and the actuator
    // are narrowed to the target's process, before the gate is told that sharing is on.
    replies_->stop();
    if (model_->replayingWorkflow()) stopEverything("Sharing started");
    discardWorkflowRecording();
    if (const auto& live = deps_.live) {
        live->perceiver()->restrictToCompanionApp(target.pid);
        live->actuator()->updateSettings([&](ToviAct::ActuatorSettings& s) { s.companionPID = target.pid; });
    }
    if (const auto engine = engineBox_->get()) engine->resetConversation();
    events_->book().lastReply.reset();
    if (system_) {
        // The target is set before sharing is switched on, and endCompanion takes them back in
        // reverse, so the gate does not share without a target in between.
        system_->gate().setSharingTarget(target);
        system_->gate().setSharing(true);
    }
    companion_ = std::move(channel);
    companionTarget_ = target;
    confirmPolicyByTitle_.clear();
    model_->companionOpen.set(true);
    // Dismissed before the notice, because showNotice also puts up a message and this call would
    // take it away again.
    model_->dismissMessage();
    showNotice(ToviPlatform::AssistantName::named("Companion open for " + target.name +
                                                  ". Use the @NAME@ menu to end sharing."));
}

void Coordinator::endCompanion(const std::string& reason) {
    if (!companion_) return;
    // The member is emptied before anything is stopped, so a call that comes back into
    // endCompanion during the stop finds no session and returns, and a prompt still waiting for
    // its application to come forward is abandoned.
    auto channel = std::exchange(companion_, nullptr);
    companionTarget_.reset();
    model_->companionOpen.set(false);
    stopEverything(reason);
    channel->stop();
    // The previous one's host had its time; this one's is given its own.
    closingCompanion_ = std::move(channel);
    if (const auto engine = engineBox_->get()) engine->resetConversation();
    events_->book().lastReply.reset();
    if (const auto& live = deps_.live) {
        live->perceiver()->restrictToCompanionApp(std::nullopt);
        live->actuator()->updateSettings([](ToviAct::ActuatorSettings& s) { s.companionPID.reset(); });
    }
    if (system_) {
        system_->gate().setSharing(false);
        system_->gate().setSharingTarget(std::nullopt);
    }
    // Just this reason is announced. Other endings, such as the one from toggleCompanion, close
    // without a notice.
    if (reason == "companion disconnected")
        showNotice(ToviPlatform::AssistantName::named("Companion closed. @NAME@ stopped."));
}

void Coordinator::companionCommand(const Message& message) {
    if (!companion_) return;
    const auto type = member(message, "type");
    if (!type) return;
    // Handled ahead of the card and prompt checks, so a stop works whatever is open or running.
    if (*type == "stop") {
        stopEverything("companion stop");
        return;
    }
    if (*type == "approve" || *type == "decline") {
        const auto& pending = cards_->pendingConfirm();
        // The id ties the tap to the card it was shown with; an answer meant for an earlier card
        // must not settle the one that replaced it.
        if (!pending || member(message, "id") != pending->card.id) return;
        const auto& current = events_->book().currentTaskID;
        if (!current || pending->taskID != *current) return;
        // With a time-out of 60 and a card raised at 100, an answer at 159 counts and one at 160
        // does not, even if the card has not closed yet.
        if (!(now() - cards_->confirmRaisedAt() < cards_->confirmTimeout)) return;
        resolveConfirm(*type == "approve", true);
        return;
    }
    if (*type != "prompt") return;
    const auto text = member(message, "text");
    // While a confirmation is open a prompt is dropped, so free text from the phone cannot act as
    // consent.
    if (!text || Text::clusterCount(*text) > longestPrompt || cards_->pendingConfirm() || model_->confirm()) return;
    const bool questionOpen = cards_->pendingAsk() || model_->question();
    // Bringing the application forward is for a new task alone. An answer to a question, words for
    // a running task and control phrases go straight to handle.
    if (!engineRunning() && !model_->isRunning() && !questionOpen && !routesToTovi(*text) && companionTarget_) {
        // The shared application comes to the front first; a stop or the
        // session's end meanwhile wins.
        const auto generation = stopGeneration_->get();
        const std::weak_ptr<CompanionChannel> channel = companion_;
        const ToviCore::AppInfo target = *companionTarget_;
        // The first test matters: after the session ends both the member and the locked pointer
        // can be null, and two null pointers would compare equal.
        const auto still = [channel, generation](const Coordinator& c) {
            return c.companion_ && c.companion_ == channel.lock() && c.stopGeneration_->get() == generation;
        };
        offMain<bool>(
            [focus = companionHost_.focus, target] { return focus && focus(target); },
            [still, target, prompt = *text](Coordinator& c, bool focused) {
                if (!still(c)) return;
                if (!focused) {
                    c.showNotice(target.name + " is not open. End the session on the laptop and start again.");
                    return;
                }
                const auto outcome = c.handle(prompt, Source::typed, true, true);
                if (const auto* blocked = std::get_if<Outcome::Blocked>(&outcome.value);
                    blocked && !blocked->sentence.empty())
                    c.showNotice(blocked->sentence);
            });
        return;
    }
    const auto outcome = handle(*text, Source::typed, true, true);
    if (const auto* blocked = std::get_if<Outcome::Blocked>(&outcome.value); blocked && !blocked->sentence.empty())
        showNotice(blocked->sentence);
}

Message Coordinator::companionState() {
    std::string text;
    const auto& pending = cards_->pendingConfirm();
    // The text is picked in order of urgency: confirmation, question, message, notice, then the
    // step summary. Text and id are taken from the same pending card, so the phone answers what it
    // displays.
    if (pending) {
        text = pending->card.question + "\n" + pending->card.reason;
    } else if (const auto question = model_->question()) {
        text = *question;
    } else if (const auto message = model_->message()) {
        text = message->text;
    } else if (const auto notice = model_->notice()) {
        text = *notice;
    } else {
        text = events_->book().currentStepSummary;
    }
    // An empty status leaves no stray separator: "Working" with a target named Notes gives
    // "Working · in Notes", and without a status just "in Notes".
    std::vector<std::string> parts;
    if (const auto status = model_->statusLine(); !status.empty()) parts.push_back(status);
    if (companionTarget_) parts.push_back("in " + companionTarget_->name);
    return {{"type", "state"},
            {"status", Text::joined(parts, " \u00B7 ")},
            {"text", Text::prefix(text, longestStateText)},
            {"id", pending ? pending->card.id : ""}};
}

bool Coordinator::routesToTovi(const std::string& text) const {
    const auto router = routerBox_->get();
    if (!router) return false;
    // Tells a control phrase from a task. The running flag is passed along because the router is
    // given the context as well as the words.
    const auto routed = router->route(Text::trimmed(text), ToviReflex::ReflexContext{.taskRunning = running()});
    return routed.asControl() != nullptr;
}

}  // namespace ToviKit
