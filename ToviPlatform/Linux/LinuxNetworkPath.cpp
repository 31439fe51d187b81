/*
 * Turns the kernel's routing messages into published network paths. The constructor opens the
 * socket and starts a reader thread, which sends one dump request at a time, feeds replies and
 * notices into a RouteTable, and publishes the path made from it once nothing is left to ask for.
 * The table and the dump bookkeeping belong to that thread alone; callers meet it through the
 * watchers and through a lock and condition that let current() wait for the first picture.
 */
#include "ToviPlatform/Linux/LinuxNetworkPath.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "ToviPlatform/Linux/RouteMessages.h"
#include "ToviPlatform/System/Log.h"
#include "ToviPlatform/System/SystemError.h"

namespace ToviPlatform::Linux {
namespace {

const Logger& log() {
    static const Logger logger("Tovi", "network-path");
    return logger;
}

// A dump request of one kind, with the fixed part its kind expects.
std::string dumpRequest(std::uint16_t type, std::uint32_t sequence) {
    // The length depends on the kind: after the 16-byte netlink header, a route request (12-byte
    // rtmsg) comes to 28 bytes and an address request (8-byte ifaddrmsg) to 24.
    const std::size_t body = type == RTM_GETLINK   ? sizeof(ifinfomsg)
                             : type == RTM_GETADDR ? sizeof(ifaddrmsg)
                                                   : sizeof(rtmsg);
    std::string bytes(NLMSG_LENGTH(body), '\0');
    nlmsghdr header{.nlmsg_len = static_cast<std::uint32_t>(bytes.size()),
                    .nlmsg_type = type,
                    .nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP,
                    .nlmsg_seq = sequence,
                    .nlmsg_pid = 0};
    std::memcpy(bytes.data(), &header, sizeof header);
    return bytes;  // every family: the fixed part is all zero
}

}  // namespace

// State shared with the reader thread. `pictured` and `ended` change under `lock`; the fields from
// `table` on are used without it, so no other thread may touch them.
struct LinuxNetworkPath::State {
    Options options;
    int socket = -1;
    int stopSignal = -1;
    Watchers<NetworkPathState> watchers;
    std::mutex lock;
    std::condition_variable changed;
    bool pictured = false;  // the first full picture was published (waiters are woken once)
    bool ended = false;     // the reader has stopped
    std::thread reader;

    // --- the reader's own
    RouteTable table;
    std::deque<std::uint16_t> dumps;  // still to ask for, in order
    std::uint32_t asking = 0;         // the sequence of the dump under way (0: none)
    std::uint32_t lastSequence = 0;
    bool wholeAgain = true;
    bool routesAgain = false;

