/*
 * Runs the simulated desktop: it builds apps, windows and elements from a scene, applies effects
 * to them, moves focus and finds what lies under a point. Shared state sits behind one mutex, and
 * a Tx holds it, first running effects that have come due. Elements are nodes linked by id under
 * their app, and `windows` is kept front to back. A trigger goes from fire() to applyEffect() to
 * the window, app or element handler, which changes state and calls notify(). Callbacks are queued
 * with Tx::later and run once the Tx has released the mutex.
 */
#include "ToviSim/World/World.h"

#include <algorithm>
#include <cmath>

#include "ToviPlatform/Desktop/AXNames.h"
#include "ToviSim/Apps/TerminalShell.h"
#include "ToviSim/World/Menus.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviSim {
namespace {

// What a control mirroring the output audio or a system setting shows.
std::optional<AttributeValue> mirroredValue(const std::string& mirrors, const AudioSpec& audio,
                                            const SystemSpec& system) {
    // Volume is shown in whole percent: 0.456 shows as 46.
    if (mirrors == "outputVolume") return AttributeValue(std::round(audio.volume * 100));
    if (mirrors == "outputMuted") return AttributeValue(std::int64_t{audio.muted ? 1 : 0});
    if (auto shown = systemMirrorValue(mirrors, system)) return shown;
    return std::nullopt;
}

// Menu-bar item widths: a few points per character, as a Mac lays them out.
double titleWidth(const std::string& title) { return 16 + 8.0 * static_cast<double>(Text::utf16Length(title)); }

}  // namespace

bool isTextInput(const std::string& role) {
    return role == AXRoles::textField || role == AXRoles::textArea || role == AXRoles::comboBox ||
           role == AXRoles::searchField || role == AXRoles::dateField || role == AXRoles::timeField;
}

std::string textOf(const std::optional<AttributeValue>& v) {
    if (!v) return {};
    if (auto s = v->as<std::string>()) return *s;
    if (auto a = v->as<AttributedString>()) return a->text;
    return {};
}

std::uint32_t carbonModifiers(std::uint64_t flags) {
    std::uint32_t m = 0;
    if (flags & EventFlags::command) m |= CarbonModifier::cmdKey;
    if (flags & EventFlags::shift) m |= CarbonModifier::shiftKey;
    if (flags & EventFlags::option) m |= CarbonModifier::optionKey;
    if (flags & EventFlags::control) m |= CarbonModifier::controlKey;
    return m;
}

// Carbon's modifier bits start at bit 8, so Command with Shift, 0x300, becomes 3.
std::uint32_t modifierState(std::uint64_t flags) { return carbonModifiers(flags) >> 8; }

// ---------------------------------------------------------------- Tx

World::Tx::Tx(World& world, Intent intent) : world_(world), lock_(world.mutex), changes_(intent == Intent::change) {
    // Due effects run before the caller's own work, so a transaction sees the world as it stands
    // now, however far the timer thread has got.
    world_.settleLocked(*this);
}

World::Tx::~Tx() {
    std::vector<std::function<void()>> deliveries;
    // The queue is emptied under the lock, so no later transaction delivers the same callbacks
    // again.
    deliveries.swap(world_.outbox_);
    // Before the lock goes: a reader that sees the old revision reads the world after this.
    if (changes_) ++world_.revision_;
    // Deliveries run after the unlock, so they may take time or open a Tx of their own, as
    // runCommand's does.
    lock_.unlock();
    for (auto& d : deliveries) d();
}

// ---------------------------------------------------------------- building

World::World(Timebase& clock, Scene sceneIn) : clock(clock), scene(std::move(sceneIn)) {
    std::unique_lock lock(mutex);
    for (const auto& d : scene.displays) {
        Display display{.id = d.id, .bounds = d.frame, .scale = d.scale, .isMain = d.main};
        // With a 900-point display, a 25-point menu bar and a 70-point Dock, the visible frame
        // starts 25 down and is 805 high.
        display.visibleFrame = makeRect(d.frame.minX(), d.frame.minY() + d.menuBarHeight, d.frame.width(),
                                        d.frame.height() - d.menuBarHeight - d.dockHeight);
        displays.push_back(display);
    }
    // Main display first: launchLocked lays menu bars out on displays.front(), and displayFrameFor
    // gives it ties.
    std::stable_partition(displays.begin(), displays.end(), [](const Display& d) { return d.isMain; });
    cursor = scene.cursor;
    permissions = scene.permissions;
    audio = scene.audio;
    system = scene.system;
    networkPath.publish(scene.network);
    preferences = scene.preferences;
    keychain = scene.keychain;
    takenHotKeys = scene.takenHotKeys;
    inputSource = scene.inputSource;
    for (const auto& [name, items] : scene.pasteboards) boards[name].items = items;
    if (!boards.count("")) boards[""];
    // The Tx below locks the mutex itself, so it must be free by then.
    lock.unlock();

    Tx tx(*this);
    // The agent's own process.
    AppSpec self = AppSpec::make(scene.selfName, scene.selfBundleID, "self");
    self.bundlePath = "/Applications/" + scene.selfName + ".app";
    self.windows = scene.selfWindows;
    launchLocked(tx, self, scene.selfPid);
    pid_t32 front = 0;
    for (const auto& spec : scene.apps) {
        if (!spec.running) continue;
        launchLocked(tx, spec, spec.pid);
        // The pid is taken from appOrder, since a scene's pid already in use is replaced at
        // launch. Of several apps marked frontmost, the last wins.
        if (spec.frontmost) front = appOrder.back();
    }
    // With none marked, the first regular app other than the agent's own comes forward; frontmost
    // stays 0 if there is none.
    if (!front) {
        for (auto pid : appOrder)
            if (apps[pid].policy == ActivationPolicy::regular && pid != scene.selfPid) {
                front = pid;
                break;
            }
    }
    frontmost = front;
    // Two stable passes keep the earlier order within each group: raised layers end up first, then
    // the front app's ordinary windows, then the rest.
    std::stable_partition(windows.begin(), windows.end(), [&](const Win& w) { return w.pid == front && w.layer == 0; });
    std::stable_partition(windows.begin(), windows.end(), [](const Win& w) { return w.layer > 0; });
    // A sheet shown from the start sits on the window it is attached to.
    for (std::size_t i = 0; i < windows.size(); ++i) {
        if (windows[i].parentKey.empty()) continue;
        // Searches just the rows in front of the sheet. A parent already behind it needs no move,
        // and a missing one leaves the sheet where it is.
        const auto parent = std::find_if(windows.begin(), windows.begin() + static_cast<std::ptrdiff_t>(i),
                                         [&](const Win& w) { return w.key == windows[i].parentKey; });
        if (parent == windows.begin() + static_cast<std::ptrdiff_t>(i)) continue;
        Win sheet = windows[i];
        // The parent's row comes before the erased one, so it keeps its place; the insert puts the
        // sheet just in front of it.
        windows.erase(windows.begin() + static_cast<std::ptrdiff_t>(i));
        windows.insert(parent, std::move(sheet));
    }
    // Each app's keys go to its key window's focused element.
    for (auto& [pid, a] : apps) keysFollowKeyWindow(tx, a);
    // Notifications sent while the scene was set up do not stay in the log.
    notificationLog.clear();
}

