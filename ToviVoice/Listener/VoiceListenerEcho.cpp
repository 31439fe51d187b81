// Echo handling around other programs' playback: an echo-cancelling source
// while something plays and for a linger after, deafness while the source
// cannot cancel it (and for a settling time after adopting one that can),
// and a short hold for an utterance already well under way.
#include <algorithm>
#include <cmath>

#include "ToviVoice/Listener/VoiceListener.h"

namespace ToviVoice {
namespace {

constexpr double holdSeconds = 2.5;
constexpr double longEnoughSeconds = 0.5;
constexpr double laterSeconds = 0.5;
constexpr double afterLingerSeconds = 0.05;

// Rounds to the nearest nanosecond, so 0.5 gives 500,000,000. Zero and negative values give 0,
// which avoids converting a negative number to unsigned.
std::uint64_t nanoseconds(double seconds) {
    return seconds > 0 ? static_cast<std::uint64_t>(std::llround(seconds * 1e9)) : 0;
}

}  // namespace

bool VoiceListener::isDeafToPlayback() const {
    const auto now = uptimeNow();
    std::lock_guard guard(lock_);
    return f_.actual == ListenMode::continuous && deafLocked(now);
}

// The caller holds lock_. The setting wins even without a playback monitor; otherwise echo
// cancelling is wanted during playback and for the linger after it. With a linger of 3 s and
// playback ended at 10 s, the answer turns false at 13 s.
bool VoiceListener::wantsEchoLocked(std::uint64_t now) const {
    if (f_.settings.useVoiceProcessing) return true;
    if (!playback_) return false;
    if (f_.playing) return true;
    if (f_.playedUntilWall == 0) return false;
    // Callers read `now` before taking lock_, so playedUntilWall may already be later; the
    // unsigned difference would then wrap to a huge value.
    const double since = now > f_.playedUntilWall ? static_cast<double>(now - f_.playedUntilWall) / 1e9 : 0;
    return since < std::max(0.0, f_.echoLingerSeconds);
}

// The order matters: a held utterance is heard in spite of playback, then settling makes even a
// cancelling source deaf. With no source during playback, as in the middle of a swap, the answer
// is deaf.
bool VoiceListener::deafLocked(std::uint64_t now) const {
    if (f_.utteranceHoldUntilWall != 0) return false;
    if (now < f_.echoSettleUntilWall) return true;
    if (!f_.playing) return false;
    if (!source_) return true;
    return !source_->cancelsEcho();
}

void VoiceListener::adoptSourceLocked(std::shared_ptr<AudioSource> source, bool echo) {
    const auto now = uptimeNow();
    source_ = std::move(source);
    f_.sourceEcho = echo;
    f_.lastBufferWall = now;
    // Only a cancelling source adopted during playback needs settling; in other cases any earlier
    // settling time is cleared.
    f_.echoSettleUntilWall = echo && f_.playing ? now + nanoseconds(f_.echoSettleSeconds) : 0;
}

void VoiceListener::playbackChanged(bool isPlaying) {
    const auto now = uptimeNow();
    bool toListening = false;
    double linger;
    {
        std::lock_guard guard(lock_);
        f_.playing = isPlaying;
        linger = std::max(0.0, f_.echoLingerSeconds);
        if (!isPlaying) {
            f_.playedUntilWall = now;
            // The hold only shields an utterance from playback, so it ends when playback does.
            f_.utteranceHoldUntilWall = 0;
        }
        if (isPlaying && f_.actual == ListenMode::continuous && source_) {
            const bool inUtterance = f_.endpointer.phase() != Endpointer::Phase::idle && !transcriptLocked().empty();
            const bool longEnough = inUtterance && f_.fedTime - f_.endpointer.speechStart() >= longEnoughSeconds;
            bool abandon = false;
            if (source_->cancelsEcho()) {
                // With a cancelling source, an utterance that has text and at least 0.5 s of
                // speech simply goes on. Anything less is dropped and the settling time starts.
                if (!longEnough) {
                    f_.echoSettleUntilWall = now + nanoseconds(f_.echoSettleSeconds);
                    abandon = true;
                }
            } else if (longEnough) {
                // Repeated notices of playback do not extend a hold already running, so it stays
                // at 2.5 s from the first.
                if (f_.utteranceHoldUntilWall == 0) f_.utteranceHoldUntilWall = now + nanoseconds(holdSeconds);
            } else {
                abandon = true;
            }
            if (abandon) {
                f_.endpointer.reset();
                freshSessionLocked();
                toListening = !f_.recovering;
            }
        }
    }
    if (toListening) setListeningUnlessRecovering();
    // After playback stops, the check waits slightly past the linger, 3.05 s for a linger of 3 s,
    // so that wantsEchoLocked no longer sees it as running.
    if (playback_) scheduleEchoCheck(isPlaying ? 0 : linger + afterLingerSeconds);
}

void VoiceListener::scheduleEchoCheck(double after) {
    if (closing_->isCancelled()) return;
    // Through the gate: a pending check never keeps the listener alive, and
    // its sleep and turn end on `closing_`.
    jobs_.start(guarded([this, closing = closing_, after](VoiceListener&) {
        // The sleep can end early through closing_, hence the test that follows.
        if (after > 0) static_cast<void>(sleeper_.sleep(after, closing.get()));
        if (closing->isCancelled()) return;
        SerialTurn turn(control_, closing.get());
        if (turn && !closing->isCancelled()) matchEcho();
    }));
}

// Decides under lock_ and acts after releasing it, since both scheduling and swapping take their
// own steps outside. It runs within a control_ turn.
void VoiceListener::matchEcho() {
    const auto now = uptimeNow();
    EchoPlan plan = EchoPlan::nothing;
    {
        std::lock_guard guard(lock_);
        if (f_.actual != ListenMode::continuous || f_.desired != ListenMode::continuous) {
            plan = EchoPlan::nothing;
        } else if (f_.recovering || !source_) {
            plan = EchoPlan::later;
        } else if (const bool wants = wantsEchoLocked(now); wants == f_.sourceEcho) {
            plan = EchoPlan::nothing;
        } else if (f_.utteranceHoldUntilWall != 0) {
            plan = EchoPlan::later;
        } else if (!wants && f_.endpointer.phase() != Endpointer::Phase::idle && !transcriptLocked().empty()) {
            // Never interrupts an utterance to turn echo cancellation off.
            plan = EchoPlan::later;
        } else {
            plan = EchoPlan::swap;
        }
    }
    // The later cases come back every 0.5 s until the obstacle is gone or the plan becomes
    // nothing.
    if (plan == EchoPlan::later && playback_) scheduleEchoCheck(laterSeconds);
    if (plan == EchoPlan::swap) swapSource();
}

void VoiceListener::swapSource() {
    std::shared_ptr<AudioSource> old;
    {
        std::lock_guard guard(lock_);
        old = std::move(source_);
        source_ = nullptr;
    }
    // The old source is stopped before the new one is made, and outside lock_: handleBuffer needs
    // that lock, so a stop that waits for a running buffer could otherwise never return.
    if (old) old->stop();

    auto wired = makeWiredSource();
    try {
        if (!wired.source) throw AudioSourceError("no audio source");
        wired.source->start();
    } catch (const std::exception& error) {
        // source_ stays null on this path, and recovery takes over from here.
        if (wired.source) wired.source->stop();
        scheduleRecovery(std::string(couldNotRestart) + error.what());
        return;
    }
    bool toListening = false;
    {
        std::lock_guard guard(lock_);
        adoptSourceLocked(wired.source, wired.echo);
        // The ring holds sound from the old source, which must not be replayed into a session fed
        // by the new one.
        f_.ring.clear();
        f_.ringSeconds = 0;
        f_.endpointer.relearn();
        if (f_.actual == ListenMode::continuous) {
            freshSessionLocked();
            toListening = !f_.recovering;
        }
    }
    if (toListening) setListeningUnlessRecovering();
    // Playback may have started or stopped during the swap; if the source now matches, this check
    // does nothing and the chain ends.
    if (playback_) scheduleEchoCheck(0);
}

}  // namespace ToviVoice
