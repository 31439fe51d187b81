#include "ToviVoice/Recognition/LegacyRecognizer.h"

#include <utility>

#include "ToviPlatform/Desktop/Desktop.h"

namespace ToviVoice {

using ToviPlatform::AuthorizationStatus;

std::shared_ptr<LegacyRecognizer> LegacyRecognizer::make(std::string localeIdentifier, const ToviCore::Clock& clock,
                                                         ToviCore::Sleeper& sleeper) {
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

void LegacyRecognizer::prepareModel(const std::function<void(double)>& progress, const ToviCore::CancelToken* token) {
    const auto desktop = ToviPlatform::currentDesktop();
    if (!desktop->hasSpeechRecognition()) throw RecognizerError(notAvailable(locale_));
    auto& service = desktop->speechRecognition();
    auto recognizer = service.recognizer(locale_);
    if (!recognizer || !recognizer->supportsOnDeviceRecognition()) throw RecognizerError(notAvailable(locale_));
    if (service.authorizationStatus() == AuthorizationStatus::notDetermined) {
        auto answered = ToviCore::OneShotSignal::make();
        service.requestAuthorization([answered](AuthorizationStatus) { answered->resolve({}); });
        (void)answered->waitFor(sleeper_, clock_.now() + authorizationWaitSeconds, token);
        if (token) token->check();
    }
    if (service.authorizationStatus() != AuthorizationStatus::authorized) throw RecognizerError(turnedOff);
    {
        std::lock_guard guard(lock_);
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
    (void)openRequest();
    return format();
}

int LegacyRecognizer::currentSession() const {
    std::lock_guard guard(lock_);
    return current_.value_or(0);
}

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
        std::lock_guard guard(lock_);
        id = nextID_++;
        live_[id] = live;
        current_ = id;
    }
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
    std::shared_ptr<ToviPlatform::SpeechTask> task = recognizer->start(std::move(request));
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
    Waiters waiters;
    bool reopen = false;
    {
        std::lock_guard guard(lock_);
        waiters = closeLocked(*live);
        reopen = !live->closing && current_ == id;
    }
    for (const auto& waiter : waiters) waiter->resolve(true);
    if (reopen) (void)openRequest();
}

void LegacyRecognizer::failed(const std::shared_ptr<Live>& live, int id, const std::string& why) {
    Waiters waiters;
    FailureCallback onFailure;
    {
        std::lock_guard guard(lock_);
        waiters = closeLocked(*live);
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
        live->lastAppend = at + (f.sampleRate > 0 ? static_cast<double>(buffer.frameLength()) / f.sampleRate : 0);
        task = live->task;
    }
    // Buffers in another format than start() gave are not heard.
    if (task && usable && buffer.frameLength() > 0) task->append(buffer.int16Channel(0), buffer.frameLength());
}

void LegacyRecognizer::append(const PCMBuffer& buffer, double at) {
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

int LegacyRecognizer::cut(const std::vector<TimedBuffer>& replay) {
    std::shared_ptr<Live> previous;
    int previousID = 0;
    {
        std::lock_guard guard(lock_);
        if (current_) {
            auto found = live_.find(*current_);
            if (found != live_.end()) {
                previous = found->second;
                previousID = found->first;
                previous->closing = true;
            }
        }
    }
    (void)openRequest();
    for (const auto& timed : replay) append(timed.buffer, timed.at);
    if (!previous) return 0;
    std::shared_ptr<ToviPlatform::SpeechTask> task;
    {
        std::lock_guard guard(lock_);
        task = previous->task;
    }
    if (task) task->endAudio();
    return previousID;
}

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
            waiters = std::exchange(live->waiters, {});
            task = live->task;
        }
        if (task) task->cancel();
        for (const auto& waiter : waiters) waiter->resolve(false);
        value = shot->peek();
    }
    {
        std::lock_guard guard(lock_);
        auto found = live_.find(session);
        if (found != live_.end() && found->second == live) live_.erase(found);
    }
    return value.value_or(false);
}

void LegacyRecognizer::stop() {
    std::map<int, std::shared_ptr<Live>> taken;
    {
        std::lock_guard guard(lock_);
        for (auto& [id, live] : live_) live->closing = true;
        taken = std::exchange(live_, {});
        current_.reset();
    }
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

void LegacyRecognizer::setVocabulary(std::vector<std::string> words) {
    std::lock_guard guard(lock_);
    vocabulary_ = std::move(words);
}

void LegacyRecognizer::setCommandPhrases(std::vector<std::string> phrases) {
    std::lock_guard guard(lock_);
    commandPhrases_ = std::move(phrases);
}

}  // namespace ToviVoice
