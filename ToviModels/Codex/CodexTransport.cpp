/*
 * Runs a child process and trades lines with it over two pipes, with one I/O thread doing the
 * reading and writing. Senders append to a shared buffer and wake that thread through an eventfd;
 * it writes what the pipe takes, cuts the child's output into lines and hands them to the line
 * handler. Closing, too much unsent data, an over-long line, a pipe error or the end of the output
 * stops the loop, and the exit handler runs last. Owner and thread share the state, and its two
 * mutexes are never held together.
 */
#include "ToviModels/Codex/CodexTransport.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>

#include "ToviCore/Models/LLMTypes.h"
#include "ToviPlatform/System/Process.h"
#include "ToviPlatform/System/Threads.h"
#include "ToviPlatform/Text/Text.h"
#include "ToviPlatform/Text/AssistantName.h"

namespace ToviModels {

namespace Process = ToviPlatform::Process;
using ToviCore::LLMError;

// Keeps the unfinished line between calls and searches only bytes not searched before. Fed "ab"
// and then "c\nd", the second search begins at 2 and finds the line feed at 3, which yields "abc"
// and moves start_ to 4. As 4 * 2 >= 5, the four taken bytes are erased and "d" remains with
// start_ 0 and scanned_ 1.
std::vector<std::string> LineSplitter::feed(std::string_view bytes) {
    std::vector<std::string> lines;
    if (overflowed_) return lines;
    buffer_.append(bytes);
    for (;;) {
        const std::size_t feed = buffer_.find('\n', scanned_);
        if (feed == std::string::npos) {
            scanned_ = buffer_.size();
            break;
        }
        if (feed > start_)
            lines.push_back(ToviPlatform::Text::sanitizeUTF8(std::string_view(buffer_).substr(start_, feed - start_)));
        start_ = scanned_ = feed + 1;
    }
    // Only the unfinished rest is measured, and a rest of exactly maxLine_ bytes still passes.
    // Lines completed by the same bytes are returned even when the rest overflows.
    if (buffer_.size() - start_ > maxLine_) {
        overflowed_ = true;
        buffer_.clear();
        start_ = scanned_ = 0;
        return lines;
    }
    // Drop what was taken once it is most of the buffer, so a long run of
    // short lines costs no more than the bytes themselves.
    if (start_ > 0 && start_ * 2 >= buffer_.size()) {
        buffer_.erase(0, start_);
        scanned_ -= start_;
        start_ = 0;
    }
    return lines;
}

namespace {

LLMError notRunning() { return LLMError(LLMError::Kind::network, "Codex is not running."); }

void setNonBlocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

}  // namespace

struct ProcessTransport::State {
    Options options;
    mutable std::mutex lock;  // guards the fields to `child`
    bool started = false;
    bool exited = false;
    bool closed = false;
    bool failed = false;  // the child stopped reading and too much waits
    ExitHandler onExit;
    std::optional<Process::Child> child;

    std::mutex outLock;  // guards outgoing and offset
    std::string outgoing;
    std::size_t offset = 0;

    ToviPlatform::Files::Descriptor stdinWrite;
    ToviPlatform::Files::Descriptor stdoutRead;
    int wakeFd = -1;

    explicit State(Options o) : options(std::move(o)) {}
    ~State() {
        if (wakeFd >= 0) ::close(wakeFd);
    }

    // Adds one to the eventfd's counter. Several wakes before the thread looks add up and are
    // cleared by a single read, so the count itself carries no meaning.
    void wake() const {
        const std::uint64_t one = 1;
        if (wakeFd >= 0) (void)!::write(wakeFd, &one, sizeof one);
    }

    // Runs the exit handler at most once, whoever gets here first. The handler is moved out under
    // the lock but called without it, since it may call back into the transport, whose methods
    // take the same lock.
    void markExited() {
        ExitHandler handler;
        {
            std::lock_guard guard(lock);
            if (exited) return;
            exited = true;
            handler = std::move(onExit);
            onExit = nullptr;
        }
        if (handler) handler();
    }

