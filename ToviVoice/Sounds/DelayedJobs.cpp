#include "ToviVoice/Sounds/DelayedJobs.h"

#include <algorithm>
#include <chrono>

namespace ToviVoice {

DelayedJobs::DelayedJobs(const ToviCore::Clock& clock, ToviCore::Sleeper& sleeper, std::string label)
    : clock_(clock), sleeper_(sleeper), thread_(std::move(label)) {
    thread_.start([this] { run(); });
}

DelayedJobs::~DelayedJobs() {
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
        jobs_.clear();
        ++changes_;
    }
    sleeper_.notify();
    thread_.join();
}

std::uint64_t DelayedJobs::after(double seconds, std::function<void()> job) {
    const double due = clock_.now() + std::max(seconds, 0.0);
    std::uint64_t id = 0;
    {
        std::lock_guard guard(lock_);
        id = nextId_++;
        jobs_.emplace(std::make_pair(due, id), std::move(job));
        ++changes_;
    }
    sleeper_.notify();
    return id;
}

void DelayedJobs::cancel(std::uint64_t id) {
    std::lock_guard guard(lock_);
    std::erase_if(jobs_, [id](const auto& entry) { return entry.first.second == id; });
    ++changes_;
    idle_.notify_all();
}

std::size_t DelayedJobs::pending() const {
    std::lock_guard guard(lock_);
    return jobs_.size();
}

bool DelayedJobs::dueLocked(double now) const { return !jobs_.empty() && jobs_.begin()->first.first <= now; }

bool DelayedJobs::settle(double realTimeoutSeconds) {
    std::unique_lock guard(lock_);
    return idle_.wait_for(guard, std::chrono::duration<double>(realTimeoutSeconds),
                          [&] { return stopping_ || (!running_ && !dueLocked(clock_.now())); });
}

void DelayedJobs::run() {
    std::unique_lock guard(lock_);
    while (!stopping_) {
        const double now = clock_.now();
        if (dueLocked(now)) {
            auto job = std::move(jobs_.begin()->second);
            jobs_.erase(jobs_.begin());
            running_ = true;
            guard.unlock();
            job();
            guard.lock();
            running_ = false;
            idle_.notify_all();
            continue;
        }
        idle_.notify_all();
        // With nothing set, look again now and then; a new job or the end wakes it.
        const double deadline = jobs_.empty() ? now + 60 : jobs_.begin()->first.first;
        const std::uint64_t seen = changes_;
        guard.unlock();
        (void)sleeper_.waitFor(
            [&] {
                std::lock_guard check(lock_);
                return stopping_ || changes_ != seen;
            },
            deadline);
        guard.lock();
    }
    idle_.notify_all();
}

}  // namespace ToviVoice
