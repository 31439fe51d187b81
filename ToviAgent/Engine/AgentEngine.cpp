/*
 * Runs one current task at a time from its start to a single seal. begin() makes a task current
 * and replaces the one before, startRoute() does its work in a job, and every ending goes through
 * sealLocked(), which queues the final events and then frees whoever waits in run(). `lock` guards
 * the engine's shared state, and a task's own lock is taken inside it, not the other way round.
 * Handlers are called from the event queue with neither lock held. An ending seals first and
 * cancels after, so that the words of whoever ended the task are the ones recorded.
 */
#include "ToviAgent/Engine/AgentEngine.h"
#include "ToviAgent/Engine/internal/Lending.h"
#include "ToviAgent/Turns/Finishing.h"
#include "ToviAgent/Turns/TurnNotes.h"

#include <algorithm>
#include <cmath>

#include "ToviAgent/ActionLanguage/ActionCodec.h"
#include "ToviCore/Support/AssistantName.h"
#include "ToviPlatform/Data/Crypto.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviAgent {

namespace {

using ActionCodec::clip;
using ToviPlatform::Text::trimmed;

// Clipped before the quotes go on, so the closing quote survives a long text.
std::string quoted(const std::string& text, std::int64_t chars) { return "\"" + clip(text, chars) + "\""; }

// The parts with a lesson store of their own, in memory, when none is given.
AgentEngine::Parts withLessonStore(AgentEngine::Parts parts) {
    if (!parts.lessons) parts.lessons = std::make_shared<LessonStore>(std::nullopt, false, parts.wall);
    return parts;
}

}  // namespace

std::shared_ptr<AgentEngine> AgentEngine::make(Parts parts) {
    return std::shared_ptr<AgentEngine>(new AgentEngine(std::move(parts)));
}

// The later initialisers read parts_, since the parameter has been moved from by then. Members are
// initialised in their declared order, so parts_ has to be declared ahead of those that read it.
// The Lending calls receive an engine still under construction and must not use members that come
// later.
AgentEngine::AgentEngine(Parts parts)
    : parts_(withLessonStore(std::move(parts))),
      spawn_(parts_.spawn ? parts_.spawn : ToviCore::Waits::onGroup(threads_)),
      ahead_(Lending::ahead(*this)),
      sessions_(Lending::sessions(*this)),
      chart_(std::make_unique<ChartRoutes>(Lending::chart(*this))),
      lists_(std::make_unique<StepLists>(Lending::lists(*this))),
      direct_(std::make_unique<DirectRoutes>(Lending::direct(*this))),
      learning_(parts_.lessons, parts_.clock, parts_.wall) {}

// Jobs and queued events hold a plain `this`, so they have to be over before the members go.
AgentEngine::~AgentEngine() { shutdown(); }

// --- Jobs and shutting down --------------------------------------------------

bool AgentEngine::actAhead(const ToviCore::Action& action, const std::string& words,
                           std::optional<std::int64_t> stopsSeen, Covers covers) {
    return ahead_.act(action, words, stopsSeen, std::move(covers));
}

// True means only that the job was handed to the spawner. The gate may still close before the job
// starts, so it is asked again inside, and `refused` runs on the caller's thread in the first case
// and on the job's in the second.
bool AgentEngine::spawnJob(std::function<void()> job, std::function<void()> refused) {
    if (jobs_->isClosed()) {
        if (refused) refused();
        return false;
    }
    // The job holds the gate, not the engine: once the gate is closed it touches nothing of it.
    spawn_([gate = jobs_, job = std::move(job), refused = std::move(refused)] {
        // Held until the job returns, so the job stays counted in the gate for as long as it uses
        // the engine.
        const auto pass = gate->enter();
        if (!pass) {
            if (refused) refused();
            return;
        }
        job();
    });
    return true;
}

// Sees to it that a route which throws, or returns without sealing its task, still leaves a failed
// record; without that, run() would wait forever.
void AgentEngine::startRoute(const std::shared_ptr<TaskContext>& task, std::function<void()> route) {
    // A route refused by shutdown() finds its task sealed there, or by begin().
    (void)spawnJob([this, task, route = std::move(route)] {
        try {
            route();
        } catch (...) {
            const ErrorWords words = errorWords(std::current_exception());
            end(task, TaskState::failed, words.reply, words.error, true);
            return;
        }
        // A cancelled task is sealed by whoever cancelled it, with its own words.
        if (!task->isFinished() && !task->token->isCancelled())
            end(task, TaskState::failed, routeFailed, "the route ended without an answer", true);
    });
}

