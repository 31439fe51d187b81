#pragma once
// Jobs run once their time has come on an injected clock, by one thread of
// the owner's that sleeps on the clock's sleeper. A job should be short
// (hand the work to a queue); it runs without any lock of this held, and
// may even drop the owner of this (the thread's state outlives it).
//
// On a ManualClock, settle() waits until every job due by the clock's now
// has run, so a test can advance and then look.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "ToviCore/Runtime/Clock.h"
#include "ToviPlatform/System/Threads.h"

namespace ToviVoice {

class DelayedJobs {
public:
    // The clock and its sleeper must outlive this.
    DelayedJobs(const ToviCore::Clock& clock, ToviCore::Sleeper& sleeper, std::string label);
    // Drops what has not run and joins the thread (unless called from it).
    ~DelayedJobs();
    DelayedJobs(const DelayedJobs&) = delete;
    DelayedJobs& operator=(const DelayedJobs&) = delete;

    // Runs `job` once `seconds` (0 when negative) have passed; its id.
    std::uint64_t after(double seconds, std::function<void()> job);
    // A job that has not started never runs.
    void cancel(std::uint64_t id);
    // Returns once no job due by now waits or runs; false after
    // `realTimeoutSeconds` of real time without that.
    bool settle(double realTimeoutSeconds = 10);
    [[nodiscard]] std::size_t pending() const;

    struct State;

private:
    std::shared_ptr<State> state_;
    ToviPlatform::ThreadGroup thread_;
};

}  // namespace ToviVoice
