// The direct routes: a window switch and one plain click, served without
// the model, and the hand-over of a route that cannot finish to the turn
// loop. Each step that says "end" returns without sealing: a stop or a newer
// task sealed the task already.
#include "ToviAgent/Engine/AgentEngine.h"
#include "ToviAgent/Routes/RouteNotes.h"

namespace ToviAgent {

namespace Notes = RouteNotes;
using ToviCore::Action;

namespace {

// Every route asks this after a step that can block, and returns without sealing when it is true.
bool over(const TaskContext& task) { return task.token->isCancelled() || task.isFinished(); }

void addNote(TaskContext& task, std::string note) {
    std::lock_guard<std::mutex> guard(task.lock);
    task.taskNotes.push_back(std::move(note));
}

void setClickNote(TaskContext& task, std::string note) {
    std::lock_guard<std::mutex> guard(task.lock);
    task.fastSeal.clickNote = std::move(note);
}

void setStopNote(TaskContext& task, std::string note) {
    std::lock_guard<std::mutex> guard(task.lock);
    task.fastSeal.stopNote = std::move(note);
}

}  // namespace

void AgentEngine::setStepServer(StepServer server) {
    std::lock_guard<std::mutex> guard(lock);
    stepServer_ = std::move(server);
}

// Looks at both places where further words wait, and takes none of them away. The two locks are
// held one after the other, never together.
bool AgentEngine::saidMore(const std::shared_ptr<TaskContext>& task) const {
    {
        std::lock_guard<std::mutex> guard(lock);
        if (!pendingSteer_.empty()) return true;
    }
    std::lock_guard<std::mutex> guard(task->lock);
    return !task->personWords.empty();
}

// The engine's lock is taken before the task's. Code that needs both must keep this order, or two
// threads could block each other.
void AgentEngine::beginFastSeal(const std::shared_ptr<TaskContext>& task) {
    std::lock_guard<std::mutex> guard(lock);
    std::lock_guard<std::mutex> taskGuard(task->lock);
    task->fastSeal.active = true;
    // Ties the fast seal to the conversation that is current now.
    task->fastSeal.gen = conversationGen_;
    task->fastPath = true;
}

// Runs one action through the step server. The server is copied out under the lock and called
// without it, as it may take long and come back into the engine. Without a server the caller gets
// a failed result, not a throw.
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
        // The look from before the act is kept here, because the step may replace the task's
        // current one and the recording needs what the action was chosen on.
        look = task->currentLocked();
    }
    // Marked on both sides of the step, so a look taken before it and one taken while it ran both
    // count as stale.
    markAction();
    Outcome out = server(action, task, replay, seen, clinical, chart);
    markAction();
    // A failed step is recorded with its ok flag; a stopped one is left out.
    if (recording && !out.stopped) recording->append(action, look.get(), out.result.ok);
    return out;
}

void AgentEngine::settleAfter(const std::shared_ptr<TaskContext>& task, const Action& action,
                              const ToviCore::ActionResult& result) {
    phase(Phase::settling, task);
    const double t0 = parts_.clock.now();
    if (parts_.settler) (void)parts_.settler->settle(action, result, task->token);
    // The clock counts in seconds and the task's times in milliseconds, so 0.25 becomes 250.
    task->addSettle((parts_.clock.now() - t0) * 1000);
}

// Looks again after a step. It returns a value even when the task is over, so the caller must ask
// over() before using it.
AgentEngine::FirstLook AgentEngine::freshLook(const std::shared_ptr<TaskContext>& task) {
    phase(Phase::observing, task);
    const ToviCore::ObserveOptions options = lookOptions();
    FirstLook out{.pictureReady = options.seen};
    const double t0 = parts_.clock.now();
    out.look = turnLook(task, options, out.mark);
    out.ms = (parts_.clock.now() - t0) * 1000;
    // A task that is over gets neither the event nor the new look as its current one.
    if (over(*task)) return out;
    emit(AgentEvent::observed(static_cast<std::int64_t>(out.look->elements.size()), out.ms), task);
    show(out.look, *task, out.mark);
    return out;
}

