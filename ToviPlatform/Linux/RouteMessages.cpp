#include "ToviPlatform/Linux/RouteMessages.h"

#include <arpa/inet.h>
#include <linux/if.h>
#include <linux/if_addr.h>
#include <linux/if_arp.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

namespace ToviPlatform::Linux {
namespace {

// Reads a fixed-size value at `offset` of `bytes` (which is long enough).
template <class T>
T read(std::string_view bytes, std::size_t offset) {
    T value{};
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

constexpr std::size_t align4(std::size_t n) { return (n + 3) & ~std::size_t{3}; }

// The attributes after a message's fixed part: type → payload, the last
// of a type winning. Attributes that run past the end end the walk.
struct Attributes {
    std::map<std::uint16_t, std::string_view> byType;
    bool malformed = false;
    [[nodiscard]] std::optional<std::string_view> get(std::uint16_t type) const {
        auto it = byType.find(type);
        if (it == byType.end()) return std::nullopt;
        return it->second;
    }
};

Attributes attributesOf(std::string_view bytes) {
    Attributes out;
    std::size_t offset = 0;
    while (bytes.size() - offset >= sizeof(rtattr)) {
        const auto length = read<std::uint16_t>(bytes, offset);
        const auto type = static_cast<std::uint16_t>(read<std::uint16_t>(bytes, offset + 2) & NLA_TYPE_MASK);
        if (length < sizeof(rtattr) || length > bytes.size() - offset) {
            out.malformed = true;
            break;
        }
        out.byType[type] = bytes.substr(offset + sizeof(rtattr), length - sizeof(rtattr));
        offset += std::min(align4(length), bytes.size() - offset);
    }
    return out;
}

template <class T>
std::optional<T> number(const Attributes& attributes, std::uint16_t type) {
    auto payload = attributes.get(type);
    if (!payload || payload->size() < sizeof(T)) return std::nullopt;
    return read<T>(*payload, 0);
}

std::optional<std::string> addressText(std::uint8_t family, std::string_view bytes) {
    const std::size_t wanted = family == AF_INET ? 4 : family == AF_INET6 ? 16 : 0;
    if (wanted == 0 || bytes.size() != wanted) return std::nullopt;
    char text[INET6_ADDRSTRLEN] = {};
    if (!inet_ntop(family, bytes.data(), text, sizeof text)) return std::nullopt;
    return std::string(text);
}

bool applyLink(std::uint16_t type, std::string_view body, RouteTable& table) {
    if (body.size() < sizeof(ifinfomsg)) return false;
    const auto info = read<ifinfomsg>(body, 0);
    if (type == RTM_DELLINK) {
        table.links.erase(info.ifi_index);
        auto& addresses = table.addresses;
        const auto first = addresses.lower_bound({info.ifi_index, 0, std::string(), 0});
        const auto last = info.ifi_index == INT32_MAX
                              ? addresses.end()
                              : addresses.lower_bound({info.ifi_index + 1, 0, std::string(), 0});
        addresses.erase(first, last);
        return true;
    }
    const auto attributes = attributesOf(body.substr(align4(sizeof(ifinfomsg))));
    RouteLink link{.flags = info.ifi_flags, .hardwareType = info.ifi_type};
    if (auto name = attributes.get(IFLA_IFNAME)) {
        const auto end = name->find('\0');
        link.name = std::string(name->substr(0, end));
    }
    link.operationalState = number<std::uint8_t>(attributes, IFLA_OPERSTATE);
    table.links[info.ifi_index] = std::move(link);
    return !attributes.malformed;
}

bool applyAddress(std::uint16_t type, std::string_view body, RouteTable& table) {
    if (body.size() < sizeof(ifaddrmsg)) return false;
    const auto info = read<ifaddrmsg>(body, 0);
    const auto attributes = attributesOf(body.substr(align4(sizeof(ifaddrmsg))));
    auto bytes = attributes.get(IFA_LOCAL);
    if (!bytes) bytes = attributes.get(IFA_ADDRESS);
    if (!bytes) return false;
    auto text = addressText(info.ifa_family, *bytes);
    if (!text) return false;
    const int link = static_cast<int>(info.ifa_index);
    auto key = std::make_tuple(link, info.ifa_family, *text, info.ifa_prefixlen);
    if (type == RTM_DELADDR) {
        table.addresses.erase(key);
        return true;
    }
    table.addresses[std::move(key)] =
        RouteAddress{.link = link,
                     .family = info.ifa_family,
                     .address = std::move(*text),
                     .prefixLength = info.ifa_prefixlen,
                     .scope = info.ifa_scope,
                     .flags = number<std::uint32_t>(attributes, IFA_FLAGS).value_or(info.ifa_flags)};
    return !attributes.malformed;
}

// The links of a multipath route's next hops.
bool nextHopLinks(std::string_view bytes, std::vector<int>& links) {
    std::size_t offset = 0;
    while (bytes.size() - offset >= sizeof(rtnexthop)) {
        const auto hop = read<rtnexthop>(bytes, offset);
        if (hop.rtnh_len < sizeof(rtnexthop) || hop.rtnh_len > bytes.size() - offset) return false;
        links.push_back(hop.rtnh_ifindex);
        offset += std::min(align4(hop.rtnh_len), bytes.size() - offset);
    }
    return true;
}

bool applyRoute(std::uint16_t type, std::string_view body, RouteTable& table) {
    if (body.size() < sizeof(rtmsg)) return false;
    const auto info = read<rtmsg>(body, 0);
    if (info.rtm_dst_len != 0 || info.rtm_type != RTN_UNICAST) return true;
    if (info.rtm_family != AF_INET && info.rtm_family != AF_INET6) return true;
    const auto attributes = attributesOf(body.substr(align4(sizeof(rtmsg))));
    DefaultRoute route{.family = info.rtm_family,
                       .table = number<std::uint32_t>(attributes, RTA_TABLE).value_or(info.rtm_table),
                       .priority = number<std::uint32_t>(attributes, RTA_PRIORITY).value_or(0)};
    if (auto gateway = attributes.get(RTA_GATEWAY)) route.gateway = addressText(info.rtm_family, *gateway).value_or("");
    bool wellFormed = !attributes.malformed;
    if (auto link = number<std::int32_t>(attributes, RTA_OIF)) route.links.push_back(*link);
    if (auto hops = attributes.get(RTA_MULTIPATH)) wellFormed = nextHopLinks(*hops, route.links) && wellFormed;
    std::sort(route.links.begin(), route.links.end());
    route.links.erase(std::unique(route.links.begin(), route.links.end()), route.links.end());
    auto key = std::make_tuple(route.family, route.table, route.priority, route.gateway, route.links);
    if (type == RTM_DELROUTE)
        table.defaults.erase(key);
    else
        table.defaults[std::move(key)] = std::move(route);
    return wellFormed;
}

bool usableLink(const RouteLink& link) {
    if ((link.flags & IFF_UP) == 0 || (link.flags & IFF_RUNNING) == 0 || (link.flags & IFF_LOOPBACK) != 0) return false;
    if (!link.operationalState) return true;
    return *link.operationalState == IF_OPER_UP || *link.operationalState == IF_OPER_UNKNOWN;
}

bool usableAddress(const RouteAddress& address) {
    return address.scope == RT_SCOPE_UNIVERSE && (address.flags & (IFA_F_TENTATIVE | IFA_F_DADFAILED)) == 0;
}

bool routedThrough(const RouteTable& table, std::uint8_t family, int link) {
    for (const auto& [key, route] : table.defaults) {
        if (route.family != family || route.table != RT_TABLE_MAIN) continue;
        if (route.links.empty() || std::binary_search(route.links.begin(), route.links.end(), link)) return true;
    }
    return false;
}

}  // namespace

RouteBatch applyRouteMessages(std::string_view datagram, RouteTable& table) {
    RouteBatch batch;
    std::size_t offset = 0;
    while (datagram.size() - offset >= sizeof(nlmsghdr)) {
        const auto header = read<nlmsghdr>(datagram, offset);
        if (header.nlmsg_len < sizeof(nlmsghdr) || header.nlmsg_len > datagram.size() - offset) {
            ++batch.malformed;
            break;
        }
        ++batch.messages;
        const auto body = datagram.substr(offset + sizeof(nlmsghdr), header.nlmsg_len - sizeof(nlmsghdr));
        offset += std::min<std::size_t>(align4(header.nlmsg_len), datagram.size() - offset);
        if (header.nlmsg_flags & NLM_F_DUMP_INTR) batch.interrupted = true;
        bool wellFormed = true;
        switch (header.nlmsg_type) {
            case NLMSG_DONE:
                batch.doneSequences.push_back(header.nlmsg_seq);
                break;
            case NLMSG_ERROR:
                if (body.size() < sizeof(std::int32_t)) {
                    wellFormed = false;
                } else if (const auto code = read<std::int32_t>(body, 0); code != 0) {
                    batch.errors.push_back(code == INT32_MIN ? INT32_MAX : (code < 0 ? -code : code));
                    batch.doneSequences.push_back(header.nlmsg_seq);
                    batch.failedSequences.push_back(header.nlmsg_seq);
                }
                break;
            case NLMSG_OVERRUN:
                batch.interrupted = true;
                break;
            case RTM_NEWLINK:
            case RTM_DELLINK:
                if (header.nlmsg_seq == 0) batch.linksOrAddressesChanged = true;
                wellFormed = applyLink(header.nlmsg_type, body, table);
                break;
            case RTM_NEWADDR:
            case RTM_DELADDR:
                if (header.nlmsg_seq == 0) batch.linksOrAddressesChanged = true;
                wellFormed = applyAddress(header.nlmsg_type, body, table);
                break;
            case RTM_NEWROUTE:
            case RTM_DELROUTE:
                wellFormed = applyRoute(header.nlmsg_type, body, table);
                break;
            default:
                break;
        }
        if (!wellFormed) ++batch.malformed;
    }
    if (offset < datagram.size() && datagram.size() - offset < sizeof(nlmsghdr)) ++batch.malformed;
    return batch;
}

NetworkInterfaceKind interfaceKind(const RouteLink& link, bool wireless) {
    switch (link.hardwareType) {
        case ARPHRD_LOOPBACK:
            return NetworkInterfaceKind::loopback;
        case ARPHRD_ETHER:
            return wireless ? NetworkInterfaceKind::wifi : NetworkInterfaceKind::wiredEthernet;
        case ARPHRD_IEEE80211:
        case ARPHRD_IEEE80211_PRISM:
        case ARPHRD_IEEE80211_RADIOTAP:
            return NetworkInterfaceKind::wifi;
        case ARPHRD_RAWIP:
            return NetworkInterfaceKind::cellular;
        default:
            return NetworkInterfaceKind::other;
    }
}

NetworkPathState pathOf(const RouteTable& table, const std::function<bool(std::string_view name)>& isWireless) {
    NetworkPathState path;
    for (const auto& [index, link] : table.links) {
        if (!usableLink(link)) continue;
        NetworkInterface interface { .name = link.name.empty() ? "if" + std::to_string(index) : link.name };
        const bool v4 = routedThrough(table, AF_INET, index);
        const bool v6 = routedThrough(table, AF_INET6, index);
        std::vector<std::pair<std::uint8_t, std::string>> found;
        for (auto it = table.addresses.lower_bound({index, 0, std::string(), 0});
             it != table.addresses.end() && it->second.link == index; ++it) {
            const RouteAddress& address = it->second;
            if (!usableAddress(address)) continue;
            if (address.family == AF_INET && v4)
                path.supportsIPv4 = true;
            else if (address.family == AF_INET6 && v6)
                path.supportsIPv6 = true;
            else
                continue;
            found.emplace_back(address.family, address.address);
        }
        if (found.empty()) continue;
        std::sort(found.begin(), found.end());
        found.erase(std::unique(found.begin(), found.end()), found.end());
        for (auto& [family, text] : found) interface.addresses.push_back(std::move(text));
        interface.kind = interfaceKind(link, isWireless && link.hardwareType == ARPHRD_ETHER && isWireless(link.name));
        path.interfaces.push_back(std::move(interface));
    }
    std::sort(path.interfaces.begin(), path.interfaces.end(),
              [](const NetworkInterface& a, const NetworkInterface& b) { return a.name < b.name; });
    if (!path.interfaces.empty()) path.status = NetworkPathStatus::satisfied;
    return path;
}

}  // namespace ToviPlatform::Linux
