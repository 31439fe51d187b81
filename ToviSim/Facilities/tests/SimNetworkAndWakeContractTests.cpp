#include "ToviPlatform/Desktop/tests/NetworkPathContract.h"
#include "ToviPlatform/Desktop/tests/WakeEventsContract.h"
#include "ToviSim/Facilities/SimDesktop.h"
#include "ToviTesting/ManualClock.h"

namespace ToviSim {
namespace {

using Contract::WatchRecorder;

class SimNetworkHarness : public Contract::NetworkPathHarness {
public:
    SimNetworkHarness() : sim(clock, Scene{}) {}
    std::shared_ptr<NetworkPath> networkPath() override { return sim.desktop()->networkPathFacility; }
    bool canChange() override { return true; }
    void goOnline() override { sim.setNetworkPath(Scene{}.network); }
    void goOffline() override { sim.setNetworkPath(NetworkPathState{}); }

    ToviTesting::ManualClock clock;
    SimDesktop sim;
};

class SimWakeHarness : public Contract::WakeEventsHarness {
public:
    SimWakeHarness() : sim(clock, Scene{}) {}
    std::shared_ptr<WakeEvents> wakeEvents() override { return sim.desktop()->wakeEventsFacility; }
    void sleepAndWake(double seconds) override { sim.wakeFromSleep(seconds); }

    ToviTesting::ManualClock clock;
    SimDesktop sim;
};

std::unique_ptr<Contract::NetworkPathHarness> makeSimNetwork() { return std::make_unique<SimNetworkHarness>(); }
std::unique_ptr<Contract::WakeEventsHarness> makeSimWakes() { return std::make_unique<SimWakeHarness>(); }

const NetworkPathState wired{.status = NetworkPathStatus::satisfied,
                             .interfaces = {{.name = "en1",
                                             .kind = NetworkInterfaceKind::wiredEthernet,
                                             .addresses = {"10.0.0.5", "2001:db8::5"}}},
                             .supportsIPv4 = true,
                             .supportsIPv6 = true};

TEST(SimNetworkPath, TheSceneGivesThePathAtTheStart) {
    ToviTesting::ManualClock clock;
    Scene scene;
    scene.network = wired;
    SimDesktop sim(clock, scene);
    EXPECT_EQ(sim.desktop()->networkPath().current(), wired);
    EXPECT_TRUE(Scene{}.network.usesInterfaceKind(NetworkInterfaceKind::wifi));
}

TEST(SimNetworkPath, AChangeOnTheClockArrivesWhenItsTimeHasCome) {
    ToviTesting::ManualClock clock;
    SimDesktop sim(clock, Scene{});
    WatchRecorder<NetworkPathState> recorder;
    auto watch = sim.desktop()->networkPath().watch(recorder.runLoop(), recorder.handler());
    sim.setNetworkPath(wired, 2);
    clock.advance(1.999);
    EXPECT_EQ(sim.networkPath(), Scene{}.network);
    clock.advance(0.001);
    ASSERT_TRUE(recorder.waitFor(2));
    EXPECT_EQ(recorder.values().back(), wired);
    EXPECT_EQ(sim.networkPath(), wired);
}

TEST(SimWakeEvents, AWakeOnTheClockIsStampedWithItsTime) {
    ToviTesting::ManualClock clock;
    SimDesktop sim(clock, Scene{});
    WatchRecorder<WakeEvent> recorder;
    auto watch = sim.desktop()->wakeEvents().watch(recorder.runLoop(), recorder.handler());
    const double start = clock.now();
    sim.wakeFromSleep(3600, 5);
    clock.advance(5);
    ASSERT_TRUE(recorder.waitFor(1));
    EXPECT_EQ(recorder.values(), (std::vector<WakeEvent>{{.slept = 3600, .at = start + 5}}));
}

}  // namespace
}  // namespace ToviSim

namespace ToviPlatform::Contract {
INSTANTIATE_TEST_SUITE_P(Sim, NetworkPathContract,
                         ::testing::Values(NetworkPathHarnessFactory(ToviSim::makeSimNetwork)));
INSTANTIATE_TEST_SUITE_P(Sim, WakeEventsContract, ::testing::Values(WakeEventsHarnessFactory(ToviSim::makeSimWakes)));
}  // namespace ToviPlatform::Contract