// Passes the task to the model turns with the given look. Waiting for a session counts as model
// time, and without a session the task ends as failed with the words made from the error.
void AgentEngine::handOver(const std::shared_ptr<TaskContext>& task, const Look& look, bool pictureReady) {
    const double t0 = parts_.clock.now();
    const SessionGrant grant = sessionForTurn(task);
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

// The look a direct route starts with. An empty return means that the task is over and the route
// must just return.
std::optional<AgentEngine::FirstLook> AgentEngine::routeLook(const std::shared_ptr<TaskContext>& task) {
    phase(Phase::observing, task);
    // A hand-over finds the session built, or nearly.
    startSessionBuild();
    FirstLook first = firstObservation(task);
    task->addObserve(first.ms);
    if (over(*task)) return std::nullopt;
    emit(AgentEvent::observed(static_cast<std::int64_t>(first.look->elements.size()), first.ms), task);
    show(first.look, *task, first.mark);
    return first;
}

std::optional<AgentEngine::DirectOutcome> AgentEngine::actDirectly(const std::shared_ptr<TaskContext>& task,
                                                                   const RouteNotes::DirectAct& act,
                                                                   const std::string& request, const Action& action,
                                                                   const std::string& reply, bool settleWhenMore) {
    const Outcome step = execute(action, task);
    if (step.stopped || over(*task)) return std::nullopt;
    {
        std::lock_guard<std::mutex> guard(task->lock);
        // The act has returned, so a stop from here on no longer falls in the middle of the
        // delivery.
        task->fastSeal.delivering = false;
    }
    DirectOutcome out{.step = step};
    if (step.result.ok) {
        // Stored before saidMore() is asked, so the note is there whether the task ends here or
        // goes on.
        setClickNote(*task, Notes::doneNote(act, request));
        if (!saidMore(task)) {
            end(task, TaskState::done, reply, std::nullopt, false);
            return std::nullopt;
        }
        // windowWork() passes true and has the settling done here. decisionWork() passes false and
        // settles by itself, as it does so for a failed click that ran as well.
        if (settleWhenMore) {
            task->waitWhileHeld();
            settleAfter(task, action, step.result);
        }
        out.note = Notes::workedThenMore(act);
    } else if (Notes::declined(step.result, step.note)) {
        // A refusal isn't final at once: words may follow it, and then the model takes them up.
        // Without any, the task ends as stopped, unless something else has ended it during the
        // wait.
        if (!wordsArrive(task)) {
            if (!over(*task)) end(task, TaskState::stopped, Notes::leftIt, std::nullopt, false);
            return std::nullopt;
        }
        out.note = Notes::declinedThenMore(act);
    } else {
        out.note = Notes::failedNote(act, step.result);
    }
    // The waits above can last, so the task may have ended since the step returned.
    if (over(*task)) return std::nullopt;
    return out;
}

// Serves a window switch without the model where it can. Each way out either ends the task, finds
// it over, or hands it to the model together with a look.
void AgentEngine::windowWork(const std::shared_ptr<TaskContext>& task, const WindowSwitch::Ask& ask) {
    // 1–3. One look, booked and shown.
    const auto looked = routeLook(task);
    if (!looked) return;
    const FirstLook& first = *looked;
    const auto handOverFirst = [&] { handOver(task, first.look, first.pictureReady); };

    // 4–5. The plan.
    const auto plan = WindowSwitch::plan(ask, first.look->windows);
    // No plan means a plain hand-over, made before beginFastSeal(), so the task goes to the model
    // with no fast seal active.
    if (!plan) return handOverFirst();
    beginFastSeal(task);
    const std::string request = Notes::request(task->text);

    // 6. Nothing to switch to: the person is told why.
    if (const auto* nothing = plan->nothing()) {
        // The sentence is both the reply and the note. If the person has said more, it goes to the
        // model as a task note and the task stays open.
        setClickNote(*task, Notes::answeredNote(request, nothing->sentence));
        if (!saidMore(task)) return end(task, TaskState::done, nothing->sentence, std::nullopt, false);
        addNote(*task, Notes::nothingThenMore(nothing->sentence));
        return handOverFirst();
    }

    // 7–8. A window to bring forward.
    const ToviCore::ScreenWindow window = *plan->window();
    const std::string frontApp = Notes::frontApp(first.look->windows);
    const Notes::DirectAct act = Notes::DirectAct::switchTo(window);
    // Set before the action, so a stop during the switch already finds words for it.
    setStopNote(*task, Notes::stopNote(act, request));
    // Held first, then over, then more words: the person may stop the task or add to it during the
    // hold, and both must be seen before anything on screen changes.
    task->waitWhileHeld();
    if (over(*task)) return;
    if (saidMore(task)) return handOverFirst();

    // 9–14. The switch, through the step path like any other step, and what it came to.
    const auto acted = actDirectly(task, act, request, Action(Action::SwitchWindow{window.number}),
                                   WindowSwitch::reply(window, frontApp), true);
    if (!acted) return;
    const Outcome& step = acted->step;
    addNote(*task, acted->note);

    // 15. The model takes over, with a fresh look when the screen may have changed.
    if (step.ran || step.userMS > Notes::slowAnswerMS) {
        task->waitWhileHeld();
        const FirstLook fresh = freshLook(task);
        if (over(*task)) return;
        return handOver(task, fresh.look, fresh.pictureReady);
    }
    handOverFirst();
}

// Serves one plain click chosen by the router. Whatever leaves the choice in doubt (no route, an
// unknown element, more words) goes to the model with the first look.
void AgentEngine::decisionWork(const std::shared_ptr<TaskContext>& task, ClickRouter& router) {
    // 1–2. The fast seal from the start, then one look.
    beginFastSeal(task);
    const auto looked = routeLook(task);
    if (!looked) return;
    const FirstLook& first = *looked;
    const auto handOverFirst = [&] { handOver(task, first.look, first.pictureReady); };

    // 3–4. The decision model, within the router's budget; a stop cuts it short.
    const double asked = parts_.clock.now();
    const ClickRouter::Report report = router.report(task->text, *first.look, task->token.get());
    if (over(*task)) return;
    if (report.asked) {
        std::lock_guard<std::mutex> guard(task->lock);
        // Adds to an earlier value if there is one: an empty field and a call of 0.3 seconds give
        // 300.
        task->t.decisionMS = task->t.decisionMS.value_or(0) + (parts_.clock.now() - asked) * 1000;
    }

    // 5–8. A route to a listed element, and the person silent.
    if (!report.route) return handOverFirst();
    const ToviCore::UIElementInfo* listed = first.look->element(report.route->elementID);
    // The router answers with an id only, and an id that isn't in this look must not be clicked.
    if (!listed) return handOverFirst();
    const ToviCore::UIElementInfo element = *listed;
    bool wasHeld = false;
    {
        std::lock_guard<std::mutex> guard(task->lock);
        // Read before the wait, because afterwards it can no longer be told that there was a hold.
        wasHeld = task->heldSince.has_value();
    }
    task->waitWhileHeld();
    if (over(*task)) return;
    if (saidMore(task)) return handOverFirst();
    // After a hold, words may still be on their way though saidMore() found none, so they get a
    // moment to arrive before the click.
    if (wasHeld && wordsArrive(task)) return handOverFirst();

    // 9–11. The click.
    const std::string request = Notes::request(task->text);
    const Notes::DirectAct act = Notes::DirectAct::click(element);
    setStopNote(*task, Notes::stopNote(act, request));
    const Action action(Action::Click{
        .target = ToviCore::Target::element(element.id), .button = ToviCore::MouseButton::left, .count = 1});
    const auto acted = actDirectly(task, act, request, action, Notes::clickedReply(report.route->label), false);

    // 15.
    if (!acted) return;
    const Outcome& step = acted->step;
    addNote(*task, acted->note);
    // Tests whether the click ran, not whether it succeeded: a click that failed may have changed
    // the screen too and needs settling before the next look.
    if (step.ran) {
        task->waitWhileHeld();
        settleAfter(task, action, step.result);
        // A hold may have begun during the settling, so it is waited out again before the screen
        // is read.
        task->waitWhileHeld();
    } else if (step.userMS > Notes::slowAnswerMS) {
        task->waitWhileHeld();
    } else {
        // Nothing was clicked and the answer was quick, so the first look is still good.
        return handOverFirst();
    }
    const FirstLook fresh = freshLook(task);
    if (over(*task)) return;
    handOver(task, fresh.look, fresh.pictureReady);
}

}  // namespace ToviAgent
