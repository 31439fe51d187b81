/*
 * Carries engine events into the window in two stages. The handler made by attach runs on the
 * calling thread: it calls the queue hooks, settles which task the event belongs to and posts a
 * closure; on the main thread that closure calls apply, which picks the method for the event. A
 * task goes from taskStarted through phases and steps to taskFinished, which fills its row, idles
 * the window, keeps a history entry and shows the closing message. EventLine holds what both
 * stages share, under its lock; book_ and model_ have no lock here, so the methods using them
 * belong to the main thread.
 */
#include "ToviKit/Coordinator/EventApplier.h"

#include <algorithm>

#include "ToviCore/Runtime/Clock.h"
#include "ToviKit/Backends/BackendFactory.h"
#include "ToviKit/History/HistoryRedaction.h"
#include "ToviKit/Settings/SettingsMapping.h"
#include "ToviModels/Backends/ModelBackends.h"
#include "ToviPlatform/Data/Crypto.h"
#include "ToviPlatform/Text/AssistantName.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviKit {

using ToviAgent::AgentEvent;
using ToviAgent::TaskRecord;
using ToviAgent::TaskState;
using ToviUI::UIMessageKind;
namespace Rows = TaskRows;

namespace {

// A failure for want of the key of the provider in force.
bool wantsKey(const std::string& reply, const ToviSettings& settings) {
    // A provider for which keyProvider gives nothing never matches. The whole sentence is
    // compared, so a reply with anything added to it does not count.
    const auto kind = SettingsMapping::keyProvider(settings.provider);
    return kind && reply == ToviModels::ModelBackends::missingKeySentence(*kind);
}

// Calling an empty std::function throws, so optional hooks go through here. The result is dropped;
// a hook whose answer matters is tested and called directly.
template <class F, class... Args>
void call(const F& hook, Args&&... args) {
    if (hook) hook(std::forward<Args>(args)...);
}

// Drops from the front because new rows are appended at the back: 201 rows with keep 200 lose the
// oldest one. Indexes found before the trim may then point at another row.
template <class T>
void trimFront(std::vector<T>& items, std::size_t keep) {
    if (items.size() > keep) items.erase(items.begin(), items.end() - static_cast<std::ptrdiff_t>(keep));
}

bool answeredOrAsked(const TaskRecord& record) {
    return record.state == TaskState::done || record.state == TaskState::asked;
}

// Steps that drive the machine past the screen, which takeover watching would misread.
bool drivesDirectly(const std::string& action) {
    return action == "applescript" || action == "shell" || action == "system";
}

}  // namespace

std::string_view rawValue(TaskSource source) {
    // With no default case, a compiler can warn when a new source has no name; the return after
    // the switch covers a value outside the enumeration.
    switch (source) {
        case TaskSource::typed:
            return "typed";
        case TaskSource::voice:
            return "voice";
        case TaskSource::summon:
            return "summon";
        case TaskSource::control:
            return "control";
        case TaskSource::rule:
            return "rule";
    }
    return "typed";
}

// The inverse of rawValue, found by trying each source in the list. The match is exact, so "Voice"
// gives none, and a source added to the enumeration must be added here too or its name will not
// read back.
std::optional<TaskSource> sourceFromRaw(std::string_view text) {
    for (auto source :
         {TaskSource::typed, TaskSource::voice, TaskSource::summon, TaskSource::control, TaskSource::rule})
        if (rawValue(source) == text) return source;
    return std::nullopt;
}

std::optional<std::string> EventLine::liveTaskID() const {
    const std::lock_guard hold(lock_);
    return liveTaskID_;
}

// A snapshot that may be out of date once the lock is released. An event is counted from just
// before its post until its closure starts, so the event being applied is no longer in the count.
std::int64_t EventLine::pendingHops() const {
    const std::lock_guard hold(lock_);
    return pendingHops_;
}

void EventLine::stopAsked(double uptime) {
    const std::lock_guard hold(lock_);
    if (!stopClock_) stopClock_ = uptime;
}

std::optional<double> EventLine::stopPending() const {
    const std::lock_guard hold(lock_);
    return stopClock_;
}

