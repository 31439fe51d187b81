#pragma once
// Signals that end a program, taken as an orderly quit: blocked in the
// calling thread (made first thing in main, before any thread starts, so
// every later thread inherits the mask) and read from a signalfd, so a
// signal never ends the process in the middle of its work. The one way
// every program here takes them.
#include <csignal>
#include <initializer_list>
#include <vector>

namespace ToviPlatform {

class QuitSignals {
public:
    explicit QuitSignals(std::initializer_list<int> signals = {SIGTERM, SIGINT});
    // Closes the signalfd and restores the thread's signal mask.
    ~QuitSignals();
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

    // The non-blocking signalfd; -1 when it could not be made.
    [[nodiscard]] int fd() const { return fd_; }
    // The signals waiting, in order of arrival; none when nothing waits.
    [[nodiscard]] std::vector<int> take();
    // Until one arrives or `wakeFD` (when not -1) is readable; what arrived,
    // none when woken or when there is no signalfd.
    [[nodiscard]] std::vector<int> wait(int wakeFD = -1);

private:
    int fd_ = -1;
    bool restore_ = false;
    sigset_t before_{};
};

}  // namespace ToviPlatform
