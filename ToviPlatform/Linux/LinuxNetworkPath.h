#pragma once
// The network path of this Linux host, read from the kernel's routing
// messages (a NETLINK_ROUTE socket on the link, address and route groups):
// one reader thread takes a full picture (links, addresses, routes), keeps
// it up to date from the kernel's notices, and publishes the path
// (RouteMessages.h says when it is satisfied) whenever it changes. Routes
// are read again after each link or address notice, since the kernel drops
// IPv4 routes with their link or address without a word; an overrun of the
// socket's buffer starts the whole picture over.
//
// The reader is owned and joined by the destructor.
#include <functional>
#include <memory>
#include <string_view>

#include "ToviPlatform/Desktop/NetworkPath.h"

namespace ToviPlatform::Linux {

class LinuxNetworkPath : public NetworkPath {
public:
    struct Options {
        // Opens the routing socket, non-blocking (openRouteSocket by
        // default); a test hands one end of a socket pair that plays the kernel.
        std::function<int()> openSocket;
        // Whether an Ethernet-framed link is Wi-Fi (by default: it has
        // /sys/class/net/<name>/wireless).
        std::function<bool(std::string_view name)> isWireless;
        // How long current() waits for the first picture, in seconds.
        double firstPathWait = 5;
    };

    LinuxNetworkPath();
    explicit LinuxNetworkPath(Options options);
    ~LinuxNetworkPath() override;
    LinuxNetworkPath(const LinuxNetworkPath&) = delete;
    LinuxNetworkPath& operator=(const LinuxNetworkPath&) = delete;

    // The path as last published; before the first picture is complete it
    // waits for it (up to firstPathWait), then answers unsatisfied.
    NetworkPathState current() override;
    std::shared_ptr<Watch> watch(RunLoop runLoop, std::function<void(const NetworkPathState&)> handler) override;

    struct State;

private:
    std::unique_ptr<State> state_;
};

// A NETLINK_ROUTE socket bound to the link, IPv4/IPv6 address and route
// groups, non-blocking; throws std::system_error when the system refuses.
[[nodiscard]] int openRouteSocket();
// Whether /sys/class/net/<name>/wireless exists (a name with a slash, or
// "." or "..", is no interface).
[[nodiscard]] bool isWirelessInterface(std::string_view name);

[[nodiscard]] std::shared_ptr<NetworkPath> makeNetworkPath();

}  // namespace ToviPlatform::Linux
