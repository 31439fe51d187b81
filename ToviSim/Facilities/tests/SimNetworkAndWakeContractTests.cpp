/*
 * Runs the shared network path, wake and session contracts against the simulated desktop, with one
 * small harness for each. The added tests cover what the simulation alone offers: a starting path
 * given by the scene, and changes, wakes and notices set for a later time on the manual clock.
 * Watchers get their values through a recorder's run loop, so the tests wait for a number of
 * values before they compare them.
 */
#include "ToviPlatform/Desktop/tests/NetworkPathContract.h"
#include "ToviPlatform/Desktop/tests/SessionEventsContract.h"
#include "ToviPlatform/Desktop/tests/WakeEventsContract.h"
#include "ToviSim/Facilities/SimDesktop.h"
#include "ToviTesting/ManualClock.h"

namespace ToviSim {
namespace {

using Contract::WatchRecorder;

// Online means the path the scene came with and offline a default-constructed state, so going
// offline and online again ends at the starting path.
class SimNetworkHarness : public Contract::NetworkPathHarness {
public:
    SimNetworkHarness() : sim(clock, scene) {}
    std::shared_ptr<NetworkPath> networkPath() override { return sim.desktop()->networkPathFacility; }
    bool canChange() override { return true; }
    // Reads the scene long after the desktop was built, so the harness has to keep it.
    void goOnline() override { sim.setNetworkPath(scene.network); }
    void goOffline() override { sim.setNetworkPath(NetworkPathState{}); }

    ToviTesting::ManualClock clock;
    // Named: of a temporary Scene{}, GCC 12 at -O3 warns falsely (maybe-uninitialized, its maps).
    const Scene scene;
    SimDesktop sim;
};

class SimWakeHarness : public Contract::WakeEventsHarness {
public:
    SimWakeHarness() : sim(clock, scene) {}
    std::shared_ptr<WakeEvents> wakeEvents() override { return sim.desktop()->wakeEventsFacility; }
    void sleepAndWake(double seconds) override { sim.wakeFromSleep(seconds); }

    // As in the other harnesses here, `sim` is declared last because it is initialised from the
    // two members above it.
    ToviTesting::ManualClock clock;
    const Scene scene;
    SimDesktop sim;
};

class SimSessionHarness : public Contract::SessionEventsHarness {
public:
    SimSessionHarness() : sim(clock, scene) {}
    std::shared_ptr<SessionEvents> sessionEvents() override { return sim.desktop()->sessionEventsFacility; }
    // Every notice can be caused here, so the contract has none to leave out for this harness.
    std::vector<SessionNotice> canCause() override {
        return {std::begin(allSessionNotices), std::end(allSessionNotices)};
    }
    void cause(SessionNotice notice) override { sim.postSessionNotice(notice); }

