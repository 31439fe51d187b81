// The workspace over the world: running apps, activation, launching,
// opening URLs, notifications and the installed-application index.
#include <algorithm>
#include <cerrno>

#include "ToviPlatform/Desktop/AXNames.h"
#include "ToviSim/Facilities/internal/Facilities.h"

namespace ToviSim {
namespace {

// A thin layer without state of its own: everything lives in the World, and a World::Tx is opened
// before it is touched. The private installed() opens none and relies on its caller's.
class SimWorkspace : public Workspace {
public:
    explicit SimWorkspace(std::shared_ptr<World> world) : world_(std::move(world)) {}

    std::vector<RunningApplication> runningApplications() override {
        World::Tx tx(*world_);
        std::vector<RunningApplication> out;
        for (pid_t32 pid : world_->appOrder) {
            App& a = world_->apps[pid];
            if (!a.terminated) out.push_back(world_->record(a));
        }
        return out;
    }
    // Unlike the lists, this does not test for termination, so the record of an ended app is
    // returned if the world still finds it by pid.
    std::optional<RunningApplication> runningApplication(pid_t32 pid) override {
        World::Tx tx(*world_);
        App* a = world_->app(pid);
        if (!a) return std::nullopt;
        return world_->record(*a);
    }
    std::vector<RunningApplication> runningApplications(std::string_view bundleIdentifier) override {
        World::Tx tx(*world_);
        std::vector<RunningApplication> out;
        for (pid_t32 pid : world_->appOrder) {
            App& a = world_->apps[pid];
            if (!a.terminated && a.bundleID == bundleIdentifier) out.push_back(world_->record(a));
        }
        return out;
    }
    std::optional<RunningApplication> frontmostApplication() override {
        World::Tx tx(*world_);
        // No app in front, as setHidden() can leave it, gives an empty answer rather than an
        // error.
        App* a = world_->app(world_->frontmost);
        if (!a || a->terminated) return std::nullopt;
        return world_->record(*a);
    }
    RunningApplication currentApplication() override {
        World::Tx tx(*world_);
        // The scene's selfPid must name an app in the world; the pointer is used without a test.
        return world_->record(*world_->app(world_->scene.selfPid));
    }

    bool activate(pid_t32 pid, std::uint32_t) override {
        World::Tx tx(*world_);
        App* a = world_->app(pid);
        if (!a || a->terminated) return false;
        world_->activateBy(tx, pid, ActivationWay::activate);
        return true;
    }
    // Which app gives way makes no difference here: the call is a plain activation, and
    // yieldActivation() has nothing to record.
    bool activateFrom(pid_t32 pid, pid_t32, std::uint32_t options) override { return activate(pid, options); }
    void yieldActivation(pid_t32) override {}
    bool hide(pid_t32 pid) override { return setHidden(pid, true); }
    bool unhide(pid_t32 pid) override { return setHidden(pid, false); }
    bool terminate(pid_t32 pid) override { return quit(pid, false); }
    bool forceTerminate(pid_t32 pid) override { return quit(pid, true); }

    SignalResult processExists(pid_t32 pid) override {
        World::Tx tx(*world_);
        // Answers as kill(pid, 0) does: EPERM means the process exists but may not be signalled,
        // ESRCH that there is none. These pids are settled before the lookup among apps.
        if (pid == world_->windowServerPid || pid == 1) return EPERM;  // the system's own
        App* a = world_->app(pid);
        return a && !a->terminated ? 0 : ESRCH;
    }

    void openApplication(std::string_view path, const OpenConfiguration& configuration,
                         OpenCompletion completion) override {
        World::Tx tx(*world_);
        world_->openApplicationLocked(tx, std::string(path), configuration.activates, ActivationWay::openApplication,
                                      std::move(completion));
    }

    void openURLs(const std::vector<std::string>& urls, std::optional<std::string> applicationPath,
                  const OpenConfiguration& configuration, OpenCompletion completion) override {
        World::Tx tx(*world_);
        // Noted before the world tries to open them, so URLs that fail to open are listed too.
        for (const auto& url : urls) world_->openedURLs.push_back(url);
        world_->openURLsLocked(tx, urls, std::move(applicationPath), configuration.activates,
                               ActivationWay::openApplication, std::move(completion));
    }

    // Turns the completion into a return value. If it has run by the time openURLs() returns, its
    // error decides; if not, the answer is true.
    bool openURL(std::string_view url) override {
        // An app still launching answers later: the request was taken.
        auto taken = std::make_shared<std::optional<bool>>();
        openURLs({std::string(url)}, std::nullopt, OpenConfiguration{}, [taken](OpenOutcome o) { *taken = !o.error; });
        return taken->value_or(true);
    }

