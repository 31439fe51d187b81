/*
 * Turns the listening settings and microphone state into the button's look, and sorts a press into
 * a click or a talk. Pointer moves feed setPressing(), which starts the hold timer on entry and
 * ends any talk on exit; the timer sends talkDown() and endTalk() the matching talkUp(). When a
 * talk ends before the release, consumed_ remembers it, so that up() does not also change the
 * mode.
 */
#include "ToviUI/ViewLogic/MicButtonRules.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <variant>

namespace ToviUI {

UIListenMode nextListenMode(UIListenMode mode) {
    switch (mode) {
        case UIListenMode::off:
            return UIListenMode::continuous;
        case UIListenMode::continuous:
            return UIListenMode::wakeWord;
        case UIListenMode::wakeWord:
            return UIListenMode::off;
    }
    return UIListenMode::off;
}

std::string listenModeName(UIListenMode mode) {
    switch (mode) {
        case UIListenMode::off:
            return "Off";
        case UIListenMode::continuous:
            return "Always listening";
        case UIListenMode::wakeWord:
            return "Wake word";
    }
    return "Off";
}

MicLook micLook(const AppModel& model) {
    const UISettings& settings = model.settings.get();
    const UIListenerState& listener = model.listener.get();
    const bool held = model.talkHeld.get();
    // A held talk expands the button even with listening off, and counts as hearing before the
    // listener reports it.
    MicLook look{.expanded = settings.listenMode != UIListenMode::off || held, .hearing = listener.isHearing() || held};
    // Unavailable beats held for the symbol, but held beats unavailable for the label: holding
    // with no microphone shows mic.slash beside "Talking".
    if (std::holds_alternative<UIListenerState::Unavailable>(listener.value))
        look.symbol = "mic.slash";
    else if (held)
        look.symbol = "mic.fill";
    else
        look.symbol = settings.listenMode == UIListenMode::off          ? "mic"
                      : settings.listenMode == UIListenMode::continuous ? "mic.fill"
                                                                        : "ear";
    // Listening is said only while the microphone is heard.
    if (held)
        look.label = "Talking";
    else if (listener.isHearing())
        look.label = "Hearing";
    else if (std::holds_alternative<UIListenerState::Unavailable>(listener.value))
        look.label = settings.listenMode == UIListenMode::off ? "" : "Unavailable";
    else if (std::holds_alternative<UIListenerState::Starting>(listener.value))
        look.label = settings.listenMode == UIListenMode::off ? "" : "Starting";
    else
        look.label = settings.listenMode == UIListenMode::off          ? ""
                     : settings.listenMode == UIListenMode::continuous ? "Listening"
                                                                       : "“" + settings.wakeWord + "”";
    look.help = "Click to change listening (" + listenModeName(settings.listenMode) + "). Press and hold to talk.";
    look.level = look.hearing ? model.micLevel.get() : 0.0F;
    return look;
}

bool levelArcVisible(double level) { return level > 0.01; }

double levelArcEnd(double level) {
    // Comparisons with NaN are false, so std::clamp would hand it back unchanged.
    if (std::isnan(level)) return 0.02;
    return std::clamp(level, 0.02, 1.0);
}

MicPress::MicPress(AppModel& model, std::shared_ptr<UIScheduler> scheduler)
    : model_(model), scheduler_(std::move(scheduler)), self_(std::make_shared<MicPress*>(this)) {}

MicPress::~MicPress() { cancelHold(); }

// The edge itself is outside: a move of (72, 96) is exactly 120 away and ends the press. Coming
// back within reach starts a new hold from zero.
void MicPress::moved(double dx, double dy) { setPressing(std::hypot(dx, dy) < reach); }

void MicPress::up() {
    // A release after 0.1 s in place finds neither flag set and picks the next mode. Once the
    // timer has fired at 0.28 s, talking_ is set and the release only ends the talk.
    if (!talking_ && !consumed_) model_.actions.get().setListenMode(nextListenMode(model_.settings.get().listenMode));
    consumed_ = false;
    setPressing(false);
}

// pressing_ stays set, so later moves within reach start no second hold.
void MicPress::focusLost() {
    if (!talking_) return;
    // The press already talked; its release is no click.
    consumed_ = true;
    endTalk();
}

void MicPress::disappeared() {
    cancelHold();
    pressing_ = false;
    consumed_ = false;
    endTalk();
}

void MicPress::setPressing(bool pressing) {
    if (pressing == pressing_) return;
    pressing_ = pressing;
    if (pressing_) {
        consumed_ = false;
        cancelHold();
        cancelHold_ = scheduler_->after(holdSeconds, [weak = std::weak_ptr<MicPress*>(self_)] {
            auto self = weak.lock();
            if (!self) return;
            MicPress& press = **self;
            press.cancelHold_ = nullptr;
            if (!press.pressing_ || press.talking_) return;
            press.talking_ = true;
            press.model_.actions.get().talkDown();
        });
        return;
    }
    cancelHold();
    // Read before endTalk() clears talking_. The other way round, a press dragged out of reach
    // after talking would count as a click on release.
    if (talking_) consumed_ = true;
    endTalk();
}

void MicPress::cancelHold() {
    if (auto cancel = std::exchange(cancelHold_, nullptr)) cancel();
}

void MicPress::endTalk() {
    if (!talking_) return;
    // Cleared before the call, so each talkDown() gets one talkUp() however many paths end the
    // talk.
    talking_ = false;
    model_.actions.get().talkUp();
}

}  // namespace ToviUI
