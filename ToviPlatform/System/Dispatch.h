#pragma once
// Serial queues, a small thread pool for detached jobs, and the main-thread
// executors. A job that throws is logged and does not stop its worker.
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>

namespace ToviPlatform {

// One worker thread running jobs in the order they were queued.
class SerialQueue {
public:
    explicit SerialQueue(std::string label);
    // Runs everything still queued (including jobs queued by those jobs),
    // then joins the worker.
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const std::string& label() const { return label_; }
    void async(std::function<void()> job);
    // Runs `job` on the queue after everything queued before and waits for
    // it; a call from the queue's own worker runs it inline. An exception
    // thrown by `job` reaches the caller.
    void sync(const std::function<void()>& job);
    template <class F>
    auto syncValue(F&& f) -> std::invoke_result_t<F&> {
        using R = std::invoke_result_t<F&>;
        if constexpr (std::is_void_v<R>) {
            sync([&] { f(); });
        } else {
            std::optional<R> out;
            sync([&] { out.emplace(f()); });
            return std::move(*out);
        }
    }
    // Waits until every job queued before this call has run. On the queue's
    // own worker it returns at once (waiting there could never end).
    void flush();
    // True on this queue's worker thread.
    [[nodiscard]] bool isCurrent() const;

    struct State;

private:
    std::string label_;
    std::shared_ptr<State> state_;
};

// A fixed number of worker threads for detached jobs.
class ThreadPool {
public:
    explicit ThreadPool(size_t workers, std::string label = "tovi.pool");
    // Runs what is still queued, then joins the workers.
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    void post(std::function<void()> job);
    size_t workerCount() const;
    // The process-wide pool.
    static ThreadPool& shared();

    struct State;

private:
    std::shared_ptr<State> state_;
};

// The main thread: the UI event loop in the app, ManualMainExecutor in tests.
class MainExecutor {
public:
    virtual ~MainExecutor() = default;
    virtual void post(std::function<void()> job) = 0;
    [[nodiscard]] virtual bool isMainThread() const = 0;
};

// Queues posted jobs until runUntilIdle(). The thread that made it is main
// until a runUntilIdle() call makes its caller main.
class ManualMainExecutor : public MainExecutor {
public:
    ManualMainExecutor();
    ~ManualMainExecutor() override;
    void post(std::function<void()> job) override;
    [[nodiscard]] bool isMainThread() const override;
    // Runs queued jobs, and jobs they post, on the calling thread until none
    // is left; returns how many ran.
    size_t runUntilIdle();
    size_t pendingCount() const;

    struct State;

private:
    std::unique_ptr<State> state_;
};

// The main thread of a command-line program: run() does posted jobs on the
// calling thread, in order, until quit(). Jobs posted after quit() are kept
// and dropped with the executor.
class LoopMainExecutor : public MainExecutor {
public:
    LoopMainExecutor();
    ~LoopMainExecutor() override;
    void post(std::function<void()> job) override;
    [[nodiscard]] bool isMainThread() const override;
    // Returns once quit() was called (at once when it already was); the
    // calling thread is main meanwhile.
    void run();
    // Does posted jobs on the calling thread until `done` answers true (asked
    // first and after each job) or quit() was called; whether `done` did.
    bool runUntil(const std::function<bool()>& done);
    // From any thread; the job running now finishes first.
    void quit();

    struct State;

private:
    std::unique_ptr<State> state_;
};

}  // namespace ToviPlatform
