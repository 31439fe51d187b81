#pragma once
// Jobs run once their time has come on an injected clock, by one thread of
// the owner's that sleeps on the clock's sleeper. A job should be short
// (hand the work to a queue); it runs without any lock of this held.
//
// On a ManualClock, settle() waits until every job due by the clock's now
// has run, so a test can advance and then look.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "ToviCore/Runtime/Clock.h"
#include "ToviPlatform/System/Threads.h"

namespace ToviVoice {

class DelayedJobs {
public:
    // The clock and its sleeper must outlive this.
    DelayedJobs(const ToviCore::Clock& clock, ToviCore::Sleeper& sleeper, std::string label);
    // Drops what has not run and joins the thread.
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

private:
    void run();
    [[nodiscard]] bool dueLocked(double now) const;

    const ToviCore::Clock& clock_;
    ToviCore::Sleeper& sleeper_;
    mutable std::mutex lock_;
    std::condition_variable idle_;
    // (due, id) → job: due order, then the order they were set.
    std::map<std::pair<double, std::uint64_t>, std::function<void()>> jobs_;
    std::uint64_t nextId_ = 1;
    std::uint64_t changes_ = 0;
    bool running_ = false;
    bool stopping_ = false;
    ToviPlatform::ThreadGroup thread_;
};

}  // namespace ToviVoice
