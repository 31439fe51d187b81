#pragma once
// The actuator: carries out one action of the model on the Mac and answers
// one result worded for the model. perform wraps every verb in the same
// checks (picture-read targets, cancellation, the companion scope, a
// checked paste's clipboard), makes the action's context and hands the verb
// to its method; the verbs share target resolution, the refusals, the
// window model, the event poster and the waits declared here.
//
//   ToviAct::MacActuator actuator({.clock = &clock, .sleeper = &clock});
//   auto result = actuator.perform(action, &look, token);
//
// The lock guards the settings and the actuator's memory (last click, last
// press, activations, documents read); it is never held across a wait or a
// call into another app.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ToviAX/Dock/DockList.h"
#include "ToviAct/Core/ActContext.h"
#include "ToviAct/Core/ActivationRules.h"
#include "ToviAct/Core/ActuatorSettings.h"
#include "ToviAct/Core/ClipArea.h"
#include "ToviAct/Core/ClickRecord.h"
#include "ToviAct/Core/DockTargets.h"
#include "ToviAct/Core/DragJudgement.h"
#include "ToviAct/Core/DragPlanner.h"
#include "ToviAct/Core/EventPoster.h"
#include "ToviAct/Core/KeyCodes.h"
#include "ToviAct/Core/Pins.h"
#include "ToviAct/Core/PlaceChecks.h"
#include "ToviAct/Core/ProcessLiveness.h"
#include "ToviAct/Core/StackCheck.h"
#include "ToviAct/Core/Waits.h"
#include "ToviCore/Actions/ActingContracts.h"
#include "ToviCore/Runtime/OneShot.h"
#include "ToviCore/Screen/ScreenWatch.h"
#include "ToviPlatform/Desktop/AXTypes.h"

namespace ToviPlatform {
class MainExecutor;
}

namespace ToviAct {

class ChildRuns;
struct SubprocessResult;
class KeyboardLayout;
struct KeptClipboard;

// A document read in a task, so that a later write in the same task can
// check it. The task is its token, held weakly: the memo goes with the task.
struct FileReadMemo {
    std::weak_ptr<ToviCore::CancelToken> task;
    std::int32_t pid = 0;
    std::optional<std::int64_t> windowID;
    std::string windowTitle;
    std::string url;     // file URL
    std::string digest;  // SHA-256 of what was read, hexadecimal
    bool cut = false;    // the reading was cut short
};

class MacActuator : public ToviCore::Actuator {
public:
    using Action = ToviCore::Action;
    using ActionResult = ToviCore::ActionResult;
    using Observation = ToviCore::Observation;
    // From an app name to the running app of that name.
    using ResolveRunningApp = std::function<std::optional<AppEntry>(const std::string& name)>;

    struct Setup {
        ActuatorSettings settings;
        NamedAppPins* namedAppPins = nullptr;    // none: the shared pins
        ClipboardPins* clipboardPins = nullptr;  // none: the shared pins
        ResolveRunningApp resolveRunningApp;     // none: the running apps by name
        const ToviCore::Clock* clock = nullptr;  // either none: the system's time
        ToviCore::Sleeper* sleeper = nullptr;
        const ToviCore::WallClock* wallClock = nullptr;  // none: the system's dates
        EventPoster::Sink sink;                          // none: events go to the system
        // Builds the keyboard layout's table (none: the calling thread).
        ToviPlatform::MainExecutor* main = nullptr;
        std::shared_ptr<KeyboardLayout> keyboardLayout;  // none: one of its own on `main`
    };

    // Where a target is and what is there.
    struct Resolved {
        ToviCore::Point point;  // where to act, global points
        std::optional<ToviPlatform::Element> element;
        std::optional<ToviCore::Rect> frame;
        std::optional<std::int32_t> pid;  // the process the action is meant for
        std::optional<std::string> role;
        std::optional<std::string> key;  // elementKey of the element
        bool hasPoint = true;            // false only when no usable point was found
        std::string label;               // the recorded label of an element target
        std::optional<std::string> noPointReason;
        bool underOwnWindow = false;
        // The window the look showed on top at the point, when it is no
        // longer on top and must be brought forward.
        std::optional<WindowRef> expectedTop;
        std::optional<WindowRef> resolvedTop;  // on top at the point now
    };

