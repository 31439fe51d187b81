#include "ToviPlatform/System/Dispatch.h"

#include <pthread.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

#include "ToviPlatform/System/Log.h"
#include "ToviPlatform/System/internal/Reaper.h"

namespace ToviPlatform {

namespace {

// Never destroyed, like the shared pool whose jobs may log while the process exits.
const Logger& runtimeLog() {
    static const Logger* log = new Logger("Tovi", "runtime");
    return *log;
}

// Runs a job; what it throws is logged, so the worker keeps going.
void runGuarded(const std::string& label, const std::function<void()>& job) {
    try {
        job();
    } catch (const std::exception& e) {
        runtimeLog().error("job on " + label + " threw: " + e.what());
    } catch (...) {
        runtimeLog().error("job on " + label + " threw a non-standard exception");
    }
}

void nameThisThread(const std::string& label) {
    // Linux allows 15 characters plus the terminator.
    pthread_setname_np(pthread_self(), label.substr(0, 15).c_str());
}

// A FIFO of jobs served by one or more workers, which drain it before they
// stop. Shared with the workers so an owner destroyed on its own worker
// thread leaves them valid until they finish.
struct JobQueue {
    std::string label;
    std::mutex lock;
    std::condition_variable cv;
    std::deque<std::function<void()>> jobs;
    bool stopping = false;
    std::vector<std::thread> threads;

    explicit JobQueue(std::string l) : label(std::move(l)) {}

    void push(std::function<void()> job) {
        // Notified under the lock: once a worker can take the job, posting
        // touches the queue no more, so whoever saw the job done may end it.
        std::lock_guard<std::mutex> guard(lock);
        jobs.push_back(std::move(job));
        cv.notify_one();
    }

    void serve() {
        nameThisThread(label);
        while (true) {
            std::function<void()> job;
            {
                std::unique_lock<std::mutex> guard(lock);
                cv.wait(guard, [&] { return stopping || !jobs.empty(); });
                if (jobs.empty()) return;
                job = std::move(jobs.front());
                jobs.pop_front();
            }
            runGuarded(label, job);
        }
    }

    static void start(const std::shared_ptr<JobQueue>& q, size_t workers) {
        std::lock_guard<std::mutex> guard(q->lock);
        for (size_t i = 0; i < workers; ++i) q->threads.emplace_back([q] { q->serve(); });
    }

