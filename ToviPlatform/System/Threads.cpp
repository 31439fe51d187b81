#include "ToviPlatform/System/Threads.h"

#include <pthread.h>

#include <condition_variable>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "ToviPlatform/System/Log.h"
#include "ToviPlatform/System/internal/Reaper.h"

namespace ToviPlatform {

namespace {

const Logger& jobLog() {
    static const Logger* log = new Logger("Tovi", "runtime");
    return *log;
}

// Joins threads whose owner went away while they were still returning. Made
// once and never destroyed, like its thread, which serves it until the
// process ends.
struct Reaper {
    std::mutex lock;
    std::condition_variable cv;
    std::deque<std::thread> waiting;
    std::thread worker{[this] { serve(); }};

    [[noreturn]] void serve() {
        pthread_setname_np(pthread_self(), "tovi.reaper");
        for (;;) {
            std::thread next;
            {
                std::unique_lock<std::mutex> guard(lock);
                cv.wait(guard, [&] { return !waiting.empty(); });
                next = std::move(waiting.front());
                waiting.pop_front();
            }
            next.join();
        }
    }
};

}  // namespace

void joinOnceEnded(std::thread thread) {
    static Reaper* reaper = new Reaper();
    std::lock_guard<std::mutex> guard(reaper->lock);
    reaper->waiting.push_back(std::move(thread));
    reaper->cv.notify_one();
}

// MARK: - ThreadGroup

struct ThreadGroup::State {
    std::string label;
    mutable std::mutex lock;
    std::condition_variable cv;
    std::map<std::thread::id, std::thread> live;
    std::vector<std::thread> ended;
    bool abandoned = false;  // the group is gone; a thread still returning is the reaper's

    explicit State(std::string l) : label(std::move(l)) {}

    // Called by each thread as its job has returned.
    void finished() {
        std::lock_guard<std::mutex> guard(lock);
        auto it = live.find(std::this_thread::get_id());
        if (it == live.end()) return;
        std::thread self = std::move(it->second);
        live.erase(it);
        if (abandoned)
            joinOnceEnded(std::move(self));
        else
            ended.push_back(std::move(self));
        cv.notify_all();
    }

    std::vector<std::thread> takeEndedLocked() { return std::exchange(ended, {}); }
};

ThreadGroup::ThreadGroup(std::string label) : state_(std::make_shared<State>(std::move(label))) {}

ThreadGroup::~ThreadGroup() {
    join();
    std::lock_guard<std::mutex> guard(state_->lock);
    // Only the caller's own thread can be left: it is still returning from its job.
    state_->abandoned = true;
}

void ThreadGroup::start(std::function<void()> job) {
    std::vector<std::thread> ended;
    {
        // Under the lock: the new thread cannot finish before it is listed.
        std::lock_guard<std::mutex> guard(state_->lock);
        ended = state_->takeEndedLocked();
        std::thread thread([state = state_, job = std::move(job)]() mutable {
            pthread_setname_np(pthread_self(), state->label.substr(0, 15).c_str());
            try {
                job();
            } catch (const std::exception& e) {
                jobLog().error("job on " + state->label + " threw: " + e.what());
            } catch (...) {
                jobLog().error("job on " + state->label + " threw a non-standard exception");
            }
            // The job's captures go while this thread still counts as running:
            // the last hold on the group's owner may be among them.
            job = nullptr;
            state->finished();
        });
        const auto id = thread.get_id();
        state_->live.emplace(id, std::move(thread));
    }
    for (auto& t : ended) t.join();
}

void ThreadGroup::join() {
    const auto me = std::this_thread::get_id();
    std::vector<std::thread> ended;
    {
        std::unique_lock<std::mutex> guard(state_->lock);
        state_->cv.wait(
            guard, [&] { return state_->live.empty() || (state_->live.size() == 1 && state_->live.count(me) == 1); });
        ended = state_->takeEndedLocked();
    }
    for (auto& t : ended) t.join();
}

std::size_t ThreadGroup::running() const {
    std::lock_guard<std::mutex> guard(state_->lock);
    return state_->live.size();
}

bool ThreadGroup::isMember() const {
    std::lock_guard<std::mutex> guard(state_->lock);
    return state_->live.count(std::this_thread::get_id()) == 1;
}

// MARK: - JobGate

struct JobGate::State {
    mutable std::mutex lock;
    std::condition_variable cv;
    std::multiset<std::thread::id> inside;
    bool closed = false;
};

JobGate::JobGate() : state_(std::make_unique<State>()) {}

JobGate::~JobGate() = default;

std::shared_ptr<JobGate> JobGate::make() { return std::shared_ptr<JobGate>(new JobGate()); }

JobGate::Pass::Pass(Pass&& other) noexcept : gate_(std::exchange(other.gate_, nullptr)), thread_(other.thread_) {}

JobGate::Pass::~Pass() {
    if (!gate_) return;
    State& state = *gate_->state_;
    std::lock_guard<std::mutex> guard(state.lock);
    state.inside.erase(state.inside.find(thread_));
    // Under the lock: once close() sees the gate empty it may return and its owner go.
    state.cv.notify_all();
}

JobGate::Pass JobGate::enter() {
    const auto me = std::this_thread::get_id();
    std::lock_guard<std::mutex> guard(state_->lock);
    if (state_->closed) return {};
    state_->inside.insert(me);
    return Pass(shared_from_this(), me);
}

void JobGate::close() {
    const auto me = std::this_thread::get_id();
    std::unique_lock<std::mutex> guard(state_->lock);
    state_->closed = true;
    state_->cv.wait(guard, [&] { return state_->inside.size() == state_->inside.count(me); });
}

bool JobGate::isClosed() const {
    std::lock_guard<std::mutex> guard(state_->lock);
    return state_->closed;
}

std::size_t JobGate::inside() const {
    std::lock_guard<std::mutex> guard(state_->lock);
    return state_->inside.size();
}

}  // namespace ToviPlatform
