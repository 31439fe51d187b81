#include "ToviPlatform/System/Process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "ToviPlatform/System/SystemError.h"

extern char** environ;

namespace ToviPlatform::Process {

namespace {

// The pidfd calls by number: glibc's declarations of them are not usable
// from C++ in every version.
int pidfdOpen(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

int pidfdSignal(int pidfd, int signal) {
    return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0));
}

}  // namespace

struct Child::State {
    pid_t pid = -1;
    int pidfd = -1;
    mutable std::mutex mutex;
    std::condition_variable endedSignal;
    std::optional<ExitStatus> status;
    std::atomic<bool> ended{false};
    bool hold = false;
    bool reaped = false;
    // Left running (leaveRunning): the state keeps itself until the
    // watcher has seen the end.
    bool leftRunning = false;
    std::shared_ptr<State> self;
    // The clocks of the waitUntil calls sleeping now, woken when it ends.
    std::vector<Timebase*> sleepers;
    std::thread watcher;

    ~State() {
        if (pidfd >= 0) ::close(pidfd);
    }

    int waitFor(siginfo_t& info, int options) const {
        return pidfd >= 0 ? ::waitid(P_PIDFD, static_cast<id_t>(pidfd), &info, options)
                          : ::waitid(P_PID, static_cast<id_t>(pid), &info, options);
    }

    static ExitStatus endOf(const siginfo_t& info) {
        ExitStatus end;
        if (info.si_pid == 0) return end;
        if (info.si_code == CLD_EXITED)
            end.code = info.si_status;
        else if (info.si_code == CLD_KILLED || info.si_code == CLD_DUMPED)
            end.signal = info.si_status;
        return end;
    }

    // Reaps the ended child; its status when this call reaped it.
    std::optional<ExitStatus> reapLocked() {
        if (reaped) return std::nullopt;
        reaped = true;
        siginfo_t done{};
        if (waitFor(done, WEXITED | WNOHANG) != 0) return ExitStatus{};
        return endOf(done);
    }

    // Runs on the watcher: waits for the end without reaping, then reaps
    // under the lock (unless held), so a signal sent under the lock never
    // meets a pid that was handed on.
    void watch() {
        siginfo_t info{};
        int waited = 0;
        while ((waited = waitFor(info, WEXITED | WNOWAIT)) != 0 && errno == EINTR) {}
        // Goes after the lock: the last holder of a state left running.
        std::shared_ptr<State> kept;
        std::lock_guard<std::mutex> lock(mutex);
        kept = std::move(self);
        if (hold && waited == 0)
            status = endOf(info);
        else
            status = reapLocked().value_or(ExitStatus{});
        ended = true;
        for (Timebase* clock : sleepers) clock->wake();
        endedSignal.notify_all();
    }
};

namespace {

std::atomic<bool> pidfdUnsupported{false};

// The signals a child starts with at their defaults, whatever this process
// does with them.
constexpr int defaultSignals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGPIPE, SIGALRM, SIGTERM,
                                  SIGUSR1, SIGUSR2, SIGCHLD, SIGTSTP, SIGTTIN, SIGTTOU};

[[noreturn]] void fail(const std::string& what, int code) { throw ProcessError(what + ": " + errnoText(code), code); }

// posix_spawn's file actions and attributes, freed when it goes.
struct SpawnSetup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};

}  // namespace

std::string ProcessError::name() const { return errnoName(code); }

Pipe openPipe() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) fail("cannot create a pipe", errno);
    return Pipe{.read = Files::Descriptor(ends[0], "pipe"), .write = Files::Descriptor(ends[1], "pipe")};
}

Child spawn(const Spawn& request) {
    SpawnSetup setup;
    const int slots[3] = {request.input, request.output, request.error};
    for (int slot = 0; slot < 3; ++slot) {
        const int given = slots[slot];
        const int failed = given < 0 ? posix_spawn_file_actions_addopen(&setup.actions, slot, "/dev/null",
                                                                        slot == 0 ? O_RDONLY : O_WRONLY, 0)
                                     : posix_spawn_file_actions_adddup2(&setup.actions, given, slot);
        if (failed != 0) fail("cannot start " + request.program.string(), failed);
    }
    if (request.folder) {
        if (const int failed = posix_spawn_file_actions_addchdir_np(&setup.actions, request.folder->c_str()))
            fail("cannot start " + request.program.string(), failed);
    }
    if (const int failed = posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3))
        fail("cannot start " + request.program.string(), failed);

    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int signal : defaultSignals) sigaddset(&defaults, signal);
    posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawnattr_setpgroup(&setup.attributes, 0);
    posix_spawnattr_setsigmask(&setup.attributes, &none);
    posix_spawnattr_setsigdefault(&setup.attributes, &defaults);

    const std::string program = request.program.string();
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : request.arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> entries;
    std::vector<char*> envp;
    if (request.environment) {
        for (const auto& [name, value] : *request.environment) entries.push_back(name + "=" + value);
        for (std::string& entry : entries) envp.push_back(entry.data());
        envp.push_back(nullptr);
    }

    pid_t pid = -1;
    if (const int failed = ::posix_spawn(&pid, program.c_str(), &setup.actions, &setup.attributes, argv.data(),
                                         request.environment ? envp.data() : environ))
        fail("cannot start " + program, failed);

    auto state = std::make_shared<Child::State>();
    state->pid = pid;
    state->hold = request.holdUntilReleased;
    if (!pidfdUnsupported) state->pidfd = pidfdOpen(pid);
    state->watcher = std::thread([raw = state.get()] { raw->watch(); });
    return Child(std::move(state));
}

