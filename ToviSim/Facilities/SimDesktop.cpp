/*
 * Wires one shared World into the set of facilities a program calls, and gives tests the hooks to
 * stage that world, read it and drive it by hand. The constructor makes the world first, then the
 * sound and speech parts, and last the Desktop that bundles them. Inspectors and setters open a
 * World::Tx and copy state out or change it, so what a test receives is a snapshot. The Person
 * methods build events and pass them through inject() to World::takeEvent. Callbacks to observers
 * and taps are queued with tx.later instead of being called in place.
 */
#include "ToviSim/Facilities/SimDesktop.h"

#include "ToviSim/Facilities/WorldPixels.h"
#include "ToviSim/Facilities/internal/Facilities.h"
#include "ToviSim/Facilities/internal/SimSound.h"
#include "ToviSim/Facilities/internal/SimSpeech.h"
#include "ToviSim/Facilities/internal/SimSynthesis.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviSim {
namespace {

// The Timebase belongs to the caller, so the shared_ptr around it must free nothing when its last
// owner goes. It does not prolong the clock's life either.
struct NoDelete {
    void operator()(Timebase*) const {}
};

// The facilities made from `world` share that one object, so a change made through one can be seen
// through another. The sound, classifier, speech and synthesis objects are the same ones
// SimMachine keeps, so a script a test sets there reaches the facility handed out here.
std::shared_ptr<const Desktop> makeDesktop(const std::shared_ptr<World>& world, const std::shared_ptr<SimSound>& sound,
                                           const std::shared_ptr<SimSoundClassification>& soundClasses,
                                           const std::shared_ptr<SimSpeech>& speech,
                                           const std::shared_ptr<SimSynthesis>& synthesis) {
    Desktop d;
    d.backendName = "sim";
    d.timebase = std::shared_ptr<Timebase>(&world->clock, NoDelete{});
    d.accessibilityFacility = makeAccessibility(world);
    d.eventsFacility = makeEvents(world);
    d.windowsFacility = makeWindows(world);
    d.workspaceFacility = makeWorkspace(world);
    d.pasteboardsFacility = makePasteboards(world);
    d.preferencesFacility = makePreferences(world);
    d.keychainFacility = makeKeychain(world);
    d.hotKeysFacility = makeHotKeys(world);
    d.keyboardLayoutsFacility = makeKeyboardLayouts(world);
    d.audioFacility = makeAudio(world);
    d.audioCaptureFacility = makeAudioCapture(sound);
    d.audioPlaybackFacility = makeAudioPlayback(sound);
    d.soundClassificationFacility = soundClasses;
    d.permissionsFacility = makePermissions(world);
    d.speechRecognitionFacility = makeSpeechRecognition(speech);
    d.systemProgramsFacility = makeSystemPrograms(world);
    d.networkPathFacility = makeNetworkPath(world);
    d.wakeEventsFacility = makeWakeEvents(world);
    d.sessionEventsFacility = makeSessionEvents(world);
    d.speechSynthesisFacility = makeSpeechSynthesis(synthesis);
    d.appWindowsFacility = makeAppWindows(world);
    // One call yields all three pixel facilities. They are moved out of `pixels`, which must not
    // be read afterwards.
    PixelFacilities pixels = pixelFacilities(world);
    d.screenCaptureFacility = std::move(pixels.capture);
    d.textRecognizerFacility = std::move(pixels.recognizer);
    d.cameraFacility = std::move(pixels.camera);
    return std::make_shared<const Desktop>(std::move(d));
}

}  // namespace

// Members are initialised in the order the class declares them, whatever the order here. Each step
// uses earlier ones (sound_ needs world_, desktop_ needs all five), so world_ must stay declared
// first and desktop_ last.
SimMachine::SimMachine(Timebase& clock, Scene scene)
    : world_(std::make_shared<World>(clock, std::move(scene))),
      sound_(makeSimSound(world_)),
      soundClasses_(std::make_shared<SimSoundClassification>()),
      speech_(makeSimSpeech(makePermissions(world_))),
      synthesis_(makeSimSynthesis()),
      desktop_(makeDesktop(world_, sound_, soundClasses_, speech_, synthesis_)) {}