// The destructor calls this as well, so it can run twice. The second time there is no current
// task: the seal cleared it, and begin() sets none once shutDown_ is true.
void AgentEngine::shutdown() {
    std::shared_ptr<TaskContext> task;
    std::shared_ptr<ToviCore::CancelToken> ahead;
    std::shared_ptr<LookAhead::InFlight> preLook;
    {
        std::lock_guard<std::mutex> guard(lock);
        // Set under the lock in which begin() reads it. A task is therefore either current by now
        // and sealed below, or begun later and sealed by begin() itself.
        shutDown_ = true;
        task = current_;
        ahead = ahead_.tokenLocked();
        preLook = looks_.inFlightLocked();
        // Sealed before any token is cancelled: a route that sees the cancel
        // first would seal the task as failed with the cancel's words.
        if (task) sealLocked(task, TaskState::stopped, "Stopped.", shutDownError, false);
    }
    closing_->cancel(shutDownError);
    if (ahead) ahead->cancel(shutDownError);
    if (preLook) preLook->cancel->cancel(shutDownError);
    if (task) {
        task->token->cancel(shutDownError);
        sessions_.interrupt(task);
    }
    // Every job has seen a cancelled token (or waits on the end of a sealed
    // task) and returns; none starts from now on.
    jobs_->close();
    threads_.join();
    // Comes after the jobs have ended, so none of them can act again after the release.
    if (task && parts_.actuator) parts_.actuator->releaseAll();
    sessions_.closeAll();
    // Delivers the queued final events while onEvent_ is still set. `lock` must not be held here,
    // because the queued work takes it.
    events_.flush();
    learning_.drain();
    std::lock_guard<std::mutex> guard(lock);
    onEvent_ = nullptr;
}

bool AgentEngine::isShutDown() const {
    std::lock_guard<std::mutex> guard(lock);
    return shutDown_;
}

// --- Entry -------------------------------------------------------------------

TaskRecord AgentEngine::run(const std::string& text, bool addressed) {
    // A shutdown meanwhile waits for the record to be handed over; after one, begin() seals the task at once.
    const auto pass = jobs_->enter();
    // Clinical text runs as a "reflex" task even though it may take a while: steer() then queues
    // new words instead of routing them to the task, and the ending is not added to recent_.
    const bool clinical = PhysicianReview::handles(text);
    auto configure = [addressed, clinical](TaskContext& task) {
        task.addressed = addressed;
        task.chartText = clinical;
    };
    auto task = clinical ? begin(trimmed(text), "reflex", configure) : begin(text, "model", configure);
    bool modelReady = false;
    {
        // Read once before the job starts; the route goes by this answer.
        std::lock_guard<std::mutex> guard(lock);
        modelReady = parts_.backend && parts_.perceiver;
    }
    startRoute(task, [this, task, clinical, modelReady] {
        if (clinical)
            chart_->review(task);
        else if (!modelReady)
            unavailableRoute(task, modelUnavailable);
        else
            modelWork(task);
    });
    // The route seals its task, or its job does once it ends, and every seal releases the waiters.
    return task->wait()->wait();
}

void AgentEngine::unavailableRoute(const std::shared_ptr<TaskContext>& task, const std::string& sentence) {
    // Nothing is cancelled, as the route has started no work; the same sentence serves as reply
    // and error.
    end(task, TaskState::failed, sentence, sentence, false);
}

