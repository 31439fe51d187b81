// The person's confirmation, the verbs the engine serves itself, the
// actuator, and the finish of every step that ran.
#include <algorithm>
#include <variant>

#include "ToviAgent/ActionLanguage/ActionCodec.h"
#include "ToviAgent/Steps/StepFacts.h"
#include "ToviAgent/Steps/StepRunner.h"
#include "ToviAgent/Steps/internal/Judged.h"
#include "ToviCore/Runtime/Waits.h"
#include "ToviCore/Support/AssistantName.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviAgent {

namespace Text = ToviPlatform::Text;
using ToviCore::Action;
using ToviCore::ActionResult;
using ToviCore::Observation;

namespace {

// Every verb listed here must have its own branch in serveEngineVerb, except Camera, which is what
// is left at the end. A verb added only here would take a camera picture.
bool engineVerb(const Action& action) {
    return action.is<Action::Wait>() || action.is<Action::Say>() || action.is<Action::Ask>() ||
           action.is<Action::Remember>() || action.is<Action::Rule>() || action.is<Action::Done>() ||
           action.is<Action::Camera>();
}

// A key press that only moves through a page, or touches nothing.
bool quietKey(const Action& action, bool alsoQuietKeys) {
    std::optional<std::string> combo;
    if (const auto* k = action.as<Action::Key>()) combo = k->combo;
    if (const auto* k = action.as<Action::HoldKey>()) combo = k->combo;
    if (!combo || !StepRunner::plainKeys(*combo)) return false;
    // Only the part after the last plus sign is looked up, in lower case. An empty combo finds
    // nothing in practice, as the last part is then an empty string.
    const std::vector<std::string> parts = Text::components(Text::lowercased(*combo), "+");
    const std::string last = parts.empty() ? std::string() : parts.back();
    return StepFacts::scrollKeys().contains(last) || (alsoQuietKeys && StepFacts::quietKeys().contains(last));
}

// A step after which the labelled board and grids still describe the screen: typing, or a
// plain key that only moves through a page.
bool keepsLabels(const Action& action) {
    if (action.is<Action::Type>()) return true;
    std::optional<std::string> combo;
    if (const auto* k = action.as<Action::Key>()) combo = k->combo;
    if (const auto* k = action.as<Action::HoldKey>()) combo = k->combo;
    return combo && StepRunner::plainKeys(*combo) && StepFacts::scrollKeys().contains(Text::lowercased(*combo));
}

}  // namespace

// Asks the person, then either records the refusal or hands over to runLive or perform with the
// gate label "confirmed". A stop during the question returns without recording a step.
StepOutcome StepRunner::confirmThenPerform(const Action& action, const TaskPtr& task, Judged& judged,
                                           const ToviCore::ConfirmRequest& asked, const StepCall& call) {
    ToviCore::ConfirmRequest request = asked;
    if (call.replay) {
        request.question = "Run workflow step " + std::to_string(judged.index) + "?";
        std::string reason = call.replay->summary;
        // The text to be typed is shown to the person unless the task holds chart text. A replayed
        // typing step can thus give three parts, one under the other: the step's summary, its text
        // and the gate's reason.
        if (const auto* type = action.as<Action::Type>(); type && !task->chartText) reason += "\n" + type->text;
        if (!asked.reason.empty()) reason += "\n" + asked.reason;
        request.reason = reason;
    }
    emit(AgentEvent::confirming(request), task);
    setPhase(Phase::waitingForUser, task);
    const double t0 = parts_.clock.now();
    task->personWaitBegan(t0);
    // With nobody to ask, the answer is no, so an action that needs confirmation is not performed.
    const auto answer = parts_.user ? parts_.user->answerConfirm(request, task->token) : ToviCore::ConfirmAnswer::no;
    const bool yes = answer == ToviCore::ConfirmAnswer::yes;
    const double now = parts_.clock.now();
    task->personWaitEnded(now);
    const double waited = std::max(0.0, (now - t0) * 1000);
    // Checked before the answer is used: a yes that arrives after the task was stopped performs
    // nothing.
    if (!task->isLive()) return stopped();

    if (!yes) {
        {
            std::lock_guard<std::mutex> guard(task->lock);
            // Kept so that the refusal outlasts this step. The entry has no kind when no effect
            // was judged, and it notes how many person's words existed at that moment. perform
            // drops it again once an effect of the same kind and target succeeds.
            task->refusals.push_back(
                {.kind = judged.effect ? std::optional(judged.effect->kind) : std::nullopt,
                 .target = judged.effect ? judged.effect->target : "",
                 .what = judged.summary,
                 .why = answer == ToviCore::ConfirmAnswer::unanswered ? unansweredWhy : declinedWhy,
                 .words = static_cast<std::int64_t>(task->personWords.size())});
        }
        StepRecord step = newStep(action, judged, "declined");
        step.via = "gate";
        // The person's row says what happened; the model is told the step was declined either way.
        step.message = answer == ToviCore::ConfirmAnswer::unanswered ? unansweredMessage : declinedMessage;
        record(task, action, judged.view.get(), step);
        StepOutcome out;
        out.result = ActionResult::failure(declinedMessage, "gate");
        out.note = declinedNote(request);
        out.userMS = waited;
        out.declined = true;
        return out;
    }
    // In review mode a live action gets its confirmation here and then runs as a loop under the
    // same step number. Any other action gets nullopt from runLive and falls through to perform.
    if (judged.autonomy == "review")
        if (auto out = runLive(action, task, judged.index, "confirmed")) return *out;
    return perform(action, task, judged, "confirmed", waited, call);
}