    // Writes what the pipe takes now; false when the child can take no more
    // (a broken pipe).
    bool flush() {
        std::lock_guard guard(outLock);
        while (offset < outgoing.size()) {
            const ssize_t wrote = ::write(stdinWrite.fd(), outgoing.data() + offset, outgoing.size() - offset);
            if (wrote > 0) {
                offset += static_cast<std::size_t>(wrote);
                continue;
            }
            if (wrote < 0 && errno == EINTR) continue;
            // The pipe is full: the rest stays queued from `offset` on, and the loop polls for
            // POLLOUT until the child has read some.
            if (wrote < 0 && errno == EAGAIN) break;
            if (wrote < 0 && errno == EPIPE) {
                // The signal of this write is pending on this thread only.
                sigset_t pipeSet;
                sigemptyset(&pipeSet);
                sigaddset(&pipeSet, SIGPIPE);
                const timespec none{0, 0};
                (void)::sigtimedwait(&pipeSet, nullptr, &none);
            }
            outgoing.clear();
            offset = 0;
            return false;
        }
        if (offset == outgoing.size()) {
            outgoing.clear();
            offset = 0;
        } else if (offset > (std::size_t{1} << 20) && offset * 2 >= outgoing.size()) {
            // Sent bytes are cut off only past 1 MiB and once they are at least half of the
            // buffer, so a slow reader does not cause a large move after each small write.
            outgoing.erase(0, offset);
            offset = 0;
        }
        return true;
    }

    bool waiting() {
        std::lock_guard guard(outLock);
        return offset < outgoing.size();
    }

    bool ending() const {
        std::lock_guard guard(lock);
        return closed || failed;
    }

    // The thread's loop. Line handlers run on it too, so a handler that blocks also holds up
    // writing to the child.
    static void run(const std::shared_ptr<State>& s, const LineHandler& onLine) {
        // A write to a child that went away raises SIGPIPE on this thread,
        // where it stays blocked and is taken back (see flush).
        sigset_t pipeSet;
        sigemptyset(&pipeSet);
        sigaddset(&pipeSet, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeSet, nullptr);

        LineSplitter splitter(s->options.maxLine);
        std::string chunk(std::size_t{1} << 16, '\0');
        for (;;) {
            // Checked on each pass because close() and an overflowing send() only set a flag and
            // wake the poll.
            if (s->ending()) break;
            // POLLOUT is asked for only while bytes wait; a pipe with room is nearly always
            // writable, and the loop would spin otherwise. The poll has no timeout, so new bytes
            // to send are noticed through wakeFd.
            pollfd fds[3] = {{s->stdoutRead.fd(), POLLIN, 0},
                             {s->wakeFd, POLLIN, 0},
                             {s->stdinWrite.fd(), static_cast<short>(s->waiting() ? POLLOUT : 0), 0}};
            if (::poll(fds, 3, -1) < 0) {
                if (errno == EINTR) continue;
                break;
            }
            if (fds[1].revents & POLLIN) {
                std::uint64_t count = 0;
                (void)!::read(s->wakeFd, &count, sizeof count);
            }
            if (fds[2].revents & (POLLOUT | POLLERR | POLLHUP)) {
                if (!s->flush()) break;
            } else if (fds[1].revents & POLLIN) {
                // A send may have queued bytes the pipe takes at once.
                if (!s->flush()) break;
            }
            if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t got = ::read(s->stdoutRead.fd(), chunk.data(), chunk.size());
                // Zero bytes means that no write end of the child's output is open any more.
                if (got == 0) break;
                if (got < 0) {
                    if (errno == EINTR || errno == EAGAIN) continue;
                    break;
                }
                std::vector<std::string> lines =
                    splitter.feed(std::string_view(chunk.data(), static_cast<std::size_t>(got)));
                for (auto& line : lines) onLine(std::move(line));
                if (splitter.overflowed()) break;
            }
        }
        {
            // Closing the write end gives the child end of file on its input. The exit is reported
            // after this, so no line can follow the exit handler.
            std::lock_guard guard(s->outLock);
            s->outgoing.clear();
            s->offset = 0;
            s->stdinWrite.close();
        }
        s->markExited();
    }
};

