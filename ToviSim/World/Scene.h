#pragma once
// Scenes: what a simulated desktop starts with. A scene is plain data
// (displays, running and installed apps with their windows, element trees,
// menus and behaviours, the pasteboard, preferences, permissions, audio),
// written in code with the small builders below or read from JSON
// (SceneJson.h; the format is in docs/platform.md).
//
//   Scene scene = Scene::standard();                  // one display, Finder, the Dock
//   auto& editor = scene.addApp(AppSpec::make("TextEdit", "com.apple.TextEdit"));
//   auto& doc = editor.addWindow(WindowSpec::make("Untitled", makeRect(200, 120, 800, 600)));
//   doc.add(NodeSpec::textArea("body").withValue("Hello"));
//   doc.add(NodeSpec::button("Close").on("press", Effect::closeWindow()));
//   editor.menu("File").add(NodeSpec::menuItem("Save", "s", CarbonModifier::cmdKey)
//                              .on("press", Effect::showSheet("save")));
//
// Nodes, windows and apps carry a `key` that behaviours and tests use to
// name them (SimDesktop::element(key)); a key defaults to the identifier.
// Frames are global top-left points; a node without a frame has none.
#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ToviPlatform/Data/Dates.h"
#include "ToviPlatform/Desktop/AXTypes.h"
#include "ToviPlatform/Desktop/AppWindows.h"
#include "ToviPlatform/Desktop/HotKeys.h"
#include "ToviPlatform/Desktop/Keychain.h"
#include "ToviPlatform/Desktop/NetworkPath.h"
#include "ToviPlatform/Desktop/Pasteboard.h"
#include "ToviPlatform/Desktop/Permissions.h"
#include "ToviPlatform/Desktop/PropertyList.h"
#include "ToviPlatform/Desktop/Windows.h"
#include "ToviPlatform/Desktop/Workspace.h"
#include "ToviSim/World/SystemState.h"
#include "ToviPlatform/Text/AssistantName.h"

namespace ToviSim {

// The simulation is written in the platform's own vocabulary.
using namespace ToviPlatform;

// What a behaviour does. `target` names a node, window or app by key; an
// empty target means the element the behaviour belongs to (or its window).
struct Effect {
    enum class Kind {
        openWindow,   // shows the (hidden) window `target`, in front, as main
        closeWindow,  // removes window `target` (default: own window, or the app's key window) from the screen
        minimize,     // minimises window `target` (the same default)
        zoom,         // zooms window `target` to its display's visible frame, or back (the same default)
        fullScreen,   // takes window `target` into full screen, or out of it (the same default)
        showSheet,    // shows the hidden sheet or dialog window `target` over its parent
        showMenu,     // opens the menu `target` (default: own child menu)
        closeMenu,    // closes every open menu
        setValue,     // sets `target`'s value to `value`
        toggle,       // flips `target`'s value between 0 and 1 (checkboxes, switches)
        navigate,     // web area `target` loads `text` (a URL): its AXURL changes, AXLoadComplete
        runCommand,   // terminal `target` appends `text` (the output) after the typed command;
                      // with no text, the typed command runs in the real shell (TerminalShell.h)
        focus,        // focuses `target`
        select,       // selects `target` among its siblings
        disclose,     // flips `target`'s disclosing state
        step,         // moves slider `target` by `value` (a number)
        activateApp,  // brings app `target` to the front
        launchApp,    // starts installed app `target` (a bundle id)
        quitApp,      // terminates app `target` (default: own app)
        setTitle,     // sets `target`'s title to `text`
        calculate,    // calculator display `target` takes keypad key `text` (Calculator.h)
        edit,         // the app's focused text input runs Edit command `text` (copy, cut, paste,
                      // selectAll, undo, redo, delete; TextEditing.h)
        show,         // node `target` (hidden) shows: a revealed button, a tooltip
        hide,         // node `target` hides again
        save,         // writes document window `target` (default: own window, or the app's key window) to its
                      // file; from a save sheet, to the sheet's name field in its "Where" pop-up's folder
        send,         // sends message window `target` (the same default): its fields described "To:", "Cc:" and
                      // "Subject:", its first text area and the files attached there go to the outbox as they
                      // stand (SimDesktop::outbox), and the window closes
    };
    Kind kind = Kind::setValue;
    std::string target;
    std::optional<AttributeValue> value;
    std::string text;
    double delay = 0;  // seconds of virtual time before it happens

