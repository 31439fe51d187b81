// The simulated machine's speech recognition. Each request takes the next
// script and tells what it says as its audio comes (counted in frames of
// the speech format, so time is the audio's own); results are told on the
// service's own queue, never under its lock. A cancelled request's gate
// is closed: nothing of it is told after cancel() returns.
#include <algorithm>
#include <deque>
#include <mutex>

#include "ToviPlatform/System/Dispatch.h"
#include "ToviPlatform/System/Threads.h"
#include "ToviSim/Facilities/SimDesktop.h"
#include "ToviSim/Facilities/internal/SimSpeech.h"

namespace ToviSim {

namespace {

// One recognition request, shared by its task and the service's list. Once startRequest() has
// listed it, everything but the gate is read and written under the service's lock.
struct SimRequest {
    std::shared_ptr<JobGate> gate = JobGate::make();
    SimSpeechRequestRecord record;
    std::optional<SimSpeechScript> script;
    // Partials passed so far, told or held back; also the index of the script's next one.
    std::size_t partialsTold = 0;
    // A whole count, from which audioSeconds is worked out afresh at each append, so rounding
    // errors do not add up.
    std::uint64_t frames = 0;
    std::function<void(const SpeechResult&)> onResult;
    std::function<void(const std::string&)> onError;
};

}  // namespace

// The state shared by the recognizers, the tasks and SimDesktop's controls. Methods named Locked,
// and requestAt(), need the lock held by the caller; the other methods take it themselves, and it
// is not recursive.
class SimSpeech : public std::enable_shared_from_this<SimSpeech> {
public:
    explicit SimSpeech(std::shared_ptr<Permissions> permissions) : permissions(std::move(permissions)) {}

    std::shared_ptr<Permissions> permissions;
    mutable std::mutex lock;
    std::vector<std::string> locales{"en-US"};
    bool onDevice = true;
    std::deque<SimSpeechScript> scripts;
    // In order of starting and never trimmed, so an index keeps meaning the same request after it
    // has ended.
    std::vector<std::shared_ptr<SimRequest>> requests;
    std::uint64_t told = 0;                              // deliveries queued so far
    ToviPlatform::SerialQueue queue{"tovi.sim.speech"};  // last: joined first

    std::shared_ptr<SimRequest> startRequest(const std::string& locale, SpeechRequest request) {
        auto r = std::make_shared<SimRequest>();
        r->record = {.locale = locale,
                     .requiresOnDeviceRecognition = request.requiresOnDeviceRecognition,
                     .reportsPartialResults = request.reportsPartialResults,
                     .addsPunctuation = request.addsPunctuation,
                     .contextualStrings = std::move(request.contextualStrings),
                     .commandPhrases = std::move(request.commandPhrases)};
        r->onResult = std::move(request.onResult);
        r->onError = std::move(request.onError);
        std::lock_guard guard(lock);
        // A script is used up by the request that takes it, even if that request is cancelled
        // before saying anything.
        if (!scripts.empty()) {
            r->script = std::move(scripts.front());
            scripts.pop_front();
        }
        requests.push_back(r);
        // A partial due at 0 seconds is queued right here, before the caller has its task in hand.
        advanceLocked(r);
        return r;
    }

    void append(const std::shared_ptr<SimRequest>& r, std::size_t frames) {
        std::lock_guard guard(lock);
        // Audio after the end is dropped, so the record keeps the length heard up to then.
        if (r->record.audioEnded || r->record.ended || r->record.cancelled) return;
        r->frames += frames;
        r->record.audioSeconds = static_cast<double>(r->frames) / ToviPlatform::speechAudioFormat.sampleRate;
        advanceLocked(r);
    }

    void endAudio(const std::shared_ptr<SimRequest>& r) {
        std::lock_guard guard(lock);
        if (r->record.audioEnded || r->record.cancelled) return;
        r->record.audioEnded = true;
        advanceLocked(r);
    }

