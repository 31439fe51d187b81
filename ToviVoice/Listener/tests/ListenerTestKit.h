/*
 * Builds a VoiceListener from scripted parts and lets a test play both the outside world and the
 * listener's inside. ListenerRig passes factories to the listener and keeps a shared pointer to
 * each scripted part they make, so the test can cue a part the listener is using. Cues travel
 * through the callbacks the listener installed, its events collect in EventLog, and ListenerProbe
 * calls its handlers directly. Each scripted part guards its state with its own mutex and calls
 * out only after releasing it. A change that a clock wait depends on must also notify the clock.
 */
#pragma once
// What the speech listener's tests drive it with: a scripted recogniser
// (numbered sessions, volatile and final segments on cue, hangs in start
// and stop, failures), scripted sources and playback, an event log, and
// a probe into the listener's own members. Everything waits on one
// ManualClock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ToviCore/Runtime/Clock.h"
#include "ToviTesting/BoundedWaits.h"
#include "ToviVoice/Listener/VoiceListener.h"

namespace ToviVoice {

// GoogleTest finds this by its name and argument type and uses it in failure messages, for example
// downloadingModel(0.5) in place of raw bytes.
inline void PrintTo(const ListenerState& state, std::ostream* out) {
    // The order must match the alternatives of the state's variant, because index() picks the
    // name; a new alternative needs its name at the same position.
    static const char* names[] = {"downloadingModel", "unavailable", "off", "starting", "listening", "hearing"};
    *out << names[state.value.index()];
    if (const auto* d = std::get_if<ListenerState::DownloadingModel>(&state.value)) *out << "(" << d->progress << ")";
    if (const auto* u = std::get_if<ListenerState::Unavailable>(&state.value)) *out << "(\"" << u->reason << "\")";
}

// Never reached by a test's waits: hangs end only when released.
inline constexpr double kForever = 1e12;

// Float audio at 16 kHz, one channel: `seconds` of a square wave at `rms`.
inline PCMBuffer audio(double seconds, float rms = 0.1f, double rate = 16000) {
    // Adding 0.5 rounds to the nearest frame, so a product that lands just under a whole number
    // loses none: 0.1 s at 16000 gives 1600 frames.
    const auto frames = static_cast<std::size_t>(seconds * rate + 0.5);
    PCMBuffer buffer(PCMFormat::standard(rate), frames);
    buffer.setFrameLength(frames);
    // The sign flips on every sample, so each one has the magnitude `rms` and the buffer's level
    // is exact for any length.
    for (std::size_t i = 0; i < frames; ++i) buffer.floatChannel(0)[i] = (i % 2) ? rms : -rms;
    return buffer;
}

// Speech's level at `t` seconds: a loud level (0.05 and up) dips 10 dB
// every other 0.1 s, as syllables do; steady sound is no voice.
inline float syllabic(float rms, double t) {
    // The tiny offset keeps a time that rounding left just under a 0.1 s boundary on the far side
    // of it. At rms 0.1 the level is 0.1 at t = 0.05 and 0.0316 at t = 0.15; at rms 0.04 it stays
    // 0.04 throughout.
    return rms >= 0.05f && std::fmod(t + 1e-6, 0.2) >= 0.1 ? rms * 0.316f : rms;
}

// Session numbers only grow and are not reused: start takes 1, a cut moves on to 2, stop sets the
// current one to 0, and the next start takes 3. The public script fields are read without the
// lock, so they must be set before the listener uses the object; the rig's `script` hook is the
// place for that.
class ScriptedRecognizer : public SpeechRecognizing {
public:
    struct Cut {
        // The session the cut ended, or 0 if none was running.
        int closed = 0;
        std::vector<double> replayAt;  // the replayed buffers' starts
    };
    struct Appended {
        // The session current when the buffer came, 0 outside a start and its stop unless a cut
        // has opened one.
        int session = 0;
        double at = 0;
        std::size_t frames = 0;
    };

    ScriptedRecognizer(ToviCore::ManualClock& clock, std::string locale) : clock_(clock), locale_(std::move(locale)) {}

    // Script, before use.
    std::string engine = "ScriptedRecognizer";
    PCMFormat format = PCMFormat::standard(16000);
    // Thrown as a RecognizerError after the progress reports; it wins over prepareFault if both
    // are set.
    std::optional<std::string> prepareError;
    std::optional<std::string> prepareFault;  // thrown as some other error
    std::optional<std::string> startError;
    std::vector<double> progress;  // told during prepareModel

