#pragma once
// The coordinator with a fake speech listener that writes down what it is
// told, over the fake engine and the real router (`VoiceDesk`). The
// coordinator's clock and the voice timers' clock move together.
#include <cmath>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "ToviKit/Coordinator/tests/CoordinatorDesk.h"

namespace ToviKit::CoordinatorTesting {

inline std::string modeName(ToviVoice::ListenMode mode) {
    switch (mode) {
        case ToviVoice::ListenMode::off:
            return "off";
        case ToviVoice::ListenMode::continuous:
            return "continuous";
        case ToviVoice::ListenMode::pushToTalk:
            return "pushToTalk";
    }
    return "?";
}

class FakeListener final : public ListenerDriving {
public:
    EventHandler onEvent() const override {
        std::lock_guard guard(lock_);
        return handler_;
    }
    void setOnEvent(EventHandler handler) override {
        std::lock_guard guard(lock_);
        handler_ = std::move(handler);
    }
    ToviVoice::VoiceSettings settings() const override {
        std::lock_guard guard(lock_);
        return settings_;
    }
    void setSettings(const ToviVoice::VoiceSettings& settings) override {
        std::lock_guard guard(lock_);
        settings_ = settings;
    }
    ToviVoice::ListenMode mode() const override {
        std::lock_guard guard(lock_);
        return mode_;
    }
    void prepare() override {
        note("prepare");
        std::lock_guard guard(lock_);
        if (failure) throw std::runtime_error(*failure);
    }
    void setMode(ToviVoice::ListenMode mode) override {
        note("mode " + modeName(mode));
        std::lock_guard guard(lock_);
        mode_ = mode;
    }
    void beginPushToTalk() override { note("begin"); }
    void endPushToTalk() override { note("end"); }
    void setCommandPhrases(std::vector<std::string> next) override {
        std::lock_guard guard(lock_);
        phrases_ = std::move(next);
    }
    std::vector<std::string> phrases() const {
        std::lock_guard guard(lock_);
        return phrases_;
    }
    void ignoreMicrophone(double seconds) override {
        char text[32];
        std::snprintf(text, sizeof text, "ignore %.3f", seconds);
        note(text);
    }

    // Reports an event as the listener would, on the caller's thread.
    void emit(const ToviVoice::VoiceEvent& event) const {
        if (const auto handler = onEvent()) handler(event);
    }
    std::vector<std::string> calls() const {
        std::lock_guard guard(lock_);
        return calls_;
    }
    void clear() {
        std::lock_guard guard(lock_);
        calls_.clear();
    }
    void fail(std::optional<std::string> reason) {
        std::lock_guard guard(lock_);
        failure = std::move(reason);
    }

private:
    void note(std::string call) {
        std::lock_guard guard(lock_);
        calls_.push_back(std::move(call));
    }
    mutable std::mutex lock_;
    EventHandler handler_;
    ToviVoice::VoiceSettings settings_{650, "en-US", false};
    ToviVoice::ListenMode mode_ = ToviVoice::ListenMode::off;
    std::optional<std::string> failure;
    std::vector<std::string> calls_;
    std::vector<std::string> phrases_;
};

// The real router, but a live "stop" is a stop at once (the real one only
// ever holds).
class StopAtOnce final : public Routing {
public:
    explicit StopAtOnce(std::shared_ptr<const Routing> inner) : inner_(std::move(inner)) {}
    ToviReflex::ReflexResult route(std::string_view text, const ToviReflex::ReflexContext& context) const override {
        return inner_->route(text, context);
    }
    std::optional<std::string> stripWakeWord(std::string_view text) const override {
        return inner_->stripWakeWord(text);
    }
    ToviReflex::StopSignal stopSignal(std::string_view text, bool taskRunning) const override {
        if (text == "stop" || text == "stop it") return ToviReflex::StopSignal::stop;
        return inner_->stopSignal(text, taskRunning);
    }

private:
    std::shared_ptr<const Routing> inner_;
};

struct VoiceDesk {
    explicit VoiceDesk(ToviSettings settings = Desk::granted())
        : desk(std::move(settings), std::make_shared<MemorySecrets>(), {.listener = listener}) {}

    // Moves both clocks in steps of 10 ms, running what falls due.
    void advance(double seconds) {
        const auto steps = static_cast<int>(std::lround(seconds / 0.01));
        for (int i = 0; i < steps; ++i) {
            desk.now += 0.01;
            desk.serverClock->advance(0.01);
            desk.pump();
        }
    }
    std::vector<std::string> partial(const std::string& text) { return desk.coordinator->voice().hearPartial(text); }
    std::vector<std::string> final(const std::string& text,
                                   const std::optional<ToviVoice::UtteranceInfo>& info = std::nullopt) {
        return desk.coordinator->voice().hearFinal(text, info);
    }
    // A confirmation card or a question of the running task, raised now
    // (cards are raised only while a task runs).
    std::shared_ptr<ConfirmReply> raiseCard() {
        desk.taskRow();
        desk.engine->running = true;
        auto reply = ConfirmReply::make(time(), 60);
        desk.coordinator->cards()->beginConfirm({.question = "Send the message?", .reason = "It goes to Ana."},
                                                *desk.coordinator->events().book().currentTaskID, reply);
        return reply;
    }
    std::shared_ptr<AskReply> raiseQuestion() {
        desk.taskRow();
        desk.engine->running = true;
        auto reply = AskReply::make(time(), 120);
        desk.coordinator->cards()->beginAsk("Which file?", *desk.coordinator->events().book().currentTaskID, reply);
        return reply;
    }
    ReplyTime time() const { return {.clock = desk.serverClock, .sleeper = desk.serverClock}; }
    Coordinator& coordinator() { return *desk.coordinator; }
    void stopAtOnce() { desk.coordinator->voice().boxes().router->set(std::make_shared<StopAtOnce>(desk.router)); }

    std::shared_ptr<FakeListener> listener = std::make_shared<FakeListener>();
    Desk desk;
};

}  // namespace ToviKit::CoordinatorTesting
