#include "ToviPlatform/System/QuitSignals.h"

#include <poll.h>
#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace ToviPlatform {

QuitSignals::QuitSignals(std::initializer_list<int> signals) {
    sigset_t quit;
    sigemptyset(&quit);
    for (int signal : signals) sigaddset(&quit, signal);
    if (::pthread_sigmask(SIG_BLOCK, &quit, &before_) != 0) return;
    restore_ = true;
    fd_ = ::signalfd(-1, &quit, SFD_NONBLOCK | SFD_CLOEXEC);
}

QuitSignals::~QuitSignals() {
    if (fd_ >= 0) ::close(fd_);
    if (restore_) ::pthread_sigmask(SIG_SETMASK, &before_, nullptr);
}

std::vector<int> QuitSignals::take() {
    std::vector<int> signals;
    if (fd_ < 0) return signals;
    for (;;) {
        signalfd_siginfo info{};
        const ssize_t got = ::read(fd_, &info, sizeof(info));
        if (got == static_cast<ssize_t>(sizeof(info))) {
            signals.push_back(static_cast<int>(info.ssi_signo));
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        return signals;
    }
}

std::vector<int> QuitSignals::wait(int wakeFD) {
    if (fd_ < 0) return {};
    pollfd fds[2] = {{.fd = fd_, .events = POLLIN, .revents = 0}, {.fd = wakeFD, .events = POLLIN, .revents = 0}};
    for (;;) {
        const int ready = ::poll(fds, wakeFD >= 0 ? 2 : 1, -1);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0 || (wakeFD >= 0 && fds[1].revents != 0)) return {};
        if (auto arrived = take(); !arrived.empty()) return arrived;
    }
}

}  // namespace ToviPlatform
