/*
 * Keeps one model session between turns, builds sessions on spawned jobs and lends the kept one to
 * one task at a time. A build is stamped with the generation and settings key of its start, and
 * forTurn() adopts its result only while both still match. claim() then marks the session busy
 * until release() fires the token that waiting claimants sleep on. Forgetting raises the
 * generation, so sessions and screens meant for the earlier state are turned away when they come
 * late. Members are changed under the lock, while sessions are closed after it is let go.
 */
#include "ToviAgent/Engine/SessionBook.h"

#include <limits>

#include "ToviAgent/ScreenText/ObservationRenderer.h"
#include "ToviCore/Runtime/CancelToken.h"
#include "ToviCore/Screen/ScreenBlock.h"

namespace ToviAgent {

namespace {

// Given as the wait time where the result or a cancel token should end the wait, not the clock.
constexpr double never = std::numeric_limits<double>::infinity();

std::exception_ptr cancelled() { return std::make_exception_ptr(ToviCore::CancellationError()); }

bool endedLocked(const TaskContext& task) { return task.token->isCancelled() || task.isFinished(); }

}  // namespace

// The generation catches a forgotten session even when the settings are the same; the key catches
// settings changed within one generation. A build of generation 3 is stale once gen_ is 4, though
// its key still compares equal.
bool SessionBook::buildIsCurrentLocked(const Build& build) const {
    return build.gen == gen_ && build.key == SessionSetup::key(parts_.settingsLocked());
}

// The configuration is made on the build's own thread from the settings of
// this moment, so that reading the remembered notes happens outside the lock.
std::shared_ptr<SessionBook::Build> SessionBook::newBuildLocked() {
    auto build = std::make_shared<Build>();
    build->gen = gen_;
    // Taken under the same hold of the lock as the settings copied into the job, so the stamp
    // describes exactly what the job configures.
    build->key = SessionSetup::key(parts_.settingsLocked());
    // Shutting down cancels the build; it always ends with a result, so its waiters are released.
    const auto refused = [result = build->result] { result->resolve(cancelled()); };
    (void)parts_.spawn(
        [this, build, backend = parts_.backendLocked(), settings = parts_.settingsLocked()] {
            // Waiters wait without a time limit, so success and failure must both resolve the
            // result, or they would hang.
            try {
                if (!backend) throw ToviCore::LLMError(ToviCore::LLMError::Kind::notConfigured, "No model is set up.");
                (void)parts_.spawn([backend] { backend->warm(); }, {});
                const auto notes =
                    parts_.memory ? parts_.memory->promptLines(promptNoteChars) : std::vector<std::string>{};
                auto config = SessionSetup::config(settings, notes, parts_.wall.date());
                auto made = backend->makeSession(config, parts_.closing);
                // A null session becomes an error here, so a SessionPtr found in a result can be
                // used without another null check.
                if (!made)
                    throw ToviCore::LLMError(ToviCore::LLMError::Kind::server, "Could not start a model session.");
                // Asked before the next line moves `made` away.
                const bool reads = settings.observe.seen && made->usesCompactReplies();
                build->result->resolve(std::move(made));
                if (reads && parts_.readingComes) parts_.readingComes();
            } catch (...) {
                // The build's failure is its result; whoever awaits it decides.
                build->result->resolve(std::current_exception());
            }
        },
        refused);
    return build;
}

// Disposes of a build its caller will not adopt. Some callers hold the lock, so the waiting is
// left to a job, which takes the lock itself.
void SessionBook::closeWhenBuilt(std::shared_ptr<Build> build) {
    // The wait is bounded by the build, which shutting down cancels; a build
    // still running then is closed by closeAll() once it has ended.
    (void)parts_.spawn(
        [this, build] {
            const BuildResult result = build->result->wait();
            const auto* made = std::get_if<SessionPtr>(&result);
            if (!made) return;
            bool kept = false;
            {
                // A build can have several waiters. If one that stayed has already adopted the
                // session, it is the kept one and must stay open.
                std::lock_guard<std::mutex> guard(parts_.lock);
                kept = session_ == *made;
            }
            if (!kept) (*made)->close();
        },
        {});
}

void SessionBook::startBuild() {
    std::shared_ptr<Build> build;
    {
        std::lock_guard<std::mutex> guard(parts_.lock);
        // Whatever session is kept ends the matter here, without a look at its key; forTurn()
        // compares the key and replaces a session that no longer fits.
        if (session_) return;
        if (building_ && buildIsCurrentLocked(*building_)) return;
        if (building_) closeWhenBuilt(building_);
        building_ = newBuildLocked();
        build = building_;
    }
    awaitBuild(std::move(build));
}

// A session built ahead of need stays in its build until a turn adopts it.
void SessionBook::awaitBuild(std::shared_ptr<Build> build) {
    (void)parts_.spawn(
        [this, build] {
            const BuildResult result = build->result->wait();
            if (!std::holds_alternative<std::exception_ptr>(result)) return;
            std::lock_guard<std::mutex> guard(parts_.lock);
            // A failed build left in place would be joined by the next turn. By now building_ may
            // point to a newer build, which must stay.
            if (building_ == build) building_.reset();
        },
        {});
}

// Leaves gen_ and a running build alone, unlike forgetLocked(), so the next turn can still join
// that build.
SessionBook::SessionPtr SessionBook::dropKeptLocked() {
    auto old = std::exchange(session_, nullptr);
    key_.reset();
    // A session that served no turn holds no conversation to retell. The flag is not cleared in
    // that case, since a recap owed from before is still owed.
    if (used_) needsRecap_ = true;
    used_ = false;
    return old;
}

SessionBook::Grant SessionBook::forTurn(const TaskPtr& task) {
    for (int retries = 0;; ++retries) {
        std::shared_ptr<Build> build;
        bool joined = false;
        {
            std::unique_lock<std::mutex> guard(parts_.lock);
            // Read anew on each pass, because the settings may have changed during the wait.
            const SessionSetup::Key key = SessionSetup::key(parts_.settingsLocked());
            if (session_) {
                if (key_ == key) {
                    const bool reused = std::exchange(used_, true);
                    return Grant{.session = session_, .reused = reused};
                }
                // close() is a call to the session, so the lock is let go around it; building_ is
                // looked at after the lock is back.
                auto old = dropKeptLocked();
                guard.unlock();
                old->close();
                guard.lock();
            }
            if (building_ && buildIsCurrentLocked(*building_)) {
                joined = true;
            } else {
                if (building_) closeWhenBuilt(building_);
                building_ = newBuildLocked();
            }
            build = building_;
        }
        // With a task, its end ends the wait; the build itself goes on and is closed when it comes.
        const auto result = build->result->waitFor(parts_.sleeper, never, task ? task->token.get() : nullptr);
        if (!result) {
            closeWhenBuilt(build);
            return Grant{.error = cancelled()};
        }
        SessionPtr made;
        {
            std::unique_lock<std::mutex> guard(parts_.lock);
            // Cleared on success and failure alike, so that a retry starts a new build instead of
            // joining this spent one.
            if (building_ == build) building_.reset();
            if (const auto* error = std::get_if<std::exception_ptr>(&*result)) {
                guard.unlock();
                if (task && endedLocked(*task)) return Grant{.error = *error};
                // A failed build that this call started is reported at once. If the builds it
                // joined keep failing, passes 0 and 1 go round again and pass 2 returns the error.
                if (joined && retries < 2) continue;
                return Grant{.error = *error};
            }
            made = std::get<SessionPtr>(*result);
            if (buildIsCurrentLocked(*build)) {
                // Two tasks may have waited for the same build: the first adopts the session and
                // gets reused = false, the second finds session_ == made and gets reused = true.
                if (!session_) {
                    session_ = made;
                    key_ = build->key;
                    used_ = false;
                }
                if (session_ == made) {
                    const bool reused = std::exchange(used_, true);
                    return Grant{.session = made, .reused = reused};
                }
            }
            // Reached when the build went stale during the wait or another session is kept by now.
            // The one just made then has no place and is closed.
            const bool kept = session_ == made;
            guard.unlock();
            if (!kept) made->close();
        }
        if (task && endedLocked(*task)) return Grant{.error = cancelled()};
        // Settings that change during every build would otherwise keep this loop going; the third
        // pass is the last.
        if (retries >= 2)
            return Grant{.error = std::make_exception_ptr(
                             ToviCore::LLMError(ToviCore::LLMError::Kind::server, "Could not start a model session."))};
    }
}

// Closes the session even when it is no longer the kept one; the kept one is dropped only if it is
// the same session.
void SessionBook::discard(const SessionPtr& session) {
    {
        std::lock_guard<std::mutex> guard(parts_.lock);
        if (session_ == session) dropKeptLocked();
    }
    session->close();
}

std::optional<SessionBook::Claim> SessionBook::claim(const TaskPtr& task, SessionPtr session) {
    bool replaced = false;
    for (int attempt = 0; attempt < claimAttempts; ++attempt) {
        std::shared_ptr<ToviCore::CancelToken> held;
        {
            std::lock_guard<std::mutex> guard(parts_.lock);
            if (endedLocked(*task)) return std::nullopt;
            // Only another task's hold on this same session makes the caller wait; a claim on a
            // different session or a repeat by the owner replaces the entry.
            if (!busy_ || busy_->session != session || busy_->owner == task) {
                busy_ = Busy{.session = session, .owner = task, .released = ToviCore::CancelToken::make()};
                return Claim{.session = session, .replaced = replaced};
            }
            held = busy_->released;
        }
        // The sleep ends early when the holder's token fires, and the next attempt then finds the
        // session free unless another task was quicker. With four attempts of at most 0.3 s, the
        // sleeping takes no more than about 1.2 s.
        const bool waitedOut = !held->isCancelled() && parts_.sleeper.sleep(claimWaitSeconds, held.get());
        if (endedLocked(*task)) return std::nullopt;
        const bool last = attempt == claimAttempts - 1;
        if (waitedOut) {
            // The holder did not let go: a new session takes its place.
            discard(session);
            auto fresh = forTurn(task);
            if (fresh.error) {
                std::lock_guard<std::mutex> guard(parts_.lock);
                parts_.sealFailedLocked(task, fresh.error);
                return std::nullopt;
            }
            if (last) break;
            session = fresh.session;
            replaced = true;
        } else if (last) {
            break;
        }
    }
    std::lock_guard<std::mutex> guard(parts_.lock);
    parts_.sealFailedLocked(task, nullptr);
    return std::nullopt;
}

void SessionBook::release(const TaskPtr& task) {
    std::shared_ptr<ToviCore::CancelToken> released;
    {
        std::lock_guard<std::mutex> guard(parts_.lock);
        // A task without a claim changes nothing, so a second release has no effect.
        if (!busy_ || busy_->owner != task) return;
        released = busy_->released;
        busy_.reset();
    }
    // busy_ is cleared before the token fires, so a claimant woken by it does not find the old
    // hold.
    released->cancel("stopped");
}

void SessionBook::interrupt(const TaskPtr& task) {
    SessionPtr session;
    {
        std::lock_guard<std::mutex> guard(parts_.lock);
        if (busy_ && busy_->owner == task) session = busy_->session;
    }
    // The copied pointer keeps the session alive even if the task releases it in the meantime.
    if (session) session->interrupt();
}

bool SessionBook::needsRecap() const {
    std::lock_guard<std::mutex> guard(parts_.lock);
    return needsRecap_;
}

bool SessionBook::takeRecapLocked() { return std::exchange(needsRecap_, false); }

void SessionBook::closeAll() {
    SessionPtr kept;
    std::shared_ptr<Build> build;
    {
        std::lock_guard<std::mutex> guard(parts_.lock);
        kept = std::exchange(session_, nullptr);
        build = std::exchange(building_, nullptr);
        busy_.reset();
    }
    if (kept) kept->close();
    // The build's job has ended, so it has its result.
    if (build && build->result->isResolved()) {
        const BuildResult result = build->result->wait();
        // The comparison with `kept` prevents closing one session twice.
        if (const auto* made = std::get_if<SessionPtr>(&result); made && *made != kept) (*made)->close();
    }
}

// --- Ahead of a request --------------------------------------------------------

SessionBook::Readying SessionBook::readyLocked(double now) {
    Readying readying;
    const bool buildFits = building_ && buildIsCurrentLocked(*building_);
    if (session_ || buildFits) {
        // After a warm-up at 12 s, a call at 15 s returns an empty Readying and one at 17 s warms
        // again.
        if (now - lastWarmAt_ >= warmSpacingSeconds) {
            readying.warm = parts_.backendLocked();
            // Asked of a kept session alone, because a build's own job calls readingComes when it
            // succeeds.
            readying.reads = session_ && compact_ && parts_.settingsLocked().observe.seen;
            lastWarmAt_ = now;
        }
    } else if (parts_.backendLocked()) {
        if (building_) closeWhenBuilt(building_);
        building_ = newBuildLocked();
        readying.build = building_;
        // The build's job warms the back-end itself, so it counts towards the spacing.
        lastWarmAt_ = now;
    }
    return readying;
}

void SessionBook::start(Readying readying) {
    if (readying.build) awaitBuild(std::move(readying.build));
    if (const auto warm = std::move(readying.warm)) (void)parts_.spawn([warm] { warm->warm(); }, {});
    if (readying.reads && parts_.readingComes) parts_.readingComes();
}

SessionBook::Standing SessionBook::standingLocked() const {
    return Standing{.session = session_, .build = building_, .gen = gen_};
}

void SessionBook::sendAhead(const Standing& standing, const ToviCore::Observation& seen,
                            const ToviCore::CancelToken* cancel, bool send,
                            const std::function<bool()>& stillAheadLocked) {
    SessionPtr session = standing.session;
    if (!session && standing.build) {
        const auto result = standing.build->result->waitFor(parts_.sleeper, never, cancel);
        if (!result) return;
        if (const auto* made = std::get_if<SessionPtr>(&*result)) session = *made;
    }
    // A failed build leaves the session null and ends here too.
    if (!session || !session->usesCompactReplies()) return;
    {
        std::lock_guard<std::mutex> guard(parts_.lock);
        // forgetLocked() clears compact_; without this check a look from before the forgetting
        // would set it again.
        if (gen_ == standing.gen) compact_ = true;
    }
    if (!send) return;
    const std::string screen = ToviCore::ScreenBlock::head(ObservationRenderer::compact(seen));
    {
        std::lock_guard<std::mutex> guard(parts_.lock);
        // Checked after the wait and the rendering, since a turn may have begun or the session
        // been forgotten during them.
        if (!stillAheadLocked() || busy_ || gen_ != standing.gen) return;
        // An unchanged screen is not sent twice in a row, until turnBeginsLocked() clears the
        // memory of it.
        if (sentAhead_ == screen) return;
        sentAhead_ = screen;
    }
    session->prewarm({ToviCore::LLMPart::text(screen)});
}

bool SessionBook::compactLocked() const { return compact_; }

void SessionBook::setCompactLocked(bool compact) { compact_ = compact; }

void SessionBook::turnBeginsLocked() { sentAhead_.reset(); }

// --- Forgetting ------------------------------------------------------------------

SessionBook::SessionPtr SessionBook::forgetLocked() {
    auto old = std::exchange(session_, nullptr);
    key_.reset();
    used_ = false;
    compact_ = false;
    sentAhead_.reset();
    // Raised even with no build in building_, because a waiter in forTurn() or a Standing may
    // still hold something of the old generation.
    gen_ += 1;
    if (building_) closeWhenBuilt(std::exchange(building_, nullptr));
    return old;
}

SessionBook::SessionPtr SessionBook::newConversationLocked() {
    auto old = forgetLocked();
    // A recap still owed concerns the conversation now being left.
    needsRecap_ = false;
    return old;
}

SessionBook::SessionPtr SessionBook::newBackendLocked() {
    // Read first, because forgetLocked() clears used_.
    const bool used = used_;
    auto old = forgetLocked();
    if (used) needsRecap_ = true;
    return old;
}

}  // namespace ToviAgent
