#pragma once
// The simulation as a contract harness: a desktop built from the scene a
// contract suite describes, with faults and virtual time.
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "ToviPlatform/Desktop/tests/ContractHarness.h"
#include "ToviPlatform/System/tests/TemporaryFolder.h"
#include "ToviSim/Facilities/SimDesktop.h"
#include "ToviTesting/ManualClock.h"

namespace ToviSim {

// `Base` is the harness interface of the suite (ContractHarness or one
// that adds to it).
template <class Base>
class BasicSimHarness : public Base {
public:
    // `appKey` names the scene's app the suite works with.
    BasicSimHarness(Scene scene, std::string appKey) : sim(clock, std::move(scene)), appKey_(std::move(appKey)) {}
    std::shared_ptr<const Desktop> desktop() override { return sim.desktop(); }
    pid_t32 appPid() override { return *sim.pidOf(appKey_); }
    void personPressesKey(std::uint16_t keyCode) override { sim.person().pressKey(keyCode); }
    bool canFault() override { return true; }
    void setTrusted(bool trusted) override { sim.setTrusted(trusted); }
    void setHung(bool hung) override { sim.setHung(appKey_, hung); }
    void setResponseDelay(double seconds) override { sim.setResponseDelay(appKey_, seconds); }
    bool hasVirtualTime() override { return true; }
    void advance(double seconds) override { clock.advance(seconds); }
    bool waitForBlocked(std::size_t count) override { return clock.waitForSleepers(count); }

    ToviTesting::ManualClock clock;
    SimDesktop sim;

private:
    std::string appKey_;
};

using SimHarness = BasicSimHarness<Contract::ContractHarness>;

// A harness whose scene has a temporary home (`Base` declares `home()`); the folder lives as long as it.
template <class Base>
class HomeSimHarness : public BasicSimHarness<Base> {
public:
    HomeSimHarness(std::unique_ptr<ToviPlatform::Testing::TemporaryFolder> home, Scene scene, std::string appKey)
        : BasicSimHarness<Base>(std::move(scene), std::move(appKey)), home_(std::move(home)) {}
    std::filesystem::path home() override { return home_->path(); }

private:
    std::unique_ptr<ToviPlatform::Testing::TemporaryFolder> home_;
};

}  // namespace ToviSim
