#include "ToviModels/Loop/LoopTask.h"

#include <thread>
#include <utility>

namespace ToviModels {

std::shared_ptr<LoopTask> LoopTask::start(Body body) {
    auto task = std::make_shared<LoopTask>();
    std::thread([task, body = std::move(body)] {
        try {
            body(task->token_);
        } catch (...) {
            // A body reports its outcome through what it resolves; a throw only ends it, and `done_` must still fire.
        }
        task->done_->resolve(std::monostate{});
    }).detach();
    return task;
}

void LoopTask::cancel() { token_->cancel("cancelled"); }

void LoopTask::wait() const { done_->wait(); }

}  // namespace ToviModels