// A caller may still hold the pointer desktop() returned, so the end of the machine is told to the
// world outright. The body runs before the members are destroyed, so world_ is still there.
SimMachine::~SimMachine() { world_->shutdown(); }

// The returned copy is built before `tx` is destroyed, so it is taken wholly inside the
// transaction. The other getters that return a world field directly rely on the same order.
std::vector<PostedEvent> SimDesktop::postedEvents() const {
    World::Tx tx(*world_);
    return world_->events;
}

std::vector<PostedEvent> SimDesktop::agentEvents() const {
    World::Tx tx(*world_);
    std::vector<PostedEvent> out;
    for (const auto& e : world_->events)
        if (!e.byPerson) out.push_back(e);
    return out;
}

// Empties the event log alone: program calls, notifications, opened URLs and the outbox keep their
// entries.
void SimDesktop::clearEvents() {
    World::Tx tx(*world_);
    world_->events.clear();
}

std::vector<ProgramCall> SimDesktop::programCalls() const {
    World::Tx tx(*world_);
    return world_->programCalls;
}

// Gives nullopt when the key names no node; an app key is not looked up here, unlike in axElement.
std::optional<ElementState> SimDesktop::element(const std::string& key) const {
    World::Tx tx(*world_);
    World& w = *world_;
    NodeId id = w.findKey(key);
    Node* n = w.node(id);
    if (!n) return std::nullopt;
    ElementState s;
    s.key = key;
    s.role = n->spec.role;
    s.subrole = n->spec.subrole;
    s.title = n->spec.title;
    s.value = n->spec.value;
    s.frame = w.frameOf(*n);
    // Focus is stored per app, not on the node. Elements in two apps can therefore both read as
    // focused, whichever app is in front.
    App* a = w.app(n->pid);
    s.focused = a && a->focused == id;
    s.selected = n->spec.selected;
    s.enabled = n->spec.enabled;
    s.disclosing = n->spec.disclosing;
    s.url = n->spec.url;
    s.selection = n->selection;
    s.shown = w.isShown(*n);
    return s;
}

// Apps are tried first, so a key shared by an app and a node gives the app's element.
Element SimDesktop::axElement(const std::string& key) const {
    World::Tx tx(*world_);
    if (App* a = world_->appByKey(key)) return world_->elementFor(a->node);
    return world_->elementFor(world_->findKey(key));
}

namespace {
// Opens no transaction itself, so the caller must hold one. The values are positional and must
// follow the field order of WindowState. A window whose pid has no app reads as not main.
WindowState stateOf(World& w, const Win& win) {
    App* a = w.app(win.pid);
    return WindowState{win.key,         win.pid,       win.number,
                       win.title,       win.frame,     win.layer,
                       w.onScreen(win), win.minimized, a && a->mainWindow == win.number};
}
}  // namespace

// Finds windows that are minimized or off screen too, with the flags telling so;
// windowsFrontToBack leaves out those not on screen.
std::optional<WindowState> SimMachine::window(const std::string& key) const {
    World::Tx tx(*world_);
    Win* win = world_->windowByKey(key);
    if (!win) return std::nullopt;
    return stateOf(*world_, *win);
}

// Nothing is sorted here: the result is front to back only because world_->windows is kept in that
// order.
std::vector<WindowState> SimDesktop::windowsFrontToBack() const {
    World::Tx tx(*world_);
    std::vector<WindowState> out;
    for (const auto& win : world_->windows)
        if (world_->onScreen(win)) out.push_back(stateOf(*world_, win));
    return out;
}

// The record of a terminated app can still be found by key, so it is checked and reported as no
// pid.
std::optional<pid_t32> SimDesktop::pidOf(const std::string& appKey) const {
    World::Tx tx(*world_);
    if (App* a = world_->appByKey(appKey); a && !a->terminated) return a->pid;
    return std::nullopt;
}

std::optional<pid_t32> SimDesktop::frontmostPid() const {
    World::Tx tx(*world_);
    if (!world_->frontmost) return std::nullopt;
    return world_->frontmost;
}

Point SimDesktop::cursor() const {
    World::Tx tx(*world_);
    return world_->cursor;
}

