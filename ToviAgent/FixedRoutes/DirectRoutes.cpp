// The direct routes: a window switch and one plain click, served without
// the model, and the hand-over of a route that cannot finish to the turn
// loop. Each step that says "end" returns without sealing: a stop or a newer
// task sealed the task already.
#include "ToviAgent/FixedRoutes/DirectRoutes.h"

namespace ToviAgent {

namespace Notes = RouteNotes;
using ToviCore::Action;

namespace {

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

std::optional<DirectRoutes::Acted> DirectRoutes::act(const TaskPtr& task, const RouteNotes::DirectAct& act,
                                                     const std::string& request, const Action& action,
                                                     const std::string& reply, bool settleWhenMore) const {
    const StepOutcome step = parts_.route.execute(action, task, nullptr, false, nullptr);
    if (step.stopped || over(*task)) return std::nullopt;
    {
        std::lock_guard<std::mutex> guard(task->lock);
        task->fastSeal.delivering = false;
    }
    Acted out{.step = step};
    if (step.result.ok) {
        setClickNote(*task, Notes::doneNote(act, request));
        if (!parts_.saidMore(task)) {
            parts_.route.end(task, TaskState::done, reply, std::nullopt);
            return std::nullopt;
        }
        if (settleWhenMore) {
            task->waitWhileHeld();
            parts_.route.settleAfter(task, action, step.result);
        }
        out.note = Notes::workedThenMore(act);
    } else if (Notes::declined(step.result, step.note)) {
        if (!parts_.wordsArrive(task)) {
            if (!over(*task)) parts_.route.end(task, TaskState::stopped, Notes::leftIt, std::nullopt);
            return std::nullopt;
        }
        out.note = Notes::declinedThenMore(act);
    } else {
        out.note = Notes::failedNote(act, step.result);
    }
    if (over(*task)) return std::nullopt;
    return out;
}

void DirectRoutes::switchWindow(const TaskPtr& task, const WindowSwitch::Ask& ask) const {
    // 1–3. One look, booked and shown.
    const auto looked = parts_.firstLook(task);
    if (!looked) return;
    const Looked& first = *looked;
    const auto handOverFirst = [&] { parts_.handOver(task, first.look, first.pictureReady); };

    // 4–5. The plan.
    const auto plan = WindowSwitch::plan(ask, first.look->windows);
    if (!plan) return handOverFirst();
    parts_.beginFastSeal(task);
    const std::string request = Notes::request(task->text);

    // 6. Nothing to switch to: the person is told why.
    if (const auto* nothing = plan->nothing()) {
        setClickNote(*task, Notes::answeredNote(request, nothing->sentence));
        if (!parts_.saidMore(task)) return parts_.route.end(task, TaskState::done, nothing->sentence, std::nullopt);
        addNote(*task, Notes::nothingThenMore(nothing->sentence));
        return handOverFirst();
    }

    // 7–8. A window to bring forward.
    const ToviCore::ScreenWindow window = *plan->window();
    const std::string frontApp = Notes::frontApp(first.look->windows);
    const Notes::DirectAct act = Notes::DirectAct::switchTo(window);
    setStopNote(*task, Notes::stopNote(act, request));
    task->waitWhileHeld();
    if (over(*task)) return;
    if (parts_.saidMore(task)) return handOverFirst();

    // 9–14. The switch, through the step path like any other step, and what it came to.
    const auto acted = this->act(task, act, request, Action(Action::SwitchWindow{window.number}),
                                 WindowSwitch::reply(window, frontApp), true);
    if (!acted) return;
    const StepOutcome& step = acted->step;
    addNote(*task, acted->note);

    // 15. The model takes over, with a fresh look when the screen may have changed.
    if (step.ran || step.userMS > Notes::slowAnswerMS) {
        task->waitWhileHeld();
        const Looked fresh = parts_.freshLook(task);
        if (over(*task)) return;
        return parts_.handOver(task, fresh.look, fresh.pictureReady);
    }
    handOverFirst();
}

void DirectRoutes::click(const TaskPtr& task, ClickRouter& router) const {
    // 1–2. The fast seal from the start, then one look.
    parts_.beginFastSeal(task);
    const auto looked = parts_.firstLook(task);
    if (!looked) return;
    const Looked& first = *looked;
    const auto handOverFirst = [&] { parts_.handOver(task, first.look, first.pictureReady); };

    // 3–4. The decision model, within the router's budget; a stop cuts it short.
    const double asked = parts_.route.clock.now();
    const ClickRouter::Report report = router.report(task->text, *first.look, task->token.get());
    if (over(*task)) return;
    if (report.asked) {
        std::lock_guard<std::mutex> guard(task->lock);
        task->t.decisionMS = task->t.decisionMS.value_or(0) + (parts_.route.clock.now() - asked) * 1000;
    }

    // 5–8. A route to a listed element, and the person silent.
    if (!report.route) return handOverFirst();
    const ToviCore::UIElementInfo* listed = first.look->element(report.route->elementID);
    if (!listed) return handOverFirst();
    const ToviCore::UIElementInfo element = *listed;
    bool wasHeld = false;
    {
        std::lock_guard<std::mutex> guard(task->lock);
        wasHeld = task->heldSince.has_value();
    }
    task->waitWhileHeld();
    if (over(*task)) return;
    if (parts_.saidMore(task)) return handOverFirst();
    if (wasHeld && parts_.wordsArrive(task)) return handOverFirst();

    // 9–11. The click.
    const std::string request = Notes::request(task->text);
    const Notes::DirectAct act = Notes::DirectAct::click(element);
    setStopNote(*task, Notes::stopNote(act, request));
    const Action action(Action::Click{
        .target = ToviCore::Target::element(element.id), .button = ToviCore::MouseButton::left, .count = 1});
    const auto acted = this->act(task, act, request, action, Notes::clickedReply(report.route->label), false);

    // 15.
    if (!acted) return;
    const StepOutcome& step = acted->step;
    addNote(*task, acted->note);
    if (step.ran) {
        task->waitWhileHeld();
        parts_.route.settleAfter(task, action, step.result);
        task->waitWhileHeld();
    } else if (step.userMS > Notes::slowAnswerMS) {
        task->waitWhileHeld();
    } else {
        return handOverFirst();
    }
    const Looked fresh = parts_.freshLook(task);
    if (over(*task)) return;
    parts_.handOver(task, fresh.look, fresh.pictureReady);
}

}  // namespace ToviAgent
