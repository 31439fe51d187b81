// The agent's own windows on the simulated Mac: windows of the agent's own
// process (Scene::selfPid), so the window server lists them and looks,
// captures and the actuator leave them out. Ordered out, a window stops
// being visible to the app at once and leaves the window server's list after
// World::orderOutDelay. There are no spaces and no covering here: a visible
// window is on the active space and its occlusion state is visible.
#include <algorithm>

#include "ToviPlatform/Desktop/AXNames.h"
#include "ToviSim/Facilities/SimDesktop.h"
#include "ToviSim/Facilities/internal/Facilities.h"

namespace ToviSim {
namespace {

namespace N = AppWindowNotification;

// The notification of the app a notification of the accessibility interface stands for.
std::optional<std::string_view> appNotificationFor(std::string_view ax) {
    struct Pair {
        std::string_view ax;
        std::string_view app;
    };
    // Several accessibility names can share one app name: both windowMoved and moved become
    // didMove. A created window is reported as an occlusion change.
    static constexpr Pair pairs[] = {
        {AXNotification::windowMoved, N::didMove},
        {AXNotification::moved, N::didMove},
        {AXNotification::windowResized, N::didResize},
        {AXNotification::resized, N::didResize},
        {AXNotification::focusedWindowChanged, N::didBecomeKey},
        {AXNotification::uiElementDestroyed, N::willClose},
        {AXNotification::windowMiniaturized, N::didMiniaturize},
        {AXNotification::windowDeminiaturized, N::didDeminiaturize},
        {AXNotification::windowCreated, N::didChangeOcclusionState},
        {AXNotification::applicationHidden, N::applicationDidHide},
        {AXNotification::applicationShown, N::applicationDidUnhide},
    };
    for (const auto& pair : pairs)
        if (pair.ax == ax) return pair.app;
    return std::nullopt;
}

// Looks a window up by number and yields null both for an unknown number and for a window of
// another process, so callers need one check to leave other apps' windows alone.
Win* ownWindow(World& w, std::uint32_t number) {
    Win* win = w.windowByNumber(number);
    return win && win->pid == w.scene.selfPid ? win : nullptr;
}

class SimAppWindows : public AppWindows {
public:
    explicit SimAppWindows(std::shared_ptr<World> world) : world_(std::move(world)) {}

    // Lists the windows of the agent's process in the order World keeps them, or nothing when the
    // scene has no app for selfPid. An ordered-out window stays in the result with visible false,
    // even after its open flag is cleared.
    std::vector<AppWindow> windows() override {
        World::Tx tx(*world_, World::Tx::Intent::read);
        World& w = *world_;
        const App* self = w.app(w.scene.selfPid);
        if (!self) return {};
        // Key status needs three things at once: this app holds the keyboard, the window is its
        // key window, and the window is visible. These two are the same for the whole list, so
        // they are worked out once before the loop.
        const bool holdsKeys = w.keyHolder() == self->pid;
        const std::uint32_t key = w.keyWindowOf(*self);
        std::vector<AppWindow> out;
        for (const Win& win : w.windows) {
            if (win.pid != self->pid) continue;
            const bool visible = !win.orderedOut && win.open && !win.minimized && !self->hidden;
            out.push_back(AppWindow{.number = win.number,
                                    .frame = win.frame,
                                    .visible = visible,
                                    .ignoresMouseEvents = win.ignoresMouse,
                                    .miniaturized = win.minimized,
                                    .alpha = win.alpha,
                                    .occlusionVisible = visible,
                                    .onActiveSpace = true,
                                    .isPanel = win.panel,
                                    .level = win.layer,
                                    .isKey = visible && holdsKeys && key == win.number,
                                    .role = win.appRole,
                                    .summoned = win.summoned});
        }
        return out;
    }

    bool isHidden() override {
        World::Tx tx(*world_, World::Tx::Intent::read);
        const App* self = world_->app(world_->scene.selfPid);
        return self && self->hidden;
    }

    // Hides the window in two steps: orderedOut is set now, which makes windows() report it as not
    // visible, and open is cleared after orderOutDelay. Returns false only when the number is not
    // an own window; a repeated call returns true without a second notification or timer.
    bool orderOut(std::uint32_t number) override {
        World::Tx tx(*world_, World::Tx::Intent::read);
        World& w = *world_;
        Win* win = ownWindow(w, number);
        if (!win) return false;
        if (win->orderedOut) return true;
        // The transaction was opened for reading, so it is marked as changed only here, once the
        // early returns are past and state is about to be written.
        tx.changed();
        win->orderedOut = true;
        w.releaseKeyboard(*win);
        w.ownWindowsChanged(tx, N::didChangeOcclusionState);
        // Captures the number, not the Win pointer, because orderBack erases and reinserts list
        // entries before a delayed run may happen. The window is looked up again and closed only
        // if it is still ordered out, so one brought back in the meantime stays open.
        const auto takeAway = [number](World::Tx& due) {
            if (Win* late = ownWindow(due.world(), number); late && late->orderedOut) late->open = false;
        };
        // With a delay of zero or less the window closes within this same transaction, so no
        // caller sees it ordered out but still open.
        if (w.orderOutDelay <= 0) {
            takeAway(tx);
        } else {
            w.schedule(w.orderOutDelay, takeAway);
        }
        return true;
    }

