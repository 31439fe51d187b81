#pragma once
// The sound-trigger listener: hears the triggers standing rules wait for
// (in practice the finger snap) and tells each one heard with how long ago
// it was made. It shares the microphone with the speech listener: while
// that one holds it, its raw buffers come in through feed(); once it lets
// go, the ears open a microphone source of their own (with echo
// cancellation while other programs play sound and for a linger after).
// Over whichever audio it has, one continuous classifier stream runs; the
// decider picks the firings, each onset is mapped back to the moment the
// sound was captured, and after a short hold (the machine's own sound
// arriving meanwhile cancels it) the firing is told through onHeard.
//
// Made through make(). Its queued and delayed work, and the callbacks it
// gives its source and monitor, pass through a gate that its destructor
// closes, waiting for those under way. Microphone
// decisions run on the "tovi.voice.sounds.control" queue, classification on
// "tovi.voice.sounds"; every delay is measured on the injected clock.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "ToviCore/Runtime/Clock.h"
#include "ToviPlatform/System/Dispatch.h"
#include "ToviPlatform/System/Threads.h"
#include "ToviVoice/Audio/AudioSource.h"
#include "ToviVoice/Playback/PlaybackMonitor.h"
#include "ToviVoice/Sounds/DelayedJobs.h"
#include "ToviVoice/Sounds/SoundClassifier.h"
#include "ToviVoice/Sounds/SoundDecider.h"
#include "ToviPlatform/Text/AssistantName.h"

namespace ToviVoice {

struct EarsState {
    enum class Kind { paused, off, listening };
    Kind kind = Kind::off;
    std::string reason;  // paused only
    [[nodiscard]] static EarsState paused(std::string reason) { return {Kind::paused, std::move(reason)}; }
    [[nodiscard]] static EarsState off() { return {}; }
    [[nodiscard]] static EarsState listening() { return {Kind::listening, {}}; }
    bool operator==(const EarsState&) const = default;
};

// What comes with each buffer the speech listener passes on.
struct MicrophoneAudio {
    bool macSound = false;    // may hold the machine's own sound, not cancelled
    std::int64_t source = 0;  // identity of the audio source that made it
    bool operator==(const MicrophoneAudio&) const = default;
};

using HeardCallback = std::function<void(SoundTrigger, double age)>;
using EarsStateCallback = std::function<void(const EarsState&)>;

// What the standing rules use.
class SoundHearing {
public:
    virtual ~SoundHearing() = default;
    virtual void setOnHeard(HeardCallback callback) = 0;
    virtual void setOnState(EarsStateCallback callback) = 0;
    [[nodiscard]] virtual EarsState state() const = 0;
    virtual void listen(const std::set<SoundTrigger>& triggers) = 0;
    [[nodiscard]] virtual std::set<SoundTrigger> triggers() const = 0;
};

class SoundEars : public SoundHearing {
public:
    static inline const std::string permissionOff =
        ToviPlatform::AssistantName::named("Microphone access is off for @NAME@");
    static constexpr const char* noSound = "no sound is coming from the microphone";
    static constexpr const char* macPlaying = "the Mac is playing sound this microphone cannot filter out";

    struct Parts {
        // An own microphone source, with echo cancellation or not.
        std::function<std::shared_ptr<AudioSource>(bool echo)> makeSource;
        std::shared_ptr<PlaybackMonitoring> playback;
        // None: the desktop's audio-capture authorisation (granted without a permissions facility).
        std::function<bool()> micGranted;
        std::function<std::optional<std::string>()> device;
        double holdSeconds = 0.3;
        // The wall clock of every time and delay, and its sleeper; both outlive the ears.
        const ToviCore::Clock* clock = nullptr;
        ToviCore::Sleeper* sleeper = nullptr;
    };
    // While the permission stays off it is asked again after these seconds, the last repeating.
    static constexpr double permissionRetries[] = {2, 5, 15, 60};

    [[nodiscard]] static std::shared_ptr<SoundEars> make(Parts parts);
    ~SoundEars() override;
    SoundEars(const SoundEars&) = delete;
    SoundEars& operator=(const SoundEars&) = delete;

