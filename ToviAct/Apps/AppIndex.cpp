/*
 * Lists the apps installed and running on the current desktop and turns a name a person gives into
 * one of them. A quick scan fills an empty installed list at once, and a pooled build later
 * replaces it with one whose helper flags come from each item's info; the running list is read on
 * demand and kept briefly. The caches, watchers and counters sit in one State behind one mutex,
 * shared with the background jobs, and a generation number keeps lists read from an earlier
 * desktop out. Lookups put running entries ahead of installed ones, so the live entry wins a tie.
 */
#include "ToviAct/Apps/AppIndex.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "ToviAct/Apps/AppMatcher.h"
#include "ToviAct/Apps/HomeFolders.h"
#include "ToviPlatform/Desktop/Desktop.h"
#include "ToviPlatform/Desktop/SystemPrograms.h"
#include "ToviPlatform/System/Dispatch.h"
#include "ToviPlatform/System/Files.h"
#include "ToviPlatform/System/Threads.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviAct {

namespace P = ToviPlatform;
namespace T = ToviPlatform::Text;

namespace {

// In milliseconds, like State::runningAt; ttl and builtAt count in seconds.
constexpr double runningFreshMS = 2000;
constexpr double spotlightSeconds = 0.3;
constexpr std::string_view spotlightQuery = "kMDItemContentType == 'com.apple.application-bundle'";
constexpr std::string_view finderPath = "/System/Library/CoreServices/Finder.app";
// scan() takes only the direct items of this folder. Its Utilities folder is a folder of its own
// in directories().
constexpr std::string_view undividedFolder = "/System/Applications";

// Works on the text alone, so two paths to one file through a symbolic link stay different;
// canonical() brings those together. "/Applications/./Foo.app/" becomes "/Applications/Foo.app",
// and the size check keeps "/" from being emptied.
std::string standardized(const std::string& path) {
    std::string out = std::filesystem::path(path).lexically_normal().string();
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
}

// A canonical path: standardized, symbolic links resolved where they exist.
std::string canonical(const std::string& path) {
    std::error_code error;
    // With the error code passed in, a file system failure is reported rather than thrown, and the
    // path is then only cleaned as text.
    auto resolved = std::filesystem::weakly_canonical(path, error);
    return standardized(error ? path : resolved.string());
}

// "/Applications" gives "/", and so does "/" itself; a bare name without a slash gives an empty
// string.
std::string parentOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return "";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string lastComponent(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string extensionOf(const std::string& path) {
    const std::string name = lastComponent(path);
    const auto dot = name.find_last_of('.');
    // A leading dot marks a hidden name, not an extension: ".app" has none, while "Foo.APP" has
    // "app".
    if (dot == std::string::npos || dot == 0) return "";
    return T::asciiLowercased(std::string_view(name).substr(dot + 1));
}

std::string withoutExtension(const std::string& name) {
    const auto dot = name.find_last_of('.');
    if (dot == std::string::npos || dot == 0) return name;
    return name.substr(0, dot);
}

// The case matters: "/usr/share/applications" matches, "/Applications" does not, so desktop
// entries are not taken from the latter.
bool isXDGFolder(const std::string& folder) { return folder.ends_with("/applications"); }

// What a folder holds as an app: a bundle, and in this host's folders a desktop entry too.
bool isAppItem(const std::string& path, const std::string& folder) {
    const std::string extension = extensionOf(path);
    return extension == "app" || (extension == "desktop" && isXDGFolder(folder));
}

std::vector<std::string> splitWords(const std::string& normal) { return T::components(normal, " "); }

// Each inner list is a run of words looked for together: "url" alone does not mark a helper, "url
// handler" does. The words are in lower case because helperByName() compares them with a
// normalized name.
const std::vector<std::vector<std::string>>& helperWords() {
    static const std::vector<std::vector<std::string>> runs{{"helper"},  {"agent"},        {"url", "handler"},
                                                            {"updater"}, {"uninstaller"},  {"installer"},
                                                            {"daemon"},  {"login", "item"}};
    return runs;
}

// Looks for the words anywhere in the text, even inside a longer word, so the caller must pass a
// name already in lower case.
bool accessoryNamed(const std::string& lowerName) {
    for (const char* word : {"helper", "web content", "networking", "renderer", "agent", "graphics and media"})
        if (T::contains(lowerName, word)) return true;
    return false;
}

double launchTime(const P::RunningApplication& app) {
    // An app without a launch date counts as older than one with a date, so readRunning() lets a
    // dated process replace it. Of two undated ones the first stays, as neither is less than the
    // other.
    return app.launchDate ? app.launchDate->secondsSince1970 : -std::numeric_limits<double>::infinity();
}

std::vector<std::string> names(const std::vector<AppEntry>& entries) {
    std::vector<std::string> out;
    out.reserve(entries.size());
    for (const auto& e : entries) out.push_back(e.name);
    return out;
}

bool equalIgnoringCase(const std::optional<std::string>& a, std::string_view b) {
    return a && T::lowercased(*a) == T::lowercased(b);
}

// A missing key or a value that is not a list gives an empty result, and items that are not
// strings are skipped.
std::vector<std::string> stringsOf(const P::PlistDict& info, std::string_view key) {
    std::vector<std::string> out;
    if (const auto it = info.find(key); it != info.end())
        if (const auto* list = it->second.as<P::PlistArray>())
            for (const auto& item : *list)
                if (const auto* text = item.as<std::string>()) out.push_back(*text);
    return out;
}

std::optional<std::string> stringOf(const P::PlistDict& info, std::string_view key) {
    // An empty string counts as missing, so describe() keeps the name it has instead of blanking
    // it.
    if (const auto it = info.find(key); it != info.end())
        if (const auto* text = it->second.as<std::string>(); text && !text->empty()) return *text;
    return std::nullopt;
}

// What a desktop entry's info tells of its app beyond the file: the name it
// shows, its id, its GenericName and Keywords, its Categories.
void describe(AppEntry& entry, const P::PlistDict& info, bool named) {
    // scan() passes true, as its name is only the file's; readRunning() passes false, so the
    // localized name of the running app stays.
    if (named)
        if (auto name = stringOf(info, "CFBundleName")) entry.name = std::move(*name);
    // An id that is already there, such as the one a running app reports, wins over the one in the
    // desktop entry.
    if (!entry.bundleID) entry.bundleID = stringOf(info, "CFBundleIdentifier");
    entry.otherNames.clear();
    if (auto generic = stringOf(info, "GenericName")) entry.otherNames.push_back(std::move(*generic));
    for (auto& keyword : stringsOf(info, "Keywords")) entry.otherNames.push_back(std::move(keyword));
    entry.categories = stringsOf(info, "Categories");
}

bool isDesktopEntry(const std::string& path) { return extensionOf(path) == "desktop"; }

// The names a person says for a kind of app, by the Categories word of its desktop entry.
struct KindWords {
    std::string_view category;
    std::vector<std::string_view> words;  // in normal form
};
// kindOf() compares these words whole with a normalized query and returns the first row that holds
// the word. So "web browser" finds a kind, while "web browser window" finds none.
const std::vector<KindWords>& kindWords() {
    static const std::vector<KindWords> table{
        {"TerminalEmulator", {"terminal", "terminal emulator", "console", "command line", "shell"}},
        {"WebBrowser", {"browser", "web browser", "internet browser", "web"}},
        {"TextEditor", {"text editor", "editor", "notepad", "plain text editor"}},
        {"Email", {"mail", "email", "e mail", "mail client", "email client"}},
        {"Chat", {"chat", "messenger", "messaging"}},
        {"InstantMessaging", {"instant messenger", "instant messaging"}},
        {"Calculator", {"calculator", "calc"}},
        {"Office", {"office", "office suite"}},
    };
    return table;
}

// The kinds a desktop answers "which app opens it" for, by an address of that kind.
const std::map<std::string_view, std::string_view>& kindProbes() {
    // Kinds without a probe, such as Calculator, have no desktop default; byKind() then goes on to
    // which of the fitting apps is running.
    static const std::map<std::string_view, std::string_view> probes{{"WebBrowser", "https://"}, {"Email", "mailto:"}};
    return probes;
}

// The key an app is one app by: its id, else its file, else its name.
std::string appKey(const AppEntry& e) {
    // Case is ignored in the id and the name but kept in the path. An app found both running and
    // installed under one id therefore counts once in byKind().
    return e.bundleID ? T::lowercased(*e.bundleID) : e.path ? *e.path : T::lowercased(e.name);
}

}  // namespace

// What the index knows, shared with the builds it starts in the background,
// which may end after the index has gone.
struct AppIndex::State : std::enable_shared_from_this<State> {
    // Guards the fields below. Scans, running sources, watchers and the registering of observers
    // run without it, since they can come back into the index and this mutex cannot be taken twice
    // by one thread.
    std::mutex lock;
    std::condition_variable idle;
    std::vector<AppEntry> installedCache;
    // Far enough back to count as stale: with a clock at 0 and the default ttl of 60, the age is
    // 1000, so the first prewarm() builds.
    double builtAt = -1000.0;       // seconds
    // Counts queued builds as well as running ones, also those begun for an earlier desktop;
    // waitUntilIdle() waits for zero.
    int building = 0;               // builds under way
    std::uint64_t buildingFor = 0;  // the generation of the last one started
    // True once a full build has been stored, so the helper flags rest on each item's info. After
    // a quick scan it is false, and the flags rest on name and place alone.
    bool helpersKnown = false;
    // Helper verdicts by bundle path for running apps that are not regular. They last until the
    // desktop changes, which spares reading the same bundle each time the running list is read.
    std::map<std::string, bool> runningHelperCache;
    std::function<std::vector<AppEntry>()> runningSource;
    double ttl = 60.0;
    std::optional<std::vector<AppEntry>> runningCache;
    double runningAt = 0;  // milliseconds
    std::vector<P::Workspace::ObserverToken> observers;
    // The workspace the observers are registered with, held weakly so that the index does not keep
    // it alive. Comparing it with the current one tells whether to register again.
    std::weak_ptr<P::Workspace> observed;
    // Set while observers are being added without the lock, so a second thread does not add them
    // twice.
    bool registering = false;
    // The desktop the caches were read from, and how many desktops came before.
    std::weak_ptr<const P::Desktop> desktop;
    // build(), installedChanged() and installedSnapshot() note this number before they scan
    // without the lock, and drop their list if it has changed by the time they take the lock
    // again.
    std::uint64_t generation = 0;
    bool gone = false;  // the index was destroyed: a build still queued does nothing
    std::map<Token, std::function<void()>> installedWatchers;
    Token nextToken = 1;