    // Hangs: until released (the model and the start also until their token is cancelled).
    void hangPrepare(bool hang) { set(hangPrepare_, hang); }
    void hangStart(bool hang) { set(hangStart_, hang); }
    void hangStop(bool hang) { set(hangStop_, hang); }
    // Whether a cut session closes at once (it does unless told otherwise).
    void autoClose(bool close) { set(autoClose_, close); }

    [[nodiscard]] std::string name() const override { return engine; }
    void setOnSegment(SegmentCallback callback) override {
        std::lock_guard guard(lock_);
        onSegment_ = std::move(callback);
    }
    void setOnFailure(FailureCallback callback) override {
        std::lock_guard guard(lock_);
        onFailure_ = std::move(callback);
    }
    // Counts the call first, so prepares() shows it even while it hangs. Then come the hang, the
    // progress reports and the scripted error, in that order, so a failing download can still
    // report progress.
    void prepareModel(const std::function<void(double)>& report, const ToviCore::CancelToken* token) override {
        Busy busy(*this);
        {
            std::lock_guard guard(lock_);
            ++prepares_;
        }
        // Like a model's download: its wait ends on the token.
        if (get(hangPrepare_)) {
            clock_.waitFor([this] { return !get(hangPrepare_); }, kForever, token);
            if (token && token->isCancelled()) throw ToviCore::CancellationError();
        }
        for (double p : progress) report(p);
        if (prepareError) throw RecognizerError(*prepareError);
        if (prepareFault) throw std::runtime_error(*prepareFault);
    }
    // Counts failed and cancelled attempts too. A token that is already cancelled ends the start
    // even when no hang was asked for.
    [[nodiscard]] PCMFormat start(const ToviCore::CancelToken* token) override {
        // Declared first so that it is destroyed last: the guard taken further down must release
        // lock_ before the Busy destructor locks it again.
        Busy busy(*this);
        {
            std::lock_guard guard(lock_);
            ++starts_;
        }
        clock_.waitFor([this] { return !get(hangStart_); }, kForever, token);
        if (token && token->isCancelled()) throw ToviCore::CancellationError();
        if (startError) throw RecognizerError(*startError);
        std::lock_guard guard(lock_);
        stopped_ = false;
        // A start while a session is open keeps that session; a new number is taken only from the
        // stopped state.
        if (current_ == 0) current_ = next_++;
        return format;
    }
    [[nodiscard]] int currentSession() const override {
        std::lock_guard guard(lock_);
        return current_;
    }
    void append(const PCMBuffer& buffer, double at) override {
        std::lock_guard guard(lock_);
        // Stores the length but not the samples, which is enough to check which session got which
        // stretch of audio.
        appended_.push_back({current_, at, buffer.frameLength()});
    }
    // Ends the current session and opens the next under one lock, so no buffer can fall between
    // them. With session 1 open it returns 1 and leaves 2 current. With autoClose on, session 1 is
    // already closed when someone waits for it.
    int cut(const std::vector<TimedBuffer>& replay) override {
        std::lock_guard guard(lock_);
        const int closed = current_;
        current_ = next_++;
        Cut c{.closed = closed};
        for (const auto& b : replay) c.replayAt.push_back(b.at);
        cuts_.push_back(c);
        if (autoClose_) closed_.insert(closed);
        return closed;
    }
    // The wait ends when the session closes, when the recogniser is stopped, or at the deadline.
    [[nodiscard]] bool waitClosed(int session, double timeoutSeconds) override {
        Busy busy(*this);
        // The deadline is fixed before the wait shows in waits().
        const double deadline = clock_.now() + timeoutSeconds;
        {
            std::lock_guard guard(lock_);
            // Once this entry shows, a test may move the clock at once. With a 2 s timeout at 1000
            // the deadline is 1002; worked out after a jump of 2 s it would be 1004 and the wait
            // would not end.
            waits_.push_back(session);
        }
        return clock_.waitFor(
            [this, session] {
                std::lock_guard guard(lock_);
                return stopped_ || closed_.contains(session);
            },
            deadline);
    }
    // stopCalls_ rises before the hang and stops_ after it, so a stop that is still hanging shows
    // as one more call than completed stops.
    void stop() override {
        Busy busy(*this);
        {
            std::lock_guard guard(lock_);
            ++stopCalls_;
        }
        clock_.waitFor([this] { return !get(hangStop_); }, kForever);
        {
            std::lock_guard guard(lock_);
            ++stops_;
            stopped_ = true;
            // Lets the next start open a fresh session instead of keeping the old one.
            current_ = 0;
        }
        // Wakes waitClosed, whose condition includes stopped_. It comes after the unlock because
        // the waiting conditions take lock_ themselves.
        clock_.notify();
    }
    void setVocabulary(std::vector<std::string> words) override {
        std::lock_guard guard(lock_);
        vocabularies_.push_back(std::move(words));
    }
    void setCommandPhrases(std::vector<std::string> phrases) override {
        std::lock_guard guard(lock_);
        phrases_.push_back(std::move(phrases));
    }
    [[nodiscard]] std::optional<double> heardThrough() const override { return read(heard_); }
    // With heard_ at 2.0 a wait for 1.5 is met at once, while one for 2.5 needs a further
    // hearThrough. A stopped recogniser does not meet the condition, whatever it has heard. The
    // deadline is fixed at entry and does not move when heard_ advances.
    [[nodiscard]] bool waitHeard(double at, double stallSeconds) override {
        Busy busy(*this);
        const double deadline = clock_.now() + stallSeconds;
        {
            std::lock_guard guard(lock_);
            heardWaits_.push_back(at);
        }
        return clock_.waitFor(
            [this, at] {
                std::lock_guard guard(lock_);
                return !stopped_ && (!heard_ || *heard_ >= at);
            },
            deadline);
    }