ProcessTransport::ProcessTransport(Options options) : state_(std::make_shared<State>(std::move(options))) {}

ProcessTransport::~ProcessTransport() {
    close();
    // The I/O thread holds the state; it is joined here unless this runs on
    // it (the last owner let go from a callback), when it ends by itself.
    group_.join();
}

void ProcessTransport::start(LineHandler onLine, ExitHandler onExit) {
    auto s = state_;
    {
        std::lock_guard guard(s->lock);
        // A transport starts once: `started` stays set even when the launch below fails, so
        // another try needs a new object.
        if (s->started || s->closed) throw notRunning();
        s->started = true;
        s->onExit = std::move(onExit);
    }
    try {
        Process::Pipe input = Process::openPipe();
        Process::Pipe output = Process::openPipe();
        s->wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (s->wakeFd < 0) throw Process::ProcessError("eventfd", errno);
        // Only this side's ends become non-blocking. Each end of a pipe has its own status flags,
        // so the child's input and output keep blocking as usual.
        setNonBlocking(input.write.fd());
        setNonBlocking(output.read.fd());
        Process::Spawn spawn{.program = s->options.executable,
                             .arguments = s->options.arguments,
                             .folder = s->options.folder,
                             .environment = s->options.environment,
                             .input = input.read.fd(),
                             .output = output.write.fd(),
                             .error = -1};
        Process::Child child = Process::spawn(spawn);
        {
            std::lock_guard guard(s->lock);
            s->child.emplace(std::move(child));
        }
        // Stored before the thread starts, which is why the loop can use both descriptors without
        // a lock.
        s->stdinWrite = std::move(input.write);
        s->stdoutRead = std::move(output.read);
    } catch (const Process::ProcessError& error) {
        {
            std::lock_guard guard(s->lock);
            // A failed launch is reported by the exception alone: the exit handler is dropped
            // unrun, and later sends are refused because `exited` is set.
            s->exited = true;
            s->onExit = nullptr;
        }
        throw LLMError(LLMError::Kind::notConfigured,
                       std::string(ToviPlatform::AssistantName::named("@NAME@ could not start Codex: ")) +
                           std::strerror(error.code) + ".");
    }
    group_.start([s, onLine = std::move(onLine)] { State::run(s, onLine); });
}

void ProcessTransport::send(const std::string& line) {
    auto& s = *state_;
    {
        std::lock_guard guard(s.lock);
        if (s.exited || s.closed || s.failed || !s.started) throw notRunning();
    }
    bool overflow = false;
    {
        std::lock_guard guard(s.outLock);
        // The extra 1 is the line feed. With a limit of 10 and 4 bytes waiting, a line of 5 fits
        // (4 + 5 + 1 = 10) and a line of 6 does not. Line and line feed go in under one lock, so
        // lines from several threads do not mix.
        if (s.outgoing.size() - s.offset + line.size() + 1 > s.options.maxOutgoing) {
            overflow = true;
        } else {
            s.outgoing.append(line);
            s.outgoing.push_back('\n');
        }
    }
    if (overflow) {
        std::lock_guard guard(s.lock);
        // Overflow ends the whole transport, not just this line: the wake below lets the loop see
        // the flag and stop, and bytes still queued are discarded.
        s.failed = true;
    }
    s.wake();
    if (overflow) throw notRunning();
}

// Asks the child's group to end and returns without waiting for it or for the thread, so it can be
// called from a handler. With a child started, the I/O thread reports the exit; without one, there
// is no loop to do so and it is reported here.
void ProcessTransport::close() {
    auto& s = *state_;
    bool started = false;
    {
        std::lock_guard guard(s.lock);
        if (s.closed) return;
        s.closed = true;
        started = s.started && s.child.has_value();
        if (s.child) (void)s.child->signalGroup(SIGTERM);
    }
    if (started)
        s.wake();
    else
        s.markExited();
}

int ProcessTransport::pid() const {
    std::lock_guard guard(state_->lock);
    return state_->child ? state_->child->pid() : -1;
}

}  // namespace ToviModels
