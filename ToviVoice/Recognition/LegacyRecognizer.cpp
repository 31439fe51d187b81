/*
 * Feeds captured audio to the desktop's speech service as a chain of requests, one current at a
 * time, and passes on the text with its capture times. append() gives audio to the current
 * request; cut() or a final result opens the next one, and waitClosed() waits for an earlier one
 * to end. Each request has a Live record in live_, which also holds audio the service has not yet
 * reported hearing. feed_ keeps audio in order across a change of request and is taken before
 * lock_, which guards the fields. Service calls and waiters are handled with lock_ released, since
 * the service's callbacks take it.
 */
#include "ToviVoice/Recognition/LegacyRecognizer.h"

#include <algorithm>
#include <utility>

#include "ToviPlatform/Desktop/Desktop.h"

namespace ToviVoice {

using ToviPlatform::AuthorizationStatus;

namespace {

// Capture times that differ by less are the same (sums of buffer lengths drift by rounding).
constexpr double sameTime = 1e-4;

double secondsOf(std::size_t frames) {
    return static_cast<double>(frames) / ToviPlatform::speechAudioFormat.sampleRate;
}

}  // namespace

std::shared_ptr<LegacyRecognizer> LegacyRecognizer::make(std::string localeIdentifier, const ToviCore::Clock& clock,
                                                         ToviCore::Sleeper& sleeper) {
    // A shared pointer must own the object, because openRequest() takes weak_from_this() for the
    // callbacks.
    return std::shared_ptr<LegacyRecognizer>(new LegacyRecognizer(std::move(localeIdentifier), clock, sleeper));
}

LegacyRecognizer::LegacyRecognizer(std::string localeIdentifier, const ToviCore::Clock& clock,
                                   ToviCore::Sleeper& sleeper)
    : locale_(std::move(localeIdentifier)), clock_(clock), sleeper_(sleeper) {}

LegacyRecognizer::~LegacyRecognizer() { stop(); }

std::string LegacyRecognizer::notAvailable(const std::string& localeIdentifier) {
    return "On-device speech is not available for " + localeIdentifier + ".";
}

PCMFormat LegacyRecognizer::format() {
    return {.sampleRate = ToviPlatform::speechAudioFormat.sampleRate,
            .channels = 1,
            .sampleType = ToviPlatform::AudioSampleType::int16,
            .interleaved = true};
}

void LegacyRecognizer::setOnSegment(SegmentCallback callback) {
    std::lock_guard guard(lock_);
    onSegment_ = std::move(callback);
}

void LegacyRecognizer::setOnFailure(FailureCallback callback) {
    std::lock_guard guard(lock_);
    onFailure_ = std::move(callback);
}

// Throws RecognizerError when the locale has no on-device recognition or speech is not authorized.
// The recognizer is stored only after both checks, so a failed call leaves an earlier one in
// place.
void LegacyRecognizer::prepareModel(const std::function<void(double)>& progress, const ToviCore::CancelToken* token) {
    const auto desktop = ToviPlatform::currentDesktop();
    if (!desktop->hasSpeechRecognition()) throw RecognizerError(notAvailable(locale_));
    auto& service = desktop->speechRecognition();
    auto recognizer = service.recognizer(locale_);
    if (!recognizer || !recognizer->supportsOnDeviceRecognition()) throw RecognizerError(notAvailable(locale_));
    if (service.authorizationStatus() == AuthorizationStatus::notDetermined) {
        // The callback shares ownership of the signal, so an answer that comes after the wait has
        // given up still finds it alive.
        auto answered = ToviCore::OneShotSignal::make();
        service.requestAuthorization([answered](AuthorizationStatus) { answered->resolve({}); });
        (void)answered->waitFor(sleeper_, clock_.now() + authorizationWaitSeconds, token);
        if (token) token->check();
    }
    // The status is read afresh instead of taken from the answer, so a wait that ran out with the
    // question still open ends here too.
    if (service.authorizationStatus() != AuthorizationStatus::authorized) throw RecognizerError(turnedOff);
    {
        std::lock_guard guard(lock_);
        tellsHeard_ = recognizer->tellsHeard();
        recognizer_ = std::move(recognizer);
    }
    if (progress) progress(1.0);
}

PCMFormat LegacyRecognizer::start(const ToviCore::CancelToken* token) {
    bool prepared = false;
    {
        std::lock_guard guard(lock_);
        prepared = recognizer_ != nullptr;
    }
    if (!prepared) prepareModel([](double) {}, token);
    {
        std::lock_guard guard(lock_);
        // Until new audio goes in, heardThrough() has no value, so times from an earlier run are
        // not mistaken for this one's.
        givenSinceStart_ = false;
    }
    (void)openRequest();
    return format();
}

int LegacyRecognizer::currentSession() const {
    std::lock_guard guard(lock_);
    return current_.value_or(0);
}

// Makes a new request current and returns its id, or nullopt when no recognizer has been prepared.
// Words and phrases are read at this moment, so later changes to them reach the next request. Of
// the vocabulary, the first vocabularyLimit words go in.
std::optional<int> LegacyRecognizer::openRequest() {
    std::shared_ptr<ToviPlatform::SpeechRecognizer> recognizer;
    ToviPlatform::SpeechRequest request;
    {
        std::lock_guard guard(lock_);
        if (!recognizer_) return std::nullopt;
        recognizer = recognizer_;
        const auto count = std::min(vocabulary_.size(), vocabularyLimit);
        request.contextualStrings.assign(vocabulary_.begin(), vocabulary_.begin() + static_cast<std::ptrdiff_t>(count));
        request.commandPhrases = commandPhrases_;
    }
    auto live = std::make_shared<Live>();
    int id = 0;
    {
        // Entered in live_ before the service starts, so stop() can take the request even while it
        // is starting.
        std::lock_guard guard(lock_);
        id = nextID_++;
        live_[id] = live;
        current_ = id;
    }
    // Weak pointers keep the request's callbacks from holding the recognizer or the Live record
    // alive; a late callback then finds nothing and does nothing.
    std::weak_ptr<LegacyRecognizer> weakSelf = weak_from_this();
    std::weak_ptr<Live> weakLive = live;
    request.onResult = [weakSelf, weakLive, id](const ToviPlatform::SpeechResult& result) {
        auto self = weakSelf.lock();
        auto live = weakLive.lock();
        if (self && live) self->heard(live, id, result);
    };
    request.onError = [weakSelf, weakLive, id](const std::string& why) {
        auto self = weakSelf.lock();
        auto live = weakLive.lock();
        if (self && live) self->failed(live, id, why);
    };
    request.onHeard = [weakSelf, weakLive](std::size_t frames) {
        auto self = weakSelf.lock();
        auto live = weakLive.lock();
        if (self && live) self->heardUpTo(live, frames);
    };
    std::shared_ptr<ToviPlatform::SpeechTask> task = recognizer->start(std::move(request));
    // `closing` alone would not tell, since cut() sets it too on a request that should still
    // finish; the request must also be gone from live_.
    bool dropped = false;
    {
        std::lock_guard guard(lock_);
        // stop() may have taken the request meanwhile: it must not run on.
        dropped = live->closing && live_.find(id) == live_.end();
        live->task = task;
    }
    if (dropped && task) task->cancel();
    return id;
}

// Passes a result on and, when it is final, closes the request. If the request is still current
// and was not cut, the next one is opened and given the audio this one had not heard, at its
// original times. An empty text is passed on only when final, so the listener still learns that
// the session ended.
void LegacyRecognizer::heard(const std::shared_ptr<Live>& live, int id, const ToviPlatform::SpeechResult& result) {
    SegmentCallback onSegment;
    RecognizedSegment segment{.text = result.text, .isFinal = result.isFinal, .session = id};
    {
        std::lock_guard guard(lock_);
        segment.start = live->start.value_or(0);
        segment.end = live->lastAppend;
        onSegment = onSegment_;
    }
    if ((!result.text.empty() || result.isFinal) && onSegment) onSegment(segment);
    if (!result.isFinal) return;
    // No audio goes in while the next request takes over, so what this one
    // was given after the end it found goes first.
    std::lock_guard feed(feed_);
    Waiters waiters;
    bool reopen = false;
    std::vector<TimedBuffer> tail;
    {
        std::lock_guard guard(lock_);
        waiters = closeLocked(*live);
        // After a cut() or a stop() the request is marked closing, and a final result must not
        // open another one.
        reopen = !live->closing && current_ == id;
        if (reopen) tail = unheardOf(*live);
    }
    for (const auto& waiter : waiters) waiter->resolve(true);
    if (reopen) {
        (void)openRequest();
        for (const auto& timed : tail) appendCurrent(timed.buffer, timed.at);
    }
    // Only now, its unheard audio held by the next request, is it done with.
    Waiters heardWaits;
    {
        std::lock_guard guard(lock_);
        heardWaits = letGoLocked(*live);
    }
    for (const auto& waiter : heardWaits) waiter->resolve(true);
}

// `frames` counts from the start of the request. It is held to what was given and does not go
// back. With pieces of 1600 frames each and 2000 heard, the first piece is dropped and the second
// stays, 400 frames into it. Waiters are woken on each report and judge for themselves whether it
// reaches far enough.
void LegacyRecognizer::heardUpTo(const std::shared_ptr<Live>& live, std::size_t frames) {
    Waiters waiters;
    {
        std::lock_guard guard(lock_);
        live->heard = std::max(live->heard, std::min(frames, live->given));
        while (!live->unheard.empty() &&
               live->unheard.front().first + live->unheard.front().samples.size() <= live->heard)
            live->unheard.pop_front();
        waiters = std::exchange(heardWaiters_, {});
    }
    for (const auto& waiter : waiters) waiter->resolve(true);
}

// Needs lock_ held. The caller must resolve the returned waiters after releasing it, or they would
// sleep on until their stall time ran out.
LegacyRecognizer::Waiters LegacyRecognizer::letGoLocked(Live& live) {
    live.unheard.clear();
    return std::exchange(heardWaiters_, {});
}

// Needs lock_ held. Gives nullopt when the recognizer does not tell what it heard or nothing was
// given since start(). After a cut two requests may hold the same stretch of audio, so the
// earliest unheard time counts. For a piece at 5.0 s with 400 frames heard, a rate of 16000 would
// give 5.0 + 0.025 = 5.025.
std::optional<double> LegacyRecognizer::heardThroughLocked() const {
    if (!tellsHeard_ || !givenSinceStart_) return std::nullopt;
    // The earliest audio some request still holds unheard; without any, all that was given.
    std::optional<double> earliest;
    for (const auto& [id, live] : live_) {
        if (live->unheard.empty()) continue;
        const auto& first = live->unheard.front();
        const double at = first.at + secondsOf(live->heard > first.first ? live->heard - first.first : 0);
        if (!earliest || at < *earliest) earliest = at;
    }
    return earliest.value_or(givenThrough_);
}

// A piece heard in part is shortened, and its time moves on by the same amount, so the next
// request gets neither repeated audio nor a wrong capture time.
std::vector<TimedBuffer> LegacyRecognizer::unheardOf(const Live& live) {
    std::vector<TimedBuffer> out;
    for (const auto& piece : live.unheard) {
        const std::size_t skip = live.heard > piece.first ? live.heard - piece.first : 0;
        if (skip >= piece.samples.size()) continue;
        const std::size_t frames = piece.samples.size() - skip;
        PCMBuffer buffer(format(), frames);
        buffer.setFrameLength(frames);
        std::copy(piece.samples.begin() + static_cast<std::ptrdiff_t>(skip), piece.samples.end(),
                  buffer.int16Channel(0));
        out.push_back({.buffer = std::move(buffer), .at = piece.at + secondsOf(skip)});
    }
    return out;
}

// Ends the request as closed, so waitClosed() gives true for it. The failure callback is told only
// if the request was current and not being closed; errors from cut or stopped requests stay
// silent.
void LegacyRecognizer::failed(const std::shared_ptr<Live>& live, int id, const std::string& why) {
    Waiters waiters;
    FailureCallback onFailure;
    {
        std::lock_guard guard(lock_);
        waiters = closeLocked(*live);
        auto heardWaits = letGoLocked(*live);
        waiters.insert(waiters.end(), heardWaits.begin(), heardWaits.end());
        if (!live->closing && current_ == id) {
            // Recognition stops here: opening the next request at once would
            // only fail again, as fast as the service answers.
            current_.reset();
            onFailure = onFailure_;
        }
    }
    for (const auto& waiter : waiters) waiter->resolve(true);
    if (onFailure) onFailure(why);
}

// Needs lock_ held. Setting the flag and taking the waiters in one step means that a later
// waitClosed() sees `closed`, and an earlier one is in the returned list.
LegacyRecognizer::Waiters LegacyRecognizer::closeLocked(Live& live) {
    live.closed = true;
    return std::exchange(live.waiters, {});
}

void LegacyRecognizer::appendTo(const std::shared_ptr<Live>& live, const PCMBuffer& buffer, double at) {
    const PCMFormat& f = buffer.format();
    const bool usable = f.sampleType == ToviPlatform::AudioSampleType::int16 && f.channels == 1 &&
                        f.sampleRate == ToviPlatform::speechAudioFormat.sampleRate;
    std::shared_ptr<ToviPlatform::SpeechTask> task;
    {
        std::lock_guard guard(lock_);
        if (!live->start) live->start = at;
        // Start and end times are kept even for a buffer in an unusable format, so segment times
        // follow the capture and not only what was heard.
        live->lastAppend = at + (f.sampleRate > 0 ? static_cast<double>(buffer.frameLength()) / f.sampleRate : 0);
        task = live->task;
        if (task && usable && buffer.frameLength() > 0 && !live->closed) {
            // Without reports from the service nothing would drop these pieces as they are heard,
            // and they would pile up for as long as the request ran.
            if (tellsHeard_) {
                const auto* samples = buffer.int16Channel(0);
                live->unheard.push_back(
                    {.first = live->given, .at = at, .samples = {samples, samples + buffer.frameLength()}});
            }
            // Counted before the task gets the samples, because heardUpTo() holds reports to this
            // number.
            live->given += buffer.frameLength();
            // Replayed audio is older than what was already given, so the maximum keeps the time
            // from going back; the first buffer after start() replaces the old value.
            givenThrough_ = givenSinceStart_ ? std::max(givenThrough_, live->lastAppend) : live->lastAppend;
            givenSinceStart_ = true;
        }
    }
    // Buffers in another format than start() gave are not heard.
    if (task && usable && buffer.frameLength() > 0) task->append(buffer.int16Channel(0), buffer.frameLength());
}

void LegacyRecognizer::append(const PCMBuffer& buffer, double at) {
    // Makes live audio wait while cut() replays or a final result hands over, so it cannot slip in
    // ahead of older audio.
    std::lock_guard feed(feed_);
    appendCurrent(buffer, at);
}

// Needs feed_ held. Audio is dropped when no request is current, as before start(), after stop()
// or after a failure.
void LegacyRecognizer::appendCurrent(const PCMBuffer& buffer, double at) {
    std::shared_ptr<Live> live;
    {
        std::lock_guard guard(lock_);
        if (!current_) return;
        auto found = live_.find(*current_);
        if (found == live_.end()) return;
        live = found->second;
    }
    appendTo(live, buffer, at);
}

// Moves on to a new request, gives it `replay` first, and then ends the audio of the previous one.
// Returns the previous id for waitClosed(), or 0 when there was none. The previous request stays
// in live_, so its last results still come through.
int LegacyRecognizer::cut(const std::vector<TimedBuffer>& replay) {
    std::lock_guard feed(feed_);
    std::shared_ptr<Live> previous;
    int previousID = 0;
    {
        std::lock_guard guard(lock_);
        if (current_) {
            auto found = live_.find(*current_);
            if (found != live_.end()) {
                previous = found->second;
                previousID = found->first;
                // Marked before the next request opens, so a final result arriving meanwhile does
                // not open one more.
                previous->closing = true;
            }
        }
    }
    (void)openRequest();
    for (const auto& timed : replay) appendCurrent(timed.buffer, timed.at);
    if (!previous) return 0;
    std::shared_ptr<ToviPlatform::SpeechTask> task;
    {
        std::lock_guard guard(lock_);
        task = previous->task;
    }
    if (task) task->endAudio();
    return previousID;
}

// Gives true when the request closed, by a final result or an error, and also for a session no
// longer in live_. When time runs out the request is cancelled. Either way its record is removed,
// so each session needs this call or stop() to be let go.
bool LegacyRecognizer::waitClosed(int session, double timeoutSeconds) {
    auto shot = ToviCore::OneShot<bool>::make();
    std::shared_ptr<Live> live;
    {
        std::lock_guard guard(lock_);
        auto found = live_.find(session);
        if (found == live_.end()) return true;
        live = found->second;
        if (live->closed)
            (void)shot->resolve(true);
        else
            live->waiters.push_back(shot);
    }
    auto value = shot->waitFor(sleeper_, clock_.now() + std::max(timeoutSeconds, 0.0));
    if (!value) {
        Waiters waiters;
        std::shared_ptr<ToviPlatform::SpeechTask> task;
        {
            std::lock_guard guard(lock_);
            // Takes all waiters of the session, so the one whose time runs out first ends the wait
            // for the others too.
            waiters = std::exchange(live->waiters, {});
            task = live->task;
            auto heardWaits = letGoLocked(*live);
            waiters.insert(waiters.end(), heardWaits.begin(), heardWaits.end());
        }
        if (task) task->cancel();
        for (const auto& waiter : waiters) waiter->resolve(false);
        // If closeLocked() took this shot just after the timeout, it was not in the list above;
        // peek() then picks up its true if it has been resolved by now.
        value = shot->peek();
    }
    {
        std::lock_guard guard(lock_);
        auto found = live_.find(session);
        // stop() may have emptied the map during the wait, so the entry is looked up again and
        // erased only if it is the same record.
        if (found != live_.end() && found->second == live) live_.erase(found);
    }
    return value.value_or(false);
}

// Takes every request out under one lock, so a second call finds nothing to do. Those waiting in
// waitClosed() or waitHeard() are woken with false, and the recognizer stays prepared for another
// start().
void LegacyRecognizer::stop() {
    std::map<int, std::shared_ptr<Live>> taken;
    Waiters heardWaits;
    {
        std::lock_guard guard(lock_);
        for (auto& [id, live] : live_) live->closing = true;
        taken = std::exchange(live_, {});
        current_.reset();
        heardWaits = std::exchange(heardWaiters_, {});
    }
    for (const auto& waiter : heardWaits) waiter->resolve(false);
    for (auto& [id, live] : taken) {
        std::shared_ptr<ToviPlatform::SpeechTask> task;
        Waiters waiters;
        {
            std::lock_guard guard(lock_);
            task = live->task;
            waiters = std::exchange(live->waiters, {});
        }
        if (task) task->cancel();
        for (const auto& waiter : waiters) waiter->resolve(false);
    }
}

std::optional<double> LegacyRecognizer::heardThrough() const {
    std::lock_guard guard(lock_);
    return heardThroughLocked();
}

// Waits until audio up to `at` has been heard. The stall time starts anew with each report: with 2
// s allowed and a report every 1.5 s, the wait goes on. Gives true at once when heardThrough() has
// no value, as there is nothing to wait by, and false when stopped.
bool LegacyRecognizer::waitHeard(double at, double stallSeconds) {
    for (;;) {
        auto told = ToviCore::OneShot<bool>::make();
        {
            std::lock_guard guard(lock_);
            const auto heard = heardThroughLocked();
            // With `at` 5.0, a heard time of 4.99995 is enough, since it is above 4.9999; rounding
            // alone must not cause a wait.
            if (!heard || *heard >= at - sameTime) return true;
            if (live_.empty()) return false;
            // Added under the same lock as the check, so a report cannot fall between the two and
            // go unnoticed.
            heardWaiters_.push_back(told);
        }
        const auto more = told->waitFor(sleeper_, clock_.now() + std::max(stallSeconds, 0.0));
        if (more) {
            if (*more) continue;
            return false;  // stopped
        }
        std::lock_guard guard(lock_);
        // The shot may still be listed after a timeout and is taken out; the time is then read
        // once more, in case a report came just as the wait ended.
        std::erase(heardWaiters_, told);
        const auto heard = heardThroughLocked();
        return !heard || *heard >= at - sameTime;
    }
}

// Takes effect with the next request opened; one already running keeps the words it was given. The
// same holds for the command phrases below.
void LegacyRecognizer::setVocabulary(std::vector<std::string> words) {
    std::lock_guard guard(lock_);
    vocabulary_ = std::move(words);
}

void LegacyRecognizer::setCommandPhrases(std::vector<std::string> phrases) {
    std::lock_guard guard(lock_);
    commandPhrases_ = std::move(phrases);
}

}  // namespace ToviVoice
