// The step path the routes share (the step server, the settle after a
// step), and what the direct routes borrow from the engine: their looks, the
// fast seal, whether the person said more or adds some, and the hand-over to
// the turn loop.
#include "ToviAgent/Engine/AgentEngine.h"

namespace ToviAgent {

using ToviCore::Action;

namespace {

bool over(const TaskContext& task) { return task.token->isCancelled() || task.isFinished(); }

}  // namespace

void AgentEngine::setStepServer(StepServer server) {
    std::lock_guard<std::mutex> guard(lock);
    stepServer_ = std::move(server);
}

bool AgentEngine::saidMore(const std::shared_ptr<TaskContext>& task) const {
    {
        std::lock_guard<std::mutex> guard(lock);
        if (!pendingSteer_.empty()) return true;
    }
    std::lock_guard<std::mutex> guard(task->lock);
    return !task->personWords.empty();
}

bool AgentEngine::wordsArrive(const std::shared_ptr<TaskContext>& task) {
    const double start = parts_.clock.now();
    double grace = 0;
    {
        std::lock_guard<std::mutex> guard(lock);
        grace = parts_.settings.fastPathGraceMS / 1000;
    }
    for (;;) {
        if (task->token->isCancelled() || task->isFinished()) return false;
        {
            std::lock_guard<std::mutex> guard(task->lock);
            if (!task->personWords.empty()) return true;
        }
        {
            std::lock_guard<std::mutex> guard(lock);
            if (!pendingSteer_.empty()) return true;
        }
        if (parts_.clock.now() >= start + grace) return false;
        parts_.sleeper.sleep(wordsPollSeconds, task->token.get());
    }
}

void AgentEngine::beginFastSeal(const std::shared_ptr<TaskContext>& task) {
    std::lock_guard<std::mutex> guard(lock);
    std::lock_guard<std::mutex> taskGuard(task->lock);
    task->fastSeal.active = true;
    task->fastSeal.gen = conversationGen_;
    task->fastPath = true;
}

AgentEngine::Outcome AgentEngine::execute(const Action& action, const std::shared_ptr<TaskContext>& task,
                                          const WorkflowStep* replay, const Sight::Found* seen, bool clinical,
                                          const ClinicalPlanning::Form* chart) {
    StepServer server;
    {
        std::lock_guard<std::mutex> guard(lock);
        server = stepServer_;
    }
    if (!server) return Outcome{.result = ToviCore::ActionResult::failure(stepsUnavailable, "engine")};
    std::shared_ptr<WorkflowRecording> recording;
    Look look;
    {
        std::lock_guard<std::mutex> guard(task->lock);
        // From here on a stop may find the act delivered.
        task->fastSeal.delivering = task->fastSeal.active;
        recording = task->recording;
        look = task->currentLocked();
    }
    markAction();
    Outcome out = server(action, task, replay, seen, clinical, chart);
    markAction();
    if (recording && !out.stopped) recording->append(action, look.get(), out.result.ok);
    return out;
}

void AgentEngine::settleAfter(const std::shared_ptr<TaskContext>& task, const Action& action,
                              const ToviCore::ActionResult& result) {
    phase(Phase::settling, task);
    const double t0 = parts_.clock.now();
    if (parts_.settler) (void)parts_.settler->settle(action, result, task->token);
    task->addSettle((parts_.clock.now() - t0) * 1000);
}

AgentEngine::FirstLook AgentEngine::freshLook(const std::shared_ptr<TaskContext>& task) {
    phase(Phase::observing, task);
    const ToviCore::ObserveOptions options = lookOptions();
    FirstLook out{.pictureReady = options.seen};
    const double t0 = parts_.clock.now();
    out.look = turnLook(task, options, out.mark);
    out.ms = (parts_.clock.now() - t0) * 1000;
    if (over(*task)) return out;
    emit(AgentEvent::observed(static_cast<std::int64_t>(out.look->elements.size()), out.ms), task);
    show(out.look, *task, out.mark);
    return out;
}

void AgentEngine::handOver(const std::shared_ptr<TaskContext>& task, const Look& look, bool pictureReady) {
    const double t0 = parts_.clock.now();
    const SessionBook::Grant grant = sessions_.forTurn(task);
    {
        std::lock_guard<std::mutex> guard(task->lock);
        task->t.modelMS += (parts_.clock.now() - t0) * 1000;
    }
    if (over(*task)) return;
    if (grant.session) {
        modelTurns(task, look, grant.session, grant.reused, pictureReady);
        return;
    }
    const ErrorWords words = errorWords(grant.error);
    end(task, TaskState::failed, words.reply, words.error, false);
}

std::optional<AgentEngine::FirstLook> AgentEngine::routeLook(const std::shared_ptr<TaskContext>& task) {
    phase(Phase::observing, task);
    // A hand-over finds the session built, or nearly.
    sessions_.startBuild();
    FirstLook first = firstObservation(task);
    task->addObserve(first.ms);
    if (over(*task)) return std::nullopt;
    emit(AgentEvent::observed(static_cast<std::int64_t>(first.look->elements.size()), first.ms), task);
    show(first.look, *task, first.mark);
    return first;
}

}  // namespace ToviAgent
