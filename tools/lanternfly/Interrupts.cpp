#include "tools/lanternfly/Interrupts.h"

#include <pthread.h>
#include <signal.h>

#include <utility>

namespace Lanternfly {

namespace {

sigset_t interrupts() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    return set;
}

}  // namespace

InterruptWatch::InterruptWatch(std::function<void()> onInterrupt) : onInterrupt_(std::move(onInterrupt)) {
    const sigset_t set = interrupts();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    watcher_ = std::thread([this] { watch(); });
}

InterruptWatch::~InterruptWatch() {
    ending_ = true;
    // The watcher takes this one itself and sees it is ending.
    pthread_kill(watcher_.native_handle(), SIGINT);
    watcher_.join();
}

void InterruptWatch::watch() {
    const sigset_t set = interrupts();
    for (;;) {
        int signal = 0;
        if (sigwait(&set, &signal) != 0) continue;
        if (ending_) return;
        onInterrupt_();
    }
}

}  // namespace Lanternfly
