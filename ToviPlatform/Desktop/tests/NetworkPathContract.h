#pragma once
// The behaviour every NetworkPath back-end must show, as one parameterised
// suite. A back-end's tests include this header once and instantiate it
// with a factory of its harness:
//
//   INSTANTIATE_TEST_SUITE_P(Sim, NetworkPathContract, ::testing::Values(NetworkPathHarnessFactory(makeSim)));
//
// Changing the path is an optional power: a back-end on the real machine
// cannot take the network away, and skips those cases.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ToviPlatform/Desktop/NetworkPath.h"
#include "ToviPlatform/Desktop/tests/WatchRecorder.h"

namespace ToviPlatform::Contract {

class NetworkPathHarness {
public:
    virtual ~NetworkPathHarness() = default;
    // Why this back-end cannot run here; none when it can.
    virtual std::optional<std::string> missing() { return std::nullopt; }
    virtual std::shared_ptr<NetworkPath> networkPath() = 0;
    // Optional power: the path becomes satisfied or unsatisfied, as the
    // machine's own network would (it starts satisfied).
    virtual bool canChange() { return false; }
    virtual void goOnline() {}
    virtual void goOffline() {}
};

using NetworkPathHarnessFactory = std::function<std::unique_ptr<NetworkPathHarness>()>;

class NetworkPathContract : public ::testing::TestWithParam<NetworkPathHarnessFactory> {
protected:
    void SetUp() override {
        harness = GetParam()();
        if (auto why = harness->missing()) GTEST_SKIP() << "no network path here: " << *why;
        path = harness->networkPath();
    }
    static constexpr const char* cannotChange = "this back-end cannot change the machine's network";
    static std::vector<NetworkPathStatus> statuses(const std::vector<NetworkPathState>& states) {
        std::vector<NetworkPathStatus> out;
        for (const auto& state : states) out.push_back(state.status);
        return out;
    }

    std::unique_ptr<NetworkPathHarness> harness;
    std::shared_ptr<NetworkPath> path;
};

TEST_P(NetworkPathContract, AWatchGetsThePathAsItIsFirst) {
    const auto now = path->current();
    WatchRecorder<NetworkPathState> recorder;
    auto watch = path->watch(recorder.runLoop(), recorder.handler());
    ASSERT_TRUE(recorder.waitFor(1));
    EXPECT_EQ(recorder.values().front(), now);
    // A satisfied path names what carries it; an unsatisfied one names nothing.
    EXPECT_EQ(now.satisfied(), !now.interfaces.empty());
    EXPECT_EQ(now.satisfied(), now.supportsIPv4 || now.supportsIPv6);
    for (const auto& interface : now.interfaces) {
        EXPECT_NE(interface.kind, NetworkInterfaceKind::loopback) << interface.name;
        EXPECT_FALSE(interface.addresses.empty()) << interface.name;
    }
}

TEST_P(NetworkPathContract, ChangesArriveInOrderAndAnUnchangedPathIsNotToldAgain) {
    if (!harness->canChange()) GTEST_SKIP() << cannotChange;
    WatchRecorder<NetworkPathState> recorder;
    auto watch = path->watch(recorder.runLoop(), recorder.handler());
    ASSERT_TRUE(recorder.waitFor(1));
    harness->goOffline();
    ASSERT_TRUE(recorder.waitFor(2));
    EXPECT_FALSE(path->current().satisfied());
    harness->goOffline();
    harness->goOnline();
    ASSERT_TRUE(recorder.waitFor(3));
    EXPECT_TRUE(path->current().satisfied());
    const auto got = recorder.values();
    EXPECT_EQ(statuses(got), (std::vector{NetworkPathStatus::satisfied, NetworkPathStatus::unsatisfied,
                                          NetworkPathStatus::satisfied}));
    EXPECT_TRUE(got[1].interfaces.empty());
    EXPECT_EQ(got[2], got[0]);
}

TEST_P(NetworkPathContract, EveryWatcherHearsEachChange) {
    if (!harness->canChange()) GTEST_SKIP() << cannotChange;
    WatchRecorder<NetworkPathState> one;
    WatchRecorder<NetworkPathState> two;
    auto first = path->watch(one.runLoop(), one.handler());
    auto second = path->watch(two.runLoop(), two.handler());
    ASSERT_TRUE(one.waitFor(1));
    ASSERT_TRUE(two.waitFor(1));
    harness->goOffline();
    ASSERT_TRUE(one.waitFor(2));
    ASSERT_TRUE(two.waitFor(2));
    EXPECT_EQ(statuses(one.values()), statuses(two.values()));
}

TEST_P(NetworkPathContract, ACancelledWatchRunsNothingNotEvenWhatWasPosted) {
    HeldRunLoop held;
    int calls = 0;
    auto watch = path->watch(held.runLoop(), [&](const NetworkPathState&) { ++calls; });
    (void)path->current();  // the first picture is there: its delivery is posted or on its way
    watch->cancel();
    EXPECT_TRUE(watch->isCancelled());
    if (harness->canChange()) harness->goOffline();
    held.runAll();
    EXPECT_EQ(calls, 0);
}

TEST_P(NetworkPathContract, AHandlerMayCancelItsOwnWatch) {
    if (!harness->canChange()) GTEST_SKIP() << cannotChange;
    WatchRecorder<NetworkPathState> recorder;
    std::shared_ptr<Watch> watch;
    std::mutex lock;
    recorder.alsoRun([&](const NetworkPathState&) {
        std::lock_guard<std::mutex> guard(lock);
        if (watch) watch->cancel();
    });
    {
        std::lock_guard<std::mutex> guard(lock);
        watch = path->watch(recorder.runLoop(), recorder.handler());
    }
    ASSERT_TRUE(recorder.waitFor(1));
    // Another watch shows when the change has been told.
    WatchRecorder<NetworkPathState> fence;
    auto other = path->watch(fence.runLoop(), fence.handler());
    harness->goOffline();
    ASSERT_TRUE(fence.waitFor(2));
    EXPECT_EQ(recorder.values().size(), 1u);
}

TEST_P(NetworkPathContract, AWatchMayOutliveItsBackEnd) {
    WatchRecorder<NetworkPathState> recorder;
    auto watch = path->watch(recorder.runLoop(), recorder.handler());
    path.reset();
    harness.reset();
    watch->cancel();
    EXPECT_TRUE(watch->isCancelled());
}

}  // namespace ToviPlatform::Contract