    static Effect openWindow(std::string window) { return {Kind::openWindow, std::move(window)}; }
    static Effect closeWindow(std::string window = {}) { return {Kind::closeWindow, std::move(window)}; }
    static Effect minimize(std::string window = {}) { return {Kind::minimize, std::move(window)}; }
    static Effect zoom(std::string window = {}) { return {Kind::zoom, std::move(window)}; }
    static Effect fullScreen(std::string window = {}) { return {Kind::fullScreen, std::move(window)}; }
    static Effect showSheet(std::string window) { return {Kind::showSheet, std::move(window)}; }
    static Effect showMenu(std::string menu = {}) { return {Kind::showMenu, std::move(menu)}; }
    static Effect closeMenu() { return {Kind::closeMenu}; }
    static Effect setValue(std::string node, AttributeValue v) {
        return {Kind::setValue, std::move(node), std::move(v)};
    }
    static Effect toggle(std::string node = {}) { return {Kind::toggle, std::move(node)}; }
    static Effect navigate(std::string webArea, std::string url) {
        return {Kind::navigate, std::move(webArea), std::nullopt, std::move(url)};
    }
    static Effect runCommand(std::string terminal, std::string output) {
        return {Kind::runCommand, std::move(terminal), std::nullopt, std::move(output)};
    }
    static Effect select(std::string node = {}) { return {Kind::select, std::move(node)}; }
    static Effect disclose(std::string node = {}) { return {Kind::disclose, std::move(node)}; }
    static Effect step(std::string node, double by) { return {Kind::step, std::move(node), AttributeValue(by)}; }
    static Effect activateApp(std::string app) { return {Kind::activateApp, std::move(app)}; }
    static Effect launchApp(std::string bundleID) { return {Kind::launchApp, std::move(bundleID)}; }
    static Effect quitApp(std::string app = {}) { return {Kind::quitApp, std::move(app)}; }
    static Effect setTitle(std::string node, std::string title) {
        return {Kind::setTitle, std::move(node), std::nullopt, std::move(title)};
    }
    static Effect calculate(std::string display, std::string key) {
        return {Kind::calculate, std::move(display), std::nullopt, std::move(key)};
    }
    static Effect edit(std::string command) { return {Kind::edit, {}, std::nullopt, std::move(command)}; }
    static Effect show(std::string node) { return {Kind::show, std::move(node)}; }
    static Effect hide(std::string node) { return {Kind::hide, std::move(node)}; }
    static Effect save(std::string window = {}) { return {Kind::save, std::move(window)}; }
    static Effect send(std::string window = {}) { return {Kind::send, std::move(window)}; }
    Effect after(double seconds) const {
        Effect e = *this;
        e.delay = seconds;
        return e;
    }
};

// A behaviour: effects that run when the element gets `on`: "press"
// (AXPress or a click), "doubleClick" (AXOpen or a double click), "confirm"
// (AXConfirm or Return in a field), "cancel" (AXCancel or Escape),
// "increment", "decrement", "showMenu" (AXShowMenu or a right click),
// "valueChanged", "selected" (a row selected, by a click, AXSelected or its
// table's AXSelectedRows), "hover" and "unhover" (the pointer comes over the element
// or leaves it; a hover effect given `after` happens only if the pointer is
// still there), "hold" (the mouse button held down on it for its
// `holdDelay`; the release is then no click), "key:<typed>" (a character typed, or "key:return" /
// "key:escape", while no text input of the app has the keyboard; the app's
// front window is searched).
struct Behaviour {
    std::string on = "press";
    std::vector<Effect> effects;
};

// A menu item's key equivalent: the character and the Carbon modifiers.
struct KeyEquivalent {
    std::string character;  // lower case, as typed ("s", ",")
    std::uint32_t modifiers = CarbonModifier::cmdKey;
    bool operator==(const KeyEquivalent&) const = default;
};

struct NodeSpec {
    std::string role;
    std::string subrole;
    std::string key;
    std::string title;
    std::string description;
    std::string help;
    std::string placeholder;
    std::string identifier;
    std::string roleDescription;  // empty: the system's words for the role
    std::optional<AttributeValue> value;
    std::optional<Rect> frame;
    bool enabled = true;
    bool focused = false;
    bool selected = false;
    std::optional<bool> disclosing;
    std::optional<std::int64_t> disclosureLevel;
    std::optional<std::string> url;
    std::optional<double> minValue;
    std::optional<double> maxValue;
    std::optional<KeyEquivalent> shortcut;             // menu items
    std::vector<std::string> actions;                  // beyond the role's own
    std::set<std::string> withoutActions;              // of the role's own, those it does not offer
    std::set<std::string> settable;                    // beyond the role's own
    std::map<std::string, AttributeValue> attributes;  // extra attributes, as read
    std::set<std::string> unsupported;                 // attributes that answer -25205
    bool ignoresInserts = false;                       // accepts AX writes of text but keeps its value
    bool hidden = false;                               // not in the tree until shown (menus, late content)
    // "outputVolume" (0–100) or "outputMuted" (0/1): the value follows the
    // system's output audio, and setting it sets the audio.
    std::string mirrors;
    // Drags (Drags.cpp): a slider's value moves in steps of `step` from its minimum; a table, outline
    // or list whose rows reorder by dragging; a canvas that keeps the strokes drawn on it; what a
    // file dropped on it does ("attach": it becomes an attachment element inside; "move": it moves
    // into the folder the node's url, or its window's document, names).
    std::optional<double> step;
    bool reorderable = false;
    bool canvas = false;
    std::string drops;
    // Seconds a press must last before a "hold" behaviour runs.
    double holdDelay = 0.5;
    std::vector<Behaviour> behaviours;
    std::vector<NodeSpec> children;