std::vector<std::pair<pid_t32, std::string>> SimDesktop::notifications() const {
    World::Tx tx(*world_);
    return world_->notificationLog;
}

std::size_t SimDesktop::observerCount() const {
    World::Tx tx(*world_);
    return world_->observers.size();
}

std::vector<std::string> SimDesktop::openedURLs() const {
    World::Tx tx(*world_);
    return world_->openedURLs;
}

// The inner block closes the transaction before wake(), so whatever the wake rouses finds the new
// flag already set. An unknown app key changes nothing, though the clock is still woken.
void SimDesktop::setHung(const std::string& appKey, bool hung) {
    {
        World::Tx tx(*world_);
        if (App* a = world_->appByKey(appKey)) a->faults.hung = hung;
    }
    world_->clock.wake();
}

void SimDesktop::setResponseDelay(const std::string& appKey, double seconds) {
    {
        World::Tx tx(*world_);
        if (App* a = world_->appByKey(appKey)) a->faults.responseDelay = seconds;
    }
    world_->clock.wake();
}

void SimDesktop::setActivationRefused(const std::string& appKey, bool refused) {
    World::Tx tx(*world_);
    if (App* a = world_->appByKey(appKey)) a->faults.activationRefused = refused;
}

void SimDesktop::setActivationDelay(const std::string& appKey, double seconds) {
    World::Tx tx(*world_);
    if (App* a = world_->appByKey(appKey)) a->faults.activationDelay = seconds;
}

// Refusals are kept per way, apart from the general activationRefused flag, so clearing one leaves
// the other standing. Refusing the same way twice is undone by a single call with false.
void SimDesktop::refuseActivation(const std::string& appKey, ActivationWay way, bool refused) {
    World::Tx tx(*world_);
    App* a = world_->appByKey(appKey);
    if (!a) return;
    const std::string name(activationWayName(way));
    if (refused) {
        a->faults.refusedActivations.insert(name);
    } else {
        a->faults.refusedActivations.erase(name);
    }
}

// An app key marks the app's own node and stops there, so an element with the same key is left
// alone. Attributes add up over calls.
void SimDesktop::setUnsupported(const std::string& key, const std::string& attribute) {
    World::Tx tx(*world_);
    if (App* a = world_->appByKey(key)) {
        world_->node(a->node)->spec.unsupported.insert(attribute);
        return;
    }
    if (Node* n = world_->node(world_->findKey(key))) n->spec.unsupported.insert(attribute);
}

// Replaces the whole set, including the accessibility flag, so a setTrusted() meant to last must
// come after this call.
void SimDesktop::setPermissions(const PermissionsSpec& permissions) {
    World::Tx tx(*world_);
    world_->permissions = permissions;
}

void SimDesktop::setTrusted(bool trusted) {
    World::Tx tx(*world_);
    world_->permissions.accessibility = trusted;
}

// A count, not a flag: two calls before any write leave two failures pending.
void SimDesktop::failNextPreferenceWrite() {
    World::Tx tx(*world_);
    ++world_->failingPreferenceWrites;
}

// Selecting the source already in use returns early, so observers hear only of real changes.
void SimDesktop::selectInputSource(const std::string& sourceID) {
    World::Tx tx(*world_);
    if (world_->inputSource == sourceID) return;
    world_->inputSource = sourceID;
    for (auto& [id, cb] : world_->sourceObservers) tx.later(cb);
}

void SimDesktop::takeHotKey(TakenHotKey hotKey) {
    World::Tx tx(*world_);
    world_->takenHotKeys.push_back(std::move(hotKey));
}

// Taps already off are skipped, so a second call sends them no second notice.
void SimDesktop::disableTaps(bool byTimeout) {
    World::Tx tx(*world_);
    const std::uint32_t notice = byTimeout ? EventType::tapDisabledByTimeout : EventType::tapDisabledByUserInput;
    for (auto& [id, tap] : world_->taps) {
        if (!tap->valid || !tap->enabled) continue;
        tap->enabled = false;
        // The closures outlive this loop, so they hold their own copy of the pointer and not the
        // loop's reference.
        auto record = tap;
        Event event;
        event.type = notice;
        tx.later([record, event] {
            // The notice travels in two hops, first the transaction's queue and then the tap's run
            // loop. The tap can be invalidated before either, so validity is checked again at
            // each.
            if (!record->valid || !record->runLoop) return;
            record->runLoop([record, event] {
                if (record->valid) record->callback(event.type, event);
            });
        });
    }
}

