#include "ToviAct/Core/Desktop.h"

#include <mutex>

#include "ToviAX/Accessibility/AX.h"
#include "ToviAct/Core/Geometry.h"
#include "ToviCore/Support/Numbers.h"
#include "ToviAct/Core/ProcessLiveness.h"
#include "ToviAct/Core/WindowRows.h"
#include "ToviPlatform/Desktop/AXNames.h"
#include "ToviPlatform/Desktop/Desktop.h"

namespace ToviAct::Desktop {

namespace P = ToviPlatform;
namespace AX = ToviAX::AX;

namespace {

bool layerInRange(std::int64_t layer) { return layerBelow(layer, 1000); }

std::optional<WindowRow> rowOf(const P::PlistDict& window) {
    const auto number = [&](std::string_view key) -> std::optional<double> {
        auto at = window.find(key);
        return at == window.end() ? std::nullopt : at->second.number();
    };
    const auto pid = number(P::WindowKey::ownerPID);
    const auto id = number(P::WindowKey::number);
    const auto boundsAt = window.find(P::WindowKey::bounds);
    if (!pid || !id || boundsAt == window.end()) return std::nullopt;
    const auto bounds = P::rectFromBoundsDictionary(boundsAt->second);
    const auto exactPID = ToviCore::Numbers::exactInt32(*pid);
    const auto exactID = ToviCore::Numbers::exactUInt32(*id);
    if (!bounds || !exactPID || !exactID) return std::nullopt;
    WindowRow row;
    row.pid = *exactPID;
    row.id = *exactID;
    row.layer = ToviCore::Numbers::saturatedInt64(number(P::WindowKey::layer).value_or(0));
    row.bounds = core(*bounds);
    row.alpha = number(P::WindowKey::alpha).value_or(1);
    if (auto owner = window.find(P::WindowKey::ownerName); owner != window.end())
        if (auto text = owner->second.as<std::string>()) row.owner = *text;
    return row;
}

// The first row (front to back) at the point that counts as covering.
template <class Row, class Frame, class Alpha>
const Row* topOf(const std::vector<Row>& rows, Point p, const std::set<std::int32_t>& passThrough,
                 const std::vector<Rect>& screens, Frame frameOf, Alpha alphaOf) {
    const std::int32_t own = ownPID();
    for (const Row& row : rows) {
        const Rect frame = frameOf(row);
        if (frame.contains(p.x, p.y) &&
            TopWindowRule::counts(row.pid, row.layer, alphaOf(row), frame, own, screens, passThrough.count(row.pid)))
            return &row;
    }
    return nullptr;
}

// The workspace's running apps now, kept in the context.
std::vector<P::RunningApplication> readApps(ActContext* context) {
    auto* workspace = P::desktop().workspaceFacility.get();
    auto apps = workspace ? workspace->runningApplications() : std::vector<P::RunningApplication>{};
    if (context) context->setApps(apps);
    return apps;
}

}  // namespace

std::int32_t ownPID() { return AX::ownPID(); }

std::vector<Rect> displays() {
    auto* windows = P::desktop().windowsFacility.get();
    if (!windows) return {};
    auto list = windows->activeDisplayList();
    if (!list) return {};
    std::vector<Rect> out;
    out.reserve(list->size());
    for (std::uint32_t id : *list) out.push_back(core(windows->displayBounds(id)));
    return out;
}

std::vector<WindowRow> readWindows() {
    auto* windows = P::desktop().windowsFacility.get();
    if (!windows) return {};
    auto list =
        windows->copyWindowInfo(P::WindowListOption::onScreenOnly | P::WindowListOption::excludeDesktopElements, 0);
    if (!list) return {};
    std::vector<WindowRow> rows;
    rows.reserve(list->size());
    for (const auto& window : *list)
        if (auto row = rowOf(window)) rows.push_back(std::move(*row));
    return rows;
}

std::vector<WindowRow> windows(ActContext* context) {
    if (!context) return readWindows();
    if (auto cached = context->windows()) return std::move(*cached);
    auto rows = readWindows();
    context->setWindows(rows);
    return rows;
}

void invalidateCaches(ActContext* context) {
    if (context) context->invalidateCaches();
}

bool ownCovers(Point p, const std::optional<std::vector<Rect>>& ownWindows, ActContext* context) {
    if (!ownWindows || ownWindows->empty()) return false;
    return OwnWindowObstruction::obstructed(checkRows(windows(context)), p, ownPID(), ownWindows, displays());
}

std::set<std::int32_t> passThroughPIDs(const std::vector<WindowRow>& rows) {
    std::set<std::int32_t> out;
    for (const auto& row : rows)
        if (row.owner == "Window Server" || row.owner == "Dock") out.insert(row.pid);
    return out;
}

std::optional<WindowRow> liveTop(Point p, ActContext* context) {
    const auto screens = displays();
    const auto rows = windows(context);
    const auto found = topOf(
        rows, p, passThroughPIDs(rows), screens, [](const WindowRow& r) { return r.bounds; },
        [](const WindowRow& r) { return r.alpha; });
    if (!found) return std::nullopt;
    return *found;
}

std::optional<ToviAX::AXElementRegistry::WindowRecord> observedTop(const ToviAX::AXElementRegistry::Snapshot& snapshot,
                                                                   Point p, ActContext* context) {
    using Record = ToviAX::AXElementRegistry::WindowRecord;
    const auto found = topOf(
        snapshot.windows, p, passThroughPIDs(windows(context)), displays(),
        [](const Record& r) { return core(r.frame); }, [](const Record&) { return 1.0; });
    if (!found) return std::nullopt;
    return *found;
}

std::optional<std::int32_t> readFocusedApp() {
    if (!P::desktop().hasAccessibility()) return std::nullopt;
    const auto app = AX::element(AX::systemWide(AX::defaultTimeout), P::AXAttr::focusedApplication);
    if (!app) return std::nullopt;
    return AX::pid(*app);
}

std::optional<std::int32_t> focusedAppPID(ActContext* context) {
    if (!context) return readFocusedApp();
    if (auto cached = context->focused()) return *cached;
    auto pid = readFocusedApp();
    context->setFocused(pid);
    return pid;
}

bool bringToFront(std::int32_t pid, const std::optional<ToviPlatform::Element>& window, double timeoutMS,
                  const ToviCore::CancelToken& cancel, const ActClock& time, ActContext* context) {
    if (pid <= 1 || pid == ownPID()) return false;
    const auto running = ProcessLiveness::app(pid, context);
    if (!running) return false;
    auto& workspace = P::desktop().workspace();
    const auto frontmost = [&] {
        auto front = workspace.frontmostApplication();
        return front && front->pid == pid;
    };
    if (frontmost()) return true;
    if (running->hidden) (void)workspace.unhide(pid);
    const auto application = AX::application(pid, AX::defaultTimeout);
    (void)AX::set(application, P::AXAttr::frontmost, true);
    auto raise = window;
    if (!raise) raise = AX::element(application, P::AXAttr::focusedWindow);
    if (!raise) raise = AX::element(application, P::AXAttr::mainWindow);
    if (raise) {
        AX::setTimeout(*raise, AX::defaultTimeout);
        (void)AX::perform(*raise, P::AXAction::raise);
    }
    const auto self = workspace.currentApplication();
    if (self.active) {
        workspace.yieldActivation(pid);
        (void)workspace.activateFrom(pid, self.pid, P::ActivationOptions::none);
    } else {
        (void)workspace.activate(pid, P::ActivationOptions::none);
    }
    const double start = time.nowMS();
    bool came = false;
    while (true) {
        if (frontmost()) {
            came = true;
            break;
        }
        if (cancel.isCancelled() || !(time.nowMS() - start < timeoutMS)) break;
        if (!cancellableSleep(5, cancel, time.sleeper)) break;
    }
    invalidateCaches(context);
    return came;
}

std::vector<ElementWindowCheck::Row> checkRows(const std::vector<WindowRow>& rows) {
    std::vector<ElementWindowCheck::Row> out;
    out.reserve(rows.size());
    for (const auto& r : rows)
        out.push_back({.pid = r.pid, .id = r.id, .layer = r.layer, .bounds = r.bounds, .alpha = r.alpha});
    return out;
}

std::vector<P::RunningApplication> runningApps(ActContext* context) {
    if (context)
        if (auto cached = context->apps()) return std::move(*cached);
    return readApps(context);
}

std::optional<P::RunningApplication> runningApp(std::int32_t pid, ActContext* context) {
    if (!context) {
        auto* workspace = P::desktop().workspaceFacility.get();
        return workspace ? workspace->runningApplication(pid) : std::nullopt;
    }
    const auto find = [pid](std::vector<P::RunningApplication> apps) -> std::optional<P::RunningApplication> {
        for (auto& app : apps)
            if (app.pid == pid && !app.terminated) return std::move(app);
        return std::nullopt;
    };
    if (auto cached = context->apps())
        if (auto app = find(std::move(*cached))) return app;
    // Read now, or again: an app missing from the list read earlier in the action may have started since.
    return find(readApps(context));
}

std::optional<std::int32_t> frontmostPID(ActContext* context) {
    if (context) {
        for (const auto& app : runningApps(context))
            if (app.active && !app.terminated) return app.pid;
        return std::nullopt;
    }
    auto* workspace = P::desktop().workspaceFacility.get();
    if (!workspace) return std::nullopt;
    const auto front = workspace->frontmostApplication();
    if (!front) return std::nullopt;
    return front->pid;
}

std::optional<std::uint32_t> windowID(std::int32_t pid, Point at, ActContext* context) {
    const auto rows = windows(context);
    const auto considered = [&](const WindowRow& r) { return r.pid == pid && r.layer == 0 && r.alpha > 0.01; };
    for (const auto& row : rows)
        if (considered(row) && row.bounds.contains(at.x, at.y)) return row.id;
    for (const auto& row : rows)
        if (considered(row) && row.bounds.w >= 40 && row.bounds.h >= 40) return row.id;
    return std::nullopt;
}

bool panelCovers(std::int32_t pid, Point p, ActContext* context) {
    for (const auto& row : windows(context))
        if (row.pid == pid && row.layer != 0 && layerInRange(row.layer) && row.alpha > 0 &&
            row.bounds.contains(p.x, p.y))
            return true;
    return false;
}

std::optional<std::int32_t> topAppWindowPID(Point at, ActContext* context) {
    const std::int32_t own = ownPID();
    for (const auto& row : windows(context))
        if (row.layer == 0 && row.alpha > 0 && row.pid != own && row.bounds.contains(at.x, at.y)) return row.pid;
    return std::nullopt;
}

std::optional<std::string> processName(std::int32_t pid, ActContext* context) {
    for (const auto& row : windows(context))
        if (row.pid == pid) return row.owner;
    return std::nullopt;
}

std::optional<std::int32_t> targetPID(const ToviCore::Observation* observation) {
    if (observation) {
        if (auto snapshot = ToviAX::AXElementRegistry::shared().snapshot(observation->id);
            snapshot && snapshot->pid > 0)
            return snapshot->pid;
        if (observation->app && observation->app->pid > 0) return observation->app->pid;
    }
    if (!P::desktop().workspaceFacility) return std::nullopt;
    if (auto front = AX::frontmostApp(true)) return front->pid;
    return std::nullopt;
}

}  // namespace ToviAct::Desktop