    // Cues.
    void say(int session, const std::string& text, double start, double end, bool isFinal) {
        // Copied under the lock and called after it, since the listener may call back into this
        // object, for instance to cut, and the mutex is not recursive. The session number is not
        // checked, so a test can speak for an old session or a future one.
        SegmentCallback callback;
        {
            std::lock_guard guard(lock_);
            callback = onSegment_;
        }
        if (callback) callback({.text = text, .start = start, .end = end, .isFinal = isFinal, .session = session});
    }
    // Only delivers the message; the session and the stopped flag stay as they are.
    void fail(const std::string& message) {
        FailureCallback callback;
        {
            std::lock_guard guard(lock_);
            callback = onFailure_;
        }
        if (callback) callback(message);
    }
    // For use with autoClose(false). The number stays in closed_, so closing before the listener
    // starts to wait works as well.
    void close(int session) {
        {
            std::lock_guard guard(lock_);
            closed_.insert(session);
        }
        clock_.notify();
    }
    // Behind the audio: done with it through `at` (none: it keeps up, as it starts).
    void hearThrough(std::optional<double> at) {
        {
            std::lock_guard guard(lock_);
            heard_ = at;
        }
        clock_.notify();
    }

    // What happened.
    [[nodiscard]] std::string locale() const { return locale_; }
    [[nodiscard]] int prepares() const { return read(prepares_); }
    [[nodiscard]] int starts() const { return read(starts_); }
    [[nodiscard]] int stops() const { return read(stops_); }
    [[nodiscard]] int stopCalls() const { return read(stopCalls_); }
    [[nodiscard]] std::vector<Cut> cuts() const { return read(cuts_); }
    [[nodiscard]] std::vector<Appended> appended() const { return read(appended_); }
    [[nodiscard]] std::vector<int> waits() const { return read(waits_); }
    // The capture times waitHeard was asked to wait for.
    [[nodiscard]] std::vector<double> heardWaits() const { return read(heardWaits_); }
    // Counts waits that were begun, including those that have since ended.
    [[nodiscard]] long waitsOn(int session) const {
        const auto all = waits();
        return std::count(all.begin(), all.end(), session);
    }
    [[nodiscard]] std::vector<std::vector<std::string>> vocabularies() const { return read(vocabularies_); }
    [[nodiscard]] std::vector<std::vector<std::string>> commandPhrases() const { return read(phrases_); }

