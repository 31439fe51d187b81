/*
 * Runs each job and timer on a thread of one group and brings timer results back through the main
 * executor. Closing first bars new threads, then wakes the sleeping timers, then joins.
 */
#include "ToviKit/ModelServer/MonitorWork.h"

#include <utility>

namespace ToviKit {

ThreadedMonitorWork::ThreadedMonitorWork(std::shared_ptr<ToviPlatform::MainExecutor> main,
                                         std::shared_ptr<ToviCore::Sleeper> sleeper)
    : main_(std::move(main)), sleeper_(std::move(sleeper)) {}

ThreadedMonitorWork::~ThreadedMonitorWork() { close(); }

void ThreadedMonitorWork::start(std::string_view label, std::function<void()> job) {
    (void)label;
    // Held while the thread is added, so none can slip in once close() has set closed_.
    std::lock_guard<std::mutex> guard(lock_);
    if (closed_) return;
    threads_.start(std::move(job));
}

void ThreadedMonitorWork::after(double seconds, std::shared_ptr<ToviCore::CancelToken> cancel,
                                std::function<void(bool elapsed)> job) {
    if (!cancel) cancel = ToviCore::CancelToken::make();
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (!closed_) {
            threads_.start([main = main_, sleeper = sleeper_, closing = closing_, cancel, seconds,
                            job = std::move(job)]() mutable {
                // Either token ends the sleep early.
                auto key = closing->addHandler([cancel] { cancel->cancel("the monitor's work is closing"); });
                // The second test makes a cancel that arrives just as the sleep ends count as not
                // elapsed.
                const bool elapsed = sleeper->sleep(seconds, cancel.get()) && !cancel->isCancelled();
                closing->removeHandler(key);
                main->post([job = std::move(job), elapsed] { job(elapsed); });
            });
            return;
        }
    }
    main_->post([job = std::move(job)] { job(false); });
}

void ThreadedMonitorWork::close() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        closed_ = true;
    }
    // Cancelled before the join, which would otherwise wait out every sleep.
    closing_->cancel("the monitor's work is closing");
    threads_.join();
}

}  // namespace ToviKit
