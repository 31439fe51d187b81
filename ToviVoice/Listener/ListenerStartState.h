#pragma once
// The speech listener's stored state as a new listener holds it, before
// its constructor sets its settings, source factory, playback monitor and
// command stream. The listener itself (recognisers, the command stream,
// the watchdog) is built on top of this state later.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ToviVoice/Audio/PCMBuffer.h"
#include "ToviVoice/Endpoint/Endpointer.h"
#include "ToviVoice/Listener/ListenerVocabulary.h"
#include "ToviVoice/Listener/VoiceSettings.h"

namespace ToviVoice {

// One stretch of recent audio kept for replay.
struct RingEntry {
    PCMBuffer buffer;
    double start = 0;
    double duration = 0;
    float level = 0;
};

// What one recognition session has said: its finals in arrival order, the
// one volatile text still changing, and the session that replaced it after
// a flush.
struct SessionText {
    struct Volatile {
        std::string text;
        double start = 0;
        double end = 0;
        bool operator==(const Volatile&) const = default;
    };
    std::vector<std::string> finals;
    std::optional<Volatile> volatileText;
    std::optional<std::int64_t> supersededBy;
    bool operator==(const SessionText&) const = default;
};

struct ListenerStartState {
    static constexpr std::int64_t startEndSilenceMS = 650;

    // Settings at 650 ms of end silence, the locale, no voice processing,
    // the default input; the endpointer told the same end silence.
    explicit ListenerStartState(std::string locale);

    VoiceSettings settings;
    std::vector<std::string> vocabulary;
    std::vector<std::string> commandPhrases;
    ListenMode desired = ListenMode::off;
    ListenMode actual = ListenMode::off;
    ListenerState state = ListenerState::off();
    double recycleAfter = 1800;
    std::optional<std::string> recognizerLocale;
    std::optional<PCMFormat> targetFormat;
    std::optional<PCMFormat> converterInput;
    Endpointer endpointer;
    double fedTime = 0;
    double sessionAudioStart = 0;
    std::vector<RingEntry> ring;
    double ringSeconds = 0;
    bool pushing = false;
    double pushStart = 0;
    std::map<std::int64_t, SessionText> texts;
    std::int64_t utterFirst = 1;
    std::int64_t textVersion = 0;
    std::string lastPartial;
    std::uint64_t lastTextWall = 0;
    std::optional<std::uint64_t> speechStartWall;
    std::optional<std::uint64_t> speechOnsetWall;
    std::optional<std::uint64_t> firstPartialWall;
    bool everHadText = false;
    bool livenessUsed = false;
    std::uint64_t lastLevelWall = 0;
    std::uint64_t lastBufferWall = 0;
    std::uint64_t ignoreUntilWall = 0;
    bool playing = false;
    std::uint64_t playedUntilWall = 0;
    bool sourceEcho = false;
    std::uint64_t echoSettleUntilWall = 0;
    std::uint64_t utteranceHoldUntilWall = 0;
    std::set<std::string> saidProblems;
    double echoLingerSeconds = 30;
    double echoSettleSeconds = 1.25;
    bool recovering = false;
    std::set<std::int64_t> pendingEnds;
    std::optional<std::string> cachedTranscript;
};

}  // namespace ToviVoice
