#pragma once
// Where the secure text fields of the visible windows are, for the apps
// whose elements a look does not read: a bounded breadth-first walk of each
// app's windows that only asks each node its role, subrole, children and
// frame, so every picture that leaves a look can have them painted black.
#include <cstddef>
#include <cstdint>
#include <set>
#include <vector>

#include "ToviCore/Runtime/Clock.h"
#include "ToviCore/Screen/ScreenGeometry.h"
#include "ToviPlatform/Desktop/AXTypes.h"
#include "ToviSense/Tree/WindowEntry.h"

namespace ToviSense::SecureScan {

struct Limits {
    std::size_t nodes = 3000;       // asked in all, over every app
    std::size_t depth = 40;         // below a window
    double seconds = 0.25;          // of the scan, on its clock
    float messagingTimeout = 0.1f;  // per request to an app
};

// The apps owning visible windows on the display (rows in front-to-back
// order), those in `skip` left out.
[[nodiscard]] std::vector<std::int32_t> owners(const std::vector<WindowEntry>& rows, const ToviCore::Rect& display,
                                               const std::set<std::int32_t>& skip);
// What the scan walks: the apps' windows, but for those a tree reading has
// walked already (their secure fields are known).
struct Scope {
    std::vector<std::int32_t> pids;
    std::vector<ToviPlatform::Element> walked;
};

// The frames (global points) of the secure fields in those apps' windows
// that lie on the display.
[[nodiscard]] std::vector<ToviCore::Rect> frames(const Scope& scope, const ToviCore::Rect& display,
                                                 const ToviCore::Clock& clock, const Limits& limits = {});

}  // namespace ToviSense::SecureScan