    // Shows the window again, but at the back of its layer. This also undoes an earlier orderOut:
    // clearing orderedOut makes a pending close do nothing.
    bool orderBack(std::uint32_t number) override {
        World::Tx tx(*world_);
        World& w = *world_;
        Win* found = ownWindow(w, number);
        if (!found) return false;
        // Copied before the erase, which destroys the element that found points to.
        Win moved = *found;
        moved.orderedOut = false;
        moved.open = true;
        w.windows.erase(
            std::find_if(w.windows.begin(), w.windows.end(), [&](const Win& x) { return x.number == number; }));
        // Behind every window of its layer and above.
        const auto at =
            std::find_if(w.windows.begin(), w.windows.end(), [&](const Win& x) { return x.layer < moved.layer; });
        // The list runs front to back with higher layers first, so the slot is just before the
        // first lower layer. With layers 25, 3, 0, 0 and a moved window of layer 3, it lands
        // third; with no lower layer it goes to the end.
        w.windows.insert(at, std::move(moved));
        w.ownWindowsChanged(tx, N::didChangeOcclusionState);
        return true;
    }

    // Handlers join the list that World::ownWindowsChanged delivers to, so they get app
    // notification names, not accessibility ones.
    std::shared_ptr<Watch> watch(RunLoop runLoop, std::function<void(const AppWindowsChange&)> handler) override {
        return world_->ownWindowChanges.add(std::move(runLoop), std::move(handler));
    }

private:
    std::shared_ptr<World> world_;
};

}  // namespace

// Accepts either kind of name. Accessibility names are translated first; names starting with NS
// and overlayShown pass unchanged; anything else is dropped silently.
void World::ownWindowsChanged(Tx& tx, std::string_view notification) {
    std::optional<std::string_view> name = appNotificationFor(notification);
    if (!name && notification.starts_with("NS")) name = notification;
    if (!name && notification == N::overlayShown) name = notification;
    if (!name) return;
    // Delivery is handed to the transaction to run later, so the name is copied into a string that
    // does not depend on the caller's view.
    tx.later([this, change = AppWindowsChange{std::string(*name)}] { ownWindowChanges.deliver(change); });
}

std::shared_ptr<AppWindows> makeAppWindows(std::shared_ptr<World> world) {
    return std::make_shared<SimAppWindows>(std::move(world));
}

void SimMachine::addOwnWindow(const WindowSpec& window) {
    World::Tx tx(*world_);
    App* self = world_->app(world_->scene.selfPid);
    if (!self) return;
    // The next step takes the front of the list to be the window just added, so nothing may change
    // the list in between.
    world_->addWindow(*self, window, true);
    // In front of its layer, behind the layers above.
    if (Win* added = &world_->windows.front(); added->open) world_->raiseWindow(tx, *added);
    world_->ownWindowsChanged(tx, AppWindowNotification::didChangeOcclusionState);
}

// Counterpart of orderBack that raises the window instead. Resetting both flags covers a window
// whose close is still pending as well as one already closed.
void SimMachine::orderFrontOwnWindow(const std::string& key) {
    World::Tx tx(*world_);
    Win* win = world_->windowByKey(key);
    if (!win || win->pid != world_->scene.selfPid) return;
    win->orderedOut = false;
    win->open = true;
    world_->raiseWindow(tx, *win);
    world_->ownWindowsChanged(tx, AppWindowNotification::didChangeOcclusionState);
}

// An unchanged frame returns before the transaction is marked as changed, so watchers hear didMove
// only for a real move.
void SimMachine::moveOwnWindow(const std::string& key, const Rect& frame) {
    World::Tx tx(*world_, World::Tx::Intent::read);
    Win* win = world_->windowByKey(key);
    if (!win || win->pid != world_->scene.selfPid || win->frame == frame) return;
    tx.changed();
    win->frame = frame;
    world_->ownWindowsChanged(tx, AppWindowNotification::didMove);
}

// orderOut reads this value on each call; zero or less makes closing immediate.
void SimDesktop::setOrderOutDelay(double seconds) {
    World::Tx tx(*world_);
    world_->orderOutDelay = seconds;
}

// Goes through the same translation and filter as real changes, so posting AXNotification::moved
// reaches watchers as didMove. No window state is altered.
void SimDesktop::postOwnNotification(const std::string& notification) {
    World::Tx tx(*world_);
    world_->ownWindowsChanged(tx, notification);
}

}  // namespace ToviSim
