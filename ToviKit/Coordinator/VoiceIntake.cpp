// The voice intake: the listener's events, and each final transcript
// turned into a request, an answer to the open card or question, or a
// refusal with a short notice saying how to answer.
#include <algorithm>
#include <cmath>

#include "ToviKit/Coordinator/Coordinator.h"
#include "ToviVoice/Transcripts/TranscriptTidy.h"
#include "ToviPlatform/Text/AssistantName.h"

namespace ToviKit {

namespace {

using ToviReflex::ControlIntent;
using Kind = ToviVoice::Earcons::Kind;

constexpr const char* sayYesAgain = "Say yes again, or press Return.";
// These two texts carry the name marker and are filled in once, at static initialisation; the text
// above has no marker and stays a plain constant.
const std::string sayNameYes = ToviPlatform::AssistantName::named("Say '@NAME@, yes', or press Return.");
const std::string sayNameToAnswer = ToviPlatform::AssistantName::named("Say '@NAME@, \u2026' to answer.");

}  // namespace

// The listener's handler captures this set by value, so partialIntake() can work on the listener's
// thread without touching the coordinator's main-thread members.
Coordinator::VoiceBoxes Coordinator::voiceBoxes() const {
    return {
        .utterance = utterance_,
        .engine = engineBox_,
        .router = routerBox_,
        .stopGeneration = stopGeneration_,
        .anySpeechIsForTovi = anySpeechIsForTovi_,
        .line = events_->line(),
        .clock = deps_.clock,
    };
}

void Coordinator::attachVoice() {
    if (const auto& listener = deps_.listener) {
        // The listener keeps the handler, so a strong pointer here would keep the coordinator
        // alive for as long as the listener.
        std::weak_ptr<Coordinator> weak = weak_from_this();
        listener->setOnEvent([weak, boxes = voiceBoxes(), main = main_](const ToviVoice::VoiceEvent& event) {
            if (const auto* partial = std::get_if<ToviVoice::VoiceEvent::Partial>(&event.value)) {
                auto log = partialIntake(boxes, partial->text);
                main->post([weak, text = partial->text, log = std::move(log)]() mutable {
                    if (const auto self = weak.lock(); self && !self->shutDown_)
                        (void)self->partialMain(text, std::move(log));
                });
                return;
            }
            // Events other than partials do no work on the listener's thread; they are copied and
            // handled on the main thread, unless the coordinator is gone or shut down by then.
            main->post([weak, event] {
                if (const auto self = weak.lock(); self && !self->shutDown_) self->voiceEvent(event);
            });
        });
        if (const auto router = routerBox_->get()) listener->setCommandPhrases(router->commandPhrases());
    }
    if (const auto& feed = deps_.vocabularyFeed) {
        // The exchange puts this feed in place and returns the one before. The comparison below
        // keeps a second attach with the same feed from switching that feed off.
        const auto previous = VocabularyFeed::current().modify([&](auto& held) { return std::exchange(held, feed); });
        if (previous && previous != feed) previous->setActive(false);
    }
}

// Main-thread handling of one event. Through attachVoice() a partial never gets here, as it is
// diverted to partialMain(); that branch serves direct callers.
void Coordinator::voiceEvent(const ToviVoice::VoiceEvent& event) {
    using Event = ToviVoice::VoiceEvent;
    if (const auto* state = std::get_if<Event::State>(&event.value)) {
        listenerState(state->state);
    } else if (const auto* level = std::get_if<Event::Level>(&event.value)) {
        // Levels that come too close together are dropped, but a zero passes at any time.
        // Otherwise the meter could stay at the last loud value once the sound ends.
        if (now() - lastLevelAt_ < levelSpacingSeconds && level->level != 0) return;
        lastLevelAt_ = now();
        // A level that is not a number shows as silence.
        model_->micLevel.set(std::isnan(level->level) ? 0.0F : std::clamp(level->level, 0.0F, 1.0F));
    } else if (const auto* partial = std::get_if<Event::Partial>(&event.value)) {
        (void)voicePartial(partial->text);
    } else if (const auto* final = std::get_if<Event::Final>(&event.value)) {
        (void)voiceFinal(final->text, final->info);
    } else if (const auto* error = std::get_if<Event::Error>(&event.value)) {
        showNotice(error->message);
    }
}

void Coordinator::playEarcon(Kind kind) {
    // The tone is never heard as speech. The tones' own bus mutes a little
    // longer each time one plays; the later end holds.
    if (const auto& listener = deps_.listener)
        listener->ignoreMicrophone(ToviVoice::Earcons::duration(kind) + toneMuteSeconds);
    // Played only after the listener was told to ignore the microphone; in the other order the
    // start of the tone could be taken as speech.
    if (deps_.earcon) deps_.earcon(kind);
}

// Estimates when the speech began, on the clock of now(). It tries the measured onset, then the
// start noted for the utterance, then counts back from the final. With now at 100, a duration of 2
// and 500 ms from speech end to final, counting back gives 97.5.
double Coordinator::onset(const UtteranceState& state, const std::optional<ToviVoice::UtteranceInfo>& info) const {
    const double current = now();
    if (!info) return state.startedAt.value_or(current);
    // A measured onset counts only if it is finite, not negative, not in the future and within the
    // window; otherwise the next source is tried.
    if (const auto at = info->speechOnsetUptime;
        at && std::isfinite(*at) && *at >= 0 && *at <= current && current - *at < onsetWindowSeconds)
        return *at;
    if (state.startedAt) return *state.startedAt;
    // Timings that are not numbers leave the onset at now.
    const double back = current - info->duration - info->speechEndToFinalMS / 1000;
    return std::isfinite(back) ? back : current;
}

// Asks whether the talk key covered the moment `at`, not whether it is down now. Speech begun
// slightly before the press counts, by the lead. After the release, the moment must lie within the
// press and the release must be recent, so a final that arrives late still counts as spoken to the
// key.
bool Coordinator::talkKeyHeld(double at) const {
    if (model_->talkHeld() && talkDownAt_ && at >= *talkDownAt_ - talkKeyLeadSeconds) return true;
    if (!talkDownAt_ || !talkUpAt_) return false;
    return *talkDownAt_ - talkKeyLeadSeconds <= at && at <= *talkUpAt_ && now() - *talkUpAt_ <= talkReleaseSeconds;
}

std::optional<ControlIntent> Coordinator::controlIntent(const std::string& text) const {
    const auto routed = routerBox_->get()->route(
        text, ToviReflex::ReflexContext{.taskRunning = true, .awaitingConfirmation = model_->confirm().has_value()});
    if (const auto* control = routed.asControl()) return control->intent;
    return std::nullopt;
}

void Coordinator::handVoice(const std::string& text, bool addressed, std::vector<std::string>& log) {
    const auto outcome = handle(text, Source::voice, addressed, false);
    if (std::holds_alternative<Outcome::Stopped>(outcome.value)) {
        log.emplace_back("stop");
        return;
    }
    log.push_back(outcome.log());
    // Words that were blocked, empty or lacking the wake word get no tone, so the tone means that
    // the words were taken.
    const bool heard = !std::holds_alternative<Outcome::Blocked>(outcome.value) &&
                       !std::holds_alternative<Outcome::IgnoredEmpty>(outcome.value) &&
                       !std::holds_alternative<Outcome::IgnoredNoWakeWord>(outcome.value);
    if (heard && settings_.listenMode != ToviUI::UIListenMode::off && settings_.sounds) playEarcon(Kind::heardYou);
}

// Settles one finished utterance: first its state is taken and reset, then an open card, an open
// question and a plain request are tried in that order. The returned log tells what became of the
// words.
std::vector<std::string> Coordinator::voiceFinal(std::string text,
                                                 const std::optional<ToviVoice::UtteranceInfo>& info) {
    // With a question open the words may be the answer itself, so they are left as heard.
    if (!model_->question()) {
        const std::string locale = deps_.listener ? deps_.listener->settings().locale : std::string("en-US");
        text = ToviVoice::TranscriptTidy::tidy(text, locale);
    }
    if (utteranceTimer_) (void)std::exchange(utteranceTimer_, nullptr)->cancel("final");
    model_->partial.set("");
    if (info) lastSpeechEndToFinalMS_ = info->speechEndToFinalMS;
    // Takes the old state and leaves a fresh one of the next generation in a single step, so a
    // partial on the listener's thread cannot slip between the read and the reset.
    const UtteranceState s =
        utterance_->modify([](UtteranceState& u) { return std::exchange(u, UtteranceState::fresh(u.gen + 1)); });
    // Must come before the returns below, or whoever waits for the push-to-talk final would go on
    // waiting when the words are ignored.
    if (pushToTalkFinal_) std::exchange(pushToTalkFinal_, nullptr)->resolve();
    const bool direct = s.addressed || model_->talkHeld() || pushToTalkActive_ || (info && info->pushToTalk);
    // The utterance was already stopped before its final; acting on the same words again would
    // handle them twice.
    if (s.stopped) return {"ignored: already stopped"};

    const auto router = routerBox_->get();
    const bool cardShown = model_->confirm().has_value();
    const auto routed =
        router->route(text, ToviReflex::ReflexContext{.taskRunning = true, .awaitingConfirmation = cardShown});
    const auto* control = routed.asControl();
    const bool stopRouted = control && control->intent == ControlIntent::stop;
    const double t0 = onset(s, info);
    const bool wake = router->stripWakeWord(text).has_value() || direct ||
                      talkKeyHeld(s.startedAt ? *s.startedAt - cardMarginSeconds : t0);
    const auto intent = controlIntent(text);

    std::vector<std::string> log;
    // Gives the engine back only if this utterance was holding it. Refused words go through here
    // too, so the engine does not stay held for nothing.
    const auto release = [&](bool logged) {
        if (!s.holding) return;
        if (const auto engine = engineBox_->get()) engine->release();
        if (logged) log.emplace_back("release");
    };
    const auto refuse = [&](std::string entry) {
        release(false);
        log.push_back(std::move(entry));
    };

    if (cardShown) {
        // Stop comes first and needs neither the wake word nor the margin.
        if (stopRouted) {
            handVoice(text, wake, log);
        } else if (intent == ControlIntent::confirmYes) {
            // The beginning of the speech counts, not the arrival of the final. A card raised at
            // 50.0 is not confirmed by a yes begun at 49.8, even if its final arrives at 51.0.
            if (t0 < cards_->confirmRaisedAt() + cardMarginSeconds) {
                refuse("ignored: yes too soon after the card appeared");
                if (settings_.sounds) playEarcon(Kind::error);
                showNotice(sayYesAgain);
            } else if (!wake) {
                refuse("ignored: yes without the wake word");
                if (settings_.sounds) playEarcon(Kind::error);
                showNotice(sayNameYes);
            } else {
                cards_->clearCardNotices();
                release(true);
                handVoice(text, true, log);
            }
        } else if (intent) {
            // Controls other than stop and yes need no wake word and no margin; only a yes has to
            // pass both tests.
            release(true);
            handVoice(text, wake, log);
        } else if (!wake) {
            refuse(ToviPlatform::AssistantName::named("ignored: not addressed to @NAME@"));
            // The hint takes three words or more and is given once until the flag is cleared, so
            // short stray sounds do not raise it.
            if (requestWords(text).size() >= 3 && !cards_->cardNoticeShown) {
                cards_->cardNoticeShown = true;
                showNotice(sayNameYes);
            }
        } else {
            release(true);
            handVoice(text, true, log);
        }
        return log;
    }

    // A control phrase is not taken as an answer; it goes on to the request path below.
    if (model_->question() && !intent) {
        const double asked = cards_->askRaisedAt();
        if (t0 < asked + cardMarginSeconds) {
            refuse("ignored: begun before the question was asked");
        } else if (!wake &&
                   (settings_.listenMode == ToviUI::UIListenMode::wakeWord || t0 > asked + bareAnswerSeconds)) {
            refuse(ToviPlatform::AssistantName::named("ignored: not addressed to @NAME@"));
            if (!cards_->cardNoticeShown) {
                cards_->cardNoticeShown = true;
                showNotice(sayNameToAnswer);
            }
        } else {
            release(true);
            // An answer spoken without the wake word counts as no consent.
            cards_->nextAnswerIsBare = !wake;
            handVoice(text, true, log);
            // The mark belongs to the one answer just handed over and must not colour a later one.
            cards_->nextAnswerIsBare = false;
        }
        return log;
    }

    const bool idle = !engineRunning() && !model_->isRunning();
    if (!(stopRouted || intent || wake || idle)) {
        // While a task runs, speech that does not name the assistant is not steering.
        refuse(ToviPlatform::AssistantName::named("ignored: not addressed to @NAME@"));
        return log;
    }
    // A stop leaves the hold in place, so the engine is not let go just before it is stopped.
    if (!stopRouted) release(true);
    cards_->nextAnswerIsBare = false;
    // Passes `direct` and not `wake`: words let in only by the wake word go on with it still in
    // the text and without the addressed flag.
    handVoice(text, direct, log);
    cards_->nextAnswerIsBare = false;
    return log;
}

}  // namespace ToviKit
