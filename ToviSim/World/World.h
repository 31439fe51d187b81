#pragma once
// The simulated desktop's state and its rules. One mutex guards it all;
// every facility call runs as a Tx: it takes the lock, first lets due
// scheduled effects happen, works, and delivers the callbacks it collected
// (notifications, tap events, completions) after the lock is released.
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ToviPlatform/Desktop/Desktop.h"
#include "ToviSim/Apps/Calculator.h"
#include "ToviSim/World/Activation.h"
#include "ToviSim/World/Drags.h"
#include "ToviSim/World/Records.h"
#include "ToviSim/World/Scene.h"
#include "ToviSim/World/SystemState.h"
#include "ToviSim/World/TextEditing.h"
#include "ToviSim/World/TextLayout.h"

namespace ToviSim {

using NodeId = std::uint64_t;

// The axis a scroll bar moves its area along.
enum class Axis : std::uint8_t { none, vertical, horizontal };

struct Node {
    NodeId id = 0;
    pid_t32 pid = 0;
    NodeId parent = 0;
    std::vector<NodeId> children;
    NodeSpec spec;                     // the node's own fields (children are in `children`)
    TextRange selection;               // text inputs: the selection, UTF-16 units
    TextEditState editing;             // text inputs: the Shift end, undo and redo
    Point scrolled;                    // scroll areas and web areas: points scrolled right and down
    Axis scrollBar = Axis::none;       // the scroll bars a scroll area makes for itself
    bool knob = false;                 // a scroll bar's value indicator
    double rowShift = 0;               // outline rows and what they hold: points moved by the rows folded above
    std::uint32_t window = 0;          // window nodes: their number
    Calculator::State calculator;      // calculator displays: the sum under way
    mutable TextLayout::Cache layout;  // text views: their lines as painted
    bool isApp = false;
    bool isMenuBar = false;
};

struct Win {
    std::uint32_t number = 0;
    pid_t32 pid = 0;
    std::string key;
    std::string title;
    Rect frame;
    std::int64_t layer = 0;
    double alpha = 1;
    bool open = true;  // shown (not yet shown, or closed: false)
    bool minimized = false;
    NodeId node = 0;  // 0: a window-server row with no accessibility window
    std::string parentKey;
    bool holdsKeyboard = false;  // takes the keyboard when it shows, its app in front or not
    bool fullScreen = false;
    std::optional<Rect> unzoomedFrame;  // zoomed: the frame the zoom button gives back
    std::optional<Rect> windowedFrame;  // full screen: the frame leaving it gives back
    std::string document;               // its file URL (empty: none)
    bool edited = false;                // changed since loaded or saved
    std::optional<Size> minSize;        // dragging its edges gives it at least this
    NodeId focused = 0;                 // the element that has the keys while this is its app's key window
    // The agent's own windows: as the app knows them (WindowSpec), and ordered out by it; the
    // window server takes an ordered-out window away (open false) after World::orderOutDelay.
    bool panel = false;
    bool ignoresMouse = false;
    AppWindowRole appRole = AppWindowRole::other;
    bool summoned = false;
    bool orderedOut = false;
};

struct App {
    pid_t32 pid = 0;
    std::string key;
    std::string name;
    std::string bundleID;
    std::string bundlePath;
    ActivationPolicy policy = ActivationPolicy::regular;
    bool hidden = false;
    bool terminated = false;
    bool finishedLaunching = true;
    std::optional<Date> launchDate;
    AppFaults faults;
    NodeId node = 0;
    NodeId menuBar = 0;
    NodeId focused = 0;
    std::uint32_t mainWindow = 0;
    std::uint32_t keyWindow = 0;  // a panel taking the app's keys instead of its main window (0: none)
    bool quitting = false;        // a quit waits on its unsaved-changes dialog
};

struct ObserverRecord {
    std::uint64_t id = 0;
    pid_t32 pid = 0;
    AXObserver::Callback callback;
    std::set<std::pair<NodeId, std::string>> subscriptions;
    RunLoop runLoop;
    bool alive = true;
};

struct TapRecord {
    std::uint64_t id = 0;
    std::uint64_t mask = 0;
    EventTap::Callback callback;
    RunLoop runLoop;
    bool enabled = false;
    bool valid = true;
};

struct Board {
    std::vector<PasteboardItem> items;
    std::int64_t changeCount = 0;
    double handOverDelay = 0;
};

struct HotKeyRecord {
    HotKeyRef ref = 0;
    std::uint32_t keyCode = 0;
    std::uint32_t modifiers = 0;
    HotKeyID id;
};

class World : public std::enable_shared_from_this<World> {
public:
    World(Timebase& clock, Scene scene);
    ~World();
    // Stops the timer thread; the first call only, while the clock lives.
    void shutdown();