    NodeSpec& add(NodeSpec child) {
        children.push_back(std::move(child));
        return children.back();
    }
    NodeSpec& on(std::string trigger, Effect effect) {
        for (auto& b : behaviours)
            if (b.on == trigger) {
                b.effects.push_back(std::move(effect));
                return *this;
            }
        behaviours.push_back({std::move(trigger), {std::move(effect)}});
        return *this;
    }
    NodeSpec withKey(std::string k) const {
        auto n = *this;
        n.key = std::move(k);
        return n;
    }
    NodeSpec withFrame(Rect r) const {
        auto n = *this;
        n.frame = r;
        return n;
    }
    NodeSpec withValue(AttributeValue v) const {
        auto n = *this;
        n.value = std::move(v);
        return n;
    }
    NodeSpec withTitle(std::string t) const {
        auto n = *this;
        n.title = std::move(t);
        return n;
    }
    NodeSpec withDescription(std::string d) const {
        auto n = *this;
        n.description = std::move(d);
        return n;
    }
    NodeSpec withPlaceholder(std::string p) const {
        auto n = *this;
        n.placeholder = std::move(p);
        return n;
    }
    NodeSpec withIdentifier(std::string i) const {
        auto n = *this;
        n.identifier = std::move(i);
        return n;
    }
    NodeSpec withSubrole(std::string s) const {
        auto n = *this;
        n.subrole = std::move(s);
        return n;
    }
    NodeSpec focusedNode() const {
        auto n = *this;
        n.focused = true;
        return n;
    }
    NodeSpec disabled() const {
        auto n = *this;
        n.enabled = false;
        return n;
    }
    // A context menu: a right click or AXShowMenu opens it at the pointer.
    NodeSpec withMenu(std::vector<NodeSpec> items) const;
    NodeSpec withChildren(std::vector<NodeSpec> c) const {
        auto n = *this;
        n.children = std::move(c);
        return n;
    }