    void cancel(const std::shared_ptr<SimRequest>& r) {
        {
            std::lock_guard guard(lock);
            // Dropping a task that has ended cancels nothing.
            if (!r->record.ended) r->record.cancelled = true;
            // Deliveries already queued carry their own copies of the callbacks; the closed gate
            // is what stops those.
            r->onResult = nullptr;
            r->onError = nullptr;
        }
        // Closed after the lock is released, so a delivery already inside the gate can still take
        // the lock, as a callback that starts or ends a request does.
        r->gate->close();
    }

    // What the script says now (lock held).
    void advanceLocked(const std::shared_ptr<SimRequest>& r) {
        if (r->record.ended || r->record.cancelled) return;
        // Without a script the request stays silent until its audio ends, then gives one final
        // result, so an app waiting for the end gets it.
        if (!r->script) {
            if (r->record.audioEnded) tellLocked(r, {.text = "", .isFinal = true});
            return;
        }
        const auto& script = *r->script;
        // Partials go strictly in script order: one with a late time holds back those listed after
        // it. The small tolerance lets a partial count as reached when the division of frames by
        // rate lands just under its time.
        while (r->partialsTold < script.partials.size() &&
               script.partials[r->partialsTold].afterSeconds <= r->record.audioSeconds + 1e-9) {
            if (r->record.reportsPartialResults)
                tellLocked(r, {.text = script.partials[r->partialsTold].text, .isFinal = false});
            // Counted even when the request wants no partials; otherwise the loop would stay on
            // this one forever.
            ++r->partialsTold;
        }
        // When the audio ends early, partials not yet reached are skipped and the end is told at
        // once. A hanging script never ends by itself, only by a cued final result or by cancel().
        const bool endsNow = !script.hangs && (r->record.audioEnded ||
                                               (script.endsAfter && r->record.audioSeconds >= *script.endsAfter));
        if (!endsNow) return;
        if (script.error)
            failLocked(r, *script.error);
        else
            tellLocked(r, {.text = script.final, .isFinal = true});
    }

    void tellLocked(const std::shared_ptr<SimRequest>& r, SpeechResult result) {
        if (r->record.ended || r->record.cancelled) return;
        // Copied before finishLocked() clears it, or the final result would have nobody to go to.
        auto onResult = r->onResult;
        if (result.isFinal) finishLocked(*r);
        // Counted under the same lock as the queueing, which flushSpeech() relies on to notice new
        // deliveries.
        ++told;
        // The job holds the gate and the callback but not the request. Whether it may still speak
        // is decided when it runs, not when it is queued.
        queue.async([gate = r->gate, onResult = std::move(onResult), result = std::move(result)] {
            auto pass = gate->enter();
            if (pass && onResult) onResult(result);
        });
    }

    void failLocked(const std::shared_ptr<SimRequest>& r, std::string why) {
        if (r->record.ended || r->record.cancelled) return;
        auto onError = r->onError;
        finishLocked(*r);
        ++told;
        queue.async([gate = r->gate, onError = std::move(onError), why = std::move(why)] {
            auto pass = gate->enter();
            if (pass && onError) onError(why);
        });
    }

    // Leaves the gate open, so results queued before the end are still delivered. Only the stored
    // callbacks go, and with them whatever they keep alive.
    static void finishLocked(SimRequest& r) {
        r.record.ended = true;
        r.onResult = nullptr;
        r.onError = nullptr;
    }

