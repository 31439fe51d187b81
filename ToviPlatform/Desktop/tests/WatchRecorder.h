#pragma once
// What a watch delivered, for the contract suites: deliveries run on a
// serial queue of their own and are kept in order; a test waits on the
// count with a generous bound. HeldRunLoop keeps posted jobs until the test
// runs them.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

#include "ToviPlatform/Desktop/RunLoop.h"
#include "ToviPlatform/System/Dispatch.h"

namespace ToviPlatform::Contract {

template <class Value>
class WatchRecorder {
public:
    RunLoop runLoop() {
        return [this](std::function<void()> job) { queue_.async(std::move(job)); };
    }
    std::function<void(const Value&)> handler() {
        return [this](const Value& value) {
            std::function<void(const Value&)> also;
            {
                std::lock_guard<std::mutex> guard(lock_);
                got_.push_back(value);
                also = also_;
            }
            changed_.notify_all();
            if (also) also(value);
        };
    }
    // Runs after each delivery is kept, on the queue.
    void alsoRun(std::function<void(const Value&)> also) {
        std::lock_guard<std::mutex> guard(lock_);
        also_ = std::move(also);
    }
    // Whether `count` deliveries came within the bound.
    bool waitFor(std::size_t count) {
        std::unique_lock<std::mutex> guard(lock_);
        return changed_.wait_for(guard, std::chrono::seconds(10), [&] { return got_.size() >= count; });
    }
    std::vector<Value> values() {
        queue_.flush();
        std::lock_guard<std::mutex> guard(lock_);
        return got_;
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<Value> got_;
    std::function<void(const Value&)> also_;
    SerialQueue queue_{"tovi.contract.watch"};  // last: joined first
};

class HeldRunLoop {
public:
    RunLoop runLoop() {
        return [this](std::function<void()> job) {
            std::lock_guard<std::mutex> guard(lock_);
            jobs_.push_back(std::move(job));
        };
    }
    // Runs every job held; how many there were.
    std::size_t runAll() {
        std::vector<std::function<void()>> jobs;
        {
            std::lock_guard<std::mutex> guard(lock_);
            jobs.swap(jobs_);
        }
        for (auto& job : jobs) job();
        return jobs.size();
    }

private:
    std::mutex lock_;
    std::vector<std::function<void()>> jobs_;
};

}  // namespace ToviPlatform::Contract
