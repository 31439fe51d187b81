/*
 * Runs the routing-socket network path against a scripted kernel at the other end of a socket
 * pair, and against this machine's real kernel. The path sends dump requests down its end; a
 * thread on the other end answers them from a table the test fills, while the test itself sends
 * unasked notices over the same socket. The table, the refusals and the request counts are shared
 * between both threads under one lock. A test fills the table before it makes the path, so the
 * first picture finds it, and later compares request counts to tell a re-read from a mere notice.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "ToviPlatform/Desktop/tests/NetworkPathContract.h"
#include "ToviPlatform/Linux/HostDesktop.h"
#include "ToviPlatform/Linux/LinuxNetworkPath.h"
#include "ToviPlatform/Linux/tests/RouteMessageBuilder.h"
#include "ToviPlatform/System/Files.h"

namespace ToviPlatform::Linux {
namespace {

using namespace Testing;
using Contract::WatchRecorder;

// The kernel's side of a routing socket: answers each dump request with
// the messages of its kind it holds now, and sends the notices the test
// gives. Its thread is joined by the destructor.
class FakeRouteKernel {
public:
    // A sequenced-packet pair keeps message boundaries, so one receive takes one request and one
    // send arrives as one datagram, as on a routing socket.
    FakeRouteKernel() {
        int ends[2];
        if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) throw std::runtime_error("socketpair");
        kernel_ = ends[0];
        facility_ = ends[1];
        ::fcntl(facility_, F_SETFL, O_NONBLOCK);
        // Wakes the answering thread out of its endless poll when the object goes.
        stop_ = ::eventfd(0, EFD_CLOEXEC);
        thread_ = std::thread([this] { answer(); });
    }
    // The order matters: the write wakes the thread, the join waits until it has left, and only
    // then are the descriptors it polls closed.
    ~FakeRouteKernel() {
        const std::uint64_t one = 1;
        (void)!::write(stop_, &one, sizeof one);
        thread_.join();
        ::close(kernel_);
        // After facilityEnd has handed the descriptor over this is -1, so it is not closed twice.
        if (facility_ >= 0) ::close(facility_);
        ::close(stop_);
    }

    // The facility's end, handed over once (the facility closes it).
    int facilityEnd() { return std::exchange(facility_, -1); }

    // What the kernel holds, by a name the test picks: set or removed, quietly.
    void hold(const std::string& name, std::string message) {
        std::lock_guard<std::mutex> guard(lock_);
        // A second message under the same name replaces the first; two addresses held together
        // need two names.
        held_[name] = std::move(message);
    }
    void drop(const std::string& name) {
        std::lock_guard<std::mutex> guard(lock_);
        held_.erase(name);
    }
    // The next dump request of `type` is refused as busy.
    void refuseNext(std::uint16_t type) {
        std::lock_guard<std::mutex> guard(lock_);
        // Refusals form a set, so asking twice for the same type before a request comes still
        // refuses just one.
        refused_.insert(type);
    }
    void notice(const std::string& datagram) { (void)!::send(kernel_, datagram.data(), datagram.size(), MSG_NOSIGNAL); }
    // Counts requests received, refused ones included; a type never asked for reads as 0.
    [[nodiscard]] int requests(std::uint16_t type) {
        std::lock_guard<std::mutex> guard(lock_);
        return requests_[type];
    }

    // The wired machine of the tests, online: held, and told.
    void holdOnline() {
        hold("link", link({}));
        hold("address", address({}));
        hold("route", route({}));
    }
    void online() {
        // Held before it is told, so a dump the notice sets off already finds the new state.
        holdOnline();
        notice(link({}) + address({}) + route({}));
    }
    void offline() {
        // The link stays administratively up but is operationally down, as with a pulled cable.
        // The table changes first, then one datagram tells of the lost route, the lost address and
        // the link together.
        hold("link", link({.flags = IFF_UP, .operationalState = IF_OPER_DOWN}));
        drop("address");
        drop("route");
        notice(route({}, RTM_DELROUTE) + address({}, RTM_DELADDR) +
               link({.flags = IFF_UP, .operationalState = IF_OPER_DOWN}));
    }

private:
    void answer() {
        std::string buffer(4096, '\0');
        for (;;) {
            pollfd waits[2] = {{.fd = kernel_, .events = POLLIN, .revents = 0},
                               {.fd = stop_, .events = POLLIN, .revents = 0}};
            // A poll cut short by a signal is simply begun again.
            if (::poll(waits, 2, -1) < 0) continue;
            // Looked at before the socket, so stopping wins over requests still waiting.
            if (waits[1].revents != 0) return;
            const ssize_t got = ::recv(kernel_, buffer.data(), buffer.size(), 0);
            if (got <= 0) {
                // Once the path has closed its end nothing more can come, and the thread ends
                // without waiting for the stop event.
                if (waits[0].revents & POLLHUP) return;
                continue;
            }
            // Too short to hold a header, so there is no type or sequence number to answer.
            if (static_cast<std::size_t>(got) < sizeof(nlmsghdr)) continue;
            nlmsghdr request{};
            std::memcpy(&request, buffer.data(), sizeof request);
            // A dump request is answered with messages of the matching "new" type; anything but a
            // link or address request is taken as one for routes.
            const std::uint16_t wanted = request.nlmsg_type == RTM_GETLINK   ? RTM_NEWLINK
                                         : request.nlmsg_type == RTM_GETADDR ? RTM_NEWADDR
                                                                             : RTM_NEWROUTE;
            std::string reply;
            {
                std::lock_guard<std::mutex> guard(lock_);
                // Counted before the refusal is looked at, so a refused request and its retry make
                // 2.
                ++requests_[request.nlmsg_type];
                // Erasing reports whether the type was there and clears it in the same step, which
                // is what limits the refusal to one request.
                if (refused_.erase(request.nlmsg_type) != 0) {
                    // The error carries the request's sequence number and no end message follows
                    // it, so the dump yields nothing at all.
                    reply = error(request.nlmsg_seq, EBUSY);
                    (void)!::send(kernel_, reply.data(), reply.size(), MSG_NOSIGNAL);
                    continue;
                }
                for (const auto& [name, held] : held_) {
                    nlmsghdr head{};
                    // Copied out rather than cast, since the string's bytes need not be aligned
                    // for the header. A held message must be at least one header long.
                    std::memcpy(&head, held.data(), sizeof head);
                    if (head.nlmsg_type != wanted) continue;
                    // The stored message keeps its own sequence number; only the copy gets the
                    // request's, by which a reply is matched to what was asked.
                    std::string answered = held;
                    std::memcpy(answered.data() + offsetof(nlmsghdr, nlmsg_seq), &request.nlmsg_seq,
                                sizeof request.nlmsg_seq);
                    reply += answered;
                }
            }
            // Sent even when no held message matched, so an empty kind is a complete answer and
            // not a silence.
            reply += done(request.nlmsg_seq);
            (void)!::send(kernel_, reply.data(), reply.size(), MSG_NOSIGNAL);
        }
    }

    int kernel_ = -1;
    int facility_ = -1;
    int stop_ = -1;
    std::mutex lock_;
    std::map<std::string, std::string> held_;
    std::map<std::uint16_t, int> requests_;
    std::set<std::uint16_t> refused_;
    std::thread thread_;
};

// The fake must outlive the path's use of the opener, which refers to it. Its end can be taken
// once, so each path needs a fake of its own. Wireless is fixed to false to keep this machine's
// interfaces out of the result.
std::shared_ptr<LinuxNetworkPath> overFake(FakeRouteKernel& kernel) {
    return std::make_shared<LinuxNetworkPath>(
        LinuxNetworkPath::Options{.openSocket = [&kernel] { return kernel.facilityEnd(); },
                                  .isWireless = [](std::string_view) { return false; }});
}

class FakeKernelHarness : public Contract::NetworkPathHarness {
public:
    FakeKernelHarness() {
        // Filled before the path is made, as the path may ask for its first dump at once.
        kernel.holdOnline();
        path = overFake(kernel);
    }
    std::shared_ptr<NetworkPath> networkPath() override { return path; }
    bool canChange() override { return true; }
    void goOnline() override { kernel.online(); }
    void goOffline() override { kernel.offline(); }

    FakeRouteKernel kernel;
    std::shared_ptr<LinuxNetworkPath> path;  // after the kernel: gone first
};

// This machine's own kernel: what its network is cannot be changed here.
class KernelHarness : public Contract::NetworkPathHarness {
public:
    // Makes the path at the first call and keeps it for later ones; networkPath gives null until
    // then. A failed construction becomes the reason for skipping, not a test failure.
    std::optional<std::string> missing() override {
        try {
            if (!path) path = std::make_shared<LinuxNetworkPath>();
        } catch (const std::exception& e) {
            return std::string(e.what());
        }
        return std::nullopt;
    }
    std::shared_ptr<NetworkPath> networkPath() override { return path; }

    std::shared_ptr<LinuxNetworkPath> path;
};

// The host desktop's own path, over this machine's kernel.
class HostDesktopHarness : public Contract::NetworkPathHarness {
public:
    std::optional<std::string> missing() override {
        if (!desktop->networkPathFacility) return "the routing socket is refused here";
        return std::nullopt;
    }
    std::shared_ptr<NetworkPath> networkPath() override { return desktop->networkPathFacility; }

    std::shared_ptr<const Desktop> desktop = hostDesktop(Files::Path("/nonexistent/lanternfly-test"));
};

std::unique_ptr<Contract::NetworkPathHarness> makeFakeKernel() { return std::make_unique<FakeKernelHarness>(); }
std::unique_ptr<Contract::NetworkPathHarness> makeKernel() { return std::make_unique<KernelHarness>(); }
std::unique_ptr<Contract::NetworkPathHarness> makeHostDesktop() { return std::make_unique<HostDesktopHarness>(); }

TEST(LinuxNetworkPath, TakesAWholePictureFirst) {
    FakeRouteKernel kernel;
    kernel.holdOnline();
    auto path = overFake(kernel);
    const auto now = path->current();
    EXPECT_TRUE(now.satisfied());
    ASSERT_EQ(now.interfaces.size(), 1u);
    EXPECT_EQ(now.interfaces[0].addresses, std::vector<std::string>{"192.0.2.7"});
    // One request of each kind shows that the first picture was complete without any re-reading.
    EXPECT_EQ(kernel.requests(RTM_GETLINK), 1);
    EXPECT_EQ(kernel.requests(RTM_GETADDR), 1);
    EXPECT_EQ(kernel.requests(RTM_GETROUTE), 1);
}

TEST(LinuxNetworkPath, ARouteGoneUnsaidWithItsAddressIsNoticed) {
    // The kernel drops an IPv4 route with the address it went from and
    // tells only of the address; the path reads the routes again.
    FakeRouteKernel kernel;
    kernel.hold("link", link({}));
    kernel.hold("address", address({}));
    kernel.hold("second", address({.address = "192.0.2.8"}));
    kernel.hold("route", route({}));
    auto path = overFake(kernel);
    WatchRecorder<NetworkPathState> recorder;
    auto watch = path->watch(recorder.runLoop(), recorder.handler());
    ASSERT_TRUE(recorder.waitFor(1));
    ASSERT_TRUE(recorder.values()[0].satisfied());
    kernel.drop("route");
    // The first address and the link stay held, so the path can become unsatisfied only by finding
    // out that the route has gone.
    kernel.drop("second");
    kernel.notice(address({.address = "192.0.2.8"}, RTM_DELADDR));
    ASSERT_TRUE(recorder.waitFor(2));
    EXPECT_FALSE(recorder.values()[1].satisfied());
    // One request for the first picture and one after the address notice.
    EXPECT_EQ(kernel.requests(RTM_GETROUTE), 2);
}

TEST(LinuxNetworkPath, AnInterruptedDumpIsTakenAgainWhole) {
    FakeRouteKernel kernel;
    // The notice is sent before the path exists and waits in the socket, so the path meets unasked
    // messages along with its first dump.
    kernel.online();
    auto path = overFake(kernel);
    ASSERT_TRUE(path->current().satisfied());
    WatchRecorder<NetworkPathState> recorder;
    auto watch = path->watch(recorder.runLoop(), recorder.handler());
    kernel.offline();
    // The first value is the online picture, the second the offline one.
    ASSERT_TRUE(recorder.waitFor(2));
    kernel.holdOnline();  // back quietly: only a whole picture finds it
    // The end message bears the kernel's mark for a dump that changed while it was read. It tells
    // of no link, address or route itself, so the third value must come from a new dump.
    kernel.notice(message(NLMSG_DONE, bytesOf(std::int32_t{0}), 0, NLM_F_DUMP_INTR));
    ASSERT_TRUE(recorder.waitFor(3));
    EXPECT_TRUE(recorder.values()[2].satisfied());
    EXPECT_EQ(kernel.requests(RTM_GETLINK), 2);
}

TEST(LinuxNetworkPath, AHandlerRunningOnTheReaderMayAskForThePath) {
    FakeRouteKernel kernel;
    kernel.holdOnline();
    // The long first wait exposes a deadlock: if the handler, running on the reader, waited there
    // for the reader's own picture, no value would be recorded in time.
    std::shared_ptr<LinuxNetworkPath> path = std::make_shared<LinuxNetworkPath>(
        LinuxNetworkPath::Options{.openSocket = [&kernel] { return kernel.facilityEnd(); }, .firstPathWait = 60});
    WatchRecorder<NetworkPathState> recorder;
    auto record = recorder.handler();
    auto watch = path->watch(inlineRunLoop(), [&](const NetworkPathState&) { record(path->current()); });
    ASSERT_TRUE(recorder.waitFor(1));
    EXPECT_TRUE(recorder.values()[0].satisfied());
    watch->cancel();
}

TEST(LinuxNetworkPath, ARefusedDumpIsAskedAgainFromTheStart) {
    FakeRouteKernel kernel;
    kernel.holdOnline();
    kernel.refuseNext(RTM_GETADDR);
    auto path = overFake(kernel);
    EXPECT_TRUE(path->current().satisfied());
    // The links are read, the addresses refused, then all starts over: links 2, addresses 2, and
    // routes 1, since the first round never got that far.
    EXPECT_EQ(kernel.requests(RTM_GETLINK), 2);
    EXPECT_EQ(kernel.requests(RTM_GETADDR), 2);
    EXPECT_EQ(kernel.requests(RTM_GETROUTE), 1);
}

TEST(LinuxNetworkPath, AKernelThatNeverAnswersGivesAnUnsatisfiedPathInTime) {
    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, ends), 0);
    // The path takes over ends[1], and the test closes just its own end. Nobody reads that end, so
    // current must give up after the short wait and return the default state.
    LinuxNetworkPath path({.openSocket = [&] { return ends[1]; }, .firstPathWait = 0.05});
    EXPECT_EQ(path.current(), NetworkPathState{});
    ::close(ends[0]);
}

TEST(LinuxNetworkPath, ARefusedSocketFailsTheConstruction) {
    EXPECT_THROW(
        LinuxNetworkPath({.openSocket = []() -> int { throw std::system_error(EACCES, std::generic_category()); }}),
        std::system_error);
}

TEST(LinuxNetworkPath, WirelessIsAskedOnlyOfRealInterfaceNames) {
    // None of these can be a single folder name below another folder, so a name must not lead a
    // lookup elsewhere in the file system.
    for (std::string_view bad : {"", ".", "..", "a/b", "../../etc"}) EXPECT_FALSE(isWirelessInterface(bad)) << bad;
    EXPECT_FALSE(isWirelessInterface("lo"));
}

}  // namespace
}  // namespace ToviPlatform::Linux

namespace ToviPlatform::Contract {
INSTANTIATE_TEST_SUITE_P(Linux, NetworkPathContract,
                         ::testing::Values(NetworkPathHarnessFactory(ToviPlatform::Linux::makeFakeKernel)));
INSTANTIATE_TEST_SUITE_P(LinuxKernel, NetworkPathContract,
                         ::testing::Values(NetworkPathHarnessFactory(ToviPlatform::Linux::makeKernel)));
INSTANTIATE_TEST_SUITE_P(HostDesktop, NetworkPathContract,
                         ::testing::Values(NetworkPathHarnessFactory(ToviPlatform::Linux::makeHostDesktop)));
}  // namespace ToviPlatform::Contract
