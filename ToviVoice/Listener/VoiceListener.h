#pragma once
// The speech listener: while listening it owns an audio source (normally
// the microphone), feeds the audio to an on-device recogniser and to the
// endpointer, and reports partial and final utterances, levels, state
// changes and errors through one event callback.
//
// The mode asked for (`desired`) is recorded at once and the equipment
// (recogniser, source, playback monitor) is moved towards the newest wish
// one change at a time, so rapid mode changes coalesce. Long operations
// (mode changes, preparation, rebuilds, recoveries, echo checks) take turns
// through `control_`; the fields are guarded by `lock_`, and members whose
// names end in Locked expect it held. Callbacks are copied under the lock
// and called after it, except onMicrophoneWanted, which is called with the
// lock held and must not call back in (debug builds stop at that).
//
// Made through make() (shared ownership; the earcon bus holds it weakly).
// The callbacks it gives its source, recogniser and playback monitor, its
// worker and its background jobs pass through a gate and never own it:
// dropping it finishes the command stream, cancels every wait of its
// jobs, stops its recogniser, closes the gate (waiting for those inside)
// and joins its threads. Every time and every wait is measured on the
// injected clock and sleeper, which outlive it.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "ToviCore/Runtime/CancelToken.h"
#include "ToviCore/Runtime/Clock.h"
#include "ToviPlatform/System/Threads.h"
#include "ToviVoice/Audio/AudioSource.h"
#include "ToviVoice/Audio/MicrophoneSource.h"
#include "ToviVoice/Audio/PCMConverter.h"
#include "ToviVoice/Endpoint/Endpointer.h"
#include "ToviVoice/Listener/AsyncSerial.h"
#include "ToviVoice/Listener/CheckedMutex.h"
#include "ToviVoice/Listener/ListenerStartState.h"
#include "ToviVoice/Listener/ListenerVocabulary.h"
#include "ToviVoice/Listener/VoiceSettings.h"
#include "ToviVoice/Playback/PlaybackMonitor.h"
#include "ToviVoice/Recognition/SpeechRecognizing.h"
#include "ToviVoice/Sounds/SoundEars.h"
#include "ToviVoice/Tones/Earcons.h"
#include "ToviPlatform/Text/AssistantName.h"

namespace ToviVoice {

using VoiceEventCallback = std::function<void(const VoiceEvent&)>;
using RawAudioCallback = std::function<void(const PCMBuffer&, MicrophoneAudio)>;
using MicrophoneWantedCallback = std::function<void(bool)>;
// Builds an audio source for the settings given (not started).
using SourceMaker = std::function<std::shared_ptr<AudioSource>(const VoiceSettings&)>;
// The recogniser for a locale identifier; none when the machine cannot
// recognise that language on the device.
using RecognizerMaker = std::function<std::shared_ptr<SpeechRecognizing>(const std::string&)>;

class ListenerProbe;

class VoiceListener : public MicrophoneIgnoring, public std::enable_shared_from_this<VoiceListener> {
public:
    static inline const std::string microphoneOff = ToviPlatform::AssistantName::named(
        "Microphone access is off for @NAME@. Turn it on in System Settings > Privacy & Security > Microphone.");
    static constexpr const char* couldNotStartMicrophone = "Could not start the microphone: ";
    static constexpr const char* recognizerDidNotStart = "The speech recogniser did not start.";
    static constexpr const char* noSound = "No sound is coming from the microphone.";
    static constexpr const char* couldNotRestart = "The microphone could not be restarted: ";
    // "This Mac cannot recognise " + the locale + " speech on device."
    [[nodiscard]] static std::string cannotRecognise(const std::string& localeIdentifier);
    // Why listening ended on a buffer that cannot be converted for the recogniser, naming its format.
    [[nodiscard]] static std::string cannotConvert(const PCMFormat& format);

    // Limits on the waits of the listener's own operations, in seconds.
    static constexpr double stopLimit = 2;           // a recogniser's stop
    static constexpr double startLimit = 8;          // a recogniser's start
    static constexpr double sessionCloseWait = 0.8;  // each session of an ended utterance
    static constexpr double droppedCloseWait = 2;    // each dropped session
    // A recogniser behind the audio, waited for while it hears on, until it
    // hears nothing more for this long.
    static constexpr double heardStallLimit = 5;
    static constexpr double pushReplaySeconds = 0.3;