    // Calls that wait on the clock and have not returned (an abandoned stop
    // or start goes on after the listener gave up on it).
    [[nodiscard]] int busy() const { return read(busy_); }

private:
    // Counts a call for as long as it is on the stack, also when it leaves by an exception. The
    // rig's destructor waits for the count to reach zero before the clock goes.
    struct Busy {
        explicit Busy(ScriptedRecognizer& r) : r(r) {
            std::lock_guard guard(r.lock_);
            ++r.busy_;
        }
        ~Busy() {
            std::lock_guard guard(r.lock_);
            --r.busy_;
        }
        ScriptedRecognizer& r;
    };
    void set(bool& flag, bool value) {
        {
            std::lock_guard guard(lock_);
            flag = value;
        }
        // Without this a thread waiting on the flag would not learn that its hang was released.
        clock_.notify();
    }
    // Takes a reference so that the flag is read under the lock; passed by value it would be read
    // before the lock is taken.
    bool get(const bool& flag) const {
        std::lock_guard guard(lock_);
        return flag;
    }
    template <class T>
    T read(const T& value) const {
        std::lock_guard guard(lock_);
        // The returned copy is made before the guard lets go, so callers get a consistent
        // snapshot.
        return value;
    }

    ToviCore::ManualClock& clock_;
    const std::string locale_;
    mutable std::mutex lock_;
    SegmentCallback onSegment_;
    FailureCallback onFailure_;
    bool autoClose_ = true;
    bool hangPrepare_ = false;
    bool hangStart_ = false;
    bool hangStop_ = false;
    // False before the first start as well, so a wait for a session then does not end as if the
    // recogniser had been stopped.
    bool stopped_ = false;
    int current_ = 0;
    int next_ = 1;
    int prepares_ = 0;
    int starts_ = 0;
    int stops_ = 0;
    int stopCalls_ = 0;
    int busy_ = 0;
    std::set<int> closed_;
    std::vector<Cut> cuts_;
    std::vector<Appended> appended_;
    std::vector<int> waits_;
    std::optional<double> heard_;
    std::vector<double> heardWaits_;
    std::vector<std::vector<std::string>> vocabularies_;
    std::vector<std::vector<std::string>> phrases_;
};

class ScriptedSource : public AudioSource {
public:
    ScriptedSource(VoiceSettings settings, std::optional<std::string> startError)
        : settings(std::move(settings)), startError_(std::move(startError)) {}
    const VoiceSettings settings;  // as it was built with

    void setOnBuffer(BufferCallback callback) override {
        std::lock_guard guard(lock_);
        onBuffer_ = std::move(callback);
    }
    void setOnProblem(ProblemCallback callback) override {
        std::lock_guard guard(lock_);
        onProblem_ = std::move(callback);
    }
    void start() override {
        std::lock_guard guard(lock_);
        // Counted before the scripted failure, so starts() includes attempts that threw; running_
        // turns true only on success.
        ++starts_;
        if (startError_) throw AudioSourceError(*startError_);
        running_ = true;
    }
    void stop() override {
        std::lock_guard guard(lock_);
        ++stops_;
        running_ = false;
    }
    void restart() override {}
    [[nodiscard]] bool cancelsEcho() const override { return settings.useVoiceProcessing; }

