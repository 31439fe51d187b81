#pragma once
// Ctrl-C for the program: SIGINT is blocked in the thread that makes the
// watch (and so in every thread started after it) and taken by one watcher
// thread, which calls onInterrupt for each. Make it first thing in main,
// before any other thread starts.
#include <functional>
#include <thread>

#include "ToviPlatform/System/QuitSignals.h"

namespace Lanternfly {

class InterruptWatch {
public:
    explicit InterruptWatch(std::function<void()> onInterrupt);
    // Ends the watcher, waiting for an onInterrupt still running.
    ~InterruptWatch();
    InterruptWatch(const InterruptWatch&) = delete;
    InterruptWatch& operator=(const InterruptWatch&) = delete;

private:
    void watch();

    const std::function<void()> onInterrupt_;
    ToviPlatform::QuitSignals signals_{SIGINT};
    int wake_ = -1;  // an eventfd: written once, at the end
    std::thread watcher_;
};

}  // namespace Lanternfly
