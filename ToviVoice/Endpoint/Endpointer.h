#pragma once
// When an utterance starts, when the recogniser should flush early, when
// the utterance has ended and when sound that never became text is thrown
// away, from the microphone level and what the recogniser has written so
// far. It learns the room's noise floor as it goes. A plain value: no
// input or output, never blocks; its owner serialises every call.
//
// While the recogniser has yet to hear the audio fed here (it has fallen
// behind), the lack of text says nothing: an utterance without text is
// then neither flushed nor thrown away, and it ends on its end silence
// alone, for the recogniser's final to tell what was said.
//
// Times are seconds on the caller's audio clock; fields ending in MS are
// milliseconds; levels are dB relative to full scale.
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace ToviVoice {

class Endpointer {
public:
    struct Config {
        double endSilenceMS = 650;
        double unfinishedExtensionMS = 600;
        double startAboveFloorDB = 10;
        double continueAboveFloorDB = 6;
        double minStartDB = -55;
        double minContinueDB = -62;
        double minSpeechMS = 70;
        double warmUpMS = 300;
        double quickFlushSilenceMS = 170;
        double quickFlushMaxSpeechMS = 700;
        double noTextGraceMS = 900;
        double noTextGiveUpMS = 8000;
        double textStableExtraMS = 400;
        double textStableQuietMS = 300;
        double textStableBelowSpeechDB = 12;
        double maxUtteranceMS = 45000;
        double initialFloorDB = -70;
        double floorRiseDBPerSecond = 2;
        double digitalSilenceDB = -85;
        double floorWindowSeconds = 4;
        bool operator==(const Config&) const = default;
    };

    enum class Phase { idle, speech, trailing };

    struct SpeechStarted {
        double at = 0;
        bool operator==(const SpeechStarted&) const = default;
    };
    struct Flush {
        double through = 0;
        bool operator==(const Flush&) const = default;
    };
    struct Ended {
        double start = 0;
        double end = 0;
        bool operator==(const Ended&) const = default;
    };
    struct Discarded {
        bool operator==(const Discarded&) const = default;
    };
    using Event = std::variant<SpeechStarted, Flush, Ended, Discarded>;

    Endpointer();
    explicit Endpointer(Config config);

    // 20 · log10(max(rms, 1e-6)); a level that is not a number counts as the lowest.
    [[nodiscard]] static double decibels(float rms);
    // Whether a transcript stops where more is bound to follow.
    [[nodiscard]] static bool looksUnfinished(std::string_view text);

    // One step for one buffer; the events of this step, in the order they arose.
    [[nodiscard]] std::vector<Event> feed(float rms, double at, bool hasText, bool unfinished,
                                          std::optional<std::int64_t> textVersion = std::nullopt);
    // Whether the recogniser has yet to hear the audio fed from now on;
    // it stays until told otherwise.
    void setTextPending(bool pending) { textPending_ = pending; }
    [[nodiscard]] bool textPending() const { return textPending_; }
    // Back to idle, keeping what was learnt.
    void reset();
    // Back to idle, and forgets the floor and the warm-up.
    void relearn();

    Config config;
    [[nodiscard]] Phase phase() const { return phase_; }
    [[nodiscard]] double floorDB() const { return floorDB_; }
    [[nodiscard]] double speechStart() const { return speechStart_; }
    [[nodiscard]] double lastVoiced() const { return lastVoiced_; }
    [[nodiscard]] bool isWarm() const { return warm_; }

private:
    void returnToIdle();
    void adaptFloor(double db, double at, double dt);
    void decide(std::vector<Event>& events, double db, double at, bool hasText, bool unfinished);
    void textRule(std::vector<Event>& events, double db, double at, bool unfinished, bool endSilenceReached,
                  double needed);
    // The utterance's end; discarded when its sound held steady.
    void finish(std::vector<Event>& events, double at);
    // Drops the episode, the floor raised to the 10th percentile of `levels`.
    void giveUp(std::vector<Event>& events, const std::deque<double>& levels);
    void addVoiced(double db, double dt);
    // Whether the open utterance's voiced levels hold steady (no voice).
    [[nodiscard]] bool steady() const;

    Phase phase_ = Phase::idle;
    double floorDB_;
    double speechStart_ = 0;
    double lastVoiced_ = 0;
    std::optional<double> lastTime_;
    std::optional<double> onsetStart_;
    bool quickFlushed_ = false;
    bool endFlushed_ = false;
    bool extended_ = false;
    bool warm_ = false;
    bool textPending_ = false;
    std::vector<double> warmUpDB_;
    double warmUpSeconds_ = 0;
    double speechLevelDB_ = -120;
    std::int64_t lastTextVersion_ = 0;
    double textChangedAt_ = 0;
    std::deque<double> episodeDB_;
    std::deque<double> voicedDB_;  // the open utterance's voiced levels by 50 ms, newest 1200
    double voicedEnergy_ = 0;      // of the span being summed
    double voicedSeconds_ = 0;
    double lastSteadyCheck_ = 0;
    std::optional<double> belowSpeechSince_;
    std::deque<std::pair<double, double>> idleDB_;  // (seconds, level)
    double idleSeconds_ = 0;
    std::optional<double> lastFloorUpdate_;
    double lastLevelUpdate_ = -1;
};

}  // namespace ToviVoice
