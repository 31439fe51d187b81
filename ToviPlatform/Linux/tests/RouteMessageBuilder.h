/*
 * Builds netlink datagrams as byte strings from plain spec structs whose defaults describe one
 * wired IPv4 machine: a link, its address and its default route, tied together by interface index
 * 2. A message is a netlink header, a fixed body struct and, for links, addresses and routes, a
 * run of attributes. Lengths are taken before padding, so the order of measuring and padding
 * matters. The functions share no state, and their results can be joined with a plain +.
 */
#pragma once
// Routing messages as the kernel writes them, for tests and the fuzz
// seeds: one message each, a datagram is their concatenation.
#include <arpa/inet.h>
#include <linux/if.h>
#include <linux/if_addr.h>
#include <linux/if_arp.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace ToviPlatform::Linux::Testing {

template <class T>
std::string bytesOf(const T& value) {
    return std::string(reinterpret_cast<const char*>(&value), sizeof value);
}

// Rounds the size up to a multiple of four, the alignment netlink uses: 9 bytes become 12, and 12
// stay 12.
inline std::string padded(std::string bytes) {
    bytes.resize((bytes.size() + 3) & ~std::size_t{3}, '\0');
    return bytes;
}

inline std::string attribute(std::uint16_t type, const std::string& payload) {
    // The length counts header and payload but not the padding, since a reader derives the
    // payload's size from it: "eth0" with its NUL gives 4 + 5 = 9, while 12 bytes are written.
    const rtattr head{.rta_len = static_cast<unsigned short>(sizeof(rtattr) + payload.size()), .rta_type = type};
    return padded(bytesOf(head) + payload);
}

inline std::string message(std::uint16_t type, const std::string& body, std::uint32_t sequence = 0,
                           std::uint16_t flags = 0) {
    const nlmsghdr head{.nlmsg_len = static_cast<std::uint32_t>(sizeof(nlmsghdr) + body.size()),
                        .nlmsg_type = type,
                        .nlmsg_flags = flags,
                        .nlmsg_seq = sequence,
                        .nlmsg_pid = 0};
    return padded(bytesOf(head) + body);
}

// Text that does not parse in the given family yields an empty string, so the caller writes an
// attribute without payload instead of failing.
inline std::string addressBytes(std::uint8_t family, const std::string& text) {
    unsigned char raw[16] = {};
    if (inet_pton(family, text.c_str(), raw) != 1) return {};
    return std::string(reinterpret_cast<const char*>(raw), family == AF_INET ? 4 : 16);
}

inline constexpr std::uint32_t upAndRunning = IFF_UP | IFF_RUNNING;

struct LinkSpec {
    int index = 2;
    std::string name = "eth0";
    std::uint32_t flags = upAndRunning;
    std::uint16_t hardwareType = ARPHRD_ETHER;
    // Without a value the attribute is left out altogether, which is a different message from one
    // that says IF_OPER_UNKNOWN.
    std::optional<std::uint8_t> operationalState = IF_OPER_UP;
};

inline std::string link(const LinkSpec& spec, std::uint16_t type = RTM_NEWLINK, std::uint32_t sequence = 0) {
    ifinfomsg info{};
    info.ifi_family = AF_UNSPEC;
    info.ifi_type = spec.hardwareType;
    info.ifi_index = spec.index;
    info.ifi_flags = spec.flags;
    std::string body = padded(bytesOf(info)) + attribute(IFLA_IFNAME, spec.name + std::string(1, '\0'));
    if (spec.operationalState)
        body += attribute(IFLA_OPERSTATE, std::string(1, static_cast<char>(*spec.operationalState)));
    return message(type, body, sequence);
}

struct AddressSpec {
    int index = 2;
    std::uint8_t family = AF_INET;
    std::string address = "192.0.2.7";
    std::uint8_t prefixLength = 24;
    std::uint8_t scope = RT_SCOPE_UNIVERSE;
    std::uint32_t flags = 0;
};

inline std::string address(const AddressSpec& spec, std::uint16_t type = RTM_NEWADDR, std::uint32_t sequence = 0) {
    ifaddrmsg info{};
    info.ifa_family = spec.family;
    info.ifa_prefixlen = spec.prefixLength;
    info.ifa_scope = spec.scope;
    info.ifa_index = static_cast<std::uint32_t>(spec.index);
    const std::string raw = addressBytes(spec.family, spec.address);
    std::string body = padded(bytesOf(info)) + attribute(IFA_ADDRESS, raw);
    // An IPv4 address is sent under both attributes, an IPv6 one under IFA_ADDRESS alone, so a
    // reader has to cope with either form.
    if (spec.family == AF_INET) body += attribute(IFA_LOCAL, raw);
    // All 32 flag bits travel here; the narrow flags field of the header stays zero.
    body += attribute(IFA_FLAGS, bytesOf(spec.flags));
    return message(type, body, sequence);
}

struct RouteSpec {
    std::uint8_t family = AF_INET;
    std::uint32_t table = RT_TABLE_MAIN;
    std::optional<int> outputLink = 2;
    std::string gateway = "192.0.2.1";
    std::vector<int> nextHops;
    std::uint8_t destinationLength = 0;
    std::uint8_t routeType = RTN_UNICAST;
    std::uint32_t priority = 0;
};

inline std::string route(const RouteSpec& spec, std::uint16_t type = RTM_NEWROUTE, std::uint32_t sequence = 0) {
    rtmsg info{};
    info.rtm_family = spec.family;
    info.rtm_dst_len = spec.destinationLength;
    // The header field holds one byte, so a table such as 300 is written there as RT_TABLE_UNSPEC
    // and its real number is found in RTA_TABLE, which is always sent.
    info.rtm_table = static_cast<unsigned char>(spec.table < 256 ? spec.table : std::uint32_t{RT_TABLE_UNSPEC});
    info.rtm_protocol = RTPROT_BOOT;
    info.rtm_scope = RT_SCOPE_UNIVERSE;
    info.rtm_type = spec.routeType;
    std::string body = padded(bytesOf(info)) + attribute(RTA_TABLE, bytesOf(spec.table));
    if (spec.priority != 0) body += attribute(RTA_PRIORITY, bytesOf(spec.priority));
    if (spec.outputLink) body += attribute(RTA_OIF, bytesOf(static_cast<std::int32_t>(*spec.outputLink)));
    if (!spec.gateway.empty()) body += attribute(RTA_GATEWAY, addressBytes(spec.family, spec.gateway));
    // Hops are laid end to end inside one attribute, 8 bytes apiece and without attributes of
    // their own, so {5, 2} makes a payload of 16 bytes.
    if (!spec.nextHops.empty()) {
        std::string hops;
        for (int index : spec.nextHops) {
            const rtnexthop hop{.rtnh_len = sizeof(rtnexthop), .rtnh_flags = 0, .rtnh_hops = 0, .rtnh_ifindex = index};
            hops += bytesOf(hop);
        }
        body += attribute(RTA_MULTIPATH, hops);
    }
    return message(type, body, sequence);
}

inline std::string done(std::uint32_t sequence) { return message(NLMSG_DONE, bytesOf(std::int32_t{0}), sequence); }

inline std::string error(std::uint32_t sequence, int code) {
    nlmsgerr body{};
    // Netlink carries errors as negative errno values; a code of 0 makes the message an
    // acknowledgement.
    body.error = -code;
    return message(NLMSG_ERROR, bytesOf(body), sequence);
}

}  // namespace ToviPlatform::Linux::Testing
