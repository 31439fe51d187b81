/*
 * Spawns a child whose output goes into pipes and gives each pipe a reader thread that hands the
 * bytes to the caller's sink. A reader polls its pipe together with a stop pipe, so it ends at end
 * of file, on a read error or once the stop pipe's write end closes. The destructor closes that
 * end and joins the readers before any member goes.
 */
#include "ToviPlatform/System/ChildRun.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <mutex>
#include <optional>
#include <utility>

namespace ToviPlatform::Process {

namespace {

// The pipes of one run: spawned with their write ends, which are closed here
// once the child has them.
struct Pipes {
    Pipe output = openPipe();
    std::optional<Pipe> error;
};

Child spawned(Spawn request, Pipes& pipes, bool apart) {
    if (apart) pipes.error = openPipe();
    request.output = pipes.output.write.fd();
    request.error = apart ? pipes.error->write.fd() : pipes.output.write.fd();
    request.holdUntilReleased = true;
    Child child = spawn(request);
    // The child has its own copies by now. A write end left open here would keep the readers from
    // ever seeing end of file.
    pipes.output.write.close();
    if (pipes.error) pipes.error->write.close();
    return child;
}

}  // namespace

ChildRun::ChildRun(Spawn request, Output output) : output_(std::move(output)), stop_(openPipe()) {
    Pipes pipes;
    child_.emplace(spawned(std::move(request), pipes, output_.apart));
    // A constructor that throws runs no destructor, and destroying a joinable thread ends the
    // process, so a first reader is joined here when the second cannot start.
    try {
        read(std::move(pipes.output.read), false);
        if (pipes.error) read(std::move(pipes.error->read), true);
    } catch (...) {
        // No reader thread to be had: the child goes with its handle.
        joinReaders();
        throw;
    }
}

ChildRun::~ChildRun() { joinReaders(); }

void ChildRun::joinReaders() {
    stopReading();
    for (std::thread& reader : readers_)
        if (reader.joinable()) reader.join();
}

void ChildRun::stopReading() {
    // Closing happens once, however many threads ask and though the destructor asks again.
    std::call_once(stopped_, [this] { stop_.write.close(); });
}

void ChildRun::askToEnd() {
    child_->signalGroup(SIGTERM);
    child_->signal(SIGTERM);
}

void ChildRun::makeEnd() {
    child_->signalGroup(SIGKILL);
    child_->signal(SIGKILL);
}

void ChildRun::read(Files::Descriptor pipe, bool isError) {
    ++running_;
    // Counted before it starts, so a reader never counts as done too early.
    struct Uncount {
        std::atomic<int>& running;
        bool armed = true;
        ~Uncount() {
            if (armed) --running;
        }
    } uncount{running_};
    readers_.emplace_back([this, pipe = std::move(pipe), isError] {
        std::array<char, 16384> buffer{};
        for (;;) {
            pollfd ready[2] = {{.fd = pipe.fd(), .events = POLLIN}, {.fd = stop_.read.fd(), .events = POLLIN}};
            if (::poll(ready, 2, -1) < 0) {
                if (errno == EINTR) continue;
                break;
            }
            // Stopping wins over waiting bytes: what is still in the pipe stays unread.
            if (ready[1].revents != 0) break;
            const ssize_t got = ::read(pipe.fd(), buffer.data(), buffer.size());
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            output_.sink(std::string_view(buffer.data(), static_cast<std::size_t>(got)), isError);
        }
        output_.ended(isError);
        // Counted down before done(), so a waiter woken by the last reader finds readersDone()
        // true.
        --running_;
        output_.done();
    });
    uncount.armed = false;
}

}  // namespace ToviPlatform::Process
