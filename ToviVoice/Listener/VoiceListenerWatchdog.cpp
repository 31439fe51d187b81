// Sources built and wired in one place, the watchdog over their buffers,
// and recovery from a dead microphone or a failed recogniser.
#include <array>

#include "ToviVoice/Listener/VoiceListener.h"

namespace ToviVoice {
namespace {

constexpr double watchdogPeriod = 0.5;
// Two seconds. With a tick each half second, silence is normally noticed 2 to 2.5 seconds after
// the last buffer.
constexpr std::uint64_t silentLimitNs = 2'000'000'000;
// The pause before the first attempt, then after each failed attempt; the last repeats.
constexpr std::array<double, 4> recoveryPauses = {0.5, 2, 5, 15};

}  // namespace

// Builds a source with its handlers attached before anyone starts it, so the first buffers and
// problems have somewhere to go. The echo choice overrides useVoiceProcessing in a copy of the
// settings and is returned with the source, so that adoptSourceLocked gets the value the source
// was built with. An empty result means no source could be made.
VoiceListener::WiredSource VoiceListener::makeWiredSource() {
    VoiceSettings settings = this->settings();
    bool echo;
    {
        std::lock_guard guard(lock_);
        echo = wantsEchoLocked(uptimeNow());
    }
    settings.useVoiceProcessing = echo;
    auto source = makeSource_(settings);
    if (!source) return {};
    source->setOnBuffer(guarded([](VoiceListener& self, const PCMBuffer& buffer) { self.handleBuffer(buffer); }));
    source->setOnProblem(guarded(
        [](VoiceListener& self, const std::string& message, bool fatal) { self.sourceProblem(message, fatal); }));
    return {.source = std::move(source), .echo = echo};
}

void VoiceListener::sourceProblem(const std::string& message, bool fatal) {
    bool isNew;
    {
        std::lock_guard guard(lock_);
        // Fatal messages are remembered too. A problem that isn't fatal is told once per text,
        // until tearDown clears the set.
        isNew = f_.saidProblems.insert(message).second;
    }
    if (fatal) {
        // The recovery tells it, unless one runs already.
        if (!scheduleRecovery(message)) emit(VoiceEvent{VoiceEvent::Error{message}});
    } else if (isNew) {
        emit(VoiceEvent{VoiceEvent::Error{message}});
    }
}

// Cancels the earlier watchdog first, so a restarted source doesn't end up with two. The job keeps
// its own reference to the token, so it can still see the cancel after watchdog_ has been cleared.
void VoiceListener::startWatchdog() {
    cancelWatchdog();
    auto token = ToviCore::CancelToken::make();
    {
        std::lock_guard guard(lock_);
        watchdog_ = token;
    }
    // Through the gate; the destructor cancels the token.
    jobs_.start(guarded([this, token, closing = closing_](VoiceListener&) {
        // The next tick is a point in time, not a pause, so slow ticks don't shift the rhythm. If
        // the tick due at 10.5 wakes at 11.7, next moves through 11.0 and 11.5 to 12.0.
        double next = clock_.now() + watchdogPeriod;
        for (;;) {
            if (!sleeper_.sleep(next - clock_.now(), token.get())) return;
            if (closing->isCancelled() || token->isCancelled()) return;
            // Like a repeating timer: ticks it missed are not made up.
            while (next <= clock_.now()) next += watchdogPeriod;
            watchdogTick();
        }
    }));
}

void VoiceListener::watchdogTick() {
    const auto now = uptimeNow();
    bool silent;
    {
        std::lock_guard guard(lock_);
        // now is read before the lock, so a buffer may have arrived since. Adding the limit to the
        // older time avoids a subtraction that could wrap below zero. Without a source, as in the
        // middle of a recovery, silence means nothing.
        silent = f_.actual != ListenMode::off && source_ && now > f_.lastBufferWall + silentLimitNs;
    }
    if (silent) scheduleRecovery(noSound);
}

void VoiceListener::cancelWatchdog() {
    std::shared_ptr<ToviCore::CancelToken> watchdog;
    {
        std::lock_guard guard(lock_);
        watchdog = std::move(watchdog_);
        watchdog_ = nullptr;
    }
    if (watchdog) watchdog->cancel("the watchdog was stopped");
}

// Returns true only if this call began a recovery; sourceProblem then knows that the error has
// been told. The recovering flag, tested and set in one locked step, keeps it to one loop at a
// time. With listening off or the listener closing, nothing is begun.
bool VoiceListener::scheduleRecovery(const std::string& reason) {
    {
        std::lock_guard guard(lock_);
        if (f_.recovering || f_.desired == ListenMode::off || closing_->isCancelled()) return false;
        f_.recovering = true;
        f_.lastBufferWall = uptimeNow();
    }
    emit(VoiceEvent{VoiceEvent::Error{reason}});
    setState(ListenerState::unavailable(reason));
    // Through the gate; its pauses and turns end on `closing_`.
    jobs_.start(guarded([this, closing = closing_](VoiceListener&) {
        const auto wanted = [this] {
            std::lock_guard guard(lock_);
            return f_.desired != ListenMode::off;
        };
        // The pause is spent without control_, so mode changes can get their turn between
        // attempts. The loop ends on success, when listening is turned off, or on closing.
        for (std::size_t attempt = 0;; ++attempt) {
            static_cast<void>(
                sleeper_.sleep(recoveryPauses[std::min(attempt, recoveryPauses.size() - 1)], closing.get()));
            if (closing->isCancelled()) return;
            bool recovered = false;
            if (wanted()) {
                SerialTurn turn(control_, closing.get());
                // The turn is empty if closing ended the wait for it, and closing may also come
                // just after it was granted.
                if (!turn || closing->isCancelled()) return;
                recovered = recoverOnce();
            }
            if (!recovered && wanted()) continue;
            write(&ListenerStartState::recovering, false);
            // Listening again only when something runs: a loop that
            // found listening turned off leaves the state alone.
            if (recovered)
                setStateWhen(ListenerState::listening(), [this](const ListenerStartState& f) {
                    return f.actual != ListenMode::off && source_ != nullptr;
                });
            return;
        }
    }));
    return true;
}

// One attempt, made with control_ held. Source and recogniser are both replaced, whichever of them
// failed. False asks the loop to try again from the beginning, and even a recogniser just built is
// replaced then. Failures are not reported here, as scheduleRecovery has already given the reason.
bool VoiceListener::recoverOnce() {
    {
        std::lock_guard guard(lock_);
        // With listening off there is nothing to repair, and true ends the loop.
        if (f_.actual == ListenMode::off || f_.desired == ListenMode::off) return true;
    }
    std::shared_ptr<AudioSource> old;
    std::shared_ptr<SpeechRecognizing> recognizer;
    {
        std::lock_guard guard(lock_);
        old = std::move(source_);
        source_ = nullptr;
        recognizer = std::move(recognizer_);
        recognizer_ = nullptr;
        f_.recognizerLocale.reset();
        f_.targetFormat.reset();
    }
    if (old) old->stop();
    if (recognizer) {
        // A late failure of the old one must not start another recovery.
        recognizer->setOnSegment({});
        recognizer->setOnFailure({});
        stopRecognizer(recognizer, stopLimit);
    }
    try {
        // Registers the attempt in starting_, so turning listening off can cut it short.
        const StartWaits waits(*this);
        ensureRecognizer(waits.token());
        startRecognizerIfNeeded(waits.token());
    } catch (const std::exception&) {
        return false;
    }
    auto wired = makeWiredSource();
    if (!wired.source) return false;
    try {
        wired.source->start();
    } catch (const std::exception&) {
        wired.source->stop();
        return false;
    }
    {
        std::lock_guard guard(lock_);
        adoptSourceLocked(wired.source, wired.echo);
        f_.endpointer.reset();
        // A key held through the failure no longer counts: its sessions belonged to the old
        // recogniser, and endPushToTalk then returns without sending an end for them.
        f_.pushing = false;
        f_.utteranceHoldUntilWall = 0;
    }
    startWatchdog();
    return true;
}

}  // namespace ToviVoice
