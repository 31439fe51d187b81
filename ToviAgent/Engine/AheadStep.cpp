/*
 * Runs one ready action ahead of the model task and keeps a short text about it for that task.
 * act() takes the single slot (done_ and token_), asks the gate with the lock released, then has
 * perform() run on a job while it waits for the signal. perform() acts, audits, settles and stores
 * note_, which takeNote() hands over once at most. The slot and the note are shared under the
 * engine's lock, and the conversation number read in act() decides whether the note still counts
 * when it is written and when it is taken.
 */
#include "ToviAgent/Engine/AheadStep.h"

#include <limits>

#include "ToviAgent/ActionLanguage/ActionCodec.h"
#include "ToviCore/Support/AssistantName.h"

namespace ToviAgent {

bool AheadStep::act(const ToviCore::Action& action, const std::string& words, std::optional<std::int64_t> stopsSeen,
                    AheadCovers covers) {
    // Counted as a job: a shutdown meanwhile cancels the action and waits for this to return.
    const auto pass = parts_.jobs->enter();
    if (!pass) return false;
    auto done = ToviCore::OneShotSignal::make();
    auto token = ToviCore::CancelToken::make();
    std::shared_ptr<ToviCore::ActionGate> gate;
    {
        std::lock_guard<std::mutex> guard(parts_.lock);
        // A second call finds done_ set and leaves here, before it can touch the first call's
        // signal or token.
        if (done_ || !parts_.freeLocked(stopsSeen)) return false;
        // The slot is taken while the gate is asked, and a stop meanwhile cancels the token.
        done_ = done;
        token_ = token;
        gate = parts_.gateLocked();
    }
    // The action belongs to no task: it is judged on its own, so it spends no task's waivers and
    // leaves the gate no judgement waiting for a step's end.
    const bool allowed = gate && gate->assessAlone(action, nullptr, words).isAllow();
    std::string described;
    std::int64_t gen = 0;
    {
        std::lock_guard<std::mutex> guard(parts_.lock);
        // Asked again because the lock was released during the judgement: a task may have started,
        // or a stop may have cancelled the token meanwhile.
        if (!allowed || !parts_.freeLocked(stopsSeen) || token->isCancelled()) {
            // Each pointer is compared first, so this call clears only what it put there itself.
            if (done_ == done) done_.reset();
            if (token_ == token) token_.reset();
            return false;
        }
        gen = parts_.conversationLocked();
        // The earlier note goes before the new action runs, so a failed or cancelled run can't
        // leave the old text standing.
        note_.reset();
    }
    described = ActionCodec::describe(action, nullptr, false);
    // `done` resolves once the job is over, however it ends (a throw, or never run).
    struct Over {
        std::shared_ptr<ToviCore::OneShotSignal> done;
        ~Over() { done->resolve({}); }
    };
    auto over = std::make_shared<Over>();
    over->done = done;
    const bool started = parts_.spawn(
        [this, action, token, described, gen, covers, over] { perform(action, token, described, gen, covers); });
    // The job's closure must hold the last reference. If this one stayed, Over would not be
    // destroyed when the job ends, and the wait below would not return.
    over.reset();
    // The action is bounded by the actuator and the settler, and a stop or shutdown cuts both short.
    if (started) done->wait();
    std::lock_guard<std::mutex> guard(parts_.lock);
    if (done_ == done) done_.reset();
    if (token_ == token) token_.reset();
    return true;
}

void AheadStep::perform(const ToviCore::Action& action, const std::shared_ptr<ToviCore::CancelToken>& token,
                        const std::string& described, std::int64_t gen, const AheadCovers& covers) {
    // Cancelled between the spawn and the job's start: nothing was done, so there is no audit
    // entry and no note.
    if (token->isCancelled()) return;
    parts_.markAction();
    const double t0 = parts_.clock.now();
    const ToviCore::ActionResult result = parts_.actuator->perform(action, nullptr, token);
    const StepRecord step{.id = TaskContext::newID(),
                          .index = 0,
                          .action = action.name(),
                          .summary = described,
                          .ok = result.ok,
                          .via = result.via,
                          .message = result.message,
                          .ms = (parts_.clock.now() - t0) * 1000,
                          .gate = "allow"};
    std::shared_ptr<AuditLog> audit;
    {
        std::lock_guard<std::mutex> guard(parts_.lock);
        audit = parts_.auditLocked();
    }
    if (audit) audit->record("ahead", result.app, action, step, nullptr);
    if (token->isCancelled()) parts_.actuator->releaseAll();
    if (result.ok && !token->isCancelled() && parts_.settler) (void)parts_.settler->settle(action, result, token);
    parts_.markAction();

    const std::string who(ToviCore::AssistantName::display);
    // Stays empty only for a failure under a cancelled token. A success is told even when a stop
    // came afterwards, since the model must not repeat it.
    std::optional<std::string> text;
    if (result.ok)
        text = "While the person was still speaking, " + who + " already did this (do not do it again): " + described +
               ".";
    else if (!token->isCancelled())
        text = "While the person was still speaking, " + who + " tried this and it failed: " + described + " (" +
               result.message + ").";
    if (!text) return;
    std::lock_guard<std::mutex> guard(parts_.lock);
    // The conversation changed while the action ran, so its text would mislead the new one.
    if (parts_.conversationLocked() != gen) return;
    note_ = Note{.text = *text, .ok = result.ok, .gen = gen, .at = parts_.clock.now(), .covers = covers};
}

void AheadStep::await(const std::shared_ptr<TaskContext>& task) const {
    std::shared_ptr<ToviCore::OneShotSignal> done;
    {
        std::lock_guard<std::mutex> guard(parts_.lock);
        // The signal is copied so that the wait runs without the lock, which perform() and act()
        // both need to finish.
        done = done_;
    }
    if (done) done->waitFor(parts_.sleeper, std::numeric_limits<double>::infinity(), task->token.get());
}

std::optional<AheadStep::Note> AheadStep::takeNoteLocked(double now) {
    // The note is removed before it is judged, so a stale one is gone as well. With a note at
    // 10.0, a call at 16.0 still returns it and one at 16.1 returns none.
    auto note = std::exchange(note_, std::nullopt);
    if (!note || note->gen != parts_.conversationLocked() || now - note->at > noteLifeSeconds) return std::nullopt;
    return note;
}

std::optional<AheadStep::Note> AheadStep::takeNote() {
    std::lock_guard<std::mutex> guard(parts_.lock);
    return takeNoteLocked(parts_.clock.now());
}

void AheadStep::forgetNoteLocked() { note_.reset(); }

void AheadStep::ageNoteLocked(double now) {
    if (!note_) return;
    // Each call within the pause restarts the note's age. A note at 10.0 aged at 11.0 counts from
    // 11.0; the next call at 13.0 finds a gap of 2.0 and drops it.
    if (now - note_->at > wordsPauseSeconds)
        note_.reset();
    else
        note_->at = now;
}

// True from the moment act() takes the slot, so the gate's judgement counts as busy too.
bool AheadStep::busyLocked() const { return done_ != nullptr; }

std::shared_ptr<ToviCore::CancelToken> AheadStep::tokenLocked() const { return token_; }

}  // namespace ToviAgent