    // What a verb gets besides its payload.
    struct Acting {
        const Observation* observation = nullptr;
        const ToviCore::ScreenWindow* dropOnto = nullptr;
        ActContext& context;
    };

    explicit MacActuator(Setup setup);
    ~MacActuator() override;
    MacActuator(const MacActuator&) = delete;
    MacActuator& operator=(const MacActuator&) = delete;

    using ToviCore::Actuator::perform;
    ActionResult perform(const Action& action, const Observation* observation, const ToviCore::ScreenWindow* dropOnto,
                         const std::shared_ptr<ToviCore::CancelToken>& cancel) override;
    // The entry's last step over a verb's result: the start time, the app
    // acted on when the result names none, the time taken, the context's
    // notes after an ok message, and "stopped" once the token is cancelled.
    [[nodiscard]] ActionResult finish(ActionResult result, ActContext& context, double startedUptime,
                                      double startMS) const;
    // Lets go of every key and button the poster holds; any thread.
    void releaseAll() override;
    // Marks the last click, so the next one at the same place escalates.
    void noteLastClickHadNoVisibleEffect() override;

    [[nodiscard]] ActuatorSettings settings() const;
    void setSettings(ActuatorSettings settings);
    void updateSettings(const std::function<void(ActuatorSettings&)>& change);
    [[nodiscard]] std::shared_ptr<ToviCore::ScreenClipping> screenClipping() const;
    void setScreenClipping(std::shared_ptr<ToviCore::ScreenClipping> clipping);
    [[nodiscard]] NamedAppPins& namedAppPins() const { return namedAppPins_; }
    [[nodiscard]] const ResolveRunningApp& resolveRunningApp() const { return resolveRunningApp_; }
    [[nodiscard]] EventPoster& poster() { return *poster_; }
    [[nodiscard]] const ActClock& time() const { return time_; }
    [[nodiscard]] const ToviCore::WallClock& wallClock() const { return wallClock_; }
    // Milliseconds on the actuator's clock since it was made.
    [[nodiscard]] double sinceStartMS() const;
    // The frames of the program's own windows (none when the settings give no source).
    [[nodiscard]] std::optional<std::vector<ToviCore::Rect>> ownWindowFrames() const;
    // The process may post events, or is a trusted accessibility client.
    [[nodiscard]] bool canPostEvents() const;

    // The look the next actions are planned against (none: no look).
    void observeForActivations(std::optional<std::uint64_t> observationID);
    [[nodiscard]] ActivationLog activations() const;
    [[nodiscard]] std::optional<ClickRecord> lastClick() const;
    void setLastClick(std::optional<ClickRecord> record);
    // The newest memo of a document read by this very task.
    [[nodiscard]] std::optional<FileReadMemo> fileRead(const std::shared_ptr<ToviCore::CancelToken>& task) const;
    // Keeps the newest 16, one per task.
    void rememberFileRead(FileReadMemo memo);
    // The pending restore of the clipboard after a paste (none when done).
    void setPasteRestore(std::shared_ptr<ToviCore::OneShotSignal> restore);
    [[nodiscard]] double lastPasteKeyMS() const;
    // The keyboard holder seen before the last launcher combination.
    void noteKeyHolder(std::optional<std::int32_t> holderBefore);

    // --- targets
    // An element id, a screenshot point or words into a place to act at.
    [[nodiscard]] Resolved resolveRaw(const ToviCore::Target& target, const Observation* observation, bool hitTest,
                                      DockPointUse dock, ActContext& context);
    // An element id of a look into the live element, still the same thing
    // and on screen; two conditions come back without a usable point.
    [[nodiscard]] Resolved resolveElement(std::int64_t id, const Observation* observation,
                                          const std::vector<ToviCore::Rect>& displays, ActContext* context);

    // --- guards
    [[nodiscard]] static bool isPasteKey(const Action& action);
    [[nodiscard]] static bool isPasteItem(const ToviPlatform::Element& element);
    [[nodiscard]] static bool clicksPasteItem(const Action& action, const Observation* observation);
    // A process that must never be typed into: a system agent, or one whose
    // secure field has the focus while keys go elsewhere.
    [[nodiscard]] static bool holderIsOffLimits(std::int32_t pid, std::optional<std::int32_t> target);
    // "pid:hash" of a live element (pid 0 when unreadable).
    [[nodiscard]] static std::string elementKey(const ToviPlatform::Element& element);