World::~World() { shutdown(); }

// Does its work once; a later call, such as the destructor's after an owner's, returns at the
// flag. Must not run on the timer thread, which cannot join itself.
void World::shutdown() {
    {
        std::lock_guard lock(mutex);
        // Once only: the owner shuts the world down while its clock lives,
        // and facilities kept longer must not touch the clock again.
        if (stopping.exchange(true)) return;
    }
    // Wakes the timer thread so it sees `stopping`. The join is outside the lock because that
    // thread needs the mutex to finish.
    clock.wake();
    if (timer_.joinable()) timer_.join();
}

// Matches a bundle ID, path, key or name against the scene's apps, running or not; the first match
// in scene order wins. An empty bundlePath stands for the same default path that launchLocked
// gives.
const AppSpec* World::specFor(const std::string& bundleIDOrPath) const {
    for (const auto& spec : scene.apps) {
        std::string path = spec.bundlePath.empty() ? "/Applications/" + spec.name + ".app" : spec.bundlePath;
        if (spec.bundleID == bundleIDOrPath || path == bundleIDOrPath || spec.key == bundleIDOrPath ||
            spec.name == bundleIDOrPath)
            return &spec;
    }
    return nullptr;
}

// Adds a spec and, by recursion, its children as nodes, and returns the new id. Linking that id
// into the parent's children is the caller's job; without it the node knows its parent but is not
// found from above.
NodeId World::addNode(pid_t32 pid, NodeId parent, const NodeSpec& spec) {
    NodeId id = newId();
    Node n;
    n.id = id;
    n.pid = pid;
    n.parent = parent;
    n.spec = spec;
    n.spec.children.clear();
    if (n.spec.key.empty()) n.spec.key = n.spec.identifier;
    if (isTextInput(n.spec.role)) {
        // The caret starts after the text, counted in UTF-16 units: an emoji outside the basic
        // plane counts as 2.
        auto length = static_cast<std::int64_t>(Text::utf16Length(textOf(n.spec.value)));
        n.selection = TextRange{length, 0};
    }
    if (auto mirrored = mirroredValue(n.spec.mirrors, audio, system)) n.spec.value = std::move(mirrored);
    nodes.emplace(id, std::move(n));
    for (const auto& child : spec.children) {
        NodeId c = addNode(pid, id, child);
        nodes[id].children.push_back(c);
    }
    if (spec.role == AXRoles::scrollArea) addScrollBars(id);
    addControlParts(id);
    // Runs after the children, so when several elements are marked, the one finished last has the
    // app's focus; a marked parent beats its children.
    if (spec.focused)
        if (auto* a = app(pid)) a->focused = id;
    return id;
}

// Builds the window row, then its elements, and copies the row into `windows` near the end;
// settings made on `w` after that copy would be lost.
void World::addWindow(App& a, const WindowSpec& spec, bool front) {
    Win w;
    // value_or evaluates its argument either way, so the counter also steps when the spec brings
    // its own number.
    w.number = spec.number.value_or(nextWindowNumber++);
    w.pid = a.pid;
    w.key = spec.key.empty() ? a.key + "." + spec.title : spec.key;
    w.title = spec.title;
    w.frame = spec.frame;
    w.layer = spec.layer;
    w.alpha = spec.alpha;
    w.minimized = spec.minimized;
    // A window due to appear later starts closed; the effect scheduled at the end opens it.
    w.open = spec.shown && spec.appearAfter <= 0;
    w.parentKey = spec.parent;
    w.holdsKeyboard = spec.holdsKeyboard;
    w.document = spec.document;
    w.minSize = spec.minSize;
    w.panel = spec.panel;
    w.ignoresMouse = spec.ignoresMouse;
    w.appRole = spec.appRole;
    w.summoned = spec.summoned;
    // A field of a hidden window (a sheet not yet shown) takes the keyboard
    // only once its window shows.
    const NodeId focusedBefore = a.focused;
    // A window without a role has a row but no element; hitTest then looks among the app's own
    // elements.
    if (!spec.role.empty()) {
        NodeSpec ns = NodeSpec::make(spec.role, spec.title);
        ns.subrole = spec.subrole;
        ns.key = w.key;
        ns.frame = spec.frame;
        if (!spec.document.empty()) ns.attributes.emplace(std::string(AXAttr::document), spec.document);
        NodeId id = addNode(a.pid, a.node, ns);
        nodes[id].window = w.number;
        for (const auto& child : spec.children) {
            NodeId c = addNode(a.pid, id, child);
            nodes[id].children.push_back(c);
        }
        nodes[a.node].children.push_back(id);
        w.node = id;
    }
    if (spec.fullScreen) {
        w.fullScreen = true;
        // Kept before placeWindow overwrites the frame, so leaving full screen can return to it.
        // w.node must be set by now for the children to move along.
        w.windowedFrame = w.frame;
        placeWindow(w, displayFrameFor(w.frame));
    }
    if (!w.open) a.focused = focusedBefore;
    // The window's own focused element: its first one marked focused.
    std::function<NodeId(NodeId)> firstFocused = [&](NodeId id) -> NodeId {
        const Node& n = nodes[id];
        if (n.spec.focused) return id;
        for (NodeId c : n.children)
            if (NodeId f = firstFocused(c)) return f;
        return 0;
    };
    if (w.node) w.focused = firstFocused(w.node);
    loadDocument(w);
    // A document whose title says it is edited is.
    if (w.node && !w.document.empty() && !w.edited && w.title.ends_with(" — Edited")) {
        w.edited = true;
        nodes[w.node].spec.attributes[std::string(AXAttr::edited)] = AttributeValue(true);
    }
    if (w.open && w.layer == 0 && !a.mainWindow && w.node) a.mainWindow = w.number;
    if (w.open && w.holdsKeyboard && w.node) {
        a.keyWindow = w.number;
        keyboardHolder = a.pid;
    }
    if (front) {
        windows.insert(windows.begin(), w);
    } else {
        windows.push_back(w);
    }
    if (spec.shown && spec.appearAfter > 0) {
        std::uint32_t number = w.number;
        // The number is captured, not a pointer, because rows may move in `windows` before this
        // runs.
        schedule(spec.appearAfter, [number](Tx& tx) {
            if (auto* late = tx.world().windowByNumber(number)) tx.world().showWindow(tx, *late);
        });
    }
}

