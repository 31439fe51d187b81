// libFuzzer target: a datagram of the kernel's routing messages, as a
// damaged or hostile sender may write it. Applying it twice leaves what
// applying it once did (each message sets or removes by its own key), and
// the path it gives keeps its own rules.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ToviPlatform/Linux/RouteMessages.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ToviPlatform;
    const std::string_view datagram(reinterpret_cast<const char*>(data), size);
    Linux::RouteTable once;
    const auto batch = Linux::applyRouteMessages(datagram, once);
    if (batch.messages > size / 16) std::abort();
    Linux::RouteTable twice = once;
    (void)Linux::applyRouteMessages(datagram, twice);
    if (twice != once) std::abort();
    const auto path = Linux::pathOf(once, [](std::string_view name) { return name.size() % 2 == 1; });
    if (path.satisfied() == path.interfaces.empty()) std::abort();
    if (path.satisfied() != (path.supportsIPv4 || path.supportsIPv6)) std::abort();
    for (const auto& interface : path.interfaces)
        if (interface.addresses.empty() || interface.kind == NetworkInterfaceKind::loopback) std::abort();
    return 0;
}