void setPidfdUnsupportedForTesting(bool unsupported) { pidfdUnsupported = unsupported; }

Child::Child(std::shared_ptr<State> state) : state_(std::move(state)) {}
Child::Child(Child&&) noexcept = default;

Child& Child::operator=(Child&& other) noexcept {
    if (this != &other) {
        Child gone(std::move(*this));
        state_ = std::move(other.state_);
    }
    return *this;
}

Child::~Child() {
    if (!state_) return;
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        if (state_->leftRunning) {
            // The watcher ends on its own, after the child.
            state_->watcher.detach();
            return;
        }
        if (!state_->status) {
            ::kill(-state_->pid, SIGKILL);
            if (state_->pidfd >= 0)
                pidfdSignal(state_->pidfd, SIGKILL);
            else
                ::kill(state_->pid, SIGKILL);
        }
    }
    if (state_->watcher.joinable()) state_->watcher.join();
    release();
}

int Child::pid() const { return state_->pid; }

bool Child::hasPidfd() const { return state_->pidfd >= 0; }

bool Child::alive() const { return !state_->ended; }

std::optional<ExitStatus> Child::status() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->status;
}

ExitStatus Child::wait() {
    std::unique_lock<std::mutex> lock(state_->mutex);
    state_->endedSignal.wait(lock, [&] { return state_->status.has_value(); });
    return *state_->status;
}

std::optional<ExitStatus> Child::waitUntil(Timebase& clock, double deadline, const std::function<bool()>& stop) {
    State& state = *state_;
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        if (state.status) return state.status;
        state.sleepers.push_back(&clock);
    }
    clock.sleepUntil(deadline, [&] { return state.ended.load() || (stop && stop()); });
    std::lock_guard<std::mutex> lock(state.mutex);
    state.sleepers.erase(std::find(state.sleepers.begin(), state.sleepers.end(), &clock));
    return state.status;
}

bool Child::signal(int signal) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (state_->status) return false;
    if (state_->pidfd >= 0) return pidfdSignal(state_->pidfd, signal) == 0;
    return ::kill(state_->pid, signal) == 0;
}

bool Child::signalGroup(int signal) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (state_->reaped) return false;
    return ::kill(-state_->pid, signal) == 0;
}

void Child::release() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (state_->status) state_->reapLocked();
}

void Child::leaveRunning() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (state_->status || state_->leftRunning) return;
    state_->leftRunning = true;
    state_->hold = false;
    state_->self = state_;
}

}  // namespace ToviPlatform::Process

namespace ToviPlatform::Process {

std::optional<HeldProcess> holdProcess(int pid) {
    if (pid <= 0 || pidfdUnsupported) return std::nullopt;
    const int pidfd = pidfdOpen(pid);
    if (pidfd < 0) return std::nullopt;
    return HeldProcess(pid, pidfd);
}

HeldProcess::HeldProcess(HeldProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), pidfd_(std::exchange(other.pidfd_, -1)) {}

HeldProcess& HeldProcess::operator=(HeldProcess&& other) noexcept {
    if (this != &other) {
        if (pidfd_ >= 0) ::close(pidfd_);
        pid_ = std::exchange(other.pid_, -1);
        pidfd_ = std::exchange(other.pidfd_, -1);
    }
    return *this;
}

HeldProcess::~HeldProcess() {
    if (pidfd_ >= 0) ::close(pidfd_);
}

bool HeldProcess::alive() const { return pidfd_ >= 0 && !awaitEnd(0); }

std::optional<HeldProcess::Identity> HeldProcess::identity() const {
    const Files::Path folder = "/proc/" + std::to_string(pid_);
    Identity found;
    try {
        const Files::Descriptor line = Files::openExisting(folder / "cmdline", Files::Access::read);
        struct stat info {};
        if (::stat(folder.c_str(), &info) != 0) return std::nullopt;
        found.user = info.st_uid;
        const std::string bytes = Files::readAll(line);
        for (std::size_t at = 0; at < bytes.size();) {
            const std::size_t end = std::min(bytes.find('\0', at), bytes.size());
            found.arguments.push_back(bytes.substr(at, end - at));
            at = end + 1;
        }
    } catch (const Files::FileError&) {
        return std::nullopt;
    }
    // Still alive after the reads: the pid was its own all along.
    if (!alive() || found.arguments.empty()) return std::nullopt;
    return found;
}

bool HeldProcess::signal(int signal) { return pidfd_ >= 0 && pidfdSignal(pidfd_, signal) == 0; }

bool HeldProcess::awaitEnd(double seconds) const {
    if (pidfd_ < 0) return true;
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(std::max(seconds, 0.0));
    for (;;) {
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
        pollfd polled{pidfd_, POLLIN, 0};
        const int ready = ::poll(&polled, 1, static_cast<int>(std::max<long long>(left, 0)));
        if (ready > 0) return true;
        if (ready == 0) return false;
        if (errno != EINTR) return false;
    }
}

}  // namespace ToviPlatform::Process
