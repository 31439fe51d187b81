// The actuator's use of the Dock: a point on it checked before a verb acts
// there, the refusal's sentence, and the Dock's apps as app entries.
#include "ToviAX/Dock/DockPrefs.h"
#include "ToviAct/Core/ActFailure.h"
#include "ToviAct/Core/Desktop.h"
#include "ToviAct/Core/MacActuator.h"
#include "ToviCore/Support/AssistantName.h"
#include "ToviPlatform/Desktop/Desktop.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviAct {

namespace P = ToviPlatform;

std::optional<P::Element> MacActuator::checkDockPoint(ToviCore::Point point, const Observation* observation,
                                                      DockPointUse use, ActContext* context) {
    auto hit = dock_.hit(point, time_);
    if (!hit) return std::nullopt;
    switch (hit->tile.kind) {
        case DockTile::Kind::notDock:
            return std::nullopt;
        case DockTile::Kind::other:
            return hit->element;
        case DockTile::Kind::app:
            if (use == DockPointUse::other) return hit->element;
            throw ActFailure(dockRefusal(hit->tile.title, observation, context));
    }
    return std::nullopt;
}

std::optional<DockCaches::Hit> MacActuator::dockHit(ToviCore::Point point) { return dock_.hit(point, time_); }

DockTile::Prefs MacActuator::dockPrefs() { return dock_.prefs(time_); }

std::string MacActuator::dockRefusal(const std::optional<std::string>& item, const Observation* observation,
                                     ActContext* context) const {
    const bool companion = (context && context->companionPID) || settings().companionPID;
    if (companion) return DockRefusal::message(std::nullopt, {});
    return DockRefusal::message(item, observation ? observation->dock : std::vector<std::string>{});
}

std::optional<AppEntry> MacActuator::dockEntry(const std::string& name, ToviAX::DockList& dock) {
    auto* workspace = P::desktop().workspaceFacility.get();
    if (!workspace) return std::nullopt;
    const auto entries = dock.entries(std::nullopt, Desktop::ownPID());
    const auto match = ToviAX::DockPrefs::match(name, entries.kept, entries.running);
    if (!match) return std::nullopt;
    auto instance = match->bundleID ? ProcessLiveness::liveInstance(match->bundleID, std::nullopt) : std::nullopt;
    if (!instance && match->path)
        for (auto& running : workspace->runningApplications())
            if (!running.terminated && running.bundlePath == match->path) {
                instance = running;
                break;
            }
    // A tile's path goes stale when its app moves; the bundle identifier still finds it.
    const auto path = ProcessLiveness::bundleToOpen(match->path, match->bundleID);
    if (!path && !instance) return std::nullopt;
    AppEntry entry{.name = instance && instance->localizedName ? *instance->localizedName : match->name,
                   .path = path,
                   .bundleID = match->bundleID ? match->bundleID
                               : instance      ? instance->bundleIdentifier
                                               : std::nullopt,
                   .pid = instance ? std::optional(instance->pid) : std::nullopt,
                   .isHelper = false};
    if (isTovi(entry)) return std::nullopt;
    return entry;
}

bool MacActuator::isTovi(const AppEntry& entry) {
    if (entry.pid && *entry.pid == Desktop::ownPID()) return true;
    if (auto* workspace = P::desktop().workspaceFacility.get())
        if (const auto own = workspace->currentApplication().bundleIdentifier; own && entry.bundleID == own)
            return true;
    const std::string name = P::Text::lowercased(entry.name);
    return name == P::Text::lowercased(ToviCore::AssistantName::display) ||
           name == ToviCore::AssistantName::productWord;
}

}  // namespace ToviAct