// An app key wins over a node key and replaces both owner and pid. A key that matches neither does
// not stop the effect, which then runs with pid 0.
void SimDesktop::apply(const Effect& effect, const std::string& ownerKey) {
    World::Tx tx(*world_);
    NodeId owner = world_->findKey(ownerKey);
    pid_t32 pid = 0;
    if (Node* n = world_->node(owner)) pid = n->pid;
    if (App* a = world_->appByKey(ownerKey)) {
        owner = a->node;
        pid = a->pid;
    }
    world_->applyEffect(tx, effect, owner, pid);
}

void SimDesktop::setPasteboardHandOverDelay(const std::string& boardName, double seconds) {
    World::Tx tx(*world_);
    // The general pasteboard is stored under the empty name, so its public name is translated
    // first. Indexing creates a missing board, which lets a test set the delay before the board's
    // first use.
    world_->boards[boardName == generalPasteboardName ? std::string() : boardName].handOverDelay = seconds;
}

double SimDesktop::volume() const {
    World::Tx tx(*world_);
    return world_->audio.volume;
}

bool SimDesktop::muted() const {
    World::Tx tx(*world_);
    return world_->audio.muted;
}

std::vector<SentMessage> SimDesktop::outbox() const {
    World::Tx tx(*world_);
    return world_->outbox;
}

bool SimDesktop::displayAsleep() const {
    World::Tx tx(*world_);
    return world_->displayAsleep;
}

SystemSpec SimDesktop::system() const {
    World::Tx tx(*world_);
    return world_->system;
}

// The whole spec is replaced. To change one setting, take system(), edit that copy and pass it
// back. The new values are stored before settingsChanged runs, so it works from them.
void SimDesktop::setSystem(const SystemSpec& system) {
    World::Tx tx(*world_);
    world_->system = system;
    world_->settingsChanged(tx);
}

std::vector<ProgramRun> SimDesktop::runningPrograms() const {
    World::Tx tx(*world_);
    std::vector<ProgramRun> runs;
    // No sorting here: the start order the header promises comes from how runningPrograms
    // iterates, so a change of that container must keep it.
    for (const auto& [id, run] : world_->runningPrograms) runs.push_back(run);
    return runs;
}

// ---------------------------------------------------------------- the person

namespace {

// Each event gets a transaction of its own, so a key's down is taken completely before its up.
// Callers must not hold one open around this.
void inject(World& w, const Event& e) {
    World::Tx tx(w);
    w.takeEvent(tx, e, std::nullopt, true);
}

// Any button but left and right counts as "other". upType must split the buttons the same way, or
// a press would end with another button's release.
std::uint32_t downType(MouseButton b) {
    return b == MouseButton::left    ? EventType::leftMouseDown
           : b == MouseButton::right ? EventType::rightMouseDown
                                     : EventType::otherMouseDown;
}

std::uint32_t upType(MouseButton b) {
    return b == MouseButton::left    ? EventType::leftMouseUp
           : b == MouseButton::right ? EventType::rightMouseUp
                                     : EventType::otherMouseUp;
}

}  // namespace

void Person::moveMouse(Point to) {
    // A move involves no button; left only fills the parameter.
    inject(*world_, makeMouseEvent(nullptr, EventType::mouseMoved, to, MouseButton::left));
}

// The pointer moves to the spot first, as a hand would. A count of 2 sends down and up with click
// state 1, then down and up with state 2, which is how a double click is told from two single
// ones. A count of 0 only moves the pointer.
void Person::click(Point at, MouseButton button, int count) {
    moveMouse(at);
    for (int i = 1; i <= count; ++i) {
        Event down = makeMouseEvent(nullptr, downType(button), at, button);
        down.setIntegerField(EventField::mouseEventClickState, i);
        down.setDoubleField(EventField::mouseEventPressure, 1);
        inject(*world_, down);
        Event up = makeMouseEvent(nullptr, upType(button), at, button);
        up.setIntegerField(EventField::mouseEventClickState, i);
        inject(*world_, up);
    }
}