    // Lets the workers drain and stop, then joins them. From one of them,
    // the others are joined and the caller's own thread is joined by the
    // process once it has drained the queue (the workers hold it alive).
    static void stop(const std::shared_ptr<JobQueue>& q) {
        std::vector<std::thread> threads;
        {
            std::lock_guard<std::mutex> guard(q->lock);
            q->stopping = true;
            threads = std::move(q->threads);
        }
        q->cv.notify_all();
        const auto me = std::this_thread::get_id();
        for (auto& t : threads) {
            if (t.get_id() == me)
                joinOnceEnded(std::move(t));
            else
                t.join();
        }
    }
};

}  // namespace

// MARK: - SerialQueue

struct SerialQueue::State : JobQueue {
    using JobQueue::JobQueue;
    std::thread::id worker;
};

SerialQueue::SerialQueue(std::string label) : label_(label), state_(std::make_shared<State>(std::move(label))) {
    JobQueue::start(state_, 1);
    std::lock_guard<std::mutex> guard(state_->lock);
    state_->worker = state_->threads.front().get_id();
}

SerialQueue::~SerialQueue() { JobQueue::stop(state_); }

void SerialQueue::async(std::function<void()> job) { state_->push(std::move(job)); }

bool SerialQueue::isCurrent() const { return std::this_thread::get_id() == state_->worker; }

void SerialQueue::sync(const std::function<void()>& job) {
    if (isCurrent()) {
        job();
        return;
    }
    std::mutex lock;
    std::condition_variable cv;
    bool done = false;
    std::exception_ptr failure;
    state_->push([&] {
        try {
            job();
        } catch (...) {
            failure = std::current_exception();
        }
        // Notified under the lock: the waiter may return and destroy these
        // the moment it sees `done`.
        std::lock_guard<std::mutex> guard(lock);
        done = true;
        cv.notify_all();
    });
    std::unique_lock<std::mutex> guard(lock);
    cv.wait(guard, [&] { return done; });
    if (failure) std::rethrow_exception(failure);
}

void SerialQueue::flush() {
    // On the worker, everything queued before the running job has run.
    if (isCurrent()) return;
    sync([] {});
}

// MARK: - ThreadPool

struct ThreadPool::State : JobQueue {
    using JobQueue::JobQueue;
    size_t count = 0;
};

ThreadPool::ThreadPool(size_t workers, std::string label) : state_(std::make_shared<State>(std::move(label))) {
    state_->count = std::max<size_t>(1, workers);
    JobQueue::start(state_, state_->count);
}

ThreadPool::~ThreadPool() { JobQueue::stop(state_); }

void ThreadPool::post(std::function<void()> job) { state_->push(std::move(job)); }

size_t ThreadPool::workerCount() const { return state_->count; }

ThreadPool& ThreadPool::shared() {
    // Never destroyed: detached jobs may still run while the process exits.
    static ThreadPool* pool = [] {
        const size_t cores = std::thread::hardware_concurrency();
        return new ThreadPool(std::clamp<size_t>(cores, 4, 8), "tovi.pool");
    }();
    return *pool;
}

// MARK: - ManualMainExecutor

struct ManualMainExecutor::State {
    mutable std::mutex lock;
    std::deque<std::function<void()>> jobs;
    std::thread::id main = std::this_thread::get_id();
};

ManualMainExecutor::ManualMainExecutor() : state_(std::make_unique<State>()) {}

ManualMainExecutor::~ManualMainExecutor() = default;

void ManualMainExecutor::post(std::function<void()> job) {
    std::lock_guard<std::mutex> guard(state_->lock);
    state_->jobs.push_back(std::move(job));
}

bool ManualMainExecutor::isMainThread() const {
    std::lock_guard<std::mutex> guard(state_->lock);
    return std::this_thread::get_id() == state_->main;
}

size_t ManualMainExecutor::runUntilIdle() {
    {
        std::lock_guard<std::mutex> guard(state_->lock);
        state_->main = std::this_thread::get_id();
    }
    size_t ran = 0;
    while (true) {
        std::function<void()> job;
        {
            std::lock_guard<std::mutex> guard(state_->lock);
            if (state_->jobs.empty()) return ran;
            job = std::move(state_->jobs.front());
            state_->jobs.pop_front();
        }
        runGuarded("main", job);
        ++ran;
    }
}

size_t ManualMainExecutor::pendingCount() const {
    std::lock_guard<std::mutex> guard(state_->lock);
    return state_->jobs.size();
}

// MARK: - LoopMainExecutor

struct LoopMainExecutor::State {
    mutable std::mutex lock;
    std::condition_variable changed;
    std::deque<std::function<void()>> jobs;
    bool quit = false;
    std::thread::id main = std::this_thread::get_id();
};

LoopMainExecutor::LoopMainExecutor() : state_(std::make_unique<State>()) {}

LoopMainExecutor::~LoopMainExecutor() = default;

void LoopMainExecutor::post(std::function<void()> job) {
    {
        std::lock_guard<std::mutex> guard(state_->lock);
        state_->jobs.push_back(std::move(job));
    }
    state_->changed.notify_one();
}

bool LoopMainExecutor::isMainThread() const {
    std::lock_guard<std::mutex> guard(state_->lock);
    return std::this_thread::get_id() == state_->main;
}

void LoopMainExecutor::run() {
    (void)runUntil([] { return false; });
}

bool LoopMainExecutor::runUntil(const std::function<bool()>& done) {
    std::unique_lock<std::mutex> guard(state_->lock);
    state_->main = std::this_thread::get_id();
    while (true) {
        guard.unlock();
        if (done()) return true;
        guard.lock();
        state_->changed.wait(guard, [this] { return state_->quit || !state_->jobs.empty(); });
        if (state_->quit) return false;
        auto job = std::move(state_->jobs.front());
        state_->jobs.pop_front();
        guard.unlock();
        runGuarded("main", job);
        job = nullptr;  // what the job holds goes on this thread, outside the lock
        guard.lock();
    }
}

void LoopMainExecutor::quit() {
    {
        std::lock_guard<std::mutex> guard(state_->lock);
        state_->quit = true;
    }
    state_->changed.notify_all();
}

}  // namespace ToviPlatform