// The applier must be owned by a shared_ptr: attach takes weak_from_this, which is empty for any
// other object, and then every posted event would be dropped.
std::shared_ptr<EventApplier> EventApplier::make(ToviUI::AppModel& model, Hooks hooks) {
    return std::make_shared<EventApplier>(model, std::move(hooks));
}

EventApplier::EventApplier(ToviUI::AppModel& model, Hooks hooks) : model_(model), hooks_(std::move(hooks)) {}

ToviAgent::AgentEventHandler EventApplier::attach(ToviPlatform::MainExecutor& main) {
    std::uint64_t generation = 0;
    {
        const std::lock_guard hold(line_->lock_);
        // Each handler keeps the number it was given. The closure compares it when it runs on the
        // main thread, so events an older handler posted before this attach are dropped as well.
        generation = ++line_->generation_;
    }
    // The task id of the events that carry none: the last task started.
    struct EventTask {
        std::mutex lock;
        std::optional<std::string> id;
    };
    // The weak pointer keeps the handler from prolonging the applier's life, while the shared line
    // lets hops be counted even after the applier is gone. The queue hooks are copied so that this
    // thread never reads hooks_, and copies of the handler share one box and so agree on the task
    // id.
    return [weak = weak_from_this(), line = line_, queue = hooks_.queue, box = std::make_shared<EventTask>(),
            generation, &main](const AgentEvent& event) {
        const auto* started = std::get_if<AgentEvent::TaskStarted>(&event.value);
        const auto* finished = std::get_if<AgentEvent::TaskFinished>(&event.value);
        const auto* stepBegan = std::get_if<AgentEvent::StepStarted>(&event.value);
        const auto* stepEnded = std::get_if<AgentEvent::StepFinished>(&event.value);
        if (stepEnded)
            call(queue.stepFinished, stepEnded->step.action, stepEnded->step.ok, stepEnded->step.gate,
                 stepEnded->step.message);

        std::optional<std::string> taskID;
        // A start stores its id in the box, the events without an id borrow it, and a finish uses
        // its own record's id. The id is settled here, in event order, because by the time the
        // closure runs a later start may have changed the box.
        if (started) {
            taskID = started->record.id;
            {
                const std::lock_guard hold(line->lock_);
                line->liveTaskID_ = taskID;
            }
            const std::lock_guard hold(box->lock);
            box->id = taskID;
        } else if (finished) {
            taskID = finished->record.id;
            {
                const std::lock_guard hold(line->lock_);
                // Cleared only when it is still this task's: if B has started before A's finish
                // arrives, B stays the live task. The box below follows the same rule.
                if (line->liveTaskID_ == taskID) line->liveTaskID_.reset();
            }
            const std::lock_guard hold(box->lock);
            if (box->id == taskID) box->id.reset();
        } else {
            const std::lock_guard hold(box->lock);
            taskID = box->id;
        }

        // Every finished step asks for a resume by its id, whether or not it had suspended the
        // watching. The end of the task resumes everything, which covers a step that began and
        // never reported its end.
        if (finished) call(queue.resumeAllTakeover);
        if (stepEnded) call(queue.resumeTakeover, stepEnded->step.id);
        if (stepBegan && drivesDirectly(stepBegan->step.action)) call(queue.suspendTakeover, stepBegan->step.id);

        const double uptime = finished && queue.uptime ? queue.uptime() : 0;
        std::optional<double> stopMS;
        {
            const std::lock_guard hold(line->lock_);
            // The exchange takes the stop time and clears it under one lock, so the next task does
            // not inherit it. Events other than a finish leave it in place.
            if (finished && line->stopClock_) stopMS = (uptime - *std::exchange(line->stopClock_, std::nullopt)) * 1000;
            // Counted before the post. Counting afterwards would let the main thread run the
            // closure first and take the number below zero.
            ++line->pendingHops_;
        }
        main.post([weak, line, event, taskID = std::move(taskID), stopMS, generation] {
            bool current = false;
            {
                const std::lock_guard hold(line->lock_);
                // Taken off before the early return, so dropped events are counted off too;
                // otherwise the count would stay above zero and reconcileRunning(false) would
                // return early from then on.
                --line->pendingHops_;
                current = line->generation_ == generation;
            }
            const auto self = weak.lock();
            if (!self || !current) return;
            if (stopMS) self->book_.lastStopMS = stopMS;
            self->apply(event, taskID);
        });
    };
}