    struct Parts {
        std::string locale = "en-US";
        // None: echo cancellation is wanted only by the settings, and no echo check runs.
        std::shared_ptr<PlaybackMonitoring> playback;
        // None: the microphone source for the settings' voice processing and input device.
        SourceMaker makeSource;
        // None: the desktop's speech service on the device, when it serves the locale.
        RecognizerMaker makeRecognizer;
        // None: the desktop's audio-capture authorisation (granted without a permissions facility).
        std::function<MicrophonePermission()> microphoneStatus;
        std::function<bool()> requestMicrophone;
        // Every time and wait; both outlive the listener. None: the system's.
        const ToviCore::Clock* clock = nullptr;
        ToviCore::Sleeper* sleeper = nullptr;
    };

    // The microphone, the desktop's playback monitor and speech service, the system's time.
    [[nodiscard]] static std::shared_ptr<VoiceListener> make(const std::string& locale);
    [[nodiscard]] static std::shared_ptr<VoiceListener> make(Parts parts);
    ~VoiceListener() override;
    VoiceListener(const VoiceListener&) = delete;
    VoiceListener& operator=(const VoiceListener&) = delete;

    // What the coordinator drives.
    void setOnEvent(VoiceEventCallback callback);
    [[nodiscard]] VoiceSettings settings() const;
    // A new end silence applies to the next decision; a new locale rebuilds the recogniser.
    void setSettings(const VoiceSettings& settings);
    // The mode in force (not the one asked for).
    [[nodiscard]] ListenMode mode() const;
    // Builds the recogniser ahead of use; throws RecognizerError.
    void prepare();
    // Records the wish and reconciles; returns once the equipment agrees.
    // Off abandons a start of the recogniser under way (its model made
    // ready, its start), so it returns without waiting for one that hangs.
    void setMode(ListenMode mode);
    void beginPushToTalk();
    void endPushToTalk();
    // Audio of the next `seconds` is not used (the later deadline holds).
    void ignoreMicrophone(double seconds) override;

    void setOnRawAudio(RawAudioCallback callback);
    void setOnMicrophoneWanted(MicrophoneWantedCallback callback);
    [[nodiscard]] std::vector<std::string> vocabulary() const;
    void setVocabulary(std::vector<std::string> words);
    // The phrases the agent acts on at once (stop words, answers, quick
    // commands), kept for every recogniser: one that can listen for them
    // as whole utterances does.
    [[nodiscard]] std::vector<std::string> commandPhrases() const;
    void setCommandPhrases(std::vector<std::string> phrases);
    [[nodiscard]] std::optional<std::string> recognizerName() const;
    [[nodiscard]] double recycleAfterSeconds() const;
    void setRecycleAfterSeconds(double seconds);
    [[nodiscard]] double echoLingerSeconds() const;
    void setEchoLingerSeconds(double seconds);
    [[nodiscard]] double echoSettleSeconds() const;
    void setEchoSettleSeconds(double seconds);
    [[nodiscard]] ListenerState state() const;
    [[nodiscard]] bool wantsMicrophone() const;
    [[nodiscard]] bool isDeafToPlayback() const;
    [[nodiscard]] bool voiceProcessingActive() const;
    [[nodiscard]] std::int64_t droppedMicrophoneFrames() const;
    [[nodiscard]] int runningSources() const;

    // The desktop's audio-capture authorisation now.
    [[nodiscard]] static MicrophonePermission microphoneStatus();
    // Asks the person once, when never asked; whether capture is allowed.
    [[nodiscard]] static bool requestMicrophone();

    // Session texts: the parts (leading separators dropped, parts without
    // words skipped) joined with single spaces, no space before
    // punctuation, the first letter upper case.
    [[nodiscard]] static std::string join(const std::vector<std::string>& parts);
    // Any letter or digit.
    [[nodiscard]] static bool hasWords(const std::string& text);
    // The volatile when it started with the final and has more words,
    // unless the final is one of `commandPhrases`.
    [[nodiscard]] static std::string betterFinal(const std::string& final, const std::string& volatileText,
                                                 bool sameStart, const std::vector<std::string>& commandPhrases);

private:
    friend class ListenerProbe;

