// Listen modes, push-to-talk and the listener's health: the chosen mode
// brought to the listener one change at a time, the talk key's capture on
// top of any mode, the listener's state in the window, and retries with
// growing waits after a failure.
#include <cmath>

#include "ToviKit/Coordinator/Coordinator.h"
#include "ToviKit/ReadingAloud/ReplyReading.h"
#include "ToviPlatform/Text/Text.h"
#include "ToviPlatform/Text/AssistantName.h"

namespace ToviKit {

namespace {

using ToviUI::UIListenMode;
using Mode = ToviVoice::ListenMode;

// Must match the start of the text built in listenerFailed. clearPausedNotice finds its notices by
// this prefix, so rewording only one of the two would leave old notices standing.
constexpr std::string_view pausedPrefix = "Listening is paused";
const std::string microphoneDenied = ToviPlatform::AssistantName::named(
    "@NAME@ cannot use the microphone. Turn it on in System Settings \u203A Privacy & Security \u203A "
    "Microphone.");
constexpr const char* noListener = "Listening is not available yet.";

bool paused(std::string_view text) { return text.starts_with(pausedPrefix); }

}  // namespace

MonitorWork& Coordinator::voiceWork() {
    if (!voiceWork_) voiceWork_ = makeWork();
    return *voiceWork_;
}

// Has to follow each change of the listen mode or of the talk key, since the flag is stored and
// not worked out on reading.
void Coordinator::refreshSpeechAddressing() {
    anySpeechIsForTovi_->set(settings_.listenMode == UIListenMode::continuous || model_->talkHeld());
}

// Queues a change to the listener and starts it at once when no other is under way. Turns run in
// the order they were added.
void Coordinator::chainListen(ListenTurn turn) {
    listenTurns_.push_back(std::move(turn));
    if (!listenTurnRunning_) nextListenTurn();
}

// Each turn is handed a callback that starts the next one. It must be called exactly once: without
// it the queue stands still, and a second call would start another turn too early. After shutdown
// the remaining turns are not run.
void Coordinator::nextListenTurn() {
    if (listenTurns_.empty() || shutDown_) {
        listenTurnRunning_ = false;
        return;
    }
    listenTurnRunning_ = true;
    auto turn = std::move(listenTurns_.front());
    // Taken off the queue before it runs, because a turn may call its callback straight away and
    // come back into this method.
    listenTurns_.erase(listenTurns_.begin());
    std::weak_ptr<Coordinator> weak = weak_from_this();
    turn([weak] {
        if (const auto self = weak.lock()) self->nextListenTurn();
    });
}

// Runs work on the listener as a job of voiceWork and posts done to the main queue, where the
// coordinator's state is touched. A standard exception becomes the failure text; success gives
// nullopt. After shutdown done is not called.
void Coordinator::onListener(std::function<void(ListenerDriving&)> work,
                             std::function<void(Coordinator&, std::optional<std::string>)> done) {
    std::weak_ptr<Coordinator> weak = weak_from_this();
    voiceWork().start("listener",
                      [weak, main = main_, listener = deps_.listener, work = std::move(work), done = std::move(done)] {
                          std::optional<std::string> failure;
                          try {
                              work(*listener);
                          } catch (const std::exception& error) {
                              failure = error.what();
                          }
                          main->post([weak, done, failure = std::move(failure)] {
                              if (const auto self = weak.lock(); self && !self->shutDown_) done(*self, failure);
                          });
                      });
}

void Coordinator::setListenMode(UIListenMode mode) {
    const UIListenMode old = settings_.listenMode;
    // Choosing the current mode again changes nothing, except that it restarts a listener shown as
    // unavailable without waiting for the timed retry.
    if (mode == old) {
        if (std::holds_alternative<ToviUI::UIListenerState::Unavailable>(model_->listener().value) &&
            mode != UIListenMode::off)
            applyListenMode(true);
        return;
    }
    ToviSettings next = settings_;
    next.listenMode = mode;
    update(std::move(next));
    if (!settings_.sounds) return;
    // Sounds mark only the step from off or to off; a change between two modes that both listen is
    // silent.
    if (old == UIListenMode::off) playEarcon(ToviVoice::Earcons::Kind::listeningOn);
    if (mode == UIListenMode::off) playEarcon(ToviVoice::Earcons::Kind::listeningOff);
}

void Coordinator::clearPausedNotice() {
    if (const auto& notice = model_->notice(); notice && paused(*notice)) model_->notice.set(std::nullopt);
    if (const auto& message = model_->message();
        message && message->kind == ToviUI::UIMessageKind::notice && paused(message->text))
        model_->dismissMessage();
}

// Brings the listener to the mode in the settings. The window's side changes at once, while the
// listener's own change waits its turn in the queue. With restart, a listener that is already on
// goes through off first.
void Coordinator::applyListenMode(bool restart) {
    const UIListenMode mode = settings_.listenMode;
    refreshSpeechAddressing();
    if (deps_.vocabularyFeed) deps_.vocabularyFeed->setActive(mode != UIListenMode::off);
    if (mode != UIListenMode::off) {
        replies_->stop();
        lastOnListenMode_ = mode;
    } else {
        // The field is emptied before cancel runs, so nothing that cancel sets off can find the
        // old retry there.
        if (listenRetryTask_) (void)std::exchange(listenRetryTask_, nullptr)->cancel("listening off");
        listenRetryIndex_ = 0;
        clearPausedNotice();
    }
    if (!deps_.listener) {
        // Nothing to listen with in this build: said plainly, never retried.
        if (mode != UIListenMode::off) model_->listener.set(ToviUI::UIListenerState::unavailable(noListener));
        return;
    }
    chainListen([this, mode, restart](std::function<void()> ended) {
        if (pushToTalkActive_) return ended();  // its release puts the mode back
        if (mode == UIListenMode::off) {
            onListener([](ListenerDriving& listener) { listener.setMode(Mode::off); },
                       [ended](Coordinator&, const std::optional<std::string>&) { ended(); });
            return;
        }
        const auto permissions =
            deps_.permissions ? deps_.permissions() : std::map<ToviUI::UIPermissionKind, ToviUI::UIPermissionState>();
        // Only a plain denial stops here. A permission that is missing from the map or in another
        // state goes on to the listener, whose own failure is then reported.
        if (const auto found = permissions.find(ToviUI::UIPermissionKind::microphone);
            found != permissions.end() && found->second == ToviUI::UIPermissionState::denied) {
            listenerFailed(microphoneDenied);
            return ended();
        }
        onListener(
            [restart](ListenerDriving& listener) {
                listener.prepare();
                if (restart && listener.mode() != Mode::off) listener.setMode(Mode::off);
                listener.setMode(Mode::continuous);
            },
            [ended](Coordinator& self, const std::optional<std::string>& failure) {
                if (failure) self.listenerFailed(*failure);
                ended();
            });
    });
}

// Holding the key changes who speech is taken to be for in every mode. A capture of its own is
// started only when the mode is off; otherwise the listener is already running.
void Coordinator::talkDown() {
    if (model_->talkHeld()) return;
    replies_->stop();
    model_->talkHeld.set(true);
    talkDownAt_ = now();
    talkUpAt_.reset();
    if (deps_.vocabularyFeed) deps_.vocabularyFeed->request();
    refreshSpeechAddressing();
    if (const auto engine = engineBox_->get()) engine->prepare(true);
    if (settings_.listenMode != UIListenMode::off || !deps_.listener) return;
    // Numbers this press so that a late release can be told apart. If press 1 is still waiting for
    // its final when press 2 begins, the release for 1 finds the number at 2 and leaves the
    // listener alone.
    ++pushToTalkGen_;
    pushToTalkActive_ = true;
    pushToTalkBegan_ = false;
    chainListen([this](std::function<void()> ended) {
        onListener(
            [](ListenerDriving& listener) {
                listener.prepare();
                listener.setMode(Mode::pushToTalk);
            },
            [ended](Coordinator& self, const std::optional<std::string>& failure) {
                if (failure) {
                    // The key may have come up while the listener was getting ready. Then no
                    // capture begins, pushToTalkBegan_ stays false, and the turn queued by talkUp
                    // releases directly.
                    self.listenerFailed(*failure);
                } else if (self.model_->talkHeld()) {
                    self.deps_.listener->beginPushToTalk();
                    self.pushToTalkBegan_ = true;
                }
                ended();
            });
    });
}

void Coordinator::talkUp() {
    if (!model_->talkHeld()) return;
    model_->talkHeld.set(false);
    talkUpAt_ = now();
    refreshSpeechAddressing();
    if (!pushToTalkActive_) return;
    const std::int64_t gen = pushToTalkGen_;
    // After the press's own turn: the capture ends and its final is awaited.
    chainListen([this, gen](std::function<void()> ended) {
        // Nothing was captured, so there is no final to wait for.
        if (!pushToTalkBegan_) {
            releasePushToTalk(gen);
            return ended();
        }
        std::weak_ptr<Coordinator> weak = weak_from_this();
        auto wait = std::make_shared<FinalWait>();
        wait->then = [weak, main = main_, gen] {
            main->post([weak, gen] {
                if (const auto self = weak.lock(); self && !self->shutDown_) self->releasePushToTalk(gen);
            });
        };
        // A wait left over from before is resolved before its place is taken, so that it isn't
        // dropped unfinished.
        if (pushToTalkFinal_) pushToTalkFinal_->resolve();
        pushToTalkFinal_ = wait;
        deps_.listener->endPushToTalk();
        // Resolves the same wait when time runs out, so a final that never comes can't keep the
        // listener in push-to-talk. The turn itself ends at once and does not hold up the queue
        // meanwhile.
        voiceWork().after(finalWaitSeconds, nullptr, [wait](bool elapsed) {
            if (elapsed) wait->resolve();
        });
        ended();
    });
}

// Puts the listener back to the mode in the settings, unless a newer press has begun or the key is
// down again. The flags are cleared first because the turn queued by applyListenMode gives up
// while pushToTalkActive_ is set.
void Coordinator::releasePushToTalk(std::int64_t gen) {
    if (pushToTalkGen_ != gen || model_->talkHeld()) return;
    pushToTalkActive_ = false;
    pushToTalkBegan_ = false;
    applyListenMode(false);
}

void Coordinator::listenerState(const ToviVoice::ListenerState& state) {
    using S = ToviVoice::ListenerState;
    if (!std::holds_alternative<S::Off>(state.value)) replies_->stop();
    if (const auto* download = std::get_if<S::DownloadingModel>(&state.value)) {
        // The nearest whole percentage, halves away from zero.
        const double percent = std::round(download->progress * 100);
        // A progress of 0.426 shows 43%, and 1.2 is held to 100%. A value that is not finite shows
        // 0, as casting it to an integer would be undefined.
        const auto shown = std::isfinite(percent) ? static_cast<long long>(std::clamp(percent, 0.0, 100.0)) : 0;
        model_->listener.set(
            ToviUI::UIListenerState::starting("Getting the speech model ready\u2026 " + std::to_string(shown) + "%"));
    } else if (const auto* unavailable = std::get_if<S::Unavailable>(&state.value)) {
        listenerFailed(unavailable->reason);
    } else if (std::holds_alternative<S::Off>(state.value)) {
        model_->listener.set(ToviUI::UIListenerState::off());
        lostFinal();
    } else if (std::holds_alternative<S::Starting>(state.value)) {
        model_->listener.set(ToviUI::UIListenerState::starting("Starting the microphone\u2026"));
    } else if (std::holds_alternative<S::Listening>(state.value)) {
        model_->listener.set(ToviUI::UIListenerState::listening());
        listenerRecovered();
        lostFinal();
    } else {
        model_->listener.set(ToviUI::UIListenerState::hearing());
        listenerRecovered();
    }
}

// Hearing or listening again counts as recovery: the next failure starts from the shortest place
// in the list of waits, and a pending retry is dropped.
void Coordinator::listenerRecovered() {
    listenRetryIndex_ = 0;
    if (listenRetryTask_) (void)std::exchange(listenRetryTask_, nullptr)->cancel("recovered");
    clearPausedNotice();
}

// The window always shows the reason, but the notice appears only while listening is wanted, by
// mode or by a held key.
void Coordinator::listenerFailed(const std::string& reason) {
    model_->listener.set(ToviUI::UIListenerState::unavailable(reason));
    const bool off = settings_.listenMode == UIListenMode::off;
    if (off && !pushToTalkActive_) return;
    const std::string text = "Listening is paused: " + reason;
    if (model_->notice() != text) showNotice(text);
    if (off) return;  // a failed push-to-talk is not retried
    if (listenRetryTask_) (void)listenRetryTask_->cancel("retried again");
    // With waits of 5 and 15 seconds, the first failure waits 5, the second 15, and each later one
    // 15 again. An empty list gives 60 seconds every time.
    const std::vector<double> delays = listenRetryDelays.empty() ? std::vector<double>{60} : listenRetryDelays;
    const double wait = delays[std::min(delays.size() - 1, listenRetryIndex_)];
    ++listenRetryIndex_;
    auto token = ToviCore::CancelToken::make();
    listenRetryTask_ = token;
    std::weak_ptr<Coordinator> weak = weak_from_this();
    // The token is checked as well as elapsed, since a cancel can come after the time has run out.
    // The mode is read afresh because it may have been turned off during the wait.
    voiceWork().after(wait, token, [weak, token](bool elapsed) {
        const auto self = weak.lock();
        if (!elapsed || token->isCancelled() || !self || self->shutDown_) return;
        if (self->settings_.listenMode != UIListenMode::off) self->applyListenMode(true);
    });
}

}  // namespace ToviKit
