#include "ToviSim/Apps/TerminalShell.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <vector>

#include "ToviPlatform/System/Files.h"

extern char** environ;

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
    const auto at = line.find(promptEnd);
    return at == std::string::npos ? std::string() : line.substr(at + promptEnd.size());
}

std::string run(const std::string& line, const Limits& limits) {
    const char* shell = std::filesystem::exists("/bin/zsh") ? "/bin/zsh" : "/bin/sh";
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return std::string("terminal: ") + std::strerror(errno) + "\n";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    const std::string folder = ToviPlatform::Files::folder(ToviPlatform::Files::Folder::temporary).string();
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Its own process group, so a time-out ends the command's children too.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    std::vector<char*> argv = {const_cast<char*>(shell), const_cast<char*>("-c"), const_cast<char*>(line.c_str()),
                               nullptr};
    pid_t pid = 0;
    const int failed = posix_spawn(&pid, shell, &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(out[1]);
    if (failed != 0) {
        close(out[0]);
        return std::string("terminal: ") + std::strerror(failed) + "\n";
    }
    std::string output;
    bool cut = false, killed = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(limits.seconds);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            kill(-pid, SIGKILL);
            killed = true;
            break;
        }
        pollfd p{out[0], POLLIN, 0};
        const int ready = poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 200)));
        if (ready < 0 && errno != EINTR) break;
        if (ready <= 0) continue;
        char buffer[4096];
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        const std::size_t room = limits.outputBytes > output.size() ? limits.outputBytes - output.size() : 0;
        output.append(buffer, std::min(static_cast<std::size_t>(n), room));
        cut = cut || static_cast<std::size_t>(n) > room;
    }
    close(out[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    if (cut) output += "\n[output cut]\n";
    if (killed) output += "\n[killed after " + std::to_string(static_cast<long long>(limits.seconds)) + " s]\n";
    return output;
}

}  // namespace ToviSim::TerminalShell