    // Timing facts of an utterance, uptime ns.
    struct Facts {
        std::optional<std::uint64_t> speechStartWall;
        std::optional<std::uint64_t> onsetWall;
        std::optional<std::uint64_t> firstPartialWall;
    };
    // The end of an utterance, for the worker.
    struct EndCommand {
        std::int64_t first = 0;
        std::int64_t last = 0;
        double start = 0;  // fed seconds of the speech
        double end = 0;
        std::uint64_t decidedWall = 0;
        std::uint64_t lastVoiceWall = 0;
        bool push = false;
        double window = 0;  // end silence in ms that applied
        Facts facts;
        double cutAt = 0;          // fed seconds where its sessions were cut
        bool textPending = false;  // ended without text, before the recogniser had heard it
    };
    using Command = std::variant<EndCommand>;
    // The command stream, shared with the worker.
    struct Commands {
        std::mutex lock;
        std::condition_variable ready;
        std::deque<Command> queue;
        bool finished = false;
    };
    enum class EchoPlan { nothing, later, swap };

    explicit VoiceListener(Parts parts);
    void wire();

    // Construction, views and shared helpers (VoiceListener.cpp).
    template <class T>
    [[nodiscard]] T read(T ListenerStartState::*field) const {
        std::lock_guard guard(lock_);
        return f_.*field;
    }
    template <class T>
    void write(T ListenerStartState::*field, T value) {
        std::lock_guard guard(lock_);
        f_.*field = std::move(value);
    }
    [[nodiscard]] std::uint64_t uptimeNow() const;
    // The source when it is the microphone.
    [[nodiscard]] std::shared_ptr<MicrophoneSource> microphone() const;
    // Reports the event, a transcript with its tidied form.
    void emit(VoiceEvent event);
    void setState(const ListenerState& next);
    // `next` when `allowed(f_)` holds, decided under the same lock as the
    // change, so a state another thread has since left is not set again.
    void setStateWhen(const ListenerState& next, const std::function<bool(const ListenerStartState&)>& allowed);
    // Listening again, unless a recovery began meanwhile (decided under the lock).
    void setListeningUnlessRecovering();
    // Reports the state as it is now. One thread reports at a time; one
    // that finds another reporting leaves it to report the newer state,
    // so the last event heard is always the listener's state.
    void publishState();
    // `job(*this, args...)` unless the listener is going away (whose
    // destructor waits for those under way): for every callback handed out.
    template <class F>
    auto guarded(F job) {
        return [gate = gate_, this, job = std::move(job)](auto&&... args) {
            if (auto pass = gate->enter()) job(*this, std::forward<decltype(args)>(args)...);
        };
    }
    // Runs `job` on a thread of the listener's own, guarded. A job that
    // waits passes `closing_` (SerialTurn, waitLimited()).
    void spawn(std::function<void(VoiceListener&)> job);
    // Stops a recogniser, waiting at most `limit` seconds (a longer stop is abandoned).
    void stopRecognizer(const std::shared_ptr<SpeechRecognizing>& recognizer, double limit);
    // Cuts the running session with `replay` and drops the texts up to the
    // closed one; the closed session's id. The recogniser must be held.
    std::int64_t cutLocked(const std::vector<TimedBuffer>& replay);
    // With a started recogniser: a fresh session with nothing replayed,
    // its audio starting now.
    void freshSessionLocked();

    // Modes and reconciliation (VoiceListenerModes.cpp).
    void reconcile();
    void activate(ListenMode mode);
    void tearDown();
    bool startSource();
    void failStart(const std::string& message);

    // The recogniser's life (VoiceListenerRecognizer.cpp).
    // The waits of one start of the recogniser, held while it runs (under
    // control): they end when listening is turned off meanwhile, or the
    // listener goes.
    class StartWaits {
    public:
        explicit StartWaits(VoiceListener& listener);
        ~StartWaits();
        StartWaits(const StartWaits&) = delete;
        StartWaits& operator=(const StartWaits&) = delete;
        [[nodiscard]] const ToviCore::CancelToken* token() const { return token_.get(); }
        // Ended by an off, not by the listener going away.
        [[nodiscard]] bool abandoned() const;

    private:
        VoiceListener& listener_;
        const std::shared_ptr<ToviCore::CancelToken> token_ = ToviCore::CancelToken::make();
        std::optional<std::int64_t> closingKey_;
    };
    void ensureRecognizer(const ToviCore::CancelToken* waits);
    void startRecognizerIfNeeded(const ToviCore::CancelToken* waits);
    void rebuildRecognizer(const std::optional<std::string>& reason);

