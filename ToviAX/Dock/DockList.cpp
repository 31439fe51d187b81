/*
 * Supplies the kept and running applications of the Dock through two readers, each with a cache of
 * its own. Every query goes through entries, which picks one time, drops caches read from another
 * desktop, refreshes what is stale and returns copies. The lists are then merged or searched by
 * DockPrefs. A single mutex guards the caches and is not held while a reader runs.
 */
#include "ToviAX/Dock/DockList.h"

#include "ToviPlatform/Desktop/Desktop.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviAX {

namespace {

namespace Text = ToviPlatform::Text;

// Compares the whole name without regard to case, so a longer name that merely contains one of
// these is kept.
bool isOwnName(const DockApp& app) {
    const std::string lowered = Text::lowercased(app.name);
    return lowered == "lanternfly" || lowered == "tovi";
}

}  // namespace

std::vector<DockApp> DockList::readKeptFromPreferences() {
    auto& preferences = ToviPlatform::desktop().preferences();
    (void)preferences.synchronize(ToviPlatform::PreferencesDomain::dock);
    return DockPrefs::parse(
        preferences.copyValue(ToviPlatform::PreferencesKey::persistentApps, ToviPlatform::PreferencesDomain::dock));
}

std::vector<DockApp> DockList::readRunningFromWorkspace(std::int32_t ownPID) {
    std::vector<DockApp> apps;
    for (auto& app : ToviPlatform::desktop().workspace().runningApplications()) {
        if (app.activationPolicy != ToviPlatform::ActivationPolicy::regular || app.pid == ownPID || app.terminated)
            continue;
        // Entries are shown and matched by name, so an application without one would be of no use.
        if (!app.localizedName || app.localizedName->empty()) continue;
        apps.push_back(DockApp{*app.localizedName, app.bundleIdentifier, app.bundlePath});
    }
    return apps;
}

// An empty function selects the default reader. The clock is held as a plain pointer and must
// outlive the list.
DockList::DockList(KeptReader readKept, RunningReader readRunning, const ToviCore::Clock* uptime)
    : readKept_(readKept ? std::move(readKept) : KeptReader(&DockList::readKeptFromPreferences)),
      readRunning_(readRunning ? std::move(readRunning) : RunningReader(&DockList::readRunningFromWorkspace)),
      uptime_(uptime) {}

DockList& DockList::shared() {
    static DockList list;
    return list;
}

DockList::Entries DockList::entries(std::optional<double> now, std::int32_t ownPID) {
    const auto desktop = ToviPlatform::currentDesktop();
    const double t = now                 ? *now
                     : uptime_           ? uptime_->now()
                     : desktop->timebase ? desktop->timebase->now()
                                         : ToviCore::systemTime().clock.now();
    auto usable = [t](const std::optional<Cached>& cache, double ttl) {
        // A kept list read at 100 serves until just before 130, a running list until just before
        // 101. A negative age, from a caller whose time is earlier than the cached one, forces a
        // new read.
        return cache && t - cache->at >= 0 && t - cache->at < ttl;
    };
    std::optional<std::vector<DockApp>> kept;
    std::optional<std::vector<DockApp>> running;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (desktop_.lock() != desktop) {
            kept_.reset();
            running_.reset();
            desktop_ = desktop;
        }
        if (usable(kept_, keptTTL)) kept = kept_->apps;
        if (usable(running_, runningTTL)) running = running_->apps;
    }
    if (!kept) {
        // Runs unlocked, so a slow read doesn't block other callers. Two of them may then read at
        // once, and the later store stays.
        kept = readKept_();
        std::lock_guard<std::mutex> guard(lock_);
        kept_ = Cached{t, *kept};
    }
    if (!running) {
        running = readRunning_(ownPID);
        std::lock_guard<std::mutex> guard(lock_);
        running_ = Cached{t, *running};
    }
    return Entries{std::move(*kept), std::move(*running)};
}

std::vector<std::string> DockList::names(std::optional<double> now, std::int32_t ownPID, std::set<std::string> excluded,
                                         std::int64_t limit) {
    // The set was passed by value, so the caller's own set doesn't gain this entry.
    if (auto own = ToviPlatform::desktop().workspace().currentApplication().bundleIdentifier) excluded.insert(*own);
    return namesExcluding(now, ownPID, excluded, limit);
}

std::vector<std::string> DockList::namesExcluding(std::optional<double> now, std::int32_t ownPID,
                                                  const std::set<std::string>& excluded, std::int64_t limit) {
    auto both = entries(now, ownPID);
    // Works on copies, so the caches keep these entries. Removing them before the merge stops them
    // from using up places in the limit.
    std::erase_if(both.kept, isOwnName);
    std::erase_if(both.running, isOwnName);
    return DockPrefs::merge(both.kept, both.running, excluded, limit);
}

std::optional<DockApp> DockList::match(std::string_view name, std::optional<double> now, std::int32_t ownPID) {
    // No own-name filter here: an entry that names leaves out can still be matched.
    auto both = entries(now, ownPID);
    return DockPrefs::match(name, both.kept, both.running);
}

}  // namespace ToviAX
