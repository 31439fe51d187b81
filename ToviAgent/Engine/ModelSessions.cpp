// The model session kept across tasks (set up as SessionSetup says): the background
// build, whether it still fits the settings, and the one-turn claim on it.
#include <limits>

#include "ToviAgent/Engine/AgentEngine.h"
#include "ToviCore/Runtime/CancelToken.h"

namespace ToviAgent {

namespace {

constexpr double never = std::numeric_limits<double>::infinity();

std::exception_ptr cancelled() { return std::make_exception_ptr(ToviCore::CancellationError()); }

bool endedLocked(const TaskContext& task) { return task.token->isCancelled() || task.isFinished(); }

}  // namespace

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

bool AgentEngine::buildIsCurrentLocked(const SessionBuild& build) const {
    return build.gen == sessionGen_ && build.key == SessionSetup::key(parts_.settings);
}

// The configuration is made on the build's own thread from the settings of
// this moment, so that reading the remembered notes happens outside the lock.
std::shared_ptr<AgentEngine::SessionBuild> AgentEngine::newBuildLocked() {
    auto build = std::make_shared<SessionBuild>();
    build->gen = sessionGen_;
    build->key = SessionSetup::key(parts_.settings);
    // Shutting down cancels the build; it always ends with a result, so its waiters are released.
    const auto refused = [result = build->result] { result->resolve(cancelled()); };
    (void)spawnJob(
        [this, build, backend = parts_.backend, settings = parts_.settings] {
            try {
                if (!backend) throw ToviCore::LLMError(ToviCore::LLMError::Kind::notConfigured, "No model is set up.");
                (void)spawnJob([backend] { backend->warm(); });
                const auto notes =
                    parts_.memory ? parts_.memory->promptLines(promptNoteChars) : std::vector<std::string>{};
                auto config = SessionSetup::config(settings, notes, parts_.wall.date());
                auto made = backend->makeSession(config, closing_);
                if (!made)
                    throw ToviCore::LLMError(ToviCore::LLMError::Kind::server, "Could not start a model session.");
                build->result->resolve(std::move(made));
            } catch (...) {
                // The build's failure is its result; whoever awaits it decides.
                build->result->resolve(std::current_exception());
            }
        },
        refused);
    return build;
}

void AgentEngine::closeWhenBuilt(std::shared_ptr<SessionBuild> build) {
    // The wait is bounded by the build, which shutting down cancels; a build
    // still running then is closed by shutdown() once it has ended.
    (void)spawnJob([this, build] {
        const BuildResult result = build->result->wait();
        const auto* made = std::get_if<std::shared_ptr<ToviCore::ModelSession>>(&result);
        if (!made) return;
        bool kept = false;
        {
            std::lock_guard<std::mutex> guard(lock);
            kept = session_ == *made;
        }
        if (!kept) (*made)->close();
    });
}

void AgentEngine::startSessionBuild() {
    std::shared_ptr<SessionBuild> build;
    {
        std::lock_guard<std::mutex> guard(lock);
        if (session_) return;
        if (building_ && buildIsCurrentLocked(*building_)) return;
        if (building_) closeWhenBuilt(building_);
        building_ = newBuildLocked();
        build = building_;
    }
    awaitBuild(std::move(build));
}

// A session built ahead of need stays in its build until a turn adopts it.
void AgentEngine::awaitBuild(std::shared_ptr<SessionBuild> build) {
    (void)spawnJob([this, build] {
        const BuildResult result = build->result->wait();
        if (!std::holds_alternative<std::exception_ptr>(result)) return;
        std::lock_guard<std::mutex> guard(lock);
        if (building_ == build) building_.reset();
    });
}

std::shared_ptr<ToviCore::ModelSession> AgentEngine::dropKeptLocked() {
    auto old = std::exchange(session_, nullptr);
    sessionKey_.reset();
    if (sessionUsed_) needsRecap_ = true;
    sessionUsed_ = false;
    return old;
}

AgentEngine::SessionGrant AgentEngine::sessionForTurn(const std::shared_ptr<TaskContext>& task) {
    for (int retries = 0;; ++retries) {
        std::shared_ptr<SessionBuild> build;
        bool joined = false;
        {
            std::unique_lock<std::mutex> guard(lock);
            const ConfigKey key = SessionSetup::key(parts_.settings);
            if (session_) {
                if (sessionKey_ == key) {
                    const bool reused = std::exchange(sessionUsed_, true);
                    return SessionGrant{.session = session_, .reused = reused};
                }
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
            return SessionGrant{.error = cancelled()};
        }
        std::shared_ptr<ToviCore::ModelSession> made;
        {
            std::unique_lock<std::mutex> guard(lock);
            if (building_ == build) building_.reset();
            if (const auto* error = std::get_if<std::exception_ptr>(&*result)) {
                guard.unlock();
                if (task && endedLocked(*task)) return SessionGrant{.error = *error};
                if (joined && retries < 2) continue;
                return SessionGrant{.error = *error};
            }
            made = std::get<std::shared_ptr<ToviCore::ModelSession>>(*result);
            if (buildIsCurrentLocked(*build)) {
                if (!session_) {
                    session_ = made;
                    sessionKey_ = build->key;
                    sessionUsed_ = false;
                }
                if (session_ == made) {
                    const bool reused = std::exchange(sessionUsed_, true);
                    return SessionGrant{.session = made, .reused = reused};
                }
            }
            const bool kept = session_ == made;
            guard.unlock();
            if (!kept) made->close();
        }
        if (task && endedLocked(*task)) return SessionGrant{.error = cancelled()};
        if (retries >= 2)
            return SessionGrant{.error = std::make_exception_ptr(ToviCore::LLMError(
                                    ToviCore::LLMError::Kind::server, "Could not start a model session."))};
    }
}

void AgentEngine::discardSession(const std::shared_ptr<ToviCore::ModelSession>& session) {
    {
        std::lock_guard<std::mutex> guard(lock);
        if (session_ == session) dropKeptLocked();
    }
    session->close();
}

void AgentEngine::sealSessionFailureLocked(const std::shared_ptr<TaskContext>& task, const std::exception_ptr& error) {
    const ErrorWords words = error ? errorWords(error) : ErrorWords{.reply = sessionBusyReply, .error = "session busy"};
    sealLocked(task, TaskState::failed, words.reply, words.error, false);
}

std::optional<AgentEngine::Claim> AgentEngine::claimTurn(const std::shared_ptr<TaskContext>& task,
                                                         std::shared_ptr<ToviCore::ModelSession> session) {
    bool replaced = false;
    for (int attempt = 0; attempt < claimAttempts; ++attempt) {
        std::shared_ptr<ToviCore::CancelToken> held;
        {
            std::lock_guard<std::mutex> guard(lock);
            if (endedLocked(*task)) return std::nullopt;
            if (!busy_ || busy_->session != session || busy_->owner == task) {
                busy_ = Busy{.session = session, .owner = task, .released = ToviCore::CancelToken::make()};
                return Claim{.session = session, .replaced = replaced};
            }
            held = busy_->released;
        }
        const bool waitedOut = !held->isCancelled() && parts_.sleeper.sleep(claimWaitSeconds, held.get());
        if (endedLocked(*task)) return std::nullopt;
        const bool last = attempt == claimAttempts - 1;
        if (waitedOut) {
            // The holder did not let go: a new session takes its place.
            discardSession(session);
            auto fresh = sessionForTurn(task);
            if (fresh.error) {
                std::lock_guard<std::mutex> guard(lock);
                sealSessionFailureLocked(task, fresh.error);
                return std::nullopt;
            }
            if (last) break;
            session = fresh.session;
            replaced = true;
        } else if (last) {
            break;
        }
    }
    std::lock_guard<std::mutex> guard(lock);
    sealSessionFailureLocked(task, nullptr);
    return std::nullopt;
}

void AgentEngine::releaseTurn(const std::shared_ptr<TaskContext>& task) {
    std::shared_ptr<ToviCore::CancelToken> released;
    {
        std::lock_guard<std::mutex> guard(lock);
        if (!busy_ || busy_->owner != task) return;
        released = busy_->released;
        busy_.reset();
    }
    released->cancel("stopped");
}

bool AgentEngine::appMatches(const ToviCore::Observation& observation) const {
    Frontmost frontmost;
    {
        std::lock_guard<std::mutex> guard(lock);
        frontmost = frontmost_;
    }
    if (!frontmost) return true;
    const std::optional<std::string> look = observation.app ? observation.app->bundleID : std::nullopt;
    return frontmost() == look;
}

std::optional<ToviCore::WatchMark> AgentEngine::lookMark() const {
    std::shared_ptr<ToviCore::ScreenWatch> watch;
    {
        std::lock_guard<std::mutex> guard(lock);
        if (parts_.settings.watchScreen) watch = watch_;
    }
    if (!watch) return std::nullopt;
    return watch->mark();
}

bool AgentEngine::needsRecap() const {
    std::lock_guard<std::mutex> guard(lock);
    return needsRecap_;
}

}  // namespace ToviAgent
