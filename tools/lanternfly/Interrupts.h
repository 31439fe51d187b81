#pragma once
// Ctrl-C for the program: SIGINT is blocked in the thread that makes the
// watch (and so in every thread started after it) and taken by one watcher
// thread, which calls onInterrupt for each. Make it before any other thread.
#include <atomic>
#include <functional>
#include <thread>

namespace Lanternfly {

class InterruptWatch {
public:
    explicit InterruptWatch(std::function<void()> onInterrupt);
    // Ends the watcher, waiting for an onInterrupt still running. SIGINT stays
    // blocked: one that comes later waits unanswered until the process ends.
    ~InterruptWatch();
    InterruptWatch(const InterruptWatch&) = delete;
    InterruptWatch& operator=(const InterruptWatch&) = delete;

private:
    void watch();

    const std::function<void()> onInterrupt_;
    std::atomic<bool> ending_{false};
    std::thread watcher_;
};

}  // namespace Lanternfly