    // --- refusals and bookkeeping
    // Refuses a process outside the companion scope or on the protected list;
    // `bundleID` is also checked against the list (an app about to be launched has no process yet).
    void checkAllowed(std::optional<std::int32_t> pid, bool launching, ActContext& context,
                      const std::optional<std::string>& bundleID = std::nullopt);
    void noteTarget(std::optional<std::int32_t> pid, ActContext* context);
    void noteActivated(std::int32_t pid);
    // The last process acted on other than the program itself.
    [[nodiscard]] std::optional<std::int32_t> lastActedPID() const;
    // The process that takes keyboard input when the action names no target.
    [[nodiscard]] std::int32_t untargetedPID(const Observation* observation, bool adopt, ActContext& context);
    [[nodiscard]] std::optional<ToviCore::AppInfo> untargetedInputApp(const Observation* observation);
    // An accessibility action that waits at most 0.025 s for the app.
    ToviPlatform::AXError pressFast(const ToviPlatform::Element& element, std::string_view action, bool guardRepeats);
    // Lets the app take up events posted in the last 100 ms.
    void drainPostedEvents(std::optional<std::int32_t> target, const ToviCore::CancelToken& cancel);

    // --- windows on top
    [[nodiscard]] std::vector<ElementWindowCheck::Row> windowRows(ActContext* context);
    // The numbers of the app's standard windows.
    [[nodiscard]] std::set<std::uint32_t> standardWindowIDs(std::int32_t pid);
    // The app's window on top: a standard one before any other, then the one nearer the front.
    [[nodiscard]] std::optional<ToviPlatform::Element> topWindow(std::int32_t pid, ActContext* context);
    // The app's focused window when the rows agree it is the app's front one.
    [[nodiscard]] std::optional<ToviPlatform::Element> agreeingFocusedWindow(std::int32_t pid, float timeout,
                                                                             ActContext* context);
    // Raises the element's window when another window of its app is in
    // front of it (at `point`, when given); the sentence when it cannot.
    // `atPoint`: the verb acts at a screen point, not on the element.
    [[nodiscard]] std::optional<std::string> bringElementWindowForward(const ToviPlatform::Element& element,
                                                                       std::optional<ToviCore::Point> point,
                                                                       bool atPoint, ActContext& context);
    // Moves the app's keyboard focus to its window on top when the focused
    // window is behind it; throws when the focus does not move.
    void ensureKeyWindowOnTop(std::int32_t pid, const Observation* observation, ActContext& context);

    // --- text verbs
    // Makes the app the frontmost one (bringing it forward within 400 ms
    // when it is not) before input goes to it; with `keys`, refuses while
    // another app's panel, not one the actuator activated, holds the
    // keyboard. `window` is the one to raise. Throws the refusal.
    void ensureFront(std::optional<std::int32_t> pid, const std::optional<ToviPlatform::Element>& window, bool keys,
                     ActContext& context);
    // Which keys type which characters on the current input source.
    [[nodiscard]] KeyboardLayout& keyboardLayout() const { return *keyboardLayout_; }
    // The key events of a combination on the current layout; throws the
    // refusal, or the sentence for a key this layout cannot type.
    [[nodiscard]] std::vector<KeyEventSpec> planKeys(const ToviCore::KeyCombo& combo, bool allowRefused);
    // Clears the keyboard holder noted before a launcher combination.
    void forgetKeyHolder();
    // Puts the text in the field with the keyboard through the clipboard and
    // cmd+v, the person's clipboard put back once the paste has landed (read
    // on `field`, whose value was `before`). Throws PasteRefused when the
    // clipboard cannot be kept, before anything is touched.
    void paste(const std::string& text, const EventDestination& dest, const std::optional<ToviPlatform::Element>& field,
               const std::optional<std::string>& before, ActContext& context);
    // What a document window says about unsaved changes.
    enum class Edited { yes, no, notReported, unknown };
    [[nodiscard]] static Edited hasUnsavedChanges(const ToviPlatform::Element& window);
    // The close button's reading (when there is one) before the window's:
    // an error code and the "AXEdited" value.
    using EditedReading = std::pair<ToviPlatform::AXError, std::optional<bool>>;
    [[nodiscard]] static Edited classifyEdited(const std::optional<EditedReading>& closeButton,
                                               const EditedReading& window);
    // The longest text of the window's text areas (secure ones skipped).
    [[nodiscard]] std::optional<std::string> mainTextArea(const ToviPlatform::Element& window, std::size_t maxNodes,
                                                          double budgetMS, const ToviCore::CancelToken* cancel) const;
    // A document window read from its saved file: the finished result, or
    // none with a note when the window's own text is to be read instead.
    struct DocumentReadOutcome {
        std::optional<ActionResult> result;
        std::optional<std::string> note;  // for the window read
    };
    DocumentReadOutcome readDocument(const ToviPlatform::Element& window, const std::string& url, std::int32_t pid,
                                     const std::string& scope, const std::shared_ptr<ToviCore::CancelToken>& cancel);
    // Drops the memos of this task and of tasks that are gone.
    void forgetFileReads(const std::shared_ptr<ToviCore::CancelToken>& task);
    // The restore of the latest paste (none before any).
    [[nodiscard]] std::shared_ptr<ToviCore::OneShotSignal> pasteRestore() const;