    Timebase& clock;
    mutable std::mutex mutex;

    // A locked stretch of work; deliveries run after unlocking, in order.
    // One that may change the world moves its revision on; one that only
    // reads leaves it, unless the effects it settled on the way in did
    // something.
    class Tx {
    public:
        enum class Intent : std::uint8_t { change, read };
        explicit Tx(World& world, Intent intent = Intent::change);
        ~Tx();
        Tx(const Tx&) = delete;
        Tx& operator=(const Tx&) = delete;
        void later(std::function<void()> delivery) { world_.outbox_.push_back(std::move(delivery)); }
        World& world() { return world_; }
        // Something changed in this stretch (settled effects, in one that reads).
        void changed() { changes_ = true; }

    private:
        World& world_;
        std::unique_lock<std::mutex> lock_;
        bool changes_;
    };

    // Moves on with every stretch of work that may have changed the world
    // (so with every change to what a display shows); reads never move it.
    [[nodiscard]] std::uint64_t revision() const { return revision_.load(); }

    // --- state (guarded by `mutex`)
    Scene scene;  // the scene as loaded (specs of apps not running are launched from here)
    std::vector<Display> displays;
    Point cursor;
    std::map<pid_t32, App> apps;
    std::vector<pid_t32> appOrder;  // launch order
    std::map<NodeId, Node> nodes;
    std::vector<Win> windows;  // front to back, open or not
    pid_t32 frontmost = 0;
    pid_t32 keyboardHolder = 0;  // an app holding the keyboard while another is in front (0: none)
    PermissionsSpec permissions;
    AudioSpec audio;
    std::map<std::string, Board> boards;
    std::map<std::string, PlistDict> preferences;
    int failingPreferenceWrites = 0;  // writes still to fail, as on a full disk
    KeychainSpec keychain;
    std::vector<TakenHotKey> takenHotKeys;
    std::vector<HotKeyRecord> hotKeys;
    std::vector<std::pair<EventHandlerRef, HotKeys::Handler>> hotKeyHandlers;
    std::string inputSource;
    std::map<std::uint64_t, std::function<void()>> sourceObservers;
    std::map<std::uint64_t, std::pair<std::string, std::function<void(const RunningApplication&)>>> workspaceObservers;
    std::map<std::uint64_t, std::shared_ptr<ObserverRecord>> observers;
    std::map<std::uint64_t, std::shared_ptr<TapRecord>> taps;
    std::vector<PostedEvent> events;
    std::vector<ProgramCall> programCalls;
    std::map<std::uint64_t, ProgramRun> runningPrograms;  // served runs under way, by id
    std::vector<std::pair<pid_t32, std::string>> notificationLog;
    std::vector<std::string> openedURLs;
    std::vector<SentMessage> outbox;  // messages sent, oldest first
    float globalTimeout = 6.0f;       // the system's default messaging time-out
    std::uint64_t nextId = 1;
    std::uint32_t nextWindowNumber = 100;
    pid_t32 nextPid = 501;
    pid_t32 windowServerPid = 88;
    bool displayAsleep = false;
    SystemSpec system;  // brightness, media, the screen lock, Do Not Disturb, the Trash (SystemState.cpp)
    // The network path, the wakes from sleep and the session's notices (SimNetworkAndWake.cpp); each
    // keeps its own lock and is published outside the world's.
    Watchers<NetworkPathState> networkPath;
    Watchers<WakeEvent> wakes;
    Watchers<SessionNotice> sessionNotices;
    // Tells the session's watchers after the lock.
    void sessionNotice(Tx& tx, SessionNotice notice);
    // The agent's own windows (SimAppWindows.cpp): their changes, told like networkPath; the
    // seconds the window server takes to drop a window the agent ordered out.
    Watchers<AppWindowsChange> ownWindowChanges;
    double orderOutDelay = 0;
    // The change a notification of one of the agent's own windows stands for, told after the lock.
    void ownWindowsChanged(Tx& tx, std::string_view notification);
    // The mouse press in progress: (node, button).
    std::optional<std::pair<NodeId, MouseButton>> pressed;
    // --- drags and press-and-hold (Drags.cpp), held keys (HeldInput.cpp)
    std::optional<MousePress> mousePress;           // the drag the press in progress may become
    std::map<NodeId, std::vector<Stroke>> strokes;  // canvases: the strokes drawn on each
    std::optional<HeldKey> heldKey;                 // the person's key repeating
    // The session's keyboard state: the keys down and the modifier flags of
    // the last key event that reached the session (not one posted to a process).
    std::set<std::uint16_t> sessionKeysDown;
    std::uint64_t sessionFlags = 0;
    // A press at `at` on `hit` (0: nothing): what a drag from there will do, and its hold.
    void beginPress(const Event& event, NodeId hit);
    void mouseDragged(Tx& tx, const Event& event, std::optional<pid_t32> pid);
    // The release ends the drag: true when the drag took it (the release is then no click).
    bool endPress(Tx& tx, const Event& event, std::optional<pid_t32> pid);
    // A press held past its element's hold delay runs its "hold"; the held key repeats when due.
    // Whether anything happened.
    bool settleHeldInput(Tx& tx);
    // The person's key down and up start and stop the repeat of the key held.
    void personKey(const Event& event);
    // Keeps the session's keyboard state.
    void sessionKey(const Event& event);
    // The UTF-16 index of the character under `at` in a text input.
    [[nodiscard]] std::int64_t textIndexAt(const Node& n, Point at);

