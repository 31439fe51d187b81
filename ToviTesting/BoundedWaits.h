#pragma once
// Thread hand-offs for tests. Every wait here is bounded by a generous
// real-time guard whose expiry only ever fails the test; it never paces it.
// (std::barrier and std::latch are avoided: their waits are unbounded and
// the libstdc++ 12 barrier can miss its wake-up.)
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <future>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>

namespace ToviTesting {

// Long enough for a loaded machine under ThreadSanitizer (a recording of
// painted and encoded frames took longer than 10 s there).
inline constexpr std::chrono::seconds kGuard{60};

// True once `future` is ready; false when the guard ran out first.
template <class T>
bool settles(const std::future<T>& future) {
    return future.wait_for(kGuard) == std::future_status::ready;
}

// Yields until `condition` holds; false when the guard ran out first.
template <class F>
bool eventually(F condition) {
    const auto until = std::chrono::steady_clock::now() + kGuard;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::yield();
    }
    return true;
}

// Runs `f` on a thread of its own. Unlike std::async, dropping the future
// never blocks, so a failed test cannot hang on a thread stuck in a wait.
// The future is ready only once that thread has ended, so whatever it left
// behind (f's captures, the thread-local state of the libraries it called)
// is gone when the test finishes: a thread still ending while the process
// exits shows up as a leak.
template <class F>
auto runAsync(F f) -> std::future<std::invoke_result_t<F&>> {
    using Result = std::invoke_result_t<F&>;
    std::packaged_task<Result()> task(std::move(f));
    auto result = task.get_future();
    std::promise<Result> ended;
    auto future = ended.get_future();
    // A detached reaper joins the worker and only then hands on its result.
    std::thread([worker = std::thread(std::move(task)), result = std::move(result),
                 ended = std::move(ended)]() mutable {
        worker.join();
        try {
            if constexpr (std::is_void_v<Result>) {
                result.get();
                ended.set_value();
            } else {
                ended.set_value(result.get());
            }
        } catch (...) {
            ended.set_exception(std::current_exception());
        }
    }).detach();
    return future;
}

// Lets `parties` threads start together. arriveAndWait() is false when not
// all of them arrived within the guard. It must outlive every waiter (share
// it when a party may still be leaving after its owner moved on).
class StartLine {
public:
    explicit StartLine(size_t parties) : parties_(parties) {}
    StartLine(const StartLine&) = delete;
    StartLine& operator=(const StartLine&) = delete;

    bool arriveAndWait() {
        std::unique_lock<std::mutex> guard(lock_);
        if (++arrived_ >= parties_) {
            cv_.notify_all();
            return true;
        }
        return cv_.wait_for(guard, kGuard, [&] { return arrived_ >= parties_; });
    }

private:
    std::mutex lock_;
    std::condition_variable cv_;
    const size_t parties_;
    size_t arrived_ = 0;
};

// Opens after `count` countDown() calls. wait() is false when the guard ran
// out before that.
class Latch {
public:
    explicit Latch(size_t count) : left_(count) {}
    Latch(const Latch&) = delete;
    Latch& operator=(const Latch&) = delete;

    void countDown() {
        std::lock_guard<std::mutex> guard(lock_);
        if (left_ > 0 && --left_ == 0) cv_.notify_all();
    }
    bool wait() {
        std::unique_lock<std::mutex> guard(lock_);
        return cv_.wait_for(guard, kGuard, [&] { return left_ == 0; });
    }

private:
    std::mutex lock_;
    std::condition_variable cv_;
    size_t left_;
};

}  // namespace ToviTesting
