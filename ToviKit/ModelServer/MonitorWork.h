#pragma once
// Where the model server monitor's work runs off the main thread: blocking
// jobs (checks, tunnel attempts) and timers whose job runs on the main
// executor. The owner closes it before what the jobs read goes away:
// close() fires every timer at once (as not elapsed) and waits for every
// job, so nothing started here runs afterwards.
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "ToviCore/Runtime/CancelToken.h"
#include "ToviCore/Runtime/Clock.h"
#include "ToviPlatform/System/Dispatch.h"
#include "ToviPlatform/System/Threads.h"

namespace ToviKit {

class MonitorWork {
public:
    virtual ~MonitorWork() = default;
    // Runs `job` off the main thread. `label` says what it is ("check",
    // "connect", …). Once closed, nothing starts.
    virtual void start(std::string_view label, std::function<void()> job) = 0;
    // Posts `job` to the main executor once `seconds` have passed on the
    // clock, with true; when `cancel` is cancelled (or the work closed)
    // first, at once with false. It is posted exactly once either way.
    virtual void after(double seconds, std::shared_ptr<ToviCore::CancelToken> cancel,
                       std::function<void(bool elapsed)> job) = 0;
    // Cancels every timer and waits until no job runs; idempotent.
    virtual void close() = 0;
};

// Each job and each timer on a thread of its own, timers sleeping on the
// given sleeper (paired with the monitor's clock).
class ThreadedMonitorWork : public MonitorWork {
public:
    ThreadedMonitorWork(std::shared_ptr<ToviPlatform::MainExecutor> main, std::shared_ptr<ToviCore::Sleeper> sleeper);
    ~ThreadedMonitorWork() override;
    ThreadedMonitorWork(const ThreadedMonitorWork&) = delete;
    ThreadedMonitorWork& operator=(const ThreadedMonitorWork&) = delete;

    void start(std::string_view label, std::function<void()> job) override;
    void after(double seconds, std::shared_ptr<ToviCore::CancelToken> cancel,
               std::function<void(bool elapsed)> job) override;
    void close() override;

private:
    const std::shared_ptr<ToviPlatform::MainExecutor> main_;
    const std::shared_ptr<ToviCore::Sleeper> sleeper_;
    // Cancelled by close(); every timer also listens to it.
    const std::shared_ptr<ToviCore::CancelToken> closing_ = ToviCore::CancelToken::make();
    std::mutex lock_;
    bool closed_ = false;  // guarded by lock_
    ToviPlatform::ThreadGroup threads_{"tovi.model-server.work"};
};

}  // namespace ToviKit
