// The input-event and window-server facilities over the world.
#include <algorithm>

#include "ToviSim/Facilities/internal/Facilities.h"

namespace ToviSim {
namespace {

// A handle on one tap. The TapRecord is shared with the code that registered it, so each method
// changes that record under a transaction and keeps no state of its own.
class SimTap : public EventTap {
public:
    SimTap(std::shared_ptr<World> world, std::shared_ptr<TapRecord> record)
        : world_(std::move(world)), record_(std::move(record)) {}
    // Dropping the last reference to the handle takes the tap out of the world, so a client that
    // wants to keep it must keep the pointer.
    ~SimTap() override { invalidate(); }
    void enable(bool on) override {
        World::Tx tx(*world_);
        // Once invalidate has cleared valid, a later enable(true) leaves the tap disabled.
        record_->enabled = on && record_->valid;
    }
    bool isEnabled() const override {
        World::Tx tx(*world_);
        return record_->enabled;
    }
    void addToRunLoop(RunLoop runLoop) override {
        World::Tx tx(*world_);
        record_->runLoop = std::move(runLoop);
    }
    void removeFromRunLoop() override {
        World::Tx tx(*world_);
        record_->runLoop = nullptr;
    }
    // This may run twice, once by the client and again from the destructor: the second time the
    // flags are already false and erasing a missing id does nothing.
    void invalidate() override {
        World::Tx tx(*world_);
        record_->valid = false;
        record_->enabled = false;
        world_->taps.erase(record_->id);
    }

private:
    std::shared_ptr<World> world_;
    std::shared_ptr<TapRecord> record_;
};

// Events over the shared world. Posting and reading both go through a transaction, so a reader
// sees the cursor, flags and keys as the last finished change left them.
class SimEvents : public Events {
public:
    explicit SimEvents(std::shared_ptr<World> world) : world_(std::move(world)) {}

    std::optional<EventSource> createEventSource(std::int32_t stateID) override {
        // A source is made for whatever state id is given, without a look at the world.
        return EventSource{.stateID = stateID};
    }
    void post(EventTapLocation, const Event& event) override {
        World::Tx tx(*world_);
        // The tap location is ignored. No pid is passed here, while postToPid names the process
        // the event is for.
        world_->takeEvent(tx, event, std::nullopt, false);
    }
    void postToPid(pid_t32 pid, const Event& event) override {
        World::Tx tx(*world_);
        world_->takeEvent(tx, event, pid, false);
    }
    bool preflightPostEventAccess() override {
        World::Tx tx(*world_);
        return world_->permissions.postEvents;
    }
    bool requestPostEventAccess() override {
        World::Tx tx(*world_);
        // A request turns the permission on only where the scene grants on prompt. The change
        // stays in the world, so a later preflight answers true as well; otherwise nothing changes
        // and the answer is false.
        if (!world_->permissions.postEvents && world_->permissions.grantOnPrompt) world_->permissions.postEvents = true;
        return world_->permissions.postEvents;
    }
    Point pointerLocation() override {
        World::Tx tx(*world_);
        return world_->cursor;
    }
    std::uint64_t flagsState(std::int32_t) override {
        World::Tx tx(*world_);
        // The state id is ignored here and in keyState: both answer from the one session state.
        return world_->sessionFlags;
    }
    bool keyState(std::int32_t, std::uint16_t keyCode) override {
        World::Tx tx(*world_);
        return world_->sessionKeysDown.count(keyCode) > 0;
    }
    std::shared_ptr<EventTap> createListenOnlyTap(EventTapLocation, std::uint64_t mask,
                                                  EventTap::Callback callback) override {
        World::Tx tx(*world_);
        // Either permission is enough to listen. Without both, or with an empty callback, the
        // caller gets null and nothing is registered.
        if (!callback || (!world_->permissions.listenEvents && !world_->permissions.accessibility)) return nullptr;
        auto record = std::make_shared<TapRecord>();
        record->id = world_->newId();
        record->mask = mask;
        record->callback = std::move(callback);
        record->enabled = true;
        // The tap is registered under the same id that SimTap::invalidate later erases. It is
        // already enabled, but no run loop is set until addToRunLoop is called.
        world_->taps[record->id] = record;
        return std::make_shared<SimTap>(world_, record);
    }

private:
    std::shared_ptr<World> world_;
};

class SimWindows : public Windows {
public:
    explicit SimWindows(std::shared_ptr<World> world) : world_(std::move(world)) {}

