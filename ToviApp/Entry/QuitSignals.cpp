#include "ToviApp/Entry/QuitSignals.h"

#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace ToviApp {

QuitSignals::QuitSignals() {
    sigset_t quit;
    sigemptyset(&quit);
    sigaddset(&quit, SIGTERM);
    sigaddset(&quit, SIGINT);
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

}  // namespace ToviApp