// Runs one step that has passed the gate: engine verbs go to serveEngineVerb, the rest to the
// actuator after a last check of the screen. Both paths meet in the finish below, which updates
// counters and writes the record. Early returns for a stop or a changed screen skip that finish.
StepOutcome StepRunner::perform(const Action& given, const TaskPtr& task, Judged& judged, const std::string& gateLabel,
                                double userMS, const StepCall& call) {
    StepRecord step = newStep(given, judged, gateLabel);
    emit(AgentEvent::stepStarted(step), task);
    setPhase(Phase::acting, task);
    const double start = parts_.clock.now();
    double waitedInside = 0;
    bool halted = false;
    std::optional<ToviCore::Screenshot> picture;
    // A copy, because recheckReplay may replace it with an action fitted to the fresh look. From
    // here on the code must use action, not given.
    Action action = given;
    ActionResult result;

    if (engineVerb(action)) {
        result = serveEngineVerb(action, task, judged, waitedInside, halted, picture);
        if (halted) return stopped();
        // Time spent waiting for an answer is the person's, so it is added to userMS and later
        // taken off the acting time.
        userMS += waitedInside;
    } else {
        // The task may have been held or stopped since the step was judged, so both are checked
        // again right before input can be sent.
        if (task->isHeld()) task->waitWhileHeld();
        if (!task->isLive()) return stopped();
        std::optional<std::string> changed;
        // A chart check takes precedence over a replay check. Either one returns a sentence when
        // the step may no longer run, and replaces judged.view with the fresh look when it may.
        if (call.chart) {
            changed = recheckChart(action, task, judged, *call.chart);
        } else if (call.replay && judged.view) {
            changed = recheckReplay(action, task, judged, call, halted);
            if (halted) return stopped();
        }
        // Nothing has been sent yet, so the step is recorded as denied and the outcome is not
        // marked as run.
        if (changed) {
            step.via = "gate";
            step.message = *changed;
            step.gate = "denied";
            record(task, action, judged.view.get(), step);
            StepOutcome out;
            out.result = ActionResult::failure(*changed, "gate");
            return out;
        }
        {
            std::lock_guard<std::mutex> guard(task->lock);
            task->ranAction = true;
            // Labels drawn from the earlier screen would point at the wrong places after most
            // actions, so they are dropped before the act, whether or not it then succeeds. Typing
            // and plain scroll keys keep them.
            if (!keepsLabels(action)) {
                task->board.reset();
                task->grids.clear();
                task->labelled.reset();
            }
        }
        if (parts_.markAction) parts_.markAction();
        result = parts_.actuator
                     ? parts_.actuator->perform(action, judged.view.get(),
                                                judged.dropWindow ? &*judged.dropWindow : nullptr, task->token)
                     : ActionResult::failure("nothing can act here", "none");
        // The stop came during the act. Input may already have reached the screen, so the actuator
        // is told to release everything, the step is still recorded, and the outcome carries the
        // real result with ran set to true.
        if (!task->isLive()) {
            if (parts_.actuator) parts_.actuator->releaseAll();
            step.ok = result.ok;
            step.via = result.via;
            step.message = "stopped";
            record(task, action, judged.view.get(), step);
            StepOutcome out = stopped();
            out.result = result;
            out.ran = true;
            return out;
        }
        // A hover is remembered as unsettled but does not count as an unseen action. Neither do
        // typing and quiet keys, although they too can be left unsettled.
        if (StepFacts::showsOnScreen(action) || action.is<Action::Hover>()) {
            std::lock_guard<std::mutex> guard(task->lock);
            task->unsettled = std::make_pair(action, result);
            if (StepFacts::showsOnScreen(action) && !action.is<Action::Type>() && !quietKey(action, true))
                task->unseenAction = true;
        }
    }

    // The finish of every step that ran.
    const double actMS = std::max(0.0, (parts_.clock.now() - start) * 1000 - waitedInside);
    {
        std::lock_guard<std::mutex> guard(task->lock);
        if (result.ok) {
            if (action.is<Action::Capture>()) {
                ++task->captures;
                ++task->capturesInARow;
            } else if (const auto* rec = action.as<Action::Record>()) {
                ++task->recordings;
                task->recordSeconds += rec->seconds;
            } else if (action.is<Action::Camera>()) {
                ++task->cameraShots;
            }
            // Whoever sets judged.dropKey must also set judged.dropWindow, which is read here and
            // below without a test. The record keeps a running count under the key, the latest
            // window, and a checked mark that each new drop clears.
            if (judged.dropKey) {
                WindowDropRecord& drop = task->windowDrops[*judged.dropKey];
                ++drop.count;
                drop.windowID = judged.dropWindow->number;
                drop.app = judged.dropWindow->app;
                drop.checked = false;
            }
            // The effect has now gone through, so earlier refusals of the same kind and target no
            // longer apply. Refusals stored without a kind are left in place.
            if (judged.effect)
                std::erase_if(task->refusals, [&](const LiveRefusal& r) {
                    return r.kind && *r.kind == judged.effect->kind && r.target == judged.effect->target;
                });
        }
        // Any other step breaks the run of captures, even one that failed. A failed capture
        // neither adds to the run nor ends it.
        if (!action.is<Action::Capture>()) task->capturesInARow = 0;
    }
    task->addAct(actMS);
    // If the task stopped after the act, no step is recorded here, but the outcome below is still
    // returned.
    if (task->isLive()) {
        step.ok = result.ok;
        step.via = result.via;
        step.message = result.message;
        step.ms = actMS;
        step.point = result.point;
        if (!result.ok && result.output) step.detail = ActionCodec::clip(*result.output, StepRecord::maxDetail);
        if (result.ok) {
            record(task, action, judged.view.get(), step);
        } else {
            // The person reads the failure in their words; the audit keeps the model's.
            StepRecord person = step;
            person.message =
                action.is<Action::Ask>() ? "no answer" : ActionCodec::personFailure(action, judged.view.get());
            // Two versions go in: the first is worded for the person, the second keeps the
            // original message and detail.
            record(task, action, judged.view.get(), person, &step);
        }
    }
    StepOutcome out;
    out.result = result;
    out.ran = true;
    out.userMS = userMS;
    // Names the window for the caller, as in "App (w42)" for window number 42, together with the
    // key its drops are counted under.
    if (judged.dropKey && result.ok)
        out.drop = StepOutcome::Drop{
            .window = judged.dropWindow->app + " (w" + std::to_string(judged.dropWindow->number) + ")",
            .key = *judged.dropKey};
    if (picture) out.picture = picture->jpeg;
    return out;
}

