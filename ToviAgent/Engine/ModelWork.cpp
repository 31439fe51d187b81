// The route of a model task, in its fixed order.
#include <limits>

#include "ToviAgent/Engine/AgentEngine.h"
#include "ToviAgent/FixedRoutes/ChartRoutes.h"
#include "ToviAgent/FixedRoutes/DirectRoutes.h"
#include "ToviAgent/Requests/RequestShape.h"
#include "ToviAgent/Requests/WindowSwitch.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviAgent {

namespace {

constexpr double never = std::numeric_limits<double>::infinity();

bool endedOrCancelled(const TaskContext& task) { return task.token->isCancelled() || task.isFinished(); }

}  // namespace

void AgentEngine::modelWork(const std::shared_ptr<TaskContext>& task) {
    // 1. Work started on words still being spoken ends first.
    ahead_.await(task);
    if (endedOrCancelled(*task)) return;

    // 2–5. The answer to the engine's own question, words that continue earlier ones, and holding back.
    bool answer = false, continuing = false, holds = false;
    double now = 0;
    {
        std::lock_guard<std::mutex> guard(lock);
        now = parts_.clock.now();
        answer = awaitingAnswer_ && now - awaitingSince_ < answerWindowSeconds;
        if (!answer) {
            std::lock_guard<std::mutex> taskGuard(task->lock);
            continuing = !pendingSteer_.empty() || !task->personWords.empty();
        }
    }
    if (answer) {
        continuing = true;
        std::lock_guard<std::mutex> guard(task->lock);
        task->taskNotes.push_back(answerNote);
    } else {
        bool addressed = true;
        {
            std::lock_guard<std::mutex> guard(task->lock);
            addressed = task->addressed;
        }
        double engagedAt = 0;
        {
            std::lock_guard<std::mutex> guard(lock);
            engagedAt = lastEngagedAt_;
        }
        holds = !addressed && now - engagedAt >= engagementSeconds &&
                (RequestShape::calledByName(task->text) || RequestShape::narration(task->text));
    }
    bool addressed = true;
    {
        std::lock_guard<std::mutex> guard(task->lock);
        task->holdsFirstActions = holds;
        task->maySilence = holds;
        addressed = task->addressed;
    }

    // 6. A mere acknowledgement ends at once, silently.
    {
        std::lock_guard<std::mutex> guard(lock);
        if (!addressed && !continuing && parts_.clock.now() - lastAskedAt_ >= acknowledgementSeconds &&
            RequestShape::isBackchannel(task->text)) {
            sealLocked(task, TaskState::done, "", std::nullopt, true);
            return;
        }
    }

    // 7–8. The direct window and click routes, for a request on its own
    // while steps can be taken.
    if (!continuing) {
        std::string autonomy;
        std::shared_ptr<ClickRouter> router;
        bool steps = false;
        {
            std::lock_guard<std::mutex> guard(lock);
            autonomy = parts_.settings.autonomyLabel;
            router = clickRouter_;
            steps = static_cast<bool>(stepServer_);
        }
        if (steps && autonomy != "guide") {
            if (const auto ask = WindowSwitch::parse(task->text)) return direct_->switchWindow(task, *ask);
            if (router && router->isEligible(task->text) && !router->backingOff()) return direct_->click(task, *router);
        }
    }

    // 9–11. The first look beside opening a session.
    phase(Phase::observing, task);
    const double t = parts_.clock.now();
    auto granted = ToviCore::OneShot<SessionBook::Grant>::make();
    (void)spawnJob(
        [this, task, granted] { granted->resolve(sessions_.forTurn(task)); },
        [granted] {
            granted->resolve(SessionBook::Grant{.error = std::make_exception_ptr(ToviCore::CancellationError())});
        });
    const FirstLook first = firstObservation(task);
    const auto grant = granted->waitFor(parts_.sleeper, never, task->token.get());
    task->addObserve(first.ms);
    {
        std::lock_guard<std::mutex> guard(task->lock);
        task->t.modelMS += std::max(0.0, (parts_.clock.now() - t) * 1000 - first.ms);
    }
    // 12. A stop, a newer request or the ceiling sealed the task already.
    if (!grant || endedOrCancelled(*task)) return;
    // 13–14.
    emit(AgentEvent::observed(static_cast<std::int64_t>(first.look->elements.size()), first.ms), task);
    show(first.look, *task, first.mark);
    // 15.
    if (grant->error) {
        const auto words = errorWords(grant->error);
        std::lock_guard<std::mutex> guard(lock);
        sealLocked(task, TaskState::failed, words.reply, words.error, false);
        return;
    }
    // 16. Chart drafting is the clinical route's.
    std::string autonomy;
    {
        std::lock_guard<std::mutex> guard(lock);
        autonomy = parts_.settings.autonomyLabel;
    }
    bool wordsAdded = false;
    {
        std::lock_guard<std::mutex> guard(task->lock);
        wordsAdded = !task->personWords.empty();
    }
    if (addressed && !continuing && !wordsAdded && autonomy != "guide" &&
        ClinicalPlanning::applies(task->text, *first.look)) {
        chart_->draft(task, first.look);
        return;
    }
    // 17.
    modelTurns(task, first.look, grant->session, grant->reused, first.pictureReady);
}

}  // namespace ToviAgent