void World::launchLocked(Tx& tx, const AppSpec& spec, std::optional<pid_t32> pid) {
    App a;
    // A pid in use moves up to the next free one: asking for 500 with 500 and 501 taken gives 502.
    // Terminated apps keep their rows, so their pids stay taken.
    a.pid = pid.value_or(nextPid);
    while (apps.count(a.pid)) a.pid++;
    nextPid = std::max(nextPid, a.pid + 1);
    a.key = spec.key.empty() ? spec.bundleID : spec.key;
    a.name = spec.name;
    a.bundleID = spec.bundleID;
    a.bundlePath = spec.bundlePath.empty() ? "/Applications/" + spec.name + ".app" : spec.bundlePath;
    a.policy = spec.policy;
    a.hidden = spec.hidden;
    a.launchDate = spec.launchDate.value_or(Date{1.7e9 + clock.now()});
    a.faults = spec.faults;
    pid_t32 p = a.pid;
    // The app must be in `apps` before its nodes are added, since addNode looks it up to set its
    // focus.
    apps[p] = a;
    appOrder.push_back(p);
    App& live = apps[p];
    NodeSpec appNode = NodeSpec::make(std::string(AXRoles::application), spec.name);
    appNode.key = live.key;
    appNode.attributes = spec.attributes;
    appNode.settable = spec.settable;
    live.node = addNode(p, 0, appNode);
    // fire() stops at this node, so triggers do not reach the app element's behaviours.
    nodes[live.node].isApp = true;
    // The menu bar: the application menu, then the scene's menus.
    NodeSpec bar = NodeSpec::make(std::string(AXRoles::menuBar));
    bar.key = live.key + ".menubar";
    // The Apple menu, the application menu, then the scene's menus.
    std::vector<NodeSpec> items;
    const Rect mainFrame = displays.empty() ? makeRect(0, 0, 1440, 900) : displays.front().bounds;
    const double barHeight = scene.displays.empty() ? 25 : scene.displays.front().menuBarHeight;
    if (live.policy == ActivationPolicy::regular) {
        NodeSpec apple = appleMenu();
        apple.frame = makeRect(mainFrame.minX() + 4, mainFrame.minY(), 34, barHeight);
        layOutMenu(apple.children.front(), Point{apple.frame->minX(), mainFrame.minY() + barHeight}, false);
        bar.children.push_back(std::move(apple));
        auto appItem = NodeSpec::make(std::string(AXRoles::menuBarItem), spec.name);
        auto appMenu = NodeSpec::make(std::string(AXRoles::menu), spec.name);
        appMenu.hidden = true;
        auto quit = NodeSpec::menuItem("Quit " + spec.name, "q");
        quit.on("press", Effect::quitApp());
        appMenu.children.push_back(quit);
        appItem.children.push_back(appMenu);
        items.push_back(appItem);
    }
    for (const auto& item : spec.menuBar) items.push_back(item);
    double x = mainFrame.minX() + 38;  // after the Apple menu
    for (auto& item : items) {
        // A title "Mail" is 16 + 4 × 8 = 48 points wide, so from 38 the next item starts at 86. x
        // moves on by the title's width even past an item with a frame of its own.
        const double w = titleWidth(item.title);
        if (!item.frame) item.frame = makeRect(x, mainFrame.minY(), w, barHeight);
        x += w;
        for (auto& menu : item.children)
            if (menu.role == AXRoles::menu)
                layOutMenu(menu, Point{item.frame->minX(), mainFrame.minY() + barHeight}, false);
        bar.children.push_back(item);
    }
    bar.frame = makeRect(mainFrame.minX(), mainFrame.minY(), mainFrame.width(), barHeight);
    // Added after the layout, because addNode copies the specs and later changes to them would not
    // reach the nodes.
    live.menuBar = addNode(p, live.node, bar);
    nodes[live.menuBar].isMenuBar = true;
    nodes[live.node].children.push_back(live.menuBar);
    for (const auto& extra : spec.extras) {
        NodeId c = addNode(p, live.node, extra);
        nodes[live.node].children.push_back(c);
    }
    for (const auto& w : spec.windows) addWindow(apps[p], w, false);
    if (spec.faults.launchDelay > 0) {
        // onScreen() is false for the app's windows until this is set again, so they stay out of
        // hit-testing while it launches.
        apps[p].finishedLaunching = false;
        schedule(spec.faults.launchDelay, [p](Tx& t) {
            if (auto* a = t.world().app(p)) {
                a->finishedLaunching = true;
                auto rec = t.world().record(*a);
                for (auto& [id, obs] : t.world().workspaceObservers)
                    if (obs.first == WorkspaceNotification::didLaunchApplication) {
                        auto cb = obs.second;
                        t.later([cb, rec] { cb(rec); });
                    }
            }
        });
    } else {
        auto rec = record(apps[p]);
        for (auto& [id, obs] : workspaceObservers)
            if (obs.first == WorkspaceNotification::didLaunchApplication) {
                // The callback is copied, so the delivery does not depend on the observer still
                // being in the list.
                auto cb = obs.second;
                tx.later([cb, rec] { cb(rec); });
            }
    }
}

// ---------------------------------------------------------------- scheduling

void World::schedule(double delay, std::function<void(Tx&)> effect) {
    // Times are milliseconds: at 2000, a delay of 0.25 s is keyed 2250, and a negative delay
    // counts as due now. Nothing runs here; the timer thread or the next Tx runs it.
    scheduled_.emplace(nowMillis() + millis(std::max(0.0, delay)), std::move(effect));
    // The timer thread ends when nothing is scheduled, so it may need starting again. Its old
    // std::thread has to be joined first, as assigning over a joinable one terminates the program.
    // That join is short: the thread clears timerRunning_ under the mutex just before returning.
    if (!timerRunning_ && !stopping) {
        if (timer_.joinable()) timer_.join();  // a finished earlier run
        timerRunning_ = true;
        timer_ = std::thread([this] { timerLoop(); });
    }
    // A sleeping timer may be waiting for a later time than this one.
    clock.wake();
}

void World::settleLocked(Tx& tx) {
    // The time is read once: effects added during the loop run in it if due by then, else later.
    const std::int64_t now = nowMillis();
    while (!scheduled_.empty() && scheduled_.begin()->first <= now) {
        // Taken out and erased before it runs, because an effect may itself schedule others and
        // change the container.
        auto effect = std::move(scheduled_.begin()->second);
        scheduled_.erase(scheduled_.begin());
        effect(tx);
        // Marks the Tx as a change, so one opened just to read still raises the revision.
        tx.changed();
    }
    if (settleHeldInput(tx)) tx.changed();
    if (keepScrollsWithinContent()) tx.changed();
}