// Takes a fresh look and compares it with the chart the step was planned on. Returns nullopt when
// the step may go ahead, otherwise the sentence to refuse with.
std::optional<std::string> StepRunner::recheckChart(const Action& action, const TaskPtr& task, Judged& judged,
                                                    const ClinicalPlanning::Form& chart) {
    const Look fresh = parts_.workflowLook ? parts_.workflowLook(task, false, chart.written()) : nullptr;
    // Everything must still match: the autonomy setting, the gate text, every field of the chart
    // form, the target element and the gate's verdict. A look that failed, an unreadable chart, or
    // a missing gate or verdict counts as a change.
    const auto holds = [&] {
        if (!task->isLive() || settings().autonomyLabel != judged.autonomy || task->gateText() != judged.gateText)
            return false;
        if (!fresh || !judged.view) return false;
        const ChartReading<ClinicalPlanning::Form> now = ClinicalPlanning::Form::read(*fresh);
        if (!now.chart || !(*now.chart == chart)) return false;
        if (!ClinicalPlanning::Form::sameTarget(action, *judged.view, *fresh)) return false;
        return parts_.gate && judged.verdict && parts_.gate->assessAlone(action, fresh.get(), "") == *judged.verdict;
    };
    if (!holds()) return std::string(chartChanged);
    // Adopted only after all checks passed, so the actuator works from the look that was just
    // verified and not from the older one.
    task->setCurrent(fresh);
    judged.view = fresh;
    return std::nullopt;
}