    // --- the Dock
    // The Dock element at the point when it may be used there; none off the
    // Dock; throws the refusal for a press on an app's tile.
    std::optional<ToviPlatform::Element> checkDockPoint(ToviCore::Point point, const Observation* observation,
                                                        DockPointUse use, ActContext* context);
    [[nodiscard]] std::optional<DockCaches::Hit> dockHit(ToviCore::Point point);
    [[nodiscard]] DockTile::Prefs dockPrefs();
    [[nodiscard]] std::string dockRefusal(const std::optional<std::string>& item, const Observation* observation,
                                          ActContext* context) const;
    // The Dock app a name matches, as an app entry; never the program itself.
    [[nodiscard]] static std::optional<AppEntry> dockEntry(const std::string& name,
                                                           ToviAX::DockList& dock = ToviAX::DockList::shared());
    [[nodiscard]] static bool isTovi(const AppEntry& entry);

    // --- app verbs
    // Makes the app run, come to the front and show a window: its running
    // copy through the activation ladder, else started through the workspace.
    ActionResult launch(const AppEntry& entry, ActContext& context);
    // Brings a running app to the front, trying the ways in turn; the via of
    // the way that worked (stored in `used`), none when none did or the token fired.
    std::optional<std::string> activateLadder(const ToviPlatform::RunningApplication& app,
                                              const std::optional<std::string>& path, bool skipFirst,
                                              ActContext& context, std::optional<ActivationRung>* used = nullptr);

    // --- the verbs, one method each
    ActionResult click(const Action::Click& act, const Acting& acting);
    ActionResult hover(const Action::Hover& act, const Acting& acting);
    ActionResult type(const Action::Type& act, const Acting& acting);
    ActionResult key(const Action::Key& act, const Acting& acting);
    ActionResult scroll(const Action::Scroll& act, const Acting& acting);
    // The dispatch drags with the left button, no hold and no keys held.
    ActionResult drag(const Action::Drag& act, const Acting& acting, const DragOptions& options = {});
    ActionResult stroke(const Action::Stroke& act, const Acting& acting);
    ActionResult holdKey(const Action::HoldKey& act, const Acting& acting);
    ActionResult holdPress(const Action::HoldPress& act, const Acting& acting);
    ActionResult setValue(const Action::SetValue& act, const Acting& acting);
    ActionResult menu(const Action::Menu& act, const Acting& acting);
    ActionResult open(const Action::Open& act, const Acting& acting);
    ActionResult app(const Action::App& act, const Acting& acting);
    ActionResult window(const Action::Window& act, const Acting& acting);
    ActionResult switchWindow(const Action::SwitchWindow& act, const Acting& acting);
    ActionResult system(const Action::System& act, const Acting& acting);
    ActionResult read(const Action::Read& act, const Acting& acting);
    ActionResult shell(const Action::Shell& act, const Acting& acting);
    ActionResult appleScript(const Action::AppleScript& act, const Acting& acting);
    ActionResult capture(const Action::Capture& act, const Acting& acting);
    ActionResult record(const Action::Record& act, const Acting& acting);
    ActionResult documentWrite(const Action::Write& act, const Acting& acting);
    // The capture verb (no seconds) and the record verb: the area's
    // rectangle, kept clear of protected apps, saved by the clipping service
    // within its deadline.
    ActionResult clip(const ToviCore::CaptureArea& area, std::optional<std::int64_t> seconds, const Acting& acting);
    // The front window's frame in global points: the look's front window of
    // its app, else the live focused window of the app acted on.
    [[nodiscard]] std::optional<ToviCore::Rect> frontWindowFrame(const Observation* observation, ActContext& context);
    // The on-screen part of a listed element, read live; none when the look
    // kept no snapshot or the element was read from the picture.
    [[nodiscard]] std::optional<ClipArea::Visible> liveElementArea(std::int64_t id, const Observation& observation,
                                                                   ActContext& context);
    // Throws when a protected app shows inside the rectangle; none reads the window server.
    void checkAreaAllowed(const ToviCore::Rect& rect, const ToviCore::CaptureArea& area,
                          const std::optional<std::vector<Desktop::WindowRow>>& windows);
    // Runs `op` on a thread of its own with a token of its own, cancelled
    // with the action's; the deadline (on the actuator's clock) cancels it
    // and throws; a late result is dropped. Returns once `op` has returned.
    ToviCore::ClipFile withDeadline(double ms, const std::shared_ptr<ToviCore::CancelToken>& cancel,
                                    std::function<ToviCore::ClipFile(std::shared_ptr<ToviCore::CancelToken>)> op);
    // The window of a pid in front: its focused window when the window list
    // agrees it is the app's front one, else its window on top, else its
    // focused, main or first window.
    [[nodiscard]] std::optional<ToviPlatform::Element> focusedWindow(std::int32_t pid, ActContext* context = nullptr);
    // The visible frame (less the menu bar and the Dock) of the display that
    // shows most of the rectangle; the first display among equals.
    [[nodiscard]] static std::optional<ToviCore::Rect> visibleFrame(const ToviCore::Rect& containing);
    // Sleeps the clamped time (0 to 10 000 ms).
    ActionResult wait(const Action::Wait& act, const Acting& acting);