// The time scale of the follow-up and answer windows in book_. Values compared with them must come
// from this clock, not from date() or the queue's uptime hook.
double EventApplier::now() const { return hooks_.now ? hooks_.now() : ToviCore::systemTime().clock.now(); }

ToviPlatform::Date EventApplier::date() const {
    return hooks_.date ? hooks_.date() : ToviCore::systemTime().wall.date();
}

ToviSettings EventApplier::settings() const { return hooks_.settings ? hooks_.settings() : ToviSettings{}; }

void EventApplier::apply(const AgentEvent& event, const std::optional<std::string>& taskID) {
    const auto& value = event.value;
    if (const auto* e = std::get_if<AgentEvent::TaskStarted>(&value)) {
        taskStarted(e->record);
    } else if (const auto* e = std::get_if<AgentEvent::PhaseChanged>(&value)) {
        setPhase(e->phase);
    } else if (const auto* e = std::get_if<AgentEvent::ReplyDelta>(&value)) {
        // The row is looked up afresh for each event, since trimming or removing rows shifts the
        // positions. Text for a task no longer listed is dropped.
        if (const auto at = Rows::taskIndex(model_.tasks(), taskID))
            model_.tasks.modify([&](auto& tasks) { tasks[*at].reply += e->text; });
    } else if (const auto* e = std::get_if<AgentEvent::StepStarted>(&value)) {
        stepStarted(e->step, taskID);
    } else if (const auto* e = std::get_if<AgentEvent::StepFinished>(&value)) {
        stepFinished(e->step, taskID);
    } else if (const auto* e = std::get_if<AgentEvent::HandedOver>(&value)) {
        if (const auto at = Rows::taskIndex(model_.tasks(), e->taskID))
            model_.tasks.modify([&](auto& tasks) { tasks[*at].instant = false; });
    } else if (const auto* e = std::get_if<AgentEvent::CameraPicture>(&value)) {
        (void)model_.showGlimpse(e->picture.jpeg, "Camera");
    } else if (const auto* e = std::get_if<AgentEvent::TaskFinished>(&value)) {
        taskFinished(e->record);
        // taskFinished idles the window only when the record is the current task's. This second
        // pass idles a window left on another id once the engine reports nothing running, without
        // waiting for the other events in flight.
        reconcileRunning(true);
    } else if (const auto* e = std::get_if<AgentEvent::UnusedWords>(&value)) {
        unusedWordsCameBack(e->record);
    }
    // A look and a confirmation change nothing here: the card comes through the person's link.
}

void EventApplier::stepStarted(const ToviAgent::StepRecord& step, const std::optional<std::string>& taskID) {
    // Kept even when the task has no row, because setPhase builds the acting line from it. If the
    // step comes before the acting phase, setPhase shows it; if the phase is already acting, the
    // last line here does.
    book_.currentStepSummary = step.summary;
    if (const auto at = Rows::taskIndex(model_.tasks(), taskID))
        model_.tasks.modify([&](auto& tasks) { tasks[*at].steps.push_back(Rows::uiStep(step, true, date())); });
    if (model_.phase() == ToviUI::UIPhase::acting) model_.statusLine.set(Rows::gerund(step.summary));
}

void EventApplier::stepFinished(const ToviAgent::StepRecord& step, const std::optional<std::string>& taskID) {
    const auto at = Rows::taskIndex(model_.tasks(), taskID);
    if (!at) return;
    model_.tasks.modify([&](auto& tasks) {
        auto& steps = tasks[*at].steps;
        auto row = Rows::uiStep(step, false, {});
        // Searched from the back, where a step just started is most likely to be. The finished row
        // is built with an empty date, so the start time is carried over from the live row; a step
        // whose start was not seen is appended.
        const auto same = std::find_if(steps.rbegin(), steps.rend(), [&](const auto& r) { return r.id == row.id; });
        if (same != steps.rend()) {
            row.started = same->started;
            *same = std::move(row);
        } else {
            steps.push_back(std::move(row));
        }
        // Capped only after the finished row is in place: 51 rows become one marker for the 11
        // earliest and the last 40.
        steps = Rows::capRows(std::move(steps));
    });
    // The tick rises even when the point is the same as before, so two steps at one place still
    // make two changes. A step whose task has no row has returned above and moves nothing.
    if (step.point) {
        model_.pointer.set(ToviUI::UIPoint{.x = step.point->x, .y = step.point->y});
        model_.pointerTick.set(model_.pointerTick() + 1);
    }
}