void World::timerLoop() {
    for (;;) {
        std::int64_t next;
        {
            std::lock_guard lock(mutex);
            if (stopping || scheduled_.empty()) {
                // Cleared under the same lock as the check, so schedule() either finds this thread
                // still to see its entry or knows to start a new one.
                timerRunning_ = false;
                return;
            }
            next = scheduled_.begin()->first;
        }
        // Sleeps without the mutex. The condition ends the sleep early at shutdown, when another
        // Tx has run everything, or when an earlier effect was added.
        clock.sleepUntil(static_cast<double>(next) / 1000, [this, next] {
            std::lock_guard lock(mutex);
            return stopping.load() || scheduled_.empty() || scheduled_.begin()->first < next;
        });
        Tx tx(*this);  // settles what is due
    }
}

// ---------------------------------------------------------------- lookups

Node* World::node(NodeId id) {
    auto it = nodes.find(id);
    return it == nodes.end() ? nullptr : &it->second;
}

App* World::app(pid_t32 pid) {
    auto it = apps.find(pid);
    return it == apps.end() ? nullptr : &it->second;
}

App* World::appByKey(const std::string& key) {
    // A running instance before a quit one.
    App* quit = nullptr;
    for (auto& [pid, a] : apps)
        if (a.key == key || a.bundleID == key || a.name == key) {
            if (!a.terminated) return &a;
            quit = quit ? quit : &a;
        }
    return quit;
}

// The pointer goes into `windows` and is good until rows are added, removed or reordered; code
// that raises a window looks it up again.
Win* World::windowByNumber(std::uint32_t number) {
    for (auto& w : windows)
        if (w.number == number) return &w;
    return nullptr;
}

Win* World::windowByKey(const std::string& key) {
    for (auto& w : windows)
        if (w.key == key) return &w;
    return nullptr;
}

// Walks from the element itself up to the one carrying a window number; null for elements outside
// windows, such as the menu bar.
Win* World::windowOfNode(NodeId id) {
    for (Node* n = node(id); n; n = node(n->parent))
        if (n->window) return windowByNumber(n->window);
    return nullptr;
}

// Returns the first match in the map's order, so a key meant as an effect's target should be
// unique; 0 when nothing has it.
NodeId World::findKey(const std::string& key) const {
    for (const auto& [id, n] : nodes)
        if (n.spec.key == key) return id;
    return 0;
}

// Also false for an app that is hidden, terminated or still launching, unlike isShown, which asks
// about the element's own chain and its window being open.
bool World::onScreen(const Win& w) const {
    auto it = apps.find(w.pid);
    if (it == apps.end() || it->second.terminated || !it->second.finishedLaunching) return false;
    return w.open && !w.minimized && !it->second.hidden;
}

// The element and its ancestors up to the window must pass present(). The window then decides by
// being open, so elements of a minimised one still count as shown.
bool World::isShown(const Node& n) const {
    for (const Node* p = &n; p;) {
        if (!present(*p)) return false;
        if (p->window) {
            for (const auto& w : windows)
                if (w.number == p->window) return w.open;
        }
        auto it = nodes.find(p->parent);
        p = it == nodes.end() ? nullptr : &it->second;
    }
    return true;
}

std::optional<Rect> World::frameOf(const Node& n) const {
    // A window element's frame comes from its row, so moves and resizes show without touching the
    // spec.
    if (n.window) {
        for (const auto& w : windows)
            if (w.number == n.window) return w.frame;
    }
    if (n.scrollBar != Axis::none || n.knob) return scrollPartFrame(n);
    if (!n.spec.frame) {
        // A row's cells and their texts show where the row draws them.
        auto parent = nodes.find(n.parent);
        if (parent == nodes.end()) return std::nullopt;
        const NodeSpec& p = parent->second.spec;
        // A frameless text in a frameless cell asks the cell, which asks its row, and both get the
        // row's content frame.
        if (p.role == AXRoles::row) {
            auto rowFrame = frameOf(parent->second);
            return rowFrame ? std::optional(rowContentFrame(*rowFrame, p.disclosureLevel.value_or(0))) : std::nullopt;
        }
        if (p.role == AXRoles::cell) return frameOf(parent->second);
        return std::nullopt;
    }
    // Laid-out frames leave scrolling out, so the ancestors' offsets are taken off: y 300 inside
    // an area scrolled by 120 shows at 180.
    Rect r = *layoutFrame(n);
    for (auto it = nodes.find(n.parent); it != nodes.end(); it = nodes.find(it->second.parent)) {
        r.origin.x -= it->second.scrolled.x;
        r.origin.y -= it->second.scrolled.y;
    }
    return r;
}

// A copy of the app's state at this moment; later changes do not reach a record already queued for
// delivery. Empty names, IDs and paths become absent fields.
RunningApplication World::record(const App& a) const {
    RunningApplication r;
    r.pid = a.pid;
    r.localizedName = a.name.empty() ? std::nullopt : std::optional(a.name);
    r.bundleIdentifier = a.bundleID.empty() ? std::nullopt : std::optional(a.bundleID);
    r.bundlePath = a.bundlePath.empty() ? std::nullopt : std::optional(a.bundlePath);
    if (!a.bundlePath.empty()) r.executablePath = a.bundlePath + "/Contents/MacOS/" + a.name;
    r.activationPolicy = a.policy;
    r.hidden = a.hidden;
    r.terminated = a.terminated;
    r.active = a.pid == frontmost && !a.terminated;
    r.finishedLaunching = a.finishedLaunching;
    r.launchDate = a.launchDate;
    return r;
}

// The reference holds an id and a weak pointer, so it does not keep the world alive; the world has
// to be owned by a shared_ptr for it to lead anywhere.
std::shared_ptr<ElementRef> World::refFor(NodeId id, pid_t32 pid) {
    return std::make_shared<SimElementRef>(weak_from_this(), id, pid, false);
}

Element World::elementFor(NodeId id) {
    Node* n = node(id);
    if (!n) return {};
    return Element(refFor(id, n->pid));
}

const KeyLayout& World::layout() const {
    return inputSource == InputSourceID::german ? KeyLayout::german() : KeyLayout::us();
}

// ---------------------------------------------------------------- answering in time

