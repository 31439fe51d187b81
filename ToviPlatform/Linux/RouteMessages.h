#pragma once
// The kernel's routing messages (rtnetlink) as far as the network path
// needs them: links, their addresses and the default routes, kept in a
// RouteTable that each batch of messages updates, and the path that table
// gives.
//
// The path is satisfied when some interface can carry traffic out:
// - the link is up with a carrier (IFF_UP and IFF_RUNNING), is no loopback,
//   and its operational state (when the kernel tells it) is not down;
// - it has an address of global scope that is usable (IPv6: neither
//   tentative nor failed duplicate detection);
// - the main routing table has a unicast default route of that address's
//   family through that link (its output link, one of its next hops, or no
//   link named at all).
// Such an interface and its addresses of the routed families make up the
// path; the families found are the path's IPv4 and IPv6 support. Default
// routes of other tables (policy routing, VPN tables) are not counted: a
// rule may or may not send traffic there.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "ToviPlatform/Desktop/NetworkPath.h"

namespace ToviPlatform::Linux {

struct RouteLink {
    std::string name;
    std::uint32_t flags = 0;                       // IFF_*
    std::uint16_t hardwareType = 0;                // ARPHRD_*
    std::optional<std::uint8_t> operationalState;  // IF_OPER_*
    bool operator==(const RouteLink&) const = default;
};

struct RouteAddress {
    int link = 0;
    std::uint8_t family = 0;  // AF_INET, AF_INET6
    std::string address;      // text form
    std::uint8_t prefixLength = 0;
    std::uint8_t scope = 0;   // RT_SCOPE_*
    std::uint32_t flags = 0;  // IFA_F_*
    bool operator==(const RouteAddress&) const = default;
};

struct DefaultRoute {
    std::uint8_t family = 0;
    std::uint32_t table = 0;
    std::uint32_t priority = 0;
    std::string gateway;     // text form, empty when none
    std::vector<int> links;  // output link and next hops; empty when none is named
    bool operator==(const DefaultRoute&) const = default;
};

struct RouteTable {
    std::map<int, RouteLink> links;  // by index
    // By (link, family, address, prefix length).
    std::map<std::tuple<int, std::uint8_t, std::string, std::uint8_t>, RouteAddress> addresses;
    // By (family, table, priority, gateway, links).
    std::map<std::tuple<std::uint8_t, std::uint32_t, std::uint32_t, std::string, std::vector<int>>, DefaultRoute>
        defaults;
    void clear() { *this = RouteTable{}; }
    bool operator==(const RouteTable&) const = default;
};

// What a batch said about the conversation besides the table's changes.
struct RouteBatch {
    std::vector<std::uint32_t> doneSequences;    // NLMSG_DONE (or an error answering a request) by sequence
    std::vector<int> errors;                     // NLMSG_ERROR codes (positive errno), acknowledgements left out
    std::vector<std::uint32_t> failedSequences;  // the requests those errors answered
    bool interrupted = false;                    // a dump changed while it was taken (NLM_F_DUMP_INTR)
    bool linksOrAddressesChanged = false;  // a notice (sequence 0) of a link or address: routes may have gone unsaid
    std::size_t messages = 0;
    std::size_t malformed = 0;  // messages skipped as too short or inconsistent
};

// Applies the messages of one datagram to `table`. Anything malformed is
// skipped; a header whose length runs past the end ends the batch.
RouteBatch applyRouteMessages(std::string_view datagram, RouteTable& table);

// The kind of an interface from its hardware type; `wireless` tells an
// Ethernet-framed Wi-Fi link from a wired one.
[[nodiscard]] NetworkInterfaceKind interfaceKind(const RouteLink& link, bool wireless);

// The path `table` gives (the rule above), interfaces by name, addresses
// in order.
[[nodiscard]] NetworkPathState pathOf(const RouteTable& table,
                                      const std::function<bool(std::string_view name)>& isWireless);

}  // namespace ToviPlatform::Linux