    std::optional<std::string> applicationPath(std::string_view bundleIdentifier) override {
        World::Tx tx(*world_);
        // The first match wins, and installed() puts the scene's apps ahead of the extra entries,
        // so a running scene's app is preferred to an extra with the same identifier.
        for (const auto& a : installed())
            if (a.info)
                if (auto it = a.info->find("CFBundleIdentifier"); it != a.info->end())
                    if (auto s = it->second.as<std::string>(); s && *s == bundleIdentifier) return a.path;
        return std::nullopt;
    }

    std::optional<std::string> applicationPathToOpen(std::string_view url) override {
        World::Tx tx(*world_);
        return world_->handlerFor(std::string(url));
    }

    std::vector<InstalledApplication> installedApplications() override {
        World::Tx tx(*world_);
        return installed();
    }

    std::optional<PlistDict> bundleInfo(std::string_view path) override {
        World::Tx tx(*world_);
        for (const auto& a : installed())
            if (a.path == path) return a.info;
        return std::nullopt;
    }

    ObserverToken addObserver(std::string_view notification,
                              std::function<void(const RunningApplication&)> callback) override {
        World::Tx tx(*world_);
        auto id = world_->newId();
        world_->workspaceObservers[id] = {std::string(notification), std::move(callback)};
        // The id doubles as the token: removeObserver() erases by it, and a token already removed
        // is simply not found.
        return id;
    }
    void removeObserver(ObserverToken token) override {
        World::Tx tx(*world_);
        world_->workspaceObservers.erase(token);
    }

private:
    // Lock held.
    std::vector<InstalledApplication> installed() {
        World& w = *world_;
        std::vector<InstalledApplication> out;
        auto add = [&](const AppSpec& spec) {
            std::string path = bundlePathOf(spec);
            for (const auto& e : out)
                if (e.path == path) return;
            PlistDict info = spec.info.value_or(PlistDict{});
            // emplace() keeps a key that is already there, so the scene's own info wins: if it
            // gives CFBundleName "A" and the spec is named "B", the name stays "A".
            info.emplace("CFBundleName", spec.name);
            if (!spec.bundleID.empty()) info.emplace("CFBundleIdentifier", spec.bundleID);
            info.emplace("CFBundlePackageType", "APPL");
            if (spec.policy == ActivationPolicy::accessory) info.emplace("LSUIElement", true);
            if (spec.policy == ActivationPolicy::prohibited) info.emplace("LSBackgroundOnly", true);
            out.push_back({path, info});
        };
        for (const auto& spec : w.scene.apps) add(spec);
        for (const auto& extra : w.scene.installed) out.push_back(extra);
        return out;
    }

    bool setHidden(pid_t32 pid, bool hidden) {
        World::Tx tx(*world_);
        App* a = world_->app(pid);
        if (!a || a->terminated) return false;
        // Nothing changes, so nothing is announced, yet the request counts as met.
        if (a->hidden == hidden) return true;
        // Set before the search for a new front app, so that onScreen() judges the windows by the
        // new state.
        a->hidden = hidden;
        if (hidden && world_->frontmost == pid) {
            // Front goes to the owner of the first on-screen window at layer 0 that belongs to
            // another app. If there is none, it stays 0 and no app is frontmost. Unhiding does not
            // bring an app back to the front.
            world_->frontmost = 0;
            for (const auto& win : world_->windows)
                if (win.pid != pid && world_->onScreen(win) && win.layer == 0) {
                    world_->makeFrontmost(tx, win.pid);
                    // The search must end here: makeFrontmost() is handed the world, whose window
                    // list this loop is walking.
                    break;
                }
        }
        world_->notify(tx, pid, a->node,
                       hidden ? std::string_view("AXApplicationHidden") : std::string_view("AXApplicationShown"));
        return true;
    }

    // True means that the request was delivered, not that the app is gone: one that ignores it or
    // asks first keeps running.
    bool quit(pid_t32 pid, bool force) {
        World::Tx tx(*world_);
        App* a = world_->app(pid);
        if (!a || a->terminated) return false;
        if (a->faults.ignoresTerminate && !force) return true;
        // Asked only of an app that does not ignore the request, and never when forced, so a
        // forced quit raises no question.
        if (!force && world_->asksBeforeQuitting(tx, *a)) return true;
        world_->terminateLocked(tx, pid);
        return true;
    }

    std::shared_ptr<World> world_;
};

}  // namespace

std::shared_ptr<Workspace> makeWorkspace(std::shared_ptr<World> world) {
    return std::make_shared<SimWorkspace>(std::move(world));
}

}  // namespace ToviSim
