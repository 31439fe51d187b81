#pragma once
// A session bus of the test's own whose Secret Service answers with no
// default collection, as one restarted empty does after the keyring daemon
// ended: gnome-keyring started by the bus on first use, over a keyring
// folder that holds nothing. Made in a child process (a death test), since
// it points this process's session bus at it; the bus, and the daemon
// with it, end when the handle goes.
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>

#include "ToviPlatform/System/Files.h"
#include "ToviPlatform/System/Process.h"

namespace ToviPlatform::Linux::Testing {

class EmptySecretService {
public:
    // Nothing, with `why` said, when the bus or the daemon is not installed
    // or the bus did not start.
    static std::optional<EmptySecretService> start(const Files::Path& scratch, std::string* why) {
        for (const char* program : {daemon, keyring})
            if (!Files::exists(Files::Path(program))) {
                *why = std::string(program) + " is not installed (scripts/setup installs it)";
                return std::nullopt;
            }
        for (const char* folder : {"data", "runtime", "home"}) {
            const std::string path = (scratch / folder).string();
            if (::mkdir(path.c_str(), 0700) != 0) {
                *why = "cannot make " + path;
                return std::nullopt;
            }
        }
        auto address = Process::openPipe();
        Process::Child bus = Process::spawn(
            {.program = Files::Path(daemon),
             .arguments = {"--session", "--nofork", "--print-address=1"},
             .environment =
                 std::vector<std::pair<std::string, std::string>>{{"PATH", "/usr/bin:/bin"},
                                                                  {"HOME", (scratch / "home").string()},
                                                                  {"XDG_DATA_HOME", (scratch / "data").string()},
                                                                  {"XDG_RUNTIME_DIR", (scratch / "runtime").string()}},
             .output = address.write.fd()});
        address.write = {};
        std::string line;
        if (!readLine(address.read.fd(), line)) {
            *why = "the test's session bus did not start";
            return std::nullopt;
        }
        ::setenv("DBUS_SESSION_BUS_ADDRESS", line.c_str(), 1);
        ::unsetenv("DISPLAY");
        return EmptySecretService(std::move(bus));
    }

private:
    explicit EmptySecretService(Process::Child bus) : bus_(std::move(bus)) {}

    // The first line `fd` gives within ten seconds, without its line end.
    static bool readLine(int fd, std::string& line) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
            if (const auto end = line.find('\n'); end != std::string::npos) {
                line.resize(end);
                return !line.empty();
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd wait{.fd = fd, .events = POLLIN, .revents = 0};
            if (left.count() <= 0 || ::poll(&wait, 1, static_cast<int>(left.count())) <= 0) return false;
            char buffer[256];
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0) return false;
            line.append(buffer, static_cast<std::size_t>(n));
        }
    }

    static constexpr const char* daemon = "/usr/bin/dbus-daemon";
    static constexpr const char* keyring = "/usr/bin/gnome-keyring-daemon";
    Process::Child bus_;
};

}  // namespace ToviPlatform::Linux::Testing