    // Delivers a buffer as the source's thread would.
    void deliver(const PCMBuffer& buffer) {
        // Does not look at running_, so a test can also deliver a buffer after the stop. The call
        // is made without the lock, so the callback may stop this source.
        BufferCallback callback;
        {
            std::lock_guard guard(lock_);
            callback = onBuffer_;
        }
        if (callback) callback(buffer);
    }
    // Even a fatal problem leaves running_ alone: stopping the source is left to the listener, and
    // stops() shows whether it did so.
    void problem(const std::string& message, bool fatal) {
        ProblemCallback callback;
        {
            std::lock_guard guard(lock_);
            callback = onProblem_;
        }
        if (callback) callback(message, fatal);
    }
    [[nodiscard]] int starts() const {
        std::lock_guard guard(lock_);
        return starts_;
    }
    [[nodiscard]] int stops() const {
        std::lock_guard guard(lock_);
        return stops_;
    }
    [[nodiscard]] bool running() const {
        std::lock_guard guard(lock_);
        return running_;
    }

private:
    const std::optional<std::string> startError_;
    mutable std::mutex lock_;
    BufferCallback onBuffer_;
    ProblemCallback onProblem_;
    int starts_ = 0;
    int stops_ = 0;
    bool running_ = false;
};

class ScriptedPlayback : public PlaybackMonitoring {
public:
    [[nodiscard]] bool isPlaying() const override {
        std::lock_guard guard(lock_);
        return playing_;
    }
    void setOnChange(std::function<void(bool)> callback) override {
        std::lock_guard guard(lock_);
        onChange_ = std::move(callback);
    }
    // start and stop are only counted; play reports changes whether or not monitoring was started.
    void start() override {
        std::lock_guard guard(lock_);
        ++starts_;
    }
    void stop() override {
        std::lock_guard guard(lock_);
        ++stops_;
    }
    // Other programs start or stop playing.
    void play(bool playing) {
        std::function<void(bool)> callback;
        {
            std::lock_guard guard(lock_);
            // Set before the callback runs, so a listener that asks isPlaying() from inside it
            // gets the new value. The callback is also called when the value is the same as
            // before.
            playing_ = playing;
            callback = onChange_;
        }
        if (callback) callback(playing);
    }
    [[nodiscard]] int starts() const {
        std::lock_guard guard(lock_);
        return starts_;
    }
    [[nodiscard]] int stops() const {
        std::lock_guard guard(lock_);
        return stops_;
    }

private:
    mutable std::mutex lock_;
    bool playing_ = false;
    std::function<void(bool)> onChange_;
    int starts_ = 0;
    int stops_ = 0;
};

// Every event the listener sent, in order.
class EventLog {
public:
    void add(const VoiceEvent& event) {
        std::lock_guard guard(lock_);
        events_.push_back(event);
    }
    // Hands out a copy, so the filters below can walk it without the lock while the listener goes
    // on adding events.
    [[nodiscard]] std::vector<VoiceEvent> events() const {
        std::lock_guard guard(lock_);
        return events_;
    }
    void clear() {
        std::lock_guard guard(lock_);
        events_.clear();
    }
    // Picks the events that hold one alternative of the variant and keeps their order; events of
    // other kinds are skipped, so order across kinds has to be read from events().
    template <class Case>
    [[nodiscard]] std::vector<Case> all() const {
        std::vector<Case> found;
        for (const auto& e : events())
            if (const auto* c = std::get_if<Case>(&e.value)) found.push_back(*c);
        return found;
    }
    [[nodiscard]] std::vector<ListenerState> states() const {
        std::vector<ListenerState> found;
        for (const auto& s : all<VoiceEvent::State>()) found.push_back(s.state);
        return found;
    }
    [[nodiscard]] std::vector<std::string> partials() const {
        std::vector<std::string> found;
        for (const auto& p : all<VoiceEvent::Partial>()) found.push_back(p.text);
        return found;
    }
    [[nodiscard]] std::vector<VoiceEvent::Final> finals() const { return all<VoiceEvent::Final>(); }
    [[nodiscard]] std::vector<std::string> errors() const {
        std::vector<std::string> found;
        for (const auto& e : all<VoiceEvent::Error>()) found.push_back(e.message);
        return found;
    }

private:
    mutable std::mutex lock_;
    std::vector<VoiceEvent> events_;
};

// The listener's own members, for tests.
class ListenerProbe {
public:
    // Keeps a plain reference, so a probe must not be used after its listener is gone.
    explicit ListenerProbe(VoiceListener& listener) : l_(listener) {}

