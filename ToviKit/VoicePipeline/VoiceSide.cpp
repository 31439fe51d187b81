// The voice side: the listener's events, and each final transcript turned
// into a request, an answer to the open card or question, or a refusal
// with a short notice saying how to answer.
#include "ToviKit/VoicePipeline/VoiceSide.h"

#include <algorithm>
#include <cmath>

#include "ToviKit/Settings/SettingsMapping.h"
#include "ToviPlatform/Text/AssistantName.h"
#include "ToviPlatform/Text/Words.h"

namespace ToviKit {

namespace {

namespace Text = ToviPlatform::Text;
using ToviReflex::ControlIntent;
using Kind = ToviVoice::Earcons::Kind;

constexpr const char* sayYesAgain = "Say yes again, or press Return.";
// Built once during static initialisation, so named() has to work before main runs, and the text
// it gives is kept for the whole run.
const std::string sayNameYes = ToviPlatform::AssistantName::named("Say '@NAME@, yes', or press Return.");
const std::string sayNameToAnswer = ToviPlatform::AssistantName::named("Say '@NAME@, \u2026' to answer.");

}  // namespace

std::vector<std::string> requestWords(std::string_view text) {
    return Text::splitWords(text, {.lowercase = true,
                                   .characters = Text::WordCharacters::lettersAndNumbers,
                                   .apostrophes = Text::Apostrophes::keep,
                                   .apostropheForms = Text::ApostropheForms::straight});
}

// The constructor is private, so make_shared cannot reach it. The side must be owned by a
// shared_ptr, since attach() and installActions() take weak references to it.
std::shared_ptr<VoiceSide> VoiceSide::make(Parts parts) {
    return std::shared_ptr<VoiceSide>(new VoiceSide(std::move(parts)));
}

// The body reads parts_ and not the parameter, which has been moved from. weak_from_this() is
// still empty here, so the callbacks for the control hold a plain this, and hooking up the
// listener waits for attach().
VoiceSide::VoiceSide(Parts parts) : parts_(std::move(parts)) {
    // The control is the side's own and goes with it: what it is handed may read it.
    listen_ = ListenControl::make({
        .model = parts_.model,
        .main = parts_.main,
        .listener = parts_.listener,
        .vocabularyFeed = parts_.vocabularyFeed,
        .engine = parts_.engine,
        .clock = parts_.clock,
        .settings = parts_.settings,
        .update = parts_.update,
        .permissions = parts_.permissions,
        .stopReading = parts_.stopReading,
        .notice = parts_.notice,
        .makeWork = [this] { return voiceWork(); },
        .tone = [this](Kind kind) { playEarcon(kind); },
        .lostFinal = [this] { lostFinal(); },
    });
}

// Created on the first call, by the side or its control, and shared by both. shutdown() closes it
// only if it was ever made.
const std::shared_ptr<MonitorWork>& VoiceSide::voiceWork() {
    if (!voiceWork_) voiceWork_ = parts_.makeWork();
    return voiceWork_;
}

// Copies of the shared pointers and callbacks, so the listener's thread can use them without
// touching the side or keeping it alive. Needs listen_ to exist already.
VoiceSide::Boxes VoiceSide::boxes() const {
    return {
        .utterance = utterance_,
        .engine = parts_.engine,
        .router = parts_.router,
        .stopGeneration = parts_.stopGeneration,
        .anySpeechIsForTovi = listen_->anySpeechIsForTovi(),
        .stopAsked = parts_.stopAsked,
        .clock = parts_.clock,
    };
}

void VoiceSide::attach() {
    if (const auto& listener = parts_.listener) {
        std::weak_ptr<VoiceSide> weak = weak_from_this();
        // Runs on the listener's thread. A partial goes through partialIntake right here, so a
        // spoken stop or hold does not wait for a busy main thread; only the rest is posted. The
        // weak pointer is locked only inside the posted work, so the side is never used or
        // released from this thread.
        listener->setOnEvent([weak, boxes = boxes(), main = parts_.main](const ToviVoice::VoiceEvent& event) {
            if (const auto* partial = std::get_if<ToviVoice::VoiceEvent::Partial>(&event.value)) {
                auto log = partialIntake(boxes, partial->text, partial->tidied);
                // Posts to partialMain and not hearPartial, which would run the intake a second
                // time. The words are copied, as the event is only borrowed for the length of the
                // callback.
                main->post([weak, text = partial->text, log = std::move(log)]() mutable {
                    // open_ is read on the main thread, where shutdown() clears it, so work posted
                    // before a shutdown but run after it does nothing.
                    if (const auto self = weak.lock(); self && self->open_)
                        (void)self->partialMain(text, std::move(log));
                });
                return;
            }
            main->post([weak, event] {
                if (const auto self = weak.lock(); self && self->open_) self->hearEvent(event);
            });
        });
        // Gives the listener the phrases of a router that is already in the box; one that comes
        // later needs its own routerChanged() call.
        routerChanged();
    }
    if (const auto& feed = parts_.vocabularyFeed) {
        // The swap is made under the box's lock, the old feed is switched off after it is let go,
        // so setActive() never runs inside that lock. If the box already held this same feed it
        // must stay as it is, hence the comparison.
        const auto previous = VocabularyFeed::current().modify([&](auto& held) { return std::exchange(held, feed); });
        if (previous && previous != feed) previous->setActive(false);
    }
}

void VoiceSide::installActions(ToviUI::AppActions& actions) {
    std::weak_ptr<VoiceSide> weak = weak_from_this();
    // `act` on the side while it lives and is open.
    const auto bound = [weak](auto act) {
        // The locked pointer keeps the side alive until act returns. Once the side is gone or shut
        // down, the action quietly does nothing.
        return [weak, act](auto&&... arguments) {
            if (const auto self = weak.lock(); self && self->open_) act(*self, arguments...);
        };
    };
    actions.setListenMode =
        bound([](VoiceSide& side, ToviUI::UIListenMode mode) { side.listen_->setListenMode(mode); });
    actions.talkDown = bound([](VoiceSide& side) { side.listen_->talkDown(); });
    actions.talkUp = bound([](VoiceSide& side) { side.listen_->talkUp(); });
}

// The order matters: the listener's callback goes first so no new events come in, then the feed,
// the timer and the control, and last the work, because the control shares it. open_ makes a
// second call return at once.
void VoiceSide::shutdown() {
    if (!std::exchange(open_, false)) return;
    if (parts_.listener) parts_.listener->setOnEvent(nullptr);
    if (const auto& feed = parts_.vocabularyFeed) {
        // Empties the box only while it still holds this side's feed; one put there since by
        // another side stays in use. The feed leaves the box before it is closed, so nobody picks
        // up a closed one.
        VocabularyFeed::current().modify([&](auto& held) {
            if (held == feed) held.reset();
        });
        feed->close();
    }
    if (utteranceTimer_) (void)utteranceTimer_->cancel("quitting");
    listen_->shutdown();
    if (voiceWork_) voiceWork_->close();
}

void VoiceSide::applySettings(const ToviSettings& settings) {
    if (const auto& listener = parts_.listener)
        listener->setSettings(SettingsMapping::voice(settings, listener->settings()));
}

void VoiceSide::routerChanged() {
    if (const auto router = parts_.router->get(); router && parts_.listener)
        parts_.listener->setCommandPhrases(router->commandPhrases());
}

void VoiceSide::releaseHold() {
    utterance_->modify([](UtteranceState& u) { u.holding = false; });
}

bool VoiceSide::engineRunning() const {
    const auto engine = parts_.engine->get();
    return engine && engine->isRunning();
}

void VoiceSide::hearEvent(const ToviVoice::VoiceEvent& event) {
    using Event = ToviVoice::VoiceEvent;
    const auto& model = parts_.model;
    if (const auto* state = std::get_if<Event::State>(&event.value)) {
        listen_->listenerState(state->state);
    } else if (const auto* level = std::get_if<Event::Level>(&event.value)) {
        // Levels closer than 0.05 s to the last one shown are dropped: of levels at 10.00, 10.03
        // and 10.06 the middle one is lost. A level of exactly 0 passes at once, so the meter does
        // not hang above silence when speech ends.
        if (now() - lastLevelAt_ < levelSpacingSeconds && level->level != 0) return;
        lastLevelAt_ = now();
        // A level that is not a number shows as silence.
        model->micLevel.set(std::isnan(level->level) ? 0.0F : std::clamp(level->level, 0.0F, 1.0F));
    } else if (const auto* partial = std::get_if<Event::Partial>(&event.value)) {
        (void)hearPartial(partial->text, partial->tidied);
    } else if (const auto* final = std::get_if<Event::Final>(&event.value)) {
        (void)hearFinal(final->text, final->info, final->tidied);
    } else if (const auto* error = std::get_if<Event::Error>(&event.value)) {
        parts_.notice(error->message);
    } else if (std::holds_alternative<Event::Unheard>(event.value)) {
        hearUnheard();
    }
}

void VoiceSide::playEarcon(Kind kind) {
    // The tone is never heard as speech. The tones' own bus mutes a little
    // longer each time one plays; the later end holds.
    if (const auto& listener = parts_.listener)
        listener->ignoreMicrophone(ToviVoice::Earcons::duration(kind) + toneMuteSeconds);
    if (parts_.earcon) parts_.earcon(kind);
}

// Takes the first usable source: the measured onset, if it is finite, not negative, not in the
// future and under 120 s old; then the start kept with the utterance; then a time counted back
// from now. Without info only the kept start or now is left. The result is compared with the times
// a card or question was raised.
double VoiceSide::onset(const UtteranceState& state, const std::optional<ToviVoice::UtteranceInfo>& info) const {
    const double current = now();
    if (!info) return state.startedAt.value_or(current);
    if (const auto at = info->speechOnsetUptime;
        at && std::isfinite(*at) && *at >= 0 && *at <= current && current - *at < onsetWindowSeconds)
        return *at;
    if (state.startedAt) return *state.startedAt;
    // Timings that are not numbers leave the onset at now.
    const double back = current - info->duration - info->speechEndToFinalMS / 1000;
    // With now at 100, a duration of 2 s and 500 ms from the end of speech to the final, back is
    // 97.5.
    return std::isfinite(back) ? back : current;
}

// Routes as if a task were running, whatever the engine does, so control words are judged the same
// way when idle. A router must be in the box by then. None means the text is not a control phrase.
std::optional<ControlIntent> VoiceSide::controlIntent(const std::string& text) const {
    const auto routed = parts_.router->get()->route(
        text,
        ToviReflex::ReflexContext{.taskRunning = true, .awaitingConfirmation = parts_.model->confirm().has_value()});
    if (const auto* control = routed.asControl()) return control->intent;
    return std::nullopt;
}

// The log entry is added whether or not the words were taken up; the tone needs them taken up, the
// sounds on and a listen mode other than off.
void VoiceSide::handVoice(const std::string& text, bool addressed, std::vector<std::string>& log) {
    auto handed = parts_.submit(text, addressed);
    log.push_back(std::move(handed.log));
    if (handed.heard && settings().listenMode != ToviUI::UIListenMode::off && settings().sounds)
        playEarcon(Kind::heardYou);
}

std::vector<std::string> VoiceSide::hearFinal(std::string text, const std::optional<ToviVoice::UtteranceInfo>& info,
                                              const std::optional<std::string>& tidied) {
    const auto& model = parts_.model;
    // An answer to a question is taken as it was said.
    if (tidied && !model->question()) text = *tidied;
    // The timer stands in for a final that never comes. This one has come, so the timer must not
    // end the utterance a second time.
    if (utteranceTimer_) (void)std::exchange(utteranceTimer_, nullptr)->cancel("final");
    model->partial.set("");
    if (info) lastSpeechEndToFinalMS_ = info->speechEndToFinalMS;
    // Snapshot and reset happen under one lock, so a partial arriving meanwhile on the listener's
    // thread belongs to the next utterance. Everything below judges s; after generation 4 the
    // shared state is already at 5.
    const UtteranceState s =
        utterance_->modify([](UtteranceState& u) { return std::exchange(u, UtteranceState::fresh(u.gen + 1)); });
    listen_->finalArrived();
    const bool direct = s.addressed || model->talkHeld() || listen_->pushToTalkActive() || (info && info->pushToTalk);
    // The partial intake has already carried this utterance's stop out; handing the final on would
    // do it twice.
    if (s.stopped) return {"ignored: already stopped"};

    const auto router = parts_.router->get();
    const bool cardShown = model->confirm().has_value();
    const auto routed =
        router->route(text, ToviReflex::ReflexContext{.taskRunning = true, .awaitingConfirmation = cardShown});
    const auto* control = routed.asControl();
    const bool stopRouted = control && control->intent == ControlIntent::stop;
    const double t0 = onset(s, info);
    // Wider than direct, as the wake word counts too. The talk key is looked up 0.3 s before the
    // utterance's kept start (50 gives 49.7), or at the onset if no start was kept.
    const bool wake = router->stripWakeWord(text).has_value() || direct ||
                      listen_->talkKeyHeld(s.startedAt ? *s.startedAt - cardMarginSeconds : t0);
    const auto intent = controlIntent(text);
    const bool sounds = settings().sounds;

    std::vector<std::string> log;
    // Lets the engine go on only if this very utterance held it, which s still tells although the
    // shared state has been reset.
    const auto release = [&](bool logged) {
        if (!s.holding) return;
        if (const auto engine = parts_.engine->get()) engine->release();
        if (logged) log.emplace_back("release");
    };
    // A refused sentence must not leave the task held, so the hold is let go before the reason is
    // logged.
    const auto refuse = [&](std::string entry) {
        release(false);
        log.push_back(std::move(entry));
    };

    if (cardShown) {
        // A stop needs no wake word, even with a card open, and is handed on without a release, so
        // a held task does not run on just before it is stopped.
        if (stopRouted) {
            handVoice(text, wake, log);
        } else if (intent == ControlIntent::confirmYes) {
            // Measured from when the yes began, not when its final came. With a card raised at
            // 20.0, a yes begun at 20.2 is refused even if its final arrives at 21, since it may
            // have been meant for something else; one begun at 20.4 counts.
            if (t0 < parts_.confirmRaisedAt() + cardMarginSeconds) {
                refuse("ignored: yes too soon after the card appeared");
                if (sounds) playEarcon(Kind::error);
                parts_.notice(sayYesAgain);
            } else if (!wake) {
                refuse("ignored: yes without the wake word");
                if (sounds) playEarcon(Kind::error);
                parts_.notice(sayNameYes);
            } else {
                parts_.clearCardNotices();
                release(true);
                handVoice(text, true, log);
            }
        } else if (intent) {
            // Control phrases other than stop and yes go through without the wake word; only
            // consent needs it.
            release(true);
            handVoice(text, wake, log);
        } else if (!wake) {
            refuse(ToviPlatform::AssistantName::named("ignored: not addressed to @NAME@"));
            // The word count is checked first because asking firstHint() uses the hint up. A scrap
            // of two words leaves it for a later sentence of three or more.
            if (requestWords(text).size() >= 3 && parts_.firstHint()) parts_.notice(sayNameYes);
        } else {
            release(true);
            handVoice(text, true, log);
        }
        return log;
    }

    if (model->question() && !intent) {
        // For a question raised at 50, an answer begun at 50.2 is refused. One without the wake
        // word is taken at 57, unless the mode is wakeWord, and refused at 59, past the 8 s. With
        // the wake word there is no upper limit. Control phrases skip this branch.
        const double asked = parts_.askRaisedAt();
        if (t0 < asked + cardMarginSeconds) {
            refuse("ignored: begun before the question was asked");
        } else if (!wake &&
                   (settings().listenMode == ToviUI::UIListenMode::wakeWord || t0 > asked + bareAnswerSeconds)) {
            refuse(ToviPlatform::AssistantName::named("ignored: not addressed to @NAME@"));
            if (parts_.firstHint()) parts_.notice(sayNameToAnswer);
        } else {
            release(true);
            // An answer spoken without the wake word counts as no consent.
            parts_.bareAnswer(!wake);
            handVoice(text, true, log);
            // Set only around the one submit, so that the next request is not taken for a bare
            // answer.
            parts_.bareAnswer(false);
        }
        return log;
    }

    // With neither the engine nor the model running, any final may be a new request, so the wake
    // word is not asked for.
    const bool idle = !engineRunning() && !model->isRunning();
    if (!(stopRouted || intent || wake || idle)) {
        // While a task runs, speech that does not name the assistant is not steering.
        refuse(ToviPlatform::AssistantName::named("ignored: not addressed to @NAME@"));
        return log;
    }
    if (!stopRouted) release(true);
    parts_.bareAnswer(false);
    // Passes direct and not wake: a wake word by itself does not mark the request as addressed
    // here, but it is still in the text that submit receives.
    handVoice(text, direct, log);
    parts_.bareAnswer(false);
    return log;
}

}  // namespace ToviKit
