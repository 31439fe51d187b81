/*
 * Keeps a picture of the apps running on an X desktop and opens, activates, hides and quits them
 * through the window manager. look() joins the window list, the active window, the accessibility
 * bus and the processes already known into records, compares them with the last look and queues
 * notices of what changed. A thread in State::run() sleeps until the display, a process, a
 * deadline or the wake descriptor stirs, then looks again, settles opens that wait for a window
 * and tells the notices. Callers look on their own threads, so known, pending, notices and
 * observers are reached under State::lock. Commands on a pid first check that it is still the
 * process a caller last saw.
 */
#include "ToviPlatform/Linux/XWorkspace.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "ToviPlatform/Data/FileURLs.h"
#include "ToviPlatform/Linux/AtspiBus.h"
#include "ToviPlatform/Linux/AtspiReplies.h"
#include "ToviPlatform/Linux/GioLaunch.h"
#include "ToviPlatform/Linux/XActiveWait.h"
#include "ToviPlatform/Linux/MimeApps.h"
#include "ToviPlatform/Linux/XConnection.h"
#include "ToviPlatform/System/Log.h"
#include "ToviPlatform/Text/AssistantName.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviPlatform::Linux {

namespace {

using Clock = std::chrono::steady_clock;

const Logger& logger() {
    // Built at the first use, which the language makes once even when two threads arrive together.
    static const Logger log("Tovi", "workspace");
    return log;
}

// A call to the accessibility bus is answered within this, or left out.
constexpr int accessibilityTimeoutMs = 250;
// The apps kept as running once seen, at most (their processes watched for their ends).
constexpr std::size_t keptApps = 512;

std::string lower(std::string_view s) { return Text::asciiLowercased(s); }

// "/usr/bin/xterm" gives "xterm". A path that ends in a slash gives an empty name, which is why
// nameOf() strips trailing slashes first.
std::string baseName(std::string_view path) {
    const auto slash = path.find_last_of('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// "org.xfce.mousepad" gives "mousepad"; an id without a dot is returned whole.
std::string lastPart(std::string_view id) {
    const auto dot = id.find_last_of('.');
    return std::string(dot == std::string_view::npos ? id : id.substr(dot + 1));
}

// The server has taken every request sent on `c` before this returns.
void roundTrip(xcb_connection_t* c) { std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }

// The path of a file URL; none for another address.
std::optional<std::string> localPath(const std::string& url) {
    // The scheme is compared without regard to case, so "FILE:" counts too. An address shorter
    // than five characters simply fails the comparison.
    if (lower(url.substr(0, 5)) != "file:") return std::nullopt;
    return FileURLs::path(url);
}

// The file name an address ends in, for the sentences.
std::string nameOf(const std::string& url) {
    // An address that is no file URL is cut as it stands, at its last slash. The path "/a/docs/"
    // gives "docs".
    std::string path = localPath(url).value_or(url);
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return baseName(path);
}

std::string extensionOf(const std::string& name) {
    const auto dot = name.find_last_of('.');
    // A dot in front marks a hidden file, not an extension: ".profile" gives none, while
    // "a.tar.gz" gives "gz".
    return dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot + 1);
}

}  // namespace

// Finds the desktop entry a window or process belongs to, by five signs from the surest to the
// weakest: the app id, the entry's StartupWMClass, its id, the last part of its id, and its
// program. Null when none fits.
const DesktopEntry* entryFor(const WindowOwner& owner, const std::vector<DesktopEntry>& entries) {
    const std::string instance = lower(owner.instance), className = lower(owner.className);
    // The test for an empty word matters: an entry without StartupWMClass would otherwise match a
    // window without a class.
    const auto isClass = [&](const std::string& word) {
        return !word.empty() && (word == instance || word == className);
    };
    const std::string exe = baseName(owner.executable);
    const std::array<std::function<bool(const DesktopEntry&)>, 5> signs = {
        [&](const DesktopEntry& e) { return !owner.appId.empty() && e.id == owner.appId; },
        [&](const DesktopEntry& e) { return isClass(lower(e.startupWMClass)); },
        [&](const DesktopEntry& e) { return isClass(lower(e.id)); },
        [&](const DesktopEntry& e) { return isClass(lower(lastPart(e.id))); },
        [&](const DesktopEntry& e) {
            // A program called long-program-name is matched by the process name long-program-na,
            // even when the executable's path could not be read.
            const std::string program = baseName(e.program());
            // comm holds the first 15 bytes of the name alone.
            return !program.empty() && (program == exe || program.substr(0, 15) == owner.processName);
        },
    };
    // The signs are the outer loop, so a sure match late in the list beats a weak match early in
    // it. Swapping the loops would let the order of the entries decide.
    for (const auto& sign : signs)
        for (const auto& e : entries)
            if (sign(e)) return &e;
    return nullptr;
}

// Gives a desktop entry the keys of a Mac bundle's Info dictionary. The name, id and type are
// written in every case; the rest are left out when the entry has nothing for them.
PlistDict bundleInfoOf(const DesktopEntry& e) {
    PlistDict info;
    info.emplace("CFBundleName", e.name);
    info.emplace("CFBundleIdentifier", e.id);
    info.emplace("CFBundlePackageType", std::string("APPL"));
    if (!e.program().empty()) info.emplace("CFBundleExecutable", baseName(e.program()));
    if (!e.genericName.empty()) info.emplace("GenericName", e.genericName);
    const auto array = [](const std::vector<std::string>& words) {
        PlistArray out;
        for (const auto& w : words) out.emplace_back(w);
        return out;
    };
    if (!e.keywords.empty()) info.emplace("Keywords", array(e.keywords));
    if (!e.categories.empty()) info.emplace("Categories", array(e.categories));
    return info;
}

// ---------------------------------------------------------------- the state

struct XWorkspace::State : std::enable_shared_from_this<State> {
    // One app seen running: its record at the last look and a hold on its process.
    struct Known {
        RunningApplication record;
        // The start time, which with the pid tells one process from a later one that was given the
        // same number.
        std::uint64_t startTicks = 0;
        // When set, the thread polls its descriptor and so hears the end at once. When empty, the
        // end is found by whichever look comes next.
        std::optional<ProcessHandle> handle;
        std::optional<std::string> launchedEntry;  // the entry the workspace started it from
        bool announced = false;                    // its launch was told
    };
    // An open waiting for the app's window.
    struct Pending {
        std::optional<pid_t32> pid;       // the process started (none: D-Bus activated)
        std::optional<pid_t32> existing;  // an app already running, only to come forward
        std::string entryId;
        // A window in this set cannot be the answer to a launch, except where the started process
        // handed over to a running instance.
        std::set<std::uint32_t> before;  // the windows there when it began
        bool activates = true;
        // Keeps settle() from sending the request again at each look while the window manager has
        // yet to act.
        bool asked = false;  // the new window was asked to come forward
        Clock::time_point deadline;
        OpenCompletion done;
    };
    // What one call of look() found. The records in apps are copies, so a Look stays valid after
    // the lock is given up.
    struct Look {
        std::vector<RunningApplication> apps;  // by launch date
        std::vector<ClientFacts> clients;
        std::optional<pid_t32> frontPid;
        std::uint32_t frontWindow = 0;
    };

