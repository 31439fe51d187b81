/*
 * Declares the factory functions that turn one simulated world into the separate interfaces a
 * desktop is made of. Each maker takes the world as a shared pointer by value, so the caller keeps
 * its own reference, and passing the same world to several makers is what puts their adapters over
 * common state. The return types name the facility and not the adapter behind it, so callers
 * depend on the interface alone.
 */
#pragma once
// The facility adapters over the world, one maker per facility (one file
// each); SimDesktop bundles them into a Desktop.
#include <memory>

#include "ToviSim/World/World.h"

namespace ToviSim {

std::shared_ptr<Accessibility> makeAccessibility(std::shared_ptr<World> world);
std::shared_ptr<Events> makeEvents(std::shared_ptr<World> world);
std::shared_ptr<Windows> makeWindows(std::shared_ptr<World> world);
std::shared_ptr<Workspace> makeWorkspace(std::shared_ptr<World> world);
std::shared_ptr<Pasteboards> makePasteboards(std::shared_ptr<World> world);
std::shared_ptr<Preferences> makePreferences(std::shared_ptr<World> world);
std::shared_ptr<Keychain> makeKeychain(std::shared_ptr<World> world);
std::shared_ptr<HotKeys> makeHotKeys(std::shared_ptr<World> world);
std::shared_ptr<KeyboardLayouts> makeKeyboardLayouts(std::shared_ptr<World> world);
std::shared_ptr<Audio> makeAudio(std::shared_ptr<World> world);
std::shared_ptr<Permissions> makePermissions(std::shared_ptr<World> world);
std::shared_ptr<SystemPrograms> makeSystemPrograms(std::shared_ptr<World> world);
std::shared_ptr<NetworkPath> makeNetworkPath(std::shared_ptr<World> world);
std::shared_ptr<WakeEvents> makeWakeEvents(std::shared_ptr<World> world);
std::shared_ptr<SessionEvents> makeSessionEvents(std::shared_ptr<World> world);
std::shared_ptr<AppWindows> makeAppWindows(std::shared_ptr<World> world);

}  // namespace ToviSim
