#pragma once
// What a scene (or the simulated world's state in scene form) shows on each
// display, for the painter: windows in stacking order with their element
// trees, the frontmost app's menu bar and open menus, the Dock, the pointer.
#include <cstdint>
#include <string>
#include <vector>

#include "ToviSim/Render/DisplayLook.h"
#include "ToviSim/World/Scene.h"

namespace ToviSim::Render {

struct LookOptions {
    // Window keys front to back (SimDesktop::windowsFrontToBack); empty: the
    // frontmost app's windows in front, each app's windows in the order given.
    std::vector<std::string> frontToBack;
    // The key of the window keys go to, drawn as the key window; empty: the frontmost app's front window.
    std::string keyWindow;
    std::string clock = "Thu 31 Dec 09:41";
    bool pointer = true;
};

// One look per display of the scene, in the scene's display order.
[[nodiscard]] std::vector<DisplayLook> looksOf(const Scene& scene, const LookOptions& options = {});

// A digest of everything the painter draws from the look: equal looks give
// equal digests, so a frame stream can tell whether the screen changed.
[[nodiscard]] std::uint64_t fingerprint(const DisplayLook& look);

// The text an attribute value shows ("" for values that are not text or numbers).
[[nodiscard]] std::string shownText(const std::optional<AttributeValue>& value);

}  // namespace ToviSim::Render