    [[nodiscard]] std::vector<AppEntry> running();
    [[nodiscard]] std::vector<AppEntry> readRunning();
    void watchWorkspace();
    // Starts the caches afresh when another desktop is installed; lock held.
    void followDesktopLocked();
    // A full build, its results kept when the desktop is still the one it began on.
    void build(std::uint64_t generation, const Bundles& bundles);
    // The installed list read again at once, and a full build after it.
    void installedChanged();
    // Tells the watchers of the installed list; lock not held.
    void tellInstalled();
};

// Made on first use and never deleted, so no destructor runs at exit while another thread may
// still be using the index.
AppIndex& AppIndex::shared() {
    static auto* index = new AppIndex();
    return *index;
}

AppIndex::AppIndex() : state_(std::make_shared<State>()) {}

// Marks the state as gone and takes the tokens out under the lock, then calls the workspace
// without it, so an observer running at that moment can still take the lock. Queued builds share
// the state and find it marked.
AppIndex::~AppIndex() {
    std::vector<P::Workspace::ObserverToken> tokens;
    std::shared_ptr<P::Workspace> workspace;
    {
        std::lock_guard<std::mutex> guard(state_->lock);
        state_->gone = true;
        tokens = std::move(state_->observers);
        workspace = state_->observed.lock();
    }
    if (workspace)
        for (auto token : tokens) workspace->removeObserver(token);
}

namespace {

double nowSeconds() {
    // Held while read: a build in the background may outlive the desktop it began on.
    if (const auto desktop = P::currentDesktop(); desktop && desktop->timebase) return desktop->timebase->now();
    // Used when there is no desktop or it brings no clock. Times from the two clocks cannot be
    // compared; followDesktopLocked() resets builtAt and drops the running list when the desktop
    // changes.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

void AppIndex::State::followDesktopLocked() {
    const auto current = P::currentDesktop();
    // With no desktop there is nothing to stay with, so each call then starts afresh and raises
    // the generation. A desktop that has been destroyed gives null here and so differs from the
    // new one.
    if (desktop.lock() == current && current) return;
    desktop = current;
    ++generation;
    installedCache.clear();
    builtAt = -1000.0;
    helpersKnown = false;
    runningHelperCache.clear();
    runningCache.reset();
    // The observers of a desktop that went are dropped with it.
    observers.clear();
    observed.reset();
}

// While a source is set, running() returns what it gives on each call, with no cache, no check of
// live processes and no look at the desktop. An empty function goes back to reading the workspace.
void AppIndex::setRunningSource(std::function<std::vector<AppEntry>()> source) {
    std::lock_guard<std::mutex> guard(state_->lock);
    state_->runningSource = std::move(source);
}

// In seconds, and read at the next prewarm(); a build already under way is not affected.
void AppIndex::setTTL(double seconds) {
    std::lock_guard<std::mutex> guard(state_->lock);
    state_->ttl = seconds;
}

double AppIndex::ttl() const {
    std::lock_guard<std::mutex> guard(state_->lock);
    return state_->ttl;
}

// Returns false if builds are still under way when the time is up. A build is counted when it is
// queued, so a wait straight after prewarm() covers it.
bool AppIndex::waitUntilIdle(double seconds) {
    std::unique_lock<std::mutex> guard(state_->lock);
    return state_->idle.wait_for(guard, std::chrono::duration<double>(seconds), [&] { return state_->building == 0; });
}

// Queues a full build when the list is older than the ttl and none is under way for this desktop.
// With a ttl of 60, a list built at 100 is left alone up to and including 160 and rebuilt after
// that.
void AppIndex::prewarm(const std::shared_ptr<P::JobGate>& owner) {
    if (owner && owner->isClosed()) return;
    const double now = nowSeconds();
    std::uint64_t generation = 0;
    {
        std::lock_guard<std::mutex> guard(state_->lock);
        state_->followDesktopLocked();
        // A build for a desktop that went does not hold back one for this desktop.
        if (!(now - state_->builtAt > state_->ttl) ||
            (state_->building > 0 && state_->buildingFor == state_->generation))
            return;
        // Counted under the same lock as the check above, so two callers cannot both pass it, and
        // before the job is posted, so waitUntilIdle() does not miss it.
        ++state_->building;
        generation = state_->buildingFor = state_->generation;
    }
    // The job owns a share of the state, so the index may be destroyed while it waits. The bundles
    // hold the desktop of this moment, so it stays alive until the job is done.
    P::ThreadPool::shared().post([state = state_, owner, generation, bundles = desktopBundles()] {
        {
            // Inside the owner's gate while it runs; nothing once the owner has closed it.
            const auto pass = owner ? owner->enter() : P::JobGate::Pass();
            // Without an owner the pass is only a default one, so its value is not asked.
            if (!owner || pass) state->build(generation, bundles);
        }
        // Reached whether or not the build ran, so a closed owner or a changed desktop cannot
        // leave waitUntilIdle() waiting. The owner's pass has ended with the block above.
        std::lock_guard<std::mutex> guard(state->lock);
        --state->building;
        state->idle.notify_all();
    });
}

// Refreshes the running list, then scans with Spotlight and each item's info, holding no lock
// during either. The result is stored only if the desktop has not changed since prewarm() queued
// the job.
void AppIndex::State::build(std::uint64_t startedIn, const Bundles& bundles) {
    {
        std::lock_guard<std::mutex> guard(lock);
        if (gone) return;
    }
    (void)running();
    auto built = scan(bundles, true, true, directories());
    // Read after the scan, so the ttl counts from the end of the build and a slow scan does not
    // use up its own time.
    const double finished = nowSeconds();
    bool changed = false;
    {
        std::lock_guard<std::mutex> guard(lock);
        if (generation != startedIn) return;
        // Compared before the move below. A rebuild that finds the same list still renews builtAt
        // and helpersKnown but leaves the watchers alone.
        changed = installedCache != built;
        installedCache = std::move(built);
        helpersKnown = true;
        builtAt = finished;
    }
    if (changed) tellInstalled();
}

void AppIndex::State::installedChanged() {
    std::uint64_t startedIn = 0;
    {
        std::lock_guard<std::mutex> guard(lock);
        if (gone) return;
        startedIn = generation;
    }
    // Asks neither Spotlight nor readBundle(), which keeps it quick enough to run within the
    // notification. The helper flags are then provisional, so helpersKnown goes back to false
    // below.
    auto quick = scan(desktopBundles(), false, false, directories());
    {
        std::lock_guard<std::mutex> guard(lock);
        // Checked again because the scan ran without the lock: the desktop may have changed or the
        // index may have been destroyed meanwhile.
        if (generation != startedIn || gone) return;
        installedCache = std::move(quick);
        helpersKnown = false;
        builtAt = -1000.0;  // the next prewarm builds it whole again
    }
    tellInstalled();
}

void AppIndex::State::tellInstalled() {
    std::vector<std::function<void()>> watchers;
    {
        std::lock_guard<std::mutex> guard(lock);
        // The functions are copied out and called after the lock is released, so a watcher may
        // read the list or unwatch itself. One that is removed after this copy can still be called
        // once more.
        for (const auto& [token, changed] : installedWatchers) watchers.push_back(changed);
    }
    for (const auto& changed : watchers) changed();
}

AppIndex::Token AppIndex::watchInstalled(std::function<void()> changed) {
    Token token = 0;
    {
        std::lock_guard<std::mutex> guard(state_->lock);
        token = state_->nextToken++;
        state_->installedWatchers.emplace(token, std::move(changed));
    }
    // Without this, changes would go unnoticed until something else read a list. It comes after
    // the lock is released, as watchWorkspace() takes it itself.
    state_->watchWorkspace();
    return token;
}

void AppIndex::unwatchInstalled(Token token) {
    std::lock_guard<std::mutex> guard(state_->lock);
    state_->installedWatchers.erase(token);
}

// Does not wait for a full build: it returns the cached list, or a quick scan when that is empty,
// and asks for a build whose result serves later calls. The list and the flag saying whether
// helpers are known are copied under one lock, so they belong together.
AppIndex::Snapshot AppIndex::installedSnapshot() {
    Snapshot snapshot;
    std::uint64_t generation = 0;
    {
        std::lock_guard<std::mutex> guard(state_->lock);
        state_->followDesktopLocked();
        snapshot = {state_->installedCache, state_->helpersKnown};
        generation = state_->generation;
    }
    state_->watchWorkspace();
    if (snapshot.entries.empty()) {
        auto quick = scan(desktopBundles(), false, false, directories());
        bool filled = false;
        {
            std::lock_guard<std::mutex> guard(state_->lock);
            // Another thread may have filled the list during the scan, perhaps with a full build,
            // and that one is kept. A list scanned for an earlier desktop is not stored either.
            if (state_->installedCache.empty() && state_->generation == generation && !quick.empty()) {
                state_->installedCache = std::move(quick);
                filled = true;
            }
            // Read again whether or not this scan was stored, so the caller gets what the cache
            // holds now.
            snapshot = {state_->installedCache, state_->helpersKnown};
        }
        if (filled) state_->tellInstalled();
    }
    // Comes last, so the snapshot returned is the one taken above, even if the build ends at once.
    prewarm();
    return snapshot;
}

std::vector<AppEntry> AppIndex::installed() { return installedSnapshot().entries; }

std::vector<std::string> AppIndex::installedNames() { return names(installedSnapshot().entries); }

// Only copies what is cached: it starts no scan or build and does not check for a new desktop, so
// the result may be empty or out of date.
std::vector<std::string> AppIndex::cachedInstalledNames() {
    std::lock_guard<std::mutex> guard(state_->lock);
    return names(state_->installedCache);
}

std::vector<std::string> AppIndex::runningNames() { return names(running()); }

std::optional<std::set<std::string>> AppIndex::helperNames() {
    const auto snapshot = installedSnapshot();
    // No value means the flags are still provisional; an empty set means that no helpers were
    // found.
    if (!snapshot.known) return std::nullopt;
    auto all = running();
    all.insert(all.end(), snapshot.entries.begin(), snapshot.entries.end());
    std::set<std::string> helpers, apps;
    for (const auto& e : all) (e.isHelper ? helpers : apps).insert(e.name);
    // A name borne by both an app and a helper counts as an app, so a real app is not hidden by a
    // helper of the same name.
    for (const auto& name : apps) helpers.erase(name);
    return helpers;
}

void AppIndex::invalidateRunning() {
    std::lock_guard<std::mutex> guard(state_->lock);
    state_->runningCache.reset();
}

std::vector<AppEntry> AppIndex::running() { return state_->running(); }

std::vector<AppEntry> AppIndex::State::running() {
    std::optional<std::vector<AppEntry>> cached;
    double at = 0;
    std::function<std::vector<AppEntry>()> source;
    {
        std::lock_guard<std::mutex> guard(lock);
        // Copied under the lock and called without it, since the source may itself use the index.
        source = runningSource;
        if (!source) {
            followDesktopLocked();
            cached = runningCache;
            at = runningAt;
        }
    }
    if (source) return source();
    watchWorkspace();
    const double nowMS = nowSeconds() * 1000;
    // A list stored at 10000 ms is served up to 11999 and read afresh from 12000. One dead process
    // among its entries makes it stale sooner; entries without a pid do not count against it.
    if (cached && nowMS - at < runningFreshMS && std::all_of(cached->begin(), cached->end(), [](const AppEntry& e) {
            return !e.pid || (*e.pid >= 1 && ProcessLiveness::isAlive(*e.pid));
        }))
        return *cached;
    // Read without the lock, so two threads may both do this; the later one to finish sets the
    // cache. The time stored was taken before the read, so the read's own duration counts towards
    // the list's age.
    auto fresh = readRunning();
    std::lock_guard<std::mutex> guard(lock);
    runningCache = fresh;
    runningAt = nowMS;
    return fresh;
}

void AppIndex::State::watchWorkspace() {
    const auto desktop = P::currentDesktop();
    const auto workspace = desktop ? desktop->workspaceFacility : nullptr;
    if (!workspace) return;
    {
        std::lock_guard<std::mutex> guard(lock);
        // Nothing to do once the index is gone, while another thread is registering, or when this
        // workspace is already observed.
        if (gone || registering || observed.lock() == workspace) return;
        registering = true;
    }
    // The observers hold the state weakly, so they do not keep it alive and do nothing once it has
    // been freed.
    std::weak_ptr<State> weak = weak_from_this();
    auto forget = [weak](const P::RunningApplication&) {
        if (auto s = weak.lock()) {
            std::lock_guard<std::mutex> guard(s->lock);
            s->runningCache.reset();
        }
    };
    // Holds the state for the length of the call, so it cannot be freed in the middle of the scan
    // that installedChanged() makes.
    auto reread = [weak](const P::RunningApplication&) {
        if (auto s = weak.lock()) s->installedChanged();
    };
    std::vector<P::Workspace::ObserverToken> tokens{
        workspace->addObserver(P::WorkspaceNotification::didLaunchApplication, forget),
        workspace->addObserver(P::WorkspaceNotification::didTerminateApplication, forget),
        workspace->addObserver(P::WorkspaceNotification::didChangeInstalledApplications, reread)};
    // Only now is the workspace marked as observed, together with its tokens, so the destructor
    // finds both or neither.
    std::lock_guard<std::mutex> guard(lock);
    observers = std::move(tokens);
    observed = workspace;
    registering = false;
}

std::vector<AppEntry> AppIndex::State::readRunning() {
    const auto desktop = P::currentDesktop();
    auto* workspace = desktop ? desktop->workspaceFacility.get() : nullptr;
    if (!workspace) return {};
    // Remembers the order in which the workspace gave the apps, as the map below sorts by key.
    std::vector<std::string> order;
    std::map<std::string, P::RunningApplication> kept;
    for (auto& app : workspace->runningApplications()) {
        // Pid 1 is the system's own.
        if (app.terminated || app.pid <= 1 || !ProcessLiveness::isAlive(app.pid) || !app.localizedName) continue;
        if (app.bundleIdentifier && systemBundleIDs().count(*app.bundleIdentifier)) continue;
        const std::string lower = T::lowercased(*app.localizedName);
        if (systemNames().count(lower)) continue;
        if (app.activationPolicy == P::ActivationPolicy::prohibited) continue;
        // Accessory apps are kept unless they are Apple's own or their name sounds like a helper
        // process; a menu bar tool of another maker stays in the list.
        if (app.activationPolicy == P::ActivationPolicy::accessory &&
            ((app.bundleIdentifier && app.bundleIdentifier->starts_with("com.apple.")) || accessoryNamed(lower)))
            continue;
        // Processes with the same id count as one app, and so do those without an id that share a
        // path or, failing that, a name.
        const std::string key = app.bundleIdentifier ? *app.bundleIdentifier
                                : app.bundlePath     ? *app.bundlePath
                                                     : *app.localizedName;
        auto it = kept.find(key);
        if (it == kept.end()) {
            order.push_back(key);
            kept.emplace(key, std::move(app));
        } else if (launchTime(it->second) < launchTime(app)) {
            // The process launched last stands for the app, in the place the first one had in the
            // order.
            it->second = std::move(app);
        }
    }
    // The pointers lead into kept, which must not be changed from here on.
    std::vector<const P::RunningApplication*> apps;
    for (const auto& key : order) apps.push_back(&kept.at(key));
    // Regular apps move to the front, and within both groups the order stays. Later lookups that
    // take the first match therefore prefer a regular app.
    std::stable_partition(apps.begin(), apps.end(), [](const P::RunningApplication* a) {
        return a->activationPolicy == P::ActivationPolicy::regular;
    });
    const auto bundles = desktopBundles();
    std::vector<AppEntry> out;
    for (const auto* app : apps) {
        bool helper = false;
        // A regular app is not checked for being a helper, whatever its name says.
        if (app->activationPolicy != P::ActivationPolicy::regular) {
            if (app->bundlePath) {
                std::optional<bool> known;
                {
                    // Held only for the lookup. Reading the bundle happens without it, so two
                    // threads may read the same one and store the same kind of verdict.
                    std::lock_guard<std::mutex> guard(lock);
                    if (auto it = runningHelperCache.find(*app->bundlePath); it != runningHelperCache.end())
                        known = it->second;
                }
                if (!known) {
                    known = readBundle(*app->bundlePath, app->localizedName, directories(), bundles).helper;
                    std::lock_guard<std::mutex> guard(lock);
                    runningHelperCache[*app->bundlePath] = *known;
                }
                helper = *known;
            } else {
                // With no bundle to read, the name alone decides.
                helper = helperByName(*app->localizedName);
            }
        }
        AppEntry entry{.name = *app->localizedName,
                       .path = app->bundlePath,
                       .bundleID = app->bundleIdentifier,
                       .pid = app->pid,
                       .isHelper = helper};
        if (app->bundlePath && isDesktopEntry(*app->bundlePath) && bundles.info)
            if (const auto info = bundles.info(*app->bundlePath)) describe(entry, *info, false);
        // Set after describe(), so the categories the workspace reports for the running app
        // replace those of its desktop entry.
        entry.categories = app->categories;
        out.push_back(std::move(entry));
    }
    return out;
}

// ---------------------------------------------------------------- the scan

std::vector<std::string> AppIndex::directories() {
    const std::string home = HomeFolders::home();
    // The order counts: scan() lists apps folder by folder, and between equal matches pickScored()
    // takes the earlier one.
    std::vector<std::string> out{"/Applications",        "/Applications/Utilities",
                                 "/System/Applications", "/System/Applications/Utilities",
                                 home + "/Applications", "/System/Library/CoreServices/Applications"};
    auto add = [&](const std::string& folder) {
        const std::string path = standardized(folder);
        // A folder reached twice, as when XDG_DATA_DIRS repeats one, is kept only in its first
        // place.
        if (std::find(out.begin(), out.end(), path) == out.end()) out.push_back(path);
    };
    add(P::Files::folder(P::Files::Folder::applicationSupport).string() + "/applications");
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    // An empty variable is treated like an unset one. With "/opt/share:data",
    // "/opt/share/applications" is added and the relative "data" is skipped.
    const std::string list = dirs && *dirs ? dirs : "/usr/local/share:/usr/share";
    for (const auto& dir : T::components(list, ":"))
        if (dir.starts_with("/")) add(dir + "/applications");
    return out;
}

// Compared with case as written, both when the running list is read and in isProtected().
const std::set<std::string>& AppIndex::systemBundleIDs() {
    static const std::set<std::string> set{
        "com.apple.loginwindow",      "com.apple.WindowServer",           "com.apple.dock",
        "com.apple.systemuiserver",   "com.apple.controlcenter",          "com.apple.notificationcenterui",
        "com.apple.Spotlight",        "com.apple.WindowManager",          "com.apple.wallpaper.agent",
        "com.apple.coreaudiod",       "com.apple.UserNotificationCenter", "com.apple.CoreServicesUIAgent",
        "com.apple.universalcontrol", "com.apple.TextInputMenuAgent"};
    return set;
}

// Held in lower case, so callers lower the name first. This catches system processes that report
// no bundle id.
const std::set<std::string>& AppIndex::systemNames() {
    static const std::set<std::string> set{
        "loginwindow",         "windowserver",       "dock",      "systemuiserver", "control center", "controlcenter",
        "notification center", "notificationcenter", "spotlight", "coreaudiod",     "launchd",        "windowmanager"};
    return set;
}

AppIndex::Bundles AppIndex::desktopBundles() {
    auto desktop = P::currentDesktop();
    // An empty desktop stands in when none is installed, so the functions below only have to check
    // for its facilities. Each holds the desktop, which stays alive as long as they do.
    if (!desktop) desktop = std::make_shared<const P::Desktop>();
    return {.listing =
                [desktop] {
                    return desktop->workspaceFacility ? desktop->workspaceFacility->installedApplications()
                                                      : std::vector<P::InstalledApplication>{};
                },
            .info =
                [desktop](const std::string& path) {
                    return desktop->workspaceFacility ? desktop->workspaceFacility->bundleInfo(path)
                                                      : std::optional<P::PlistDict>{};
                },
            .spotlight =
                [desktop](double timeout) {
                    auto programs = desktop->systemProgramsFacility;
                    // Spotlight is an addition to the listing, so a missing program or a failed
                    // run gives no paths rather than an error.
                    if (!programs || !programs->serves(P::SystemProgram::mdfind)) return std::vector<std::string>{};
                    auto outcome = programs->run({.program = std::string(P::SystemProgram::mdfind),
                                                  .arguments = {std::string(spotlightQuery)},
                                                  .timeoutSeconds = timeout});
                    if (!outcome) return std::vector<std::string>{};
                    return spotlightLines(T::sanitizeUTF8(outcome->standardOutput));
                }};
}

// Drops bundles inside other bundles, such as "/Applications/Foo.app/Contents/Bar.app", by the
// ".app/" within the path. Lines that do not end in ".app", desktop entries among them, fall out
// too.
std::vector<std::string> AppIndex::spotlightLines(std::string_view output) {
    std::vector<std::string> out;
    for (auto& line : T::components(output, "\n"))
        if (!line.empty() && line.ends_with(".app") && !T::contains(line, "/Library/Developer/") &&
            !T::contains(line, ".app/"))
            out.push_back(std::move(line));
    return out;
}

std::vector<AppEntry> AppIndex::scan(const Bundles& bundles, bool includeSpotlight, bool readPlists,
                                     const std::vector<std::string>& folders) {
    std::set<std::string> seen;
    std::vector<AppEntry> out;
    const auto listing = bundles.listing ? bundles.listing() : std::vector<P::InstalledApplication>{};
    // Finds a listed item by its cleaned path. The pointers lead into listing, which stays
    // unchanged until the scan ends.
    std::map<std::string, const P::InstalledApplication*> listed;
    for (const auto& item : listing) listed.emplace(standardized(item.path), &item);

    auto consider = [&](const std::string& raw) {
        const std::string path = standardized(raw);
        // Noted before the checks below, so a path that was turned down is not read again when
        // Spotlight or another folder brings it up.
        if (!seen.insert(path).second) return;
        const std::string name = withoutExtension(lastComponent(path));
        bool helper = false;
        if (readPlists) {
            const auto verdict = readBundle(path, name, folders, bundles);
            if (!verdict.isApp) return;
            helper = verdict.helper;
        } else {
            auto it = listed.find(path);
            // The quick way takes whatever has info, without looking at its package type. It uses
            // the info that came with the listing and asks the desktop only for unlisted paths.
            const bool hasInfo =
                it != listed.end() ? it->second->info.has_value() : bundles.info && bundles.info(path).has_value();
            if (!hasInfo) return;
            // No info is passed on, so only the name and the place of the item decide here.
            helper = classifyHelper(name, path, nullptr, false, folders);
        }
        // The bundle id of an ".app" is not kept here; bundleIDOf() reads it when it is needed.
        // Desktop entries get theirs from describe() below.
        AppEntry entry{.name = name, .path = path, .isHelper = helper};
        if (isDesktopEntry(path)) {
            auto it = listed.find(path);
            const auto info =
                it != listed.end() ? it->second->info : (bundles.info ? bundles.info(path) : std::nullopt);
            if (info) describe(entry, *info, true);
        }
        out.push_back(std::move(entry));
    };

    // The folders in order; in each, its items and one level deeper through plain folders.
    for (const auto& folder : folders)
        for (const auto& item : listing) {
            const std::string path = standardized(item.path);
            if (lastComponent(path).starts_with(".") || !isAppItem(path, folder)) continue;
            const std::string parent = parentOf(path);
            const bool direct = parent == folder;
            // For "/Applications", "/Applications/Games/Foo.app" is one level deeper and taken.
            // "/Applications/.old/Foo.app" is not, as its parent is hidden, nor is a bundle lying
            // directly in another bundle.
            const bool deeper = !direct && folder != undividedFolder && parentOf(parent) == folder &&
                                !lastComponent(parent).starts_with(".") && extensionOf(parent) != "app";
            if (direct || deeper) consider(path);
        }
    if (includeSpotlight) {
        if (bundles.spotlight)
            for (const auto& path : bundles.spotlight(spotlightSeconds)) consider(path);
        // What the desktop lists beyond its folders is its search index's.
        std::string all;
        // Joined into lines so that spotlightLines() applies the same filter as to Spotlight's own
        // output. Items already taken from the folders are passed over by consider().
        for (const auto& item : listing)
            if (!lastComponent(standardized(item.path)).starts_with(".")) all += item.path + "\n";
        for (const auto& path : spotlightLines(all)) consider(path);
    }
    return out;
}

AppIndex::BundleVerdict AppIndex::readBundle(const std::string& path, const std::optional<std::string>& name,
                                             const std::vector<std::string>& folders, const Bundles& bundles) {
    const std::string n = name ? *name : withoutExtension(lastComponent(path));
    const auto info = bundles.info ? bundles.info(path) : std::nullopt;
    // Without info the item is no app to scan(), but the helper verdict still counts, as
    // readRunning() and helperCheck() use only that.
    if (!info) return {.isApp = false, .helper = classifyHelper(n, path, nullptr, false, folders)};
    bool isApp = true;
    // A missing type counts as an app. Another type than "APPL" is accepted only in an app folder
    // or one level below it.
    if (auto it = info->find("CFBundlePackageType"); it != info->end())
        if (const auto* type = it->second.as<std::string>(); type && *type != "APPL")
            isApp = isInAppFolder(path, folders);
    return {.isApp = isApp, .helper = classifyHelper(n, path, &*info, false, folders)};
}

// Goes from the cheapest sign to the last: name, nesting, place, then the flags in the info. A
// name that marks a helper settles it before the place is looked at, even in an app folder.
bool AppIndex::classifyHelper(const std::string& name, const std::optional<std::string>& path, const P::PlistDict* info,
                              bool regularRunning, const std::vector<std::string>& folders) {
    if (regularRunning) return false;
    if (helperByName(name)) return true;
    if (!path) return false;
    if (isNested(*path)) return true;
    const bool inAppFolder = isInAppFolder(*path, folders);
    // System and library folders hold mostly background parts, so what lies there is a helper
    // unless its folder is in the list, as "/System/Library/CoreServices/Applications" is. Finder
    // lies outside those folders and is excepted by its path.
    if ((path->starts_with("/System/Library/") || path->starts_with("/Library/")) && !inAppFolder &&
        *path != finderPath)
        return true;
    if (info) {
        auto flag = [&](std::string_view key) {
            auto it = info->find(key);
            return plistFlag(it == info->end() ? nullptr : &it->second);
        };
        // Background-only items are helpers wherever they lie. An LSUIElement item in an app
        // folder is still an app, since a person may ask for a menu bar tool by name.
        if (flag("LSBackgroundOnly")) return true;
        if (flag("LSUIElement")) return !inAppFolder;
    }
    return false;
}

// Splitting the capitals first lets "FooUpdater" be seen as "foo updater", which holds the word
// "updater".
bool AppIndex::helperByName(const std::string& name) {
    const auto words = splitWords(AppMatcher::normalize(splitCamelCase(name)));
    return std::any_of(helperWords().begin(), helperWords().end(),
                       [&](const auto& run) { return AppMatcher::containsWordRun(words, run); });
}

std::string AppIndex::splitCamelCase(std::string_view name) {
    const auto scalars = T::scalars(name);
    std::vector<char32_t> out;
    out.reserve(scalars.size() + 4);
    for (std::size_t i = 0; i < scalars.size(); ++i) {
        const char32_t c = scalars[i];
        if (i >= 1 && T::isUppercase(c)) {
            const char32_t previous = scalars[i - 1];
            const bool nextLower = i + 1 < scalars.size() && T::isLowercase(scalars[i + 1]);
            // In "URLHandler" the space goes before the H, as a capital stands before it and a
            // small letter after it, giving "URL Handler". "Foo2Bar" becomes "Foo2 Bar", and "URL"
            // stays whole.
            if (T::isLowercase(previous) || T::isNumber(previous) || (T::isUppercase(previous) && nextLower))
                out.push_back(U' ');
        }
        out.push_back(c);
    }
    return T::fromScalars(out);
}

bool AppIndex::isNested(const std::string& path) {
    // Looks at the parent, as the item's own ".app" must not count. The second test below catches
    // a bundle lying directly in another, where no slash follows ".app".
    const std::string parent = T::lowercased(parentOf(path));
    return T::contains(parent, ".app/") || parent.ends_with(".app");
}

// True for an item directly in a listed folder or one level below it. The folders are compared as
// text, so the path should be in standardized form.
bool AppIndex::isInAppFolder(const std::string& path, const std::vector<std::string>& folders) {
    const std::string parent = parentOf(path);
    const std::string grandparent = parentOf(parent);
    return std::find(folders.begin(), folders.end(), parent) != folders.end() ||
           std::find(folders.begin(), folders.end(), grandparent) != folders.end();
}

// Info files write flags in several types. A null value, for a missing key, is false; a number is
// true unless it is 0; " YES " is true as a string, while "2" as a string is false.
bool AppIndex::plistFlag(const P::PlistValue* value) {
    if (!value) return false;
    if (const auto* b = value->as<bool>()) return *b;
    if (const auto* i = value->as<std::int64_t>()) return *i != 0;
    if (const auto* d = value->as<double>()) return *d != 0;
    if (const auto* s = value->as<std::string>()) {
        const std::string word = T::lowercased(T::trimmed(*s, T::CharSet::whitespaces));
        return word == "1" || word == "yes" || word == "true";
    }
    return false;
}

// ---------------------------------------------------------------- names to apps

AppIndex::IsHelper AppIndex::helperCheck(bool known, Bundles bundles) {
    return [known, bundles = std::move(bundles)](const AppEntry& entry) {
        if (entry.isHelper) return true;
        // With known false, an installed entry has only its quick scan flag, so its bundle is read
        // here when asked. A running entry is taken at its flag.
        if (known || entry.pid || !entry.path) return false;
        return readBundle(*entry.path, entry.name, directories(), bundles).helper;
    };
}

std::optional<AppEntry> AppIndex::byBundleID(const std::string& text, const std::vector<AppEntry>& entries) {
    const std::string wanted = T::trimmed(text, T::CharSet::whitespaces);
    // The first match wins, so where running entries come first in the list, the one with a pid is
    // returned.
    for (const auto& e : entries)
        if (equalIgnoringCase(e.bundleID, wanted)) return e;
    return std::nullopt;
}

std::optional<AppIndex::Scored> AppIndex::pickScored(const std::string& query, const std::vector<AppEntry>& entries,
                                                     const IsHelper& isHelper) {
    // A lower score is a better match. Equal scores go to the shorter name, then to the earlier
    // entry.
    const AppMatcher::Scorer scorer(AppMatcher::normalizeQuery(query), true);
    struct Triple {
        int score;
        std::size_t length;
        std::size_t position;
        std::string normal;
    };
    std::vector<Triple> triples;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        std::string normal = AppMatcher::cachedNormalize(entries[i].name);
        if (const auto s = scorer(normal))
            triples.push_back({*s, AppMatcher::characters(entries[i].name), i, std::move(normal)});
    }
    std::stable_sort(triples.begin(), triples.end(), [](const Triple& a, const Triple& b) {
        if (a.score != b.score) return a.score < b.score;
        if (a.length != b.length) return a.length < b.length;
        return a.position < b.position;
    });
    std::vector<const Triple*> setAside;
    for (const auto& t : triples) {
        const AppEntry& entry = entries[t.position];
        // A whole name is taken even for a helper, as the person named it exactly.
        if (AppMatcher::isWholeName(t.score)) return Scored{entry, t.score};
        // Asked only for the matches reached, since the check may read a bundle from disk.
        if (isHelper && isHelper(entry)) {
            setAside.push_back(&t);
            continue;
        }
        // A helper with another name that scored better than this app makes the answer unclear, so
        // nothing is returned rather than a weaker match. On an equal score this holds only within
        // strictLimit; beyond it the app is taken.
        for (const Triple* helper : setAside)
            if (helper->normal != t.normal &&
                (helper->score < t.score || (helper->score == t.score && t.score <= AppMatcher::strictLimit)))
                return std::nullopt;
        return Scored{entry, t.score};
    }
    // Reached when nothing matched or when helpers were the only matches.
    return std::nullopt;
}

std::optional<std::string> AppIndex::homeFolder(const std::string& text) {
    const auto& table = OpenClassifier::homeFolders();
    // The text is tried as typed, apart from case and outer spaces, before its normalized form.
    auto it = table.find(T::lowercased(T::trimmed(text)));
    if (it == table.end()) it = table.find(AppMatcher::normalizeQuery(text));
    if (it == table.end()) return std::nullopt;
    return HomeFolders::folder(it->second);
}

// Takes a name followed by one extra word, so "foo window" finds the app Foo. It is the last try
// of resolveOpen(), after the better matches have failed.
std::optional<AppEntry> AppIndex::pickLeadingName(const std::string& text, const std::vector<AppEntry>& entries,
                                                  const IsHelper& isHelper) {
    const std::string t = T::trimmed(text);
    if (const std::string extension = extensionOf(t);
        !extension.empty() && OpenClassifier::documentExtensions().count(extension))
        return std::nullopt;
    const auto words = splitWords(AppMatcher::normalizeQuery(t));
    if (words.size() < 2) return std::nullopt;
    const std::string& last = words.back();
    static const std::set<std::string> folderWords{"folder", "folders", "directory", "dir"};
    // Such a last word has a meaning of its own: a folder, a kind of document or another name for
    // an app. Dropping it would open something else than was asked for.
    if (folderWords.count(last) || OpenClassifier::documentExtensions().count(last) ||
        AppMatcher::aliases().count(last) || AppMatcher::openAliases().count(last))
        return std::nullopt;
    const std::string lead = T::joined(std::vector<std::string>(words.begin(), words.end() - 1), " ");
    const std::string leadBare = AppMatcher::withoutSpaces(lead);
    std::optional<AppEntry> remembered;
    for (const auto& entry : entries) {
        const std::string n = AppMatcher::cachedNormalize(entry.name);
        const std::string bare = AppMatcher::withoutSpaces(n);
        // If the last word names an app itself, as in "foo bar" with apps Foo and Bar, neither is
        // picked. That is why the loop goes on after a match and returns it only at the end.
        if (n == last || bare == last) return std::nullopt;
        if (!remembered && (n == lead || bare == leadBare) && !(isHelper && isHelper(entry))) remembered = entry;
    }
    return remembered;
}

OpenResolution AppIndex::resolveOpen(const std::string& text, const std::vector<AppEntry>& entries,
                                     const IsHelper& isHelper, const KindDefault& defaults) {
    // The order decides what a name means: an exact id, then a kind of app, then a score better
    // than strictLimit, a home folder, a weaker score and last a leading name. A folder name thus
    // wins over a loose match but not over a close one.
    if (auto entry = byBundleID(text, entries)) return OpenResolution::app(*entry);
    if (auto kind = byKind(text, entries, defaults); kind.entry)
        return OpenResolution::app(*kind.entry);
    else if (!kind.fits.empty())
        return OpenResolution::ambiguous(std::move(kind.fits));
    const auto scored = pickScored(text, entries, isHelper);
    if (scored && scored->score < AppMatcher::strictLimit) return OpenResolution::app(scored->entry);
    if (auto folder = homeFolder(text)) return OpenResolution::inFolder(*folder);
    if (scored) return OpenResolution::app(scored->entry);
    if (auto entry = pickLeadingName(text, entries, isHelper)) return OpenResolution::app(*entry);
    // Offers up to three names near the text, for the answer to the person.
    return OpenResolution::notFound(AppMatcher::closest(text, names(entries), 3));
}

OpenResolution AppIndex::resolveOpen(const std::string& text) {
    // Running entries go first, so an app that is both running and installed is found with its
    // pid.
    auto all = running();
    const auto snapshot = installedSnapshot();
    all.insert(all.end(), snapshot.entries.begin(), snapshot.entries.end());
    return resolveOpen(text, all, helperCheck(snapshot.known), desktopDefaults());
}

std::optional<AppEntry> AppIndex::resolve(const std::string& name) {
    auto all = running();
    const auto snapshot = installedSnapshot();
    all.insert(all.end(), snapshot.entries.begin(), snapshot.entries.end());
    if (auto entry = byBundleID(name, all)) return entry;
    // A kind that fits several apps ends the search with no entry instead of falling through to a
    // guess by score; ambiguousKind() gives their names.
    if (auto kind = byKind(name, all, desktopDefaults()); kind.entry || !kind.fits.empty()) return kind.entry;
    if (auto scored = pickScored(name, all, helperCheck(snapshot.known))) return scored->entry;
    return std::nullopt;
}

std::vector<std::string> AppIndex::ambiguousKind(const std::string& name, bool runningOnly) {
    auto all = running();
    if (!runningOnly) {
        const auto snapshot = installedSnapshot();
        all.insert(all.end(), snapshot.entries.begin(), snapshot.entries.end());
    }
    auto kind = byKind(name, all, desktopDefaults());
    // Empty both when one app was settled on and when nothing fits, so it does not tell whether
    // the name was found.
    return kind.entry ? std::vector<std::string>{} : std::move(kind.fits);
}

// The name must already be in normal form. The view returned points into the static table and
// stays valid.
std::optional<std::string_view> AppIndex::kindOf(std::string_view normalizedName) {
    for (const auto& kind : kindWords())
        for (const auto word : kind.words)
            if (word == normalizedName) return kind.category;
    return std::nullopt;
}

AppIndex::KindAnswer AppIndex::byKind(const std::string& name, const std::vector<AppEntry>& entries,
                                      const KindDefault& defaults) {
    const std::string q = AppMatcher::normalizeQuery(name);
    if (q.empty()) return {};
    // An app that bears the name itself is the one meant.
    const AppMatcher::Scorer scorer(q, false);
    for (const auto& e : entries)
        if (AppMatcher::isWholeName(scorer(AppMatcher::cachedNormalize(e.name)))) return {};
    // May be empty: an app can still fit by its GenericName or one of its Keywords, if the query
    // is the whole of it.
    const auto category = kindOf(q);
    std::vector<const AppEntry*> fits;
    const auto fitted = [&](const AppEntry& e) {
        if (category && std::find(e.categories.begin(), e.categories.end(), *category) != e.categories.end())
            return true;
        return std::any_of(e.otherNames.begin(), e.otherNames.end(), [&](const std::string& other) {
            return AppMatcher::isWholeName(scorer(AppMatcher::cachedNormalize(other)));
        });
    };
    // One app found twice is kept once, in its first place, so with running entries in front the
    // one with the pid stands for it.
    for (const auto& e : entries)
        if (!e.isHelper && fitted(e) &&
            std::none_of(fits.begin(), fits.end(), [&](const AppEntry* f) { return appKey(*f) == appKey(e); }))
            fits.push_back(&e);
    if (fits.empty()) return {};
    if (fits.size() == 1) return {.entry = *fits.front(), .fits = {}};
    // Of several: the desktop's default for the kind, else the one that runs alone.
    if (category && defaults)
        if (const auto path = defaults(*category))
            for (const auto* f : fits)
                if (f->path && standardized(*f->path) == standardized(*path)) return {.entry = *f, .fits = {}};
    // Counts entries with a pid. When two of the fits are running, neither is preferred and the
    // names are returned for a choice.
    const auto runningFits =
        std::count_if(fits.begin(), fits.end(), [](const AppEntry* f) { return f->pid.has_value(); });
    if (runningFits == 1)
        for (const auto* f : fits)
            if (f->pid) return {.entry = *f, .fits = {}};
    // Different apps may share a name. If only one name is left, asking could not tell them apart,
    // so the first fit is returned.
    KindAnswer answer;
    for (const auto* f : fits)
        if (std::find(answer.fits.begin(), answer.fits.end(), f->name) == answer.fits.end())
            answer.fits.push_back(f->name);
    if (answer.fits.size() == 1) return {.entry = *fits.front(), .fits = {}};
    return answer;
}

AppIndex::KindDefault AppIndex::desktopDefaults() {
    // Taken once and held by the function, so the default comes from the desktop present when the
    // lookup began.
    auto desktop = P::currentDesktop();
    return [desktop](std::string_view category) -> std::optional<std::string> {
        const auto probe = kindProbes().find(category);
        if (probe == kindProbes().end() || !desktop || !desktop->workspaceFacility) return std::nullopt;
        return desktop->workspaceFacility->applicationPathToOpen(probe->second);
    };
}

// Two fits read "A or B", three read "A, B or C": the last one gets "or" and those between get a
// comma.
std::string AppIndex::whichOne(const std::string& name, const std::vector<std::string>& fits) {
    std::string listed;
    for (std::size_t i = 0; i < fits.size(); ++i)
        listed += (i == 0 ? "" : i + 1 == fits.size() ? " or " : ", ") + fits[i];
    return "\u201c" + T::trimmed(name) + "\u201d could be " + listed + "; ask the person which one they mean";
}

std::optional<AppEntry> AppIndex::resolveRunning(const std::string& name) {
    const auto list = running();
    for (const auto& e : list)
        if (equalIgnoringCase(e.bundleID, name)) return e;
    if (auto kind = byKind(name, list, desktopDefaults()); kind.entry || !kind.fits.empty()) return kind.entry;
    // The matcher returns a name, not an entry, so the first running entry with that name is
    // taken.
    if (const auto picked = AppMatcher::pick(name, names(list), AppMatcher::strictLimit, false))
        for (const auto& e : list)
            if (e.name == *picked) return e;
    return std::nullopt;
}

// Tries the same file first, then running apps whose files belong to installed apps of the same
// name, and last the bundle id. Paths are compared in canonical form, so a start through a
// symbolic link still matches.
std::optional<AppEntry> AppIndex::runningInstance(const AppEntry& entry, const std::optional<std::string>& bundleID,
                                                  const std::vector<AppEntry>& running,
                                                  const std::vector<AppEntry>& installed) {
    if (entry.path) {
        const std::string own = canonical(*entry.path);
        for (const auto& r : running)
            if (r.path && canonical(*r.path) == own) return r;
    }
    std::set<std::string> twinPaths;
    for (const auto& i : installed)
        if (i.path && T::lowercased(i.name) == T::lowercased(entry.name)) twinPaths.insert(canonical(*i.path));
    std::vector<const AppEntry*> collected;
    for (const auto& r : running)
        if (r.path && twinPaths.count(canonical(*r.path))) collected.push_back(&r);
    // One running twin is taken as the app. With two or more, it cannot be told which is meant,
    // and the search ends without trying the id.
    if (collected.size() == 1) return *collected.front();
    if (!collected.empty()) return std::nullopt;
    if (!bundleID) return std::nullopt;
    // Paths of the other installed apps. A running app with the same id from one of these is
    // another copy and is not taken for this one; a running app without a path is accepted on its
    // id alone.
    std::set<std::string> others;
    const std::optional<std::string> own = entry.path ? std::optional(canonical(*entry.path)) : std::nullopt;
    for (const auto& i : installed) {
        if (!i.path) continue;
        const std::string path = canonical(*i.path);
        if (path != own && !twinPaths.count(path)) others.insert(path);
    }
    for (const auto& r : running)
        if (equalIgnoringCase(r.bundleID, *bundleID) && (!r.path || !others.count(canonical(*r.path)))) return r;
    return std::nullopt;
}

// Picks an installed app by name and tells whether it runs. The functions passed in supply the id,
// the check for live processes and the helper check, and each may be empty.
AppIndex::InstalledMatch AppIndex::installedMatch(
    const std::string& name, const std::vector<AppEntry>& installed, const std::vector<AppEntry>& running,
    const std::function<std::optional<std::string>(const AppEntry&)>& bundleID,
    const std::function<bool(const AppEntry&, const std::optional<std::string>&)>& liveAnywhere,
    const IsHelper& isHelper) {
    const AppMatcher::Scorer scorer(AppMatcher::normalizeQuery(name), false);
    std::vector<const AppEntry*> candidates;
    for (const auto& e : installed) {
        const auto s = scorer(AppMatcher::cachedNormalize(e.name));
        // A helper becomes a candidate only when its whole name was given.
        if (s && *s <= AppMatcher::strictLimit && (AppMatcher::isWholeName(s) || !(isHelper && isHelper(e))))
            candidates.push_back(&e);
    }
    std::vector<std::string> candidateNames;
    for (const auto* c : candidates) candidateNames.push_back(c->name);
    const auto picked = AppMatcher::pick(name, candidateNames, AppMatcher::strictLimit, false);
    if (!picked) return {};
    // The result is used without a check, which relies on pick() returning one of the names it was
    // given.
    const AppEntry& match =
        **std::find_if(candidates.begin(), candidates.end(), [&](const AppEntry* c) { return c->name == *picked; });
    const auto b = bundleID ? bundleID(match) : std::nullopt;
    if (auto instance = runningInstance(match, b, running, installed))
        return {.kind = InstalledMatch::Kind::running, .entry = *instance};
    // The app has a live process that the running list does not show, so it is reported neither as
    // running nor as not open.
    if (liveAnywhere && liveAnywhere(match, b)) return {};
    return {.kind = InstalledMatch::Kind::notOpen, .entry = match};
}

std::optional<std::string> AppIndex::bundleIDOf(const AppEntry& entry, const Bundles& bundles) {
    // The scan leaves the id of an ".app" empty, so for those it is read from the info here.
    if (entry.bundleID) return entry.bundleID;
    if (!entry.path || !bundles.info) return std::nullopt;
    const auto info = bundles.info(*entry.path);
    if (!info) return std::nullopt;
    auto it = info->find("CFBundleIdentifier");
    if (it == info->end()) return std::nullopt;
    if (const auto* s = it->second.as<std::string>()) return *s;
    return std::nullopt;
}

AppIndex::InstalledMatch AppIndex::installedMatch(const std::string& name) {
    const auto snapshot = installedSnapshot();
    const auto bundles = desktopBundles();
    // Both helper check and id lookup use the same bundles, and so the same desktop. The reference
    // captured is good because the functions are called only within this call.
    return installedMatch(
        name, snapshot.entries, running(), [&](const AppEntry& e) { return bundleIDOf(e, bundles); },
        [](const AppEntry& e, const std::optional<std::string>& b) {
            return ProcessLiveness::liveInstance(b, e.path).has_value();
        },
        helperCheck(snapshot.known, bundles));
}

std::optional<std::string> AppIndex::runningName(const std::string& installedName) {
    const auto all = installed();
    for (const auto& e : all) {
        if (T::lowercased(e.name) != T::lowercased(installedName)) continue;
        // Only the first installed app of this name is looked at. The name returned is the one the
        // running app shows, which may differ from that of its file.
        const auto bundleID = e.path ? bundleIDOf(e, desktopBundles()) : std::nullopt;
        if (auto instance = runningInstance(e, bundleID, running(), all)) return instance->name;
        return std::nullopt;
    }
    return std::nullopt;
}

bool AppIndex::isProtected(const std::string& name, const std::optional<std::string>& bundleID,
                           std::optional<std::int32_t> pid) {
    // Any one sign is enough. Pids below 2 include 0 and negative numbers; the id must match in
    // case, while the name is lowered first.
    return (pid && *pid < 2) || (bundleID && systemBundleIDs().count(*bundleID)) ||
           systemNames().count(T::lowercased(name));
}

}  // namespace ToviAct
