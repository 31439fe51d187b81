// Modes: the wish recorded at once, the equipment moved towards the newest
// wish one change at a time.
#include "ToviVoice/Audio/MicrophoneSource.h"
#include "ToviVoice/Listener/VoiceListener.h"

namespace ToviVoice {

// Records the wish under lock_, then waits for a turn on control_ and lets reconcile do the slow
// work. reconcile reads f_.desired afresh and not this call's argument, so when calls overlap, an
// older one whose turn comes late still moves towards the newest wish.
void VoiceListener::setMode(ListenMode mode) {
    {
        std::lock_guard guard(lock_);
        f_.desired = mode;
        // A start in progress holds control_, so without this cancel the turn below would have to
        // wait until the recogniser had started or timed out.
        if (mode == ListenMode::off && starting_) starting_->cancel("listening was turned off");
        // Under the lock, so the sound-trigger listener lets go of the
        // microphone before this one opens it.
        if (mode != ListenMode::off && onMicrophoneWanted_) onMicrophoneWanted_(true);
    }
    {
        SerialTurn turn(control_);
        reconcile();
    }
    // The wish is read again because another call may have replaced it during the turn. The
    // microphone is handed back only if off still stands, and only after tearDown has stopped the
    // source.
    std::lock_guard guard(lock_);
    if (f_.desired == ListenMode::off && onMicrophoneWanted_) onMicrophoneWanted_(false);
}

// Runs with control_ held, and takes a new snapshot on each pass because lock_ is released while
// equipment starts. From off to continuous, the first pass starts the recogniser and the source
// and calls activate; the second finds wanted equal to actual and returns.
void VoiceListener::reconcile() {
    for (;;) {
        ListenMode wanted, actual;
        bool busy;
        ListenerState state;
        {
            std::lock_guard guard(lock_);
            wanted = f_.desired;
            actual = f_.actual;
            busy = f_.targetFormat.has_value() || source_ != nullptr;
            state = f_.state;
        }
        if (wanted == ListenMode::off) {
            // A start cut short leaves actual at off while a format, a source or a starting state
            // remains, so actual alone doesn't show whether there is something to clear. The
            // unavailable state is not in this list, so asking for off after a failed start that
            // left nothing running keeps its message.
            const bool running = state.is<ListenerState::DownloadingModel>() || state.is<ListenerState::Starting>() ||
                                 state.is<ListenerState::Listening>() || state.is<ListenerState::Hearing>();
            if (actual != ListenMode::off || busy || running) tearDown();
            return;
        }
        if (wanted == actual) return;
        const auto changed = [&] {
            std::lock_guard guard(lock_);
            return f_.desired != wanted;
        };
        // Only a start from off needs equipment; a change between two listening modes keeps the
        // recogniser and source and goes straight to activate.
        if (actual == ListenMode::off) {
            {
                StartWaits waits(*this);
                try {
                    ensureRecognizer(waits.token());
                    startRecognizerIfNeeded(waits.token());
                } catch (const RecognizerError& error) {
                    // An off asked for meanwhile ended it: the off is reconciled next.
                    if (waits.abandoned()) continue;
                    failStart(error.description());
                    return;
                } catch (const std::exception& error) {
                    if (waits.abandoned()) continue;
                    // Whatever else a recogniser throws ends the start the same way.
                    failStart(error.what());
                    return;
                }
            }
            if (changed()) continue;
            // A source can be here already: if the wish changed right after startSource succeeded,
            // the next pass still sees actual as off and must not open a second one.
            bool hasSource;
            {
                std::lock_guard guard(lock_);
                hasSource = source_ != nullptr;
            }
            if (!hasSource) {
                if (!startSource()) return;
                if (changed()) continue;
            }
            activate(wanted);
            continue;
        }
        if (changed()) continue;
        activate(wanted);
    }
}

// Both listening modes share the same equipment, so a switch only resets the utterance state.
// Clearing pushing keeps a key held in the earlier mode from counting in the new one.
void VoiceListener::activate(ListenMode mode) {
    {
        std::lock_guard guard(lock_);
        f_.actual = mode;
        f_.pushing = false;
        f_.utteranceHoldUntilWall = 0;
        f_.endpointer.reset();
        freshSessionLocked();
    }
    setState(ListenerState::listening());
    if (playback_) scheduleEchoCheck(0);
}

// Takes the source and clears the state under lock_, then stops things outside it, as stopping may
// take a while. It must run with control_ held, or a start could fill in the fields again halfway
// through.
void VoiceListener::tearDown() {
    std::shared_ptr<AudioSource> source;
    std::shared_ptr<SpeechRecognizing> recognizer;
    {
        std::lock_guard guard(lock_);
        source = std::move(source_);
        source_ = nullptr;
        // Copied, not moved: the recogniser stays for the next start. Resetting targetFormat is
        // what makes startRecognizerIfNeeded start it again.
        recognizer = recognizer_;
        f_.actual = ListenMode::off;
        f_.pushing = false;
        f_.targetFormat.reset();
        f_.texts.clear();
        f_.cachedTranscript.reset();
        f_.lastPartial.clear();
        f_.endpointer.reset();
        f_.ring.clear();
        f_.ringSeconds = 0;
        converter_ = nullptr;
        f_.converterInput.reset();
        f_.playing = false;
        f_.playedUntilWall = 0;
        f_.sourceEcho = false;
        f_.echoSettleUntilWall = 0;
        f_.utteranceHoldUntilWall = 0;
        f_.saidProblems.clear();
    }
    cancelWatchdog();
    if (playback_) playback_->stop();
    if (source) source->stop();
    stopRecognizer(recognizer, stopLimit);
    setState(ListenerState::off());
}

bool VoiceListener::startSource() {
    if (playback_) playback_->start();
    {
        std::lock_guard guard(lock_);
        f_.playing = playback_ ? playback_->isPlaying() : false;
        f_.playedUntilWall = 0;
        f_.utteranceHoldUntilWall = 0;
    }
    auto wired = makeWiredSource();
    if (!wired.source) {
        failStart(std::string(couldNotStartMicrophone) + "no audio source.");
        return false;
    }
    // Only a MicrophoneSource needs the permission; other kinds of source skip the question. After
    // asking, the status is read again and decides.
    if (std::dynamic_pointer_cast<MicrophoneSource>(wired.source)) {
        auto permission = microphoneStatus_();
        if (permission == MicrophonePermission::notDetermined) {
            static_cast<void>(requestMicrophone_());
            permission = microphoneStatus_();
        }
        if (permission != MicrophonePermission::granted) {
            failStart(microphoneOff);
            return false;
        }
    }
    try {
        wired.source->start();
    } catch (const std::exception& error) {
        wired.source->stop();
        failStart(std::string(couldNotStartMicrophone) + error.what());
        return false;
    }
    {
        std::lock_guard guard(lock_);
        // Adopted only once start has returned, so a source that threw is never handed over. The
        // watchdog comes after, since its tick looks at source_.
        adoptSourceLocked(wired.source, wired.echo);
    }
    startWatchdog();
    return true;
}

// Sets the wish itself to off, so neither reconcile nor scheduleRecovery tries again by itself; a
// new setMode call is needed.
void VoiceListener::failStart(const std::string& message) {
    {
        std::lock_guard guard(lock_);
        f_.desired = ListenMode::off;
        f_.actual = ListenMode::off;
        if (onMicrophoneWanted_) onMicrophoneWanted_(false);
    }
    if (playback_) playback_->stop();
    emit(VoiceEvent{VoiceEvent::Error{message}});
    setState(ListenerState::unavailable(message));
}

// Builds the recogniser and loads its model ahead of time without starting it. Unlike in
// reconcile, errors go to the caller.
void VoiceListener::prepare() {
    SerialTurn turn(control_);
    const StartWaits waits(*this);
    ensureRecognizer(waits.token());
}

}  // namespace ToviVoice