void EventApplier::setPhase(ToviAgent::Phase phase) {
    auto line = Rows::phaseLine(phase, book_.currentStepSummary);
    model_.phase.set(line.phase);
    model_.statusLine.set(std::move(line.status));
}

// The current task is forgotten and the model set to idle before any hook runs. ruleBackstop comes
// last, so the rules' check finds the window idle and the input disarmed.
void EventApplier::markIdle() {
    book_.currentTaskID.reset();
    model_.isRunning.set(false);
    model_.phase.set(ToviUI::UIPhase::idle);
    model_.statusLine.set("");
    model_.barComeBack();
    call(hooks_.armInput, false);
    call(hooks_.releaseUtteranceHold);
    call(hooks_.ruleBackstop);
}

// With events in flight the window may only be behind the engine, and their own handling will
// catch it up. When neither the model nor the book shows a task there is nothing to undo, and
// returning keeps markIdle's hooks from firing again.
void EventApplier::reconcileRunning(bool evenWithEventsInFlight) {
    if (!evenWithEventsInFlight && line_->pendingHops() > 0) return;
    if (hooks_.engineRunning && hooks_.engineRunning()) return;
    if (!model_.isRunning() && !book_.currentTaskID) return;
    // Must come before markIdle, which clears the id this call needs.
    if (book_.currentTaskID) call(hooks_.endPending, *book_.currentTaskID);
    clearProgressMessage();
    markIdle();
}

void EventApplier::clearProgressMessage() {
    const auto& message = model_.message();
    if (message && message->kind == UIMessageKind::progress) model_.dismissMessage(message->id);
}

void EventApplier::showProgress(const std::string& raw, const std::optional<std::string>& taskID) {
    const std::string text = ToviPlatform::Text::trimmed(raw);
    const bool running = (hooks_.engineRunning && hooks_.engineRunning()) || model_.isRunning();
    // A late line from a task that has ended or been replaced fails the id comparison, so it
    // cannot cover a reply already shown. Either the engine or the model reporting a running task
    // is enough.
    if (text.empty() || !taskID || taskID != book_.currentTaskID || !running) return;
    if (const auto at = Rows::taskIndex(model_.tasks(), taskID))
        model_.tasks.modify([&](std::vector<ToviUI::UITask>& tasks) { tasks[*at].progress = text; });
    (void)model_.showMessage(text, UIMessageKind::progress, false);
}

void EventApplier::appendNote(const std::string& text, const std::string& symbol) {
    if (model_.tasks().empty()) return;
    // The empty list has returned above; without that, size() - 1 would wrap round to a huge
    // index. The note's fresh id keeps stepFinished from taking it for a step's row.
    const auto at = Rows::taskIndex(model_.tasks(), book_.currentTaskID).value_or(model_.tasks().size() - 1);
    model_.tasks.modify([&](std::vector<ToviUI::UITask>& tasks) {
        tasks[at].steps.push_back(
            {.id = ToviPlatform::Crypto::uuid(), .symbol = symbol, .title = text, .detail = "", .ok = true, .ms = 0});
    });
}

bool EventApplier::currentTaskIsInstant() const {
    const auto at = Rows::taskIndex(model_.tasks(), book_.currentTaskID);
    if (!at) return false;
    const auto& task = model_.tasks()[*at];
    return task.instant && task.state == ToviUI::UITaskState::running &&
           !(hooks_.currentTaskUsesModel && hooks_.currentTaskUsesModel());
}

void EventApplier::showReply(const std::string& text, UIMessageKind kind, bool repeated) {
    // A message the model declines to show opens no window. The maximum keeps a longer window
    // already open: with a window of 8, a reply at 100 gives 108, but an end already at 115 stays.
    if (!model_.showMessage(text, kind, repeated)) return;
    const double at = now();
    book_.replyShownAt = at;
    book_.followUpUntil = std::max(book_.followUpUntil, at + book_.followUpWindow);
}

