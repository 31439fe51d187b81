#pragma once
// The network path (NWPathMonitor): whether the machine can reach a network
// now, over which interfaces, and a watch told of every change.
//
// A watch gets the path as it is first, then the path after each change
// (a path equal to the one delivered before is not delivered again), each
// on the watcher's RunLoop, in order.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ToviPlatform/Desktop/Watchers.h"

namespace ToviPlatform {

// NWPath.Status.
enum class NetworkPathStatus { satisfied, unsatisfied };

[[nodiscard]] std::string_view rawValue(NetworkPathStatus status);
[[nodiscard]] std::optional<NetworkPathStatus> networkPathStatusFromRaw(std::string_view raw);

// NWInterface.InterfaceType.
enum class NetworkInterfaceKind { wifi, cellular, wiredEthernet, loopback, other };

[[nodiscard]] std::string_view rawValue(NetworkInterfaceKind kind);
[[nodiscard]] std::optional<NetworkInterfaceKind> networkInterfaceKindFromRaw(std::string_view raw);

// An interface the path can use, with the addresses it reaches out from
// (text form, "192.0.2.7", "2001:db8::7").
struct NetworkInterface {
    std::string name;
    NetworkInterfaceKind kind = NetworkInterfaceKind::other;
    std::vector<std::string> addresses;
    bool operator==(const NetworkInterface&) const = default;
};

struct NetworkPathState {
    NetworkPathStatus status = NetworkPathStatus::unsatisfied;
    // The usable interfaces, by name; empty when unsatisfied.
    std::vector<NetworkInterface> interfaces;
    bool supportsIPv4 = false;
    bool supportsIPv6 = false;
    [[nodiscard]] bool satisfied() const { return status == NetworkPathStatus::satisfied; }
    [[nodiscard]] bool usesInterfaceKind(NetworkInterfaceKind kind) const {
        for (const auto& interface : interfaces)
            if (interface.kind == kind) return true;
        return false;
    }
    bool operator==(const NetworkPathState&) const = default;
};

class NetworkPath {
public:
    virtual ~NetworkPath() = default;
    // The path now (NWPathMonitor.currentPath).
    [[nodiscard]] virtual NetworkPathState current() = 0;
    // pathUpdateHandler on a queue: the path now, then each change.
    [[nodiscard]] virtual std::shared_ptr<Watch> watch(RunLoop runLoop,
                                                       std::function<void(const NetworkPathState&)> handler) = 0;
};

}  // namespace ToviPlatform
