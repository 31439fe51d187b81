/*
 * Holds timed jobs in one sorted map and runs them one at a time on a single thread. after() and
 * cancel() edit the map under the lock, bump a change counter and notify the sleeper, so the
 * thread drops an outdated deadline and looks again. Map, flags and counter live in a State that
 * owner and thread share, which lets a job destroy the owner while the loop is still on the stack.
 */
#include "ToviVoice/Sounds/DelayedJobs.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <utility>

namespace ToviVoice {

struct DelayedJobs::State {
    State(const ToviCore::Clock& clock, ToviCore::Sleeper& sleeper) : clock(clock), sleeper(sleeper) {}
    const ToviCore::Clock& clock;
    ToviCore::Sleeper& sleeper;
    std::mutex lock;
    std::condition_variable idle;
    // (due, id) → job: due order, then the order they were set.
    std::map<std::pair<double, std::uint64_t>, std::function<void()>> jobs;
    std::uint64_t nextId = 1;
    std::uint64_t changes = 0;
    bool running = false;
    bool stopping = false;

    // Call with the lock held. The map is sorted by due time, so its first entry answers for the
    // rest.
    [[nodiscard]] bool dueLocked(double now) const { return !jobs.empty() && jobs.begin()->first.first <= now; }

    static void run(const std::shared_ptr<State>& state) {
        std::unique_lock guard(state->lock);
        while (!state->stopping) {
            const double now = state->clock.now();
            if (state->dueLocked(now)) {
                auto job = std::move(state->jobs.begin()->second);
                state->jobs.erase(state->jobs.begin());
                // Set in the same locked stretch that takes the job out of the map; otherwise
                // settle() could find nothing due while this job has yet to run.
                state->running = true;
                guard.unlock();
                job();
                // Destroys the job's captures while unlocked, as their destructors may call back
                // in here, and before running turns false, so settle() waits for them too.
                job = nullptr;
                guard.lock();
                state->running = false;
                state->idle.notify_all();
                continue;
            }
            state->idle.notify_all();
            // With nothing set, look again now and then; every change notifies the sleeper.
            const double deadline = state->jobs.empty() ? now + 60 : state->jobs.begin()->first.first;
            // Read before unlocking: a job added between here and the wait changes the counter, so
            // the wait's check sees it even when the notification came first.
            const std::uint64_t seen = state->changes;
            guard.unlock();
            (void)state->sleeper.waitForNotified(
                [&] {
                    std::lock_guard check(state->lock);
                    return state->stopping || state->changes != seen;
                },
                deadline);
            guard.lock();
        }
        state->idle.notify_all();
    }
};

DelayedJobs::DelayedJobs(const ToviCore::Clock& clock, ToviCore::Sleeper& sleeper, std::string label)
    : state_(std::make_shared<State>(clock, sleeper)), thread_(std::move(label)) {
    thread_.start([state = state_] { State::run(state); });
}

DelayedJobs::~DelayedJobs() {
    std::map<std::pair<double, std::uint64_t>, std::function<void()>> dropped;
    {
        std::lock_guard guard(state_->lock);
        state_->stopping = true;
        dropped.swap(state_->jobs);
        ++state_->changes;
    }
    state_->sleeper.notify();
    thread_.join();
}

std::uint64_t DelayedJobs::after(double seconds, std::function<void()> job) {
    const double due = state_->clock.now() + std::max(seconds, 0.0);
    std::uint64_t id = 0;
    {
        std::lock_guard guard(state_->lock);
        id = state_->nextId++;
        state_->jobs.emplace(std::make_pair(due, id), std::move(job));
        ++state_->changes;
    }
    state_->sleeper.notify();
    return id;
}

void DelayedJobs::cancel(std::uint64_t id) {
    std::function<void()> dropped;
    {
        std::lock_guard guard(state_->lock);
        // Keys begin with the due time, so an id needs a scan. A job the thread has already taken
        // is not found; it runs on, and cancel() does not wait for it.
        for (auto it = state_->jobs.begin(); it != state_->jobs.end(); ++it) {
            if (it->first.second == id) {
                dropped = std::move(it->second);
                state_->jobs.erase(it);
                break;
            }
        }
        ++state_->changes;
        state_->idle.notify_all();
    }
    state_->sleeper.notify();
}

std::size_t DelayedJobs::pending() const {
    std::lock_guard guard(state_->lock);
    return state_->jobs.size();
}

bool DelayedJobs::settle(double realTimeoutSeconds) {
    std::unique_lock guard(state_->lock);
    return state_->idle.wait_for(guard, std::chrono::duration<double>(realTimeoutSeconds), [&] {
        // Called from inside a job this holds false until the timeout, unless stopping, because
        // running is true for that very job.
        return state_->stopping || (!state_->running && !state_->dueLocked(state_->clock.now()));
    });
}

}  // namespace ToviVoice
