#pragma once
// A real sshd for the tunnel's tests: on 127.0.0.1 at a free port, in the
// foreground, with a host key and one user key made for the test in its
// folder, and a configuration of its own (no PAM, no passwords, no pid
// file). The user key logs in as the user running the tests. It is ended
// when it goes.
#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ToviPlatform/System/Files.h"
#include "ToviPlatform/System/Process.h"
#include "ToviPlatform/System/Timebase.h"
#include "ToviTesting/LoopbackServer.h"

namespace ToviKit::Testing {

namespace fs = std::filesystem;

inline sockaddr_in loopbackAddress(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    return address;
}

// A loopback port nothing uses now, below the range the kernel hands out
// for outgoing connections and for bind(0), where another test process
// would take it soonest; each process starts at its own place in the range
// and moves on with each call. (Another process may still take it before
// it is used.)
inline int freeLoopbackPort() {
    static std::atomic<unsigned> next{static_cast<unsigned>(::getpid()) * 7919u};
    for (int tries = 0; tries < 1000; ++tries) {
        const int port = 20000 + static_cast<int>(next.fetch_add(1) % 12000);
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_in address = loopbackAddress(port);
        const bool free = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
        if (free) return port;
    }
    int port = 0;
    ::close(ToviTesting::listenOnLoopback(port));
    return port;
}

// Whether something accepts connections on 127.0.0.1 at `port` now.
inline bool acceptsOnLoopback(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = loopbackAddress(port);
    const bool accepted = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return accepted;
}

inline std::string currentUser() {
    const passwd* entry = ::getpwuid(::geteuid());
    return entry ? entry->pw_name : "";
}

// Runs a program to its end within a minute; its exit code, -1 when it did
// not end in time.
inline int runToEnd(const ToviPlatform::Files::Path& program, const std::vector<std::string>& arguments) {
    ToviPlatform::SystemTimebase clock;
    ToviPlatform::Process::Child child = ToviPlatform::Process::spawn({.program = program, .arguments = arguments});
    const auto end = child.waitUntil(clock, clock.now() + 60);
    return end ? end->shellStatus() : -1;
}

class LoopbackSshd {
public:
    static constexpr const char* sshd = "/usr/sbin/sshd";
    static constexpr const char* ssh = "/usr/bin/ssh";
    static constexpr const char* keygen = "/usr/bin/ssh-keygen";

    // Why no sshd can run here; nothing when one can.
    static std::optional<std::string> unavailable() {
        for (const char* program : {sshd, ssh, keygen})
            if (::access(program, X_OK) != 0)
                return std::string("no ") + program + " (the openssh-server package is not installed)";
        if (currentUser().empty()) return std::string("the user running the tests has no name");
        // sshd run by root wants its privilege separation folder.
        if (::geteuid() == 0 && ::mkdir("/run/sshd", 0755) != 0 && errno != EEXIST)
            return std::string("no /run/sshd for sshd's privilege separation");
        return std::nullopt;
    }

    // Makes the keys and the configuration in `folder` and starts sshd;
    // throws when it does not come up.
    explicit LoopbackSshd(const fs::path& folder) : folder_(folder) {
        for (const char* name : {"host_key", "user_key"})
            if (runToEnd(keygen,
                         {"-q", "-t", "ed25519", "-N", "", "-C", "tovi-test", "-f", (folder / name).string()}) != 0)
                throw std::runtime_error("ssh-keygen could not make a key");
        fs::copy_file(folder / "user_key.pub", folder / "authorized_keys");
        std::string said;
        for (int attempt = 0; attempt < 3; ++attempt) {
            port_ = freeLoopbackPort();
            if (start(said)) return;
        }
        throw std::runtime_error("sshd did not start: " + said);
    }

    ~LoopbackSshd() {
        child_.reset();
        stopped_.raise();
        if (drain_.joinable()) drain_.join();
    }
    LoopbackSshd(const LoopbackSshd&) = delete;
    LoopbackSshd& operator=(const LoopbackSshd&) = delete;

    [[nodiscard]] int port() const { return port_; }
    [[nodiscard]] fs::path userKey() const { return folder_ / "user_key"; }

private:
    // Starts sshd on port_ and waits (bounded) until it says it listens;
    // false when it ended first, with what it said.
    bool start(std::string& said) {
        const fs::path config = folder_ / "sshd_config";
        std::ofstream(config) << "Port " << port_ << "\n"
                              << "ListenAddress 127.0.0.1\n"
                              << "HostKey " << (folder_ / "host_key").string() << "\n"
                              << "AuthorizedKeysFile " << (folder_ / "authorized_keys").string() << "\n"
                              << "PidFile none\n"
                              << "UsePAM no\n"
                              << "StrictModes no\n"
                              << "PermitRootLogin prohibit-password\n"
                              << "PubkeyAuthentication yes\n"
                              << "PasswordAuthentication no\n"
                              << "KbdInteractiveAuthentication no\n"
                              << "AllowTcpForwarding local\n"
                              << "X11Forwarding no\n"
                              << "PrintMotd no\n"
                              << "LogLevel INFO\n";
        ToviPlatform::Process::Pipe output = ToviPlatform::Process::openPipe();
        child_.emplace(ToviPlatform::Process::spawn(
            {.program = sshd, .arguments = {"-D", "-e", "-f", config.string()}, .error = output.write.fd()}));
        output.write = ToviPlatform::Files::Descriptor();
        said.clear();
        const std::string listening = "Server listening on 127.0.0.1 port " + std::to_string(port_);
        while (said.find(listening) == std::string::npos) {
            if (ToviTesting::awaitReadable({output.read.fd()}, 60'000) != 0) break;
            char buffer[1024];
            const ssize_t n = ::read(output.read.fd(), buffer, sizeof buffer);
            if (n <= 0) break;
            said.append(buffer, static_cast<std::size_t>(n));
        }
        if (said.find(listening) != std::string::npos) {
            // Its later lines are read and dropped, so it never blocks on a
            // full pipe; the drain ends with sshd's output or the fixture.
            drain_ = std::thread([this, read = std::move(output.read)] {
                char buffer[4096];
                while (ToviTesting::awaitReadable({read.fd(), stopped_.fd()}) == 0 &&
                       ::read(read.fd(), buffer, sizeof buffer) > 0) {}
            });
            return true;
        }
        child_.reset();
        return false;
    }

    fs::path folder_;
    int port_ = 0;
    std::optional<ToviPlatform::Process::Child> child_;
    ToviTesting::RaisedFlag stopped_;
    std::thread drain_;
};

}  // namespace ToviKit::Testing
