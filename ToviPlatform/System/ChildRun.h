#pragma once
// One child run with its output read: the program in a process group of
// its own, held unreaped after its end (so its group's id stays its own),
// its standard output and error read on threads of the run's own until
// every writer is gone or the reading is stopped, and its group ended in
// two steps, asked and then made to. How long each step waits is the
// caller's (its clock, its grace); this holds the parts every runner of a
// child needs.
//
//   Process::ChildRun run(spawn, {.sink = [&](std::string_view bytes, bool) { collected.append(bytes); }});
//   auto status = run.child().waitUntil(clock, deadline, stopWanted);
//   if (!status) run.askToEnd();
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "ToviPlatform/System/Process.h"

namespace ToviPlatform::Process {

class ChildRun {
public:
    struct Output {
        // Standard error on a pipe of its own; otherwise both share one and
        // come in the order written.
        bool apart = false;
        // Bytes as read, on the reader's thread; `isError` for standard
        // error read apart. Each reader calls it in the order read.
        std::function<void(std::string_view bytes, bool isError)> sink = [](std::string_view, bool) {};
        // A reader's pipe ended or its reading stopped, on its thread, after
        // its last bytes and before it counts as done.
        std::function<void(bool isError)> ended = [](bool) {};
        // A reader counts as done now (to wake whoever waits for it).
        std::function<void()> done = [] {};
    };

    // Spawns `request` with its output and error going to the readers and
    // held until released. Throws ProcessError.
    ChildRun(Spawn request, Output output);
    // Stops the reading and joins the readers. The child itself goes with
    // child(): a handle still running kills its group.
    ~ChildRun();
    ChildRun(const ChildRun&) = delete;
    ChildRun& operator=(const ChildRun&) = delete;

    [[nodiscard]] Child& child() { return *child_; }
    // Every reader is done.
    [[nodiscard]] bool readersDone() const { return running_.load() == 0; }
    // The readers end at once, whoever still holds the pipes; from any thread.
    void stopReading();

    // SIGTERM to the group and the child, then SIGKILL: each reaches the
    // group only while the child is unreaped.
    void askToEnd();
    void makeEnd();

private:
    void read(Files::Descriptor pipe, bool isError);

    void joinReaders();

    Output output_;
    Pipe stop_;  // its write end closing makes its read end readable
    std::once_flag stopped_;
    std::atomic<int> running_{0};
    std::vector<std::thread> readers_;
    std::optional<Child> child_;  // made first, then the readers
};

}  // namespace ToviPlatform::Process