    void setOnHeard(HeardCallback callback) override;
    void setOnState(EarsStateCallback callback) override;
    [[nodiscard]] EarsState state() const override;
    void listen(const std::set<SoundTrigger>& triggers) override;
    [[nodiscard]] std::set<SoundTrigger> triggers() const override;

    void listenerWantsMicrophone(bool wants);
    void feed(const PCMBuffer& buffer, MicrophoneAudio audio);

    [[nodiscard]] bool ownsMicrophone() const;
    [[nodiscard]] std::optional<bool> ownMicrophoneCancelsEcho() const;
    double lingerSeconds = 30.0;

    // For tests on a ManualClock: returns once the jobs due by now and the
    // work they queued have run.
    void settle();

private:
    explicit SoundEars(Parts parts);
    void reconcile();
    void openOwn(bool echo, const std::optional<std::string>& device);
    void closeOwn();
    void recheck(double after);
    void startWatchdog();
    void watchdogTick(std::uint64_t generation);
    void playbackChanged(bool playing);
    void refreshState();
    void setState(const EarsState& next);
    void analyse(std::shared_ptr<const PCMBuffer> buffer, std::int64_t source, bool macSound, double captured);
    bool startStream(std::int64_t source, const PCMFormat& format);
    void endStream();
    void classifierFailed(const std::string& text);
    void window(const LabelConfidences& classes, double t);
    void hold(SoundTrigger trigger, double firedAt, double madeAt);
    void checkHeld(SoundTrigger trigger, double firedAt, double madeAt);
    [[nodiscard]] std::optional<double> captured(double streamTime) const;
    // `job(*this, args...)` unless this is being destroyed (whose destructor
    // waits for those under way).
    template <class F>
    auto guarded(F job);
    template <class F>
    void onControl(F job);
    template <class F>
    void onAnalysis(F job);

    const double holdSeconds_;
    const std::function<std::shared_ptr<AudioSource>(bool)> makeSource_;
    const std::shared_ptr<PlaybackMonitoring> playback_;
    const std::function<bool()> micGranted_;
    const std::function<std::optional<std::string>()> device_;
    const ToviCore::Clock& clock_;

    mutable std::mutex lock_;
    HeardCallback onHeard_;
    EarsStateCallback onState_;
    EarsState state_;
    std::set<SoundTrigger> wanted_;
    std::map<SoundTrigger, double> listeningSince_;
    SoundDecider decider_;
    bool listenerOwns_ = false;
    double listenerReleasedAt_ = -1000;
    double lastListenerAudio_ = -1000;
    double lastMacSound_ = -1000;
    std::optional<double> suppressedSince_;
    bool playing_ = false;
    std::optional<double> quietSince_;
    std::shared_ptr<AudioSource> own_;
    std::uint64_t ownSerial_ = 0;
    bool ownEcho_ = false;
    std::optional<std::string> ownDevice_;
    double ownSettleUntil_ = 0;
    std::optional<std::string> ownProblem_;
    std::optional<double> recheckAt_;
    std::uint64_t watchdog_ = 0;  // generation of the running watchdog; 0: none
    std::uint64_t watchdogGenerations_ = 0;
    std::size_t permissionMisses_ = 0;
    std::optional<double> permissionAskAt_;  // while off: when to ask again

    const std::shared_ptr<ToviPlatform::JobGate> gate_ = ToviPlatform::JobGate::make();

    mutable std::mutex problemLock_;
    std::optional<std::string> analysisProblem_;

    // The analysis queue's own.
    std::unique_ptr<SoundClassifier> classifier_;
    std::optional<std::int64_t> classifierSource_;
    double classifierFailedAt_ = -1000;
    double timeBase_ = 0;
    double streamSeconds_ = 0;
    double lastMacAudio_ = -1000;
    std::deque<std::pair<std::shared_ptr<const PCMBuffer>, double>> recent_;
    double recentSeconds_ = 0;
    std::deque<std::pair<double, double>> timeline_;  // (stream end, capture time)

    ToviPlatform::SerialQueue control_{"tovi.voice.sounds.control"};
    ToviPlatform::SerialQueue analysis_{"tovi.voice.sounds"};
    DelayedJobs timers_;  // last: stopped first
};

}  // namespace ToviVoice
