// Live actions: `each` (act each time something shows or holds on screen)
// and `watch` (a timed watch of the screen as one strip picture), each one
// step of the task; every act of a loop is an ordinary step of its own.
#include <algorithm>
#include <cstdio>

#include "ToviAgent/ActionLanguage/ActionCodec.h"
#include "ToviAgent/Sight/LiveLoop.h"
#include "ToviAgent/Sight/Watch.h"
#include "ToviAgent/Steps/StepRunner.h"
#include "ToviAgent/Steps/internal/Judged.h"
#include "ToviCore/Models/LLMTypes.h"
#include "ToviCore/Support/AssistantName.h"
#include "ToviCore/Support/GroupedNumber.h"

namespace ToviAgent {

using ToviCore::Action;
using ToviCore::ActionResult;
using ToviCore::Observation;

// Sorts its own copy, since values comes in by value, and takes the element at half the size. An
// odd count gives the true middle; an even count gives the higher of the two middle values, so 10,
// 20, 30, 40 picks index 2, which is 30. An empty list gives nullopt, which timingNote relies on.
std::optional<double> StepRunner::upperMedian(std::vector<double> values) {
    if (values.empty()) return std::nullopt;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

std::string StepRunner::timingNote(const std::vector<double>& delaysMS, const std::vector<double>& questionMS) {
    const auto delay = upperMedian(delaysMS);
    // Without a delay there is no note at all, even when question times exist. The question median
    // is added only when at least one question was timed.
    if (!delay) return "";
    char buffer[96];
    if (const auto question = upperMedian(questionMS))
        std::snprintf(buffer, sizeof buffer, " [picture to act: median %.0f ms; question median %.0f ms]", *delay,
                      *question);
    else
        std::snprintf(buffer, sizeof buffer, " [picture to act: median %.0f ms]", *delay);
    return buffer;
}

// Serves the two live actions and returns nullopt for any other, so the caller can go on with the
// ordinary path. Each refusal and each completed run goes through finish, which records one step
// for the whole loop; a stop returns without recording one here.
std::optional<StepOutcome> StepRunner::runLive(const Action& action, const TaskPtr& task,
                                               std::optional<std::int64_t> reviewIndex, const std::string& gateLabel) {
    const auto* each = action.as<ToviCore::EachSpec>();
    const auto* watch = action.as<Action::Watch>();
    if (!each && !watch) return std::nullopt;
    // The hold comes first because the task may be stopped while it is held; the live check then
    // catches that.
    if (task->isHeld()) task->waitWhileHeld();
    if (!task->isLive()) return stopped();

    const EngineSettings set = settings();
    Judged judged;
    judged.current = task->current();
    judged.view = judged.current;
    // A step the person has confirmed keeps the number it was confirmed under; otherwise it takes
    // the next one.
    judged.index = reviewIndex.value_or(task->stepCount() + 1);
    judged.summary = ActionCodec::describe(action, judged.current.get(), false);
    const std::shared_ptr<ToviCore::ModelSession> session = task->session();

    auto finish = [&](bool ok, const std::string& message) {
        StepRecord step = newStep(action, judged, gateLabel);
        step.ok = ok;
        step.via = "engine";
        step.message = message;
        record(task, action, judged.current.get(), step);
    };
    // Records the refusal as a failed step and gives the same text as both result and note. The
    // outcome is not marked as run.
    auto refuse = [&](const std::string& text) {
        finish(false, text);
        StepOutcome out;
        out.result = ActionResult::failure(text, "engine");
        out.note = text;
        return out;
    };

    // The look below turns screenshots on in its own copy of the options, so the setting has to be
    // honoured here, before any picture is taken.
    if (!set.observe.screenshot)
        return refuse(
            ToviCore::AssistantName::named("pictures of the screen are off, so @NAME@ cannot watch the screen."));
    // A watch without a see question only collects pictures, so it works with a model that cannot
    // answer about them. An each loop needs such a model.
    const bool needsModel = each || (watch && watch->see);
    if (needsModel && (!session || !session->answersAboutPictures()))
        return refuse(
            "this model cannot be asked about a picture, so this is not available. Look, then act on what the "
            "picture shows.");

    LiveHost host;
    host.cancel = task->token;
    host.clock = &parts_.clock;
    host.sleeper = &parts_.sleeper;
    // One picture for the loop, with no element list. It waits out a hold and gives nullopt when
    // the task has stopped, no perceiver exists or no screenshot came back.
    host.look = [this, task, set]() -> std::optional<Observation> {
        if (task->isHeld()) task->waitWhileHeld();
        if (!task->isLive() || !parts_.perceiver) return std::nullopt;
        ToviCore::ObserveOptions options = set.observe;
        options.screenshot = true;
        options.elements = false;
        options.seen = false;
        options.pictureOnly = true;
        Observation look = parts_.perceiver->observe(options);
        if (!look.screenshot) return std::nullopt;
        return look;
    };
    // One question about one picture, counted against the same ceiling as the task's tool calls.
    // Failures leave as LLMError, so the code that calls host.ask has to expect a throw.
    host.ask = [task, session, ceiling = set.maxToolCalls](const std::string& question, const std::string& jpeg,
                                                           const std::string& schema,
                                                           const std::shared_ptr<ToviCore::CancelToken>& cancel) {
        using ToviCore::LLMError;
        if (!session) throw LLMError(LLMError::Kind::notConfigured, "This model cannot be asked about a picture.");
        std::int64_t calls = 0;
        {
            std::lock_guard<std::mutex> guard(task->lock);
            calls = task->toolCalls;
        }
        // Tool calls and loop questions are added together: with a ceiling of 50, 48 calls and 2
        // questions already refuse the next question.
        if (calls + task->loopQuestions() >= ceiling)
            throw LLMError(LLMError::Kind::badReply,
                           "the task reached its ceiling of " + ToviCore::grouped(ceiling) + " model calls.");
        // Counted before the model is called, so a question that then fails still uses up part of
        // the ceiling.
        task->addLoopQuestion();
        {
            std::lock_guard<std::mutex> guard(task->lock);
            ++task->t.modelCalls;
        }
        const ToviCore::PictureAnswer answer = session->answerCounted(question, jpeg, schema, cancel);
        if (answer.usage) {
            std::lock_guard<std::mutex> guard(task->lock);
            task->sightUsage.inputTokens += answer.usage->inputTokens;
            task->sightUsage.outputTokens += answer.usage->outputTokens;
        }
        return answer.text;
    };
    const ToviCore::EachSpec spec = each ? *each : ToviCore::EachSpec{};
    // The spec is captured by copy. Each act goes through liveAct and becomes a step of its own,
    // apart from the one recorded by finish.
    host.act = [this, task, spec](const std::optional<ToviCore::Point>& point, const Observation& look) {
        return liveAct(spec, point, look, task);
    };

    const double start = parts_.clock.now();
    setPhase(Phase::observing, task);
    if (watch) {
        const std::int64_t count = ToviCore::WatchLimits::frames(watch->seconds, watch->frames);
        const WatchResult watched = WatchCapture::run(watch->seconds, count, watch->see, host);
        task->addObserve((parts_.clock.now() - start) * 1000);
        // A stop is looked at before a failure, so a watch that was cut short is not recorded as
        // refused.
        if (watched.stopped || !task->isLive()) return stopped();
        if (watched.failure) return refuse(*watched.failure);
        const auto strip = WatchStrip::compose(watched.frames, 1280, 0.7);
        if (!strip) return refuse(ToviCore::AssistantName::named("@NAME@ could not put the pictures together."));
        const std::string message = WatchCapture::message(watched.frames, watch->see, watched.areaNote);
        finish(true, message);
        StepOutcome out;
        out.result = ActionResult::success(message, "engine");
        out.ran = true;
        out.live = LiveOutcome{.strip = strip->jpeg, .changed = WatchCapture::changed(watched.frames)};
        return out;
    }

    // The picture the loop starts from: the second entry of the task's sight if it has a
    // screenshot, otherwise the current look's. The bytes are copied out under the lock, which is
    // released before the loop runs. It stays empty when neither has one.
    std::optional<std::string> before;
    {
        std::lock_guard<std::mutex> guard(task->lock);
        if (task->sight && task->sight->second && task->sight->second->screenshot)
            before = task->sight->second->screenshot->jpeg;
        else if (task->currentLocked() && task->currentLocked()->screenshot)
            before = task->currentLocked()->screenshot->jpeg;
    }
    const LiveReport report = LiveLoop::run(spec, host, set.observe.quality, before);
    if (report.stopped || !task->isLive()) return stopped();
    auto [ok, message] = LiveLoop::outcome(spec, report);
    message += timingNote(report.delaysMS, report.questionMS);
    finish(ok, message);
    StepOutcome out;
    out.result = ok ? ActionResult::success(message, "engine") : ActionResult::failure(message, "engine");
    // Tells whether anything was done, not whether the loop succeeded: a loop that acted three
    // times and then failed has ok false and ran true.
    out.ran = report.acted > 0;
    if (!ok) out.note = message;
    out.live = LiveOutcome{};
    return out;
}

// Turns one firing of the loop into a key press or click and sends it through execute like any
// other step. The picture that caused it goes along as the look to judge it on.
LiveAct StepRunner::liveAct(const ToviCore::EachSpec& spec, const std::optional<ToviCore::Point>& point,
                            const Observation& look, const TaskPtr& task) {
    Action action;
    if (const auto* key = std::get_if<ToviCore::EachSpec::KeyAct>(&spec.act.value)) {
        action = Action(Action::Key{.combo = key->combo});
    } else {
        // std::get throws for any alternative other than ClickAct, so a new kind of act needs its
        // own branch above this one.
        const auto& click = std::get<ToviCore::EachSpec::ClickAct>(spec.act.value);
        if (!point) return LiveAct::failed("nothing to click");
        action = Action(
            Action::Click{.target = ToviCore::Target::point(*point), .button = click.button, .count = click.count});
    }
    const StepOutcome out = execute(action, task, {.on = std::make_shared<const Observation>(look)});
    // A stop is reported before a failure, so that the loop ends as stopped instead of showing an
    // error.
    if (out.stopped || !task->isLive()) return LiveAct::stopped();
    if (!out.result.ok) return LiveAct::failed(out.note.value_or(out.result.message));
    return LiveAct::ok();
}

}  // namespace ToviAgent
