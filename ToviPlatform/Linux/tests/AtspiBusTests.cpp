// The accessibility bus's hand-overs to its thread, and the subscriptions
// it ends as it goes.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>

#include "ToviPlatform/Linux/AtspiBus.h"
#include "ToviPlatform/Linux/tests/XStage.h"
#include "ToviTesting/BoundedWaits.h"

namespace ToviPlatform::Linux::Atspi {
namespace {

// A bus whose hand-overs give up at once on a thread that is busy; it needs
// no connection, so none is made.
std::shared_ptr<Bus> impatientBus() { return Bus::open({.handoverGuard = std::chrono::milliseconds(1)}); }

TEST(AtspiBus, AJobGivenUpOnNeverRunsAndOneBegunIsWaitedFor) {
    auto bus = impatientBus();
    ToviTesting::Latch begun(1), release(1);
    // Holds the bus thread until released, well past the guard. Under load
    // the thread may come to it only after the guard: handed over again
    // until it begins (those given up on never run).
    std::atomic<bool> holding{false};
    auto held = std::async(std::launch::async, [&] {
        const auto hold = [&] {
            holding = true;
            begun.countDown();
            (void)release.wait();
        };
        bool handed = false;
        while (!handed && !holding) handed = bus->onBusThread(hold);
        return handed;
    });
    ASSERT_TRUE(begun.wait());
    std::atomic<bool> ran{false};
    EXPECT_FALSE(bus->onBusThread([&] { ran = true; })) << "the thread was held past the guard";
    release.countDown();
    ASSERT_TRUE(ToviTesting::settles(held));
    EXPECT_TRUE(held.get()) << "a job that had begun is waited for to its end";
    // Whatever is still queued runs by the bus's end, on its thread or in its last turns.
    bus.reset();
    EXPECT_FALSE(ran) << "the job given up on ran after its caller had gone on";
}

TEST(AtspiBus, EndsEverySubscriptionAsItGoesWhateverHoldsItsLink) {
    if (auto missing = XStage::missingPiece()) GTEST_SKIP() << *missing;
    XStage stage({.windowManager = false});
    stage.adoptEnvironment();
    auto bus = Bus::open({.sessionBus = stage.sessionBus()});
    auto link = bus->link();
    ASSERT_TRUE(link) << "the stage's accessibility bus";
    const auto held = bus->heldByConnections();
    EXPECT_EQ(*held, 3) << "the session's status and the link's events and names";
    bus.reset();
    EXPECT_EQ(*held, 0) << "the link outlived its bus";
    link.reset();
    EXPECT_EQ(*held, 0);
}

}  // namespace
}  // namespace ToviPlatform::Linux::Atspi