std::shared_ptr<TaskContext> AgentEngine::begin(const std::string& text, const std::string& kind,
                                                const std::function<void(TaskContext&)>& configure) {
    const double t0 = parts_.clock.now();
    auto task = TaskContext::make(
        {.text = text, .kind = kind, .t0 = t0, .clock = parts_.clock, .sleeper = parts_.sleeper, .wall = parts_.wall});
    // Runs before any other thread can reach the task, so it can set fields without the task's
    // lock.
    if (configure) configure(*task);
    std::shared_ptr<TaskContext> previous;
    double ceiling = 0;
    {
        std::lock_guard<std::mutex> guard(lock);
        std::optional<std::string> carriedReply;
        // Only a fresh reply is carried over; an older one is left out of the new task.
        if (lastReply_ && parts_.clock.now() - lastReply_->at < previousReplySeconds) carriedReply = lastReply_->text;
        {
            std::lock_guard<std::mutex> taskGuard(task->lock);
            task->conversationGen = conversationGen_;
            task->previousReply = carriedReply;
        }
        // The start is queued even now, so the start and the end of the task are queued as a pair.
        // The caller gets a task that is already sealed.
        if (shutDown_) {
            enqueue(AgentEvent::taskStarted(task->snapshot()), task);
            sealLocked(task, TaskState::stopped, "Stopped.", shutDownError, false);
            return task;
        }
        // Swapped before the old task is sealed: sealLocked() clears current_ only if it still
        // holds the task being sealed, so the new one stays.
        previous = std::exchange(current_, task);
        // The note of an action done ahead is meant for the next model task; a task of another
        // kind in between discards it.
        if (kind != "model") ahead_.forgetNoteLocked();
        ceiling = parts_.settings.maxSeconds;
        if (previous) {
            // Sealed before the new start is queued, so listeners hear the old task finish before
            // the new one begins.
            sealLocked(previous, TaskState::stopped, "Stopped.", "replaced", false);
            previous->token->cancel("replaced");
        }
        enqueue(AgentEvent::taskStarted(task->snapshot()), task);
    }
    if (previous) {
        sessions_.interrupt(previous);
        parts_.actuator->releaseAll();
    }
    // A ceiling of zero or less means no time limit, and no watchdog is started.
    if (ceiling > 0) (void)spawnJob([this, task, ceiling] { watchdog(task, ceiling); });
    return task;
}

// --- Views -------------------------------------------------------------------

bool AgentEngine::isRunning() const {
    std::lock_guard<std::mutex> guard(lock);
    return current_ != nullptr;
}

bool AgentEngine::isAwaitingAnswer() const {
    std::lock_guard<std::mutex> guard(lock);
    // The flag is not cleared when the window runs out; it just stops counting.
    return awaitingAnswer_ && parts_.clock.now() - awaitingSince_ < answerWindowSeconds;
}

bool AgentEngine::currentTaskUsesModel() const {
    std::lock_guard<std::mutex> guard(lock);
    return current_ && current_->kindNow() == "model";
}

EngineSettings AgentEngine::settings() const {
    std::lock_guard<std::mutex> guard(lock);
    return parts_.settings;
}

// A delivery copies the handler before calling it, so the old one may still be running when this
// returns.
void AgentEngine::setOnEvent(AgentEventHandler handler) {
    std::lock_guard<std::mutex> guard(lock);
    onEvent_ = std::move(handler);
}

void AgentEngine::setFrontmostBundleID(Frontmost frontmost) {
    std::lock_guard<std::mutex> guard(lock);
    frontmost_ = std::move(frontmost);
}

void AgentEngine::setWatch(std::shared_ptr<ToviCore::ScreenWatch> watch) {
    std::lock_guard<std::mutex> guard(lock);
    watch_ = std::move(watch);
}

void AgentEngine::setCamera(std::shared_ptr<ToviCore::CameraEye> camera) {
    std::lock_guard<std::mutex> guard(lock);
    camera_ = std::move(camera);
}

void AgentEngine::setClickRouter(std::shared_ptr<ClickRouter> router) {
    std::lock_guard<std::mutex> guard(lock);
    clickRouter_ = std::move(router);
}

void AgentEngine::setRuleBook(std::shared_ptr<ToviCore::RuleBook> rules) {
    std::lock_guard<std::mutex> guard(lock);
    ruleBook_ = std::move(rules);
}

void AgentEngine::setAudit(std::shared_ptr<AuditLog> audit) {
    std::lock_guard<std::mutex> guard(lock);
    parts_.audit = std::move(audit);
}

std::vector<std::string> AgentEngine::recent() const {
    std::lock_guard<std::mutex> guard(lock);
    return recent_;
}