    // The picture cannot be trusted (notices lost, a dump cut or refused):
    // any dump under way is given up and the whole picture taken again.
    void startOver() {
        wholeAgain = true;
        // With the sequence forgotten, a late end of the abandoned dump no longer matches and
        // cannot pass for the end of a new one.
        asking = 0;
        dumps.clear();
    }
    void read();
    // Asks for what is due next; publishes once nothing is under way.
    void advance();
    void finish() {
        std::lock_guard<std::mutex> guard(lock);
        ended = true;
        changed.notify_all();
    }
};

// A successful send sets `asking` and so ends the loop. The first picture takes three requests
// (links, addresses, routes), each sent after read() has seen the one before it done; the call
// after the third finds nothing due and publishes.
void LinuxNetworkPath::State::advance() {
    while (asking == 0) {
        if (dumps.empty()) {
            if (wholeAgain) {
                wholeAgain = routesAgain = false;
                table.clear();
                dumps = {RTM_GETLINK, RTM_GETADDR, RTM_GETROUTE};
            } else if (routesAgain) {
                routesAgain = false;
                table.defaults.clear();
                dumps = {RTM_GETROUTE};
            } else {
                // Published before the lock is taken: a current() that found no path is then
                // either already waiting and gets the notification, or checks later and sees the
                // path.
                watchers.publish(pathOf(table, options.isWireless));
                std::lock_guard<std::mutex> guard(lock);
                if (!pictured) {
                    pictured = true;
                    changed.notify_all();
                }
                return;
            }
        }
        const std::uint16_t kind = dumps.front();
        dumps.pop_front();
        // Zero stands for no dump, so the counter skips it on wrapping: 4294967295 is followed by
        // 1.
        const std::uint32_t sequence = ++lastSequence == 0 ? ++lastSequence : lastSequence;
        const auto request = dumpRequest(kind, sequence);
        if (::send(socket, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
            log().error("routing request failed: " + errnoName(errno));
            startOver();
            return;  // tried again at the next message
        }
        asking = sequence;
    }
}

void LinuxNetworkPath::State::read() {
    std::string buffer(64 * 1024, '\0');
    advance();
    for (;;) {
        pollfd waits[2] = {{.fd = socket, .events = POLLIN, .revents = 0},
                           {.fd = stopSignal, .events = POLLIN, .revents = 0}};
        // No time-out: the destructor's signal ends the wait.
        if (::poll(waits, 2, -1) < 0) {
            if (errno == EINTR) continue;
            log().error("poll failed: " + errnoName(errno));
            break;
        }
        if (waits[1].revents != 0) break;
        bool gone = false;
        // Empties the socket before advance() runs, so a burst of notices leads to one reread of
        // the routes, not one per notice.
        for (;;) {
            // MSG_TRUNC makes recv return the message's full length even when it did not fit:
            // 70000 against a buffer of 65536 shows that the tail was lost.
            const ssize_t got = ::recv(socket, buffer.data(), buffer.size(), MSG_TRUNC | MSG_DONTWAIT);
            if (got < 0) {
                if (errno == EINTR) continue;
                if (errno == EAGAIN || errno == EWOULDBLOCK) break;
                if (errno == ENOBUFS) {  // notices were lost
                    startOver();
                    continue;
                }
                log().error("routing socket failed: " + errnoName(errno));
                gone = true;
                break;
            }
            if (got == 0) {
                gone = (waits[0].revents & POLLHUP) != 0;
                break;
            }
            if (static_cast<std::size_t>(got) > buffer.size()) {  // cut short
                startOver();
                continue;
            }
            const auto batch =
                applyRouteMessages(std::string_view(buffer.data(), static_cast<std::size_t>(got)), table);
            if (batch.linksOrAddressesChanged) routesAgain = true;
            bool refused = false;  // e.g. EBUSY: a dump given up is still running
            // Judged before the loop below clears `asking`; otherwise a batch holding both a
            // failure and an end of the same dump would count as done. Failures of older sequences
            // are ignored.
            for (auto sequence : batch.failedSequences) refused = refused || (asking != 0 && sequence == asking);
            for (auto sequence : batch.doneSequences)
                if (sequence == asking) asking = 0;
            if (refused) startOver();
            if (batch.interrupted) wholeAgain = true;  // taken again once the dump under way ends
        }
        if (gone) break;
        // When an interrupted dump has ended, those still queued are dropped; advance() would
        // otherwise send them first and begin the whole picture only afterwards.
        if (wholeAgain && asking == 0) dumps.clear();
        advance();
    }
    finish();
}

LinuxNetworkPath::LinuxNetworkPath() : LinuxNetworkPath(Options{}) {}

LinuxNetworkPath::LinuxNetworkPath(Options options) : state_(std::make_unique<State>()) {
    if (!options.openSocket) options.openSocket = openRouteSocket;
    if (!options.isWireless) options.isWireless = isWirelessInterface;
    state_->options = std::move(options);
    state_->stopSignal = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (state_->stopSignal < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
    // The destructor does not run when the constructor throws, so the eventfd has to be closed
    // here.
    try {
        state_->socket = state_->options.openSocket();
    } catch (...) {
        ::close(state_->stopSignal);
        throw;
    }
    state_->reader = std::thread([state = state_.get()] { state->read(); });
}

LinuxNetworkPath::~LinuxNetworkPath() {
    const std::uint64_t one = 1;
    (void)!::write(state_->stopSignal, &one, sizeof one);
    // The reader uses both descriptors and the state until it returns, so they may go only after
    // the join.
    state_->reader.join();
    ::close(state_->socket);
    ::close(state_->stopSignal);
}

NetworkPathState LinuxNetworkPath::current() {
    {
        std::unique_lock<std::mutex> guard(state_->lock);
        state_->changed.wait_for(guard, std::chrono::duration<double>(state_->options.firstPathWait),
                                 [&] { return state_->watchers.latest().has_value() || state_->ended; });
    }
    return state_->watchers.latest().value_or(NetworkPathState{});
}

std::shared_ptr<Watch> LinuxNetworkPath::watch(RunLoop runLoop, std::function<void(const NetworkPathState&)> handler) {
    return state_->watchers.add(std::move(runLoop), std::move(handler));
}

int openRouteSocket() {
    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "routing socket");
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) < 0) {
        // Saved because close() may overwrite errno.
        const int error = errno;
        ::close(fd);
        throw std::system_error(error, std::generic_category(), "routing socket bind");
    }
    return fd;
}

bool isWirelessInterface(std::string_view name) {
    // The name becomes part of a path, so names leading to another directory are turned away. A
    // NUL would cut the path at c_str(): "wlan0" and a NUL would test /sys/class/net/wlan0 itself,
    // which exists, and answer yes.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos ||
        name.find('\0') != std::string_view::npos)
        return false;
    struct stat info {};
    const std::string path = "/sys/class/net/" + std::string(name) + "/wireless";
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::shared_ptr<NetworkPath> makeNetworkPath() { return std::make_shared<LinuxNetworkPath>(); }

}  // namespace ToviPlatform::Linux
