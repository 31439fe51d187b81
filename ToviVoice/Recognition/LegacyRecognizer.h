#pragma once
// The recogniser on the desktop's speech recognition service, on the
// device only: one request per utterance. cut() ends the current
// request's audio and opens the next, which hears the replayed audio
// first; opening is immediate, so no spare is kept. A request the service
// ends by itself (a final result) while it is current is replaced at once
// by the next. A request the service ends with an error is closed, and
// when it was the current one recognition stops there and onFailure is
// told the service's sentence (no new request: the owner decides what
// follows). Segment times are the caller's capture times.
//
// From a service that tells how much of each request it has heard, the
// audio it has not yet heard is kept: a request it ends by itself while
// audio is still queued for it (its engine behind) hands that audio on to
// its successor first, so nothing said after the end it found is lost,
// and heardThrough() follows what it has heard.
//
// Made through make() (shared ownership: the service's callbacks reach
// it weakly). Waits are measured on the clock and sleeper given, which
// must outlive it.
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ToviCore/Runtime/Clock.h"
#include "ToviCore/Runtime/OneShot.h"
#include "ToviPlatform/Desktop/SpeechRecognition.h"
#include "ToviVoice/Recognition/SpeechRecognizing.h"
#include "ToviPlatform/Text/AssistantName.h"

namespace ToviVoice {

class LegacyRecognizer : public SpeechRecognizing, public std::enable_shared_from_this<LegacyRecognizer> {
public:
    static constexpr const char* engineName = "SFSpeechRecognizer";
    static inline const std::string turnedOff =
        ToviPlatform::AssistantName::named("Speech Recognition is turned off for @NAME@ in System Settings.");
    // The most contextual words a request takes.
    static constexpr std::size_t vocabularyLimit = 100;
    // How long prepareModel waits for the person's answer to the permission prompt.
    static constexpr double authorizationWaitSeconds = 300;

    [[nodiscard]] static std::shared_ptr<LegacyRecognizer> make(std::string localeIdentifier,
                                                                const ToviCore::Clock& clock,
                                                                ToviCore::Sleeper& sleeper);
    ~LegacyRecognizer() override;
    LegacyRecognizer(const LegacyRecognizer&) = delete;
    LegacyRecognizer& operator=(const LegacyRecognizer&) = delete;

    // "On-device speech is not available for " + the locale + ".".
    [[nodiscard]] static std::string notAvailable(const std::string& localeIdentifier);

    [[nodiscard]] std::string name() const override { return engineName; }
    void setOnSegment(SegmentCallback callback) override;
    void setOnFailure(FailureCallback callback) override;
    void prepareModel(const std::function<void(double)>& progress,
                      const ToviCore::CancelToken* token = nullptr) override;
    [[nodiscard]] PCMFormat start(const ToviCore::CancelToken* token = nullptr) override;
    [[nodiscard]] int currentSession() const override;
    void append(const PCMBuffer& buffer, double at) override;
    int cut(const std::vector<TimedBuffer>& replay) override;
    [[nodiscard]] bool waitClosed(int session, double timeoutSeconds) override;
    void stop() override;
    [[nodiscard]] std::optional<double> heardThrough() const override;
    [[nodiscard]] bool waitHeard(double at, double stallSeconds) override;
    void setVocabulary(std::vector<std::string> words) override;
    void setCommandPhrases(std::vector<std::string> phrases) override;

    // The format start() returns: 16-bit integers, 16 kHz, one channel, interleaved.
    [[nodiscard]] static PCMFormat format();

private:
    // Samples given to a request that its service has not said it heard:
    // from its frame `first` on, captured at `at`.
    struct Queued {
        std::size_t first = 0;
        double at = 0;
        std::vector<std::int16_t> samples;
    };
    struct Live {
        std::shared_ptr<ToviPlatform::SpeechTask> task;
        std::optional<double> start;
        double lastAppend = 0;
        bool closing = false;
        bool closed = false;
        std::vector<std::shared_ptr<ToviCore::OneShot<bool>>> waiters;
        std::size_t given = 0;  // frames appended to the task
        std::size_t heard = 0;  // of them, heard
        std::deque<Queued> unheard;
    };
    using Waiters = std::vector<std::shared_ptr<ToviCore::OneShot<bool>>>;

    LegacyRecognizer(std::string localeIdentifier, const ToviCore::Clock& clock, ToviCore::Sleeper& sleeper);
    // The new request's id; none without a recogniser.
    std::optional<int> openRequest();
    void appendTo(const std::shared_ptr<Live>& live, const PCMBuffer& buffer, double at);
    // To the current request (feed_ held).
    void appendCurrent(const PCMBuffer& buffer, double at);
    void heard(const std::shared_ptr<Live>& live, int id, const ToviPlatform::SpeechResult& result);
    void failed(const std::shared_ptr<Live>& live, int id, const std::string& why);
    void heardUpTo(const std::shared_ptr<Live>& live, std::size_t frames);
    // Marks it closed (lock held) and hands back its waiters.
    Waiters closeLocked(Live& live);
    // Nothing more of it will be heard (lock held): its audio counts as
    // done; hands back the waits on what was heard.
    Waiters letGoLocked(Live& live);
    [[nodiscard]] std::optional<double> heardThroughLocked() const;
    // Its audio from the first sample it has not heard (lock held).
    static std::vector<TimedBuffer> unheardOf(const Live& live);

    const std::string locale_;
    const ToviCore::Clock& clock_;
    ToviCore::Sleeper& sleeper_;
    // The order of audio into requests: appends, cuts and the audio a
    // request that ended by itself hands on. Taken before lock_.
    std::mutex feed_;
    mutable std::mutex lock_;
    SegmentCallback onSegment_;
    FailureCallback onFailure_;
    std::shared_ptr<ToviPlatform::SpeechRecognizer> recognizer_;
    std::map<int, std::shared_ptr<Live>> live_;
    std::optional<int> current_;
    int nextID_ = 1;
    std::vector<std::string> vocabulary_;
    std::vector<std::string> commandPhrases_;
    bool tellsHeard_ = false;
    bool givenSinceStart_ = false;
    double givenThrough_ = 0;  // the end of the latest audio given since start()
    Waiters heardWaiters_;     // told of every change in what was heard
};

}  // namespace ToviVoice