std::vector<AgentEngine::FastNote> AgentEngine::fastNotes() const {
    std::lock_guard<std::mutex> guard(lock);
    return fastNotes_;
}

// --- Events ------------------------------------------------------------------

void AgentEngine::enqueue(const AgentEvent& event, const std::shared_ptr<TaskContext>& task) {
    // The handler is looked up at delivery, so an event queued earlier goes to the handler set by
    // then. It is called after the lock is released and may call back into the engine.
    events_.async([this, task, event] {
        // Read and set on the event queue, which is why no lock is taken. It drops events that
        // were queued behind the final one.
        if (task->finalDelivered) return;
        AgentEventHandler handler;
        {
            std::lock_guard<std::mutex> guard(lock);
            handler = onEvent_;
        }
        if (handler) handler(event);
    });
}

void AgentEngine::emit(const AgentEvent& event, const std::shared_ptr<TaskContext>& task) {
    // A seal may still slip in between this check and the queueing; finalDelivered catches that
    // case at delivery.
    if (task->isFinished()) return;
    enqueue(event, task);
}

void AgentEngine::phase(Phase p, const std::shared_ptr<TaskContext>& task) {
    {
        std::lock_guard<std::mutex> guard(task->lock);
        // Stored even during a hold, when nothing is sent, so that resumePhase() can show the
        // phase the work has reached by then.
        task->lastPhase = p;
        if (task->heldSince) return;
    }
    emit(AgentEvent::phase(p), task);
}

void AgentEngine::showProgress(const std::shared_ptr<TaskContext>& task, const std::string& text) {
    const std::string said = trimmed(text);
    if (said.empty()) return;
    std::int64_t count = 0;
    {
        std::lock_guard<std::mutex> guard(task->lock);
        // Only a repeat of the latest progress is dropped: A, A, B, A gives three steps.
        if (task->lastProgress == said) return;
        task->lastProgress = said;
    }
    count = task->stepCount();
    StepRecord step{.id = TaskContext::newID(),
                    .index = count + 1,
                    .action = "say",
                    .summary = clip(text, 160),
                    .ok = true,
                    .via = "engine",
                    .gate = "allow"};
    task->append(step);
    emit(AgentEvent::stepFinished(step), task);
}

// --- Steering, stopping and holding -----------------------------------------

void AgentEngine::steer(const std::string& text) {
    std::string words = trimmed(text);
    if (words.empty()) return;
    // Held through the routing, so the task cannot be sealed between the check and the hand-over.
    std::lock_guard<std::mutex> guard(lock);
    if (current_ && current_->kindNow() == "model") {
        current_->addPersonWords(words);
        current_->routeSteer(std::move(words));
    } else {
        // Kept when no model task is current. wordsArrive() also looks here to see whether more
        // words have come.
        pendingSteer_.push_back(std::move(words));
    }
}

std::vector<std::string> AgentEngine::pendingSteer() const {
    std::lock_guard<std::mutex> guard(lock);
    return pendingSteer_;
}

void AgentEngine::reportLateSteers(const std::shared_ptr<TaskContext>& task) {
    std::lock_guard<std::mutex> guard(lock);
    auto record = task->takeLateSteers();
    if (!record) return;
    // The one event that may follow the task's end, so it does not look at finalDelivered.
    events_.async([this, late = std::move(*record)] {
        AgentEventHandler handler;
        {
            std::lock_guard<std::mutex> guard(lock);
            handler = onEvent_;
        }
        if (handler) handler(AgentEvent::unusedWords(late));
    });
}

void AgentEngine::stop(const std::string& reason) {
    std::shared_ptr<TaskContext> task;
    std::shared_ptr<ToviCore::CancelToken> ahead;
    {
        std::lock_guard<std::mutex> guard(lock);
        // Raised even when nothing runs, so that an action about to be done ahead is caught: if
        // its caller saw 4 stops and the count is now 5, actAhead() turns it down.
        stops_ += 1;
        task = current_;
        ahead = ahead_.tokenLocked();
    }
    if (task) {
        // Sealed before the cancel, as in shutdown().
        std::lock_guard<std::mutex> guard(lock);
        // The lock was released in between, so the task may have ended meanwhile; sealLocked()
        // then returns false and the earlier ending stands. The plain reason "stopped" is recorded
        // as no error.
        sealLocked(task, TaskState::stopped, "Stopped.",
                   reason == "stopped" ? std::nullopt : std::optional<std::string>(reason), false);
    }
    if (ahead) ahead->cancel(reason);
    if (task) {
        task->token->cancel(reason);
        sessions_.interrupt(task);
    } else {
        std::lock_guard<std::mutex> guard(lock);
        // With no task to seal, the stop ends the wait for an answer here.
        awaitingAnswer_ = false;
    }
    parts_.actuator->releaseAll();
}