    // --- pointer verbs
    // The click through the element's accessibility action (press, focus,
    // select the row, pick) on it or one of its four nearest ancestors; the
    // element that took it replaces the target's. None: accessibility gave
    // no answer and the next way is to be tried.
    std::optional<ActionResult> axClick(Resolved& resolved, bool isPoint, ActContext& context);
    // The target in words: its title (else label) quoted, with its kind.
    [[nodiscard]] static std::string describe(const Resolved& resolved,
                                              const std::optional<std::string>& title = std::nullopt);
    // "clicked", "right-clicked", "double-middle-clicked"…
    [[nodiscard]] static std::string clickWord(ToviCore::MouseButton button, std::int64_t count);
    // The element at the target's point and up to four ancestors, each
    // marked whether it is the target's element.
    struct HitChain {
        ToviPlatform::Element element;
        std::vector<PlaceCheck::Link> links;
    };
    [[nodiscard]] static std::optional<HitChain> hitChain(const Resolved& resolved);
    // The refusal of a pointer action (a drag when `drag`) when the target's
    // point shows another element of its kind (PlaceCheck::elsewhere), worded
    // with the title or description of what is there; none otherwise.
    [[nodiscard]] static std::optional<std::string> elsewhereRefusal(const Resolved& resolved, bool drag);
    // The nearest ancestor of the role within `levels` levels.
    [[nodiscard]] static std::optional<ToviPlatform::Element> ancestor(const ToviPlatform::Element& element,
                                                                       std::string_view role, int levels);
    // The rows of the element's parent.
    [[nodiscard]] static std::optional<std::int64_t> rowCount(const ToviPlatform::Element& element);
    // Selects a table or outline row and reads it back.
    [[nodiscard]] static bool selectRow(const ToviPlatform::Element& row);
    // Expands (true), collapses (false) or toggles (none) an outline row
    // by its attribute, its triangle, or selection and an arrow key.
    std::optional<ActionResult> setDisclosure(const ToviPlatform::Element& row,
                                              const std::optional<ToviPlatform::Element>& triangle,
                                              std::optional<bool> wanted, std::optional<std::int32_t> pid,
                                              std::optional<ToviCore::Point> point, ActContext& context);
    // Clicks the target with the real pointer after the checks of
    // prepareRealEvents, and puts the pointer back.
    ActionResult realClick(const Resolved& resolved, ToviCore::MouseButton button, std::int64_t count,
                           std::uint64_t flags, bool isPoint, ActContext& context);
    // Posts a click's move and presses (12 ms after each press); a stop
    // lets go of the button and throws "stopped".
    void postClick(ToviCore::Point at, ToviCore::MouseButton button, std::int64_t count, std::uint64_t flags,
                   const EventDestination& to, std::optional<std::uint32_t> windowID,
                   const ToviCore::CancelToken& cancel);
    // What real pointer input at `at` needs first: the permission, the
    // program's own windows out of the way, an app known at the point, the
    // window on top still the one seen, the app brought to the front.
    struct RealEventsAt {
        ToviCore::Point at;
        std::optional<std::int32_t> pid;
        std::optional<ToviPlatform::Element> window;
        bool underOwn = false;
        std::optional<WindowRef> expectedTop;
        bool followTop = false;  // the target was a point: the window on top there is checked
        std::optional<WindowRef> resolvedTop;
    };
    void prepareRealEvents(const RealEventsAt& place, ActContext& context);
    // Before real pointer input on a target: its element's window brought
    // forward, then the checks of prepareRealEvents; answers where the
    // pointer was, for putPointerBack.
    [[nodiscard]] ToviCore::Point readyRealPointer(const Resolved& resolved, bool isPoint, ActContext& context);
    // restorePointer when the settings ask for it, unless the target is a
    // menu (it stays open under the pointer).
    void putPointerBack(const Resolved& resolved, ToviCore::Point before, const ToviCore::CancelToken& cancel);
    // Moves the pointer back to `before` unless the person moved it since
    // the action put it at `from`.
    void restorePointer(ToviCore::Point before, ToviCore::Point from, const ToviCore::CancelToken& cancel);
    // Where the pointer is now (0, 0 when it cannot be read).
    [[nodiscard]] static ToviCore::Point pointerLocation();