    static NodeSpec make(std::string role, std::string title = {});
    static NodeSpec button(std::string title);
    static NodeSpec checkBox(std::string title, bool on = false);
    static NodeSpec textField(std::string key, std::string value = {});
    static NodeSpec secureField(std::string key, std::string value = {});
    static NodeSpec searchField(std::string key, std::string value = {});
    static NodeSpec textArea(std::string key, std::string value = {});
    static NodeSpec staticText(std::string text);
    static NodeSpec link(std::string title, std::string url);
    static NodeSpec group(std::string title = {});
    static NodeSpec scrollArea(std::string key = {});
    static NodeSpec webArea(std::string key, std::string url, std::string title = {});
    static NodeSpec slider(std::string key, double value, double min = 0, double max = 100);
    static NodeSpec outline(std::string key = {});
    static NodeSpec row(std::string title, std::int64_t level = 0);
    static NodeSpec list(std::string key = {});
    // A pop-up button choosing among `options`: its menu, one item each.
    static NodeSpec popUpButton(std::string title, std::string value, const std::vector<std::string>& options = {});
    // A combo box: an editable field, its button and the list of `options` the button shows.
    static NodeSpec comboBox(std::string key, std::string value, const std::vector<std::string>& options);
    static NodeSpec radioGroup(std::string title = {});
    static NodeSpec radioButton(std::string title, bool on = false);
    static NodeSpec menuItem(std::string title, std::string shortcutChar = {},
                             std::uint32_t modifiers = CarbonModifier::cmdKey);
    static NodeSpec menuSeparator();
    // A menu item whose press opens a submenu of `items` beside it.
    static NodeSpec submenu(std::string title, std::vector<NodeSpec> items);
    static NodeSpec dockItem(std::string title, std::string subrole = "AXApplicationDockItem");
};

// Where a row shows what inside it has no frame of its own (its cells and
// their texts): past the row's indent and disclosure triangle.
[[nodiscard]] inline Rect rowContentFrame(const Rect& row, std::int64_t level) {
    const double indent = 8 + 16.0 * static_cast<double>(level) + 14;
    return makeRect(row.minX() + indent, row.minY(), std::max(0.0, row.width() - indent - 6), row.height());
}

struct WindowSpec {
    std::string key;
    std::string title;
    Rect frame = makeRect(100, 100, 800, 600);
    std::string role = "AXWindow";  // empty: a window-server row with no accessibility window
    std::string subrole = "AXStandardWindow";
    std::int64_t layer = 0;
    double alpha = 1;
    bool shown = true;  // false: appears only through a behaviour
    bool minimized = false;
    double appearAfter = 0;               // seconds after the scene starts (or the app launches)
    std::string document;                 // AXDocument: a file URL; inside the scene's home, the file's text
                                          // shows in the window's first text area and Save writes it back
    std::string parent;                   // sheets: the window they attach to
    std::optional<std::uint32_t> number;  // window server number (default: assigned)
    // Takes the keyboard when shown, its app in front or not (a launcher
    // panel, a floating panel, the system's security dialog).
    bool holdsKeyboard = false;
    bool fullScreen = false;      // shows over its whole display
    std::optional<Size> minSize;  // the smallest size dragging its edges gives it
    // What the agent knows of its own windows (Scene::selfWindows): a panel, one that lets
    // clicks through, the bar's or the reading card's panel, the bar summoned.
    bool panel = false;
    bool ignoresMouse = false;
    AppWindowRole appRole = AppWindowRole::other;
    bool summoned = false;
    std::vector<NodeSpec> children;

    NodeSpec& add(NodeSpec child) {
        children.push_back(std::move(child));
        return children.back();
    }
    static WindowSpec make(std::string title, Rect frame, std::string key = {});
    static WindowSpec sheet(std::string key, std::string parent, Rect frame);
    static WindowSpec dialog(std::string key, std::string title, Rect frame);
};

// Faults an app can show.
struct AppFaults {
    bool hung = false;               // answers no accessibility request (-25204 after the time-out)
    double responseDelay = 0;        // seconds each accessibility request takes
    bool activationRefused = false;  // activation requests are taken but it never comes forward
    double activationDelay = 0;      // seconds before an activation takes
    // Ways of activating it (Activation.h names) that are taken but never bring it forward, while the
    // others do; and the seconds an activation by one way takes (in place of activationDelay).
    std::set<std::string> refusedActivations;
    std::map<std::string, double> activationDelays;
    double launchDelay = 0;           // seconds from launch to running
    bool quitsOnLaunch = false;       // exits right after starting
    bool ignoresTerminate = false;    // terminate() is taken but it keeps running
    bool ignoresReopen = false;       // opened without a window, it makes none
    bool ignoresPostedMouse = false;  // mouse events posted to the process alone are dropped
    bool axDisabled = false;          // its tree cannot be read at all (-25211)
};

struct AppSpec {
    std::string key;
    std::string name;
    std::string bundleID;
    std::string bundlePath;      // default: /Applications/<name>.app
    std::optional<pid_t32> pid;  // default: assigned from 501 up
    ActivationPolicy policy = ActivationPolicy::regular;
    bool running = true;  // false: installed only
    bool frontmost = false;
    bool hidden = false;
    std::optional<Date> launchDate;
    std::optional<PlistDict> info;  // Info.plist beyond the derived keys
    AppFaults faults;
    std::vector<std::string> documentTypes;  // file extensions it opens ("txt"); empty: any
    // The dialog (a window key) a quit shows instead of quitting while one of
    // its documents is edited; empty: it quits.
    std::string unsavedDialog;
    std::vector<WindowSpec> windows;
    std::vector<NodeSpec> menuBar;  // AXMenuBarItem nodes, each with one AXMenu child
    std::vector<NodeSpec> extras;   // application-level children beyond windows and menu bar
    // Attributes of the application element beyond its own (e.g. "AXManualAccessibility" of
    // Chromium apps) and which of them may be set.
    std::map<std::string, AttributeValue> attributes;
    std::set<std::string> settable;