    // --- scheduling
    // Times on the clock are compared in whole milliseconds, so delays and time-outs that sum to the
    // same time in seconds (0.1 + 0.2 and 0.3) meet.
    [[nodiscard]] static std::int64_t millis(double seconds) { return std::llround(seconds * 1000); }
    [[nodiscard]] std::int64_t nowMillis() const { return millis(clock.now()); }
    void schedule(double delay, std::function<void(Tx&)> effect);
    // Lets the effects that are due happen (the Tx is told when any did).
    void settleLocked(Tx& tx);

    // --- lookups (lock held)
    Node* node(NodeId id);
    App* app(pid_t32 pid);
    App* appByKey(const std::string& key);
    Win* windowByNumber(std::uint32_t number);
    Win* windowByKey(const std::string& key);
    Win* windowOfNode(NodeId id);
    NodeId findKey(const std::string& key) const;
    bool running(const App& a) const { return !a.terminated && a.finishedLaunching; }
    bool onScreen(const Win& w) const;
    std::optional<Rect> frameOf(const Node& n) const;  // scroll offsets applied
    bool isShown(const Node& n) const;                 // it and its ancestors not hidden
    // In the tree: not hidden, and a scroll bar only while it shows.
    [[nodiscard]] bool present(const Node& n) const { return !n.spec.hidden && barShown(n); }
    RunningApplication record(const App& a) const;
    std::shared_ptr<ElementRef> refFor(NodeId id, pid_t32 pid);
    Element elementFor(NodeId id);
    std::uint64_t newId() { return nextId++; }

    // --- building
    void launchLocked(Tx& tx, const AppSpec& spec, std::optional<pid_t32> pid);
    NodeId addNode(pid_t32 pid, NodeId parent, const NodeSpec& spec);
    void addWindow(App& a, const WindowSpec& spec, bool front);
    const AppSpec* specFor(const std::string& bundleIDOrPath) const;

