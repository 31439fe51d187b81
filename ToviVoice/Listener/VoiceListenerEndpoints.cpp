// The endpointer's decisions turned into state changes and session cuts,
// and the worker that sends each ended utterance as a final.
#include <algorithm>
#include <cmath>
#include <utility>

#include "ToviVoice/Listener/VoiceListener.h"

namespace ToviVoice {
namespace {

// `now` less `seconds` (0 when negative), never below 0.
std::uint64_t before(std::uint64_t now, double seconds) {
    const double back = std::max(0.0, seconds) * 1e9;
    // A span reaching back past zero would wrap in the unsigned subtraction below. At 10 s of
    // uptime, 0.3 s back gives 9.7 s, and 12 s back gives 0.
    if (!(back < static_cast<double>(now))) return 0;
    return now - static_cast<std::uint64_t>(std::llround(back));
}

double millisecondsBetween(std::uint64_t from, std::uint64_t to) {
    // Times in the wrong order give 0 instead of a wrapped difference.
    return to > from ? static_cast<double>(to - from) / 1e6 : 0.0;
}

}  // namespace

// Takes lock_ itself, so it is called without it. Whatever is not a start, a flush or an end is
// treated as an abandoned utterance by the last block.
void VoiceListener::handleEndpoint(const Endpointer::Event& event, std::uint64_t now) {
    if (std::holds_alternative<Endpointer::SpeechStarted>(event)) {
        {
            std::lock_guard guard(lock_);
            f_.speechStartWall = now;
            f_.firstPartialWall.reset();
            // Turns audio time into uptime: with 12.4 s fed and speech starting at 12.1 s, the
            // onset lies 0.3 s before now.
            f_.speechOnsetWall = before(now, f_.fedTime - f_.endpointer.speechStart());
            f_.livenessUsed = false;
        }
        setStateWhen(ListenerState::hearing(), [](const ListenerStartState& f) { return f.actual != ListenMode::off; });
        return;
    }
    if (std::holds_alternative<Endpointer::Flush>(event)) {
        std::lock_guard guard(lock_);
        if (!recognizer_) return;
        // Replays from a little before the speech began, but for long speech from no more than 1.5
        // s back, which is as far as the ring reaches.
        const double from = std::max(f_.endpointer.speechStart() - pushReplaySeconds, f_.fedTime - 1.5);
        const std::int64_t closed = recognizer_->cut(replayLocked(from));
        const std::int64_t next = recognizer_->currentSession();
        auto& entry = f_.texts[closed];
        // The next session hears the replayed audio again, so the closed one is marked as
        // superseded by it. Indexing the map creates the entry even if that session had no text
        // yet.
        entry.supersededBy = next;
        f_.cachedTranscript.reset();
        return;
    }
    if (const auto* ended = std::get_if<Endpointer::Ended>(&event)) {
        std::optional<EndCommand> command;
        {
            std::lock_guard guard(lock_);
            command = endCommandLocked(*ended, now);
        }
        // The utterance was closed under lock_; sending only queues it, and the waiting for its
        // text happens in run.
        if (command) send(*command);
        releaseHold();
        return;
    }
    {
        std::lock_guard guard(lock_);
        // Cut without replay, so the new session hears nothing of the abandoned sound. The
        // session's age for recycling then counts from here.
        if (recognizer_) cutLocked({});
        f_.sessionAudioStart = f_.fedTime;
    }
    setStateWhen(ListenerState::listening(), [](const ListenerStartState& f) { return f.actual != ListenMode::off; });
    releaseHold();
}

// Clears the hold and, only if there was one, asks for the echo check that matchEcho had been
// putting off.
void VoiceListener::releaseHold() {
    bool held;
    {
        std::lock_guard guard(lock_);
        held = f_.utteranceHoldUntilWall != 0;
        f_.utteranceHoldUntilWall = 0;
    }
    if (held && playback_) scheduleEchoCheck(0);
}

std::optional<VoiceListener::EndCommand> VoiceListener::endCommandLocked(const Endpointer::Ended& ended,
                                                                         std::uint64_t now) {
    if (!recognizer_) return std::nullopt;
    // Read before the cut below, while the transcript still belongs to the ending utterance. True
    // means that no text has come yet and the recogniser is still behind the audio.
    const bool textPending = f_.endpointer.textPending() && transcriptLocked().empty();
    const auto [first, last] = closeUtteranceLocked();
    f_.lastPartial.clear();
    f_.sessionAudioStart = f_.fedTime;
    // lastVoiceWall goes back from the decision by the audio fed since the voice ended: with 20.0
    // s fed and an end at 19.2 s, it is 0.8 s before now. cutAt tells run how far the recogniser
    // must have heard.
    EndCommand command{.first = first,
                       .last = last,
                       .start = ended.start,
                       .end = ended.end,
                       .decidedWall = now,
                       .lastVoiceWall = before(now, f_.fedTime - ended.end),
                       .push = false,
                       .window = f_.endpointer.config.endSilenceMS,
                       .facts = takeFactsLocked(),
                       .cutAt = f_.fedTime,
                       .textPending = textPending};
    return command;
}

// The caller holds lock_ and has checked that recognizer_ is set. An utterance can span several
// sessions: if it began with 4 and the cut closes 6, the result is {4, 6} and the next utterance
// starts at 7. Each closed number stays in pendingEnds until run has read its text.
std::pair<std::int64_t, std::int64_t> VoiceListener::closeUtteranceLocked() {
    const std::int64_t first = f_.utterFirst;
    const std::int64_t last = recognizer_->cut({});
    f_.utterFirst = last + 1;
    f_.cachedTranscript.reset();
    for (auto k = first; k <= last; ++k) f_.pendingEnds.insert(k);
    return {first, last};
}

// Each value is emptied as it is taken, so the next utterance cannot inherit times from this one.
VoiceListener::Facts VoiceListener::takeFactsLocked() {
    return {.speechStartWall = std::exchange(f_.speechStartWall, std::nullopt),
            .onsetWall = std::exchange(f_.speechOnsetWall, std::nullopt),
            .firstPartialWall = std::exchange(f_.firstPartialWall, std::nullopt)};
}

void VoiceListener::send(Command command) {
    std::lock_guard guard(commands_->lock);
    // Once the queue is finished, commands are dropped without notice.
    if (commands_->finished) return;
    commands_->queue.push_back(std::move(command));
    commands_->ready.notify_all();
}

// Waits for the recogniser without holding lock_, so audio goes on being fed meanwhile. Its own
// shared pointer keeps the recogniser alive through the waits even if the listener lets go of it.
void VoiceListener::run(const Command& command) {
    const auto& end = std::get<EndCommand>(command);
    std::shared_ptr<SpeechRecognizing> recognizer;
    {
        std::lock_guard guard(lock_);
        recognizer = recognizer_;
    }
    if (!recognizer) return;
    const auto backToListening = [this] {
        setStateWhen(ListenerState::listening(),
                     [](const ListenerStartState& f) { return f.actual != ListenMode::off && !f.recovering; });
    };
    // Speech may have gone on while this utterance was being finished; its text so far is sent as
    // a partial after the final.
    const auto nextPartial = [this] {
        std::string text;
        {
            std::lock_guard guard(lock_);
            text = transcriptLocked();
        }
        if (!text.empty()) emit(VoiceEvent{VoiceEvent::Partial{text}});
    };
    // An empty range has no session to wait for and gives no final.
    if (end.last < end.first) {
        backToListening();
        nextPartial();
        return;
    }
    // A recogniser behind the audio hears the utterance first.
    static_cast<void>(recognizer->waitHeard(end.cutAt, heardStallLimit));
    // The results of the waits are ignored: a session that does not close in time contributes
    // whatever text it has by then.
    for (auto k = end.first; k <= end.last; ++k)
        static_cast<void>(recognizer->waitClosed(static_cast<int>(k), sessionCloseWait));
    std::string text;
    UtteranceInfo info;
    {
        std::lock_guard guard(lock_);
        std::vector<std::int64_t> sessions;
        for (auto k = end.first; k <= end.last; ++k) sessions.push_back(k);
        // The text is put together before the loop below erases the sessions it comes from.
        text = textLocked(sessions);
        for (auto k = end.first; k <= end.last; ++k) {
            f_.texts.erase(k);
            f_.cachedTranscript.reset();
            f_.pendingEnds.erase(k);
        }
        const auto now = uptimeNow();
        const auto& facts = end.facts;
        // duration is in seconds of audio, the two delays in milliseconds of uptime.
        // speechEndToFinalMS counts from the endpointer's decision, lastVoiceToFinalMS from the
        // last voice, so the latter also includes the silence that led to the decision.
        // firstPartialMS needs both of its times and is never negative.
        info = UtteranceInfo{
            .duration = std::max(0.0, end.end - end.start),
            .speechEndToFinalMS = millisecondsBetween(end.decidedWall, now),
            .firstPartialMS = facts.firstPartialWall && facts.speechStartWall
                                  ? std::optional<double>(std::max(0.0, (static_cast<double>(*facts.firstPartialWall) -
                                                                         static_cast<double>(*facts.speechStartWall)) /
                                                                            1e6))
                                  : std::nullopt,
            .endSilenceMS = end.window,
            .pushToTalk = end.push,
            .lastVoiceToFinalMS = millisecondsBetween(end.lastVoiceWall, now),
            .speechOnsetUptime =
                facts.onsetWall ? std::optional<double>(static_cast<double>(*facts.onsetWall) / 1e9) : std::nullopt};
    }
    // Sound the recogniser found no words in, once it heard it, is let go
    // as the endpointer lets go of sound without text.
    if (!text.empty())
        emit(VoiceEvent{VoiceEvent::Final{text, info}});
    else if (!end.textPending)
        emit(VoiceEvent{VoiceEvent::Unheard{info}});
    // Comes after the final, so a listener of events gets the text before the state returns to
    // listening.
    backToListening();
    nextPartial();
}

}  // namespace ToviVoice
