/*
 * Keeps what was read of each app's accessibles, by bus and then path, and drops it as events tell
 * of changes. A reader takes mark() before it asks the app and hands the answer to keep() with
 * that mark, which refuses it if the place was forgotten in between. One counter, clock_, orders
 * reads and forgettings, and mutex_ guards it along with the kept nodes.
 */
#include "ToviPlatform/Linux/AtspiTreeCache.h"

#include <algorithm>

namespace ToviPlatform::Linux::Atspi {

namespace {

// Events whose change may show on another accessible than the one told:
// a name or description another's is made of (a label's buddy), a parent
// or role that moves or remakes an accessible.
constexpr std::string_view appWide[] = {
    "object:property-change:accessible-name",
    "object:property-change:accessible-description",
    "object:property-change:accessible-parent",
    "object:property-change:accessible-role",
};

// The event classes whose events touch one accessible and what is under it.
constexpr std::string_view local[] = {"object:", "window:", "focus:"};

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

}  // namespace

const std::vector<std::string>& TreeCache::eventClasses() {
    static const std::vector<std::string> classes(std::begin(local), std::end(local));
    return classes;
}

TreeCache::Mark TreeCache::mark() {
    std::lock_guard lock(mutex_);
    // Forgettings draw from the same counter, so one that follows mark 7 is stamped 8 or later and
    // compares greater.
    return ++clock_;
}

std::optional<KeptNode> TreeCache::find(const ObjectRef& object) {
    std::lock_guard lock(mutex_);
    auto app = apps_.find(object.bus);
    if (app == apps_.end()) return std::nullopt;
    auto node = app->second.nodes.find(object.path);
    if (node == app->second.nodes.end()) return std::nullopt;
    return node->second;
}

// A read is spoiled by a later forgetting of the whole cache, of its app or of its own path. The
// caller holds mutex_.
bool TreeCache::spoiled(const App& app, const std::string& path, Mark since) const {
    if (allForgottenAt_ > since || app.forgottenAt > since) return true;
    auto touched = app.touched.find(path);
    return touched != app.touched.end() && touched->second > since;
}

void TreeCache::keep(const ObjectRef& object, const KeptNode& node, Mark since) {
    std::lock_guard lock(mutex_);
    // Tested before apps_[object.bus], which would otherwise add an entry for the app on behalf of
    // an outdated read.
    if (allForgottenAt_ > since) return;
    App& app = apps_[object.bus];
    if (spoiled(app, object.path, since)) return;
    // A full app takes no new paths, but those it already holds can still be updated.
    if (app.nodes.size() >= mostKept && !app.nodes.count(object.path)) return;
    auto [at, fresh] = app.nodes.try_emplace(object.path, node);
    if (fresh) return;
    KeptNode& kept = at->second;
    // What both reads learnt is the later one's.
    kept.role = node.role;
    kept.interfaces = node.interfaces;
    kept.states = node.states;
    // An optional part that this read did not ask for is unset and leaves the earlier answer in
    // place.
    if (node.name) kept.name = node.name;
    if (node.description) kept.description = node.description;
    if (node.accessibleId) kept.accessibleId = node.accessibleId;
    if (node.attributes) kept.attributes = node.attributes;
    if (node.children) kept.children = node.children;
}

bool TreeCache::changedSince(const ObjectRef& object, Mark since) {
    std::lock_guard lock(mutex_);
    if (allForgottenAt_ > since) return true;
    auto app = apps_.find(object.bus);
    return app != apps_.end() && spoiled(app->second, object.path, since);
}

void TreeCache::forgetLocked(App& app) {
    app.nodes.clear();
    // The single notes can go because the app's own stamp, set next, is newer than all of them.
    app.touched.clear();
    app.forgottenAt = ++clock_;
}

void TreeCache::forgetUnder(App& app, const std::string& path) {
    // One stamp serves the whole walk, so a path that already bears it has been visited. Paths
    // with no kept node are stamped too, which makes keep() refuse a read of them still under way.
    const Mark now = ++clock_;
    std::vector<std::string> open{path};
    while (!open.empty()) {
        const std::string at = std::move(open.back());
        open.pop_back();
        // A path told twice (a cycle an app of its own mind makes) is passed once.
        if (auto seen = app.touched.find(at); seen != app.touched.end() && seen->second == now) continue;
        app.touched[at] = now;
        auto node = app.nodes.find(at);
        if (node == app.nodes.end()) continue;
        if (node->second.children)
            for (const auto& child : *node->second.children) open.push_back(child.path);
        app.nodes.erase(node);
    }
    // Too many notes are folded into one stamp for the app, at the cost of its kept nodes.
    if (app.touched.size() > mostNoted) forgetLocked(app);
}

void TreeCache::heard(const std::string& app, const std::string& path, std::string_view event) {
    std::lock_guard lock(mutex_);
    auto found = apps_.find(app);
    if (found == apps_.end()) {
        // Nothing kept of it: a read in flight must not keep what came before.
        forgetLocked(apps_[app]);
        return;
    }
    App& kept = found->second;
    const bool isLocal = std::any_of(std::begin(local), std::end(local),
                                     [&](std::string_view prefix) { return startsWith(event, prefix); });
    const bool wide = std::find(std::begin(appWide), std::end(appWide), event) != std::end(appWide);
    // A path that is not kept has no known children to follow, so the whole app is forgotten
    // instead.
    if (!isLocal || wide || !kept.nodes.count(path)) {
        forgetLocked(kept);
        return;
    }
    forgetUnder(kept, path);
}

void TreeCache::forgetApp(const std::string& app) {
    std::lock_guard lock(mutex_);
    if (auto found = apps_.find(app); found != apps_.end()) forgetLocked(found->second);
}

void TreeCache::forgetUnder(const ObjectRef& object) {
    std::lock_guard lock(mutex_);
    if (auto found = apps_.find(object.bus); found != apps_.end()) forgetUnder(found->second, object.path);
}

void TreeCache::forgetAll() {
    std::lock_guard lock(mutex_);
    apps_.clear();
    // Clearing apps_ also drops the stamps in it; this one takes their place, so reads begun
    // earlier are still refused.
    allForgottenAt_ = ++clock_;
}

}  // namespace ToviPlatform::Linux::Atspi