    // --- behaviour (lock held)
    void notify(Tx& tx, pid_t32 pid, NodeId about, std::string_view name);
    void fire(Tx& tx, NodeId id, const std::string& trigger);
    void applyEffect(Tx& tx, const Effect& effect, NodeId owner, pid_t32 ownerPid);
    // An effect on a window, an app or an element, at once.
    void applyWindowEffect(Tx& tx, const Effect& effect, NodeId owner, pid_t32 ownerPid);
    void applyAppEffect(Tx& tx, const Effect& effect, pid_t32 ownerPid);
    void applyElementEffect(Tx& tx, const Effect& effect, NodeId owner);
    // An effect's element: its target, else the element that fired it.
    Node* effectNode(const Effect& effect, NodeId owner);
    // An effect's window: its target, else the one of the element that fired
    // it, else (a menu's command) the app's key window.
    Win* effectWindow(const Effect& effect, NodeId owner, pid_t32 ownerPid);
    // `force` (a click in one of its windows): forward at once; else as the workspace's activate.
    void activateLocked(Tx& tx, pid_t32 pid, bool force);
    void makeFrontmost(Tx& tx, pid_t32 pid);
    void raiseWindow(Tx& tx, Win& w);
    void showWindow(Tx& tx, Win& w);
    void closeWindow(Tx& tx, Win& w);
    void terminateLocked(Tx& tx, pid_t32 pid);
    // The element becomes its window's focused element; it has the keys while that is the key window.
    void focusNode(Tx& tx, NodeId id);
    // As AXFocused set, or a focus effect: the element's window becomes its app's key window, and it focuses.
    void focusElement(Tx& tx, NodeId id);
    // The app's focused element is its key window's, whichever window that now is.
    void keysFollowKeyWindow(Tx& tx, App& a);
    void setValueLocked(Tx& tx, Node& n, AttributeValue value);
    // The controls that mirror the output audio or a system setting take its new state.
    void settingsChanged(Tx& tx);
    // --- text editing (TextEditing.cpp)
    void insertText(Tx& tx, Node& n, std::string_view text);
    // A key (Carbon modifiers) the focused text input takes: false when it is no editing key.
    bool editKey(Tx& tx, Node& n, std::uint16_t code, std::uint32_t modifiers);
    void editCommand(Tx& tx, Node& n, std::string_view command);
    // Replaces `range` (UTF-16 units) with `text`, the caret after it, as one undoable edit.
    void replaceText(Tx& tx, Node& n, TextRange range, std::string_view text, EditKind kind);
    void selectText(Tx& tx, Node& n, TextRange range);
    // A double click selects the word at `at`, a triple click its line.
    void clickText(Tx& tx, Node& n, Point at, std::int64_t clicks);
    // AXVisibleCharacterRange: the lines of a text view that show in its scroll area and window.
    [[nodiscard]] TextRange visibleCharacters(Node& n);
    // A text view's lines as the painter lays them out (TextLayout.h), wrapped to its frame's width.
    [[nodiscard]] const std::vector<TextLayout::Line>& viewLines(const Node& n) const;
    // The line of a text input the UTF-16 index `at` shows on (AXInsertionPointLineNumber).
    [[nodiscard]] std::int64_t lineAt(const Node& n, std::int64_t at) const;
    // --- scrolling (Scrolling.cpp)
    // Scroll areas move their content, and so do web areas outside one.
    [[nodiscard]] bool scrolls(const Node& n) const;
    // How far a scrolling area's content reaches past its frame, right and down (0: it fits).
    [[nodiscard]] Point scrollLimit(const Node& area) const;
    // Moves the content by `by` points (positive: right and down) within the limits: whether it moved.
    bool scrollBy(Tx& tx, Node& area, Point by);
    // AXScrollToVisible: the areas above `n`, inner first, scroll until its frame shows.
    void scrollToVisible(Tx& tx, const Node& n);
    // A scroll bar shows while its area's content overflows along it (true for other nodes).
    [[nodiscard]] bool barShown(const Node& n) const;
    // The bar of a scroll area along `axis` while it shows (0: none).
    [[nodiscard]] NodeId barOf(const Node& area, Axis axis) const;
    // A bar's (or its knob's) value: 0 at the top or left end, 1 at the other.
    [[nodiscard]] double barValue(const Node& bar) const;
    void setBarValue(Tx& tx, Node& bar, double value);
    // What shows of `n`: its frame inside every scrolling area above it and its window (none: nothing).
    [[nodiscard]] std::optional<Rect> visibleFrame(const Node& n) const;
    // The frame as laid out, before any scrolling: a text view that is a scroll area's document
    // is as tall as its lines.
    [[nodiscard]] std::optional<Rect> layoutFrame(const Node& n) const;
    // A scroll bar's frame at its area's edge, or its knob's along it.
    [[nodiscard]] std::optional<Rect> scrollPartFrame(const Node& n) const;
    // A new scroll area's two bars, each with its knob (shown only while the content overflows).
    void addScrollBars(NodeId area);
    // Areas whose content shrank since they scrolled come back within it (at the start of every Tx).
    // Whether any came back.
    bool keepScrollsWithinContent();
    std::set<NodeId> scrolledAreas;  // areas scrolled away from their origin
    // --- menus (Menus.cpp)
    // Opens a hidden menu; `at`, when given, is where a context menu's top-left corner goes.
    void openMenu(Tx& tx, NodeId menu, std::optional<Point> at = std::nullopt);
    void closeMenus(Tx& tx);
    // Closes `menu` and the submenus opened from it.
    void closeMenu(Tx& tx, NodeId menu);
    // AXCancel on a menu, a menu item or a menu-bar item: its open menu closes, with what hangs from it.
    void cancelMenu(Tx& tx, Node& n);
    // A right click or AXShowMenu: the element's context menu (a hidden AXMenu child) opens at `at`.
    void showContextMenu(Tx& tx, NodeId id, Point at);
    // The hidden menu hanging from an item (a menu-bar item, a menu item with a submenu, a control): 0 for none.
    [[nodiscard]] NodeId menuOf(const Node& n) const;
    std::vector<NodeId> openMenus;  // menus, and the lists combo boxes show, floating over everything
    // A press (AXPress or a click): menu items open their submenu or run and close the menus;
    // title-bar buttons act on their window; anything else fires its "press".
    void press(Tx& tx, NodeId id);