World::Answer World::awaitAnswer(pid_t32 pid, float timeout) {
    // Plays an app that is slow or unable to answer: copies its faults under the lock, waits
    // unlocked, then looks again. An empty answer means go ahead; cannotComplete means the
    // caller's time ran out or the app is still hung.
    bool hung;
    double delay;
    {
        std::lock_guard lock(mutex);
        auto it = apps.find(pid);
        if (it == apps.end()) return {};
        hung = it->second.faults.hung;
        delay = it->second.faults.responseDelay;
    }
    if (!hung && delay <= 0) return {};
    const std::int64_t start = nowMillis();
    const std::int64_t limit = millis(timeout > 0 ? timeout : globalTimeout);
    // With a delay of 2 s and a limit of 1.5 s it waits 1.5 s; a hung app takes the full limit.
    const std::int64_t wait = hung ? limit : std::min(millis(delay), limit);
    // Ends early when the world stops, the app's row is gone or its faults are lifted.
    clock.sleepUntil(static_cast<double>(start + wait) / 1000, [this, pid] {
        std::lock_guard lock(mutex);
        auto it = apps.find(pid);
        return stopping.load() || it == apps.end() || (!it->second.faults.hung && it->second.faults.responseDelay <= 0);
    });
    std::lock_guard lock(mutex);
    auto it = apps.find(pid);
    if (it == apps.end()) return {};
    const AppFaults& faults = it->second.faults;
    if (faults.hung) return {.error = AXErrors::cannotComplete};
    // The elapsed time is checked too, so an early wake is not reported as a timeout. With the 2 s
    // delay and 1.5 s limit, lateBy is 0.5 s.
    if (millis(faults.responseDelay) >= limit && nowMillis() - start >= limit)
        return {.error = AXErrors::cannotComplete,
                .lateBy = static_cast<double>(std::max<std::int64_t>(0, millis(delay) - limit)) / 1000};
    return {};
}

// ---------------------------------------------------------------- behaviour

void World::notify(Tx& tx, pid_t32 pid, NodeId about, std::string_view name) {
    notificationLog.emplace_back(pid, std::string(name));
    if (pid == scene.selfPid) ownWindowsChanged(tx, name);
    const App* a = app(pid);
    const NodeId appNode = a ? a->node : 0;
    for (auto& [id, obs] : observers) {
        if (!obs->alive || obs->pid != pid || !obs->runLoop) continue;
        const std::string n(name);
        // A subscription on the app's element hears the notification for any element of the app;
        // otherwise it must name this element.
        if (!obs->subscriptions.count({about, n}) && !obs->subscriptions.count({appNode, n})) continue;
        Element element(refFor(about, pid));
        auto record = obs;
        // Two hops: out of the lock first, then onto the observer's run loop. `alive` is checked
        // again at both, as the observer can be dropped in between.
        tx.later([record, element, n] {
            if (!record->alive || !record->runLoop) return;
            auto callback = record->callback;
            record->runLoop([record, callback, element, n] {
                if (record->alive) callback(element, n);
            });
        });
    }
}

void World::fire(Tx& tx, NodeId id, const std::string& trigger) {
    // A control's own answer to a press may keep it from going up the tree.
    const bool kept = trigger == "press" && pressControl(tx, id);
    // The nearest element up the tree that answers the trigger takes it.
    for (Node* n = node(id); n; n = node(n->parent)) {
        if (n->isApp) return;
        // A disabled element ends the search, so the press does not reach an enabled parent's
        // behaviour.
        if (!n->spec.enabled) return;
        for (const auto& b : n->spec.behaviours) {
            if (b.on != trigger) continue;
            const NodeId owner = n->id;
            const pid_t32 pid = n->pid;
            for (const auto& e : b.effects) applyEffect(tx, e, owner, pid);
            // One behaviour answers: the first for this trigger on the nearest element that has
            // one.
            return;
        }
        // Windows do not pass triggers to the app. `kept` is tested after the behaviours, so the
        // pressed element's own still run before the climb stops.
        if (n->window || kept) return;
    }
}

namespace {

enum class EffectOn { window, app, element };

// What an effect acts on.
EffectOn effectOn(Effect::Kind kind) {
    // A kind left out here is treated as an element effect, and applyElementEffect ignores kinds
    // it does not list; a new kind needs a case here and in its handler.
    switch (kind) {
        case Effect::Kind::openWindow:
        case Effect::Kind::showSheet:
        case Effect::Kind::closeWindow:
        case Effect::Kind::minimize:
        case Effect::Kind::zoom:
        case Effect::Kind::fullScreen:
        case Effect::Kind::save:
        case Effect::Kind::send:
            return EffectOn::window;
        case Effect::Kind::activateApp:
        case Effect::Kind::launchApp:
        case Effect::Kind::quitApp:
        case Effect::Kind::edit:
            return EffectOn::app;
        case Effect::Kind::showMenu:
        case Effect::Kind::closeMenu:
        case Effect::Kind::setValue:
        case Effect::Kind::toggle:
        case Effect::Kind::navigate:
        case Effect::Kind::runCommand:
        case Effect::Kind::focus:
        case Effect::Kind::select:
        case Effect::Kind::disclose:
        case Effect::Kind::show:
        case Effect::Kind::hide:
        case Effect::Kind::step:
        case Effect::Kind::calculate:
        case Effect::Kind::setTitle:
            return EffectOn::element;
    }
    return EffectOn::element;
}

}  // namespace

void World::applyEffect(Tx& tx, const Effect& effect, NodeId owner, pid_t32 ownerPid) {
    if (effect.delay > 0) {
        Effect now = effect;
        // Without clearing the delay, the copy would schedule itself again each time it came due.
        now.delay = 0;
        // Ids are captured, and the target is looked up when the effect runs, so it acts on what
        // exists then.
        schedule(effect.delay, [now, owner, ownerPid](Tx& t) { t.world().applyEffect(t, now, owner, ownerPid); });
        return;
    }
    switch (effectOn(effect.kind)) {
        case EffectOn::window:
            return applyWindowEffect(tx, effect, owner, ownerPid);
        case EffectOn::app:
            return applyAppEffect(tx, effect, ownerPid);
        case EffectOn::element:
            return applyElementEffect(tx, effect, owner);
    }
}

Node* World::effectNode(const Effect& effect, NodeId owner) {
    if (effect.target.empty()) return node(owner);
    NodeId id = findKey(effect.target);
    return id ? node(id) : nullptr;
}

// Tries the named window, the owner's window, then the app's key window. A name that matches
// nothing gives null without trying the others.
Win* World::effectWindow(const Effect& effect, NodeId owner, pid_t32 ownerPid) {
    if (!effect.target.empty()) return windowByKey(effect.target);
    if (Win* own = windowOfNode(owner)) return own;
    // A menu's command acts on the window that has the app's keys.
    App* a = app(ownerPid);
    return a ? windowByNumber(keyWindowOf(*a)) : nullptr;
}