    // `look(fields)` with the listener's lock held.
    template <class F>
    auto locked(F look) {
        std::lock_guard guard(l_.lock_);
        // The plain auto return type drops references, so the result is copied while the lock is
        // still held.
        return look(l_.f_);
    }
    void segment(int session, const std::string& text, double start, double end, bool isFinal) {
        // Enters where a recogniser's segment would, without going through the scripted
        // recogniser. The listener's lock is not taken here, unlike for the calls whose names end
        // in Locked.
        l_.handleSegment({.text = text, .start = start, .end = end, .isFinal = isFinal, .session = session});
    }
    void endpoint(const Endpointer::Event& event) { l_.handleEndpoint(event, l_.uptimeNow()); }
    // Takes the time explicitly, for events that must seem to happen at another moment than the
    // clock's present one.
    void endpoint(const Endpointer::Event& event, std::uint64_t now) { l_.handleEndpoint(event, now); }
    [[nodiscard]] std::uint64_t uptimeNow() const { return l_.uptimeNow(); }
    [[nodiscard]] std::string transcript() {
        std::lock_guard guard(l_.lock_);
        return l_.transcriptLocked();
    }
    [[nodiscard]] std::string text(const std::vector<std::int64_t>& sessions) {
        std::lock_guard guard(l_.lock_);
        return l_.textLocked(sessions);
    }
    void dropTexts(std::int64_t upTo) {
        std::lock_guard guard(l_.lock_);
        l_.dropTextsLocked(upTo);
    }
    // Audio kept for replay, as the audio path keeps it.
    void keep(double start, double seconds) {
        // The ring, its total length and the fed time must change together. keep(2.0, 0.5) adds
        // 0.5 to ringSeconds and sets fedTime to 2.5. Pieces should be added in time order, since
        // fedTime is overwritten even by an earlier one.
        std::lock_guard guard(l_.lock_);
        l_.f_.ring.push_back({.buffer = audio(seconds), .start = start, .duration = seconds, .level = 0.1f});
        l_.f_.ringSeconds += seconds;
        l_.f_.fedTime = start + seconds;
    }
    [[nodiscard]] std::shared_ptr<SpeechRecognizing> recognizer() {
        std::lock_guard guard(l_.lock_);
        return l_.recognizer_;
    }
    [[nodiscard]] std::shared_ptr<AudioSource> source() {
        std::lock_guard guard(l_.lock_);
        return l_.source_;
    }
    [[nodiscard]] AsyncSerial& control() { return l_.control_; }
    void setRecovering(bool recovering) {
        std::lock_guard guard(l_.lock_);
        l_.f_.recovering = recovering;
    }
    void feed(const PCMBuffer& buffer) { l_.handleBuffer(buffer); }

private:
    VoiceListener& l_;
};

// A listener over scripted parts on a manual clock that starts at 1000 s
// of uptime (0 means unset to the listener).
struct ListenerRig {
    struct Options {
        std::string locale = "en-US";
        bool playback = false;
        MicrophonePermission permission = MicrophonePermission::granted;
        // Sources are the real microphone's (never started when permission is off).
        bool microphone = false;
    };

    ListenerRig() : ListenerRig(Options{}) {}
    explicit ListenerRig(Options options)
        : playback(options.playback ? std::make_shared<ScriptedPlayback>() : nullptr) {
        permission = options.permission;
        listener = VoiceListener::make(VoiceListener::Parts{
            .locale = options.locale,
            .playback = playback,
            .makeSource =
                [this, microphone = options.microphone](const VoiceSettings& settings) {
                    // These sources are not added to `sources`, so source() stays null and
                    // sourceCount() stays 0 with a real microphone.
                    if (microphone)
                        return std::shared_ptr<AudioSource>(
                            MicrophoneSource::make(settings.useVoiceProcessing, settings.inputDeviceUID));
                    std::lock_guard guard(lock);
                    std::optional<std::string> error;
                    // Each new source uses up one entry: with a single error queued, the first
                    // source fails to start and the second starts normally.
                    if (!sourceErrors.empty()) {
                        error = sourceErrors.front();
                        sourceErrors.erase(sourceErrors.begin());
                    }
                    sources.push_back(std::make_shared<ScriptedSource>(settings, error));
                    return std::shared_ptr<AudioSource>(sources.back());
                },
            .makeRecognizer = [this](const std::string& locale) -> std::shared_ptr<SpeechRecognizing> {
                std::lock_guard guard(lock);
                // A null recogniser is how the factory tells the listener that the locale is not
                // supported.
                if (unsupported.contains(locale)) return nullptr;
                auto made = std::make_shared<ScriptedRecognizer>(clock, locale);
                // Runs before the listener sees the recogniser, so errors and hangs are in place
                // for its first call. The rig's lock is held, so the script must not call rig
                // methods that take it.
                if (script) script(*made);
                recognizers.push_back(made);
                return made;
            },
            .microphoneStatus =
                [this] {
                    std::lock_guard guard(lock);
                    return permission;
                },
            .requestMicrophone =
                [this] {
                    std::lock_guard guard(lock);
                    ++permissionRequests;
                    // Only an undecided permission takes on the answer; a later request, or one
                    // after a denial, leaves it unchanged but is still counted.
                    if (permission == MicrophonePermission::notDetermined) permission = answer;
                    return permission == MicrophonePermission::granted;
                },
            .clock = &clock,
            .sleeper = &clock});
        listener->setOnEvent([this](const VoiceEvent& event) { log.add(event); });
        listener->setOnMicrophoneWanted([this](bool wanted) {
            std::lock_guard guard(lock);
            microphoneWanted.push_back(wanted);
        });
    }
    ~ListenerRig() {
        // Hangs end before the listener goes, and the clock outlives every
        // call still under way.
        for (const auto& r : allRecognizers()) {
            r->hangPrepare(false);
            r->hangStart(false);
            r->hangStop(false);
        }
        listener.reset();
        // A recogniser's start or stop abandoned on the shared pool may not
        // have begun yet; it holds the recogniser, whose calls read `clock`.
        EXPECT_TRUE(until([&] {
            std::lock_guard guard(lock);
            // A use count of 1 means that only this list still holds the recogniser, so no
            // abandoned task can call it later; busy() at 0 means no call is still inside it.
            return std::all_of(recognizers.begin(), recognizers.end(),
                               [](const auto& r) { return r.use_count() == 1 && r->busy() == 0; });
        }));
    }

