// Getting ready for a request still being spoken, and the changes of
// settings, back-end and conversation between tasks.
#include <limits>

#include "ToviAgent/Engine/AgentEngine.h"

namespace ToviAgent {

namespace {
constexpr double never = std::numeric_limits<double>::infinity();
}  // namespace

ToviCore::ObserveOptions AgentEngine::lookOptionsLocked() const {
    ToviCore::ObserveOptions options = parts_.settings.observe;
    const bool compact = sessions_.compactLocked();
    if (compact && parts_.settings.screenshots == ScreenshotPolicy::automatic) options.screenshot = false;
    options.seen = parts_.settings.observe.seen && compact;
    return options;
}

ToviCore::ObserveOptions AgentEngine::lookOptions() const {
    std::lock_guard<std::mutex> guard(lock);
    return lookOptionsLocked();
}

std::optional<LookAhead::Prepared> AgentEngine::prepared() const {
    std::lock_guard<std::mutex> guard(lock);
    return looks_.preparedLocked();
}

void AgentEngine::markAction() {
    std::lock_guard<std::mutex> guard(lock);
    looks_.staleLocked();
}

void AgentEngine::prepare(bool sendAhead) {
    const double now = parts_.clock.now();
    std::shared_ptr<LookAhead::InFlight> look;
    std::shared_ptr<ToviCore::ScreenWatch> watch;
    SessionBook::Readying readying;
    std::int64_t epoch = 0;
    ToviCore::ObserveOptions options;
    {
        std::lock_guard<std::mutex> guard(lock);
        if (current_ || !parts_.settings.prepareScreen) return;
        ahead_.ageNoteLocked(now);
        if (!ahead_.busyLocked()) look = looks_.beginLocked(now);
        if (look) {
            options = lookOptionsLocked();
            if (parts_.settings.watchScreen) watch = watch_;
            epoch = looks_.epochLocked();
        }
        readying = sessions_.readyLocked(now);
    }
    sessions_.start(std::move(readying));
    if (!look) return;
    // The mark is the watch's moment just before the look; taking it never waits.
    std::optional<ToviCore::WatchMark> mark = watch ? std::optional(watch->mark()) : std::nullopt;
    {
        std::lock_guard<std::mutex> guard(lock);
        looks_.markLocked(look, mark);
    }
    (void)spawnJob([this, look, options] {
        look->look->resolve(std::make_shared<const ToviCore::Observation>(parts_.perceiver->observe(options)));
    });
    (void)spawnJob([this, look, epoch, mark, sendAhead] { finishPreLook(look, epoch, mark, sendAhead); });
}

void AgentEngine::finishPreLook(std::shared_ptr<LookAhead::InFlight> look, std::int64_t epoch,
                                std::optional<ToviCore::WatchMark> mark, bool sendAhead) {
    const auto seen = look->look->waitFor(parts_.sleeper, never, look->cancel.get());
    SessionBook::Standing standing;
    {
        std::lock_guard<std::mutex> guard(lock);
        looks_.endedLocked(look);
        if (!seen || current_ || looks_.epochLocked() != epoch) return;
        looks_.keepLocked(LookAhead::Prepared{.obs = *seen, .at = look->startedAt, .mark = mark});
        standing = sessions_.standingLocked();
    }
    // Still ahead of a request: the look is not stale and no task began.
    sessions_.sendAhead(standing, **seen, look->cancel.get(), sendAhead, [this, epoch] {
        return parts_.settings.prepareScreen && looks_.epochLocked() == epoch && !current_;
    });
}

void AgentEngine::resetConversation() {
    stop("stopped");
    std::shared_ptr<ToviCore::ModelSession> old;
    {
        std::lock_guard<std::mutex> guard(lock);
        old = sessions_.newConversationLocked();
        looks_.staleLocked();
        recent_.clear();
        lastReply_.reset();
        pendingSteer_.clear();
        fastNotes_.clear();
        learning_.forget();
        ahead_.forgetNoteLocked();
        awaitingAnswer_ = false;
        lastEngagedAt_ = -1'000'000;
        lastAskedAt_ = -1'000'000;
        conversationGen_ += 1;
    }
    if (old) old->close();
}

void AgentEngine::swap(std::shared_ptr<ToviCore::ModelBackend> backend) {
    stop("stopped");
    std::shared_ptr<ToviCore::ModelSession> old;
    {
        std::lock_guard<std::mutex> guard(lock);
        parts_.backend = std::move(backend);
        old = sessions_.newBackendLocked();
        fastNotes_.clear();
        learning_.forget();
        ahead_.forgetNoteLocked();
        awaitingAnswer_ = false;
        conversationGen_ += 1;
    }
    if (old) old->close();
}

void AgentEngine::update(const EngineSettings& settings) {
    std::lock_guard<std::mutex> guard(lock);
    if (parts_.settings.prepareScreen && !settings.prepareScreen) looks_.staleLocked();
    parts_.settings = settings;
}

}  // namespace ToviAgent