    // Moves the vertical scroll bar of the element's scroll area by
    // `dy` × 0.05 of its range; true when the value was written.
    [[nodiscard]] static bool axScroll(const ToviPlatform::Element& element, std::int64_t dy);

    // Records the element as the last one pressed, as pressFast does.
    void notePress(const ToviPlatform::Element& element);
    // Opens a pop-up's menu, presses the option titled `value` and
    // confirms the control shows it; throws the refusal.
    ActionResult pickFromPopup(const ToviPlatform::Element& element, const std::string& value, const std::string& what,
                               std::optional<ToviCore::Point> point, ActContext& context);
    // Puts the text in a field that acts on it once confirmed (a search
    // field, a combo box): focuses it, replaces its whole text, confirms it
    // by its confirm action or Return, and checks that it kept the text
    // (letter case aside); `id` is the look's, for advice. Throws the refusal.
    ActionResult commitText(const ToviPlatform::Element& element, const std::string& value, const std::string& what,
                            std::int64_t id, std::optional<std::int32_t> pid, std::optional<ToviCore::Point> point,
                            ActContext& context);

    // What a drag or stroke grabs: the element (or its draggable
    // container), what change it can show, and its state before.
    struct DragStart {
        std::optional<ToviPlatform::Element> element;
        std::optional<std::string> role;
        DragSubject subject = DragSubject::none;
        std::optional<DragProbe> before;
        std::string what;  // the grabbed thing in words; empty for no subject
    };
    [[nodiscard]] static DragStart dragStart(const Resolved& start, double distance);
    // Posts a planned drag (modifier downs, the timed steps, modifier ups);
    // a stop lets go of everything and throws "stopped".
    void postDrag(const DragPlan& plan, const EventDestination& to, std::optional<std::uint32_t> windowID,
                  const ToviCore::CancelToken& cancel);
    // Posts a held plan (modifier downs, the timed steps, modifier ups),
    // waiting in pieces of at most 250 ms and checking between them that
    // the token stands and the button is still held. Ending early lets go
    // of everything and throws "stopped", or the let-go sentence when the
    // input was released from outside.
    void postHeld(const DragPlan& plan, const EventDestination& to, std::optional<std::uint32_t> windowID,
                  const ToviCore::CancelToken& cancel);
    // The integer of a global preference (none when absent or not a whole number).
    [[nodiscard]] static std::optional<std::int64_t> globalInt(std::string_view key);
    // One reading of the grabbed element; none when it cannot be read.
    [[nodiscard]] static std::optional<DragProbe> dragProbe(const ToviPlatform::Element& element, DragSubject subject);
    // The texts of a table row's first three cells.
    [[nodiscard]] static std::vector<std::string> rowTexts(const ToviPlatform::Element& row);
    // The element (or something inside it) is what the point hits.
    [[nodiscard]] static bool stillAt(ToviCore::Point point, const ToviPlatform::Element& element,
                                      std::optional<std::int32_t> pid);
    // What the drag did, read back until it settles.
    [[nodiscard]] DragOutcome dragOutcome(const DragStart& start, ToviCore::Point from, DragStyle style,
                                          std::optional<std::int32_t> pid, const ToviCore::CancelToken& cancel);
    // A visible point of the drop window big enough to drop on; throws.
    [[nodiscard]] ToviCore::Point liveDropPoint(const ToviCore::ScreenWindow& window, ToviCore::Point near,
                                                const std::vector<ToviCore::Rect>& own, ActContext& context);
    // Refuses a drop whose end shows another window than the one meant.
    void checkDropEnd(ToviCore::Point end, const ToviCore::ScreenWindow* window,
                      const std::optional<WindowRef>& expected, ActContext& context);
    // --- child processes, the shell and the system verbs (Apps/)
    // The runner of the verbs' child processes, on the actuator's clock;
    // made on first use, and going with the actuator.
    [[nodiscard]] ChildRuns& childRuns();
    // A child's outcome worded for the model: "stopped", "timed out after
    // N s and was stopped" (N the whole seconds of `timeout`), "exit N" (ok
    // for 0 only); the output trimmed of line breaks at both ends and capped.
    [[nodiscard]] static ActionResult result(const SubprocessResult& run, std::string_view via, double timeout);
    // The settings' shell time-out as the verbs use it: a number of seconds
    // that is not finite or not above 0 counts as the default 20, and none
    // is longer than a day.
    [[nodiscard]] double shellTimeout() const;
    static constexpr std::size_t shellOutputCap = 4000;
    // Presses a media key (the system's special-key number) and answers
    // `sentence`; throws without the permission to post, "stopped" when
    // the token ended it.
    ActionResult media(std::int32_t key, const std::string& sentence, const ToviCore::CancelToken& cancel);