// The wheel event is given no position, so the pointer must be moved to `at` beforehand.
void Person::scroll(Point at, std::int32_t lines) {
    moveMouse(at);
    inject(*world_, makeScrollWheelEvent(nullptr, ScrollUnit::line, 1, lines));
}

void Person::keyDown(std::uint16_t keyCode, std::uint64_t flags, bool autorepeat) {
    Event e = makeKeyboardEvent(nullptr, keyCode, true);
    // The flags are assigned, not merged, so the caller passes the full modifier state.
    e.flags = flags;
    e.setIntegerField(EventField::keyboardEventAutorepeat, autorepeat ? 1 : 0);
    inject(*world_, e);
}

void Person::keyUp(std::uint16_t keyCode, std::uint64_t flags) {
    Event e = makeKeyboardEvent(nullptr, keyCode, false);
    e.flags = flags;
    inject(*world_, e);
}

void Person::pressKey(std::uint16_t keyCode, std::uint64_t flags) {
    keyDown(keyCode, flags);
    keyUp(keyCode, flags);
}

// Built as a key event and then retyped. The key code is the same whichever modifier changed, so
// only the flags tell what is held now.
void Person::flagsChanged(std::uint64_t flags) {
    Event e = makeKeyboardEvent(nullptr, 56, true);
    e.type = EventType::flagsChanged;
    e.flags = flags;
    inject(*world_, e);
}

// Works cluster by cluster and looks up the layout anew each time, so a layout switched by an
// earlier key applies to the rest. Where the layout puts "A" on a shifted key, that key is pressed
// with the shift flag. A cluster with no key goes out as key code 0 carrying the text itself.
void Person::type(std::string_view text) {
    for (const auto& cluster : Text::clusters(text)) {
        std::optional<std::pair<std::uint16_t, std::uint32_t>> key;
        {
            // This transaction covers only the lookup and closes before inject() opens its own for
            // the key.
            World::Tx tx(*world_);
            key = world_->layout().keyFor(cluster);
        }
        if (key) {
            std::uint64_t flags = 0;
            if (key->second & ModifierState::shift) flags |= EventFlags::shift;
            if (key->second & ModifierState::option) flags |= EventFlags::option;
            pressKey(key->first, flags);
            continue;
        }
        Event down = makeKeyboardEvent(nullptr, 0, true);
        setUnicodeString(down, cluster);
        inject(*world_, down);
        Event up = makeKeyboardEvent(nullptr, 0, false);
        setUnicodeString(up, cluster);
        inject(*world_, up);
    }
}

namespace {

// Carbon and Quartz use different bits for the same modifiers, so the value cannot be passed
// through: cmdKey with shiftKey becomes command with shift. Bits other than these four are
// dropped.
std::uint64_t quartzFlags(std::uint32_t carbonModifiers) {
    std::uint64_t flags = 0;
    if (carbonModifiers & CarbonModifier::cmdKey) flags |= EventFlags::command;
    if (carbonModifiers & CarbonModifier::shiftKey) flags |= EventFlags::shift;
    if (carbonModifiers & CarbonModifier::optionKey) flags |= EventFlags::option;
    if (carbonModifiers & CarbonModifier::controlKey) flags |= EventFlags::control;
    return flags;
}

}  // namespace

// Takes the same path as any typed key, with no separate hot-key delivery here. The key code is
// narrowed to the 16 bits a keyboard event carries.
void Person::pressHotKey(std::uint32_t keyCode, std::uint32_t carbonModifiers) {
    pressKey(static_cast<std::uint16_t>(keyCode), quartzFlags(carbonModifiers));
}

// Down and up are separate calls so that a test can move the clock between them. Nothing is
// remembered from the down, so the up needs the same key and modifiers passed again.
void Person::holdHotKey(std::uint32_t keyCode, std::uint32_t carbonModifiers, bool down) {
    if (down) {
        keyDown(static_cast<std::uint16_t>(keyCode), quartzFlags(carbonModifiers));
    } else {
        keyUp(static_cast<std::uint16_t>(keyCode), quartzFlags(carbonModifiers));
    }
}

}  // namespace ToviSim
