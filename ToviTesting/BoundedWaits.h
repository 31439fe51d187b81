#pragma once
// Thread hand-offs for tests. Every wait here is bounded by a generous
// real-time guard whose expiry only ever fails the test; it never paces it.
// (std::barrier and std::latch are avoided: their waits are unbounded and
// the libstdc++ 12 barrier can miss its wake-up.)
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <list>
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

// The longest pause between two checks of eventually(): a condition that
// comes true is seen within it, and a waiting thread wakes at most this often.
inline constexpr std::chrono::microseconds kLongestPause{1000};

// Checks `condition` until it holds; false when the guard ran out first.
// The pause between checks starts at a yield and doubles up to
// kLongestPause, so a quick hand-off is seen at once and a long wait leaves
// the cores to the threads it waits for.
template <class F>
bool eventually(F condition) {
    const auto until = std::chrono::steady_clock::now() + kGuard;
    std::chrono::microseconds pause{0};
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) return false;
        if (pause.count() == 0)
            std::this_thread::yield();
        else
            std::this_thread::sleep_for(pause);
        pause = std::min(kLongestPause, std::max(2 * pause, std::chrono::microseconds(1)));
    }
    return true;
}

// eventually() for a condition about threads that wait on a manual `clock`,
// and that may move the clock on: a check that moved it is followed by the
// next at once, and otherwise the pause ends as soon as another thread
// starts to wait on the clock.
template <class ManualClock, class F>
bool eventually(ManualClock& clock, F condition) {
    const auto until = std::chrono::steady_clock::now() + kGuard;
    std::chrono::microseconds pause{0};
    for (;;) {
        const double before = clock.now();
        if (condition()) return true;
        if (std::chrono::steady_clock::now() > until) return false;
        if (clock.now() != before) {
            pause = std::chrono::microseconds(0);
            std::this_thread::yield();
            continue;
        }
        pause = std::min(kLongestPause, std::max(2 * pause, std::chrono::microseconds(1)));
        (void)clock.waitForSleepers(clock.sleeperCount() + 1, std::chrono::duration<double>(pause).count());
    }
}

namespace detail {

// Owns the threads runAsync starts. Each says when it is done; done ones are
// joined as new ones start, and every one before the process exits. One still
// running by then (a test left it stuck) ends the process with a failure
// rather than be cut off mid-work.
class AsyncThreads {
public:
    static AsyncThreads& shared() {
        static AsyncThreads threads;
        return threads;
    }
    AsyncThreads(const AsyncThreads&) = delete;
    AsyncThreads& operator=(const AsyncThreads&) = delete;

    template <class F>
    void start(F body) {
        std::lock_guard<std::mutex> guard(lock_);
        joinDone();
        auto entry = entries_.emplace(entries_.end());
        entry->thread = std::thread([this, entry, body = std::move(body)]() mutable {
            body();
            {
                std::lock_guard<std::mutex> guard(lock_);
                entry->done = true;
            }
            ended_.notify_all();
        });
    }

private:
    struct Entry {
        std::thread thread;
        bool done = false;
    };

    AsyncThreads() = default;
    ~AsyncThreads() {
        // A forked child that exits has none of its parent's threads.
        if (::getpid() != owner_) return;
        std::unique_lock<std::mutex> guard(lock_);
        const auto allDone = [&] {
            return std::all_of(entries_.begin(), entries_.end(), [](const Entry& e) { return e.done; });
        };
        if (!ended_.wait_for(guard, kGuard, allDone)) {
            std::fputs("runAsync: a test's thread was still running when the process ended\n", stderr);
            std::_Exit(EXIT_FAILURE);
        }
        joinDone();
    }
    // With lock_ held.
    void joinDone() {
        for (auto it = entries_.begin(); it != entries_.end();) {
            if (!it->done) {
                ++it;
                continue;
            }
            it->thread.join();
            it = entries_.erase(it);
        }
    }

    const pid_t owner_ = ::getpid();
    std::mutex lock_;
    std::condition_variable ended_;
    std::list<Entry> entries_;
};

}  // namespace detail

// Runs `f` on a thread of its own. Unlike std::async, dropping the future
// never blocks, so a failed test cannot hang on a thread stuck in a wait.
// The future is ready only once that thread has ended, so whatever it left
// behind (f's captures, the thread-local state of the libraries it called)
// is gone when the test finishes: a thread still ending while the process
// exits shows up as a leak. The threads are owned by one keeper, which joins
// them all before the process exits.
template <class F>
auto runAsync(F f) -> std::future<std::invoke_result_t<F&>> {
    using Result = std::invoke_result_t<F&>;
    std::packaged_task<Result()> task(std::move(f));
    auto result = task.get_future();
    std::promise<Result> ended;
    auto future = ended.get_future();
    // The reaper joins the worker and only then hands on its result.
    detail::AsyncThreads::shared().start(
        [worker = std::thread(std::move(task)), result = std::move(result), ended = std::move(ended)]() mutable {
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
        });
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
