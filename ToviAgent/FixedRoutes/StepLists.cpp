// Ready action lists, run without the model, and the replay of a saved
// workflow, each step through the engine's step path.
#include "ToviAgent/FixedRoutes/StepLists.h"
#include "ToviAgent/ActionLanguage/ActionCodec.h"
#include "ToviAgent/Routes/RouteNotes.h"

namespace ToviAgent {

namespace Notes = RouteNotes;
using ToviCore::Action;

namespace {

bool over(const TaskContext& task) { return task.token->isCancelled() || task.isFinished(); }

}  // namespace

void StepLists::run(const TaskPtr& task, const std::vector<Action>& actions, const std::string& reply) const {
    // 1–3. Acting ahead ends first; a fresh pre-look of the app still in front is the first look.
    parts_.route.awaitAhead(task);
    parts_.fromPreLook(task);

    // 4. Each action through the step path; the first failure ends the list.
    Done done;
    for (std::size_t i = 0; i < actions.size(); ++i) {
        const Action& action = actions[i];
        if (over(*task)) return;
        // Skipped without being run or added to `done`. It still holds a place in the list, so an
        // action before it may settle as if another step followed.
        if (action.is<Action::Done>()) continue;
        const StepOutcome step = parts_.route.execute(action, task, nullptr, false, nullptr);
        // Returns without sealing here, so a stopped or finished task gets no second ending from
        // this list.
        if (step.stopped || over(*task)) return;
        if (step.result.ok) {
            done.emplace_back(action, step.result);
            // Settling serves the action that follows, so the last one goes without. Of three
            // actions, the first and second can be followed by a wait.
            if (i + 1 < actions.size() && Notes::settlesAfter(action)) {
                task->waitWhileHeld();
                if (over(*task)) return;
                parts_.route.settleAfter(task, action, step.result);
            }
            continue;
        }
        // The order of these cases matters. A declined step and a refusal by the gate are sealed
        // first, so neither is handed to the model even when `handsOver` is set.
        if (Notes::declined(step.result, step.note))
            return parts_.route.end(task, TaskState::stopped, Notes::leftIt, std::nullopt);
        if (step.result.via == "gate") {
            const std::string reason = Notes::refusalReply(step.result);
            return parts_.route.end(task, TaskState::failed, reason, reason);
        }
        bool handsOver = false;
        {
            std::lock_guard<std::mutex> guard(task->lock);
            handsOver = task->handsOver;
        }
        if (handsOver) return parts_.handOver(task, action, step.result, done);
        const Look current = task->current();
        // The person reads a sentence made from the action and the current look, while the step's
        // own message is kept as the error.
        return parts_.route.end(task, TaskState::failed, ActionCodec::personFailure(action, current.get()),
                                step.result.message);
    }
    // 5.
    parts_.route.end(task, TaskState::done, reply, std::nullopt);
}

void StepLists::replay(const TaskPtr& task, const RecordedWorkflow& workflow,
                       const std::map<std::size_t, std::string>& inputs) const {
    const auto fail = [&](const std::string& words) { parts_.route.end(task, TaskState::failed, words, words); };
    // 2–3. A workflow that can run, and a text for every fill step.
    const EngineSettings now = parts_.route.settings();
    if (!workflow.valid() || now.autonomyLabel == "guide") return fail(Notes::replayUnavailable);
    const auto input = [&](std::size_t index) -> std::optional<std::string> {
        const auto found = inputs.find(index);
        return found == inputs.end() ? std::nullopt : std::optional<std::string>(found->second);
    };
    // Every text is checked before the first step runs, so a missing one for step 5 doesn't leave
    // steps 1 to 4 done. Empty texts are refused, and a text of exactly the byte limit passes.
    for (std::size_t i = 0; i < workflow.steps.size(); ++i) {
        if (!workflow.steps[i].inputLabel()) continue;
        const auto text = input(i);
        if (!text || text->empty() || text->size() > WorkflowStep::maxInputBytes) return fail(Notes::checkText(i + 1));
    }
    // 4.
    parts_.route.awaitAhead(task);

    // 5. Step by step, each on a fresh look.
    for (std::size_t i = 0; i < workflow.steps.size(); ++i) {
        const WorkflowStep& step = workflow.steps[i];
        const std::size_t number = i + 1;
        task->waitWhileHeld();
        if (over(*task)) return;
        const double at = parts_.route.clock.now();
        // The index equals the number of steps already replayed. With a limit of 10, steps 1 to 10
        // may run and the replay stops at step 11, which is the number reported.
        if (static_cast<std::int64_t>(i) >= now.maxToolCalls ||
            (now.hasTimeCeiling() && task->activeElapsed(at) >= now.maxSeconds))
            return fail(Notes::atLimit(number));
        parts_.route.phase(Phase::observing, task);
        const Look look = parts_.route.look(task, false, {});
        if (over(*task)) return;
        // The saved step is matched anew against this look. If nothing fits, the replay fails at
        // this step without acting; a step that takes no text gets none here unless `inputs` has
        // an entry for its index.
        const auto action = step.resolve(*look, input(i));
        if (!action) return fail(Notes::noExactMatch(number, step.summary()));
        task->setCurrent(look);
        const StepOutcome outcome = parts_.route.execute(*action, task, &step, false, nullptr);
        if (outcome.stopped || over(*task)) return;
        if (!outcome.result.ok) {
            // Declining is the person's choice, so the task ends as stopped with no error, while
            // other failures end it as failed.
            if (Notes::declined(outcome.result, outcome.note))
                return parts_.route.end(task, TaskState::stopped, Notes::declinedStep(number), std::nullopt);
            return fail(Notes::stoppedAt(number, outcome.result.message));
        }
        // The next look must show the settled screen. After the last step no look follows, so
        // there is no wait.
        if (number < workflow.steps.size()) parts_.route.settleAfter(task, *action, outcome.result);
    }
    // 6.
    parts_.route.end(task, TaskState::done, Notes::finished(workflow.name), std::nullopt);
}

}  // namespace ToviAgent
