// The audio path: every buffer of the source, converted, measured, kept
// for replay and fed to the recogniser and the endpointer.
#include <algorithm>
#include <cmath>
#include <functional>
#include <sstream>

#include "ToviVoice/Audio/Level.h"
#include "ToviVoice/Listener/VoiceListener.h"
#include "ToviPlatform/Text/AssistantName.h"

namespace ToviVoice {
namespace {

// At most this much converted audio stays in f_.ring. The liveness replay in feedLocked reaches
// back by the same constant, so it asks for no more than the ring is kept to hold.
constexpr double ringLimitSeconds = 1.5;
// Sums of buffer lengths drift by rounding; a ring of exactly 1.5 s is kept whole.
constexpr double ringSlackSeconds = 1e-9;
// Level events are spaced at least 50 ms apart, so small buffers cannot produce more than about 20
// a second.
constexpr std::uint64_t levelEveryNs = 50'000'000;
constexpr std::uint64_t staleTextNs = 2'000'000'000;
constexpr double livenessAfterSeconds = 4;
constexpr double recycleReplaySeconds = 0.3;
// About −50.5 dBFS, just under the point where levelOf reaches 0.
constexpr float quietRMS = 0.003f;
// A recogniser that has heard the audio fed to it up to this long ago
// keeps up (it takes the audio in steps of its own).
constexpr double keepsUpSeconds = 0.5;

// −50 dBFS and below read 0, full scale reads 1.
float levelOf(float rms) {
    // The negated test also catches NaN, which would pass through clamp unchanged, while a zero
    // would give log10 minus infinity.
    if (!(rms > 0)) return 0;
    // An rms of 0.1 is −20 dBFS and reads (−20 + 50) / 50 = 0.6.
    return std::clamp((20.0f * std::log10(rms) + 50.0f) / 50.0f, 0.0f, 1.0f);
}

std::string describe(const PCMFormat& format) {
    std::ostringstream text;
    text << format.sampleRate << " Hz, " << format.channels << (format.channels == 1 ? " channel, " : " channels, ")
         << (format.sampleType == AudioSampleType::int16 ? "16-bit integer" : "32-bit float")
         << (format.interleaved ? ", interleaved" : "");
    return text.str();
}

}  // namespace

// The text is also the key in f_.saidProblems, so the same format has to give the same words for a
// repeat to be recognised.
std::string VoiceListener::cannotConvert(const PCMFormat& format) {
    return ToviPlatform::AssistantName::named("@NAME@ cannot use the microphone's sound format (") + describe(format) +
           ").";
}

// Works in steps so that lock_ is never held across the raw callback, the conversion or the
// emitted events. What the locked steps decide is carried out in locals, and handleEndpoint runs
// last because it takes lock_ itself.
void VoiceListener::handleBuffer(const PCMBuffer& buffer) {
    const std::uint64_t now = uptimeNow();

    // The sound-trigger listener gets every buffer as it came.
    RawAudioCallback raw;
    MicrophoneAudio audio;
    std::shared_ptr<AudioSource> source;
    std::optional<PCMFormat> target;
    std::shared_ptr<PCMConverter> converter;
    {
        std::lock_guard guard(lock_);
        source = source_;
        if (onRawAudio_ && source_) {
            raw = onRawAudio_;
            // While the echo settling time runs, sound counts as the Mac's own even from a
            // cancelling source; after that only playback through a source that does not cancel
            // does.
            audio.macSound = now < f_.echoSettleUntilWall ? true : f_.playing && !source_->cancelsEcho();
            // A number made from the source's address, so buffers from one source carry the same
            // value.
            audio.source = static_cast<std::int64_t>(std::hash<const AudioSource*>{}(source_.get()));
        }
        target = f_.targetFormat;
        // A converter made for an earlier recogniser's format is made again.
        if (converter_ && f_.converterInput == buffer.format() && target && converter_->output() == *target)
            converter = converter_;
    }
    if (raw) raw(buffer, audio);
    if (!target) return;

    std::optional<PCMBuffer> converted;
    {
        // Held through both making and using the converter, so buffers are converted one at a
        // time. It is taken before lock_, so code that already holds lock_ must not wait for it.
        std::lock_guard turn(converting_);
        if (!converter) {
            converter = PCMConverter::make(buffer.format(), *target);
            bool report = false;
            {
                std::lock_guard guard(lock_);
                converter_ = converter;
                f_.converterInput = buffer.format();
                // insert reports true only for a message not yet in the set, so a run of unusable
                // buffers starts one endForFormat rather than one each.
                if (!converter) report = f_.saidProblems.insert(cannotConvert(buffer.format())).second;
            }
            if (!converter) {
                if (report) endForFormat(source, cannotConvert(buffer.format()));
                return;
            }
        }
        converted = converter->convert(buffer, false);
    }
    // An empty result has nothing to measure, and a rate of zero or NaN would spoil the division
    // that gives the length in seconds.
    if (!converted || converted->frameLength() == 0 || !(target->sampleRate > 0)) return;
    const float rms = Level::rms(*converted);
    const double seconds = static_cast<double>(converted->frameLength()) / target->sampleRate;

    std::optional<float> level;
    bool holdReleased = false;
    std::vector<Endpointer::Event> events;
    {
        std::lock_guard guard(lock_);
        f_.lastBufferWall = now;
        if (now >= f_.lastLevelWall + levelEveryNs) {
            f_.lastLevelWall = now;
            level = levelOf(rms);
        }
        if (f_.actual == ListenMode::continuous) {
            if (f_.utteranceHoldUntilWall != 0 && now >= f_.utteranceHoldUntilWall) {
                // The held utterance ran out of time: abandoned.
                f_.utteranceHoldUntilWall = 0;
                holdReleased = true;
                f_.endpointer.reset();
                freshSessionLocked();
            }
            // Tested after an expired hold has been cleared, because deafLocked answers false
            // while a hold stands. The buffer that ends a hold can therefore itself be dropped.
            if (deafLocked(now)) {
                // Time moves on though the sound reaches neither ring, recogniser nor endpointer,
                // so later audio keeps its true distance from what came before.
                f_.fedTime += seconds;
                converted.reset();
            }
        }
        if (converted) feedLocked(std::move(*converted), rms, seconds, now, events);
    }
    if (level) emit(VoiceEvent{VoiceEvent::Level{*level}});
    if (holdReleased) {
        setStateWhen(ListenerState::listening(),
                     [](const ListenerStartState& f) { return f.actual != ListenMode::off && !f.recovering; });
        // matchEcho puts off a source swap while an utterance is held, so the check is made again
        // as soon as the hold goes.
        if (playback_) scheduleEchoCheck(0);
    }
    for (const auto& event : events) handleEndpoint(event, now);
}

// The caller holds lock_. The ring takes every buffer given here, push-to-talk passes audio on
// only while pushing, and continuous mode also runs the endpointer, whose events the caller
// handles after unlocking.
void VoiceListener::feedLocked(PCMBuffer converted, float rms, double seconds, std::uint64_t now,
                               std::vector<Endpointer::Event>& events) {
    f_.ring.push_back({.buffer = converted, .start = f_.fedTime, .duration = seconds, .level = rms});
    f_.ringSeconds += seconds;
    // With buffers of 0.1 s, the sixteenth brings the sum to 1.6 s, so the oldest goes and fifteen
    // remain.
    while (f_.ringSeconds > ringLimitSeconds + ringSlackSeconds && !f_.ring.empty()) {
        f_.ringSeconds -= f_.ring.front().duration;
        f_.ring.erase(f_.ring.begin());
    }
    if (f_.ring.empty()) f_.ringSeconds = 0;

    if (!recognizer_ || !f_.targetFormat || f_.actual == ListenMode::off) return;
    if (f_.actual == ListenMode::pushToTalk) {
        // fedTime advances between pushes too, so ring entries keep distinct start times and can
        // be replayed by time.
        if (f_.pushing) recognizer_->append(converted, f_.fedTime);
        f_.fedTime += seconds;
        return;
    }
    recognizer_->append(converted, f_.fedTime);
    f_.fedTime += seconds;
    // During this time the recogniser still gets the audio; only the endpointing waits.
    if (now < f_.ignoreUntilWall) return;

    const std::string text = transcriptLocked();
    const bool hasText = !text.empty();
    // Behind the audio, the recogniser's silence tells nothing yet.
    const auto heard = recognizer_->heardThrough();
    // With 10.0 s fed, a recogniser that has heard 9.3 s is behind and one at 9.6 s is not. One
    // that reports no position counts as keeping up.
    const bool behind = heard && *heard < f_.fedTime - keepsUpSeconds;
    f_.endpointer.setTextPending(behind);
    events = f_.endpointer.feed(rms, f_.fedTime, hasText, Endpointer::looksUnfinished(text), f_.textVersion);
    const bool idle = f_.endpointer.phase() == Endpointer::Phase::idle;
    if (!idle && !hasText && !behind && f_.everHadText && !f_.livenessUsed &&
        f_.fedTime - f_.endpointer.speechStart() > livenessAfterSeconds) {
        // The recogniser went quiet during speech: a fresh session that hears the last 1.5 s again.
        f_.livenessUsed = true;
        // At 12.0 s fed, the new session hears the ring again from 10.5 s. livenessUsed allows
        // this once until the next SpeechStarted clears it.
        cutLocked(replayLocked(f_.fedTime - ringLimitSeconds));
        return;
    }
    // Events found here are handled only after unlocking, so the session they refer to must not be
    // cut first.
    if (!idle || !events.empty()) return;
    if (!hasText) {
        const bool quiet =
            std::all_of(f_.ring.begin(), f_.ring.end(), [](const RingEntry& entry) { return entry.level < quietRMS; });
        if (f_.recycleAfter > 0 && f_.fedTime - f_.sessionAudioStart > f_.recycleAfter && quiet) {
            // The short replay keeps a word that begins right at the cut from being split between
            // sessions. A recycleAfter of zero or less turns recycling off.
            cutLocked(replayLocked(f_.fedTime - recycleReplaySeconds));
            f_.sessionAudioStart = f_.fedTime;
        }
    } else if (now > f_.lastTextWall + staleTextNs) {
        // Text the endpointer never made an utterance of.
        freshSessionLocked();
    }
}

void VoiceListener::endForFormat(const std::shared_ptr<AudioSource>& source, const std::string& message) {
    if (closing_->isCancelled()) return;
    // Off the source's thread, which tearing down stops.
    jobs_.start(guarded([this, closing = closing_, source, message](VoiceListener&) {
        if (closing->isCancelled()) return;
        SerialTurn turn(control_, closing.get());
        if (!turn || closing->isCancelled()) return;
        bool same;
        {
            std::lock_guard guard(lock_);
            same = source && source_ == source;
            // The source was replaced in the meantime, so the message is forgotten and the same
            // problem can be reported again for a later source.
            if (!same) f_.saidProblems.erase(message);
        }
        if (!same) return;
        tearDown();
        failStart(message);
    }));
}

// Returns whole buffers only, with 1 ms of tolerance for rounding. For a start of 10.5 s, an entry
// at 10.4995 is kept, but one at 10.45 is left out even if it runs past 10.5.
std::vector<TimedBuffer> VoiceListener::replayLocked(double from) const {
    std::vector<TimedBuffer> replay;
    for (const auto& entry : f_.ring)
        if (entry.start >= from - 0.001) replay.push_back({.buffer = entry.buffer, .at = entry.start});
    return replay;
}

}  // namespace ToviVoice
