#pragma once
// Child processes for the programs the agent runs: each in a process group
// of its own, with no descriptor of this process but the three standard
// ones, reaped by a watcher of its own as soon as it ends (or, when asked,
// only once released), and signalled only while it has not been reaped
// (through a pidfd where the kernel has one), so a signal never reaches a
// process that took over its pid or its group's id.
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "ToviPlatform/System/Files.h"
#include "ToviPlatform/System/Timebase.h"

namespace ToviPlatform::Process {

class ProcessError : public std::runtime_error {
public:
    ProcessError(const std::string& what, int code) : std::runtime_error(what), code(code) {}
    int code;  // errno
    // The errno's name ("ENOENT").
    [[nodiscard]] std::string name() const;
};

// Both ends of a pipe; each closes on exec, so only what a spawn hands on
// reaches a child.
struct Pipe {
    Files::Descriptor read;
    Files::Descriptor write;
};
// Throws ProcessError.
[[nodiscard]] Pipe openPipe();

struct Spawn {
    Files::Path program;                 // an absolute path; PATH is not searched
    std::vector<std::string> arguments;  // after the program's own path
    std::optional<Files::Path> folder;   // the working folder; nothing: this process's
    // The child's whole environment, in this order; nothing: this process's.
    std::optional<std::vector<std::pair<std::string, std::string>>> environment;
    // Descriptors of this process that become the child's standard input,
    // output and error; -1: /dev/null.
    int input = -1;
    int output = -1;
    int error = -1;
    // An ended child stays unreaped until release(), so its pid and its
    // group's id stay its own and the group's other processes can still be
    // signalled safely.
    bool holdUntilReleased = false;
};

// How a child ended; neither field when something else reaped it first.
struct ExitStatus {
    std::optional<int> code;    // the exit code, when it exited
    std::optional<int> signal;  // the signal that ended it
    // The exit code, or 128 plus the signal, as a shell tells it; -1 when
    // neither is known.
    [[nodiscard]] int shellStatus() const { return code ? *code : signal ? 128 + *signal : -1; }
    bool operator==(const ExitStatus&) const = default;
};

// A running or ended child. When the handle goes while the child still
// runs, its process group is killed and the child reaped.
class Child {
public:
    Child(Child&&) noexcept;
    Child& operator=(Child&&) noexcept;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child();

    // The child's pid, which is also its process group's id.
    [[nodiscard]] int pid() const;
    // Whether it is watched and signalled through a pidfd.
    [[nodiscard]] bool hasPidfd() const;
    // Until the child has ended.
    [[nodiscard]] bool alive() const;
    // How it ended, once it has ended.
    [[nodiscard]] std::optional<ExitStatus> status() const;
    // Blocks until it has ended.
    ExitStatus wait();
    // Blocks until it has ended (its status), `clock` reaches
    // `deadline` or `stop` holds (nothing; the child goes on). `stop` is
    // checked when the clock moves or is woken.
    std::optional<ExitStatus> waitUntil(Timebase& clock, double deadline, const std::function<bool()>& stop = {});
    // Sends `signal` to the child; false when it has ended already or the
    // signal could not be sent.
    bool signal(int signal);
    // Sends `signal` to every process left in its group; false once the
    // child has been reaped (its group's id may belong to others by then)
    // or when no process is left.
    bool signalGroup(int signal);
    // Reaps a child held after its end (see Spawn::holdUntilReleased); the
    // handle going does it too. Nothing for a child still running.
    void release();
    // Lets a child still running, and its group, run on once the handle
    // goes: neither is signalled then, and the child is reaped whenever it
    // ends (held or not). Nothing for a child that has ended.
    void leaveRunning();

    struct State;

private:
    friend Child spawn(const Spawn& request);
    explicit Child(std::shared_ptr<State> state);
    std::shared_ptr<State> state_;
};

// Starts the program in a new process group of its own, with the standard
// descriptors of `request`, every other descriptor closed, the signal mask
// cleared and the usual signals at their defaults. Throws ProcessError with
// the errno of a spawn that failed (ENOENT for a missing program or folder).
[[nodiscard]] Child spawn(const Spawn& request);

// Makes spawn act as on a kernel without pidfds, so children are waited for
// and signalled by pid (tests).
void setPidfdUnsupportedForTesting(bool unsupported);

// A process this one did not start (a daemon a child left behind), held
// through a pidfd: it is signalled only while it has not ended, so a signal
// never reaches a process that took over its pid.
class HeldProcess {
public:
    HeldProcess(HeldProcess&&) noexcept;
    HeldProcess& operator=(HeldProcess&&) noexcept;
    HeldProcess(const HeldProcess&) = delete;
    HeldProcess& operator=(const HeldProcess&) = delete;
    ~HeldProcess();

    [[nodiscard]] int pid() const { return pid_; }
    // Until it has ended (an ended process nobody reaped yet has ended).
    [[nodiscard]] bool alive() const;
    // Its arguments, its own path first, and the user id it runs as; nothing
    // once it has ended or when they cannot be read. Read while it is alive,
    // they are its own, never those of a process that took its pid after.
    struct Identity {
        std::vector<std::string> arguments;
        unsigned user = 0;
    };
    [[nodiscard]] std::optional<Identity> identity() const;
    // Sends `signal`; false when it has ended or the signal could not be sent.
    bool signal(int signal);
    // Blocks until it has ended (true) or `seconds` of real time have passed.
    bool awaitEnd(double seconds) const;

private:
    friend std::optional<HeldProcess> holdProcess(int pid);
    HeldProcess(int pid, int pidfd) : pid_(pid), pidfd_(pidfd) {}
    int pid_ = -1;
    int pidfd_ = -1;
};

// Holds the process with that pid; nothing when there is none, or without
// pidfds (then it could not be signalled safely).
[[nodiscard]] std::optional<HeldProcess> holdProcess(int pid);

}  // namespace ToviPlatform::Process
