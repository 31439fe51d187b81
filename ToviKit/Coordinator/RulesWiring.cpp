// The standing rules' side wired to the coordinator: the sound listener,
// the microphone, the gate that says whether a rule may run, and a rule's
// request handed to handle().
#include <map>

#include "ToviKit/Coordinator/Cards.h"
#include "ToviKit/Coordinator/Coordinator.h"
#include "ToviKit/MachineSide/MachineSide.h"
#include "ToviKit/StandingRules/RuleSide.h"
#include "ToviKit/VoicePipeline/VoiceSide.h"
#include "ToviPlatform/Text/AssistantName.h"

namespace ToviKit {

namespace {

// Builds the rule side and answers its questions from the coordinator's state. makeRuleBook hands
// over the dependencies plus a set of callbacks; through them the side asks ruleGate and
// lastAskedTime, submits a request to handle() and learns whether it started. The gate and the
// last-asked time share askedAt and awaitingAnswerUntil in the event book, so a refusal by one
// changes what the other reports.
constexpr double longAgo = -1000000;

}  // namespace

// Must run once a shared_ptr owns the coordinator, because the weak pointers taken here would
// otherwise be empty and their callbacks would do nothing.
void Coordinator::makeRuleBook() {
    auto microphone = deps_.microphoneAccess;
    // The fallback asks for the permissions at each call instead of storing an answer. A missing
    // function or a missing microphone entry reads as denied.
    if (!microphone)
        microphone = [permissions = deps_.permissions] {
            const auto states =
                permissions ? permissions() : std::map<ToviUI::UIPermissionKind, ToviUI::UIPermissionState>{};
            const auto found = states.find(ToviUI::UIPermissionKind::microphone);
            return found == states.end() ? ToviUI::UIPermissionState::denied : found->second;
        };
    auto ask = deps_.askForMicrophone;
    if (!ask)
        ask = [weak = weak_from_this(), main = main_] {
            // Posted work may run after the coordinator is gone, so it holds a weak pointer and
            // also checks for shutdown.
            main->post([weak] {
                if (const auto self = weak.lock(); self && !self->shutDown_)
                    self->machine_->requestPermission(ToviUI::UIPermissionKind::microphone);
            });
        };
    std::weak_ptr<Coordinator> weak = weak_from_this();
    // The side is the coordinator's own and goes with it: what it is handed may read it.
    rules_ = RuleSide::make({
        .model = model_,
        .main = main_,
        .clock = deps_.clock,
        .ears = deps_.soundHearing,
        .microphone = std::move(microphone),
        .askForMicrophone = std::move(ask),
        .makeWork = [this] { return makeWork(); },
        .gate = [this] { return ruleGate(); },
        .lastAsked = [this] { return lastAskedTime(); },
        .stopGeneration = [this] { return stopGeneration_->get(); },
        .submit =
            [this](const std::string& request) {
                auto& book = events_->book();
                // A rule never opens, extends or closes the voice follow-up window.
                const double followUp = book.followUpUntil;
                // The request goes through the same handle() as others, marked with Source::rule.
                // The follow-up time is saved before and put back after, because handling may move
                // it.
                const Outcome outcome = handle(request, Source::rule, true, false);
                book.followUpUntil = followUp;
                // started means work began. A control command or a stop sets shown but not
                // started, so the side can show it without expecting a task to finish.
                const bool started = std::holds_alternative<Outcome::Actions>(outcome.value) ||
                                     std::holds_alternative<Outcome::Submitted>(outcome.value);
                return RuleSide::Submission{
                    .started = started,
                    .shown = started || std::holds_alternative<Outcome::Control>(outcome.value) ||
                             std::holds_alternative<Outcome::Stopped>(outcome.value),
                };
            },
        .idle = [this] { return !running() && events_->book().pendingOrigins.empty(); },
        .clearTaskTriggers = [this] { events_->book().ruleTaskTriggers.clear(); },
        .tone =
            [this] {
                if (settings().sounds) voice_->playEarcon(ToviVoice::Earcons::Kind::heardYou);
            },
        .offMain =
            [weak](std::function<void()> work) {
                // The coordinator stays locked for the length of this call, which keeps the this
                // pointer inside sideWork()'s function valid while it is used.
                if (const auto self = weak.lock()) self->sideWork()(std::move(work));
            },
    });
    // The book exists only after RuleSide::make, so this comes last. With no engine in the box,
    // nothing is handed over.
    if (const auto engine = engineBox_->get()) engine->setRuleBook(rules_->book());
}

// MARK: - The gate

RuleGate Coordinator::ruleGate() {
    auto& book = events_->book();
    // Records the time of the refusal as well, so lastAskedTime knows a question was open then.
    // The locked screen skips this, as nobody was asked anything.
    const auto asked = [&](std::string reason) {
        book.askedAt = now();
        return RuleGate::blocked(std::move(reason));
    };
    if (machine_->screenUnavailable()) return RuleGate::blocked("the screen is locked");
    if (model_->confirm() || cards_->pendingConfirm()) return asked("answer Yes or No first");
    if (model_->question() || cards_->pendingAsk()) return asked("answer the question first");
    if (!engineRunning() && !model_->isRunning() && engineAwaitingAnswer())
        return asked(ToviPlatform::AssistantName::named("@NAME@ is waiting for your answer"));
    if (voice_->utterance().started || model_->talkHeld() || voice_->listen().pushToTalkActive())
        return RuleGate::speaking();
    // A pending origin is enough to be busy, so a rule cannot slip in between a request's
    // submission and its start.
    if (running() || !book.pendingOrigins.empty()) return RuleGate::busy();
    return RuleGate::free();
}

// A deadline that has passed counts as the end of the wait: askedAt 50 with a deadline of 80 gives
// 80 at time 90, but 50 at time 70. With neither set, the result is longAgo.
double Coordinator::lastAskedTime() {
    auto& book = events_->book();
    const double asked = book.askedAt.value_or(longAgo);
    const double until = book.awaitingAnswerUntil.value_or(longAgo);
    if (until > now()) {
        // The wait ended before its deadline, so the deadline is forgotten and cannot later pass
        // for the time of a question.
        if (!engineAwaitingAnswer()) book.awaitingAnswerUntil.reset();
        return asked;
    }
    return std::max(asked, until);
}

}  // namespace ToviKit
