/*
 * Runs the phone's session from pairing to close. toggle starts a channel and hands it to open,
 * which narrows the agent to one app; from then on channel_ being set is what marks a session as
 * open. Messages come in through companionCommand and reach the agent through parts_, while
 * companionState builds what the phone shows from the window's model. endCompanion undoes open,
 * and halted records the stop that the state then reports.
 */
#include "ToviKit/CompanionSide/CompanionSide.h"

#include "ToviAgent/Privacy/ControlPrivacy.h"
#include "ToviPlatform/Text/AssistantName.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviKit {

namespace {

namespace Text = ToviPlatform::Text;
using CompanionWire::Message;

// Counted in clusters, as Text::clusterCount does, not in bytes: a prompt of exactly 2000 passes
// and one of 2001 is dropped.
constexpr std::size_t longestPrompt = 2000;
constexpr std::size_t longestStateText = 12000;
constexpr std::string_view hidden = "\u2022\u2022\u2022\u2022";
constexpr const char* phoneLeft =
    "The phone left the session. To pair a phone again, end the session and open a new one.";
constexpr const char* taskStopped = "The task stopped.";

std::optional<std::string> member(const Message& message, const std::string& key) {
    const auto found = message.find(key);
    if (found == message.end()) return std::nullopt;
    return found->second;
}

}  // namespace

// With the secret "blue7", "use blue7, then blue7" becomes the mask twice, with the words around
// it kept. Matching is exact, so "Blue7" would stay.
std::string CompanionSide::phoneSafe(std::string_view text, const std::vector<std::string>& secrets) {
    // The secrets whole first: a card-like one keeps none of its digits.
    std::string out(text);
    for (const auto& secret : secrets) {
        // An empty string is found at every position, so the loop below would keep inserting masks
        // without end.
        if (secret.empty()) continue;
        for (std::size_t found = out.find(secret); found != std::string::npos; found = out.find(secret, found)) {
            out.replace(found, secret.size(), hidden);
            // Resumes after the mask just written, so a secret made of the mask's own characters
            // is not found in it again and again.
            found += hidden.size();
        }
    }
    return ToviAgent::ControlPrivacy::withCardNumbersMasked(out, hidden);
}

std::shared_ptr<CompanionSide> CompanionSide::make(Parts parts) {
    return std::shared_ptr<CompanionSide>(new CompanionSide(std::move(parts)));
}

ToviPlatform::Timebase& CompanionSide::time() { return parts_.time ? *parts_.time : Companion::realTime(); }

void CompanionSide::toggle() {
    if (channel_) {
        endCompanion("companion closed");
        return;
    }
    if (parts_.busy()) {
        parts_.notice("Finish or stop the current task first.");
        return;
    }
    // An unset sessionApp counts like one that finds no app: the notice is shown and nothing is
    // opened.
    const auto target = parts_.host.sessionApp ? parts_.host.sessionApp() : std::nullopt;
    if (!target) {
        parts_.notice(
            ToviPlatform::AssistantName::named("Switch to the app @NAME@ should work in, then open Vudo & Ravod."));
        return;
    }
    auto channel = Companion::make(*parts_.main, time());
    try {
        // Started before open changes anything, so a failed start leaves the conversation, the app
        // limits and the model as they were. weak_from_this works here because make is the way to
        // build the object, always in a shared_ptr.
        channel->start(weak_from_this(), parts_.host);
    } catch (const CompanionUnavailable&) {
        parts_.notice("Install Node.js and the optional companion. See companion/README.md.");
        return;
    }
    open(std::move(channel), *target);
}

void CompanionSide::open(std::shared_ptr<CompanionChannel> channel, const ToviCore::AppInfo& target) {
    parts_.sharingStarts();
    parts_.restrictTo(target);
    parts_.newConversation();
    parts_.shareGate(target);
    channel_ = std::move(channel);
    target_ = target;
    // A stop from the session before must not make the new one begin as "Stopped".
    stoppedTask_.reset();
    parts_.clearConfirmPolicies();
    parts_.model->companionOpen.set(true);
    parts_.model->dismissMessage();
    parts_.notice(ToviPlatform::AssistantName::named("Companion open for " + target.name +
                                                     ". Use the @NAME@ menu to end sharing."));
}

void CompanionSide::halted(const std::string& reason) {
    if (!channel_) return;
    // The outer optional says that a stop happened, the inner one which task was current. A stop
    // while only a queued request waits, with no current task, gives a set outer and an empty
    // inner value, and the first task to become current then ends the stopped state.
    if (parts_.busy()) stoppedTask_ = parts_.currentTask ? parts_.currentTask() : std::nullopt;
    if (reason != "companion stop") channel_->send({{"type", "halt"}});
}

// Also safe to reach twice, since the second call finds no channel and returns.
void CompanionSide::endCompanion(const std::string& reason) {
    if (!channel_) return;
    // Emptied before stopEverything, so that halted or endCompanion, if reached from there, return
    // at once. The local pointer keeps the channel alive until it is stopped. The app limits are
    // lifted only after everything was told to stop.
    auto channel = std::exchange(channel_, nullptr);
    target_.reset();
    parts_.model->companionOpen.set(false);
    parts_.stopEverything(reason);
    channel->stop();
    // The previous one's host had its time; this one's is given its own.
    closing_ = std::move(channel);
    parts_.newConversation();
    parts_.restrictTo(std::nullopt);
    parts_.shareGate(std::nullopt);
    if (reason == "companion disconnected")
        parts_.notice(ToviPlatform::AssistantName::named("Companion closed. @NAME@ stopped."));
}