void EventApplier::taskStarted(const TaskRecord& record) {
    call(hooks_.stopReplyPlayback);
    auto source = TaskSource::typed;
    auto& pending = book_.pendingOrigins;
    // Requests are matched by text, as the task id is first known here. The oldest match is taken
    // and erased, so the same words typed and then spoken give a typed task and then a voice one.
    // A text with no match counts as typed.
    if (const auto origin =
            std::find_if(pending.begin(), pending.end(), [&](const auto& p) { return p.first == record.text; });
        origin != pending.end()) {
        source = origin->second;
        pending.erase(origin);
    }
    book_.taskOrigins[record.id] = source;
    call(hooks_.policyToTask, record.text, record.id);
    book_.currentTaskID = record.id;
    book_.currentStepSummary.clear();

    ToviUI::UITask row{.id = Rows::uuidOf(record.id).value_or(ToviPlatform::Crypto::uuid()),
                       .text = record.text,
                       .spoken = source == TaskSource::voice,
                       .instant = record.kind == "reflex",
                       .started = record.started};
    // The trigger is kept under the task id so that taskFinished can report the rule's end and add
    // the step to the history. The row's step is built first, since the trigger is then moved into
    // the map.
    if (source == TaskSource::rule && hooks_.takeRuleOrigin) {
        if (auto trigger = hooks_.takeRuleOrigin(record.text)) {
            if (hooks_.ruleStep) row.steps.push_back(Rows::uiStep(hooks_.ruleStep(*trigger), false, {}));
            book_.ruleTaskTriggers[record.id] = std::move(*trigger);
        }
    }
    model_.tasks.modify([&](auto& tasks) {
        tasks.push_back(std::move(row));
        trimFront(tasks, Rows::shownTasks);
    });
    model_.isRunning.set(true);
    model_.statusLine.set("Starting");
    call(hooks_.refreshOwnWindows);
    call(hooks_.armInput, true);
}

// Only a row is made, already failed and with the reason as its reply; nothing is entered in the
// book or the history, so there is nothing to finish later.
void EventApplier::notSent(const std::string& text, TaskSource source, const std::string& reason) {
    ToviUI::UITask row{.id = ToviPlatform::Crypto::uuid(),
                       .text = text,
                       .spoken = source == TaskSource::voice,
                       .state = ToviUI::UITaskState::failed,
                       .reply = reason,
                       .started = date()};
    model_.tasks.modify([&](auto& tasks) {
        tasks.push_back(std::move(row));
        trimFront(tasks, Rows::shownTasks);
    });
}

std::optional<TaskRecord> EventApplier::forHistory(const TaskRecord& record, const ToviSettings& settings) const {
    // A secret the request states is never kept, typed text or not.
    if (settings.historyIncludesTypedText) return HistoryRedaction::withoutSecrets(record);
    if (!hooks_.redact) return std::nullopt;
    return hooks_.redact(record);
}

void EventApplier::showInHistory(const TaskRecord& record) {
    model_.history.modify([&](auto& history) {
        history.insert(history.begin(), Rows::uiTask(record));
        if (history.size() > Rows::shownTasks) history.resize(Rows::shownTasks);
    });
}

void EventApplier::keepInHistory(TaskRecord record, const ToviSettings& settings) {
    if (!settings.keepHistory || !hooks_.history) return;
    // The id is entered before the kept form is known, so a record that cannot be hidden is not
    // tried again. unusedWordsCameBack reads the same set to decide whether to replace an entry.
    if (!book_.historyRecorded.insert(record.id).second) return;
    const auto kept = forHistory(record, settings);
    if (!kept) return;
    hooks_.history->append(*kept);
    showInHistory(*kept);
}

void EventApplier::recordStoppedAtQuit(const std::string& taskID, const ToviUI::UITask& task) {
    const auto current = settings();
    if (!current.keepHistory || !hooks_.history) return;
    // Shares its set with keepInHistory, so whichever comes first writes the task and the other
    // does nothing.
    if (!book_.historyRecorded.insert(taskID).second) return;
    if (const auto kept = forHistory(Rows::stoppedRecord(taskID, task, date()), current)) hooks_.history->append(*kept);
}