void World::applyWindowEffect(Tx& tx, const Effect& effect, NodeId owner, pid_t32 ownerPid) {
    switch (effect.kind) {
        case Effect::Kind::openWindow:
            if (Win* w = effectWindow(effect, owner, ownerPid)) showWindow(tx, *w);
            break;
        case Effect::Kind::showSheet:
            if (Win* w = effectWindow(effect, owner, ownerPid)) {
                // A sheet hangs from the window it was asked for; a window of its own just shows.
                if (w->parentKey.empty()) {
                    showWindow(tx, *w);
                } else {
                    showSheetOn(tx, *w, sheetParentFor(owner, ownerPid));
                }
                if (Win* shown = windowByKey(effect.target.empty() ? w->key : effect.target); shown && shown->node)
                    notify(tx, shown->pid, shown->node, AXNotification::sheetCreated);
            }
            break;
        case Effect::Kind::closeWindow:
            if (Win* w = effectWindow(effect, owner, ownerPid)) closeWindow(tx, *w);
            break;
        case Effect::Kind::minimize:
            if (Win* w = effectWindow(effect, owner, ownerPid)) minimizeWindow(tx, *w, true);
            break;
        case Effect::Kind::zoom:
            if (Win* w = effectWindow(effect, owner, ownerPid)) zoomWindow(tx, *w);
            break;
        case Effect::Kind::fullScreen:
            if (Win* w = effectWindow(effect, owner, ownerPid)) setFullScreen(tx, *w, !w->fullScreen);
            break;
        case Effect::Kind::save:
            if (Win* w = effectWindow(effect, owner, ownerPid)) saveFrom(tx, *w);
            break;
        case Effect::Kind::send:
            if (Win* w = effectWindow(effect, owner, ownerPid)) sendMessage(tx, *w);
            break;
        default:
            break;
    }
}

void World::applyAppEffect(Tx& tx, const Effect& effect, pid_t32 ownerPid) {
    switch (effect.kind) {
        case Effect::Kind::activateApp:
            if (App* a = appByKey(effect.target)) activateLocked(tx, a->pid, false);
            break;
        case Effect::Kind::launchApp:
            // As an open of the app: the Dock's tiles bring it forward as the Dock does.
            if (const AppSpec* spec = specFor(effect.target)) {
                const App* owner = app(ownerPid);
                const bool dock = owner && owner->bundleID == "com.apple.dock";
                openApplicationLocked(tx, bundlePathOf(*spec), true,
                                      dock ? ActivationWay::dock : ActivationWay::openApplication, nullptr);
            }
            break;
        case Effect::Kind::quitApp: {
            pid_t32 pid = ownerPid;
            if (!effect.target.empty())
                if (App* a = appByKey(effect.target)) pid = a->pid;
            if (App* a = app(pid); a && asksBeforeQuitting(tx, *a)) break;
            terminateLocked(tx, pid);
            break;
        }
        case Effect::Kind::edit:
            // As a Mac's Edit menu does: the command goes to whatever text input has the keyboard.
            if (App* a = app(ownerPid))
                if (Node* f = node(a->focused); f && isTextInput(f->spec.role)) editCommand(tx, *f, effect.text);
            break;
        default:
            break;
    }
}

void World::applyElementEffect(Tx& tx, const Effect& effect, NodeId owner) {
    switch (effect.kind) {
        case Effect::Kind::showMenu: {
            Node* t = effectNode(effect, owner);
            if (!t) break;
            // A target that is not a menu itself, such as a menu-bar item, opens its first child
            // menu.
            if (t->spec.role != AXRoles::menu) {
                for (NodeId c : t->children)
                    if (node(c)->spec.role == AXRoles::menu) {
                        openMenu(tx, c);
                        break;
                    }
            } else {
                openMenu(tx, t->id);
            }
            break;
        }
        case Effect::Kind::closeMenu:
            closeMenus(tx);
            break;
        case Effect::Kind::setValue:
            if (Node* t = effectNode(effect, owner); t && effect.value) setValueLocked(tx, *t, *effect.value);
            break;
        case Effect::Kind::toggle:
            if (Node* t = effectNode(effect, owner)) {
                // A missing or non-numeric value counts as off, so the first toggle gives 1; any
                // nonzero value gives 0.
                auto on = t->spec.value ? t->spec.value->number().value_or(0) : 0;
                setValueLocked(tx, *t, AttributeValue(std::int64_t{on != 0 ? 0 : 1}));
            }
            break;
        case Effect::Kind::navigate:
            if (Node* t = effectNode(effect, owner)) {
                // Without a URL of its own, the address typed into the field that fired it.
                Node* source = node(owner);
                t->spec.url = effect.text.empty() && source ? textOf(source->spec.value) : effect.text;
                notify(tx, t->pid, t->id, AXNotification::loadComplete);
            }
            break;
        case Effect::Kind::runCommand:
            if (Node* t = effectNode(effect, owner); t && effect.text.empty()) {
                // No output given: the command typed after the prompt runs in
                // the real shell, outside the lock; its output and a new
                // prompt follow it.
                const std::string shown = textOf(t->spec.value);
                // The node's id is captured, not the node: the shell may take long, so the element
                // is looked up again and its text reread, and what was added meanwhile stays.
                tx.later([this, id = t->id, line = TerminalShell::typedCommand(shown),
                          prompt = TerminalShell::prompt(shown)] {
                    std::string output = line.empty() ? std::string() : TerminalShell::run(line);
                    if (!output.empty() && output.back() != '\n') output += '\n';
                    Tx again(*this);
                    if (Node* n = node(id))
                        setValueLocked(again, *n, AttributeValue(textOf(n->spec.value) + "\n" + output + prompt));
                });
            } else if (Node* t = effectNode(effect, owner)) {
                std::string v = textOf(t->spec.value);
                if (!v.empty() && v.back() != '\n') v += "\n";
                v += effect.text;
                setValueLocked(tx, *t, AttributeValue(v));
            }
            break;
        case Effect::Kind::focus:
            if (Node* t = effectNode(effect, owner)) focusElement(tx, t->id);
            break;
        case Effect::Kind::select:
            if (Node* t = effectNode(effect, owner)) {
                if (Node* parent = node(t->parent)) {
                    // Selection is exclusive among siblings; the notifications below then name the
                    // parent, whose set of selected rows has changed.
                    for (NodeId c : parent->children) node(c)->spec.selected = false;
                }
                t->spec.selected = true;
                NodeId table = t->parent;
                notify(tx, t->pid, table, AXNotification::selectedRowsChanged);
                notify(tx, t->pid, table, AXNotification::selectedChildrenChanged);
                if (t->spec.role == AXRoles::row) rowSelected(tx, *t);
            }
            break;
        case Effect::Kind::disclose:
            if (Node* t = effectNode(effect, owner)) discloseRow(tx, *t, !t->spec.disclosing.value_or(false));
            break;
        case Effect::Kind::show:
        case Effect::Kind::hide:
            // Asking for the state it already has does nothing, so no notification goes out
            // without a change.
            if (Node* t = effectNode(effect, owner); t && t->spec.hidden != (effect.kind == Effect::Kind::hide)) {
                t->spec.hidden = effect.kind == Effect::Kind::hide;
                if (t->spec.hidden) {
                    notify(tx, t->pid, t->id, AXNotification::uiElementDestroyed);
                } else {
                    notify(tx, t->pid, t->id, AXNotification::created);
                }
                notify(tx, t->pid, t->parent, AXNotification::layoutChanged);
            }
            break;
        case Effect::Kind::step:
            if (Node* t = effectNode(effect, owner)) {
                double v = t->spec.value ? t->spec.value->number().value_or(0) : 0;
                double by = effect.value ? effect.value->number().value_or(1) : 1;
                // Stepping 95 by 10 with a maximum of 100 gives 100. minValue must not exceed
                // maxValue, which std::clamp requires.
                double next = std::clamp(v + by, t->spec.minValue.value_or(-1e300), t->spec.maxValue.value_or(1e300));
                setValueLocked(tx, *t, AttributeValue(next));
            }
            break;
        case Effect::Kind::calculate:
            if (Node* t = effectNode(effect, owner)) {
                Calculator::press(t->calculator, effect.text);
                if (textOf(t->spec.value) != t->calculator.shown) {
                    setValueLocked(tx, *t, AttributeValue(t->calculator.shown));
                }
            }
            break;
        case Effect::Kind::setTitle:
            if (Node* t = effectNode(effect, owner)) {
                t->spec.title = effect.text;
                // The row's title follows for the window's own element, not for one inside it.
                if (Win* w = windowOfNode(t->id); w && w->node == t->id) w->title = effect.text;
                notify(tx, t->pid, t->id, AXNotification::titleChanged);
            }
            break;
        default:
            break;
    }
}

