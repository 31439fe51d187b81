/*
 * Runs queued blocks one at a time, in order, on a named thread. Callers and the loop share one
 * State, whose mutex guards the queue and flags and whose single condition variable signals every
 * change. An empty function in the queue ends the loop.
 */
#include "ToviSense/Tree/RunLoopThread.h"

#include <chrono>

namespace ToviSense {

struct RunLoopThread::State {
    std::mutex lock;
    std::condition_variable wake;
    std::deque<std::function<void()>> blocks;
    bool finished = false;
    bool ready = false;
    bool ended = false;
};

namespace {

void runBlocks(const std::shared_ptr<RunLoopThread::State>& state) {
    std::unique_lock<std::mutex> guard(state->lock);
    state->ready = true;
    state->wake.notify_all();
    for (;;) {
        state->wake.wait(guard, [&] { return !state->blocks.empty(); });
        // Moved out before the unlock, so the block can itself call perform without touching a
        // queue entry in use.
        auto block = std::move(state->blocks.front());
        state->blocks.pop_front();
        if (!block) {  // the finish marker
            state->ended = true;
            state->wake.notify_all();
            return;
        }
        guard.unlock();
        try {
            block();
        } catch (...) {
            // A failing block must not end the thread the observer lives on.
        }
        // Destroys the captures while unlocked; a captured object whose destructor calls perform
        // would otherwise block on the mutex.
        block = nullptr;
        guard.lock();
    }
}

}  // namespace

RunLoopThread::RunLoopThread(std::string name)
    : name_(std::move(name)), state_(std::make_shared<State>()), thread_(name_) {
    // The thread holds its own reference to the state, not to this object, so the loop can finish
    // after the object is destroyed from a block.
    thread_.start([state = state_] { runBlocks(state); });
    std::unique_lock<std::mutex> guard(state_->lock);
    state_->wake.wait(guard, [&] { return state_->ready; });
}

RunLoopThread::~RunLoopThread() {
    if (isCurrent()) {
        // From one of its blocks: nothing queued runs after its owner is gone.
        std::deque<std::function<void()>> dropped;
        {
            std::lock_guard<std::mutex> guard(state_->lock);
            state_->finished = true;
            dropped.swap(state_->blocks);
            // Swapping the queue may have removed an earlier finish marker, so a new one is always
            // added.
            state_->blocks.push_back(nullptr);
        }
    } else {
        finish();
    }
    thread_.join();
}

bool RunLoopThread::perform(std::function<void()> block) {
    // An empty function would be taken for the finish marker.
    if (!block) return false;
    std::lock_guard<std::mutex> guard(state_->lock);
    if (state_->finished) return false;
    state_->blocks.push_back(std::move(block));
    state_->wake.notify_all();
    return true;
}

void RunLoopThread::finish() {
    std::lock_guard<std::mutex> guard(state_->lock);
    if (state_->finished) return;
    state_->finished = true;
    // Goes behind the blocks already queued, so those still run first.
    state_->blocks.push_back(nullptr);
    state_->wake.notify_all();
}

bool RunLoopThread::waitUntilEnded(double seconds) {
    if (isCurrent()) return false;  // it cannot end while it waits for itself
    std::unique_lock<std::mutex> guard(state_->lock);
    // Without a prior finish the wait is refused at once.
    if (!state_->finished) return false;
    return state_->wake.wait_for(guard, std::chrono::duration<double>(seconds), [&] { return state_->ended; });
}

bool RunLoopThread::running() const {
    std::lock_guard<std::mutex> guard(state_->lock);
    return !state_->finished;
}

}  // namespace ToviSense