    // The newest one, or null before the listener has made any. Fetch it again after a step that
    // may replace the recogniser.
    [[nodiscard]] std::shared_ptr<ScriptedRecognizer> recognizer() {
        std::lock_guard guard(lock);
        return recognizers.empty() ? nullptr : recognizers.back();
    }
    [[nodiscard]] std::vector<std::shared_ptr<ScriptedRecognizer>> allRecognizers() {
        std::lock_guard guard(lock);
        return recognizers;
    }
    [[nodiscard]] std::shared_ptr<ScriptedSource> source() {
        std::lock_guard guard(lock);
        return sources.empty() ? nullptr : sources.back();
    }
    [[nodiscard]] std::size_t sourceCount() {
        std::lock_guard guard(lock);
        return sources.size();
    }
    ListenerProbe probe() { return ListenerProbe(*listener); }
    // Until `condition` holds, moving nothing; false after the guard.
    template <class F>
    bool until(F condition) {
        return ToviTesting::eventually(condition);
    }
    // Waits for `sleepers` threads asleep on the clock (every one counts,
    // the watchdog's too), then moves it.
    bool advance(double seconds, std::size_t sleepers = 1) {
        // The clock moves even if too few threads fell asleep in time, so the caller learns of it
        // from the result instead of hanging.
        const bool asleep = clock.waitForSleepers(sleepers);
        clock.advance(seconds);
        return asleep;
    }
    // Once `ready` holds (a wait has fixed its deadline), moves the clock.
    template <class F>
    bool advanceWhen(F ready, double seconds) {
        // For a wait recorded in waits() or heardWaits(), whose deadline is already fixed by then.
        // Moving the clock sooner would push the deadline back by the same amount.
        const bool ok = until(ready);
        clock.advance(seconds);
        return ok;
    }

    // Declared ahead of the other members so that it is destroyed after them: the recognisers keep
    // a reference to it and the listener a pointer.
    ToviCore::ManualClock clock{1000};
    // Guards the lists, the permission and the request count, which the factories and callbacks
    // may touch from the listener's threads.
    std::mutex lock;
    std::vector<std::shared_ptr<ScriptedSource>> sources;
    std::vector<std::string> sourceErrors;  // the next sources' start failures, in order
    std::vector<std::shared_ptr<ScriptedRecognizer>> recognizers;
    std::set<std::string> unsupported;
    std::function<void(ScriptedRecognizer&)> script;  // applied to each new recogniser
    MicrophonePermission permission = MicrophonePermission::granted;
    MicrophonePermission answer = MicrophonePermission::granted;  // to a request
    int permissionRequests = 0;
    std::vector<bool> microphoneWanted;  // what onMicrophoneWanted was told
    [[nodiscard]] std::vector<bool> wanted() {
        std::lock_guard guard(lock);
        return microphoneWanted;
    }
    const std::shared_ptr<ScriptedPlayback> playback;
    EventLog log;
    // Declared last, so it would go first even without the explicit reset; its callbacks use the
    // log, the lock and the lists above.
    std::shared_ptr<VoiceListener> listener;
};

}  // namespace ToviVoice
