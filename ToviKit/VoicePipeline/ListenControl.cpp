// Listen modes, push-to-talk and the listener's health: the chosen mode
// brought to the listener one change at a time, the talk key's capture on
// top of any mode, the listener's state in the window, and retries with
// growing waits after a failure.
#include <algorithm>
#include <cmath>

#include "ToviKit/VoicePipeline/ListenControl.h"
#include "ToviPlatform/Text/AssistantName.h"

namespace ToviKit {

namespace {

using ToviUI::UIListenMode;
using Mode = ToviVoice::ListenMode;

// Must match the start of the text that listenerFailed builds, or clearPausedNotice will no longer
// recognise those notices and they will stay up after recovery.
constexpr std::string_view pausedPrefix = "Listening is paused";
const std::string microphoneDenied = ToviPlatform::AssistantName::named(
    "@NAME@ cannot use the microphone. Turn it on in System Settings \u203A Privacy & Security \u203A "
    "Microphone.");
constexpr const char* noListener = "Listening is not available yet.";

bool paused(std::string_view text) { return text.starts_with(pausedPrefix); }

}  // namespace

// The constructor is private, so std::make_shared cannot reach it. The control must be held by a
// shared_ptr from the start, because its callbacks rely on weak_from_this().
std::shared_ptr<ListenControl> ListenControl::make(Parts parts) {
    return std::shared_ptr<ListenControl>(new ListenControl(std::move(parts)));
}

// `open_` drops first, so a second call returns at once and any callback set off by the cancelling
// or closing finds the control closed.
void ListenControl::shutdown() {
    if (!std::exchange(open_, false)) return;
    if (listenRetryTask_) (void)listenRetryTask_->cancel("quitting");
    if (work_) work_->close();
}

// Callers check `open_` first, themselves or through the turn they run in, so shutdown is not
// followed by new work being made.
MonitorWork& ListenControl::listenWork() {
    if (!work_) work_ = parts_.makeWork();
    return *work_;
}

// With the key down at 10.00 and up at 12.00, times from 9.95 to 12.00 count, and only until the
// clock passes 15.00. While the key is held there is no upper bound. A new press clears the
// release time, so the press before it no longer counts.
bool ListenControl::talkKeyHeld(double at) const {
    if (parts_.model->talkHeld() && talkDownAt_ && at >= *talkDownAt_ - talkKeyLeadSeconds) return true;
    if (!talkDownAt_ || !talkUpAt_) return false;
    return *talkDownAt_ - talkKeyLeadSeconds <= at && at <= *talkUpAt_ && now() - *talkUpAt_ <= talkReleaseSeconds;
}

// The wait is taken out of the member before it is resolved, so a second final finds nothing to
// release.
void ListenControl::finalArrived() {
    if (pushToTalkFinal_) std::exchange(pushToTalkFinal_, nullptr)->resolve();
}

// Has to run after each change of the mode or of talkHeld, since the flag is a stored copy that
// the listener's thread reads.
void ListenControl::refreshSpeechAddressing() {
    anySpeechIsForTovi_->set(settings().listenMode == UIListenMode::continuous || parts_.model->talkHeld());
}

// A turn holds the chain until it calls `ended`, so each path through a turn must call it;
// otherwise all later mode changes and key presses wait behind it.
void ListenControl::chainListen(ListenTurn turn) {
    listenTurns_.push_back(std::move(turn));
    if (!listenTurnRunning_) nextListenTurn();
}

void ListenControl::nextListenTurn() {
    if (listenTurns_.empty() || !open_) {
        listenTurnRunning_ = false;
        return;
    }
    listenTurnRunning_ = true;
    // Moved out and erased before it runs: the turn may queue another, or call `ended` at once and
    // come back into this method, and both change the vector.
    auto turn = std::move(listenTurns_.front());
    listenTurns_.erase(listenTurns_.begin());
    std::weak_ptr<ListenControl> weak = weak_from_this();
    turn([weak] {
        if (const auto self = weak.lock()) self->nextListenTurn();
    });
}

// An exception from the listener becomes the failure text, and `done` goes back to the main
// thread. Once the control is closed or gone `done` is dropped, and with it the turn's `ended`, so
// the chain stops there.
void ListenControl::onListener(std::function<void(ListenerDriving&)> work,
                               std::function<void(ListenControl&, std::optional<std::string>)> done) {
    if (!open_) return;
    std::weak_ptr<ListenControl> weak = weak_from_this();
    listenWork().start("listener", [weak, main = parts_.main, listener = parts_.listener, work = std::move(work),
                                    done = std::move(done)] {
        std::optional<std::string> failure;
        try {
            work(*listener);
        } catch (const std::exception& error) {
            failure = error.what();
        }
        main->post([weak, done, failure = std::move(failure)] {
            if (const auto self = weak.lock(); self && self->open_) done(*self, failure);
        });
    });
}

// Choosing the current mode again does something only when it is on and the listener is
// unavailable: it restarts at once without waiting for the retry timer. A real change goes out
// through `update`.
void ListenControl::setListenMode(UIListenMode mode) {
    const UIListenMode old = settings().listenMode;
    if (mode == old) {
        if (std::holds_alternative<ToviUI::UIListenerState::Unavailable>(parts_.model->listener().value) &&
            mode != UIListenMode::off)
            applyListenMode(true);
        return;
    }
    ToviSettings next = settings();
    next.listenMode = mode;
    parts_.update(std::move(next));
    // Read again after the update, so the settings now in force decide about the tone. Only
    // leaving or entering off has one.
    if (!settings().sounds) return;
    if (old == UIListenMode::off) parts_.tone(ToviVoice::Earcons::Kind::listeningOn);
    if (mode == UIListenMode::off) parts_.tone(ToviVoice::Earcons::Kind::listeningOff);
}

void ListenControl::resumeListening() {
    if (settings().listenMode == UIListenMode::off) setListenMode(lastOnListenMode_);
}

// Clears only texts that begin with the paused prefix, so other notices and messages stay in the
// window.
void ListenControl::clearPausedNotice() {
    if (const auto& notice = parts_.model->notice(); notice && paused(*notice)) parts_.model->notice.set(std::nullopt);
    if (const auto& message = parts_.model->message();
        message && message->kind == ToviUI::UIMessageKind::notice && paused(message->text))
        parts_.model->dismissMessage();
}

// The addressing flag, the vocabulary feed and the retry state change at once; the listener itself
// changes in a queued turn. That turn keeps the mode seen here, so several quick changes reach the
// listener in the order they were made.
void ListenControl::applyListenMode(bool restart) {
    const UIListenMode mode = settings().listenMode;
    refreshSpeechAddressing();
    if (parts_.vocabularyFeed) parts_.vocabularyFeed->setActive(mode != UIListenMode::off);
    if (mode != UIListenMode::off) {
        parts_.stopReading();
        lastOnListenMode_ = mode;
    } else {
        // Turning listening off ends a pending retry and starts the waits over, so the next
        // failure begins with the shortest one.
        if (listenRetryTask_) (void)std::exchange(listenRetryTask_, nullptr)->cancel("listening off");
        listenRetryIndex_ = 0;
        clearPausedNotice();
    }
    if (!parts_.listener) {
        // Nothing to listen with in this build: said plainly, never retried.
        if (mode != UIListenMode::off) parts_.model->listener.set(ToviUI::UIListenerState::unavailable(noListener));
        return;
    }
    chainListen([this, mode, restart](std::function<void()> ended) {
        if (pushToTalkActive_) return ended();  // its release puts the mode back
        if (mode == UIListenMode::off) {
            // A failure to switch off is not reported; the chain just goes on.
            onListener([](ListenerDriving& listener) { listener.setMode(Mode::off); },
                       [ended](ListenControl&, const std::optional<std::string>&) { ended(); });
            return;
        }
        // Read when the turn runs, so each retry sees the permission as it then stands. Only a
        // plain denial stops here; an unknown or undecided one goes on to prepare().
        const auto permissions = parts_.permissions ? parts_.permissions() : Permissions();
        if (const auto found = permissions.find(ToviUI::UIPermissionKind::microphone);
            found != permissions.end() && found->second == ToviUI::UIPermissionState::denied) {
            listenerFailed(microphoneDenied);
            return ended();
        }
        onListener(
            [restart](ListenerDriving& listener) {
                listener.prepare();
                // A restart passes through off first, so the listener gets a real change of mode
                // even if it still says it is on.
                if (restart && listener.mode() != Mode::off) listener.setMode(Mode::off);
                // Whichever mode is on, the listener runs continuously; whether all speech counts
                // as addressed is decided by refreshSpeechAddressing.
                listener.setMode(Mode::continuous);
            },
            [ended](ListenControl& self, const std::optional<std::string>& failure) {
                if (failure) self.listenerFailed(*failure);
                ended();
            });
    });
}

// Repeated key-down events are ignored while the key is held. With listening already on, only the
// press times and the addressing change; a capture of its own is needed only when the mode is off.
void ListenControl::talkDown() {
    if (parts_.model->talkHeld()) return;
    parts_.stopReading();
    parts_.model->talkHeld.set(true);
    talkDownAt_ = now();
    talkUpAt_.reset();
    if (parts_.vocabularyFeed) parts_.vocabularyFeed->request();
    refreshSpeechAddressing();
    if (const auto engine = parts_.engine->get()) engine->prepare(true);
    if (settings().listenMode != UIListenMode::off || !parts_.listener) return;
    ++pushToTalkGen_;
    // Set before the turn is queued, so a mode change still waiting in the chain steps aside for
    // the capture.
    pushToTalkActive_ = true;
    pushToTalkBegan_ = false;
    chainListen([this](std::function<void()> ended) {
        onListener(
            [](ListenerDriving& listener) {
                listener.prepare();
                listener.setMode(Mode::pushToTalk);
            },
            [ended](ListenControl& self, const std::optional<std::string>& failure) {
                if (failure) {
                    // The key may have come up while the listener was getting ready. Then no
                    // capture begins, and `pushToTalkBegan_` stays false so that the release turn
                    // does not wait for a final.
                    self.listenerFailed(*failure);
                } else if (self.parts_.model->talkHeld()) {
                    self.parts_.listener->beginPushToTalk();
                    self.pushToTalkBegan_ = true;
                }
                ended();
            });
    });
}

void ListenControl::talkUp() {
    if (!parts_.model->talkHeld()) return;
    parts_.model->talkHeld.set(false);
    talkUpAt_ = now();
    refreshSpeechAddressing();
    if (!pushToTalkActive_) return;
    const std::int64_t gen = pushToTalkGen_;
    // After the press's own turn: the capture ends and its final is awaited.
    chainListen([this, gen](std::function<void()> ended) {
        if (!pushToTalkBegan_) {
            releasePushToTalk(gen);
            return ended();
        }
        std::weak_ptr<ListenControl> weak = weak_from_this();
        // Whichever comes first, the final or the timer, resolves this wait; the other then does
        // nothing. The release is posted to the main thread and carries the number of its press.
        auto wait = std::make_shared<FinalWait>();
        wait->then = [weak, main = parts_.main, gen] {
            main->post([weak, gen] {
                if (const auto self = weak.lock(); self && self->open_) self->releasePushToTalk(gen);
            });
        };
        if (pushToTalkFinal_) pushToTalkFinal_->resolve();
        // Stored before the capture ends, so a final that arrives during that call finds the wait.
        // The turn then ends without waiting, which leaves the chain free for another press.
        pushToTalkFinal_ = wait;
        parts_.listener->endPushToTalk();
        listenWork().after(finalWaitSeconds, nullptr, [wait](bool elapsed) {
            if (elapsed) wait->resolve();
        });
        ended();
    });
}

// If press 2 starts while press 1 still waits for its final, the release of press 1 carries 1
// against a current 2 and is ignored, so it cannot cut off the new capture. Otherwise the
// settings' mode is applied again, whatever it has become meanwhile.
void ListenControl::releasePushToTalk(std::int64_t gen) {
    if (pushToTalkGen_ != gen || parts_.model->talkHeld()) return;
    pushToTalkActive_ = false;
    pushToTalkBegan_ = false;
    applyListenMode(false);
}

void ListenControl::listenerState(const ToviVoice::ListenerState& state) {
    using S = ToviVoice::ListenerState;
    if (!std::holds_alternative<S::Off>(state.value)) parts_.stopReading();
    if (const auto* download = std::get_if<S::DownloadingModel>(&state.value)) {
        // The nearest whole percentage, halves away from zero.
        const double percent = std::round(download->progress * 100);
        // Clamped before the cast, because converting a double that does not fit is undefined.
        // Progress 0.125 gives 12.5 and shows 13%, 1.2 shows 100%, and NaN or infinity shows 0%.
        const auto shown = std::isfinite(percent) ? static_cast<long long>(std::clamp(percent, 0.0, 100.0)) : 0;
        parts_.model->listener.set(
            ToviUI::UIListenerState::starting("Getting the speech model ready\u2026 " + std::to_string(shown) + "%"));
    } else if (const auto* unavailable = std::get_if<S::Unavailable>(&state.value)) {
        // Takes the same path as a failed call, so the notice and the retry follow from here too.
        listenerFailed(unavailable->reason);
    } else if (std::holds_alternative<S::Off>(state.value)) {
        parts_.model->listener.set(ToviUI::UIListenerState::off());
        parts_.lostFinal();
    } else if (std::holds_alternative<S::Starting>(state.value)) {
        parts_.model->listener.set(ToviUI::UIListenerState::starting("Starting the microphone\u2026"));
    } else if (std::holds_alternative<S::Listening>(state.value)) {
        parts_.model->listener.set(ToviUI::UIListenerState::listening());
        listenerRecovered();
        parts_.lostFinal();
    } else {
        parts_.model->listener.set(ToviUI::UIListenerState::hearing());
        // Unlike Off and Listening, this state does not call lostFinal: an utterance is under way
        // and its final may still come.
        listenerRecovered();
    }
}

void ListenControl::listenerRecovered() {
    listenRetryIndex_ = 0;
    if (listenRetryTask_) (void)std::exchange(listenRetryTask_, nullptr)->cancel("recovered");
    clearPausedNotice();
}

// Waits run 2, 5, 15, 60 and then 60 seconds again, until recovery or turning off resets the
// index. With the mode off and no push-to-talk, only the state in the window changes.
void ListenControl::listenerFailed(const std::string& reason) {
    parts_.model->listener.set(ToviUI::UIListenerState::unavailable(reason));
    const bool off = settings().listenMode == UIListenMode::off;
    if (off && !pushToTalkActive_) return;
    const std::string text = "Listening is paused: " + reason;
    // A retry that fails for the same reason does not show the same notice again.
    if (parts_.model->notice() != text) parts_.notice(text);
    if (off || !open_) return;  // a failed push-to-talk is not retried
    // Keeps a single retry pending; without this, two failures close together would each restart
    // the listener.
    if (listenRetryTask_) (void)listenRetryTask_->cancel("retried again");
    const std::vector<double> delays = listenRetryDelays.empty() ? std::vector<double>{60} : listenRetryDelays;
    const double wait = delays[std::min(delays.size() - 1, listenRetryIndex_)];
    ++listenRetryIndex_;
    auto token = ToviCore::CancelToken::make();
    listenRetryTask_ = token;
    std::weak_ptr<ListenControl> weak = weak_from_this();
    listenWork().after(wait, token, [weak, token](bool elapsed) {
        const auto self = weak.lock();
        // The token is checked as well as `elapsed`, since it may be cancelled after the timer has
        // run out but before this callback runs.
        if (!elapsed || token->isCancelled() || !self || !self->open_) return;
        if (self->settings().listenMode != UIListenMode::off) self->applyListenMode(true);
    });
}

}  // namespace ToviKit
