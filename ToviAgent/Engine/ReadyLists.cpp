// Ready action lists, run without the model, and the hand-over of a list
// whose step failed; recording a request and replaying a saved workflow.
#include <limits>

#include "ToviAgent/ActionLanguage/ActionCodec.h"
#include "ToviAgent/Engine/AgentEngine.h"
#include "ToviAgent/Routes/RouteNotes.h"

namespace ToviAgent {

namespace Notes = RouteNotes;
using ToviCore::Action;
using ToviCore::ActionResult;

namespace {

bool over(const TaskContext& task) { return task.token->isCancelled() || task.isFinished(); }

}  // namespace

void AgentEngine::awaitAhead(const std::shared_ptr<TaskContext>& task) {
    std::shared_ptr<ToviCore::OneShotSignal> ahead;
    {
        std::lock_guard<std::mutex> guard(lock);
        ahead = ahead_;
    }
    if (ahead) ahead->waitFor(parts_.sleeper, std::numeric_limits<double>::infinity(), task->token.get());
}

TaskRecord AgentEngine::runActions(const std::vector<Action>& actions, const std::string& title,
                                   const std::string& reply, bool handOver) {
    const auto pass = jobs_->enter();
    auto task = begin(title, "reflex", [handOver](TaskContext& t) { t.handsOver = handOver; });
    startRoute(task, [this, task, actions, reply] { reflexWork(task, actions, reply); });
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
            reflexWork(task, instant->actions, instant->reply);
        else if (modelReady)
            modelWork(task);
        else
            unavailableRoute(task, modelUnavailable);
    });
    return task->wait()->wait();
}

void AgentEngine::reflexWork(const std::shared_ptr<TaskContext>& task, const std::vector<Action>& actions,
                             const std::string& reply) {
    // 1–3. Acting ahead ends first; a fresh pre-look of the app still in front is the first look.
    awaitAhead(task);
    {
        std::lock_guard<std::mutex> guard(lock);
        aheadNote_.reset();
        if (prepared_ && parts_.clock.now() - prepared_->at < parts_.settings.prepareMaxAgeMS / 1000) {
            std::lock_guard<std::mutex> taskGuard(task->lock);
            task->setCurrentLocked(prepared_->obs);
        }
    }
    if (const Look current = task->current(); current && !appMatches(*current)) task->setCurrent(nullptr);

    // 4. Each action through the step path; the first failure ends the list.
    std::vector<std::pair<Action, ActionResult>> done;
    for (std::size_t i = 0; i < actions.size(); ++i) {
        const Action& action = actions[i];
        if (over(*task)) return;
        if (action.is<Action::Done>()) continue;
        const Outcome step = execute(action, task);
        if (step.stopped || over(*task)) return;
        if (step.result.ok) {
            done.emplace_back(action, step.result);
            if (i + 1 < actions.size() && Notes::settlesAfter(action)) {
                task->waitWhileHeld();
                if (over(*task)) return;
                settleAfter(task, action, step.result);
            }
            continue;
        }
        if (Notes::declined(step.result, step.note))
            return end(task, TaskState::stopped, Notes::leftIt, std::nullopt, false);
        if (step.result.via == "gate") {
            const std::string reason = Notes::refusalReply(step.result);
            return end(task, TaskState::failed, reason, reason, false);
        }
        bool handsOver = false;
        {
            std::lock_guard<std::mutex> guard(task->lock);
            handsOver = task->handsOver;
        }
        if (handsOver) return reflexToModel(task, action, step.result, done);
        const Look current = task->current();
        return end(task, TaskState::failed, ActionCodec::personFailure(action, current.get()), step.result.message,
                   false);
    }
    // 5.
    end(task, TaskState::done, reply, std::nullopt, false);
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
    auto granted = ToviCore::OneShot<SessionGrant>::make();
    (void)spawnJob(
        [this, task, granted] { granted->resolve(sessionForTurn(task)); },
        [granted] { granted->resolve(SessionGrant{.error = std::make_exception_ptr(ToviCore::CancellationError())}); });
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
    startRoute(task, [this, task, workflow, inputs] { replayWork(task, workflow, inputs); });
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

void AgentEngine::replayWork(const std::shared_ptr<TaskContext>& task, const RecordedWorkflow& workflow,
                             const std::map<std::size_t, std::string>& inputs) {
    const auto fail = [&](const std::string& words) { end(task, TaskState::failed, words, words, false); };
    // 2–3. A workflow that can run, and a text for every fill step.
    const EngineSettings now = settings();
    if (!workflow.valid() || now.autonomyLabel == "guide") return fail(Notes::replayUnavailable);
    const auto input = [&](std::size_t index) -> std::optional<std::string> {
        const auto found = inputs.find(index);
        return found == inputs.end() ? std::nullopt : std::optional<std::string>(found->second);
    };
    for (std::size_t i = 0; i < workflow.steps.size(); ++i) {
        if (!workflow.steps[i].inputLabel()) continue;
        const auto text = input(i);
        if (!text || text->empty() || text->size() > WorkflowStep::maxInputBytes) return fail(Notes::checkText(i + 1));
    }
    // 4.
    awaitAhead(task);

    // 5. Step by step, each on a fresh look.
    for (std::size_t i = 0; i < workflow.steps.size(); ++i) {
        const WorkflowStep& step = workflow.steps[i];
        const std::size_t number = i + 1;
        task->waitWhileHeld();
        if (over(*task)) return;
        const double at = parts_.clock.now();
        if (static_cast<std::int64_t>(i) >= now.maxToolCalls ||
            (now.maxSeconds > 0 && task->activeElapsed(at) >= now.maxSeconds))
            return fail(Notes::atLimit(number));
        phase(Phase::observing, task);
        const Look look = workflowLook(task, false, {});
        if (over(*task)) return;
        const auto action = step.resolve(*look, input(i));
        if (!action) return fail(Notes::noExactMatch(number, step.summary()));
        task->setCurrent(look);
        const Outcome outcome = execute(*action, task, &step);
        if (outcome.stopped || over(*task)) return;
        if (!outcome.result.ok) {
            if (Notes::declined(outcome.result, outcome.note))
                return end(task, TaskState::stopped, Notes::declinedStep(number), std::nullopt, false);
            return fail(Notes::stoppedAt(number, outcome.result.message));
        }
        if (number < workflow.steps.size()) settleAfter(task, *action, outcome.result);
    }
    // 6.
    end(task, TaskState::done, Notes::finished(workflow.name), std::nullopt, false);
}

}  // namespace ToviAgent