void EventApplier::ignored(const TaskRecord& record) {
    book_.taskOrigins.erase(record.id);
    if (const auto id = Rows::uuidOf(record.id))
        model_.tasks.modify([&](auto& tasks) { std::erase_if(tasks, [&](const auto& t) { return t.id == *id; }); });
    call(hooks_.endPending, record.id);
    call(hooks_.dropTaskPolicy, record.id);
    if (book_.currentTaskID == record.id) markIdle();
    // Puts back the end saved before the words were accepted, so speech not meant as a request
    // does not lengthen the window. The message below goes straight to showMessage because
    // showReply would extend it again.
    book_.followUpUntil = book_.followUpBeforeAccept;
    (void)model_.showMessage("Ignored: \u201C" + record.text + "\u201D", UIMessageKind::progress);
    // Only the history's copy gets the changed reply; the waiter receives the record as it came.
    auto kept = record;
    kept.reply = ToviPlatform::AssistantName::named("Ignored: not meant for @NAME@.");
    keepInHistory(std::move(kept), settings());
    call(hooks_.resolveWaiter, record);
}

void EventApplier::taskFinished(const TaskRecord& record) {
    call(hooks_.refreshWorkflowsWhileRecording);
    std::optional<std::string> trigger;
    if (auto found = book_.ruleTaskTriggers.extract(record.id)) {
        trigger = std::move(found.mapped());
        call(hooks_.ruleTaskEnded, *trigger);
    }
    const bool reflex = record.kind == "reflex";
    // A question asked at 1000 can be answered until 1120. This stands before the silent check, so
    // it applies to an ignored record too.
    if (hooks_.engineAwaitingAnswer && hooks_.engineAwaitingAnswer() && !reflex && answeredOrAsked(record)) {
        book_.askedAt = now();
        book_.awaitingAnswerUntil = *book_.askedAt + askWindowSeconds;
    }
    // Saved before showReply and the end of this method can raise it, for the rule case at the
    // bottom.
    const double followUpBefore = book_.followUpUntil;
    model_.barComeBack();
    if (record.silent()) {
        ignored(record);
        return;
    }

    auto source = TaskSource::typed;
    if (auto found = book_.taskOrigins.extract(record.id)) source = found.mapped();
    book_.lastTask = record;
    if (const auto at = Rows::taskIndex(model_.tasks(), record.id)) {
        model_.tasks.modify([&](auto& tasks) {
            auto& task = tasks[*at];
            task.state = Rows::uiState(record.state);
            task.instant = reflex;
            // The sealed reply replaces the streamed text. An empty one leaves the streamed text
            // standing, unless the task failed with an error, which is then shown instead.
            if (!record.reply.empty()) task.reply = record.reply;
            if (record.state == TaskState::failed && record.reply.empty() && record.error) task.reply = *record.error;
            task.steps = Rows::capRows(Rows::mergeSteps(task.steps, record));
            task.timings = Rows::uiTimings(record.timings);
            task.declined = Rows::declinedNote(record);
            task.demoOnly = Rows::demoOnly(record);
        });
    }
    const auto current = settings();
    // Reads the row's reply, not the record's, so it must follow the update above, where an error
    // may have become the reply.
    if (record.state == TaskState::failed)
        if (const auto at = Rows::taskIndex(model_.tasks(), record.id);
            at && wantsKey(model_.tasks()[*at].reply, current))
            model_.tasks.modify([&](auto& tasks) { tasks[*at].wantsKey = true; });
    call(hooks_.endPending, record.id);
    call(hooks_.dropTaskPolicy, record.id);
    // The end of an older task must not idle a window that already shows a newer one.
    if (book_.currentTaskID == record.id) markIdle();

    // The trigger's step is added after the cap so that it is not folded into the marker: 70 steps
    // become the trigger, a marker for 10 and the last 60.
    auto stored = Rows::capSteps(record);
    if (trigger && hooks_.ruleStep) stored.steps.insert(stored.steps.begin(), hooks_.ruleStep(*trigger));
    keepInHistory(std::move(stored), current);

    if (const auto message = Rows::finishMessage(record))
        showReply(message->text, message->kind, false);
    else if (record.state != TaskState::done)
        clearProgressMessage();
    // A stop is the person's doing and says nothing about the server, so it changes neither the
    // last reply nor the server's state.
    if (record.state != TaskState::stopped) {
        if (!record.reply.empty()) book_.lastReply = record.reply;
        serverOutcome(record, current);
    }
    tones(record, source == TaskSource::voice, current);
    // Opens the window even when no message was shown. For a rule's task ending at 100, an earlier
    // end of 50 is raised to 108 here and set back to 50 below.
    book_.followUpUntil = std::max(book_.followUpUntil, now() + book_.followUpWindow);
    call(hooks_.resolveWaiter, record);
    // A rule's task opens no window to speak again without the wake word.
    if (trigger || source == TaskSource::rule) book_.followUpUntil = followUpBefore;
}

