#pragma once
// The coordinator's jobs off the main thread: each on a thread of its own,
// counted while it runs and refused once closed; what a job leaves for the
// main thread runs there only while the jobs are open. The coordinator
// closes them when it shuts down, which joins every one, so each must end
// soon once the work it waits on has been stopped.
#include <cstddef>
#include <functional>
#include <memory>

#include "ToviCore/Runtime/Clock.h"
#include "ToviPlatform/System/Dispatch.h"
#include "ToviPlatform/System/Threads.h"

namespace ToviKit {

class CoordinatorJobs {
public:
    // The main thread outlives the jobs.
    explicit CoordinatorJobs(ToviPlatform::MainExecutor& main) : main_(main) {}

    // Runs `work` off the main thread, then what it returns (if anything) on
    // the main thread unless the jobs were closed meanwhile.
    void offMain(std::function<std::function<void()>()> work);
    // Runs `job` off the main thread, even once closed, and returns once it
    // has ended, or once `seconds` have passed on `clock` (`sleeper`'s,
    // which outlives the jobs) while it goes on; whether it ended. A close
    // joins it.
    bool runWaiting(std::function<void()> job, double seconds, const ToviCore::Clock& clock,
                    ToviCore::Sleeper& sleeper);
    // Queued or running.
    [[nodiscard]] std::size_t inFlight() const { return gate_->inside(); }
    // Lets no job in from now on, then returns once every one has ended.
    void close();

private:
    ToviPlatform::MainExecutor& main_;
    const std::shared_ptr<ToviPlatform::JobGate> gate_ = ToviPlatform::JobGate::make();
    ToviPlatform::ThreadGroup threads_{"tovi.coordinator"};
};

}  // namespace ToviKit