    // --- documents (Documents.cpp)
    // The file a document URL names when it lies inside the scene's home (none: outside, or no home).
    [[nodiscard]] std::optional<std::filesystem::path> documentPath(const std::string& url) const;
    // The window's first text area, which shows its document's text (0: none).
    [[nodiscard]] NodeId documentBody(const Win& w) const;
    // Its text area takes the text of its file (no notifications: while building or reopening).
    void loadDocument(Win& w);
    // The person changed text in `n`: its window's document is edited.
    void textChanged(Tx& tx, const Node& n);
    void setEdited(Tx& tx, Win& w, bool edited);
    // Writes the document's text to `to` (default: its own file); it then names that file.
    bool saveDocument(Tx& tx, Win& w, std::optional<std::filesystem::path> to = std::nullopt);
    // The Save effect: a document window saves to its file, a save sheet to the file it names.
    void saveFrom(Tx& tx, Win& w);
    // The window a sheet asked for by `owner` (an element of a window, or a menu command of the app
    // `pid`) hangs from: the owner's document window, else the app's key window, or the window a
    // sheet or attached panel there belongs to (none: a dialog of its own asked, or no window).
    [[nodiscard]] Win* sheetParentFor(NodeId owner, pid_t32 pid);
    // Shows the sheet on `parent` (when given, else on the window it names): centred under the
    // parent's title bar, the parent brought forward with the sheet in front of it.
    void showSheetOn(Tx& tx, Win& sheet, Win* parent);
    // The Send effect: the message window's fields go to the outbox as they stand, and it closes.
    void sendMessage(Tx& tx, Win& w);
    // A quit of `a` while one of its documents is edited shows its unsaved-changes dialog
    // instead: whether it did.
    bool asksBeforeQuitting(Tx& tx, const App& a);
    // Opens the file `url` in app `a`: its window shows the file's text. The error a Mac shows, if any.
    [[nodiscard]] std::optional<std::string> openDocument(Tx& tx, App& a, const std::string& url);

    // A window of an app whose quit waits on its dialog closed: once the dialog and the sheets are
    // gone, the quit goes on when nothing is edited any more and ends when something still is.
    void quitGoesOn(Tx& tx, pid_t32 pid);

    // --- activation (Activation.cpp)
    // Brings `pid` forward by `way` unless its faults refuse that way; a late one comes at its delay.
    void activateBy(Tx& tx, pid_t32 pid, ActivationWay way);

    // --- opening (Opening.cpp)
    using OpenDone = std::function<void(OpenOutcome)>;  // delivered after the lock is released
    // The bundle path of the app that opens `url` by default: a folder in Finder, a text file in
    // TextEdit, a picture in Preview, else an app listing its extension (none: no app does).
    [[nodiscard]] std::optional<std::string> handlerFor(const std::string& url);
    // Opens `urls` in the app at `appPath`, else in the first one's handler, launching it first
    // when it is not running; it comes forward by `way` when `activates`.
    void openURLsLocked(Tx& tx, const std::vector<std::string>& urls, std::optional<std::string> appPath,
                        bool activates, ActivationWay way, OpenDone done);
    // Opens the app at `path`: a running one comes forward by `way` and, with no window open,
    // reopens; one not running launches.
    void openApplicationLocked(Tx& tx, const std::string& path, bool activates, ActivationWay way, OpenDone done);
    // The reopen event: an app without an open window makes one (TextEdit an untitled
    // document, Finder a window on the home folder, another app its first main window again).
    void reopen(Tx& tx, App& a);
    // A new document window of `a` like its first one, showing `url` (empty: untitled), in front.
    Win* newDocumentWindow(Tx& tx, App& a, const std::string& url);

