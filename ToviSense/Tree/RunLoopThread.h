#pragma once
// A dedicated thread that runs scheduled blocks one at a time, in order, for
// the accessibility observer. Blocks scheduled after finish() never run.
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "ToviPlatform/System/Threads.h"

namespace ToviSense {

class RunLoopThread {
public:
    // Starts the thread and returns once it runs.
    explicit RunLoopThread(std::string name = "tovi.sense.axobserver");
    // Finishes the thread and waits for it. Called from one of its blocks, it
    // drops the blocks still queued and returns at once: the thread ends as
    // that block returns.
    ~RunLoopThread();
    RunLoopThread(const RunLoopThread&) = delete;
    RunLoopThread& operator=(const RunLoopThread&) = delete;

    // Queues a block; false (dropped) once the thread has been finished.
    bool perform(std::function<void()> block);
    // Ends the thread after the blocks queued so far.
    void finish();
    // Waits (at most `seconds` of real time) until a finished thread has run
    // its last block; false when it has not by then, was never finished, or
    // is asked on the thread itself.
    bool waitUntilEnded(double seconds);
    // True while the thread runs and takes blocks.
    bool running() const;
    bool isCurrent() const { return thread_.isMember(); }

    struct State;

private:
    std::string name_;
    // Shared with the thread, which may outlive this object when the last
    // owner lets go of it from a block running on the thread itself.
    std::shared_ptr<State> state_;
    ToviPlatform::ThreadGroup thread_;
};

}  // namespace ToviSense
