#pragma once
// A task of the tool loop: a thread of its owner's group with a cancel token
// and a signal when its body has returned.
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "ToviCore/Runtime/CancelToken.h"
#include "ToviPlatform/System/Threads.h"

namespace ToviModels {

class LoopTask {
public:
    using Body = std::function<void(const std::shared_ptr<ToviCore::CancelToken>&)>;

    // Starts body on a new thread of `owner`, which joins it; what it throws is dropped.
    static std::shared_ptr<LoopTask> start(ToviPlatform::ThreadGroup& owner, Body body);

    void cancel();
    [[nodiscard]] bool isCancelled() const { return token_->isCancelled(); }
    // Blocks until the body has returned.
    void wait() const;
    // Blocks until the body has returned (true) or `stop` is cancelled (false).
    [[nodiscard]] bool waitUnless(const ToviCore::CancelToken& stop) const;

    LoopTask() = default;

private:
    struct Done {
        std::mutex lock;
        std::condition_variable cv;
        bool done = false;
    };

    std::shared_ptr<ToviCore::CancelToken> token_ = ToviCore::CancelToken::make();
    std::shared_ptr<Done> done_ = std::make_shared<Done>();
};

}  // namespace ToviModels