void EventApplier::serverOutcome(const TaskRecord& record, const ToviSettings& settings) {
    // Any done task clears the notices, but only one of kind "model" is reported as a model
    // success.
    if (record.state == TaskState::done) {
        Rows::clearServerNotices(model_);
        if (record.kind == "model") call(hooks_.modelSucceeded);
        return;
    }
    if (record.state != TaskState::failed || settings.provider != ToviUI::UIProvider::selfHosted) return;
    // Built from the current address and compared whole, so a failure worded for an address since
    // changed does not match.
    const std::string unreachable = BackendFactory::unreachableMessage(settings.baseURL);
    if (record.error == unreachable || record.reply == unreachable) {
        model_.notice.set(unreachable);
        call(hooks_.serverUnreachable);
        return;
    }
    // Lower-cased to match the phrases in any case. These timeouts report the server as not
    // answering but set no notice; a missing error becomes empty text and matches neither.
    const std::string error = ToviPlatform::Text::lowercased(record.error.value_or(""));
    if (ToviPlatform::Text::contains(error, "took too long") || ToviPlatform::Text::contains(error, "stopped sending"))
        call(hooks_.serverUnreachable);
}

void EventApplier::tones(const TaskRecord& record, bool spoken, const ToviSettings& settings) const {
    if (!settings.sounds || !hooks_.playTone) return;
    // A ready action that is done sounds even when typed. Other tasks sound only when spoken, with
    // the error tone on failure, and a stopped task stays silent.
    if (record.kind == "reflex" && record.state == TaskState::done) {
        hooks_.playTone(FinishTone::done);
    } else if (spoken && record.state != TaskState::stopped) {
        hooks_.playTone(record.state == TaskState::failed ? FinishTone::error : FinishTone::done);
    }
}

void EventApplier::unusedWordsCameBack(const TaskRecord& record) {
    const bool lastOne = book_.lastTask && book_.lastTask->id == record.id;
    // True only while nothing newer is running, current or waiting to start. Then the updated
    // reply may be shown in full; otherwise it would cover a newer request.
    const bool latest = lastOne && !book_.currentTaskID && !(hooks_.engineRunning && hooks_.engineRunning()) &&
                        !model_.isRunning() && book_.pendingOrigins.empty();
    const bool answered = answeredOrAsked(record) && !record.reply.empty();
    if (lastOne) {
        book_.lastTask = record;
        if (answered) book_.lastReply = record.reply;
    }
    if (answered) {
        if (const auto at = Rows::taskIndex(model_.tasks(), record.id))
            model_.tasks.modify([&](auto& tasks) { tasks[*at].reply = record.reply; });
    }
    const auto current = settings();
    if (book_.historyRecorded.contains(record.id) && current.keepHistory && hooks_.history) {
        // The updated record goes through the hiding again, since its new reply has not been
        // through it. Its entry is replaced in place, so the list keeps its order and gains no
        // second row.
        if (const auto kept = forHistory(record, current)) {
            hooks_.history->replace(*kept);
            const auto row = Rows::uiTask(*kept);
            model_.history.modify([&](auto& history) {
                for (auto& entry : history)
                    if (entry.id == row.id) entry = row;
            });
        }
    }
    if (latest) {
        if (const auto message = Rows::finishMessage(record)) showReply(message->text, message->kind, false);
        return;
    }
    const auto note = record.unusedNoteText();
    const auto& message = model_.message();
    // A notice already on screen outranks this note, which is then not shown.
    const bool noticeShowing = model_.notice() || (message && message->kind == UIMessageKind::notice);
    if (note && !noticeShowing) (void)model_.showMessage("From your previous request: " + *note, UIMessageKind::notice);
}

}  // namespace ToviKit