    // --- windows (Windows.cpp)
    // Gives a window its frame, moving what it holds along (no notifications).
    void placeWindow(Win& w, Rect frame);
    // Moves a window with what it holds.
    void moveWindow(Tx& tx, Win& w, Point origin);
    void resizeWindow(Tx& tx, Win& w, Size size);
    void minimizeWindow(Tx& tx, Win& w, bool minimized);
    // The zoom button: to the visible frame of the window's display, and back.
    void zoomWindow(Tx& tx, Win& w);
    // Full screen: the whole display; leaving it gives the window's frame back.
    void setFullScreen(Tx& tx, Win& w, bool on);
    // A title-bar button without a press of its own acts on its window: whether it was one.
    bool pressTitleBarButton(Tx& tx, Node& button);
    // The window's title-bar button of that subrole (AXCloseButton …): 0 for none.
    [[nodiscard]] NodeId titleBarButton(const Win& w, std::string_view subrole) const;
    // The visible frame (below the menu bar, above the Dock) of the display showing most of `frame`.
    [[nodiscard]] Rect visibleFrameFor(const Rect& frame) const;
    [[nodiscard]] Rect displayFrameFor(const Rect& frame) const;

    // --- controls (Controls.cpp; lock held)
    // What a press does to a control of its own (a radio button, a pop-up button and its options, a
    // disclosure triangle, a combo box's button and list): true when the press is taken there and
    // goes no further up the tree.
    bool pressControl(Tx& tx, NodeId id);
    // Whether `id` or an element above it in its window answers `trigger`.
    [[nodiscard]] bool answers(NodeId id, const std::string& trigger);
    // The parts a control has of its own once built: a disclosable row's triangle, a combo box's button frame.
    void addControlParts(NodeId id);
    // Rows of an outline whose ancestors are collapsed hide; the others close up.
    void refold(NodeId outline);
    void discloseRow(Tx& tx, Node& row, bool open);
    // A row selected: its table takes the keys unless a text input has them.
    void rowSelected(Tx& tx, Node& row);
    // ↑ ↓ ← → in a focused table or outline: false when it is not one of those keys there.
    bool collectionKey(Tx& tx, Node& focused, std::uint16_t code);
    // A combo box's list shows or hides; an option chosen from it or from a pop-up's menu.
    void setExpanded(Tx& tx, Node& combo, bool open);
    [[nodiscard]] bool expanded(const Node& combo);
    bool chooseFromList(Tx& tx, Node& item);
    // The pointer now over `p`: the element answering "hover" there changes.
    void hoverAt(Tx& tx, Point p);
    NodeId hovered = 0;
    // A mouse press in `hit`: a text input or a table takes the keyboard.
    void focusForClick(Tx& tx, NodeId hit);

    // --- who holds the keyboard (lock held)
    // The app typed keys go to: one holding the keyboard, else the frontmost.
    [[nodiscard]] pid_t32 keyHolder() const;
    // The window of the app that takes its keys: a panel holding them, else its main window.
    [[nodiscard]] std::uint32_t keyWindowOf(const App& a) const;
    // The window takes its app's keys, and the app the keyboard, in front or not.
    void holdKeyboard(Tx& tx, Win& w);
    // A closing window gives the keys back.
    void releaseKeyboard(const Win& w);
    // A window of the frontmost app raised (clicked) takes the keys back from any panel.
    void takeKeysBack(const Win& w);

    // --- input (lock held)
    void takeEvent(Tx& tx, const Event& event, std::optional<pid_t32> pid, bool byPerson);
    NodeId hitTest(Point p, std::optional<pid_t32> onlyPid, std::uint32_t preferWindow = 0);
    NodeId deepestAt(NodeId root, Point p);

    const KeyLayout& layout() const;
    bool trusted() const { return permissions.accessibility; }

