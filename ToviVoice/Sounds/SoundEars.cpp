/*
 * Listens for sound triggers on either the speech listener's audio or a microphone source of its
 * own, and reports those that hold up. The control queue opens and closes the source through
 * reconcile(), which compares what is wanted with what is open; the analysis queue runs the
 * classifier, the decider and the replay buffer. Timers bring work back to these queues, and a
 * one-second watchdog catches changes no event announces. State shared between threads is guarded
 * by lock_, and callbacks to the owner are made without it.
 */
#include "ToviVoice/Sounds/SoundEars.h"

#include <algorithm>
#include <vector>

#include "ToviPlatform/Desktop/Desktop.h"
#include "ToviVoice/Playback/EchoNeed.h"

namespace ToviVoice {
namespace {

constexpr double settleAfterRelease = 0.4;  // the speech listener's microphone settles first
constexpr double retryAfterProblem = 2.0;
constexpr double echoSettleSeconds = 1.25;  // an echo-cancelling source's first audio counts as the machine's
constexpr double listenerSilence = 3.0;
constexpr double suppressedPause = 2.0;
// Subtracted from a firing's window end, since the sound lies inside the window and not at its
// end.
constexpr double onsetLead = 0.4;
constexpr double oldestAge = 2.0;
// Seconds of recent audio handed to a new classifier, so a sound that straddles a change of source
// is not cut in two.
constexpr double replayKeep = 0.75;
constexpr double replayFresh = 1.5;
constexpr double timelineKeep = 4.0;
constexpr double classifierRetry = 2.0;

double seconds(const PCMBuffer& buffer) {
    return buffer.format().sampleRate > 0 ? static_cast<double>(buffer.frameLength()) / buffer.format().sampleRate
                                          : 0.0;
}

bool desktopMicGranted() {
    const auto& desktop = ToviPlatform::desktop();
    // A desktop with no permissions facility has nothing to ask, so the microphone counts as
    // granted.
    if (!desktop.permissionsFacility) return true;
    return desktop.permissions().captureAuthorizationStatus(ToviPlatform::CaptureMedia::audio) ==
           ToviPlatform::AuthorizationStatus::authorized;
}

}  // namespace

template <class F>
auto SoundEars::guarded(F job) {
    // The closure carries its own copy of the gate and a bare this. It touches the object only
    // after the gate has let it in, so a timer or source callback that fires after destruction
    // does nothing. The pass is held until the job returns.
    return [gate = gate_, this, job = std::move(job)](auto&&... args) {
        if (auto pass = gate->enter()) job(*this, std::forward<decltype(args)>(args)...);
    };
}

template <class F>
void SoundEars::onControl(F job) {
    control_.async(guarded(std::move(job)));
}

template <class F>
void SoundEars::onAnalysis(F job) {
    analysis_.async(guarded(std::move(job)));
}

std::shared_ptr<SoundEars> SoundEars::make(Parts parts) {
    auto ears = std::shared_ptr<SoundEars>(new SoundEars(std::move(parts)));
    if (ears->playback_)
        ears->playback_->setOnChange(
            ears->guarded([](SoundEars& self, bool playing) { self.playbackChanged(playing); }));
    return ears;
}

SoundEars::SoundEars(Parts parts)
    : holdSeconds_(parts.holdSeconds),
      makeSource_(std::move(parts.makeSource)),
      playback_(std::move(parts.playback)),
      micGranted_(parts.micGranted ? std::move(parts.micGranted) : std::function<bool()>(desktopMicGranted)),
      device_(parts.device ? std::move(parts.device)
                           : std::function<std::optional<std::string>()>([] { return std::nullopt; })),
      clock_(parts.clock ? *parts.clock : ToviCore::systemTime().clock),
      timers_(clock_, parts.sleeper ? *parts.sleeper : ToviCore::systemTime().sleeper, "tovi.voice.sounds.timers") {}

SoundEars::~SoundEars() {
    // No job or callback runs on from here (but one of this thread's own).
    gate_->close();
    // Moved out under the lock and stopped outside it, because the source's buffer callback takes
    // lock_ too.
    std::shared_ptr<AudioSource> own;
    {
        std::lock_guard guard(lock_);
        watchdog_ = 0;
        own = std::move(own_);
        ++ownSerial_;
    }
    if (own) own->stop();
    if (playback_) {
        playback_->setOnChange({});
        playback_->stop();
    }
}

// MARK: - The protocol

void SoundEars::setOnHeard(HeardCallback callback) {
    std::lock_guard guard(lock_);
    onHeard_ = std::move(callback);
}

void SoundEars::setOnState(EarsStateCallback callback) {
    std::lock_guard guard(lock_);
    onState_ = std::move(callback);
}

EarsState SoundEars::state() const {
    std::lock_guard guard(lock_);
    return state_;
}

std::set<SoundTrigger> SoundEars::triggers() const {
    std::lock_guard guard(lock_);
    return wanted_;
}

bool SoundEars::ownsMicrophone() const {
    std::lock_guard guard(lock_);
    return own_ != nullptr;
}

std::optional<bool> SoundEars::ownMicrophoneCancelsEcho() const {
    std::lock_guard guard(lock_);
    if (!own_) return std::nullopt;
    return ownEcho_;
}

void SoundEars::listen(const std::set<SoundTrigger>& triggers) {
    const double now = clock_.now();
    bool starts = false, stops = false;
    {
        std::lock_guard guard(lock_);
        const std::set<SoundTrigger> old = std::exchange(wanted_, triggers);
        // Only newly added triggers get a start time: going from {snap} to {snap, clap} leaves the
        // snap's untouched. window() uses it to reject sounds made before the trigger was asked
        // for.
        for (SoundTrigger t : triggers)
            if (!old.contains(t)) listeningSince_[t] = now;
        for (SoundTrigger t : old)
            if (!triggers.contains(t)) listeningSince_.erase(t);
        if (old.empty() || triggers.empty()) decider_.reset();
        starts = old.empty() && !triggers.empty();
        stops = !old.empty() && triggers.empty();
        if (starts) {
            // A fresh start asks for the permission at once.
            permissionMisses_ = 0;
            permissionAskAt_.reset();
        }
        // A pending watchdog tick compares its generation with this, finds a mismatch and sets no
        // successor.
        if (stops) watchdog_ = 0;
    }
    if (starts) {
        startWatchdog();
        // The replay buffer and timeline belong to the analysis queue, so they are cleared there.
        // Without this, audio from before the start could be replayed into the new stream.
        onAnalysis([](SoundEars& self) {
            self.recent_.clear();
            self.recentSeconds_ = 0;
            self.timeline_.clear();
        });
    }
    if (stops) {
        setState(EarsState::off());
        onAnalysis([](SoundEars& self) {
            self.endStream();
            self.recent_.clear();
            self.recentSeconds_ = 0;
            self.timeline_.clear();
        });
    }
    onControl([](SoundEars& self) { self.reconcile(); });
}

// MARK: - The microphone

void SoundEars::reconcile() {
    const double now = clock_.now();
    bool needed = false, ownOpen = false, ownEcho = false;
    std::optional<std::string> ownDevice;
    double releasedAt = 0;
    {
        std::lock_guard guard(lock_);
        needed = !wanted_.empty() && !listenerOwns_;
        ownOpen = own_ != nullptr;
        ownEcho = ownEcho_;
        ownDevice = ownDevice_;
        releasedAt = listenerReleasedAt_;
    }
    if (!needed) {
        closeOwn();
        if (playback_) playback_->stop();
        {
            std::lock_guard guard(lock_);
            playing_ = false;
            quietSince_.reset();
        }
        refreshState();
        return;
    }
    if (!ownOpen && now - releasedAt < settleAfterRelease) {
        // Released at 100.0 and looked at by 100.1, this waits 0.3 s more; the extra 0.01 lands
        // the next pass past the limit instead of just short of it.
        recheck(settleAfterRelease - (now - releasedAt) + 0.01);
        return;
    }
    // While the permission is off it is asked again only after a backoff,
    // and its problem is told once (the state does not change meanwhile).
    std::optional<double> askAt;
    {
        std::lock_guard guard(lock_);
        askAt = permissionAskAt_;
    }
    const bool granted = askAt && now < *askAt ? false : micGranted_();
    if (!granted) {
        closeOwn();
        double retry = 0;
        {
            std::lock_guard guard(lock_);
            ownProblem_ = permissionOff;
            if (!askAt || now >= *askAt) {
                constexpr std::size_t steps = std::size(permissionRetries);
                // Each refused question moves one step along the table, and the last step repeats.
                // A pass that comes during the backoff asks nothing, leaves the count alone and
                // only waits out the remainder.
                retry = permissionRetries[std::min(permissionMisses_, steps - 1)];
                ++permissionMisses_;
                permissionAskAt_ = now + retry;
            } else {
                retry = *askAt - now;
            }
        }
        refreshState();
        recheck(retry);
        return;
    }
    {
        std::lock_guard guard(lock_);
        permissionMisses_ = 0;
        permissionAskAt_.reset();
        if (ownProblem_ == std::optional<std::string>(permissionOff)) ownProblem_.reset();
    }
    if (playback_) {
        playback_->start();
        // Read directly as well as through playbackChanged(), so the watchdog's passes correct a
        // stale value. An existing quietSince_ is kept, or the linger time would start over.
        const bool playing = playback_->isPlaying();
        std::lock_guard guard(lock_);
        if (playing != playing_) {
            playing_ = playing;
            if (!playing) {
                if (!quietSince_) quietSince_ = now;
            } else {
                quietSince_.reset();
            }
        }
    }
    bool echo = false;
    {
        std::lock_guard guard(lock_);
        echo = EchoNeed::wanted(playing_, quietSince_, now, lingerSeconds);
    }
    const std::optional<std::string> device = device_();
    // Echo cancelling and device are settled when a source opens, so a change in either means
    // closing it and opening another.
    if (ownOpen && echo == ownEcho && device == ownDevice) return;
    closeOwn();
    openOwn(echo, device);
    refreshState();
}

void SoundEars::openOwn(bool echo, const std::optional<std::string>& device) {
    std::shared_ptr<AudioSource> source = makeSource_ ? makeSource_(echo) : nullptr;
    if (!source) {
        {
            std::lock_guard guard(lock_);
            ownProblem_ = "the microphone could not start (no microphone source)";
        }
        recheck(retryAfterProblem);
        return;
    }
    std::uint64_t serial = 0;
    {
        std::lock_guard guard(lock_);
        // Ties the callbacks below to this source. closeOwn() bumps the number as well, so a
        // buffer still on its way from a closed source no longer matches and is dropped.
        serial = ++ownSerial_;
    }
    // The source keeps the callback; a shared pointer captured in it would be a cycle, and the
    // source would never be freed.
    std::weak_ptr<AudioSource> weakSource = source;
    source->setOnBuffer(guarded([weakSource, serial](SoundEars& self, const PCMBuffer& buffer) {
        auto src = weakSource.lock();
        if (!src) return;
        const double now = self.clock_.now();
        bool mac = false;
        {
            std::lock_guard guard(self.lock_);
            if (serial != self.ownSerial_ || self.wanted_.empty() || self.listenerOwns_) return;
            // Two cases count as the machine's sound: the first 1.25 s after an echo-cancelling
            // source opens (opened at 50.0, until 51.25), and audio taken during playback by a
            // source that does not cancel echo.
            mac = now < self.ownSettleUntil_ || (self.playing_ && !src->cancelsEcho());
            if (mac) self.lastMacSound_ = now;
        }
        // The source's buffer lives for this call only.
        auto copy = std::make_shared<const PCMBuffer>(buffer);
        // Negative, so own sources stay apart from the listener's as long as those numbers are not
        // negative. A reopened source gets a new one, which makes analyse() begin a new stream.
        const auto number = -static_cast<std::int64_t>(serial);
        self.onAnalysis([copy, number, mac, now](SoundEars& ears) { ears.analyse(copy, number, mac, now); });
    }));
    source->setOnProblem(guarded([serial](SoundEars& self, const std::string& message, bool fatal) {
        if (!fatal) return;
        // Handled on the control queue, where sources are opened and closed, and checked again
        // there, since the source may have been replaced in the meantime.
        self.onControl([serial, message](SoundEars& ears) {
            bool current = false;
            {
                std::lock_guard guard(ears.lock_);
                current = serial == ears.ownSerial_ && ears.own_ != nullptr;
            }
            if (!current) return;
            ears.closeOwn();
            {
                std::lock_guard guard(ears.lock_);
                ears.ownProblem_ = "the microphone stopped (" + message + ")";
            }
            ears.refreshState();
            ears.recheck(retryAfterProblem);
        });
    }));
    try {
        source->start();
    } catch (const std::exception& error) {
        source->stop();
        {
            std::lock_guard guard(lock_);
            ownProblem_ = std::string("the microphone could not start (") + error.what() + ")";
        }
        recheck(retryAfterProblem);
        return;
    }
    const double now = clock_.now();
    std::lock_guard guard(lock_);
    own_ = std::move(source);
    ownEcho_ = echo;
    ownDevice_ = device;
    ownProblem_.reset();
    ownSettleUntil_ = echo ? now + echoSettleSeconds : 0;
}

void SoundEars::closeOwn() {
    std::shared_ptr<AudioSource> own;
    {
        std::lock_guard guard(lock_);
        own = std::move(own_);
        own_.reset();
        // Bumped even when nothing was open; a spare number does no harm, while a reused one would
        // let old buffers through.
        ++ownSerial_;
    }
    if (own) own->stop();
}

void SoundEars::recheck(double after) {
    const double now = clock_.now();
    {
        std::lock_guard guard(lock_);
        // The earliest request wins. With 10.4 pending, a request for 12.0 is dropped, as the pass
        // at 10.4 books what it still needs. With 12.0 pending, one for 10.4 takes over, and the
        // timer for 12.0 later finds recheckAt_ empty or moved on and returns.
        if (recheckAt_ && *recheckAt_ <= now + after) return;
        recheckAt_ = now + after;
    }
    timers_.after(after, guarded([](SoundEars& self) {
                      self.onControl([](SoundEars& ears) {
                          const double now = ears.clock_.now();
                          {
                              std::lock_guard guard(ears.lock_);
                              if (!ears.recheckAt_ || *ears.recheckAt_ > now + 0.005) return;
                              ears.recheckAt_.reset();
                          }
                          ears.reconcile();
                      });
                  }));
}

void SoundEars::startWatchdog() {
    std::uint64_t generation = 0;
    {
        std::lock_guard guard(lock_);
        // A new generation for each start: stopping and starting within a second leaves an old
        // tick pending, which must not go on as a second chain.
        generation = watchdog_ = ++watchdogGenerations_;
    }
    timers_.after(1.0, guarded([generation](SoundEars& self) { self.watchdogTick(generation); }));
}

void SoundEars::watchdogTick(std::uint64_t generation) {
    {
        std::lock_guard guard(lock_);
        if (watchdog_ != generation) return;
    }
    onControl([generation](SoundEars& ears) {
        {
            std::lock_guard guard(ears.lock_);
            // Checked again because listen() may have stopped or restarted between the tick and
            // this job.
            if (ears.watchdog_ != generation) return;
        }
        // Polls what has no event here, such as a changed device, and states that depend on
        // elapsed time alone.
        ears.reconcile();
        ears.refreshState();
    });
    timers_.after(1.0, guarded([generation](SoundEars& self) { self.watchdogTick(generation); }));
}

void SoundEars::playbackChanged(bool playing) {
    const double now = clock_.now();
    {
        std::lock_guard guard(lock_);
        playing_ = playing;
        if (playing)
            quietSince_.reset();
        else
            quietSince_ = now;
    }
    onControl([playing](SoundEars& ears) {
        ears.reconcile();
        // Looks again just after the linger time has run out, when echo cancelling may no longer
        // be needed.
        if (!playing) ears.recheck(std::max(ears.lingerSeconds, 0.0) + 0.05);
    });
}

void SoundEars::listenerWantsMicrophone(bool wants) {
    const double now = clock_.now();
    {
        std::lock_guard guard(lock_);
        // Only the change from owning to released counts; a repeated false must not prolong the
        // settling wait.
        if (listenerOwns_ && !wants) listenerReleasedAt_ = now;
        listenerOwns_ = wants;
    }
    onControl([](SoundEars& ears) { ears.reconcile(); });
}

void SoundEars::feed(const PCMBuffer& buffer, MicrophoneAudio audio) {
    const double now = clock_.now();
    {
        std::lock_guard guard(lock_);
        lastListenerAudio_ = now;
        if (audio.macSound) lastMacSound_ = now;
        // With its own source open the listener's audio is dropped, or the same sound would be
        // analysed twice. Until that source is open, late listener audio is still used.
        if (wanted_.empty() || (!listenerOwns_ && own_)) return;
    }
    auto copy = std::make_shared<const PCMBuffer>(buffer);
    onAnalysis([copy, audio, now](SoundEars& ears) { ears.analyse(copy, audio.source, audio.macSound, now); });
}

// MARK: - State

void SoundEars::refreshState() {
    const double now = clock_.now();
    EarsState next;
    {
        // The first match wins, so a problem with the own microphone hides behind nothing but
        // "off", and is ignored while the listener holds the microphone. lock_ and problemLock_
        // are taken in turn and never nested, so they need no order between them.
        std::lock_guard guard(lock_);
        if (wanted_.empty())
            next = EarsState::off();
        else if (ownProblem_ && !listenerOwns_)
            next = EarsState::paused(*ownProblem_);
        else if (listenerOwns_ && now - lastListenerAudio_ > listenerSilence)
            next = EarsState::paused(noSound);
        else if (suppressedSince_ && now - *suppressedSince_ >= suppressedPause)
            next = EarsState::paused(macPlaying);
        else
            next = EarsState::listening();
    }
    {
        std::lock_guard guard(problemLock_);
        if (analysisProblem_) next = EarsState::paused(*analysisProblem_);
    }
    setState(next);
}

void SoundEars::setState(const EarsState& next) {
    EarsStateCallback callback;
    {
        std::lock_guard guard(lock_);
        // Callers refresh freely, as an unchanged state is not told again. The callback runs
        // unlocked and may call state().
        if (state_ == next) return;
        state_ = next;
        callback = onState_;
    }
    if (callback) callback(next);
}

void SoundEars::settle() {
    // One pass is not enough: work goes from timers to control to analysis, and hold() sends it
    // from analysis back to the timers.
    for (int round = 0; round < 4; ++round) {
        (void)timers_.settle();
        control_.flush();
        analysis_.flush();
    }
}

// MARK: - Classification (on the analysis queue)

void SoundEars::analyse(std::shared_ptr<const PCMBuffer> buffer, std::int64_t source, bool macSound, double captured) {
    if (buffer->frameLength() == 0) return;
    const PCMFormat& format = buffer->format();
    if (!classifier_ || classifierSource_ != source || !(classifier_->format() == format)) {
        // Comes before this buffer joins recent_, which startStream() replays; the other way round
        // it would be analysed twice.
        if (!startStream(source, format)) return;
    }
    const double duration = seconds(*buffer);
    streamSeconds_ += duration;
    const double end = timeBase_ + streamSeconds_;
    if (macSound) lastMacAudio_ = end;
    // Pairs the buffer's end in stream time with its clock time, for captured() to translate back.
    timeline_.emplace_back(end, captured);
    while (!timeline_.empty() && end - timeline_.front().first > timelineKeep) timeline_.pop_front();
    recent_.emplace_back(buffer, captured);
    recentSeconds_ += duration;
    // Drops the oldest buffer only if at least 0.75 s remains: with buffers of 0.25 s, four are
    // cut to three, and three stay.
    while (recentSeconds_ > replayKeep && recent_.size() > 1 &&
           recentSeconds_ - seconds(*recent_.front().first) >= replayKeep) {
        recentSeconds_ -= seconds(*recent_.front().first);
        recent_.pop_front();
    }
    classifier_->analyze(*buffer);
}

void SoundEars::endStream() {
    // Finished before anything is reset, because the last windows are told inside this call.
    if (classifier_) classifier_->finish();
    timeBase_ += streamSeconds_;
    streamSeconds_ = 0;
    classifier_.reset();
    classifierSource_.reset();
}

bool SoundEars::startStream(std::int64_t source, const PCMFormat& format) {
    const double now = clock_.now();
    std::vector<std::pair<std::shared_ptr<const PCMBuffer>, double>> candidates;
    double replayed = 0;
    if (!recent_.empty() && now - recent_.back().second < replayFresh && recent_.front().first->format() == format) {
        candidates.assign(recent_.begin(), recent_.end());
        replayed = recentSeconds_;
    }
    const double base = timeBase_ + streamSeconds_;
    endStream();
    // After a failure buffers are dropped for 2 s; the first one after that tries again, so no
    // timer is needed.
    if (now - classifierFailedAt_ < classifierRetry) return false;
    std::unique_ptr<SoundClassifier> classifier;
    try {
        classifier = std::make_unique<SoundClassifier>(format);
    } catch (const std::exception& error) {
        classifierFailed(std::string("the sound classifier could not start (") + error.what() + ")");
        return false;
    }
    // Replayed audio keeps its old stream times. With 20.0 s behind it and 0.75 s to replay, the
    // new stream starts at 19.25, is back at 20.0 after the replay, and its window ending at 1.0
    // counts as 20.25.
    const double offset = base - replayed;
    // Windows and failures are told inside analyze(), on this queue, while the classifier (ours) lives.
    classifier->setOnWindow(
        [this, offset](const LabelConfidences& classes, double end) { window(classes, end + offset); });
    // Posted, not called: classifierFailed() destroys the classifier, whose own analyze() is still
    // running at this point.
    classifier->setOnFailure(
        [this](const std::string& text) { onAnalysis([text](SoundEars& ears) { ears.classifierFailed(text); }); });
    classifier_ = std::move(classifier);
    classifierSource_ = source;
    timeBase_ = offset;
    streamSeconds_ = 0;
    for (const auto& [buffer, capturedAt] : candidates) {
        streamSeconds_ += seconds(*buffer);
        timeline_.emplace_back(timeBase_ + streamSeconds_, capturedAt);
        while (!timeline_.empty() && timeline_.back().first - timeline_.front().first > timelineKeep)
            timeline_.pop_front();
        classifier_->analyze(*buffer);
        if (!classifier_) return false;  // it failed while replaying
    }
    // When the old audio was stale or of another format, candidates is empty and this clears the
    // buffer.
    recent_.assign(candidates.begin(), candidates.end());
    recentSeconds_ = replayed;
    bool hadProblem = false;
    {
        std::lock_guard guard(problemLock_);
        hadProblem = analysisProblem_.has_value();
        analysisProblem_.reset();
    }
    if (hadProblem) refreshState();
    return true;
}

void SoundEars::classifierFailed(const std::string& text) {
    classifier_.reset();
    classifierSource_.reset();
    classifierFailedAt_ = clock_.now();
    {
        std::lock_guard guard(problemLock_);
        analysisProblem_ = text;
    }
    refreshState();
}

void SoundEars::window(const LabelConfidences& classes, double t) {
    const double now = clock_.now();
    // In stream time. A window ending at 30.0 is suppressed by machine audio that ended after
    // 28.75: its own second plus a quarter as margin.
    const bool suppressed = lastMacAudio_ > t - SoundClassifier::windowSeconds - 0.25;
    std::vector<SoundDecider::Firing> firings;
    bool pauseChanged = false;
    {
        std::lock_guard guard(lock_);
        const bool before = suppressedSince_ && now - *suppressedSince_ >= suppressedPause;
        bool after = false;
        if (suppressed) {
            if (!suppressedSince_) suppressedSince_ = now;
            after = now - *suppressedSince_ >= suppressedPause;
        } else {
            suppressedSince_.reset();
        }
        pauseChanged = before != after;
        // Under lock_, because listen() resets the decider and changes wanted_ from other threads.
        firings = decider_.feedWithOnsets(t, classes, wanted_, suppressed);
    }
    if (pauseChanged) refreshState();
    for (const auto& firing : firings) {
        // No clock time can be given for audio older than the timeline, and such a firing is
        // dropped.
        const std::optional<double> made = captured(firing.onset - onsetLead);
        if (!made) continue;
        {
            std::lock_guard guard(lock_);
            auto since = listeningSince_.find(firing.trigger);
            if (since != listeningSince_.end() && since->second > *made) continue;
        }
        hold(firing.trigger, now, *made);
    }
}

void SoundEars::hold(SoundTrigger trigger, double firedAt, double madeAt) {
    // The hold leaves time for machine sound to be noticed after the firing; without one the check
    // is made at once.
    if (holdSeconds_ <= 0) {
        checkHeld(trigger, firedAt, madeAt);
        return;
    }
    timers_.after(holdSeconds_, guarded([trigger, firedAt, madeAt](SoundEars& self) {
                      self.onAnalysis([=](SoundEars& ears) { ears.checkHeld(trigger, firedAt, madeAt); });
                  }));
}

void SoundEars::checkHeld(SoundTrigger trigger, double firedAt, double madeAt) {
    bool stands = false;
    HeardCallback callback;
    {
        std::lock_guard guard(lock_);
        // Fired at 40.0, a snap is dropped if machine sound was noted at 40.0 or later. The
        // trigger must also still be wanted now.
        stands = firedAt > lastMacSound_ && wanted_.contains(trigger);
        callback = onHeard_;
    }
    // Clamped because captured() may run past the last buffer and give a time slightly ahead of
    // the clock.
    const double age = std::max(0.0, clock_.now() - madeAt);
    if (stands && age <= oldestAge && callback) callback(trigger, age);
}

std::optional<double> SoundEars::captured(double x) const {
    if (timeline_.empty()) return std::nullopt;
    auto entry = std::find_if(timeline_.begin(), timeline_.end(), [x](const auto& e) { return e.first >= x; });
    if (entry == timeline_.end()) return timeline_.back().second + (x - timeline_.back().first);
    if (entry == timeline_.begin() && x < entry->first - 0.5) return std::nullopt;
    // Counts back from the first buffer ending at or after x: with an entry (10.5, 500.5), x =
    // 10.25 gives 500.25. Past the last entry the same offset is carried forward, and up to 0.5 s
    // before the first is still accepted.
    return entry->second - (entry->first - x);
}

}  // namespace ToviVoice