void World::makeFrontmost(Tx& tx, pid_t32 pid) {
    // An app already in front is left alone, its window order included.
    if (frontmost == pid) return;
    App* a = app(pid);
    if (!a || a->terminated) return;
    closeMenus(tx);
    frontmost = pid;
    keyboardHolder = 0;  // the app coming forward takes the keyboard
    a->hidden = false;
    // Its windows come above the other apps' ordinary windows.
    std::stable_partition(windows.begin(), windows.end(), [&](const Win& w) { return w.pid == pid && w.layer == 0; });
    // Raised layers go back on top, as the pass above may have put ordinary windows before them.
    std::stable_partition(windows.begin(), windows.end(), [](const Win& w) { return w.layer > 0; });
    // Taken after `frontmost` changes, so the record says active.
    auto rec = record(*a);
    for (auto& [id, obs] : workspaceObservers)
        if (obs.first == WorkspaceNotification::didActivateApplication) {
            auto cb = obs.second;
            tx.later([cb, rec] { cb(rec); });
        }
    notify(tx, pid, a->node, AXNotification::applicationActivated);
    if (a->mainWindow)
        if (Win* w = windowByNumber(a->mainWindow); w && w->node)
            notify(tx, pid, a->node, AXNotification::focusedWindowChanged);
}

// Moves the row to the front of its layer, then lets keys and main window follow. `w` refers into
// `windows`, so after the erase it no longer stands for this window; callers have to look theirs
// up again as well.
void World::raiseWindow(Tx& tx, Win& w) {
    auto it = std::find_if(windows.begin(), windows.end(), [&](const Win& x) { return x.number == w.number; });
    if (it == windows.end()) return;
    Win copy = *it;
    windows.erase(it);
    // In front of every window of its layer.
    auto at = std::find_if(windows.begin(), windows.end(), [&](const Win& x) { return x.layer <= copy.layer; });
    // With layers 3, 0, 0, a raised layer-0 window goes in at index 1, behind the layer-3 one.
    windows.insert(at, copy);
    takeKeysBack(copy);
    if (App* a = app(copy.pid); a && copy.layer == 0 && copy.node && a->mainWindow != copy.number) {
        a->mainWindow = copy.number;
        notify(tx, copy.pid, copy.node, AXNotification::mainWindowChanged);
        notify(tx, copy.pid, copy.node, AXNotification::focusedWindowChanged);
    }
    if (App* a = app(copy.pid)) keysFollowKeyWindow(tx, *a);
}

void World::showWindow(Tx& tx, Win& w) {
    const std::uint32_t number = w.number;
    // Remembered so windowCreated is sent on opening, not when an open window is raised or brought
    // back from being minimised.
    bool wasOpen = w.open;
    w.open = true;
    w.minimized = false;
    Win* live = windowByNumber(number);
    raiseWindow(tx, *live);
    live = windowByNumber(number);
    if (!wasOpen && live->node) notify(tx, live->pid, live->node, AXNotification::windowCreated);
    if (live->holdsKeyboard && live->node) holdKeyboard(tx, *live);
}

void World::closeWindow(Tx& tx, Win& w) {
    if (!w.open) return;
    // The row and its elements stay, so the window can be shown again later with the same number.
    w.open = false;
    const pid_t32 pid = w.pid;
    const NodeId n = w.node;
    const std::uint32_t number = w.number;
    if (n) notify(tx, pid, n, AXNotification::uiElementDestroyed);
    releaseKeyboard(w);
    if (App* a = app(pid); a && a->mainWindow == number) {
        // The first open ordinary window in front-to-back order takes over as main; 0 remains when
        // there is none.
        a->mainWindow = 0;
        for (const auto& other : windows)
            if (other.pid == pid && other.open && other.layer == 0 && other.node) {
                a->mainWindow = other.number;
                break;
            }
        notify(tx, pid, a->node, AXNotification::focusedWindowChanged);
    }
    // The keyboard goes back to the field the next key window keeps focused.
    if (App* a = app(pid)) keysFollowKeyWindow(tx, *a);
    quitGoesOn(tx, pid);
}

void World::terminateLocked(Tx& tx, pid_t32 pid) {
    App* a = app(pid);
    if (!a || a->terminated) return;
    // The app's row, nodes and windows stay in place; onScreen() counts its windows out through
    // this flag.
    a->terminated = true;
    if (frontmost == pid) {
        // The owner of the topmost visible ordinary window comes forward by plain assignment: no
        // activation is announced and no windows are reordered. With no such window, frontmost is
        // 0.
        frontmost = 0;
        for (const auto& w : windows)
            if (w.pid != pid && onScreen(w) && w.layer == 0) {
                frontmost = w.pid;
                break;
            }
    }
    auto rec = record(*a);
    for (auto& [id, obs] : workspaceObservers)
        if (obs.first == WorkspaceNotification::didTerminateApplication) {
            auto cb = obs.second;
            tx.later([cb, rec] { cb(rec); });
        }
}

void World::focusElement(Tx& tx, NodeId id) {
    Node* n = node(id);
    App* a = n ? app(n->pid) : nullptr;
    if (!a) return;
    // The window gets the keys first. Otherwise focusNode would just note the element in its
    // window and leave the app's focus as it was.
    if (Win* w = windowOfNode(id); w && w->open && w->number != keyWindowOf(*a)) {
        if (w->layer == 0) {
            raiseWindow(tx, *w);
        } else {
            holdKeyboard(tx, *w);
        }
    }
    focusNode(tx, id);
}

