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

std::optional<AgentEngine::Prepared> AgentEngine::prepared() const {
    std::lock_guard<std::mutex> guard(lock);
    return prepared_;
}

void AgentEngine::markAction() {
    std::lock_guard<std::mutex> guard(lock);
    actionEpoch_ += 1;
    prepared_.reset();
    if (prepareTask_) prepareTask_->cancel->cancel("stale");
    prepareTask_.reset();
}

void AgentEngine::prepare(bool sendAhead) {
    const double now = parts_.clock.now();
    std::shared_ptr<PreLook> look;
    std::shared_ptr<ToviCore::ScreenWatch> watch;
    SessionBook::Readying readying;
    std::int64_t epoch = 0;
    ToviCore::ObserveOptions options;
    {
        std::lock_guard<std::mutex> guard(lock);
        if (current_ || !parts_.settings.prepareScreen) return;
        ahead_.ageNoteLocked(now);
        const bool lookInFlight = prepareTask_ && now - prepareTask_->startedAt < prepareLookSeconds;
        if (!ahead_.busyLocked() && !lookInFlight && now - prepareStartedAt_ >= prepareSpacingSeconds) {
            look = std::make_shared<PreLook>();
            look->startedAt = now;
            options = lookOptionsLocked();
            if (parts_.settings.watchScreen) watch = watch_;
            prepareTask_ = look;
            prepareStartedAt_ = now;
            prepareEpoch_ = actionEpoch_;
            epoch = actionEpoch_;
        }
        readying = sessions_.readyLocked(now);
    }
    sessions_.start(std::move(readying));
    if (!look) return;
    // The mark is the watch's moment just before the look; taking it never waits.
    std::optional<ToviCore::WatchMark> mark = watch ? std::optional(watch->mark()) : std::nullopt;
    {
        std::lock_guard<std::mutex> guard(lock);
        if (prepareTask_ == look) prepareMark_ = mark;
    }
    (void)spawnJob([this, look, options] {
        look->look->resolve(std::make_shared<const ToviCore::Observation>(parts_.perceiver->observe(options)));
    });
    (void)spawnJob([this, look, epoch, now, mark, sendAhead] { finishPreLook(look, epoch, now, mark, sendAhead); });
}

void AgentEngine::finishPreLook(std::shared_ptr<PreLook> look, std::int64_t epoch, double at,
                                std::optional<ToviCore::WatchMark> mark, bool sendAhead) {
    const auto seen = look->look->waitFor(parts_.sleeper, never, look->cancel.get());
    SessionBook::Standing standing;
    {
        std::lock_guard<std::mutex> guard(lock);
        if (prepareTask_ == look) prepareTask_.reset();
        if (!seen || current_ || actionEpoch_ != epoch) return;
        prepared_ = Prepared{.obs = *seen, .at = at, .mark = mark};
        standing = sessions_.standingLocked();
    }
    // Still ahead of a request: the look is not stale and no task began.
    sessions_.sendAhead(standing, **seen, look->cancel.get(), sendAhead,
                        [this, epoch] { return parts_.settings.prepareScreen && actionEpoch_ == epoch && !current_; });
}

void AgentEngine::dropPreLookLocked() {
    actionEpoch_ += 1;
    prepared_.reset();
    if (prepareTask_) prepareTask_->cancel->cancel("stale");
    prepareTask_.reset();
}

void AgentEngine::resetConversation() {
    stop("stopped");
    std::shared_ptr<ToviCore::ModelSession> old;
    {
        std::lock_guard<std::mutex> guard(lock);
        old = sessions_.newConversationLocked();
        dropPreLookLocked();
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
    if (parts_.settings.prepareScreen && !settings.prepareScreen) dropPreLookLocked();
    parts_.settings = settings;
}

}  // namespace ToviAgent
