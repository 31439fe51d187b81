/*
 * Feeds built datagrams through applyRouteMessages into a RouteTable and checks the network path
 * that pathOf derives from it. The path tests start from a complete wired machine and change a
 * part of it, so a wrong answer points at one rule. The message tests look at the table and at the
 * batch result: removals, ends of dumps, errors, change notices and malformed input. Tables are
 * plain values here, copied and compared to show what a message did or did not change.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ToviPlatform/Linux/RouteMessages.h"
#include "ToviPlatform/Linux/tests/RouteMessageBuilder.h"

namespace ToviPlatform::Linux {
namespace {

using namespace Testing;

// Starts from an empty table, so a result depends on this datagram alone. The malformed count is
// checked without stopping the test, which catches a slip in the builder before it passes for a
// path rule. An empty `wireless` is passed on as it is.
NetworkPathState pathOfMessages(const std::string& datagram, std::function<bool(std::string_view)> wireless = {}) {
    RouteTable table;
    const auto batch = applyRouteMessages(datagram, table);
    EXPECT_EQ(batch.malformed, 0u);
    return pathOf(table, wireless);
}

// The three defaults share interface index 2; a case that alters the index in one of them breaks
// the tie between link, address and route.
const std::string wiredUp = link({}) + address({}) + route({});

struct PathCase {
    const char* name;
    std::string datagram;
    bool satisfied;
};

// Both families need an address and a default route of their own kind, as the case of an IPv4
// route with an IPv6 address shows. A missing operational state or an unknown one does not count
// against the link, whereas dormant does. A default route that names no link still counts, but one
// through link 3 does not help link 2.
TEST(RoutePath, SatisfiedOnlyByAnUpLinkWithAGlobalAddressAndAMainDefaultRoute) {
    const std::vector<PathCase> cases{
        {"wired, addressed, routed", wiredUp, true},
        {"no default route", link({}) + address({}), false},
        {"a route to a network is no default", link({}) + address({}) + route({.destinationLength = 24}), false},
        {"default of another table", link({}) + address({}) + route({.table = 52}), false},
        {"default that is no unicast", link({}) + address({}) + route({.routeType = RTN_UNREACHABLE}), false},
        {"no carrier", link({.flags = IFF_UP}) + address({}) + route({}), false},
        {"administratively down", link({.flags = 0}) + address({}) + route({}), false},
        {"dormant (not yet authenticated)", link({.operationalState = IF_OPER_DORMANT}) + address({}) + route({}),
         false},
        {"no operational state told", link({.operationalState = std::nullopt}) + address({}) + route({}), true},
        {"operational state unknown", link({.operationalState = IF_OPER_UNKNOWN}) + address({}) + route({}), true},
        {"loopback",
         link({.index = 1, .name = "lo", .flags = upAndRunning | IFF_LOOPBACK, .hardwareType = ARPHRD_LOOPBACK}) +
             address({.index = 1, .address = "127.0.0.1", .prefixLength = 8, .scope = RT_SCOPE_HOST}) +
             route({.outputLink = 1}),
         false},
        {"link-scope address only", link({}) + address({.address = "169.254.3.4", .scope = RT_SCOPE_LINK}) + route({}),
         false},
        {"route through another link", link({}) + address({}) + route({.outputLink = 3}), false},
        {"default route naming no link", link({}) + address({}) + route({.outputLink = std::nullopt}), true},
        {"multipath with a hop through the link",
         link({}) + address({}) + route({.outputLink = std::nullopt, .gateway = "", .nextHops = {5, 2}}), true},
        {"IPv4 default, IPv6 address only",
         link({}) + address({.family = AF_INET6, .address = "2001:db8::7", .prefixLength = 64}) + route({}), false},
        {"IPv6 tentative",
         link({}) + address({.family = AF_INET6, .address = "2001:db8::7", .flags = IFA_F_TENTATIVE}) +
             route({.family = AF_INET6, .gateway = "fe80::1"}),
         false},
        {"IPv6 failed duplicate detection",
         link({}) + address({.family = AF_INET6, .address = "2001:db8::7", .flags = IFA_F_DADFAILED}) +
             route({.family = AF_INET6, .gateway = "fe80::1"}),
         false},
        {"IPv6 deprecated still carries",
         link({}) + address({.family = AF_INET6, .address = "2001:db8::7", .flags = IFA_F_DEPRECATED}) +
             route({.family = AF_INET6, .gateway = "fe80::1"}),
         true},
        {"nothing at all", "", false},
    };
    for (const auto& c : cases) {
        const auto path = pathOfMessages(c.datagram);
        EXPECT_EQ(path.satisfied(), c.satisfied) << c.name;
        // An unsatisfied path must name no interfaces, and a satisfied one must name at least one,
        // so callers can rely on the two agreeing.
        EXPECT_EQ(path.interfaces.empty(), !c.satisfied) << c.name;
    }
}

// Two links are up at once: eth0 with both families and wlan0 with IPv4 alone. The link-scope
// address fe80::7 must be missing from the expected list although eth0 has an IPv6 default route.
// Both hardware types are Ethernet, so wlan0 becomes wifi purely through the predicate on its
// name.
TEST(RoutePath, NamesTheInterfacesTheirKindsAndRoutedAddresses) {
    const std::string datagram =
        link({}) + address({}) + address({.family = AF_INET6, .address = "2001:db8::7", .prefixLength = 64}) +
        address({.family = AF_INET6, .address = "fe80::7", .prefixLength = 64, .scope = RT_SCOPE_LINK}) + route({}) +
        route({.family = AF_INET6, .gateway = "fe80::1"}) + link({.index = 3, .name = "wlan0"}) +
        address({.index = 3, .address = "10.1.2.3"}) + route({.outputLink = 3, .gateway = "10.1.2.1", .priority = 600});
    const auto path = pathOfMessages(datagram, [](std::string_view name) { return name == "wlan0"; });
    EXPECT_EQ(path,
              (NetworkPathState{
                  .status = NetworkPathStatus::satisfied,
                  .interfaces = {{.name = "eth0",
                                  .kind = NetworkInterfaceKind::wiredEthernet,
                                  .addresses = {"192.0.2.7", "2001:db8::7"}},
                                 {.name = "wlan0", .kind = NetworkInterfaceKind::wifi, .addresses = {"10.1.2.3"}}},
                  .supportsIPv4 = true,
                  .supportsIPv6 = true}));
}

TEST(RouteMessages, RemovalsUndoWhatTheyName) {
    RouteTable table;
    applyRouteMessages(wiredUp, table);
    ASSERT_TRUE(pathOf(table, {}).satisfied());
    const std::vector<std::pair<const char*, std::string>> removals{
        {"address", address({}, RTM_DELADDR)},
        {"route", route({}, RTM_DELROUTE)},
        {"link (and its addresses)", link({}, RTM_DELLINK)},
    };
    for (const auto& [name, removal] : removals) {
        // Each removal works on a fresh copy; on a shared table the first one would already break
        // the path and the later ones would prove nothing.
        RouteTable copy = table;
        applyRouteMessages(removal, copy);
        EXPECT_FALSE(pathOf(copy, {}).satisfied()) << name;
    }
    RouteTable gone = table;
    applyRouteMessages(link({}, RTM_DELLINK), gone);
    // The address must go with its link although no RTM_DELADDR was sent; a leftover could attach
    // itself to a later link with the same index.
    EXPECT_TRUE(gone.addresses.empty());
    // A removal of something not there changes nothing.
    RouteTable same = table;
    applyRouteMessages(route({.gateway = "192.0.2.99"}, RTM_DELROUTE) + address({.index = 9}, RTM_DELADDR), same);
    EXPECT_EQ(same, table);
}

// The sequence number tells an answer from a notice: the link sent under 7 belongs to a dump,
// while the address under the default 0 reports a change. Route messages do not raise that flag
// even as notices.
TEST(RouteMessages, TellTheEndsOfDumpsErrorsAndNotices) {
    RouteTable table;
    auto batch = applyRouteMessages(link({}, RTM_NEWLINK, 7) + done(7), table);
    EXPECT_EQ(batch.doneSequences, std::vector<std::uint32_t>{7});
    EXPECT_FALSE(batch.linksOrAddressesChanged) << "a dump's answer is no notice";
    batch = applyRouteMessages(address({}), table);
    EXPECT_TRUE(batch.linksOrAddressesChanged);
    batch = applyRouteMessages(route({}), table);
    EXPECT_FALSE(batch.linksOrAddressesChanged);
    // An error ends the request it answers, so 8 is listed as done and EBUSY comes back positive.
    // Code 0 under sequence 9 is an acknowledgement and adds to neither list.
    batch = applyRouteMessages(error(8, EBUSY) + error(9, 0), table);
    EXPECT_EQ(batch.errors, std::vector<int>{EBUSY});
    EXPECT_EQ(batch.doneSequences, std::vector<std::uint32_t>{8}) << "an acknowledgement ends nothing";
    // The flag on the closing message says the kernel's data changed during the dump, so the
    // gathered answer may be inconsistent.
    batch = applyRouteMessages(message(NLMSG_DONE, bytesOf(std::int32_t{0}), 10, NLM_F_DUMP_INTR), table);
    EXPECT_TRUE(batch.interrupted);
}

// Damage to a message header leaves no way to find the next message, so reading stops there: good
// messages ahead of it count, those behind it are lost. Damage within a message of believable
// length costs that message alone, and the next one is still found.
TEST(RouteMessages, MalformedMessagesAreSkippedAndTheRestStillCounts) {
    const std::string good = wiredUp;
    struct Case {
        const char* name;
        std::string datagram;
        bool satisfied;
    };
    std::string longHeader = link({});
    const std::uint32_t tooLong = 4096;
    // The length is the first field of the header, so copying over the start replaces just that:
    // 4096 runs past the datagram, and the 4 below is less than the 16 bytes of the header itself.
    std::memcpy(longHeader.data(), &tooLong, sizeof tooLong);
    std::string shortHeader = link({});
    const std::uint32_t tooShort = 4;
    std::memcpy(shortHeader.data(), &tooShort, sizeof tooShort);
    std::string badAttribute = address({});
    const std::uint16_t overrun = 900;
    // The offset, 16 + 8 = 24, lands on the length of the first attribute. With 900 there the
    // address is not taken, and link and route alone do not satisfy the path.
    std::memcpy(badAttribute.data() + sizeof(nlmsghdr) + sizeof(ifaddrmsg), &overrun, sizeof overrun);
    const std::vector<Case> cases{
        {"a header running past the end ends the batch", good + longHeader, true},
        {"a header shorter than itself ends the batch", shortHeader + good, false},
        {"a cut-off tail", good + std::string("\x10\x00", 2), true},
        {"an address of the wrong size",
         good + message(RTM_NEWADDR, padded(bytesOf(ifaddrmsg{})) + attribute(IFA_LOCAL, "abc")), true},
        {"a body shorter than its fixed part", message(RTM_NEWLINK, "ab") + good, true},
        {"an attribute running past its message", link({}) + badAttribute + route({}), false},
    };
    for (const auto& c : cases) {
        RouteTable table;
        const auto batch = applyRouteMessages(c.datagram, table);
        EXPECT_GT(batch.malformed, 0u) << c.name;
        EXPECT_EQ(pathOf(table, {}).satisfied(), c.satisfied) << c.name;
    }
}

// The wireless flag turns an Ethernet type into wifi, since wireless drivers commonly report
// ARPHRD_ETHER. ARPHRD_IEEE80211 is wifi without the flag.
TEST(RouteMessages, KindsComeFromTheHardwareType) {
    const std::vector<std::tuple<std::uint16_t, bool, NetworkInterfaceKind>> cases{
        {ARPHRD_ETHER, false, NetworkInterfaceKind::wiredEthernet},
        {ARPHRD_ETHER, true, NetworkInterfaceKind::wifi},
        {ARPHRD_IEEE80211, false, NetworkInterfaceKind::wifi},
        {ARPHRD_LOOPBACK, false, NetworkInterfaceKind::loopback},
        {ARPHRD_RAWIP, false, NetworkInterfaceKind::cellular},
        {ARPHRD_NONE, false, NetworkInterfaceKind::other},
        {ARPHRD_PPP, false, NetworkInterfaceKind::other},
    };
    for (const auto& [type, wireless, kind] : cases)
        EXPECT_EQ(interfaceKind({.hardwareType = type}, wireless), kind) << type << " " << wireless;
}

}  // namespace
}  // namespace ToviPlatform::Linux
