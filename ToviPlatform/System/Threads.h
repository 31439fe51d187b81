#pragma once
// Jobs an owner starts and ends. `ThreadGroup` runs each job on a thread of
// its own and joins them all; `JobGate` counts an owner's jobs while they
// run, so that the owner can close it and wait until none is left.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace ToviPlatform {

// Threads for jobs that block for long, one a job, owned and joined: the
// destructor waits for every one. A job that throws is logged. Waiting from
// one of the group's own threads (its job dropped the group's owner) waits
// for the others; that thread is joined by the process once it returns.
class ThreadGroup {
public:
    explicit ThreadGroup(std::string label = "tovi.job");
    ~ThreadGroup();
    ThreadGroup(const ThreadGroup&) = delete;
    ThreadGroup& operator=(const ThreadGroup&) = delete;

    void start(std::function<void()> job);
    // Returns once every thread started before has ended, the caller's own excepted.
    void join();
    // Threads whose job has not returned yet.
    [[nodiscard]] std::size_t running() const;
    // True on one of the group's threads.
    [[nodiscard]] bool isMember() const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

// The jobs of one owner while they run. A job enters as it starts and holds
// its pass until it returns; once the gate is closed nothing enters, so a
// job that starts late (or after its owner is gone) does nothing. Jobs hold
// the gate by shared ownership, the owner closes it before what the jobs
// read goes away.
class JobGate : public std::enable_shared_from_this<JobGate> {
public:
    // A job's place inside the gate; empty when it was refused.
    class Pass {
    public:
        Pass() = default;
        Pass(Pass&& other) noexcept;
        Pass& operator=(Pass&& other) = delete;
        ~Pass();
        explicit operator bool() const { return gate_ != nullptr; }

    private:
        friend class JobGate;
        Pass(std::shared_ptr<JobGate> gate, std::thread::id thread) : gate_(std::move(gate)), thread_(thread) {}
        std::shared_ptr<JobGate> gate_;
        std::thread::id thread_;
    };

    [[nodiscard]] static std::shared_ptr<JobGate> make();
    ~JobGate();
    JobGate(const JobGate&) = delete;
    JobGate& operator=(const JobGate&) = delete;

    // A pass for the calling thread's job; empty once the gate is closed.
    [[nodiscard]] Pass enter();
    // Lets nothing in from now on, then returns once every job inside has
    // left, but those of the calling thread (a job closing its own gate).
    void close();
    [[nodiscard]] bool isClosed() const;
    // Jobs inside now.
    [[nodiscard]] std::size_t inside() const;

    struct State;

private:
    JobGate();
    std::unique_ptr<State> state_;
};

}  // namespace ToviPlatform
