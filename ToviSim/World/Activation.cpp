// Bringing apps forward, by each of the ways a Mac has. An app's faults may
// refuse every way (activationRefused) or some only (refusedActivations),
// and make one late (activationDelay, activationDelays): a refused request
// is taken and nothing comes of it; a late one comes forward at its delay.
#include <array>
#include <utility>

#include "ToviSim/World/World.h"

namespace ToviSim {
namespace {

constexpr std::array<std::pair<ActivationWay, std::string_view>, 6> wayNames{{
    {ActivationWay::activate, "activate"},
    {ActivationWay::frontmost, "frontmost"},
    {ActivationWay::openApplication, "openApplication"},
    {ActivationWay::openCommand, "openCommand"},
    {ActivationWay::appleScript, "appleScript"},
    {ActivationWay::dock, "dock"},
}};

}  // namespace

std::string_view activationWayName(ActivationWay way) {
    for (const auto& [w, name] : wayNames)
        if (w == way) return name;
    return {};
}

std::optional<ActivationWay> activationWayNamed(std::string_view name) {
    for (const auto& [w, n] : wayNames)
        if (n == name) return w;
    return std::nullopt;
}

void World::activateLocked(Tx& tx, pid_t32 pid, bool force) {
    if (force) {
        if (App* a = app(pid); a && !a->terminated) makeFrontmost(tx, pid);
        return;
    }
    activateBy(tx, pid, ActivationWay::activate);
}

void World::activateBy(Tx& tx, pid_t32 pid, ActivationWay way) {
    App* a = app(pid);
    if (!a || a->terminated) return;
    const std::string name(activationWayName(way));
    if (a->faults.activationRefused || a->faults.refusedActivations.contains(name)) return;
    const auto late = a->faults.activationDelays.find(name);
    const double delay = late != a->faults.activationDelays.end() ? late->second : a->faults.activationDelay;
    if (delay > 0) {
        schedule(delay, [pid](Tx& t) { t.world().makeFrontmost(t, pid); });
        return;
    }
    makeFrontmost(tx, pid);
}

}  // namespace ToviSim
