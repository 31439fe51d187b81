#pragma once
// A detached task of the tool loop: a thread of its own with a cancel token
// and a signal when its body has returned.
#include <functional>
#include <memory>
#include <variant>

#include "ToviCore/Runtime/CancelToken.h"
#include "ToviCore/Runtime/OneShot.h"

namespace ToviModels {

class LoopTask {
public:
    using Body = std::function<void(const std::shared_ptr<ToviCore::CancelToken>&)>;

    // Starts body on a new detached thread; what it throws is dropped.
    static std::shared_ptr<LoopTask> start(Body body);

    void cancel();
    [[nodiscard]] bool isCancelled() const { return token_->isCancelled(); }
    // Blocks until the body has returned.
    void wait() const;
    [[nodiscard]] bool finished() const { return done_->isResolved(); }

    LoopTask() = default;

private:
    std::shared_ptr<ToviCore::CancelToken> token_ = ToviCore::CancelToken::make();
    std::shared_ptr<ToviCore::OneShotSignal> done_ = ToviCore::OneShotSignal::make();
};

}  // namespace ToviModels