// Like recheckChart, but for a workflow step, whose action may have to be fitted to the new look.
// A stop is reported through halted, so the caller does not take it for a changed screen.
std::optional<std::string> StepRunner::recheckReplay(Action& action, const TaskPtr& task, Judged& judged,
                                                     const StepCall& call, bool& halted) {
    const Look fresh = parts_.workflowLook ? parts_.workflowLook(task, call.clinical, {}) : nullptr;
    if (!task->isLive()) {
        halted = true;
        return std::nullopt;
    }
    const auto again = [&]() -> std::optional<Action> {
        if (!fresh || !call.replay->revalidated) return std::nullopt;
        if (call.clinical) {
            // For a clinical step both looks must be readable as a review screen and be equal in
            // every field. Two unreadable screens do not count as equal.
            const auto before = PhysicianReview::Screen::read(*judged.view);
            const auto now = PhysicianReview::Screen::read(*fresh);
            if (!before.chart || !now.chart || !(*before.chart == *now.chart)) return std::nullopt;
        }
        std::optional<Action> made = call.replay->revalidated(action, *judged.view, *fresh);
        // The verdict is compared for the newly made action on the fresh look, since that is the
        // one that will run, not the one judged earlier.
        if (!made || !parts_.gate || !judged.verdict ||
            !(parts_.gate->assessAlone(*made, fresh.get(), "") == *judged.verdict))
            return std::nullopt;
        return made;
    }();
    if (!again) return std::string(replayChanged);
    task->setCurrent(fresh);
    judged.view = fresh;
    // Written through the reference, so perform goes on with the refitted action. On a refusal the
    // action, the view and the task's current look all stay as they were.
    action = *again;
    return std::nullopt;
}

// Carries out a verb that needs no actuator. waitedMS is set only by an ask, picture only by the
// camera. When halted becomes true the caller drops the returned result and reports a stop.
ActionResult StepRunner::serveEngineVerb(const Action& action, const TaskPtr& task, Judged& judged, double& waitedMS,
                                         bool& halted, std::optional<ToviCore::Screenshot>& picture) {
    (void)judged;
    const EngineSettings set = settings();
    if (const auto* wait = action.as<Action::Wait>()) {
        // Limits the wait to the range from 0 to the setting's maximum. With a maximum of 10000, a
        // request for 15000 waits 10000 and the message says so, while -5 does not wait at all.
        const std::int64_t ms = std::min(std::max<std::int64_t>(wait->ms, 0), set.maxWaitMS);
        if (ms > 0) {
            if (!parts_.sleeper.sleep(static_cast<double>(ms) / 1000, task->token.get())) {
                halted = true;
                return ActionResult::failure("stopped", "none");
            }
            std::lock_guard<std::mutex> guard(task->lock);
            // The screen may have moved on during the wait, so the stored sight is dropped. A wait
            // of 0 keeps it.
            task->sight.reset();
        }
        if (wait->ms > set.maxWaitMS)
            return ActionResult::success("waited " + std::to_string(ms) + " ms (the longest wait)", "engine");
        return ActionResult::success("ok", "engine");
    }
    if (const auto* say = action.as<Action::Say>()) {
        if (set.speakProgress && parts_.user) parts_.user->say(say->text);
        return ActionResult::success("ok", "engine");
    }
    if (const auto* ask = action.as<Action::Ask>()) {
        setPhase(Phase::waitingForUser, task);
        const double t0 = parts_.clock.now();
        task->personWaitBegan(t0);
        std::optional<ToviCore::UserAnswer> answer;
        if (parts_.user) answer = parts_.user->askDetailed(ask->question, task->token);
        const double now = parts_.clock.now();
        task->personWaitEnded(now);
        waitedMS = std::max(0.0, (now - t0) * 1000);
        if (!task->isLive()) {
            halted = true;
            return ActionResult::failure("stopped", "none");
        }
        {
            std::lock_guard<std::mutex> guard(task->lock);
            task->sight.reset();
        }
        if (answer && !answer->text.empty()) {
            // The model gets the text either way, but only an answer that counts as consent joins
            // the person's own words. Adding every answer would let other text pass for the
            // person's wish.
            if (answer->countsAsConsent) task->addPersonWords(answer->text);
            return ActionResult::success("ok", "engine", answer->text);
        }
        return ActionResult::failure("The person did not answer.", "engine");
    }
    if (const auto* remember = action.as<Action::Remember>()) {
        if (parts_.memory) (void)parts_.memory->add(remember->note, "model");
        return ActionResult::success("saved", "engine");
    }
    if (const auto* rule = action.as<Action::Rule>()) {
        auto book = parts_.rules ? parts_.rules() : nullptr;
        // Without a rule book nothing is stored, and the model is told to pass that on.
        if (!book)
            return ActionResult::failure(
                ToviCore::AssistantName::named("This copy of @NAME@ cannot keep standing rules. Tell the person."),
                "engine");
        const ToviCore::RuleOutcome set = book->set(rule->trigger, rule->request);
        return set.ok ? ActionResult::success(set.message, "engine") : ActionResult::failure(set.message, "engine");
    }
    if (const auto* done = action.as<Action::Done>()) {
        std::lock_guard<std::mutex> guard(task->lock);
        task->doneSummary = done->summary;
        return ActionResult::success("noted", "engine");
    }
    // What remains of the verbs in engineVerb is Camera, so this must stay the last line.
    return camera(task, halted, picture);
}