    // Wait for an application's answer on the clock, outside the lock:
    // cannotComplete after `timeout` when it does not answer in time. A slow
    // app still gets to the request `lateBy` seconds after the time-out; a
    // hung one never does.
    struct Answer {
        AXError error = AXErrors::success;
        std::optional<double> lateBy;
    };
    [[nodiscard]] Answer awaitAnswer(pid_t32 pid, float timeout);
    std::atomic<bool> stopping{false};

private:
    friend class Tx;
    // The steps of takeEvent (lock held). The hot-key and media-key steps
    // answer whether they took the event.
    Event recordEvent(const Event& given, std::optional<pid_t32> pid, bool byPerson);
    // An event already recorded goes to the taps and then to the apps.
    void routeEvent(Tx& tx, const Event& event, std::optional<pid_t32> pid, bool byPerson);
    // A drag's end over what takes it: rows reorder, files drop (Drags.cpp).
    void dropItem(Tx& tx, const MousePress& press, Point at, std::optional<pid_t32> pid);
    void reorderRow(Tx& tx, Node& table, NodeId row, Point at);
    // The table's rows take its row places in `order`; what each holds moves with it.
    void layOutRows(Tx& tx, Node& table, const std::vector<NodeId>& order);
    // A row whose file moved away leaves its table, the rows below closing up.
    void removeRow(Tx& tx, Node& row);
    // The file becomes an attachment element inside `target`.
    void attachFile(Tx& tx, Node& target, const std::string& url);
    // Moves (or copies) the file of `item` into the folder `folderURL`, both inside the home: whether it did.
    bool moveFile(Tx& tx, Node& item, const std::string& folderURL, bool copy);
    // A window showing `folder` lists `file`, moved or copied there.
    void listMovedFile(Tx& tx, const std::filesystem::path& folder, const std::filesystem::path& file);
    // The held key's repeats that are due (HeldInput.cpp).
    void repeatHeldKey(Tx& tx);
    void showToTaps(Tx& tx, const Event& event);
    bool takeHotKey(Tx& tx, const Event& event);
    bool takeMediaKey(Tx& tx, const Event& event);
    // Control-Command-Q locks the screen (SystemState.cpp).
    bool takeLockChord(Tx& tx, const Event& event);
    void mouseDown(Tx& tx, const Event& event, std::optional<pid_t32> pid);
    void mouseUp(Tx& tx, const Event& event, std::optional<pid_t32> pid);
    void scrollWheel(Tx& tx, const Event& event, std::optional<pid_t32> pid);
    // A key down; typed text with line breaks goes as its pieces with Return between them.
    void typeKeys(Tx& tx, const Event& event, std::optional<pid_t32> pid);
    void keyDown(Tx& tx, const Event& event, pid_t32 target);
    // Whether a menu item's key equivalent took the key.
    bool menuShortcut(Tx& tx, const App& app, const Event& event);
    // With no text input in focus: whether a control of the front window answered the key.
    bool windowControlKey(Tx& tx, const App& app, const Event& event);
    void textInputKey(Tx& tx, Node& focused, const Event& event);
    void focusNextInput(Tx& tx, const Node& focused);
    std::vector<std::function<void()>> outbox_;
    std::atomic<std::uint64_t> revision_{0};
    std::multimap<std::int64_t, std::function<void(Tx&)>> scheduled_;  // by when, in milliseconds
    std::thread timer_;
    bool timerRunning_ = false;
    void timerLoop();
};

// The element handle of this desktop.
class SimElementRef : public ElementRef {
public:
    SimElementRef(std::weak_ptr<World> world, NodeId node, pid_t32 pid, bool systemWide)
        : world(std::move(world)), node(node), pid(pid), systemWide(systemWide) {}
    bool equals(const ElementRef& other) const override {
        auto o = dynamic_cast<const SimElementRef*>(&other);
        return o && o->node == node && o->systemWide == systemWide && o->pid == pid;
    }
    std::size_t hash() const override { return std::hash<NodeId>()(node) ^ (systemWide ? 0x9e3779b9u : 0u); }

    std::weak_ptr<World> world;
    NodeId node;
    pid_t32 pid;
    bool systemWide;
    std::atomic<float> timeout{0};
};

// The height of a window's title bar.
inline constexpr double titleBarHeight = 28;

// Roles that take typed text.
[[nodiscard]] bool isTextInput(const std::string& role);
// A value as text (a styled string as its plain text); empty for other kinds.
[[nodiscard]] std::string textOf(const std::optional<AttributeValue>& v);

// Quartz flags → Carbon modifiers, and the layout's modifier state.
std::uint32_t carbonModifiers(std::uint64_t flags);
std::uint32_t modifierState(std::uint64_t flags);

}  // namespace ToviSim
