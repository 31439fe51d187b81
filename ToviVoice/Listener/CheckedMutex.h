#pragma once
// A mutex that knows its holder, so that debug builds stop at a thread
// taking it a second time (a callback made under it that calls back in)
// instead of deadlocking. Otherwise a plain std::mutex.
#include <atomic>
#include <mutex>
#include <thread>

#include "ToviPlatform/System/Assert.h"

namespace ToviVoice {

class CheckedMutex {
public:
    void lock() {
        TOVI_ASSERT(!heldByCaller());
        mutex_.lock();
        holder_.store(std::this_thread::get_id(), std::memory_order_relaxed);
    }
    void unlock() {
        holder_.store(std::thread::id{}, std::memory_order_relaxed);
        mutex_.unlock();
    }
    bool try_lock() {
        TOVI_ASSERT(!heldByCaller());
        if (!mutex_.try_lock()) return false;
        holder_.store(std::this_thread::get_id(), std::memory_order_relaxed);
        return true;
    }
    [[nodiscard]] bool heldByCaller() const {
        return holder_.load(std::memory_order_relaxed) == std::this_thread::get_id();
    }

private:
    std::mutex mutex_;
    std::atomic<std::thread::id> holder_{};
};

}  // namespace ToviVoice