// Asks for one snapshot with a time limit. Each way it can fail becomes a sentence in the result,
// and a stop of the task is reported through halted.
ActionResult StepRunner::camera(const TaskPtr& task, bool& halted, std::optional<ToviCore::Screenshot>& picture) {
    auto eye = parts_.camera ? parts_.camera() : nullptr;
    if (!eye)
        return ActionResult::failure(
            ToviCore::AssistantName::named("This copy of @NAME@ cannot look through the camera. Tell the person."),
            "engine");
    const EngineSettings set = settings();
    // Until one snapshot has succeeded the limit for a first picture applies; after that the
    // ordinary one does.
    const double waitMS = cameraWorked_ ? set.cameraWaitMS : set.firstCameraWaitMS;
    // The snapshot gets a token of its own so that it can be ended in two ways: by the task
    // stopping, through the handler, or by this call giving up on the wait.
    auto child = ToviCore::CancelToken::make();
    const auto key = task->token->addHandler([child] { child->cancel("the task stopped"); });
    using Answer = std::variant<ToviCore::Screenshot, std::string>;
    // Camera and token are captured by value, so the job keeps them alive for as long as it runs.
    // Errors are turned into text answers, which keeps a camera that failed apart from one that
    // did not answer in time.
    ToviCore::Waits::Job<Answer> job = [eye, child, edge = set.cameraMaxEdge](const ToviCore::CancelToken&) {
        try {
            return std::optional<Answer>(eye->snapshot(edge, child));
        } catch (const ToviCore::SenseFailure& failure) {
            return std::optional<Answer>(failure.message);
        } catch (...) {
            // Any other error of the camera is worded as no picture.
            return std::optional<Answer>(std::string("The camera did not give a picture."));
        }
    };
    std::optional<Answer> answer =
        ToviCore::Waits::first<Answer>({job}, waitMS / 1000, parts_.clock, parts_.sleeper, task->token.get());
    // Ends a snapshot that is still running after the time limit. The handler is then taken off
    // the task's token, where it would otherwise stay after this call.
    child->cancel("the wait for the camera ended");
    task->token->removeHandler(key);
    if (!task->isLive()) {
        halted = true;
        return ActionResult::failure("stopped", "none");
    }
    // No answer of either type arrived in time. The seconds are cut to a whole number, so a limit
    // of 2500 ms reads as 2 seconds.
    if (!answer)
        return ActionResult::failure("The camera did not give a picture within " +
                                         std::to_string(static_cast<std::int64_t>(waitMS / 1000)) + " seconds.",
                                     "camera");
    if (const auto* failure = std::get_if<std::string>(&*answer)) return ActionResult::failure(*failure, "camera");
    const auto& shot = std::get<ToviCore::Screenshot>(*answer);
    if (shot.jpeg.empty()) return ActionResult::failure("The camera did not give a picture.", "camera");
    // Set only once a picture with content has arrived; a failed try leaves the first-picture
    // limit in force.
    cameraWorked_ = true;
    emit(AgentEvent::cameraPicture(shot), task);
    picture = shot;
    return ActionResult::success("took a picture with the camera (" + std::to_string(shot.width) + "\u00D7" +
                                     std::to_string(shot.height) + "); it comes with this result",
                                 "camera");
}

}  // namespace ToviAgent
