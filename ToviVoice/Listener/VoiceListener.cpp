/*
 * Builds and takes down the listener, and gives its members their locked access to fields, state
 * reporting and background jobs. make() constructs the object and then wires it: a worker starts
 * on the command stream, and the earcon bus and playback monitor are connected. A state change
 * goes through setStateWhen() to publishState() and on to emit(), which calls the event callback
 * with lock_ free. The destructor depends on its order: waits are ended first, then the equipment
 * is stopped and the gate closed, and the threads are joined last.
 */
#include "ToviVoice/Listener/VoiceListener.h"

#include <algorithm>
#include <cmath>

#include "ToviCore/Runtime/OneShot.h"
#include "ToviPlatform/Desktop/Desktop.h"
#include "ToviVoice/Audio/MicrophoneSource.h"
#include "ToviVoice/Recognition/LegacyRecognizer.h"
#include "ToviVoice/Recognition/WithTimeout.h"
#include "ToviVoice/Transcripts/TranscriptTidy.h"

namespace ToviVoice {
namespace {

using ToviPlatform::AuthorizationStatus;
using ToviPlatform::CaptureMedia;

// How long requestMicrophone waits for the person's answer to the prompt.
constexpr double permissionAnswerWait = 300;

}  // namespace

std::string VoiceListener::cannotRecognise(const std::string& localeIdentifier) {
    return "This Mac cannot recognise " + localeIdentifier + " speech on device.";
}

std::shared_ptr<VoiceListener> VoiceListener::make(const std::string& locale) {
    auto& time = ToviCore::systemTime();
    // The playback monitor is given here because the constructor has no default for it; the makers
    // left out are filled in there.
    return make(Parts{.locale = locale,
                      .playback = std::make_shared<SystemPlaybackMonitor>(time.clock, time.sleeper),
                      .clock = &time.clock,
                      .sleeper = &time.sleeper});
}

std::shared_ptr<VoiceListener> VoiceListener::make(Parts parts) {
    auto listener = std::shared_ptr<VoiceListener>(new VoiceListener(std::move(parts)));
    // Kept out of the constructor because wire() calls shared_from_this(), which works only once a
    // shared_ptr owns the object.
    listener->wire();
    return listener;
}

// Each maker or function left empty gets its default here. Members initialise in the order the
// class declares them, so clock_ and sleeper_ must stay declared before makeRecognizer_, whose
// default takes their addresses.
VoiceListener::VoiceListener(Parts parts)
    : clock_(parts.clock ? *parts.clock : ToviCore::systemTime().clock),
      sleeper_(parts.sleeper ? *parts.sleeper : ToviCore::systemTime().sleeper),
      makeSource_(parts.makeSource ? std::move(parts.makeSource) : SourceMaker([](const VoiceSettings& settings) {
          return std::shared_ptr<AudioSource>(
              MicrophoneSource::make(settings.useVoiceProcessing, settings.inputDeviceUID));
      })),
      makeRecognizer_(parts.makeRecognizer
                          ? std::move(parts.makeRecognizer)
                          : RecognizerMaker([clock = &clock_, sleeper = &sleeper_](
                                                const std::string& locale) -> std::shared_ptr<SpeechRecognizing> {
                                // Looked up at each call, not at construction, so the answer
                                // follows the desktop as it is when a recogniser is wanted.
                                const auto desktop = ToviPlatform::currentDesktop();
                                if (!desktop || !desktop->hasSpeechRecognition()) return nullptr;
                                const auto service = desktop->speechRecognition().recognizer(locale);
                                if (!service || !service->supportsOnDeviceRecognition()) return nullptr;
                                return LegacyRecognizer::make(locale, *clock, *sleeper);
                            })),
      microphoneStatus_(parts.microphoneStatus
                            ? std::move(parts.microphoneStatus)
                            : std::function<MicrophonePermission()>(&VoiceListener::microphoneStatus)),
      requestMicrophone_(parts.requestMicrophone ? std::move(parts.requestMicrophone)
                                                 : std::function<bool()>(&VoiceListener::requestMicrophone)),
      playback_(std::move(parts.playback)),
      f_(parts.locale) {}

void VoiceListener::wire() {
    // The worker: end commands one at a time, in the order they were sent.
    jobs_.start(guarded([commands = commands_](VoiceListener& self) {
        for (;;) {
            Command command;
            {
                std::unique_lock guard(commands->lock);
                commands->ready.wait(guard, [&] { return commands->finished || !commands->queue.empty(); });
                // Tested before the queue is read, so commands still queued when the listener
                // closes are dropped, not run.
                if (commands->finished) return;
                command = std::move(commands->queue.front());
                commands->queue.pop_front();
            }
            // Runs with the stream's lock released, so new commands can be queued while this one
            // is worked on.
            self.run(command);
        }
    }));
    EarconBus::registerListener(shared_from_this());
    if (playback_)
        playback_->setOnChange(guarded([](VoiceListener& self, bool playing) { self.playbackChanged(playing); }));
}

VoiceListener::~VoiceListener() {
    // Every wait of the jobs ends: the worker's on the stream, sleeps,
    // turns of control and time limits on closing_, session waits on the
    // recogniser's stop.
    {
        // The worker stays inside the gate for its whole loop, so the stream has to be finished
        // before gate_->close() waits for it. Setting the flag under the lock keeps the worker
        // from missing the wake-up.
        std::lock_guard guard(commands_->lock);
        commands_->finished = true;
        commands_->ready.notify_all();
    }
    closing_->cancel("the listener is going away");
    sleeper_.notify();
    if (playback_) playback_->setOnChange({});
    std::shared_ptr<AudioSource> source;
    std::shared_ptr<ToviCore::CancelToken> watchdog;
    std::shared_ptr<SpeechRecognizing> recognizer;
    {
        // The members are moved out so that the stops below run without lock_; a job or callback
        // still finishing may need it.
        std::lock_guard guard(lock_);
        source = std::move(source_);
        watchdog = std::move(watchdog_);
        recognizer = std::move(recognizer_);
    }
    if (watchdog) watchdog->cancel("the listener is going away");
    if (recognizer) {
        recognizer->setOnSegment({});
        recognizer->setOnFailure({});
        recognizer->stop();
    }
    // Waits for the callbacks and jobs already inside; those that come later get no pass and do
    // nothing. The recogniser is stopped before this because a job inside may be waiting on one of
    // its sessions.
    gate_->close();
    if (source) {
        source->setOnBuffer({});
        source->setOnProblem({});
        source->stop();
    }
    jobs_.join();
}

// Views and plain members.

void VoiceListener::setOnEvent(VoiceEventCallback callback) {
    std::lock_guard guard(lock_);
    onEvent_ = std::move(callback);
}

VoiceSettings VoiceListener::settings() const { return read(&ListenerStartState::settings); }

ListenMode VoiceListener::mode() const { return read(&ListenerStartState::actual); }

void VoiceListener::ignoreMicrophone(double seconds) {
    // Negative seconds count as 0. A call for 2 s at uptime 10 s sets the deadline to 12 s; a call
    // for 0.5 s at 11 s would give 11.5 s, so 12 s stays.
    const auto until = uptimeNow() + static_cast<std::uint64_t>(std::llround(std::max(0.0, seconds) * 1e9));
    std::lock_guard guard(lock_);
    f_.ignoreUntilWall = std::max(f_.ignoreUntilWall, until);
}

void VoiceListener::setOnRawAudio(RawAudioCallback callback) {
    std::lock_guard guard(lock_);
    onRawAudio_ = std::move(callback);
}

void VoiceListener::setOnMicrophoneWanted(MicrophoneWantedCallback callback) {
    std::lock_guard guard(lock_);
    onMicrophoneWanted_ = std::move(callback);
}

std::vector<std::string> VoiceListener::vocabulary() const { return read(&ListenerStartState::vocabulary); }
std::vector<std::string> VoiceListener::commandPhrases() const { return read(&ListenerStartState::commandPhrases); }

std::optional<std::string> VoiceListener::recognizerName() const {
    std::lock_guard guard(lock_);
    if (!recognizer_) return std::nullopt;
    return recognizer_->name();
}

double VoiceListener::recycleAfterSeconds() const { return read(&ListenerStartState::recycleAfter); }

void VoiceListener::setRecycleAfterSeconds(double seconds) { write(&ListenerStartState::recycleAfter, seconds); }

double VoiceListener::echoLingerSeconds() const { return read(&ListenerStartState::echoLingerSeconds); }

void VoiceListener::setEchoLingerSeconds(double seconds) { write(&ListenerStartState::echoLingerSeconds, seconds); }

double VoiceListener::echoSettleSeconds() const { return read(&ListenerStartState::echoSettleSeconds); }

void VoiceListener::setEchoSettleSeconds(double seconds) { write(&ListenerStartState::echoSettleSeconds, seconds); }

ListenerState VoiceListener::state() const { return read(&ListenerStartState::state); }

// Looks at the mode asked for, while mode() gives the one in force, so the two can differ while a
// change is under way.
bool VoiceListener::wantsMicrophone() const {
    std::lock_guard guard(lock_);
    return f_.desired != ListenMode::off;
}

std::shared_ptr<MicrophoneSource> VoiceListener::microphone() const {
    std::lock_guard guard(lock_);
    // Null for a source of another type as well as for no source; the views below then answer
    // false and 0.
    return std::dynamic_pointer_cast<MicrophoneSource>(source_);
}

bool VoiceListener::voiceProcessingActive() const {
    // The shared pointer keeps the source alive after lock_ is released, even if the listener
    // replaces it meanwhile.
    const auto source = microphone();
    return source && source->voiceProcessingActive();
}

std::int64_t VoiceListener::droppedMicrophoneFrames() const {
    const auto source = microphone();
    return source ? static_cast<std::int64_t>(source->droppedFrames()) : 0;
}

int VoiceListener::runningSources() const {
    std::lock_guard guard(lock_);
    return source_ ? 1 : 0;
}

MicrophonePermission VoiceListener::microphoneStatus() {
    const auto desktop = ToviPlatform::currentDesktop();
    if (!desktop || !desktop->permissionsFacility) return MicrophonePermission::granted;
    switch (desktop->permissions().captureAuthorizationStatus(CaptureMedia::audio)) {
        case AuthorizationStatus::authorized:
            return MicrophonePermission::granted;
        case AuthorizationStatus::notDetermined:
            return MicrophonePermission::notDetermined;
        // MicrophonePermission has no restricted case, so both statuses are reported as denied.
        case AuthorizationStatus::restricted:
        case AuthorizationStatus::denied:
            break;
    }
    return MicrophonePermission::denied;
}

bool VoiceListener::requestMicrophone() {
    const auto status = microphoneStatus();
    // The prompt is only for a status not yet determined; a settled one is answered at once.
    if (status != MicrophonePermission::notDetermined) return status == MicrophonePermission::granted;
    const auto desktop = ToviPlatform::currentDesktop();
    auto answer = ToviCore::OneShot<bool>::make();
    desktop->permissions().requestCaptureAccess(CaptureMedia::audio,
                                                [answer](bool granted) { answer->resolve(granted); });
    auto& time = ToviCore::systemTime();
    // No answer within the 300 seconds counts as a refusal.
    return answer->waitFor(time.sleeper, time.clock.now() + permissionAnswerWait).value_or(false);
}

// Shared helpers.

std::uint64_t VoiceListener::uptimeNow() const {
    const double seconds = clock_.now();
    // A reading of 2.5 s becomes 2500000000 ns. Zero and below become 0, since a negative number
    // would wrap to a huge unsigned one.
    return seconds > 0 ? static_cast<std::uint64_t>(std::llround(seconds * 1e9)) : 0;
}

// Must be called without lock_: it takes the lock to copy the callback, and again through
// settings() when it tidies a transcript.
void VoiceListener::emit(VoiceEvent event) {
    VoiceEventCallback callback;
    {
        std::lock_guard guard(lock_);
        callback = onEvent_;
    }
    if (!callback) return;
    const auto tidy = [this](const std::string& text) -> std::optional<std::string> {
        auto tidied = TranscriptTidy::tidy(text, settings().locale);
        if (tidied == text) return std::nullopt;
        return tidied;
    };
    if (auto* partial = std::get_if<VoiceEvent::Partial>(&event.value)) {
        partial->tidied = tidy(partial->text);
    } else if (auto* final = std::get_if<VoiceEvent::Final>(&event.value)) {
        final->tidied = tidy(final->text);
    }
    callback(event);
}

void VoiceListener::setState(const ListenerState& next) {
    setStateWhen(next, [](const ListenerStartState&) { return true; });
}

// `allowed` runs with lock_ held, so it must judge by the fields it is given and call no member
// that takes the lock. A state equal to the present one changes and reports nothing.
void VoiceListener::setStateWhen(const ListenerState& next,
                                 const std::function<bool(const ListenerStartState&)>& allowed) {
    {
        std::lock_guard guard(lock_);
        if (f_.state == next || !allowed(f_)) return;
        f_.state = next;
    }
    publishState();
}

void VoiceListener::setListeningUnlessRecovering() {
    setStateWhen(ListenerState::listening(), [](const ListenerStartState& f) { return !f.recovering; });
}

void VoiceListener::publishState() {
    ListenerState now = ListenerState::off();
    {
        std::lock_guard guard(lock_);
        // Also met when the event callback itself changes the state: the inner call returns here,
        // and the loop below reports the change once the callback is done.
        if (publishing_ || published_ == f_.state) return;
        publishing_ = true;
        now = published_ = f_.state;
    }
    for (;;) {
        emit(VoiceEvent{VoiceEvent::State{now}});
        std::lock_guard guard(lock_);
        // If the state went from listening to hearing during the callback, hearing is reported
        // next; if it went there and back, nothing more is. The flag is cleared under the same
        // lock as the comparison, so a change made just after it finds no reporter and reports
        // itself.
        if (published_ == f_.state) {
            publishing_ = false;
            return;
        }
        now = published_ = f_.state;
    }
}

void VoiceListener::spawn(std::function<void(VoiceListener&)> job) {
    // Spares a thread once closing has begun; a job that starts just before still has to get
    // through the gate.
    if (closing_->isCancelled()) return;
    jobs_.start(guarded(std::move(job)));
}

void VoiceListener::stopRecognizer(const std::shared_ptr<SpeechRecognizing>& recognizer, double limit) {
    if (!recognizer) return;
    // The job holds its own pointer, so a stop that outlasts the limit still has a live recogniser
    // to work on. The result is ignored because the caller goes on either way.
    static_cast<void>(withTimeout<bool>(
        limit,
        [recognizer](const ToviCore::CancelToken&) {
            recognizer->stop();
            return true;
        },
        clock_, sleeper_, {}, closing_.get()));
}

std::int64_t VoiceListener::cutLocked(const std::vector<TimedBuffer>& replay) {
    const std::int64_t closed = recognizer_->cut(replay);
    dropTextsLocked(closed);
    return closed;
}

void VoiceListener::freshSessionLocked() {
    // Without a recogniser or a target format nothing changes, the session's start time included.
    if (!recognizer_ || !f_.targetFormat) return;
    cutLocked({});
    // Nothing was replayed, so the new session begins at the audio fed so far: after 42 s of it,
    // at 42.
    f_.sessionAudioStart = f_.fedTime;
}

}  // namespace ToviVoice
