/*
 * A watcher thread waits for signals or for wake_, and runs the callback on its own thread.
 */
#include "tools/lanternfly/Interrupts.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <utility>

namespace Lanternfly {

InterruptWatch::InterruptWatch(std::function<void()> onInterrupt)
    : onInterrupt_(std::move(onInterrupt)), wake_(::eventfd(0, EFD_CLOEXEC)) {
    // Started last, since watch() uses the callback, signals_ and wake_.
    watcher_ = std::thread([this] { watch(); });
}

InterruptWatch::~InterruptWatch() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto wrote = ::write(wake_, &one, sizeof one);
    // Joined before wake_ is closed, as the watcher may still be waiting on it.
    watcher_.join();
    if (wake_ >= 0) ::close(wake_);
}

void InterruptWatch::watch() {
    for (;;) {
        const auto arrived = signals_.wait(wake_);
        if (arrived.empty()) return;
        for (std::size_t i = 0; i < arrived.size(); ++i) onInterrupt_();
    }
}

}  // namespace Lanternfly