    std::shared_ptr<SimRequest> requestAt(std::size_t index) {
        return index < requests.size() ? requests[index] : nullptr;
    }
};

namespace {

class SimSpeechTask : public SpeechTask {
public:
    SimSpeechTask(std::shared_ptr<SimSpeech> speech, std::shared_ptr<SimRequest> request)
        : speech_(std::move(speech)), request_(std::move(request)) {}
    // A task that is dropped is cancelled, so its callbacks are not called once it is gone.
    ~SimSpeechTask() override { cancel(); }
    void append(const std::int16_t* samples, std::size_t frames) override {
        // The samples themselves are never looked at; only their number moves the script on.
        if (samples && frames > 0) speech_->append(request_, frames);
    }
    void endAudio() override { speech_->endAudio(request_); }
    void cancel() override { speech_->cancel(request_); }

private:
    std::shared_ptr<SimSpeech> speech_;
    std::shared_ptr<SimRequest> request_;
};

class SimSpeechRecognizer : public SpeechRecognizer {
public:
    SimSpeechRecognizer(std::shared_ptr<SimSpeech> speech, std::string locale)
        : speech_(std::move(speech)), locale_(std::move(locale)) {}
    std::string localeIdentifier() const override { return locale_; }
    // Read at each call, so setSpeechLocales() also changes the answer of recognizers made
    // earlier.
    bool supportsOnDeviceRecognition() const override {
        std::lock_guard guard(speech_->lock);
        return speech_->onDevice;
    }
    std::unique_ptr<SpeechTask> start(SpeechRequest request) override {
        return std::make_unique<SimSpeechTask>(speech_, speech_->startRequest(locale_, std::move(request)));
    }

private:
    std::shared_ptr<SimSpeech> speech_;
    std::string locale_;
};

class SimSpeechRecognition : public SpeechRecognition {
public:
    explicit SimSpeechRecognition(std::shared_ptr<SimSpeech> speech) : speech_(std::move(speech)) {}
    AuthorizationStatus authorizationStatus() override { return speech_->permissions->speechAuthorizationStatus(); }
    void requestAuthorization(std::function<void(AuthorizationStatus)> completion) override {
        speech_->permissions->requestSpeechAuthorization(std::move(completion));
    }
    std::shared_ptr<SpeechRecognizer> recognizer(const std::string& localeIdentifier) override {
        std::lock_guard guard(speech_->lock);
        const auto& served = speech_->locales;
        // The identifier must match exactly: with only "en-US" served, "en" gets no recognizer.
        // Recognizers handed out earlier go on working when the list changes.
        if (std::find(served.begin(), served.end(), localeIdentifier) == served.end()) return nullptr;
        return std::make_shared<SimSpeechRecognizer>(speech_, localeIdentifier);
    }

private:
    std::shared_ptr<SimSpeech> speech_;
};

}  // namespace

std::shared_ptr<SimSpeech> makeSimSpeech(std::shared_ptr<Permissions> permissions) {
    return std::make_shared<SimSpeech>(std::move(permissions));
}

std::shared_ptr<SpeechRecognition> makeSpeechRecognition(std::shared_ptr<SimSpeech> speech) {
    return std::make_shared<SimSpeechRecognition>(std::move(speech));
}

void SimDesktop::setSpeechLocales(std::vector<std::string> locales, bool onDevice) {
    std::lock_guard guard(speech_->lock);
    speech_->locales = std::move(locales);
    speech_->onDevice = onDevice;
}

void SimDesktop::scriptSpeech(SimSpeechScript script) {
    std::lock_guard guard(speech_->lock);
    speech_->scripts.push_back(std::move(script));
}

// Goes past the script: a partial is told even to a request that asked for none, and a final
// result ends the request. An unknown index, or a request ended or cancelled, is ignored.
void SimDesktop::cueSpeechResult(std::size_t index, SpeechResult result) {
    std::lock_guard guard(speech_->lock);
    if (auto r = speech_->requestAt(index)) speech_->tellLocked(r, std::move(result));
}

void SimDesktop::flushSpeech() {
    // A delivery may make the app start or end requests that tell more: until nothing new is told.
    for (;;) {
        std::uint64_t before = 0;
        {
            std::lock_guard guard(speech_->lock);
            before = speech_->told;
        }
        // Flushed without the lock, since the callbacks being waited for may need it.
        speech_->queue.flush();
        std::lock_guard guard(speech_->lock);
        // If a callback starts a request that queues a result, told goes from, say, 3 to 4 and
        // another round runs.
        if (speech_->told == before) return;
    }
}

std::vector<SimSpeechRequestRecord> SimDesktop::speechRequests() const {
    std::lock_guard guard(speech_->lock);
    std::vector<SimSpeechRequestRecord> out;
    for (const auto& r : speech_->requests) out.push_back(r->record);
    return out;
}

}  // namespace ToviSim
