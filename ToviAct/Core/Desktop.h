#pragma once
// The window server as the actuator sees it while acting: the windows on
// screen front to back, the displays, the running apps and the one in
// front, the app with keyboard focus, whose window is on top at a point, and
// whether the program's own windows cover it. The window rows, the running
// apps and the focused app are read once per action and kept in its context
// (none: read the system every time); a failing read gives the empty
// answer, never an error.
#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include "ToviAX/Registry/AXElementRegistry.h"
#include "ToviAct/Core/ActContext.h"
#include "ToviAct/Core/Waits.h"
#include "ToviAct/Core/WindowRows.h"
#include "ToviCore/Screen/Observation.h"
#include "ToviPlatform/Desktop/AXTypes.h"
#include "ToviPlatform/Desktop/Workspace.h"

namespace ToviAct::Desktop {

using ToviCore::Point;
using ToviCore::Rect;

// The program's own process.
[[nodiscard]] std::int32_t ownPID();
// The active displays' bounds in global points, in the system's order.
[[nodiscard]] std::vector<Rect> displays();
// A fresh read of the on-screen windows without desktop elements. A row
// needs an owner pid, a window number and a bounds dictionary.
[[nodiscard]] std::vector<WindowRow> readWindows();
[[nodiscard]] std::vector<WindowRow> windows(ActContext* context);
// The rows as the pure window rules take them.
[[nodiscard]] std::vector<ElementWindowCheck::Row> checkRows(const std::vector<WindowRow>& rows);
// The running apps as the workspace lists them.
[[nodiscard]] std::vector<ToviPlatform::RunningApplication> runningApps(ActContext* context);
// The running app of a pid; with a context, the one its list holds (an app
// that ended is not listed).
[[nodiscard]] std::optional<ToviPlatform::RunningApplication> runningApp(std::int32_t pid, ActContext* context);
// The pid of the frontmost application, when there is one; with a context,
// the app its list holds as active.
[[nodiscard]] std::optional<std::int32_t> frontmostPID(ActContext* context = nullptr);
void invalidateCaches(ActContext* context);

// Whether one of the program's own windows (the frames `ownWindows`
// supplies) is what a click at the point would hit.
[[nodiscard]] bool ownCovers(Point p, const std::optional<std::vector<Rect>>& ownWindows, ActContext* context);
// Owners "Window Server" and "Dock".
[[nodiscard]] std::set<std::int32_t> passThroughPIDs(const std::vector<WindowRow>& rows);
// The window on top at a point now; full-display overlays of the window
// server and the Dock above layer 0 are looked through.
[[nodiscard]] std::optional<WindowRow> liveTop(Point p, ActContext* context);
// The same over the windows a look recorded.
[[nodiscard]] std::optional<ToviAX::AXElementRegistry::WindowRecord> observedTop(
    const ToviAX::AXElementRegistry::Snapshot& snapshot, Point p, ActContext* context);

// The system-wide "AXFocusedApplication".
[[nodiscard]] std::optional<std::int32_t> readFocusedApp();
[[nodiscard]] std::optional<std::int32_t> focusedAppPID(ActContext* context);

// Brings an app forward (unhides it, sets "AXFrontmost", raises `window` or
// its focused or main window, activates it) and waits in 5 ms steps until it
// is frontmost; false for the program itself, a pid of 1 or less, a process
// that is gone, a time-out or cancellation.
bool bringToFront(std::int32_t pid, const std::optional<ToviPlatform::Element>& window, double timeoutMS,
                  const ToviCore::CancelToken& cancel, const ActClock& time, ActContext* context);

// The pid's ordinary window under the point, else its first of at least
// 40 × 40 points.
[[nodiscard]] std::optional<std::uint32_t> windowID(std::int32_t pid, Point at, ActContext* context);
// A floating window (layer 1 to 999) of the pid holds the point.
[[nodiscard]] bool panelCovers(std::int32_t pid, Point p, ActContext* context);
// The owner of the topmost ordinary window at a point, the program's own skipped.
[[nodiscard]] std::optional<std::int32_t> topAppWindowPID(Point at, ActContext* context);
[[nodiscard]] std::optional<std::string> processName(std::int32_t pid, ActContext* context);
// The app a look was about: its snapshot's, its front app's, else the
// frontmost app other than the program itself.
[[nodiscard]] std::optional<std::int32_t> targetPID(const ToviCore::Observation* observation);

}  // namespace ToviAct::Desktop