    Choices choices;
    std::shared_ptr<DesktopApps> apps;
    std::unique_ptr<XConnection> x;  // requests and commands
    // Guards x, which callers and the thread both use. It is not held together with lock anywhere
    // here, so the two have no order to keep.
    std::mutex xLock;
    std::shared_ptr<XWindows> windows;
    std::shared_ptr<Atspi::Bus> bus;
    std::map<std::string, pid_t32> busPids;  // unique names seen, with their pids
    std::uint64_t busLink = 0;
    xcb_atom_t activeAtom = XCB_ATOM_NONE, closeAtom = XCB_ATOM_NONE, changeStateAtom = XCB_ATOM_NONE;

    std::mutex lock;  // what follows
    // Holds apps from look to look, so one that has no window for a while is still listed as long
    // as its process lives.
    std::map<pid_t32, Known> known;
    // The process each pid was when a caller last looked: commands act on that one alone.
    std::map<pid_t32, std::uint64_t> callerSaw;
    std::map<ObserverToken, std::pair<std::string, std::function<void(const RunningApplication&)>>> observers;
    ObserverToken nextToken = 1;
    std::vector<Pending> pending;
    // Set by the destructor, or by the thread itself when it ends; from then on a new open is
    // answered at once instead of being queued.
    bool stopping = false;
    // The notices of what the looks found changed, told in order on the thread.
    std::vector<std::pair<std::string_view, RunningApplication>> notices;
    // Turned on at the end of the first look. Without it the apps already there at the start would
    // be told as launched.
    bool announcing = false;  // after the first look: what comes now is a launch
    std::optional<pid_t32> noticedFront;

    // The thread hearing the display and the processes.
    std::unique_ptr<XConnection> events;
    int wake = -1;
    std::thread thread;
    std::optional<DesktopApps::Token> appsWatch;
    std::set<std::uint32_t> heard;  // the client windows whose changes it hears