void World::keysFollowKeyWindow(Tx& tx, App& a) {
    // Focus on an element outside every window (an app's own list) stays where it is.
    if (Node* current = node(a.focused); current && !windowOfNode(current->id)) return;
    NodeId wanted = 0;
    if (Win* key = windowByNumber(keyWindowOf(a)); key && key->open && key->node)
        if (Node* f = node(key->focused); f && windowOfNode(f->id) == key) wanted = f->id;
    if (wanted == a.focused) return;
    // Cleared first, so an app whose key window has nothing focused ends up without focus.
    a.focused = 0;
    if (wanted) focusNode(tx, wanted);
}

void World::focusNode(Tx& tx, NodeId id) {
    Node* n = node(id);
    if (!n) return;
    App* a = app(n->pid);
    if (!a) return;
    // The window remembers it; it has the keys only while that window is the app's key window.
    if (Win* w = windowOfNode(id)) {
        w->focused = id;
        // Focus in a window without the keys is stored and nobody is told; keysFollowKeyWindow
        // picks it up when that window gets them.
        if (w->number != keyWindowOf(*a)) return;
    }
    if (a->focused == id) return;
    a->focused = id;
    if (isTextInput(n->spec.role)) {
        auto length = static_cast<std::int64_t>(Text::utf16Length(textOf(n->spec.value)));
        // The text may have become shorter than the stored selection; one starting past its end
        // becomes a caret there.
        if (n->selection.location > length) n->selection = {length, 0};
    }
    notify(tx, n->pid, id, AXNotification::focusedUIElementChanged);
}

void World::setValueLocked(Tx& tx, Node& n, AttributeValue value) {
    // Setting an equal value does nothing, which stops elements whose valueChanged behaviours set
    // each other to the same value from going round forever.
    if (n.spec.value && *n.spec.value == value) return;
    n.spec.value = std::move(value);
    if (isTextInput(n.spec.role)) {
        auto length = static_cast<std::int64_t>(Text::utf16Length(textOf(n.spec.value)));
        n.selection = {length, 0};
        n.editing = {};  // a new text: nothing to undo in it
    }
    notify(tx, n.pid, n.id, AXNotification::valueChanged);
    if (!n.spec.mirrors.empty()) {
        const double v = n.spec.value->number().value_or(0);
        if (n.spec.mirrors == "outputVolume") {
            // A slider set to 130 gives volume 1.0; settingsChanged then writes 100 back into it,
            // so control and setting agree.
            audio.volume = std::clamp(v / 100, 0.0, 1.0);
            for (double& channel : audio.channels) channel = audio.volume;
        } else if (n.spec.mirrors == "outputMuted") {
            audio.muted = v != 0;
        } else {
            setSystemMirror(n.spec.mirrors, system, v);
        }
        settingsChanged(tx);
    }
    // Fired last, so the behaviours see the new setting and the mirrored controls already updated.
    fire(tx, n.id, "valueChanged");
}

void World::settingsChanged(Tx& tx) {
    for (auto& [id, n] : nodes) {
        auto v = mirroredValue(n.spec.mirrors, audio, system);
        if (!v || (n.spec.value && *n.spec.value == *v)) continue;
        // Written straight to the node, not through setValueLocked, which would call back here and
        // fire valueChanged behaviours.
        n.spec.value = std::move(v);
        notify(tx, n.pid, id, AXNotification::valueChanged);
    }
}

// ---------------------------------------------------------------- hit-testing

NodeId World::deepestAt(NodeId root, Point p) {
    // Gives the deepest element at the point below `root`, root itself when just its own frame
    // holds it, else 0.
    Node* n = node(root);
    if (!n || n->spec.hidden) return 0;
    // Later children are drawn over earlier ones.
    for (auto it = n->children.rbegin(); it != n->children.rend(); ++it) {
        Node* c = node(*it);
        // Scroll bars overlay the content, which takes the clicks under them.
        if (!c || !present(*c) || c->window || c->isMenuBar || c->scrollBar != Axis::none) continue;
        auto f = frameOf(*c);
        if (f && f->contains(p)) {
            NodeId deeper = deepestAt(*it, p);
            return deeper ? deeper : *it;
        }
        if (!f) {
            // A frameless group: look inside it.
            if (NodeId inner = deepestAt(*it, p)) return inner;
        }
    }
    auto own = frameOf(*n);
    return own && own->contains(p) ? root : 0;
}

// The order decides what covers what: open menus, the front app's menu bar, the preferred window,
// then windows front to back. `onlyPid` skips what belongs to other apps, so it can find an
// element they cover. 0 means nothing is there.
NodeId World::hitTest(Point p, std::optional<pid_t32> onlyPid, std::uint32_t preferWindow) {
    // Open menus float over everything.
    for (auto it = openMenus.rbegin(); it != openMenus.rend(); ++it) {
        Node* m = node(*it);
        if (!m || (onlyPid && m->pid != *onlyPid)) continue;
        if (auto f = frameOf(*m); f && f->contains(p)) {
            NodeId d = deepestAt(*it, p);
            return d ? d : *it;
        }
    }
    // The menu bar of the frontmost app.
    if (App* front = app(frontmost); front && (!onlyPid || *onlyPid == frontmost)) {
        if (Node* bar = node(front->menuBar); bar && frameOf(*bar) && frameOf(*bar)->contains(p)) {
            NodeId d = deepestAt(front->menuBar, p);
            return d ? d : front->menuBar;
        }
    }
    // The preferred window answers even where others cover it, and its alpha and ignoresMouse are
    // not asked about.
    if (preferWindow)
        if (Win* w = windowByNumber(preferWindow); w && w->node && onScreen(*w) && w->frame.contains(p))
            if (!onlyPid || w->pid == *onlyPid) {
                NodeId d = deepestAt(w->node, p);
                return d ? d : w->node;
            }
    for (auto& w : windows) {
        // Clicks fall through fully transparent windows, and those that ignore the mouse, to what
        // lies behind.
        if (!onScreen(w) || w.alpha <= 0 || w.ignoresMouse || !w.frame.contains(p)) continue;
        if (onlyPid && w.pid != *onlyPid) continue;
        if (w.node) {
            NodeId d = deepestAt(w.node, p);
            return d ? d : w.node;
        }
        // A row without a window element (the Dock): the app's own elements.
        App* a = app(w.pid);
        if (!a) continue;
        for (NodeId c : node(a->node)->children) {
            Node* cn = node(c);
            // Windows have rows of their own and the menu bar is handled above, so just the app's
            // loose elements count here. When none holds the point, the search goes on behind.
            if (cn->window || cn->isMenuBar) continue;
            if (auto f = frameOf(*cn); f && f->contains(p)) {
                NodeId d = deepestAt(c, p);
                return d ? d : c;
            }
        }
    }
    return 0;
}

}  // namespace ToviSim
