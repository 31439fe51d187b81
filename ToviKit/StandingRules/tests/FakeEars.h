#pragma once
// A sound listener a test drives: it writes down every set of sounds it is
// told to listen for, reports the state the test gives it, and hears a
// sound when the test says so, on the test's thread.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <vector>

#include "ToviVoice/Sounds/SoundEars.h"

namespace ToviKit::RuleTesting {

using ToviCore::SoundTrigger;

class FakeEars final : public ToviVoice::SoundHearing {
public:
    void setOnHeard(ToviVoice::HeardCallback callback) override {
        std::lock_guard guard(lock_);
        onHeard_ = std::move(callback);
    }
    void setOnState(ToviVoice::EarsStateCallback callback) override {
        std::lock_guard guard(lock_);
        onState_ = std::move(callback);
    }
    [[nodiscard]] ToviVoice::EarsState state() const override {
        std::lock_guard guard(lock_);
        return state_;
    }
    void listen(const std::set<SoundTrigger>& triggers) override {
        {
            std::lock_guard guard(lock_);
            listens_.push_back(triggers);
        }
        changed_.notify_all();
    }
    [[nodiscard]] std::set<SoundTrigger> triggers() const override {
        std::lock_guard guard(lock_);
        return listens_.empty() ? std::set<SoundTrigger>{} : listens_.back();
    }

    [[nodiscard]] std::vector<std::set<SoundTrigger>> listens() const {
        std::lock_guard guard(lock_);
        return listens_;
    }
    // Waits (bounded) until it was told `count` times, from any thread.
    bool waitForListens(std::size_t count) const {
        std::unique_lock guard(lock_);
        return changed_.wait_for(guard, std::chrono::seconds(20), [&] { return listens_.size() >= count; });
    }
    void hear(SoundTrigger trigger, double ago) {
        ToviVoice::HeardCallback callback;
        {
            std::lock_guard guard(lock_);
            callback = onHeard_;
        }
        if (callback) callback(trigger, ago);
    }
    void change(const ToviVoice::EarsState& state) {
        ToviVoice::EarsStateCallback callback;
        {
            std::lock_guard guard(lock_);
            state_ = state;
            callback = onState_;
        }
        if (callback) callback(state);
    }
    [[nodiscard]] bool hasCallbacks() const {
        std::lock_guard guard(lock_);
        return onHeard_ && onState_;
    }

private:
    mutable std::mutex lock_;
    mutable std::condition_variable changed_;
    ToviVoice::HeardCallback onHeard_;
    ToviVoice::EarsStateCallback onState_;
    ToviVoice::EarsState state_;
    std::vector<std::set<SoundTrigger>> listens_;
};

}  // namespace ToviKit::RuleTesting
