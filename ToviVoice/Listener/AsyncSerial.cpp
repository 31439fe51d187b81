/*
 * Passes one busy flag from holder to holder in queue order. A caller that finds it taken queues a
 * waiter and sleeps; release() marks the front waiter granted and leaves busy_ set, so no newcomer
 * can slip in between. lock_ guards this bookkeeping only and is not held while the caller works.
 */
#include "ToviVoice/Listener/AsyncSerial.h"

#include <algorithm>
#include <optional>

#include "ToviPlatform/System/Assert.h"

namespace ToviVoice {

bool AsyncSerial::acquire(const ToviCore::CancelToken* token) {
    const auto me = std::this_thread::get_id();
    // Registered before the lock is taken: a handler of a token cancelled
    // already runs at once, on this thread.
    std::optional<std::int64_t> handler;
    if (token)
        handler = token->addHandler([this] {
            // Without lock_, a cancellation could fall between a waiter's check and its sleep, and
            // the wake-up would be lost.
            std::lock_guard inner(lock_);
            handedOver_.notify_all();
        });
    bool granted = false;
    {
        std::unique_lock guard(lock_);
        TOVI_ASSERT(!(busy_ && holder_ == me));
        if (!busy_) {
            busy_ = true;
            holder_ = me;
            granted = true;
        } else if (!token || !token->isCancelled()) {
            auto waiter = std::make_shared<Waiter>(Waiter{.thread = me});
            queue_.push_back(waiter);
            handedOver_.wait(guard, [&] { return waiter->granted || (token && token->isCancelled()); });
            // A grant that meets a cancellation wins. Otherwise the waiter must leave the queue,
            // or release() would hand the lock to nobody.
            granted = waiter->granted;
            if (!granted) queue_.erase(std::find(queue_.begin(), queue_.end(), waiter));
        }
    }
    if (token) token->removeHandler(handler);
    return granted;
}

void AsyncSerial::release() {
    std::lock_guard guard(lock_);
    TOVI_ASSERT(busy_);
    if (queue_.empty()) {
        busy_ = false;
        holder_ = {};
        return;
    }
    auto next = queue_.front();
    queue_.pop_front();
    next->granted = true;
    holder_ = next->thread;
    // All waiters share one condition variable, so all wake and each checks its own flag.
    handedOver_.notify_all();
}

bool AsyncSerial::isBusy() const {
    std::lock_guard guard(lock_);
    return busy_;
}

std::size_t AsyncSerial::waiting() const {
    std::lock_guard guard(lock_);
    return queue_.size();
}

bool AsyncSerial::heldByCaller() const {
    std::lock_guard guard(lock_);
    return busy_ && holder_ == std::this_thread::get_id();
}

}  // namespace ToviVoice