void CompanionSide::companionCommand(const Message& message) {
    if (!channel_) return;
    const auto type = member(message, "type");
    if (!type) return;
    if (*type == "stop") {
        // A stop that finds nothing running or waiting is told so: the
        // phone would otherwise wait for a change that never comes.
        const bool idle = !parts_.busy();
        parts_.stopEverything("companion stop");
        if (idle && channel_) channel_->send({{"type", "idle"}});
        return;
    }
    if (*type == "left") {
        parts_.notice(phoneLeft);
        return;
    }
    if (*type == "approve" || *type == "decline") {
        const auto card = parts_.answerableCard();
        // A message without an id compares unequal to every card, so it decides nothing. An id
        // from an earlier card fails the same way, and a late tap cannot approve the next one.
        if (!card || member(message, "id") != *card) return;
        parts_.resolveCard(*type == "approve");
        return;
    }
    if (*type != "prompt") return;
    const auto text = member(message, "text");
    if (!text || Text::clusterCount(*text) > longestPrompt || parts_.cardOpen()) return;
    // Only a prompt that would start new work brings the app forward. Words for a running task, an
    // answer to an open question and the app's own control phrases go straight to submit.
    if (!parts_.running() && !parts_.questionOpen() && !parts_.routesToTovi(*text) && target_) {
        // The shared application comes to the front first; a stop or the
        // session's end meanwhile wins.
        const auto generation = parts_.stopGeneration();
        const std::weak_ptr<CompanionChannel> channel = channel_;
        const ToviCore::AppInfo target = *target_;
        std::weak_ptr<CompanionSide> weak = weak_from_this();
        // The worker gets copies of the focus function and the target, so it touches no member off
        // the main thread. An unset focus counts as a failure to focus.
        parts_.offMain(
            [focus = parts_.host.focus, target] { return focus && focus(target); },
            [weak, channel, generation, target, prompt = *text](bool focused) {
                const auto self = weak.lock();
                // The prompt is dropped if the session closed, another one replaced it or a stop
                // came while focusing. The channel comparison tells a new session from the one
                // that sent the prompt.
                if (!self || !self->channel_ || self->channel_ != channel.lock() ||
                    self->parts_.stopGeneration() != generation)
                    return;
                if (!focused) {
                    self->parts_.notice(target.name + " is not open. End the session on the laptop and start again.");
                    return;
                }
                self->submit(prompt);
            });
        return;
    }
    submit(*text);
}

std::vector<std::string> CompanionSide::statedSecrets() const {
    std::vector<std::string> secrets;
    for (const auto& task : parts_.model->tasks())
        for (auto& secret : ToviAgent::ControlPrivacy::statedSecrets(task.text)) secrets.push_back(std::move(secret));
    return secrets;
}

void CompanionSide::submit(const std::string& text) {
    // No value means accepted; an empty sentence is a refusal with nothing to show.
    if (const auto refused = parts_.submit(text); refused && !refused->empty()) parts_.notice(*refused);
}

Message CompanionSide::companionState() {
    std::string text;
    const auto pending = parts_.pendingCard();
    const auto& model = *parts_.model;
    const auto current = parts_.currentTask ? parts_.currentTask() : std::nullopt;
    // A stop holds until another task starts.
    if (stoppedTask_ && current && current != *stoppedTask_) stoppedTask_.reset();
    const bool stopped = stoppedTask_ && !pending && !model.question();
    const std::string summary = parts_.stepSummary();
    // The first that applies wins: card, question, message, notice, stop, then the step. The step
    // shown at a card is remembered anew each time the state is built.
    if (pending) {
        stepBeforeCard_ = StepSeen{.task = current, .summary = summary};
        text = pending->question + "\n" + pending->reason;
    } else if (const auto question = model.question()) {
        text = *question;
    } else if (const auto message = model.message()) {
        text = message->text;
    } else if (const auto notice = model.notice()) {
        text = *notice;
    } else if (stopped) {
        text = taskStopped;
    } else if (!stepBeforeCard_ || stepBeforeCard_->task != current || stepBeforeCard_->summary != summary) {
        // Once a card goes, the step before it is not shown again: only the
        // next step, when it starts.
        stepBeforeCard_.reset();
        text = summary;
    }
    // A status "Working" with the target Mail gives "Working · in Mail"; an empty status after a
    // stop gives "Stopped · in Mail".
    std::vector<std::string> parts;
    if (const auto status = model.statusLine(); !status.empty())
        parts.push_back(status);
    else if (stopped)
        parts.emplace_back("Stopped");
    if (target_) parts.push_back("in " + target_->name);
    // Masked before it is cut: cutting first could split a secret at the limit and leave a part
    // that no longer matches.
    return {{"type", "state"},
            {"status", Text::joined(parts, " \u00B7 ")},
            {"text", Text::prefix(phoneSafe(text, statedSecrets()), longestStateText)},
            {"id", pending ? pending->id : ""}};
}

}  // namespace ToviKit
