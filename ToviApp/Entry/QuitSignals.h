#pragma once
// SIGTERM and SIGINT as an orderly quit: blocked in the calling thread
// (made first thing in main, so every later thread inherits the mask) and
// read from a signalfd that the event loop watches, so a signal never ends
// the process in the middle of its work.
#include <csignal>
#include <vector>

namespace ToviApp {

class QuitSignals {
public:
    QuitSignals();
    // Closes the signalfd and restores the thread's signal mask.
    ~QuitSignals();
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

    // The non-blocking signalfd; -1 when it could not be made.
    [[nodiscard]] int fd() const { return fd_; }
    // The signals waiting, in order of arrival; none when nothing waits.
    [[nodiscard]] std::vector<int> take();

private:
    int fd_ = -1;
    bool restore_ = false;
    sigset_t before_{};
};

}  // namespace ToviApp