std::int64_t AgentEngine::stopCount() const {
    std::lock_guard<std::mutex> guard(lock);
    return stops_;
}

void AgentEngine::hold(double timeout) {
    std::shared_ptr<TaskContext> task;
    {
        std::lock_guard<std::mutex> guard(lock);
        task = current_;
    }
    if (!task || task->token->isCancelled() || task->isFinished()) return;
    bool began = false;
    // The number returned goes to the timer, which hands it back to unhold() to say which hold has
    // run out.
    const std::int64_t gen = task->hold(parts_.clock.now(), &began);
    parts_.actuator->releaseAll();
    // Sent with emit() and not phase(), which would store held as the last phase and leave
    // resumePhase() nothing to return to. A hold on top of a hold sends no second event.
    if (began) emit(AgentEvent::phase(Phase::held), task);
    (void)spawnJob([this, task, timeout, gen] { holdTimer(task, timeout, gen); });
}

void AgentEngine::holdTimer(const std::shared_ptr<TaskContext>& task, double timeout, std::int64_t gen) {
    // A hold of no time ends at once, as if the time had passed; the task's end ends the wait.
    if (!parts_.sleeper.sleep(std::max(timeout, 0.0), task->ended.get())) return;
    if (task->unhold(parts_.clock.now(), gen)) resumePhase(task);
}

void AgentEngine::release() {
    std::shared_ptr<TaskContext> task;
    {
        std::lock_guard<std::mutex> guard(lock);
        task = current_;
    }
    // No hold number is given, unlike in the timer: a release is not tied to one particular hold.
    if (task && task->unhold(parts_.clock.now())) resumePhase(task);
}

void AgentEngine::resumePhase(const std::shared_ptr<TaskContext>& task) {
    Phase last = Phase::observing;
    {
        std::lock_guard<std::mutex> guard(task->lock);
        last = task->lastPhase;
    }
    emit(AgentEvent::phase(last), task);
}

bool AgentEngine::isHeld() const {
    std::lock_guard<std::mutex> guard(lock);
    return current_ && current_->isHeld();
}

// --- Ending ------------------------------------------------------------------

void AgentEngine::end(const std::shared_ptr<TaskContext>& task, TaskState state, const std::string& reply,
                      const std::optional<std::string>& error, bool interrupt, bool silent) {
    // Sealed before the cancel: the turn the cancel ends would seal the task first, as stopped.
    {
        std::lock_guard<std::mutex> guard(lock);
        sealLocked(task, state, reply, error, silent);
    }
    // Without interrupt the token stays as it is; this is for a route that ends its own task and
    // has nothing left to cut short.
    if (!interrupt) return;
    task->token->cancel(error.value_or("stopped"));
    sessions_.interrupt(task);
    parts_.actuator->releaseAll();
}

