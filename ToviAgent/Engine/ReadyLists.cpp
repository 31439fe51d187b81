// Ready action lists, run without the model, and the hand-over of a list
// whose step failed; recording a request and replaying a saved workflow.
// The lists' and replays' bodies are StepLists'.
#include <limits>

#include "ToviAgent/ActionLanguage/ActionCodec.h"
#include "ToviAgent/Engine/AgentEngine.h"
#include "ToviAgent/FixedRoutes/StepLists.h"
#include "ToviAgent/Routes/RouteNotes.h"

namespace ToviAgent {

namespace Notes = RouteNotes;
using ToviCore::Action;
using ToviCore::ActionResult;

namespace {

bool over(const TaskContext& task) { return task.token->isCancelled() || task.isFinished(); }

}  // namespace

TaskRecord AgentEngine::runActions(const std::vector<Action>& actions, const std::string& title,
                                   const std::string& reply, bool handOver) {
    const auto pass = jobs_->enter();
    auto task = begin(title, "reflex", [handOver](TaskContext& t) { t.handsOver = handOver; });
    startRoute(task, [this, task, actions, reply] { lists_->run(task, actions, reply); });
    return task->wait()->wait();
}

TaskRecord AgentEngine::recordRequest(const std::string& text, bool addressed, const std::optional<Instant>& instant,
                                      std::shared_ptr<WorkflowRecording> into) {
    if (PhysicianReview::handles(text)) {
        // Not recordable: the recording ends as a task that did not finish.
        if (into) into->finished(TaskState::failed);
        return run(text, addressed);
    }
    const auto pass = jobs_->enter();
    auto task = begin(text, instant ? "reflex" : "model", [&](TaskContext& t) {
        t.addressed = addressed;
        t.handsOver = instant.has_value();
        t.recording = into;
    });
    bool modelReady = false;
    {
        std::lock_guard<std::mutex> guard(lock);
        modelReady = parts_.backend && parts_.perceiver;
    }
    startRoute(task, [this, task, instant, modelReady] {
        if (instant)
            lists_->run(task, instant->actions, instant->reply);
        else if (modelReady)
            modelWork(task);
        else
            unavailableRoute(task, modelUnavailable);
    });
    return task->wait()->wait();
}

void AgentEngine::reflexToModel(const std::shared_ptr<TaskContext>& task, const Action& failed,
                                const ActionResult& result, const std::vector<std::pair<Action, ActionResult>>& done) {
    // 1–3. The note of what was done; from here on the task is the model's.
    if (over(*task)) return;
    const Look before = task->current();
    {
        std::lock_guard<std::mutex> guard(task->lock);
        task->taskNotes.push_back(Notes::handOverNote(done, failed, result, before.get()));
        task->beganAsReflex = true;
    }
    emit(AgentEvent::handedOver(task->id), task);

    // 4–5.
    task->waitWhileHeld();
    if (over(*task)) return;
    settleAfter(task, failed, result);

    // 6–8. A fresh look beside the session; only the wait beyond the look is model time.
    if (over(*task)) return;
    phase(Phase::observing, task);
    const double t0 = parts_.clock.now();
    auto granted = ToviCore::OneShot<SessionBook::Grant>::make();
    (void)spawnJob(
        [this, task, granted] { granted->resolve(sessions_.forTurn(task)); },
        [granted] {
            granted->resolve(SessionBook::Grant{.error = std::make_exception_ptr(ToviCore::CancellationError())});
        });
    const ToviCore::ObserveOptions options = lookOptions();
    std::optional<ToviCore::WatchMark> mark;
    const Look look = turnLook(task, options, mark);
    const double lookMS = (parts_.clock.now() - t0) * 1000;
    // The session build is bounded by the back-end; a stop ends the wait.
    const auto grant = granted->waitFor(parts_.sleeper, std::numeric_limits<double>::infinity(), task->token.get());
    {
        std::lock_guard<std::mutex> guard(task->lock);
        task->t.modelMS += std::max(0.0, (parts_.clock.now() - t0) * 1000 - lookMS);
    }
    if (!grant || over(*task)) return;
    emit(AgentEvent::observed(static_cast<std::int64_t>(look->elements.size()), lookMS), task);
    show(look, *task, mark);

    // 9–10.
    if (grant->session) return modelTurns(task, look, grant->session, grant->reused, options.seen);
    const std::string words = ActionCodec::personFailure(failed, before.get()) + " " + errorWords(grant->error).reply;
    end(task, TaskState::failed, words, words, false);
}

TaskRecord AgentEngine::replay(const RecordedWorkflow& workflow, const std::map<std::size_t, std::string>& inputs) {
    const auto pass = jobs_->enter();
    auto task = begin(Notes::replayTitle(workflow.name), "reflex");
    startRoute(task, [this, task, workflow, inputs] { lists_->replay(task, workflow, inputs); });
    return task->wait()->wait();
}

Look AgentEngine::workflowLook(const std::shared_ptr<TaskContext>& task, bool clinical,
                               const std::set<std::string>& readback) {
    ToviCore::ObserveOptions options = lookOptions();
    options.screenshot = false;
    options.elements = true;
    options.seen = false;
    options.pictureOnly = false;
    options.verifyDrafts = clinical;
    options.draftReadbackLabels = readback;
    std::optional<ToviCore::WatchMark> mark;
    return turnLook(task, options, mark);
}

}  // namespace ToviAgent
