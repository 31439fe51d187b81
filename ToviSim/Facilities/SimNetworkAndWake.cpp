// The network path and the wakes from sleep of the simulated Mac: the
// scene's path at the start, then what the test sets, on the clock.
#include "ToviSim/Facilities/SimDesktop.h"
#include "ToviSim/Facilities/internal/Facilities.h"

namespace ToviSim {
namespace {

class SimNetworkPath : public NetworkPath {
public:
    explicit SimNetworkPath(std::shared_ptr<World> world) : world_(std::move(world)) {}

    NetworkPathState current() override { return world_->networkPath.latest().value_or(NetworkPathState{}); }

    std::shared_ptr<Watch> watch(RunLoop runLoop, std::function<void(const NetworkPathState&)> handler) override {
        return world_->networkPath.add(std::move(runLoop), std::move(handler));
    }

private:
    std::shared_ptr<World> world_;
};

class SimWakeEvents : public WakeEvents {
public:
    explicit SimWakeEvents(std::shared_ptr<World> world) : world_(std::move(world)) {}

    std::shared_ptr<Watch> watch(RunLoop runLoop, std::function<void(const WakeEvent&)> handler) override {
        return world_->wakes.add(std::move(runLoop), std::move(handler));
    }

private:
    std::shared_ptr<World> world_;
};

}  // namespace

std::shared_ptr<NetworkPath> makeNetworkPath(std::shared_ptr<World> world) {
    return std::make_shared<SimNetworkPath>(std::move(world));
}

std::shared_ptr<WakeEvents> makeWakeEvents(std::shared_ptr<World> world) {
    return std::make_shared<SimWakeEvents>(std::move(world));
}

void SimDesktop::setNetworkPath(NetworkPathState path, double after) {
    if (after <= 0) return world_->networkPath.publish(path);
    World::Tx tx(*world_);
    World& world = *world_;
    world.schedule(after, [&world, path = std::move(path)](World::Tx& due) {
        due.later([&world, path] { world.networkPath.publish(path); });
    });
}

NetworkPathState SimDesktop::networkPath() const { return world_->networkPath.latest().value_or(NetworkPathState{}); }

void SimDesktop::wakeFromSleep(double slept, double after) {
    if (after <= 0) return world_->wakes.deliver({.slept = slept, .at = world_->clock.now()});
    World::Tx tx(*world_);
    World& world = *world_;
    world.schedule(after, [&world, slept](World::Tx& due) {
        due.later([&world, slept, at = world.clock.now()] { world.wakes.deliver({.slept = slept, .at = at}); });
    });
}

}  // namespace ToviSim