// The caller holds `lock`, a plain mutex, so nothing called from here may take it again. The first
// seal wins: finish() yields a record once, and a later call returns false without touching the
// notes, the replies or the event queue.
bool AgentEngine::sealLocked(const std::shared_ptr<TaskContext>& task, TaskState state, const std::string& givenReply,
                             const std::optional<std::string>& error, bool silent) {
    // Whichever road ended it (plain closing words too), a task that finished its work owns up to
    // what it did not do.
    const std::string reply = state == TaskState::done && !silent && !task->isFinished()
                                  ? Finishing::closingReply(*task, givenReply)
                                  : givenReply;
    const bool model = task->kindNow() == "model";
    if (model && !task->isFinished()) {
        std::shared_ptr<ToviCore::ModelSession> open;
        {
            std::lock_guard<std::mutex> guard(task->lock);
            // Taken out under the task's lock, so later words no longer find the session. What it
            // had not sent goes back to the task before finish() closes it.
            open = std::exchange(task->steers.target, nullptr);
        }
        // A quick hand-back of what the session holds; it does not wait on the model.
        if (open) task->takeBackSteers(open->takeUnsentSteers());
    }
    const double now = parts_.clock.now();
    const auto record = task->finish(state, reply, error, now, silent);
    if (!record) return false;
    if (current_ == task) current_.reset();
    std::shared_ptr<WorkflowRecording> recording;
    {
        std::lock_guard<std::mutex> guard(task->lock);
        recording = task->recording;
    }
    if (recording) recording->finished(state);
    // A silent end skips the notes, the learning, the last reply and the question state, but its
    // final events are still queued and its waiters freed.
    if (silent) {
        std::lock_guard<std::mutex> guard(task->lock);
        task->endedSilently = true;
    } else {
        bool turnStarted = false, notForMe = false, handsOver = false, beganAsReflex = false;
        {
            std::lock_guard<std::mutex> guard(task->lock);
            turnStarted = task->modelTurnStarted;
            notForMe = task->choseNotForMe;
            handsOver = task->handsOver;
            beganAsReflex = task->beganAsReflex;
        }
        // A task counts as engagement if it took a step, or if its model turn began and it was
        // neither stopped nor judged not meant for the assistant.
        if (!record->steps.empty() || (turnStarted && !notForMe && state != TaskState::stopped)) lastEngagedAt_ = now;
        sealFastPathLocked(task, state);
        if (model && turnStarted)
            learning_.keep(*task, {.state = state,
                                   .conversation = conversationGen_,
                                   .recordTries = parts_.settings.recordTries,
                                   .learnLessons = parts_.settings.learnLessons});
        if ((state == TaskState::done || state == TaskState::asked) && !reply.empty())
            lastReply_ = LastReply{.text = reply, .at = now};
        else
            lastReply_.reset();
        // Work that never reached a model turn is told through the fast notes, if the task hands
        // over; the rest gets a line in recent_.
        if (!model || (beganAsReflex && !turnStarted)) {
            if (handsOver) noteReflexLocked(task, state);
        } else {
            recent_.push_back("\"" + clip(task->text, 80) + "\" → " + rawValue(state) + ": " + clip(reply, 100));
            // Drops the oldest lines and keeps the last recentLines.
            if (recent_.size() > recentLines) recent_.erase(recent_.begin(), recent_.end() - recentLines);
            if (!notForMe && turnStarted) {
                if (state == TaskState::asked || state == TaskState::done) {
                    // A finished task whose reply ends in a question mark waits for an answer too:
                    // "Done. Send it now?" counts just like a task in the asked state.
                    awaitingAnswer_ = state == TaskState::asked || trimmed(reply).ends_with("?");
                    awaitingSince_ = now;
                    if (awaitingAnswer_) lastAskedAt_ = now;
                } else {
                    awaitingAnswer_ = false;
                }
            }
        }
    }
    // Wakes the watchdog and any hold timer, which sleep on this token. It is cancelled at every
    // kind of end, while task->token is left alone by an end without interrupt.
    task->ended->cancel("stopped");
    events_.async([this, task, sealed = *record] {
        task->finalDelivered = true;
        AgentEventHandler handler;
        {
            std::lock_guard<std::mutex> guard(lock);
            handler = onEvent_;
        }
        if (handler) {
            handler(AgentEvent::taskFinished(sealed));
            handler(AgentEvent::phase(Phase::idle));
        }
        // Last in the queued work, so run() returns only after the handler has been given the
        // final events.
        task->releaseWaiters(sealed);
    });
    return true;
}

void AgentEngine::sealFastPathLocked(const std::shared_ptr<TaskContext>& task, TaskState state) {
    FastSeal seal;
    {
        std::lock_guard<std::mutex> guard(task->lock);
        // Once the model has had a turn, the fast path leaves no note.
        if (!task->fastSeal.active || task->modelTurnStarted) return;
        seal = task->fastSeal;
    }
    std::optional<std::string> note = seal.clickNote;
    // The click's own note comes first; the stop note serves only if the stop came during
    // delivery. Either is dropped if the conversation has changed since.
    if (!note && state == TaskState::stopped && seal.delivering) note = seal.stopNote;
    if (!note || seal.gen != conversationGen_) return;
    addFastNoteLocked(FastNote{.task = task->id, .text = *note});
}

