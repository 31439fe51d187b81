/*
 * Reads one line byte by byte while polling both the input and a descriptor for quit signals, so a
 * signal ends the read by an ordinary return. That return runs the destructors, which is how the
 * terminal gets its echo back.
 */
#include "tools/lanternfly/HiddenLine.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "ToviPlatform/System/QuitSignals.h"

namespace Lanternfly {

namespace {

constexpr std::size_t kLongest = 64 * 1024;

// Echo off (the typed line break still shown) for its life.
class EchoOff {
public:
    explicit EchoOff(int fd) : fd_(fd) {
        if (::tcgetattr(fd_, &saved_) != 0) return;
        termios quiet = saved_;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK);
        quiet.c_lflag |= ECHONL;
        // TCSAFLUSH also throws away input not yet read, so keys typed before echo went off are
        // not part of the line. If the call fails, on_ stays false and the destructor changes
        // nothing.
        on_ = ::tcsetattr(fd_, TCSAFLUSH, &quiet) == 0;
    }
    ~EchoOff() {
        if (on_) ::tcsetattr(fd_, TCSAFLUSH, &saved_);
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    int fd_;
    termios saved_{};
    bool on_ = false;
};

void writeAll(int fd, std::string_view text) {
    // A write may take only part of the text, so the rest is tried again; any error but EINTR
    // gives up quietly.
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

}  // namespace

HiddenLine readHiddenLine(int input, int promptTo, std::string_view prompt) {
    // The signals that end a read, taken through the descriptor while blocked.
    ToviPlatform::QuitSignals signals({SIGINT, SIGTERM, SIGHUP, SIGQUIT});
    const bool terminal = ::isatty(input) == 1;
    // Declared after signals and so destroyed first: echo is restored while the signals are still
    // held.
    std::optional<EchoOff> quiet;
    if (terminal) {
        quiet.emplace(input);
        writeAll(promptTo, prompt);
    }
    std::string line;
    bool any = false;
    for (;;) {
        pollfd watched[2] = {{.fd = input, .events = POLLIN, .revents = 0},
                             {.fd = signals.fd(), .events = POLLIN, .revents = 0}};
        // Without a signal descriptor only the input is watched.
        const int ready = ::poll(watched, signals.fd() >= 0 ? 2 : 1, -1);
        if (ready < 0) {
            if (errno == EINTR) continue;
            break;
        }
        // Looked at before the input: if both are ready, the signal wins and what was typed is
        // dropped.
        if (signals.fd() >= 0 && (watched[1].revents & POLLIN)) {
            (void)signals.take();
            return HiddenLine{.text = std::nullopt, .interrupted = true};
        }
        if (watched[0].revents & POLLNVAL) break;
        if (!(watched[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        char byte = 0;
        // One byte at a time, so that nothing after the line break is taken from the input.
        const ssize_t n = ::read(input, &byte, 1);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) break;
        any = true;
        if (byte == '\n') break;
        // Bytes past the limit are still read, up to the line break, so they don't turn up as the
        // next line.
        if (line.size() < kLongest) line.push_back(byte);
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A bare line break has set any, so it gives an empty text, not none.
    if (!any) return HiddenLine{};
    return HiddenLine{.text = std::move(line)};
}

}  // namespace Lanternfly