    ToviTesting::ManualClock clock;
    const Scene scene;
    SimDesktop sim;
};

std::unique_ptr<Contract::NetworkPathHarness> makeSimNetwork() { return std::make_unique<SimNetworkHarness>(); }
std::unique_ptr<Contract::WakeEventsHarness> makeSimWakes() { return std::make_unique<SimWakeHarness>(); }
std::unique_ptr<Contract::SessionEventsHarness> makeSimSession() { return std::make_unique<SimSessionHarness>(); }

// Differs from a plain scene's path, which uses Wi-Fi, so a test can tell that a change took
// place.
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
    // A scene left alone is on Wi-Fi, which shows that the wired path above came from the
    // assignment and not from a default.
    const Scene plain;
    EXPECT_TRUE(plain.network.usesInterfaceKind(NetworkInterfaceKind::wifi));
}

TEST(SimNetworkPath, AChangeOnTheClockArrivesWhenItsTimeHasCome) {
    ToviTesting::ManualClock clock;
    const Scene scene;
    SimDesktop sim(clock, scene);
    WatchRecorder<NetworkPathState> recorder;
    auto watch = sim.desktop()->networkPath().watch(recorder.runLoop(), recorder.handler());
    // The second argument is a delay in seconds on the manual clock; nothing changes until the
    // clock is advanced that far.
    sim.setNetworkPath(wired, 2);
    // Stops a thousandth short of the 2 seconds, so a change that came early would be caught by
    // the next check.
    clock.advance(1.999);
    EXPECT_EQ(sim.networkPath(), scene.network);
    clock.advance(0.001);
    // Two values for one change: the watch first reports the path it finds, then the new one.
    ASSERT_TRUE(recorder.waitFor(2));
    EXPECT_EQ(recorder.values().back(), wired);
    EXPECT_EQ(sim.networkPath(), wired);
}

TEST(SimWakeEvents, AWakeOnTheClockIsStampedWithItsTime) {
    ToviTesting::ManualClock clock;
    const Scene scene;
    SimDesktop sim(clock, scene);
    WatchRecorder<WakeEvent> recorder;
    auto watch = sim.desktop()->wakeEvents().watch(recorder.runLoop(), recorder.handler());
    // The expected stamp is worked out from this reading, so the test doesn't depend on where the
    // manual clock starts.
    const double start = clock.now();
    // The sleep of 3600 seconds is only reported and does not move the clock: the wake comes 5
    // seconds on and is stamped start + 5, not start + 3605.
    sim.wakeFromSleep(3600, 5);
    clock.advance(5);
    ASSERT_TRUE(recorder.waitFor(1));
    EXPECT_EQ(recorder.values(), (std::vector<WakeEvent>{{.slept = 3600, .at = start + 5}}));
}

// Here the notices come from what happens on the desktop, a program run and keys pressed, and not
// from a test posting them, until the unlock at the end.
TEST(SimSessionEvents, TheWorldTellsItsOwnLockSleepAndWake) {
    ToviTesting::ManualClock clock;
    const Scene scene;
    SimDesktop sim(clock, scene);
    WatchRecorder<SessionNotice> recorder;
    auto watch = sim.desktop()->sessionEvents().watch(recorder.runLoop(), recorder.handler());
    // The displays sleep once however often they are told to; input wakes them.
    for (int i = 0; i < 2; ++i)
        (void)sim.desktop()->systemPrograms().run(
            {.program = std::string(SystemProgram::pmset), .arguments = {"displaysleepnow"}});
    // Any input would do; what counts is that the displays are asleep when the key arrives.
    sim.person().pressKey(0);  // A
    // Control-Command-Q locks the screen; pressed again on the locked screen it tells nothing new.
    for (int i = 0; i < 2; ++i) sim.person().pressKey(12, EventFlags::control | EventFlags::command);  // Q
    // Five actions make three notices: two sleep commands give one, the A key one, and two lock
    // shortcuts one. The exact comparison below would show up a repeat that had already arrived.
    ASSERT_TRUE(recorder.waitFor(3));
    EXPECT_EQ(recorder.values(),
              (std::vector<SessionNotice>{SessionNotice::screensDidSleep, SessionNotice::screensDidWake,
                                          SessionNotice::screenLocked}));
    EXPECT_TRUE(sim.system().screenLocked);
    // A posted notice also changes the state it tells of: once its 2 seconds are up, the screen no
    // longer counts as locked.
    sim.postSessionNotice(SessionNotice::screenUnlocked, 2);
    clock.advance(2);
    ASSERT_TRUE(recorder.waitFor(4));
    EXPECT_EQ(recorder.values().back(), SessionNotice::screenUnlocked);
    EXPECT_FALSE(sim.system().screenLocked);
}

// Each notice has to survive the trip to its raw name and back, so two notices sharing a name
// would fail here.
TEST(SessionNotice, RawValuesAreTheNotificationsNames) {
    for (const auto notice : allSessionNotices) EXPECT_EQ(sessionNoticeFromRaw(rawValue(notice)), notice);
    EXPECT_EQ(rawValue(SessionNotice::screenLocked), "com.apple.screenIsLocked");
    // A real macOS notification name, but not one of the session notices: unknown names give no
    // value and are not matched to a near one.
    EXPECT_EQ(sessionNoticeFromRaw("NSWorkspaceDidWakeNotification"), std::nullopt);
}

}  // namespace
}  // namespace ToviSim

namespace ToviPlatform::Contract {
// The three suites are registered apart, each with its own factory, so a harness needs to serve
// only one contract.
INSTANTIATE_TEST_SUITE_P(Sim, NetworkPathContract,
                         ::testing::Values(NetworkPathHarnessFactory(ToviSim::makeSimNetwork)));
INSTANTIATE_TEST_SUITE_P(Sim, WakeEventsContract, ::testing::Values(WakeEventsHarnessFactory(ToviSim::makeSimWakes)));
INSTANTIATE_TEST_SUITE_P(Sim, SessionEventsContract,
                         ::testing::Values(SessionEventsHarnessFactory(ToviSim::makeSimSession)));
}  // namespace ToviPlatform::Contract