// Puts a task's steps into one sentence. For the text "mute" and one good step "Mute sound" with
// the message "ok", it reads: Earlier the person said "mute": (the assistant's name) did "Mute
// sound". The bare "ok" is left out, while another message would follow in brackets.
void AgentEngine::noteReflexLocked(const std::shared_ptr<TaskContext>& task, TaskState state) {
    const auto steps = task->steps();
    std::int64_t gen = 0;
    {
        std::lock_guard<std::mutex> guard(task->lock);
        gen = task->conversationGen;
    }
    if (steps.empty() || gen != conversationGen_) return;
    std::vector<std::string> parts;
    for (const auto& step : steps) {
        const std::string what = quoted(step.summary, 80);
        const std::string message = trimmed(step.message, ToviPlatform::Text::CharSet::whitespaces);
        // The gate's verdict is looked at before ok, so an action that was refused is not told as
        // one that was tried and failed.
        if (step.gate == "declined")
            parts.push_back("asked to confirm " + what + "; the person declined");
        else if (step.gate == "denied")
            parts.push_back("did not do " + what + ": " + clip(step.message, 160));
        else if (step.ok)
            parts.push_back("did " + what +
                            (message.empty() || message == "ok" ? "" : " (" + clip(message, 120) + ")"));
        else if (step.message == "stopped")
            parts.push_back("began " + what + "; the person stopped it");
        else
            parts.push_back("tried " + what + "; it failed: " + clip(step.message, 200));
    }
    std::string note = "Earlier the person said " + quoted(task->text, 100) + ": " +
                       std::string(ToviCore::AssistantName::display) + " " +
                       ToviPlatform::Text::joined(parts, "; then ");
    // There is at least one part, as empty steps returned above. The ending is added only if the
    // last part does not already say the person stopped it.
    if (state == TaskState::stopped && !parts.back().ends_with("stopped it")) note += "; then the task was stopped";
    if (!note.ends_with(".")) note += ".";
    addFastNoteLocked(FastNote{.task = task->id, .text = std::move(note)});
}

void AgentEngine::addFastNoteLocked(FastNote note) {
    fastNotes_.push_back(std::move(note));
    if (fastNotes_.size() > maxFastNotes) fastNotes_.erase(fastNotes_.begin(), fastNotes_.end() - maxFastNotes);
}

// Needs a real exception, since rethrowing a null pointer is undefined. LLMError is caught first
// to keep its kind and its own message; for other exceptions the reply is a general sentence and
// the details go only into the error.
AgentEngine::ErrorWords AgentEngine::errorWords(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const ToviCore::LLMError& e) {
        return {.reply = e.message, .error = ToviCore::rawValue(e.kind) + ": " + e.message};
    } catch (const std::exception& e) {
        return {.reply = modelFailed, .error = e.what()};
    } catch (...) {
        // Anything else thrown by a back-end is still a failed exchange, worded the same way.
        return {.reply = modelFailed, .error = "unknown error"};
    }
}

std::string AgentEngine::timeCeilingMessage(double seconds) { return TurnNotes::timeCeilingMessage(seconds); }

// The time that counts against the ceiling leaves out holds and waits on the
// person, so the watchdog sleeps until the ceiling could be reached and then
// measures again.
void AgentEngine::watchdog(const std::shared_ptr<TaskContext>& task, double ceiling) {
    while (!task->ended->isCancelled()) {
        // With a ceiling of 60 seconds and a 20 second hold, the first sleep of 60 plus grace ends
        // with 40 plus grace counted, so 20 are left and it sleeps again.
        const double left = ceiling + ceilingGraceSeconds - task->activeElapsed(parts_.clock.now());
        if (left <= 0) {
            const std::string message = timeCeilingMessage(ceiling);
            end(task, TaskState::failed, message, message, true);
            return;
        }
        // The task's end cuts this sleep short, and the loop condition then lets the job return.
        parts_.sleeper.sleep(left, task->ended.get());
    }
}

}  // namespace ToviAgent
