/*
 * Turns level readings, one per audio buffer, into events that open, flush, end or discard an
 * utterance. While idle, feed watches for an onset and adapts the noise floor; once an utterance
 * is open, it updates the phase and levels and leaves the choice to decide, which ends in
 * textRule, finish or giveUp. Every path that closes an utterance goes through returnToIdle, while
 * the floor and the clocks outlive it, so buffers must be fed in time order.
 */
#include "ToviVoice/Endpoint/Endpointer.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_set>

#include "ToviPlatform/Text/Text.h"

namespace ToviVoice {
namespace {

// Bounds two queues of different pace: episodeDB_ gains a level per audible buffer (12 s at 10 ms
// each), voicedDB_ one per 50 ms span or longer (at least 60 s).
constexpr std::size_t episodeKept = 1200;
// The voice test: speech rises and falls with its syllables, while a fan,
// a hiss or broadband noise holds its level. Sound voiced for at least
// steadyGiveUpSeconds whose levels' 10th to 90th percentiles lie within
// steadySpreadDB is steady sound, not a voice: given up at once, and never
// an utterance.
constexpr double steadySpreadDB = 6;
constexpr double steadyGiveUpSeconds = 1.5;
constexpr std::size_t steadyLeastLevels = 10;
// Voiced levels are taken over spans of this length, however the audio
// comes: a buffer of a few milliseconds of noise varies as speech does.
constexpr double steadySpanSeconds = 0.05;

enum class Rank { p10, p20, p25, p90 };

// Takes the value at a rank of a sorted copy, without interpolating: of 10 levels, p10 is index 1
// and p90 index 9. The levels must not be empty, which each caller checks first.
template <class Levels>
double percentile(const Levels& levels, Rank rank) {
    std::vector<double> sorted(levels.begin(), levels.end());
    std::sort(sorted.begin(), sorted.end());
    const std::size_t n = sorted.size();
    std::size_t index = 0;
    switch (rank) {
        case Rank::p10:
            index = n / 10;
            break;
        case Rank::p20:
            index = n / 5;
            break;
        case Rank::p25:
            index = n / 4;
            break;
        case Rank::p90:
            index = std::min(9 * n / 10, n - 1);
            break;
    }
    return sorted[index];
}

double clampFloor(double db) { return std::clamp(db, -90.0, -20.0); }

const std::unordered_set<std::string>& unfinishedWords() {
    static const std::unordered_set<std::string> words{
        "and",   "or",    "but",   "to",   "the",   "a",   "an",   "of",     "for",   "with",    "in",
        "on",    "at",    "from",  "into", "onto",  "my",  "your", "then",   "so",    "because", "that",
        "if",    "is",    "are",   "was",  "about", "by",  "as",   "than",   "um",    "uh",      "this",
        "these", "those", "their", "our",  "his",   "her", "its",  "called", "named", "saying"};
    return words;
}

}  // namespace

Endpointer::Endpointer() : Endpointer(Config{}) {}

Endpointer::Endpointer(Config config) : config(config), floorDB_(config.initialFloorDB) {}

double Endpointer::decibels(float rms) {
    if (!std::isfinite(rms) || rms <= 0.000001f) return 20.0 * std::log10(0.000001);
    return 20.0 * std::log10(static_cast<double>(rms));
}

// The order of the tests decides: closing punctuation wins over the word list, so "and?" is
// finished, while "call them and " is trimmed and then caught by its last word.
bool Endpointer::looksUnfinished(std::string_view text) {
    const std::string trimmed = ToviPlatform::Text::trimmed(text);
    if (trimmed.empty()) return false;
    for (std::string_view end : {".", "?", "!"})
        if (trimmed.ends_with(end)) return false;
    for (std::string_view end : {",", ";", ":", "-", "\u2013", "\u2026"})
        if (trimmed.ends_with(end)) return true;
    const auto space = trimmed.find_last_of(' ');
    const std::string last = space == std::string::npos ? trimmed : trimmed.substr(space + 1);
    return unfinishedWords().contains(ToviPlatform::Text::lowercased(last));
}

// speechStart_ and lastVoiced_ keep their values, so both can still be read after the utterance
// has closed. The floor and its idle history stay too.
void Endpointer::returnToIdle() {
    phase_ = Phase::idle;
    onsetStart_.reset();
    quickFlushed_ = endFlushed_ = extended_ = false;
    speechLevelDB_ = -120;
    episodeDB_.clear();
    voicedDB_.clear();
    voicedEnergy_ = voicedSeconds_ = 0;
    lastSteadyCheck_ = 0;
    belowSpeechSince_.reset();
}

void Endpointer::reset() { returnToIdle(); }

void Endpointer::relearn() {
    returnToIdle();
    warm_ = false;
    warmUpDB_.clear();
    warmUpSeconds_ = 0;
    idleDB_.clear();
    idleSeconds_ = 0;
    lastFloorUpdate_.reset();
    floorDB_ = config.initialFloorDB;
}

std::vector<Endpointer::Event> Endpointer::feed(float rms, double at, bool hasText, bool unfinished,
                                                std::optional<std::int64_t> textVersion) {
    std::vector<Event> events;
    const double db = decibels(rms);
    const bool silent = rms == 0.0f || db < config.digitalSilenceDB;
    // The first buffer counts as no time, a clock that steps back as none, and a long gap as at
    // most 0.25 s, so a stall cannot fill the warm-up or the floor's window by itself.
    const double dt = std::clamp(lastTime_ ? at - *lastTime_ : 0.0, 0.0, 0.25);
    lastTime_ = at;

    // Without a version from the caller, only text appearing or vanishing counts as a change, not
    // a rewording.
    const std::int64_t version = textVersion.value_or(hasText ? 1 : 0);
    if (version != lastTextVersion_) {
        lastTextVersion_ = version;
        textChangedAt_ = at;
    }

    if (!warm_) {
        // Digital silence is a floor of its own: speech that follows it is not the room.
        warmUpDB_.push_back(silent ? config.digitalSilenceDB : db);
        warmUpSeconds_ += dt;
        if (warmUpSeconds_ * 1000 < config.warmUpMS || warmUpDB_.empty()) return events;
        // A low percentile lets the quieter fifth of the warm-up set the floor, so brief loud
        // sounds in it count for little. This same buffer then goes on to the idle step.
        floorDB_ = clampFloor(percentile(warmUpDB_, Rank::p20));
        warm_ = true;
        warmUpDB_.clear();
        idleDB_.clear();
        idleSeconds_ = 0;
    }

    if (phase_ == Phase::idle) {
        if (silent) {
            onsetStart_.reset();
            adaptFloor(config.digitalSilenceDB, at, dt);
        } else if (db > std::max(floorDB_ + config.startAboveFloorDB, config.minStartDB)) {
            // The time given is the buffer's end, so the onset is moved back by its length: with
            // 10 ms buffers, a first loud one at 0.57 gives 0.56, and speech starts at 0.63. One
            // quiet buffer before that drops the onset.
            if (!onsetStart_) onsetStart_ = at - std::max(dt, 0.01);
            if ((at - *onsetStart_) * 1000 >= config.minSpeechMS) {
                phase_ = Phase::speech;
                speechStart_ = *onsetStart_;
                lastVoiced_ = at;
                speechLevelDB_ = db;
                onsetStart_.reset();
                quickFlushed_ = endFlushed_ = extended_ = false;
                episodeDB_.clear();
                voicedDB_.clear();
                addVoiced(db, dt);
                events.push_back(SpeechStarted{.at = speechStart_});
            }
        } else {
            onsetStart_.reset();
            adaptFloor(db, at, dt);
        }
        return events;
    }

    // An utterance is open from here on, and adaptFloor is not called, so speech cannot creep into
    // the floor. Silent buffers stay out of episodeDB_ and so do not lower the speech level.
    if (silent) {
        if (phase_ == Phase::speech) phase_ = Phase::trailing;
    } else {
        episodeDB_.push_back(db);
        while (episodeDB_.size() > episodeKept) episodeDB_.pop_front();
        // Going on takes less than resuming: over a floor of -60, speech holds above -54, but once
        // trailing it needs more than -50. Sound hovering between the two therefore does not
        // restart the silence count.
        const double threshold = phase_ == Phase::speech
                                     ? std::max(floorDB_ + config.continueAboveFloorDB, config.minContinueDB)
                                     : std::max(floorDB_ + config.startAboveFloorDB, config.minStartDB);
        if (db > threshold) {
            phase_ = Phase::speech;
            lastVoiced_ = at;
            addVoiced(db, dt);
            // Voice that resumes while the utterance is still short allows another quick flush at
            // the next pause; the end flush is always allowed again.
            if (quickFlushed_ && (at - speechStart_) * 1000 <= config.quickFlushMaxSpeechMS) quickFlushed_ = false;
            endFlushed_ = false;
        } else if (phase_ == Phase::speech) {
            phase_ = Phase::trailing;
        }
    }
    if (!episodeDB_.empty() && (at - lastLevelUpdate_ >= 0.1 || speechLevelDB_ < -119)) {
        lastLevelUpdate_ = at;
        speechLevelDB_ = percentile(episodeDB_, Rank::p90);
    }
    decide(events, silent ? -120.0 : db, at, hasText, unfinished);
    return events;
}

void Endpointer::decide(std::vector<Event>& events, double db, double at, bool hasText, bool unfinished) {
    const double sinceStart = (at - speechStart_) * 1000;
    // An extension, once granted, lasts until the utterance closes: 650 ms of silence becomes 1250
    // ms for later pauses as well.
    const double needed = config.endSilenceMS + (extended_ ? config.unfinishedExtensionMS : 0);
    // The recogniser has not heard this yet: its text may still come.
    const bool waitForText = !hasText && textPending_;
    if (phase_ == Phase::trailing) {
        if ((hasText || waitForText) && sinceStart >= config.maxUtteranceMS) return finish(events, at);
        const double silence = (at - lastVoiced_) * 1000;
        if (waitForText) {
            if (silence >= needed) finish(events, at);
            return;
        }
        // Measures the speech up to its last voiced step, not the pause: voiced from 0.5 to 0.8 is
        // 300 ms, so the flush comes at 0.97.
        if (!quickFlushed_ && silence >= config.quickFlushSilenceMS &&
            (lastVoiced_ - speechStart_) * 1000 <= config.quickFlushMaxSpeechMS) {
            quickFlushed_ = true;
            events.push_back(Flush{.through = at});
        }
        if (!hasText) {
            if (silence < needed) return;
            if (!endFlushed_) {
                endFlushed_ = true;
                events.push_back(Flush{.through = at});
            }
            // Text that arrives during this grace period skips this branch and goes to textRule.
            // Otherwise the discard comes after 650 + 900 = 1550 ms of silence, with the floor
            // left as it was.
            if (silence < needed + config.noTextGraceMS) return;
            events.push_back(Discarded{});
            returnToIdle();
            return;
        }
        return textRule(events, db, at, unfinished, silence >= needed, needed);
    }
    // speech
    if (at - lastSteadyCheck_ >= 0.25) {
        lastSteadyCheck_ = at;
        // Checked before any text rule, so having text does not save a steady sound.
        if (steady()) return giveUp(events, voicedDB_);
    }
    if (hasText) {
        if (sinceStart >= config.maxUtteranceMS) return finish(events, at);
        // The level is still above the continue threshold, so no end silence can be claimed; only
        // stable text with a drop in level can end it here.
        return textRule(events, db, at, unfinished, false, needed);
    }
    if (waitForText) {
        if (sinceStart >= config.maxUtteranceMS) finish(events, at);
        return;
    }
    if (sinceStart < config.noTextGiveUpMS) return;
    giveUp(events, episodeDB_);
}

void Endpointer::giveUp(std::vector<Event>& events, const std::deque<double>& levels) {
    // `levels` refers to a queue that returnToIdle clears, so the floor must be taken first. The
    // idle history goes as well, or its old quiet levels would pull the floor straight back down.
    // A steady -35 over a floor of -60 lifts it to -35, and the same sound then stays below the
    // start threshold of -25.
    if (!levels.empty()) {
        floorDB_ = std::min(-20.0, std::max(floorDB_, percentile(levels, Rank::p10)));
        idleDB_.clear();
        idleSeconds_ = 0;
    }
    returnToIdle();
    events.push_back(Discarded{});
}

void Endpointer::textRule(std::vector<Event>& events, double db, double at, bool unfinished, bool endSilenceReached,
                          double needed) {
    bool complete = false;
    // Lets speech end in a room too loud to reach trailing: with speech at -20, a room at -40 is
    // below -32, and 300 ms of that ends the utterance once the text has stood for 650 + 400 ms.
    // In trailing, the end silence alone decides.
    if (db < speechLevelDB_ - config.textStableBelowSpeechDB) {
        if (!belowSpeechSince_) belowSpeechSince_ = at;
        if (phase_ == Phase::speech)
            complete = (at - textChangedAt_) * 1000 >= needed + config.textStableExtraMS &&
                       (at - *belowSpeechSince_) * 1000 >= config.textStableQuietMS;
        else
            complete = endSilenceReached;
    } else {
        belowSpeechSince_.reset();
        complete = phase_ == Phase::trailing && endSilenceReached;
    }
    if (!complete) return;
    // Unfinished text delays the end only once; when the longer wait has run out, the utterance
    // ends whatever its last word.
    if (unfinished && !extended_) {
        extended_ = true;
        return;
    }
    finish(events, at);
}

void Endpointer::addVoiced(double db, double dt) {
    // Averages power rather than decibels, weighted by time, so buffer size matters little: 2.5 ms
    // buffers alternating between -32 and -38 give spans of about -34, with almost no spread.
    voicedEnergy_ += std::pow(10.0, db / 10) * dt;
    voicedSeconds_ += dt;
    if (voicedSeconds_ < steadySpanSeconds) return;
    voicedDB_.push_back(10 * std::log10(std::max(voicedEnergy_ / voicedSeconds_, 1e-12)));
    while (voicedDB_.size() > episodeKept) voicedDB_.pop_front();
    voicedEnergy_ = voicedSeconds_ = 0;
}

bool Endpointer::steady() const {
    if (voicedDB_.size() < steadyLeastLevels || lastVoiced_ - speechStart_ < steadyGiveUpSeconds) return false;
    return percentile(voicedDB_, Rank::p90) - percentile(voicedDB_, Rank::p10) < steadySpreadDB;
}

void Endpointer::finish(std::vector<Event>& events, double at) {
    // Asked again because decide checks only every 0.25 s and only during speech. It must come
    // before returnToIdle, which empties the levels it reads.
    const bool noVoice = steady();
    const Ended ended{.start = speechStart_, .end = std::min(at, lastVoiced_)};
    returnToIdle();
    if (noVoice)
        events.push_back(Discarded{});
    else
        events.push_back(ended);
}

void Endpointer::adaptFloor(double db, double at, double dt) {
    // A level this far above the floor is taken for sound in the room, not the room itself, and is
    // kept out of the window.
    if (db >= floorDB_ + config.startAboveFloorDB) return;
    idleDB_.emplace_back(dt, db);
    idleSeconds_ += dt;
    while (idleSeconds_ > config.floorWindowSeconds && !idleDB_.empty()) {
        idleSeconds_ -= idleDB_.front().first;
        idleDB_.pop_front();
    }
    if (idleSeconds_ < 1.0 || idleDB_.size() < 10) return;
    if (lastFloorUpdate_ && at - *lastFloorUpdate_ < 0.1) return;
    std::vector<double> levels;
    levels.reserve(idleDB_.size());
    for (const auto& [seconds, level] : idleDB_) levels.push_back(level);
    double target = percentile(levels, Rank::p25);
    // A rise is held to 2 dB per second, about 0.2 dB per 0.1 s update, while a fall takes effect
    // at once. A first update has no earlier time to count from and may rise by only 0.02 dB.
    if (floorDB_ < target)
        target = std::min(target,
                          floorDB_ + std::max(at - lastFloorUpdate_.value_or(at), 0.01) * config.floorRiseDBPerSecond);
    lastFloorUpdate_ = at;
    floorDB_ = clampFloor(target);
}

}  // namespace ToviVoice