    // Rows are built front to back: open menus, menu bars, the world's windows in their kept
    // order, then the desktop pictures. The order of these blocks is the stacking a reader sees,
    // so a new kind of row must go in at its depth. The second argument is ignored.
    std::optional<std::vector<PlistDict>> copyWindowInfo(std::uint32_t options, std::uint32_t) override {
        World::Tx tx(*world_);
        World& w = *world_;
        const bool onScreenOnly = options & WindowListOption::onScreenOnly;
        std::vector<PlistDict> rows;
        auto row = [&](pid_t32 pid, const std::string& owner, std::int64_t layer, const Rect& bounds, double alpha,
                       std::uint32_t number, const std::string& name, bool onScreen) {
            // One row in dictionary form. The name key is left out when the name is empty, so
            // readers must allow for its absence, as with the menus below.
            PlistDict d;
            d.emplace(WindowKey::ownerPID, std::int64_t{pid});
            d.emplace(WindowKey::ownerName, owner);
            d.emplace(WindowKey::layer, layer);
            d.emplace(WindowKey::bounds, boundsDictionary(bounds));
            d.emplace(WindowKey::alpha, alpha);
            d.emplace(WindowKey::number, std::int64_t{number});
            if (!name.empty()) d.emplace(WindowKey::name, name);
            d.emplace(WindowKey::isOnscreen, onScreen);
            rows.push_back(std::move(d));
        };
        // Open menus float above everything (the pop-up menu level).
        for (auto it = w.openMenus.rbegin(); it != w.openMenus.rend(); ++it) {
            // The list is walked from its end, so the menu added last gets the first row. An id
            // that no longer finds a node is passed over.
            Node* m = w.node(*it);
            if (!m) continue;
            auto f = w.frameOf(*m);
            App* a = w.app(m->pid);
            // A menu without a frame or an owning app gives no row. Its number is offset from the
            // node id, so node 7 becomes window 50007.
            if (f && a) row(m->pid, a->name, 101, *f, 1, static_cast<std::uint32_t>(50000 + *it), "", true);
        }
        // The menu bar of every display belongs to the window server.
        for (const auto& d : w.displays) {
            // The bar fills the strip between the display's top edge and its visible frame: with
            // tops at 0 and 25 it is 25 high.
            const double height = d.visibleFrame.minY() - d.bounds.minY();
            // Display 1 gets menu bar number 40001 and desktop picture number 30001, which keeps
            // the two rows of one display apart.
            row(w.windowServerPid, "Window Server", 24,
                makeRect(d.bounds.minX(), d.bounds.minY(), d.bounds.width(), height), 1, 40000 + d.id, "Menubar", true);
        }
        for (const auto& win : w.windows) {
            const bool on = w.onScreen(win);
            // With onScreenOnly, whatever is off screen is dropped. Without it, the next test
            // drops closed windows only, so an open window that is off screen is still listed with
            // isOnscreen false.
            if (onScreenOnly && !on) continue;
            if (!win.open && !onScreenOnly) continue;
            App* a = w.app(win.pid);
            // A window whose app is not found keeps its row, with an empty owner name.
            row(win.pid, a ? a->name : "", win.layer, win.frame, win.alpha, win.number, win.title, on);
        }
        // Wallpaper and desktop icons sit behind, unless left out.
        if (!(options & WindowListOption::excludeDesktopElements))
            for (const auto& d : w.displays)
                row(w.windowServerPid, "Dock", -2147483624, d.bounds, 1, 30000 + d.id, "Desktop Picture", true);
        return rows;
    }

    std::optional<std::vector<std::uint32_t>> activeDisplayList() override {
        World::Tx tx(*world_);
        std::vector<std::uint32_t> ids;
        for (const auto& d : world_->displays) ids.push_back(d.id);
        return ids;
    }
    Rect displayBounds(std::uint32_t display) override {
        World::Tx tx(*world_);
        for (const auto& d : world_->displays)
            if (d.id == display) return d.bounds;
        // An unknown display id gives an empty rectangle, not an error.
        return Rect{};
    }
    std::uint32_t mainDisplayID() override {
        World::Tx tx(*world_);
        // The first display in the list counts as the main one, so the order of the world's
        // displays matters; with none the id is 0.
        return world_->displays.empty() ? 0 : world_->displays.front().id;
    }
    std::vector<Display> displays() override {
        World::Tx tx(*world_);
        return world_->displays;
    }

private:
    std::shared_ptr<World> world_;
};

}  // namespace

std::shared_ptr<Events> makeEvents(std::shared_ptr<World> world) {
    return std::make_shared<SimEvents>(std::move(world));
}
std::shared_ptr<Windows> makeWindows(std::shared_ptr<World> world) {
    return std::make_shared<SimWindows>(std::move(world));
}

}  // namespace ToviSim
