/*
 * Finds the prompt and the command in the last line of the scrollback, and runs a command in a
 * real shell while collecting what it prints. The run reads a pipe until every writer has closed
 * it or the deadline passes, then waits for the shell and releases its process group. Notes about
 * a cut or a time-out are added after the output, so they do not count towards its limit.
 */
#include "ToviSim/Apps/TerminalShell.h"

#include <poll.h>
#include <unistd.h>

#include <csignal>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string_view>

#include "ToviPlatform/System/Files.h"
#include "ToviPlatform/System/Process.h"

namespace ToviSim::TerminalShell {

namespace {

constexpr std::string_view promptEnd = "% ";

std::string lastLine(const std::string& text) {
    const auto cut = text.rfind('\n');
    return cut == std::string::npos ? text : text.substr(cut + 1);
}

}  // namespace

std::string prompt(const std::string& scrollback) {
    const std::string line = lastLine(scrollback);
    const auto at = line.find(promptEnd);
    return at == std::string::npos ? std::string() : line.substr(0, at + promptEnd.size());
}

std::string typedCommand(const std::string& scrollback) {
    const std::string line = lastLine(scrollback);
    // The first marker ends the prompt, so a command may contain it too: "a % echo 5% off" gives
    // "echo 5% off".
    const auto at = line.find(promptEnd);
    return at == std::string::npos ? std::string() : line.substr(at + promptEnd.size());
}

std::string run(const std::string& line, const Limits& limits) {
    namespace Process = ToviPlatform::Process;
    const char* shell = std::filesystem::exists("/bin/zsh") ? "/bin/zsh" : "/bin/sh";
    std::optional<Process::Pipe> out;
    std::optional<Process::Child> child;
    try {
        out = Process::openPipe();
        // Its own process group, held unreaped until the end, so a time-out
        // ends what the command left running too.
        child = Process::spawn({
            .program = shell,
            .arguments = {"-c", line},
            .folder = ToviPlatform::Files::folder(ToviPlatform::Files::Folder::temporary),
            .output = out->write.fd(),
            .error = out->write.fd(),
            .holdUntilReleased = true,
        });
    } catch (const Process::ProcessError& error) {
        return std::string("terminal: ") + std::strerror(error.code) + "\n";
    }
    // The parent's copy of the write end has to close, or read() would never report the end of the
    // output and each run would last until its deadline.
    out->write = {};
    std::string output;
    bool cut = false, killed = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(limits.seconds);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            child->signalGroup(SIGKILL);
            killed = true;
            break;
        }
        pollfd p{out->read.fd(), POLLIN, 0};
        const int ready = poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 200)));
        if (ready < 0 && errno != EINTR) break;
        if (ready <= 0) continue;
        char buffer[4096];
        const ssize_t n = read(out->read.fd(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        // Past the limit the room is 0, and bytes are still read but dropped, so the command does
        // not block on a full pipe. With a limit of 10, a read of 100 bytes keeps ten and sets the
        // cut mark.
        const std::size_t room = limits.outputBytes > output.size() ? limits.outputBytes - output.size() : 0;
        output.append(buffer, std::min(static_cast<std::size_t>(n), room));
        cut = cut || static_cast<std::size_t>(n) > room;
    }
    out.reset();
    child->wait();
    child->release();
    if (cut) output += "\n[output cut]\n";
    if (killed) output += "\n[killed after " + std::to_string(static_cast<long long>(limits.seconds)) + " s]\n";
    return output;
}

}  // namespace ToviSim::TerminalShell