    WindowSpec& addWindow(WindowSpec window) {
        windows.push_back(std::move(window));
        return windows.back();
    }
    // The menu of the menu-bar item `title` (made when missing).
    NodeSpec& menu(const std::string& title);
    static AppSpec make(std::string name, std::string bundleID, std::string key = {});
};

// Where an app's bundle is: its own path, or /Applications/<name>.app.
[[nodiscard]] inline std::string bundlePathOf(const AppSpec& app) {
    return app.bundlePath.empty() ? "/Applications/" + app.name + ".app" : app.bundlePath;
}

struct DisplaySpec {
    std::uint32_t id = 1;
    Rect frame = makeRect(0, 0, 1440, 900);
    double scale = 2;
    bool main = true;
    double menuBarHeight = 25;
    double dockHeight = 70;  // the Dock's band at the bottom of the visible frame
};

struct PermissionsSpec {
    bool accessibility = true;
    bool listenEvents = true;
    bool postEvents = true;
    bool screenCapture = true;
    AuthorizationStatus microphone = AuthorizationStatus::authorized;
    AuthorizationStatus camera = AuthorizationStatus::authorized;
    AuthorizationStatus speech = AuthorizationStatus::authorized;
    // Automation answers by target bundle id; others: granted.
    std::map<std::string, std::int32_t> automation;
    // What a prompt answers when asked (the person's choice).
    bool grantOnPrompt = false;
};

// The login keychain's generic passwords, and its faults: locked (every
// call is interactionNotAllowed) or absent (notAvailable). An item's data
// is bytes, so an item of empty or non-UTF-8 data is placed as any other.
struct KeychainItemSpec {
    std::string service;
    std::string account;
    std::string label;
    std::string accessible{SecAccessible::afterFirstUnlock};
    std::string data;
    bool operator==(const KeychainItemSpec&) const = default;
};

struct KeychainSpec {
    bool locked = false;
    bool absent = false;
    std::vector<KeychainItemSpec> items;  // in the order added
};

struct AudioSpec {
    bool hasDevice = true;
    bool hasMainVolume = true;  // 'vmvc'
    bool hasMute = true;
    double volume = 0.5;
    std::vector<double> channels;  // per-channel volumes (1, 2) when no main volume
    bool muted = false;
};

// A hot key another app holds.
struct TakenHotKey {
    std::uint32_t keyCode = 0;
    std::uint32_t modifiers = 0;
    std::string by;
};

struct Scene {
    std::vector<DisplaySpec> displays{DisplaySpec{}};
    Point cursor{720, 450};
    std::vector<AppSpec> apps;
    std::vector<InstalledApplication> installed;                     // beyond the apps' own bundles
    std::map<std::string, std::vector<PasteboardItem>> pasteboards;  // by name; "" is general
    std::map<std::string, PlistDict> preferences;                    // by domain
    PermissionsSpec permissions;
    AudioSpec audio;
    KeychainSpec keychain;
    std::vector<TakenHotKey> takenHotKeys;
    std::string inputSource = "com.apple.keylayout.US";
    std::vector<std::string> shortcuts;  // the person's Shortcuts (names)
    // The folder documents live in (the test's temporary home): no file
    // outside it is ever read or written. Empty: documents are text only.
    std::string home;
    SystemSpec system;  // brightness, media, screen lock, Do Not Disturb, the Trash, program times
    // The network path at the start: Wi-Fi with one address.
    NetworkPathState network{
        .status = NetworkPathStatus::satisfied,
        .interfaces = {{.name = "en0", .kind = NetworkInterfaceKind::wifi, .addresses = {"192.168.1.20"}}},
        .supportsIPv4 = true};
    // The agent's own process (Lanternfly).
    pid_t32 selfPid = 400;
    std::string selfName = ToviPlatform::AssistantName::named("@NAME@");
    std::string selfBundleID = "com.lanternfly.app";
    // Its own windows (the bar, the reading card, the main window): captures leave them out,
    // and the agent never acts on them.
    std::vector<WindowSpec> selfWindows;

    AppSpec& addApp(AppSpec app) {
        apps.push_back(std::move(app));
        return apps.back();
    }
    // One 1440×900 display at scale 2, Finder running with no windows, and
    // the Dock with a Finder tile (addDock again after adding apps for theirs).
    static Scene standard();
    // Adds the Dock app (replacing one added before) with tiles for `tiles`
    // (names) plus the Trash, and its "persistent-apps" preference.
    void addDock(const std::vector<std::string>& tiles);
};

}  // namespace ToviSim