    static constexpr double maxWaitMS = 10000;
    static constexpr std::size_t fileReadsKept = 16;

private:
    ActionResult performChecked(const Action& action, const Observation* observation,
                                const ToviCore::ScreenWindow* dropOnto,
                                const std::shared_ptr<ToviCore::CancelToken>& cancel);
    ActionResult dispatch(const Action& action, const Acting& acting);
    ActionResult stopped(double startedUptime) const;
    // Keeps the given layout, else makes one, and warms it up.
    void attachKeyboardLayout(std::shared_ptr<KeyboardLayout> given, ToviPlatform::MainExecutor* main);
    [[nodiscard]] std::optional<std::string> pasteboardText(const ActuatorSettings& settings) const;

    ActClock time_;
    const ToviCore::WallClock& wallClock_;
    std::unique_ptr<EventPoster> poster_;
    NamedAppPins& namedAppPins_;
    ClipboardPins& clipboardPins_;
    ResolveRunningApp resolveRunningApp_;
    DockCaches dock_;
    double startedMS_ = 0;

    mutable std::mutex lock_;
    ActuatorSettings settings_;
    std::optional<ClickRecord> lastClick_;
    struct Press {
        std::string key;
        double time = 0;  // seconds since the start
    };
    std::optional<Press> lastPress_;
    std::optional<double> drainedPostMS_;
    ActivationLog activations_;
    struct Acted {
        std::int32_t pid = 0;
        double time = 0;  // seconds since the start
    };
    std::optional<Acted> lastActed_;
    struct KeyHolder {
        std::optional<std::int32_t> holderBefore;
        double ms = 0;  // on the clock
    };
    std::optional<KeyHolder> lastKeyHolder_;
    std::shared_ptr<ToviCore::ScreenClipping> screenClipping_;
    std::vector<FileReadMemo> fileReads_;  // newest last
    double lastPasteKeyMS_ = -10000;
    std::shared_ptr<ToviCore::OneShotSignal> pasteRestore_;
    std::shared_ptr<KeyboardLayout> keyboardLayout_;
    std::shared_ptr<KeptClipboard> keptClipboard_;  // after the first paste
    std::shared_ptr<ChildRuns> childRuns_;          // last, so it goes first
};

}  // namespace ToviAct
