#include "ToviModels/Loop/LoopTask.h"

#include <utility>

namespace ToviModels {

std::shared_ptr<LoopTask> LoopTask::start(ToviPlatform::ThreadGroup& owner, Body body) {
    auto task = std::make_shared<LoopTask>();
    owner.start([task, body = std::move(body)] {
        try {
            body(task->token_);
        } catch (...) {
            // A body reports its outcome through what it resolves; a throw only ends it, and `done_` must still fire.
        }
        std::lock_guard<std::mutex> guard(task->done_->lock);
        task->done_->done = true;
        task->done_->cv.notify_all();
    });
    return task;
}

void LoopTask::cancel() { token_->cancel("cancelled"); }

void LoopTask::wait() const {
    std::unique_lock<std::mutex> guard(done_->lock);
    done_->cv.wait(guard, [&] { return done_->done; });
}

bool LoopTask::waitUnless(const ToviCore::CancelToken& stop) const {
    // The handler holds the state: it may still run after this returns.
    auto key = stop.addHandler([done = done_] {
        std::lock_guard<std::mutex> guard(done->lock);
        done->cv.notify_all();
    });
    bool finished;
    {
        std::unique_lock<std::mutex> guard(done_->lock);
        done_->cv.wait(guard, [&] { return done_->done || stop.isCancelled(); });
        finished = done_->done;
    }
    stop.removeHandler(key);
    return finished;
}

}  // namespace ToviModels
