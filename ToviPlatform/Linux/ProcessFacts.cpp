/*
 * Reads a process's identity from /proc and signals or polls it through a pidfd. processFacts
 * joins several files of one pid and gives nothing once the process is gone or a zombie.
 * ProcessHandle owns a descriptor tied to one process, so a pid that is used again cannot redirect
 * its signals. nullSignal builds on the handle and falls back to plain kill where no pidfd can be
 * had.
 */
#include "ToviPlatform/Linux/ProcessFacts.h"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <sstream>

#include "ToviPlatform/System/Files.h"
#include "ToviPlatform/Text/Text.h"

#ifndef SYS_pidfd_open
#define SYS_pidfd_open 434
#endif
#ifndef SYS_pidfd_send_signal
#define SYS_pidfd_send_signal 424
#endif

namespace ToviPlatform::Linux {

namespace {

std::string procFile(std::int32_t pid, const char* name) {
    const auto read = Files::read(Files::Path("/proc") / std::to_string(pid) / name);
    // A failed read becomes empty text, which the stat and status parsers turn into no result;
    // that is how a vanished process shows up.
    return read.ok() ? read.data : std::string();
}

// The seconds since 1970 the machine booted at (/proc/stat's btime).
double bootedAt() {
    // Read once and kept for the life of this program; without a btime line it stays 0.
    static const double at = [] {
        std::istringstream stat(Files::read("/proc/stat").data);
        std::string key;
        double seconds = 0;
        while (stat >> key)
            if (key == "btime") {
                stat >> seconds;
                break;
            }
        return seconds;
    }();
    return at;
}

// The process's state letter from its stat line ('Z' for a zombie).
char stateOf(std::string_view stat) {
    // The name in parentheses may itself hold spaces and parentheses, so the last one marks its
    // end. In "42 (a) b) S 1" the state is S, two characters after it.
    const auto close = stat.rfind(')');
    if (close == std::string_view::npos || close + 2 >= stat.size()) return 0;
    return stat[close + 2];
}

}  // namespace

double ProcessFacts::startedAt() const {
    static const long ticks = ::sysconf(_SC_CLK_TCK);
    // startTicks counts clock ticks since boot: at 100 ticks a second, 12345 ticks is 123.45
    // seconds after it. 100 also stands in when sysconf gives no rate.
    return bootedAt() + static_cast<double>(startTicks) / static_cast<double>(ticks > 0 ? ticks : 100);
}

std::optional<std::uint64_t> statStartTicks(std::string_view stat) {
    const auto close = stat.rfind(')');
    if (close == std::string_view::npos) return std::nullopt;
    std::string_view rest = stat.substr(close + 1);
    // Fields 3 onwards follow the name; the start time is the 22nd field.
    for (int field = 3; field <= 22; ++field) {
        while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
        // The last field may have no space after it; end is then npos, substr takes all that is
        // left and the removal below empties rest.
        const auto end = rest.find(' ');
        const std::string_view value = rest.substr(0, end);
        if (value.empty()) return std::nullopt;
        if (field == 22) {
            std::uint64_t ticks = 0;
            const auto [at, error] = std::from_chars(value.data(), value.data() + value.size(), ticks);
            // The whole field must be digits; a number followed by anything else is refused.
            if (error != std::errc() || at != value.data() + value.size()) return std::nullopt;
            return ticks;
        }
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
    }
    return std::nullopt;
}

std::optional<uid_t> statusRealUser(std::string_view status) {
    for (const auto& line : Text::components(status, "\n")) {
        if (!line.starts_with("Uid:")) continue;
        std::string_view rest = std::string_view(line).substr(4);
        while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
        unsigned long uid = 0;
        // The line lists several ids and the real one comes first, so "Uid:", a tab, 1000, a tab,
        // 1001 gives 1000. Parsing may stop at the tab but must have read a digit.
        const auto [at, error] = std::from_chars(rest.data(), rest.data() + rest.size(), uid);
        if (error != std::errc() || at == rest.data()) return std::nullopt;
        return static_cast<uid_t>(uid);
    }
    return std::nullopt;
}

std::optional<ProcessFacts> processFacts(std::int32_t pid) {
    if (pid <= 0) return std::nullopt;
    const std::string stat = procFile(pid, "stat");
    const auto ticks = statStartTicks(stat);
    const auto uid = statusRealUser(procFile(pid, "status"));
    // A zombie still has its files in /proc but no longer runs, so it counts as gone.
    if (!ticks || !uid || stateOf(stat) == 'Z') return std::nullopt;
    ProcessFacts facts{.pid = pid, .startTicks = *ticks, .uid = *uid};
    std::string comm = procFile(pid, "comm");
    while (!comm.empty() && comm.back() == '\n') comm.pop_back();
    facts.name = Text::sanitizeUTF8(comm);
    // A link that cannot be read leaves executable unset without failing the rest.
    if (const auto exe = Files::linkTarget(Files::Path("/proc") / std::to_string(pid) / "exe")) {
        std::string path = exe->string();
        // A program replaced on disk since it started still names its old file.
        if (path.ends_with(" (deleted)")) path.resize(path.size() - 10);
        facts.executable = Text::sanitizeUTF8(path);
    }
    return facts;
}

std::optional<ProcessHandle> ProcessHandle::open(std::int32_t pid) {
    if (pid <= 0) {
        // Set by hand because nullSignal reads errno after a failed open, just as it does when the
        // system call fails.
        errno = ESRCH;
        return std::nullopt;
    }
    const long fd = ::syscall(SYS_pidfd_open, pid, 0);
    if (fd < 0) return std::nullopt;
    return ProcessHandle(static_cast<int>(fd));
}

// The source is left at -1, which the destructor skips, so the descriptor is closed only once.
ProcessHandle::ProcessHandle(ProcessHandle&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

ProcessHandle& ProcessHandle::operator=(ProcessHandle&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

ProcessHandle::~ProcessHandle() {
    if (fd_ >= 0) ::close(fd_);
}

int ProcessHandle::signal(int signal) const {
    if (::syscall(SYS_pidfd_send_signal, fd_, signal, nullptr, 0) == 0) return 0;
    return errno;
}

bool ProcessHandle::ended() const {
    pollfd wait{.fd = fd_, .events = POLLIN, .revents = 0};
    // A pidfd turns readable when its process ends, even before the parent collects it. The zero
    // timeout makes this a check that does not wait.
    return ::poll(&wait, 1, 0) > 0;
}

int nullSignal(std::int32_t pid) {
    // To kill, 0 and negative pids mean groups of processes, so they must not reach the fallback
    // below.
    if (pid <= 0) return ESRCH;
    if (const auto handle = ProcessHandle::open(pid)) {
        // Asked first because a zombie still accepts the null signal and would look alive.
        if (handle->ended()) return ESRCH;
        return handle->signal(0);
    }
    // Reads the errno that open left, so no call that could change it may come in between.
    if (errno == ESRCH) return ESRCH;
    // No pidfds here (or none to spare): the null signal itself.
    if (::kill(pid, 0) == 0) return 0;
    return errno == EPERM ? EPERM : ESRCH;
}

}  // namespace ToviPlatform::Linux