    // Session texts (VoiceListenerSessions.cpp).
    void handleSegment(const RecognizedSegment& segment);
    [[nodiscard]] std::string transcriptLocked();
    [[nodiscard]] std::string textLocked(const std::vector<std::int64_t>& sessions) const;
    void dropTextsLocked(std::int64_t upTo);

    // Endpoints and finals (VoiceListenerEndpoints.cpp).
    void handleEndpoint(const Endpointer::Event& event, std::uint64_t now);
    // Closes the utterance's last session with nothing replayed; its
    // sessions (first, last) wait for the worker from then on.
    [[nodiscard]] std::pair<std::int64_t, std::int64_t> closeUtteranceLocked();
    // The utterance's timing facts, which are unset from then on.
    [[nodiscard]] Facts takeFactsLocked();
    [[nodiscard]] std::optional<EndCommand> endCommandLocked(const Endpointer::Ended& ended, std::uint64_t now);
    void send(Command command);
    void run(const Command& command);
    void releaseHold();

    // The audio path (VoiceListenerAudio.cpp).
    void handleBuffer(const PCMBuffer& buffer);
    // Ring, recogniser and endpointer for one converted buffer; the endpointer's events in `events`.
    void feedLocked(PCMBuffer converted, float rms, double seconds, std::uint64_t now,
                    std::vector<Endpointer::Event>& events);
    // Ends listening, once, when `source` still runs: its format cannot be heard.
    void endForFormat(const std::shared_ptr<AudioSource>& source, const std::string& message);
    [[nodiscard]] std::vector<TimedBuffer> replayLocked(double from) const;

    // Echo handling (VoiceListenerEcho.cpp).
    void playbackChanged(bool isPlaying);
    [[nodiscard]] bool wantsEchoLocked(std::uint64_t now) const;
    [[nodiscard]] bool deafLocked(std::uint64_t now) const;
    // Installs a started source (the lock held, as for every *Locked member).
    void adoptSourceLocked(std::shared_ptr<AudioSource> source, bool echo);
    void scheduleEchoCheck(double after);
    void matchEcho();
    void swapSource();

    // Watchdog and recovery (VoiceListenerWatchdog.cpp).
    struct WiredSource {
        std::shared_ptr<AudioSource> source;
        bool echo = false;
    };
    [[nodiscard]] WiredSource makeWiredSource();
    void sourceProblem(const std::string& message, bool fatal);
    void startWatchdog();
    void cancelWatchdog();
    // Whether it started one (and told the reason).
    bool scheduleRecovery(const std::string& reason);
    void watchdogTick();
    [[nodiscard]] bool recoverOnce();

    const ToviCore::Clock& clock_;
    ToviCore::Sleeper& sleeper_;
    const SourceMaker makeSource_;
    const RecognizerMaker makeRecognizer_;
    const std::function<MicrophonePermission()> microphoneStatus_;
    const std::function<bool()> requestMicrophone_;
    const std::shared_ptr<PlaybackMonitoring> playback_;

    mutable CheckedMutex lock_;
    RawAudioCallback onRawAudio_;                      // lock_
    MicrophoneWantedCallback onMicrophoneWanted_;      // lock_
    VoiceEventCallback onEvent_;                       // lock_
    ListenerStartState f_;                             // lock_: the fields of the table
    ListenerState published_ = ListenerState::off();   // lock_: the state last reported
    bool publishing_ = false;                          // lock_: a thread is reporting it
    std::shared_ptr<SpeechRecognizing> recognizer_;    // lock_
    std::shared_ptr<AudioSource> source_;              // lock_
    std::shared_ptr<PCMConverter> converter_;          // lock_
    std::mutex converting_;                            // one conversion at a time (an old source may still deliver)
    std::shared_ptr<ToviCore::CancelToken> watchdog_;  // lock_: the running watchdog's
    std::shared_ptr<ToviCore::CancelToken> starting_;  // lock_: the waits of the start under way

    AsyncSerial control_;
    const std::shared_ptr<Commands> commands_ = std::make_shared<Commands>();
    const std::shared_ptr<ToviCore::CancelToken> closing_ = ToviCore::CancelToken::make();
    const std::shared_ptr<ToviPlatform::JobGate> gate_ = ToviPlatform::JobGate::make();
    ToviPlatform::ThreadGroup jobs_{"tovi.voice.listener"};  // last: joined first
};

}  // namespace ToviVoice
