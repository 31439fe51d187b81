// The network path, the wakes from sleep and the session's notices of the
// simulated Mac: the scene's path at the start, then what the test sets, on
// the clock. The screen lock, the displays' sleep and their waking are also
// told when the world itself does them (the lock chord, pmset, input).
#include "ToviSim/Facilities/SimDesktop.h"
#include "ToviSim/Facilities/internal/Facilities.h"

namespace ToviSim {
namespace {

// Reads and watches the world's path channel, the same one SimDesktop::setNetworkPath publishes
// to.
class SimNetworkPath : public NetworkPath {
public:
    explicit SimNetworkPath(std::shared_ptr<World> world) : world_(std::move(world)) {}

    // Before a first path is published, a default NetworkPathState is the answer.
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
        // The handler joins the list that SimDesktop::wakeFromSleep delivers to; the run loop is
        // handed on with it.
        return world_->wakes.add(std::move(runLoop), std::move(handler));
    }

private:
    std::shared_ptr<World> world_;
};

class SimSessionEvents : public SessionEvents {
public:
    explicit SimSessionEvents(std::shared_ptr<World> world) : world_(std::move(world)) {}

    std::shared_ptr<Watch> watch(RunLoop runLoop, std::function<void(const SessionNotice&)> handler) override {
        // Handlers added here hear the notices of World::sessionNotice, whether a test or the
        // world itself caused them.
        return world_->sessionNotices.add(std::move(runLoop), std::move(handler));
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

std::shared_ptr<SessionEvents> makeSessionEvents(std::shared_ptr<World> world) {
    return std::make_shared<SimSessionEvents>(std::move(world));
}

void World::sessionNotice(Tx& tx, SessionNotice notice) {
    // Delivery is left to the transaction to run later, so handlers are not called from the middle
    // of a change. The notice is captured by value because this call has returned by then.
    tx.later([this, notice] { sessionNotices.deliver(notice); });
}

void SimDesktop::setNetworkPath(NetworkPathState path, double after) {
    // With a zero or negative delay the path is published at once, before this method opens a
    // transaction.
    if (after <= 0) return world_->networkPath.publish(path);
    World::Tx tx(*world_);
    World& world = *world_;
    // The delayed path is kept in the callback, and its publishing is deferred once more through
    // the due transaction. The callbacks hold the world, not this SimDesktop.
    world.schedule(after, [&world, path = std::move(path)](World::Tx& due) {
        due.later([&world, path] { world.networkPath.publish(path); });
    });
}

NetworkPathState SimDesktop::networkPath() const { return world_->networkPath.latest().value_or(NetworkPathState{}); }

void SimDesktop::wakeFromSleep(double slept, double after) {
    // An immediate wake carries the clock's present time.
    if (after <= 0) return world_->wakes.deliver({.slept = slept, .at = world_->clock.now()});
    World::Tx tx(*world_);
    World& world = *world_;
    world.schedule(after, [&world, slept](World::Tx& due) {
        // The time is read when the callback falls due, not when the test asked: asked at 10 with
        // a delay of 5, the wake is stamped about 15.
        due.later([&world, slept, at = world.clock.now()] { world.wakes.deliver({.slept = slept, .at = at}); });
    });
}

void SimDesktop::postSessionNotice(SessionNotice notice, double after) {
    World::Tx tx(*world_);
    World& world = *world_;
    // Sets the state that goes with the notice and then queues the notice, in one transaction, so
    // a handler that asks the world finds the new state. Notices other than these four change no
    // state here.
    const auto happen = [&world, notice](World::Tx& now) {
        if (notice == SessionNotice::screenLocked) world.system.screenLocked = true;
        if (notice == SessionNotice::screenUnlocked) world.system.screenLocked = false;
        if (notice == SessionNotice::screensDidSleep) world.displayAsleep = true;
        if (notice == SessionNotice::screensDidWake) world.displayAsleep = false;
        world.sessionNotice(now, notice);
    };
    // The same steps serve both cases: at once they use the transaction already open, and after a
    // delay the one the schedule passes in.
    if (after <= 0) return happen(tx);
    world.schedule(after, happen);
}

}  // namespace ToviSim
