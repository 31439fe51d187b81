#pragma once
// Small stand-ins the engine's tests share: a session that records the
// steering it gets (and can hold a delivery until released), and a spawn
// whose jobs run only when the test says so.
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ToviAgent/Engine/TaskContext.h"
#include "ToviCore/Models/ModelProtocols.h"
#include "ToviCore/Runtime/Clock.h"
#include "ToviTesting/BoundedWaits.h"

namespace ToviAgent::EngineTesting {

class SteerRecorder : public ToviCore::ModelSession {
public:
    std::string label() const override { return "recorder"; }
    using ModelSession::turn;
    ToviCore::TurnResult turn(const std::vector<ToviCore::LLMPart>&, const EventHandler&, const ToolHandler&,
                              const std::shared_ptr<ToviCore::CancelToken>&) override {
        return {};
    }
    void steer(const std::vector<ToviCore::LLMPart>& parts) override {
        std::unique_lock<std::mutex> guard(lock_);
        ++entered_;
        changed_.notify_all();
        changed_.wait(guard, [&] { return !holding_; });
        for (const auto& part : parts)
            if (const auto* text = std::get_if<ToviCore::LLMPart::Text>(&part.value)) texts_.push_back(text->text);
    }
    std::vector<std::vector<ToviCore::LLMPart>> takeUnsentSteers() override { return {}; }
    void interrupt() override {}
    void close() override {}

    // While held, steer blocks until release().
    void holdDeliveries() {
        std::lock_guard<std::mutex> guard(lock_);
        holding_ = true;
    }
    void release() {
        std::lock_guard<std::mutex> guard(lock_);
        holding_ = false;
        changed_.notify_all();
    }
    [[nodiscard]] bool awaitEntered(int count) {
        return ToviTesting::eventually([&] {
            std::lock_guard<std::mutex> guard(lock_);
            return entered_ >= count;
        });
    }
    std::vector<std::string> texts() const {
        std::lock_guard<std::mutex> guard(lock_);
        return texts_;
    }

private:
    mutable std::mutex lock_;
    std::condition_variable changed_;
    bool holding_ = false;
    int entered_ = 0;
    std::vector<std::string> texts_;
};

// Jobs wait until run() or runAll(); the test decides when deliveries happen.
class ManualSpawn {
public:
    ToviCore::Waits::Spawn spawn() {
        return [this](std::function<void()> job) {
            std::lock_guard<std::mutex> guard(lock_);
            jobs_.push_back(std::move(job));
        };
    }
    bool runOne() {
        std::function<void()> job;
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (jobs_.empty()) return false;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job();
        return true;
    }
    void runAll() {
        while (runOne()) {}
    }
    std::size_t pending() const {
        std::lock_guard<std::mutex> guard(lock_);
        return jobs_.size();
    }

private:
    mutable std::mutex lock_;
    std::deque<std::function<void()>> jobs_;
};

inline std::shared_ptr<TaskContext> makeTask(ToviCore::ManualClock& clock, ToviCore::Waits::Spawn spawn = {},
                                             std::string text = "open the report") {
    return TaskContext::make({.text = std::move(text),
                              .kind = "model",
                              .t0 = clock.now(),
                              .clock = clock,
                              .sleeper = clock,
                              .wall = clock,
                              .spawn = std::move(spawn)});
}

}  // namespace ToviAgent::EngineTesting
