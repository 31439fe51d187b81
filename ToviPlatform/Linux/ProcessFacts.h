#pragma once
// What /proc tells of a process, and a hold on it that a reused pid cannot
// fool: a pidfd (pidfd_open) refers to the one process it was opened on,
// so a process checked through it and then signalled through it is the
// same process, whatever pid numbers the system hands out between.
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

namespace ToviPlatform::Linux {

struct ProcessFacts {
    std::int32_t pid = 0;
    std::string name;              // /proc/<pid>/comm
    std::string executable;        // where /proc/<pid>/exe points; empty when it cannot be read
    std::uint64_t startTicks = 0;  // clock ticks after boot (stat's 22nd field)
    uid_t uid = 0;                 // the real user
    bool operator==(const ProcessFacts&) const = default;

    // The seconds since 1970 it started at.
    [[nodiscard]] double startedAt() const;
};

// None when the process is gone or /proc does not say.
[[nodiscard]] std::optional<ProcessFacts> processFacts(std::int32_t pid);

// The start time of a /proc/<pid>/stat line (its 22nd field, after the
// name in brackets, which may hold anything); none when it does not parse.
[[nodiscard]] std::optional<std::uint64_t> statStartTicks(std::string_view stat);
// The real user of a /proc/<pid>/status text (its "Uid:" line).
[[nodiscard]] std::optional<uid_t> statusRealUser(std::string_view status);

// An open pidfd, closed by its end.
class ProcessHandle {
public:
    // The process with that pid now; none when it is gone, or the kernel has
    // no pidfds (errno says which: ESRCH, ENOSYS).
    [[nodiscard]] static std::optional<ProcessHandle> open(std::int32_t pid);
    ProcessHandle(ProcessHandle&& other) noexcept;
    ProcessHandle& operator=(ProcessHandle&& other) noexcept;
    ProcessHandle(const ProcessHandle&) = delete;
    ProcessHandle& operator=(const ProcessHandle&) = delete;
    ~ProcessHandle();

    [[nodiscard]] int fd() const { return fd_; }
    // Sends `signal` to that very process: 0 when sent, else the errno
    // (ESRCH once it has ended, EPERM for another user's).
    [[nodiscard]] int signal(int signal) const;
    // Whether it has ended (it is readable once it has).
    [[nodiscard]] bool ended() const;

private:
    explicit ProcessHandle(int fd) : fd_(fd) {}
    int fd_ = -1;
};

// The null signal's answer for `pid` (0, EPERM or ESRCH), through a pidfd
// where the kernel has them. A zombie counts as gone.
[[nodiscard]] int nullSignal(std::int32_t pid);

}  // namespace ToviPlatform::Linux
