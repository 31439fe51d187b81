// The phone companion's side wired to the coordinator. The side lives only
// as long as the coordinator: what it is handed may read it.
#include "ToviKit/CompanionSide/CompanionSide.h"
#include "ToviKit/Assembly/RunningSystem.h"
#include "ToviKit/Coordinator/Cards.h"
#include "ToviKit/Coordinator/ConfirmPolicies.h"
#include "ToviKit/Coordinator/Coordinator.h"
#include "ToviKit/Workflows/WorkflowSide.h"
#include "ToviKit/LiveSystem/LiveSystem.h"
#include "ToviKit/ReadingAloud/ReplyReading.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviKit {

// Runs from make, once the constructor has built the sides these functions read. stopEverything
// and shutdown use companion_ without testing it, so this must come before either.
void Coordinator::attachCompanion() {
    companion_ = CompanionSide::make({
        .model = model_,
        .main = main_,
        .time = deps_.companionTime,
        .host = deps_.companionHost.value_or(CompanionHost{}),
        .busy =
            [this] {
                // pendingOrigins covers requests accepted but not yet running, which running()
                // alone would miss.
                const bool waiting = cards_->isOpen() || model_->confirm() || model_->question();
                return running() || !events_->book().pendingOrigins.empty() || waiting;
            },
        .running = [this] { return running(); },
        .cardOpen = [this] { return cards_->pendingConfirm() || model_->confirm(); },
        .questionOpen = [this] { return cards_->pendingAsk() || model_->question(); },
        .pendingCard = [this]() -> std::optional<ToviUI::UIConfirm> {
            if (const auto& pending = cards_->pendingConfirm()) return pending->card;
            return std::nullopt;
        },
        .answerableCard = [this]() -> std::optional<std::string> {
            // Gives the id just while an answer would still count: the card must belong to the
            // current task and be younger than its time-out. Raised at 100 with a limit of 60, it
            // is answerable at 159 and no longer at 160.
            const auto& pending = cards_->pendingConfirm();
            if (!pending) return std::nullopt;
            const auto& current = events_->book().currentTaskID;
            if (!current || pending->taskID != *current) return std::nullopt;
            if (!(now() - cards_->confirmRaisedAt() < cards_->confirmTimeout)) return std::nullopt;
            return pending->card.id;
        },
        .currentTask = [this] { return events_->book().currentTaskID; },
        .resolveCard = [this](bool approve) { app.resolveConfirm(approve, true); },
        .stepSummary = [this] { return events_->book().currentStepSummary; },
        .notice = [this](const std::string& text) { showNotice(text); },
        .stopEverything = [this](const std::string& reason) { (void)stopEverything(reason); },
        .sharingStarts =
            [this] {
                // A replay is stopped and a recording thrown away, so neither carries over into
                // the shared session.
                replies_->stop();
                if (model_->replayingWorkflow()) stopEverything("Sharing started");
                workflows_->discardRecording();
            },
        .restrictTo =
            [this](const std::optional<ToviCore::AppInfo>& target) {
                const auto& live = deps_.live;
                if (!live) return;
                // No target means no process id, and passing that on lifts the restriction from
                // both the perceiver and the actuator.
                const auto pid = target ? std::optional(target->pid) : std::nullopt;
                live->perceiver()->restrictToCompanionApp(pid);
                live->actuator()->updateSettings([&](ToviAct::ActuatorSettings& s) { s.companionPID = pid; });
            },
        .shareGate =
            [this](const std::optional<ToviCore::AppInfo>& target) {
                if (!system_) return;
                // Sharing is on just while a target is set: the target goes in first when starting
                // and comes out last when ending.
                if (target) {
                    system_->gate().setSharingTarget(target);
                    system_->gate().setSharing(true);
                } else {
                    system_->gate().setSharing(false);
                    system_->gate().setSharingTarget(std::nullopt);
                }
            },
        .newConversation =
            [this] {
                // The last reply is cleared with the engine's conversation; otherwise a request to
                // repeat could bring back words from the other side of the session boundary.
                if (const auto engine = engineBox_->get()) engine->resetConversation();
                events_->book().lastReply.reset();
            },
        .clearConfirmPolicies = [this] { confirmPolicies_->forgetRequests(); },
        .routesToTovi = [this](const std::string& text) { return routesToTovi(text); },
        .stopGeneration = [this] { return stopGeneration_->get(); },
        .submit = [this](const std::string& text) -> std::optional<std::string> {
            // A value means the request was blocked, and it may be an empty sentence. No value
            // covers the other outcomes, including an answer, a control or a stop.
            const auto outcome = handle(text, Source::typed, true, true);
            if (const auto* blocked = std::get_if<Outcome::Blocked>(&outcome.value)) return blocked->sentence;
            return std::nullopt;
        },
        .offMain =
            [this](std::function<bool()> work, std::function<void(bool)> done) {
                // The outer function does the work away from the main thread; the function it
                // returns carries the result back for done, which may then touch main-thread
                // state.
                offMain([work = std::move(work), done = std::move(done)]() -> std::function<void()> {
                    return [done, result = work()] { done(result); };
                });
            },
    });
}

bool Coordinator::routesToTovi(const std::string& text) const {
    // Without a router nothing counts as a control, so the text is treated as an ordinary prompt.
    const auto router = routerBox_->get();
    if (!router) return false;
    const auto routed =
        router->route(ToviPlatform::Text::trimmed(text), ToviReflex::ReflexContext{.taskRunning = running()});
    return routed.asControl() != nullptr;
}

}  // namespace ToviKit