    // A facts function given in the choices takes the place of reading the real process,
    // everywhere but in currentApplication().
    [[nodiscard]] std::optional<ProcessFacts> factsOf(pid_t32 pid) const {
        return choices.facts ? choices.facts(pid) : processFacts(pid);
    }
    [[nodiscard]] std::set<pid_t32> accessibilityPids();
    // A look at the display; a caller's look is what its commands hold the pids to.
    [[nodiscard]] Look look(bool byCaller = false);
    [[nodiscard]] RunningApplication recordOf(pid_t32 pid, const ProcessFacts& facts,
                                              const std::vector<const ClientFacts*>& own, std::uint32_t frontWindow,
                                              const std::vector<DesktopEntry>& entries,
                                              const std::optional<std::string>& launchedEntry) const;
    // The clients of `pid`, front to back; none when the process is not the one the last look saw.
    [[nodiscard]] std::optional<std::vector<ClientFacts>> windowsOfKnown(pid_t32 pid);
    void send(xcb_window_t window, xcb_atom_t type, std::array<std::uint32_t, 5> data);
    void bringForward(const std::vector<ClientFacts>& windows, bool all);
    void openWith(const DesktopEntry& entry, const std::vector<std::string>& urls, const OpenConfiguration& c,
                  OpenCompletion completion);
    [[nodiscard]] std::optional<DesktopEntry> handlerFor(const std::string& url, std::string* type) const;
    // Hears the root's changes and takes the first look, before the thread starts.
    void startHearing();
    // Hears each client's own changes; one just heard asks for one more look.
    void hearClients(const std::vector<ClientFacts>& clients, bool& changed);
    void run();
    // Tells the notices the looks found, in order, on the thread.
    void tellNotices();
    void settle(const Look& now, std::vector<std::pair<OpenCompletion, OpenOutcome>>& answers);
    void tell(std::string_view notification, const RunningApplication& app);
    void wakeUp() const {
        // An eventfd adds up what is written, so several wake-ups before the thread gets to read
        // merge into one.
        const std::uint64_t one = 1;
        if (wake >= 0) (void)::write(wake, &one, sizeof one);
    }
};

// Asks the accessibility registry for its apps, which come as bus names, and turns the names into
// pids. That finds apps without any window. Names already resolved are served from busPids, so a
// steady desktop costs one call per look.
std::set<pid_t32> XWorkspace::State::accessibilityPids() {
    std::set<pid_t32> out;
    if (!bus) return out;
    const auto link = bus->link();
    if (!link) return out;
    // Unique names mean something on one bus connection alone. After a new link the same name may
    // belong to another process, so the cache is emptied.
    if (link->number != busLink) {
        busPids.clear();
        busLink = link->number;
    }
    auto reply = bus->call(*link,
                           {"org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root", "org.a11y.atspi.Accessible",
                            "GetChildren", nullptr, "(a(so))"},
                           accessibilityTimeoutMs);
    std::vector<std::string> unknown;
    for (const auto& app : Atspi::readObjects(reply.value.get())) {
        if (auto it = busPids.find(app.bus); it != busPids.end())
            out.insert(it->second);
        else
            unknown.push_back(app.bus);
    }
    // The names not yet known are asked for together, and the replies are matched to them by
    // position.
    std::vector<Atspi::Request> asks;
    for (const auto& name : unknown)
        asks.push_back({"org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                        "GetConnectionUnixProcessID", g_variant_new("(s)", name.c_str()), "(u)"});
    auto replies = bus->callAll(*link, std::move(asks), accessibilityTimeoutMs);
    // A name whose pid could not be had is not cached and is asked for again at the next look.
    // Pids of 0 and 1 are not taken as apps.
    for (std::size_t i = 0; i < unknown.size() && i < replies.size(); ++i)
        if (const auto pid = Atspi::readUint(replies[i].value.get()); pid && *pid > 1) {
            busPids[unknown[i]] = static_cast<pid_t32>(*pid);
            out.insert(static_cast<pid_t32>(*pid));
        }
    return out;
}

// Builds one app's record from its process, its windows front to back and the best desktop entry.
// The entry the workspace launched it from comes first, then the entry of the frontmost window
// that matches one, and for a process without windows the entry of its program.
RunningApplication XWorkspace::State::recordOf(pid_t32 pid, const ProcessFacts& facts,
                                               const std::vector<const ClientFacts*>& own, std::uint32_t frontWindow,
                                               const std::vector<DesktopEntry>& entries,
                                               const std::optional<std::string>& launchedEntry) const {
    const DesktopEntry* entry = nullptr;
    if (launchedEntry)
        for (const auto& e : entries)
            if (e.id == *launchedEntry) entry = &e;
    const ClientFacts* first = own.empty() ? nullptr : own.front();
    for (const auto* c : own)
        if (!entry)
            entry = entryFor({.appId = c->appId,
                              .instance = c->instance,
                              .className = c->owner,
                              .executable = facts.executable,
                              .processName = facts.name},
                             entries);
    if (!entry && own.empty()) entry = entryFor({.executable = facts.executable, .processName = facts.name}, entries);
    RunningApplication r;
    r.pid = pid;
    if (entry) {
        r.localizedName = entry->name;
        r.bundleIdentifier = entry->id;
        r.bundlePath = entry->path;
        r.categories = entry->categories;
    } else if (first && (!first->instance.empty() || !first->owner.empty())) {
        // Without an entry the class makes the better name and the instance the better identifier,
        // each standing in for the other. A window with class "XTerm" and instance "xterm" is
        // named XTerm and identified as xterm.
        r.localizedName = first->owner.empty() ? first->instance : first->owner;
        r.bundleIdentifier = first->instance.empty() ? first->owner : first->instance;
    } else if (!facts.name.empty()) {
        r.localizedName = facts.name;
    }
    if (!facts.executable.empty()) r.executablePath = facts.executable;
    // allHidden starts true and so means nothing until an ordinary window has been met, which is
    // why r.hidden asks for anyNormal as well.
    bool anyNormal = false, allHidden = true;
    for (const auto* c : own) {
        if (!c->normal) continue;
        anyNormal = true;
        allHidden = allHidden && c->hidden;
        if (c->window == frontWindow) r.active = true;
    }
    // Panels and menus are passed over above, but one of them in front still makes its app the
    // active one.
    for (const auto* c : own)
        if (c->window == frontWindow) r.active = true;
    // An app launched here counts as regular while it has no window yet. Once it has windows, they
    // decide: without an ordinary one it becomes an accessory.
    r.activationPolicy =
        anyNormal || (own.empty() && launchedEntry) ? ActivationPolicy::regular : ActivationPolicy::accessory;
    r.hidden = anyNormal && allHidden;
    // False only for an app launched here that has shown no window; finding one, of whatever kind,
    // ends the launch.
    r.finishedLaunching = !(own.empty() && launchedEntry);
    r.launchDate = Date{facts.startedAt()};
    return r;
}

// Takes one look in two halves. The first gathers from the display, the bus and the process table
// without holding lock, as those may be slow; the second takes lock, compares with known and
// queues the notices. It tells no observer itself, which is left to tellNotices() on the thread.
XWorkspace::State::Look XWorkspace::State::look(bool byCaller) {
    Look now;
    if (auto clients = windows->clients()) now.clients = std::move(*clients);
    {
        // A scope of its own, so that xLock is free again before the bus is asked and lock is
        // taken.
        std::lock_guard<std::mutex> guard(xLock);
        const auto active = x->cardinals(x->root(), activeAtom, XCB_ATOM_WINDOW);
        if (!active.empty()) now.frontWindow = active.front();
    }
    const auto entries = apps->entries();
    // The pointers lead into now.clients, which must not grow or shrink until the records have
    // been made.
    std::map<pid_t32, std::vector<const ClientFacts*>> byPid;
    for (const auto& c : now.clients)
        if (c.pid && *c.pid > 0) {
            byPid[*c.pid].push_back(&c);
            // Set only if the active window is a managed client that names its pid. Otherwise
            // there is a front window but no front app.
            if (c.window == now.frontWindow) now.frontPid = *c.pid;
        }
    const auto onBus = choices.accessibilityApps ? accessibilityPids() : std::set<pid_t32>{};
    std::set<pid_t32> pids;
    for (const auto& [pid, own] : byPid) pids.insert(pid);
    pids.insert(onBus.begin(), onBus.end());
    std::map<pid_t32, std::optional<std::string>> launched;
    {
        // The pids and launched entries are copied out so that the reading of process facts below
        // runs without the lock.
        std::lock_guard<std::mutex> guard(lock);
        for (const auto& [pid, k] : known) {
            pids.insert(pid);
            launched[pid] = k.launchedEntry;
        }
    }
    std::map<pid_t32, std::pair<RunningApplication, std::uint64_t>> seen;
    for (const pid_t32 pid : pids) {
        const auto facts = factsOf(pid);
        // No facts means the process is gone or cannot be read; it is left out of seen, and the
        // pass over known then treats it as ended.
        if (!facts) continue;
        static const std::vector<const ClientFacts*> none;
        const auto it = byPid.find(pid);
        seen.emplace(pid, std::make_pair(recordOf(pid, *facts, it == byPid.end() ? none : it->second, now.frontWindow,
                                                  entries, launched[pid]),
                                         facts->startTicks));
    }
    std::lock_guard<std::mutex> guard(lock);
    // The length before this look, compared at the end to learn whether it added any notice.
    const std::size_t noticed = notices.size();
    // The ended apps are removed before new ones are added. If pid 400 was known with start time
    // 100 and is now seen with 900, the old app is told as terminated here, and the loop below
    // enters the new one and tells its launch.
    for (auto it = known.begin(); it != known.end();) {
        const auto current = seen.find(it->first);
        // Gone, or its pid taken by another process since.
        if (current == seen.end() || current->second.second != it->second.startTicks ||
            (it->second.handle && it->second.handle->ended())) {
            // An app whose launch was never told ends without a notice, so observers never hear of
            // an end without a beginning, save for apps running from the start.
            if (it->second.announced) {
                RunningApplication gone = it->second.record;
                gone.terminated = true;
                gone.active = false;
                notices.emplace_back(WorkspaceNotification::didTerminateApplication, std::move(gone));
            }
            it = known.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& [pid, entry] : seen) {
        auto& [record, ticks] = entry;
        auto k = known.find(pid);
        if (k == known.end()) {
            // When the table is full a new app is not entered, and so is missing from the list
            // returned too. It comes in at a later look, once another has ended.
            if (known.size() >= keptApps) continue;
            k = known.emplace(pid, Known{.record = record, .startTicks = ticks}).first;
            k->second.handle = ProcessHandle::open(pid);
        }
        Known& app = k->second;
        // True both for an app entered just above and for one that openWith() entered at launch,
        // so each is told once, by the look that first has a full record of it.
        if (!app.announced) {
            app.announced = true;
            if (announcing) notices.emplace_back(WorkspaceNotification::didLaunchApplication, record);
        } else if (app.record.hidden != record.hidden) {
            notices.emplace_back(
                record.hidden ? WorkspaceNotification::didHideApplication : WorkspaceNotification::didUnhideApplication,
                record);
        }
        app.record = record;
        now.apps.push_back(record);
        // Looks taken by the thread do not touch callerSaw. If they did, a pid reused between two
        // calls would be accepted as the app the caller had seen.
        if (byCaller) callerSaw[pid] = ticks;
    }
    if (now.frontPid != noticedFront) {
        // Kept up to date even when no notice goes out, so the first look's front app is not told
        // later as newly activated.
        noticedFront = now.frontPid;
        // The pid 0 stands for no front app and is never in seen, so losing the front app brings
        // no notice.
        if (const auto front = seen.find(now.frontPid.value_or(0)); front != seen.end() && announcing)
            notices.emplace_back(WorkspaceNotification::didActivateApplication, front->second.first);
    }
    announcing = true;
    // What a caller's look found changed is told by the thread at once.
    if (notices.size() > noticed && byCaller) wakeUp();
    // Pids that have ended are forgotten, so a process that later gets the number must be seen
    // anew before a command acts on it.
    if (byCaller) std::erase_if(callerSaw, [&](const auto& saw) { return !seen.count(saw.first); });
    // Apps that started at the same moment are ordered by pid, which keeps the list the same from
    // look to look.
    std::stable_sort(now.apps.begin(), now.apps.end(), [](const RunningApplication& a, const RunningApplication& b) {
        return a.launchDate < b.launchDate || (a.launchDate == b.launchDate && a.pid < b.pid);
    });
    return now;
}

// The gate the commands on a pid pass through. No value means the process is not the one the
// caller saw, or is gone; an empty list means it is the right process but has no window. Callers
// keep the two apart: forceTerminate() accepts an empty list, activate() does not.
std::optional<std::vector<ClientFacts>> XWorkspace::State::windowsOfKnown(pid_t32 pid) {
    // Pid 1 is the system's init process, and 0 and negative numbers name no single process.
    if (pid <= 1) return std::nullopt;
    std::optional<std::uint64_t> seenTicks;
    {
        std::lock_guard<std::mutex> guard(lock);
        if (auto it = callerSaw.find(pid); it != callerSaw.end()) seenTicks = it->second;
    }
    // A caller may name a pid without having looked first. A look is taken for it now, and what
    // that finds is what the pid is held to.
    if (!seenTicks) {
        (void)look(true);
        std::lock_guard<std::mutex> guard(lock);
        if (auto it = callerSaw.find(pid); it != callerSaw.end()) seenTicks = it->second;
    }
    const auto facts = factsOf(pid);
    if (!seenTicks || !facts) return std::nullopt;
    // The number is the same but the start time differs, so the app has ended and its pid has
    // passed to another process.
    if (facts->startTicks != *seenTicks) {
        logger().notice("pid " + std::to_string(pid) + " is another process than the app seen with it; left alone");
        return std::nullopt;
    }
    // The windows are read afresh and not taken from the look, as they may have opened or closed
    // since.
    std::vector<ClientFacts> out;
    if (auto clients = windows->clients())
        for (auto& c : *clients)
            if (c.pid && *c.pid == pid) out.push_back(std::move(c));
    return out;
}

// Sends a client message about a window to the root, with the two substructure masks the window
// manager listens by. That is how EWMH and ICCCM have such requests made; sent to the window
// itself, it would reach the app instead.
void XWorkspace::State::send(xcb_window_t window, xcb_atom_t type, std::array<std::uint32_t, 5> data) {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    // Format 32 makes the data five 32-bit words, which is the size of the array passed in.
    message.format = 32;
    message.window = window;
    message.type = type;
    for (std::size_t i = 0; i < data.size(); ++i) message.data.data32[i] = data[i];
    std::lock_guard<std::mutex> guard(xLock);
    xcb_send_event(x->get(), 0, x->root(), XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&message));
    // xcb holds requests back in a buffer. No reply is awaited here to push this one out, so it is
    // flushed by hand.
    xcb_flush(x->get());
}

// Raises an app's windows and waits, up to activationBound, for the chosen one to be in front. It
// blocks the calling thread for that time. With all set, the other ordinary windows are raised as
// well.
void XWorkspace::State::bringForward(const std::vector<ClientFacts>& windows, bool all) {
    if (windows.empty()) return;
    // The front ordinary window that shows, else the front ordinary one, else the front one.
    const ClientFacts* target = &windows.front();
    for (const auto& w : windows)
        if (w.normal) {
            target = &w;
            break;
        }
    // Runs second on purpose, so that a visible ordinary window overrides a minimised one picked
    // by the loop before.
    for (const auto& w : windows)
        if (w.normal && !w.hidden) {
            target = &w;
            break;
        }
    // Heard from before the first request, so the window manager's answer is never missed.
    const auto wait = XActiveWait::open(choices.display);
    // Each window raised lands on top of the last, so they go back to front with the target at the
    // end. For A, B, C front to back and target A the order is C, B, A, which keeps the stacking
    // as it was.
    std::vector<const ClientFacts*> order;
    if (all)
        for (auto it = windows.rbegin(); it != windows.rend(); ++it)
            if (&*it != target && it->normal) order.push_back(&*it);
    order.push_back(target);
    for (const auto* w : order) {
        if (w->hidden) {
            // Mapped again, the window manager shows a minimised window once more.
            std::lock_guard<std::mutex> guard(xLock);
            xcb_map_window(x->get(), w->window);
            xcb_flush(x->get());
        }
        // From a pager (2): the person's own choice, which no focus rule holds back.
        send(w->window, activeAtom, {2, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0});
    }
    // Answered once it is in front, as the activation's caller reads it next.
    if (wait && !wait->until(target->window, activationBound))
        logger().notice("the window manager did not bring the app's window forward in time");
}

// Works out the type of an address, then asks the default applications lists and the installed
// entries who opens it. typeOut is filled as soon as the type is known, so a caller gets the type
// even when no app is found.
std::optional<DesktopEntry> XWorkspace::State::handlerFor(const std::string& url, std::string* typeOut) const {
    std::string type;
    if (lower(url.substr(0, 5)) == "file:") {
        const auto path = localPath(url);
        // A URL that gives no path and a file whose type cannot be told both end the search here,
        // with typeOut untouched.
        const auto found = path ? fileType(*path) : std::nullopt;
        if (!found) return std::nullopt;
        type = *found;
    } else {
        const auto colon = url.find(':');
        // Without a colon, or with nothing before it, there is no scheme to look up.
        if (colon == std::string::npos || colon == 0) return std::nullopt;
        // An address that starts with "mailto:" is looked up as the type x-scheme-handler/mailto.
        type = "x-scheme-handler/" + lower(url.substr(0, colon));
    }
    if (typeOut) *typeOut = type;
    // The lists stay in the order of their paths. One that cannot be read is passed over in
    // silence, since many of the places usually hold no file; one that is malformed is logged and
    // left out.
    std::vector<MimeAppsList> lists;
    for (const auto& path : mimeAppsListPaths(apps->desktops())) {
        const auto bytes = Files::read(path);
        if (!bytes.ok()) continue;
        std::string why;
        if (auto list = readMimeAppsList(bytes.data, &why))
            lists.push_back(std::move(*list));
        else
            logger().notice("a default applications list is left out, " + path.string() + ": " + why);
    }
    const auto entries = apps->entries();
    std::vector<TypeHandler> installed;
    // The types that some entry or list mentions. Only these are offered as ancestors, as a kind
    // that nobody names could not lead to an app.
    std::set<std::string> known;
    for (const auto& e : entries) {
        installed.push_back({e.id, e.mimeTypes});
        known.insert(e.mimeTypes.begin(), e.mimeTypes.end());
    }
    for (const auto& list : lists)
        for (const auto* group : {&list.defaults, &list.added})
            for (const auto& [t, ids] : *group) known.insert(t);
    // Gives the type itself, followed by the wider kinds it belongs to. The sort starts after the
    // first element, so the exact type stays in front.
    const auto ancestry = [&](const std::string& t) {
        std::vector<std::string> out{t};
        for (const auto& k : known)
            if (k != t && typeIsA(t, k)) out.push_back(k);
        // The nearer kind first: one that is itself a kind of another comes before it.
        std::stable_sort(out.begin() + 1, out.end(),
                         [](const std::string& a, const std::string& b) { return a != b && typeIsA(a, b); });
        return out;
    };
    // Qualified because the member function of the same name hides the free one.
    const auto id = Linux::handlerFor(type, lists, installed, ancestry);
    if (!id) return std::nullopt;
    // A list may name an app that is not among the entries; such an id leads to no handler.
    for (const auto& e : entries)
        if (e.id == *id) return e;
    return std::nullopt;
}

// Brings a running app forward or starts the entry, then leaves a Pending for the thread, which
// calls the completion once a window has shown or the time is up. A launch that fails is answered
// right here, on the caller's thread.
void XWorkspace::State::openWith(const DesktopEntry& entry, const std::vector<std::string>& urls,
                                 const OpenConfiguration& configuration, OpenCompletion completion) {
    // Taken before anything is started, because the windows in it are the ones a new window is
    // told apart from.
    const auto before = look();
    // A running app of the entry with a window, asked only to come forward.
    std::optional<pid_t32> running;
    // The loop does not stop at a match. As the apps are in order of launch, the one started last
    // with an ordinary window is used.
    for (const auto& app : before.apps)
        if (app.bundleIdentifier == entry.id && !app.terminated)
            for (const auto& c : before.clients)
                if (c.pid == app.pid && c.normal) running = app.pid;
    // The bound is given in seconds and may be a fraction: 1.5 becomes a deadline 1500 ms from
    // now.
    Pending p{.entryId = entry.id,
              .activates = configuration.activates,
              .deadline = Clock::now() + std::chrono::milliseconds(static_cast<long>(choices.launchSeconds * 1000)),
              .done = std::move(completion)};
    for (const auto& c : before.clients) p.before.insert(c.window);
    // With addresses to open, the entry is started even when the app runs already, since that is
    // how the addresses reach it.
    if (running && urls.empty()) {
        p.existing = running;
        if (auto windows = windowsOfKnown(*running); windows && configuration.activates) bringForward(*windows, false);
    } else {
        const auto started = launchEntry(entry.path, urls, choices.display);
        if (started.error) {
            p.done({.pid = std::nullopt,
                    .error = "The application “" + entry.name + "” could not be launched: " + *started.error + "."});
            return;
        }
        p.pid = started.pid;
        // An app activated over D-Bus has no pid here and is recognised later by its entry's id
        // alone.
        if (started.pid) {
            std::lock_guard<std::mutex> guard(lock);
            if (!known.count(*started.pid))
                if (const auto facts = factsOf(*started.pid)) {
                    // The record holds just the pid for now. announced stays false, so the next
                    // look fills in the rest and tells the launch, and launchedEntry ties the
                    // process to its entry before it has a window.
                    Known k{.record = {}, .startTicks = facts->startTicks, .launchedEntry = entry.id};
                    k.record.pid = *started.pid;
                    k.handle = ProcessHandle::open(*started.pid);
                    known.emplace(*started.pid, std::move(k));
                }
        }
    }
    {
        std::lock_guard<std::mutex> guard(lock);
        // The thread empties pending for the last time as it ends. An open queued after that would
        // never be answered, so it is answered here with the pid it has.
        if (stopping) {
            p.done({.pid = p.pid, .error = std::nullopt});
            return;
        }
        pending.push_back(std::move(p));
    }
    // The thread may be asleep without a timeout; it has to wake to count this open's deadline in.
    wakeUp();
}

// Goes through the waiting opens and moves the finished ones into answers for the caller to call
// once the lock is free. An open is finished when its window shows and, if it activates, its app
// is in front, or when its deadline has passed.
void XWorkspace::State::settle(const Look& now, std::vector<std::pair<OpenCompletion, OpenOutcome>>& answers) {
    const auto at = Clock::now();
    // Gathered under lock and sent after it, because send() takes xLock and writes to the server.
    std::vector<std::tuple<std::uint32_t, pid_t32>> forward;
    {
        std::lock_guard<std::mutex> guard(lock);
        for (auto it = pending.begin(); it != pending.end();) {
            Pending& p = *it;
            std::optional<pid_t32> shown;
            std::uint32_t window = 0;
            // The app was running and was asked to come forward by openWith(), so window stays 0
            // and no second request goes out below.
            if (p.existing) {
                shown = p.existing;
            } else {
                for (const auto& c : now.clients) {
                    // A window counts when it names a pid, was not there when the open began and
                    // is an ordinary one; a splash screen does not end the wait.
                    if (!c.pid || p.before.count(c.window) || !c.normal) continue;
                    const auto app = std::find_if(now.apps.begin(), now.apps.end(),
                                                  [&](const RunningApplication& a) { return a.pid == *c.pid; });
                    // A launcher may start the real program as another process. A new window from
                    // any process of the same entry is therefore accepted too.
                    const bool ofEntry = app != now.apps.end() && app->bundleIdentifier == p.entryId;
                    if ((p.pid && *c.pid == *p.pid) || ofEntry) {
                        shown = *c.pid;
                        window = c.window;
                        break;
                    }
                }
                // A process that handed what it was given to the app's running
                // instance and ended: that instance shows it, in a window it has.
                if (!shown && p.pid && !known.count(*p.pid))
                    for (const auto& c : now.clients) {
                        // The windows from before are not excluded in this pass, since the running
                        // instance may show a new document in a window it already had.
                        if (!c.pid || !c.normal) continue;
                        const auto app = std::find_if(now.apps.begin(), now.apps.end(),
                                                      [&](const RunningApplication& a) { return a.pid == *c.pid; });
                        if (app != now.apps.end() && app->bundleIdentifier == p.entryId) {
                            shown = *c.pid;
                            window = c.window;
                            break;
                        }
                    }
            }
            const bool late = at >= p.deadline;
            // The window is there but its app is not yet in front. The open waits on, after asking
            // once, until a later look finds the app in front or the deadline passes.
            if (shown && p.activates && now.frontPid != shown && !late) {
                if (!p.asked && window) {
                    forward.emplace_back(window, *shown);
                    p.asked = true;
                }
                ++it;
                continue;
            }
            if (shown || late) {
                // Lateness is no error. If pid 500 was started and no window came in time, the
                // outcome carries pid 500 and no error text.
                answers.emplace_back(std::move(p.done),
                                     OpenOutcome{.pid = shown ? shown : p.pid, .error = std::nullopt});
                it = pending.erase(it);
                continue;
            }
            ++it;
        }
    }
    for (const auto& [window, pid] : forward) send(window, activeAtom, {2, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0});
}

// The callbacks are copied under the lock and called without it, so an observer may add or remove
// observers, or ask the workspace for its apps, from inside its callback.
void XWorkspace::State::tell(std::string_view notification, const RunningApplication& app) {
    std::vector<std::function<void(const RunningApplication&)>> callbacks;
    {
        std::lock_guard<std::mutex> guard(lock);
        for (const auto& [token, o] : observers)
            if (o.first == notification) callbacks.push_back(o.second);
    }
    for (const auto& callback : callbacks) callback(app);
}

// Asks for property changes on windows not heard before. A window that closed in the meantime
// makes the request fail; the error arrives among the events, where run() frees it like any other
// event it has no use for.
void XWorkspace::State::hearClients(const std::vector<ClientFacts>& clients, bool& changed) {
    xcb_connection_t* c = events->get();
    const std::uint32_t clientMask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    std::set<std::uint32_t> listed;
    bool added = false;
    for (const auto& client : clients) {
        listed.insert(client.window);
        if (!heard.count(client.window)) {
            xcb_change_window_attributes(c, client.window, XCB_CW_EVENT_MASK, &clientMask);
            added = true;
        }
    }
    // Takes over this look's windows and so forgets the closed ones. If the server reuses an id
    // later, the new window is asked for again.
    heard = std::move(listed);
    // Nothing new was asked, so there is no gap to close and no need for another look. Without
    // this return each look would call for the next one without end.
    if (!added) return;
    // A change between the look and being heard is seen by one more look.
    roundTrip(c);
    changed = true;
}

void XWorkspace::State::startHearing() {
    xcb_connection_t* c = events->get();
    // The client list, the active window and the current desktop are all properties of the root,
    // so this one mask hears them change.
    const std::uint32_t rootMask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(c, events->root(), XCB_CW_EVENT_MASK, &rootMask);
    // The server must be reporting changes before the first look reads the state, or a change
    // between the two would go unnoticed.
    roundTrip(c);
    // What runs as the workspace opens is no launch; what comes after it is.
    const Look now = look();
    // The answer is not used, as run() starts with changed set and looks again in any case.
    bool changed = false;
    hearClients(now.clients, changed);
}

// Takes the whole queue in one swap, so notices that a caller's look adds meanwhile wait for the
// next round and the order is kept.
void XWorkspace::State::tellNotices() {
    std::vector<std::pair<std::string_view, RunningApplication>> now;
    {
        std::lock_guard<std::mutex> guard(lock);
        now.swap(notices);
    }
    for (const auto& [notification, app] : now) tell(notification, app);
}

// The thread's loop: wait, drain what woke it, look, hear new windows, settle the opens, tell the
// notices. It ends when stopping is set or the display connection fails, and then answers the
// opens that are left.
void XWorkspace::State::run() {
    xcb_connection_t* c = events->get();
    bool changed = true;
    for (;;) {
        // The first two places are fixed, the display and the wake descriptor, and are read by
        // index below; the processes follow from index 2 on. The list is built anew each round
        // because known changes.
        std::vector<pollfd> waits{{.fd = xcb_get_file_descriptor(c), .events = POLLIN, .revents = 0},
                                  {.fd = wake, .events = POLLIN, .revents = 0}};
        // With no open waiting there is no deadline, and -1 lets poll sleep until something
        // happens.
        int timeout = -1;
        {
            std::lock_guard<std::mutex> guard(lock);
            if (stopping) break;
            for (const auto& [pid, k] : known)
                if (k.handle) waits.push_back({.fd = k.handle->fd(), .events = POLLIN, .revents = 0});
            for (const auto& p : pending) {
                // The cast drops the fraction, so 0.4 ms left would become 0 and the loop would
                // spin until the deadline. Adding 1 makes poll wake just after the deadline
                // instead of just before it.
                const auto left =
                    std::chrono::duration_cast<std::chrono::milliseconds>(p.deadline - Clock::now()).count() + 1;
                // The nearest deadline decides. One that has passed already gives 0 and not a
                // negative number, which poll would take as no limit.
                timeout = timeout < 0 ? static_cast<int>(std::max<long>(0, left))
                                      : std::min(timeout, static_cast<int>(std::max<long>(0, left)));
            }
        }
        // With changed set the wait is skipped. That matters after hearClients(): its round trip
        // may have moved events into xcb's own queue, where poll on the descriptor would not see
        // them.
        if (!changed && ::poll(waits.data(), waits.size(), timeout) < 0 && errno != EINTR) break;
        if (waits[1].revents) {
            // Reading sets the eventfd back to zero; left unread, it would keep poll from ever
            // sleeping again.
            std::uint64_t count = 0;
            (void)::read(wake, &count, sizeof count);
        }
        // A process's descriptor becomes readable when the process ends, and the look that follows
        // removes the app.
        for (std::size_t i = 2; i < waits.size(); ++i) changed = changed || waits[i].revents;
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            // The top bit marks events sent by other clients and is masked off before the type is
            // compared.
            if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) changed = true;
            std::free(event);
        }
        if (xcb_connection_has_error(c)) break;
        bool pendingNow = false;
        {
            std::lock_guard<std::mutex> guard(lock);
            if (stopping) break;
            pendingNow = !pending.empty();
        }
        // While an open waits this shortcut is not taken, so that a wake-up by timeout alone still
        // reaches settle() and its deadline check.
        if (!changed && !pendingNow) {
            tellNotices();  // those a caller's look found
            continue;
        }
        // Cleared before the look, so that hearClients() can set it again for the next round.
        changed = false;
        const Look now = look();
        // Hear the changes of each client's state (minimised or not).
        hearClients(now.clients, changed);
        std::vector<std::pair<OpenCompletion, OpenOutcome>> answers;
        settle(now, answers);
        // Called before the notices are told and with no lock held, so a completion may call back
        // into the workspace.
        for (auto& [done, outcome] : answers) done(outcome);
        tellNotices();
    }
    // Opens still waiting are answered with what they have.
    std::vector<Pending> left;
    {
        std::lock_guard<std::mutex> guard(lock);
        // Also needed when the loop ended on a display error: later opens then see it and are
        // answered without the thread.
        stopping = true;
        left.swap(pending);
    }
    for (auto& p : left) p.done({.pid = p.pid, .error = std::nullopt});
}

// ---------------------------------------------------------------- the facility

std::shared_ptr<XWorkspace> XWorkspace::open(Choices choices, std::string* why) {
    // The workspace uses separate connections for its requests, for the thread's events and for
    // the window list, so a caller waiting on a reply does not hold up the hearing of events. All
    // of them must open, or there is no workspace.
    auto x = XConnection::open(choices.display, why);
    if (!x) return nullptr;
    auto events = XConnection::open(choices.display, why);
    auto windows = XWindows::open(choices.display, why);
    if (!events || !windows) return nullptr;
    auto state = std::make_shared<State>();
    state->choices = std::move(choices);
    state->apps = state->choices.apps ? state->choices.apps : std::make_shared<DesktopApps>();
    state->activeAtom = x->atom("_NET_ACTIVE_WINDOW");
    state->closeAtom = x->atom("_NET_CLOSE_WINDOW");
    state->changeStateAtom = x->atom("WM_CHANGE_STATE");
    state->x = std::move(x);
    state->events = std::move(events);
    state->windows = std::move(windows);
    if (state->choices.accessibilityApps) state->bus = Atspi::Bus::open({});
    // Non-blocking, so a read that finds nothing written returns at once instead of stopping the
    // thread.
    state->wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // Apps put on or taken off the machine are told as they are found.
    state->appsWatch = state->apps->watch([weak = std::weak_ptr<State>(state)] {
        if (const auto held = weak.lock()) held->tell(WorkspaceNotification::didChangeInstalledApplications, {});
    });
    // Runs on the caller's thread before the other one starts, so the first look is complete when
    // open() returns.
    state->startHearing();
    // The raw pointer is good for the thread's whole life because the destructor joins the thread
    // before it lets go of the state.
    state->thread = std::thread([raw = state.get()] { raw->run(); });
    return std::shared_ptr<XWorkspace>(new XWorkspace(std::move(state)));
}

XWorkspace::XWorkspace(std::shared_ptr<State> state) : state_(std::move(state)) {}

// The order matters: stop the watch, set stopping, wake the thread, join it, and only then close
// the descriptor it polls. The last reference must not be dropped inside a callback on that
// thread, as a thread cannot join itself.
XWorkspace::~XWorkspace() {
    if (state_->appsWatch) state_->apps->unwatch(*state_->appsWatch);
    {
        std::lock_guard<std::mutex> guard(state_->lock);
        state_->stopping = true;
    }
    state_->wakeUp();
    if (state_->thread.joinable()) state_->thread.join();
    if (state_->wake >= 0) ::close(state_->wake);
}

const std::shared_ptr<DesktopApps>& XWorkspace::apps() const { return state_->apps; }

// Besides giving the list, this fixes which process each pid stands for in the commands that
// follow.
std::vector<RunningApplication> XWorkspace::runningApplications() { return state_->look(true).apps; }

std::optional<RunningApplication> XWorkspace::runningApplication(pid_t32 pid) {
    for (auto& app : state_->look(true).apps)
        if (app.pid == pid) return app;
    return std::nullopt;
}

std::vector<RunningApplication> XWorkspace::runningApplications(std::string_view bundleIdentifier) {
    std::vector<RunningApplication> out;
    for (auto& app : state_->look(true).apps)
        if (app.bundleIdentifier == bundleIdentifier) out.push_back(std::move(app));
    return out;
}

// None when the active window is not a listed client or names no pid, and also when its app did
// not make it into the records.
std::optional<RunningApplication> XWorkspace::frontmostApplication() {
    auto now = state_->look(true);
    if (!now.frontPid) return std::nullopt;
    for (auto& app : now.apps)
        if (app.pid == *now.frontPid) return app;
    return std::nullopt;
}

// This process may have no window and not be on the accessibility bus, in which case no look finds
// it. A record is then made by hand from its own facts, as an accessory.
RunningApplication XWorkspace::currentApplication() {
    const pid_t32 own = static_cast<pid_t32>(::getpid());
    if (auto app = runningApplication(own)) return *app;
    RunningApplication self;
    self.pid = own;
    self.localizedName = std::string(AssistantName::display);
    if (const auto facts = processFacts(own)) {
        self.executablePath = facts->executable;
        self.launchDate = Date{facts->startedAt()};
    }
    self.activationPolicy = ActivationPolicy::accessory;
    return self;
}

// False when the pid is not the app seen or has no window. True means the window manager was
// asked; a window that did not come forward in time is logged and not reported here.
bool XWorkspace::activate(pid_t32 pid, std::uint32_t options) {
    const auto windows = state_->windowsOfKnown(pid);
    if (!windows || windows->empty()) return false;
    state_->bringForward(*windows, options & ActivationOptions::activateAllWindows);
    return true;
}

// The app that gives up the front plays no part, which is also why yieldActivation() has nothing
// to do.
bool XWorkspace::activateFrom(pid_t32 pid, pid_t32, std::uint32_t options) { return activate(pid, options); }

void XWorkspace::yieldActivation(pid_t32) {}

bool XWorkspace::hide(pid_t32 pid) {
    const auto windows = state_->windowsOfKnown(pid);
    if (!windows || windows->empty()) return false;
    constexpr std::uint32_t iconic = 3;  // IconicState (ICCCM)
    // Windows already minimised are passed over. If that is all of them the call still returns
    // true, as the app is hidden as asked.
    for (const auto& w : *windows)
        if (w.normal && !w.hidden) state_->send(w.window, state_->changeStateAtom, {iconic, 0, 0, 0, 0});
    return true;
}

bool XWorkspace::unhide(pid_t32 pid) {
    const auto windows = state_->windowsOfKnown(pid);
    if (!windows || windows->empty()) return false;
    // Every ordinary window is raised, and a hidden one is mapped on the way, which is what brings
    // it back.
    state_->bringForward(*windows, true);
    return true;
}

// Returns once the requests are sent, without waiting for the app to end. A window may stay open,
// for instance while the app asks about unsaved work.
bool XWorkspace::terminate(pid_t32 pid) {
    const auto windows = state_->windowsOfKnown(pid);
    if (!windows || windows->empty()) return false;
    // As a pager asks: each window is the app's to close, asking first as it likes.
    for (const auto& w : *windows) state_->send(w.window, state_->closeAtom, {XCB_CURRENT_TIME, 2, 0, 0, 0});
    return true;
}

bool XWorkspace::forceTerminate(pid_t32 pid) {
    // Numbers below 1 would make kill signal a whole group of processes, and the assistant's own
    // process is refused as well.
    if (pid <= 1 || pid == static_cast<pid_t32>(::getpid())) return false;
    // Held before it is checked, so the process checked is the one signalled.
    auto handle = ProcessHandle::open(pid);
    // errno is read right after the failed open, before another call can change it. ESRCH means
    // the process is gone already; any other reason goes on and ends with the plain kill below.
    if (!handle && errno == ESRCH) return false;
    // Asks for the checks alone: an app without windows gives an empty list, which is still a
    // value, and can be force quit.
    if (!state_->windowsOfKnown(pid)) return false;
    const auto facts = state_->factsOf(pid);
    if (!facts || facts->uid != ::getuid()) {
        logger().notice("pid " + std::to_string(pid) + " is another user's process; not force quit");
        return false;
    }
    if (handle) return handle->signal(SIGKILL) == 0;
    return ::kill(pid, SIGKILL) == 0;
}

SignalResult XWorkspace::processExists(pid_t32 pid) { return nullSignal(pid); }

void XWorkspace::openApplication(std::string_view path, const OpenConfiguration& configuration,
                                 OpenCompletion completion) {
    auto entry = state_->apps->entryAt(path);
    if (!entry) {
        // An entry the index leaves out (NoDisplay) still opens when named by its file.
        const auto bytes = Files::read(std::string(path));
        // The reason told when the file cannot be read; if it can, readDesktopEntry() is given the
        // chance to put its own reason in its place.
        std::string why = "there is no application there";
        if (bytes.ok()) entry = readDesktopEntry(bytes.data, "", std::string(path), personLanguages(), &why);
        if (!entry || entry->type != "Application") {
            completion({.pid = std::nullopt,
                        .error = "The application “" + baseName(path) + "” cannot be opened: " + why + "."});
            return;
        }
    }
    state_->openWith(*entry, {}, configuration, std::move(completion));
}

// Checks the whole list before anything is started, so one bad address means none is opened and
// the completion gets a single error. Once the checks pass, a single app is given all the
// addresses.
void XWorkspace::openURLs(const std::vector<std::string>& urls, std::optional<std::string> applicationPath,
                          const OpenConfiguration& configuration, OpenCompletion completion) {
    std::optional<DesktopEntry> chosen;
    if (applicationPath) {
        chosen = state_->apps->entryAt(*applicationPath);
        if (!chosen) {
            completion({.pid = std::nullopt,
                        .error = "The application “" + baseName(*applicationPath) + "” cannot be found."});
            return;
        }
    }
    // Each address to the app that opens it; all of them to one app, the first's.
    std::optional<DesktopEntry> handler = chosen;
    for (const auto& url : urls) {
        const std::string name = nameOf(url);
        if (lower(url.substr(0, 5)) == "file:") {
            const auto path = localPath(url);
            if (!path || !Files::exists(*path)) {
                completion({.pid = std::nullopt,
                            .error = "The file “" + name + "” couldn’t be opened because there is no such file."});
                return;
            }
        }
        std::string type;
        // Looked up even when the app was chosen by the caller, because this call also tells the
        // type that the checks below need.
        const auto own = state_->handlerFor(url, &type);
        // Tests whether the content of a file is what its type promises. Addresses that are not
        // files, and files of unknown type, skip the test.
        if (const auto path = localPath(url); path && !type.empty() && !contentFitsType(*path, type)) {
            const auto* app = chosen ? &*chosen : own ? &*own : nullptr;
            completion({.pid = std::nullopt,
                        .error = "The file “" + name + "” could not be opened. It may be damaged or use a file " +
                                 "format that " + (app ? app->name : std::string("no application")) +
                                 " doesn’t recognize."});
            return;
        }
        if (chosen) {
            // A wider type is enough: an app that lists text/plain opens a file of a type that
            // typeIsA() counts as a kind of it. With an unknown type the answer is no.
            const bool opens = std::any_of(chosen->mimeTypes.begin(), chosen->mimeTypes.end(),
                                           [&](const std::string& t) { return !type.empty() && typeIsA(type, t); });
            if (!opens) {
                const std::string extension = extensionOf(name);
                // The message names the extension, which people know, and falls back to the type
                // for a name without one.
                completion({.pid = std::nullopt,
                            .error = "The document “" + name + "” could not be opened. " + chosen->name +
                                     " cannot open files in the “" + (extension.empty() ? type : extension) +
                                     "” format."});
                return;
            }
        } else if (!own) {
            completion(
                {.pid = std::nullopt, .error = "There is no application set to open the document “" + name + "”."});
            return;
        } else if (!handler) {
            // Set once, by the first address. Later ones must have a handler of their own to pass
            // the check, but it is this first app that gets them.
            handler = own;
        }
    }
    // Reached with an empty list and no chosen app. With a chosen app the empty list goes on and
    // just opens that app.
    if (!handler) {
        completion({.pid = std::nullopt, .error = "There is nothing to open."});
        return;
    }
    state_->openWith(*handler, urls, configuration, std::move(completion));
}

// Tells whether the open was refused on the spot. The checks and a failed launch answer before
// openURLs() returns, so their error is known here.
bool XWorkspace::openURL(std::string_view url) {
    // Shared with the completion, which may run on the thread long after this function has
    // returned.
    auto refused = std::make_shared<std::atomic<bool>>(false);
    auto answered = std::make_shared<std::atomic<bool>>(false);
    openURLs({std::string(url)}, std::nullopt, OpenConfiguration{}, [refused, answered](OpenOutcome o) {
        if (!answered->exchange(true)) *refused = o.error.has_value();
    });
    // An app still starting answers later: the request was taken.
    return !*refused;
}

std::optional<std::string> XWorkspace::applicationPath(std::string_view bundleIdentifier) {
    if (auto e = state_->apps->entry(bundleIdentifier)) return e->path;
    return std::nullopt;
}

// Runs the same search as an open but skips the checks on the file's content, so a path here is no
// promise that the open succeeds.
std::optional<std::string> XWorkspace::applicationPathToOpen(std::string_view url) {
    if (auto e = state_->handlerFor(std::string(url), nullptr)) return e->path;
    return std::nullopt;
}

std::vector<InstalledApplication> XWorkspace::installedApplications() {
    std::vector<InstalledApplication> out;
    for (const auto& e : state_->apps->entries()) out.push_back({e.path, bundleInfoOf(e)});
    return out;
}

std::optional<PlistDict> XWorkspace::bundleInfo(std::string_view path) {
    if (auto e = state_->apps->entryAt(path)) return bundleInfoOf(*e);
    return std::nullopt;
}

// The callback runs on the workspace's thread, except for changes of the installed apps, which are
// told from within the watch on them. A slow callback on the thread holds up the notices and opens
// after it.
Workspace::ObserverToken XWorkspace::addObserver(std::string_view notification,
                                                 std::function<void(const RunningApplication&)> callback) {
    std::lock_guard<std::mutex> guard(state_->lock);
    // Tokens count up and are not given out twice, so removing one late cannot hit another
    // observer.
    const ObserverToken token = state_->nextToken++;
    state_->observers.emplace(token, std::make_pair(std::string(notification), std::move(callback)));
    return token;
}

// A token not in the table is ignored. A notice being told at this moment has its callbacks copied
// already, so one more call may still come after this returns.
void XWorkspace::removeObserver(ObserverToken token) {
    std::lock_guard<std::mutex> guard(state_->lock);
    state_->observers.erase(token);
}

}  // namespace ToviPlatform::Linux
