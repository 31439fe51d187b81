/*
 * Answers Mac-style accessibility calls on Linux by asking apps over the AT-SPI bus and
 * translating roles, states and offsets into AX terms. A public call on the facility goes through
 * `begin`, which checks trust, time-out and connection, then through `fetchAll`, which gathers
 * facts in batches, and last through the code that answers, writes or acts on them. What was
 * learnt of an app is kept in caches that bus events correct on the bus thread while callers read
 * them, so each group of shared state has its own mutex. Those events also feed the observers,
 * which hand them to a run loop. Windows are matched to X windows, which give their frames and are
 * what is raised. The facility must be owned by a shared pointer before `start` is called.
 */
#include "ToviPlatform/Linux/AtspiAccessibility.h"

#include <atspi/atspi-constants.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <tuple>
#include <unordered_map>

#include "ToviPlatform/Desktop/AXNames.h"
#include "ToviPlatform/Linux/AtspiBus.h"
#include "ToviPlatform/Linux/AtspiExposure.h"
#include "ToviPlatform/Linux/AtspiMenus.h"
#include "ToviPlatform/Linux/AtspiReplies.h"
#include "ToviPlatform/Linux/AtspiTreeCache.h"
#include "ToviPlatform/Linux/AtspiRoles.h"
#include "ToviPlatform/Linux/AtspiRows.h"
#include "ToviPlatform/Linux/AtspiScrollBars.h"
#include "ToviPlatform/Linux/FrontWindow.h"
#include "ToviPlatform/Linux/TitleBarButtons.h"
#include "ToviPlatform/Linux/XActiveWait.h"
#include "ToviPlatform/Linux/XConnection.h"
#include "ToviPlatform/System/Log.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviPlatform::Linux {

namespace {

using namespace Atspi;
using Names = std::vector<std::string>;

// The path of an app's root and of the registry's own. Upward walks end on it by comparing the
// path alone, and an accessible whose parent has this path is a direct child of its app.
constexpr const char* rootPath = "/org/a11y/atspi/accessible/root";
// A change of this name's owner concerns the registry itself and not one app, so `heard` and
// `forgetRootsOf` then drop what they keep of all apps.
constexpr const char* registryName = "org.a11y.atspi.Registry";
constexpr const char* accessibleInterface = "org.a11y.atspi.Accessible";
constexpr const char* propertiesInterface = "org.freedesktop.DBus.Properties";
// The default messaging time-out, in seconds, as the system's.
constexpr float defaultTimeout = 6.0f;
// Walks up to a window, and down a hit test, stop after this many steps.
constexpr int deepest = 64;
// The event of an accessible whose role changed.
constexpr std::string_view roleChanged = "object:property-change:accessible-role";
// A read of this many accessibles of one app asks its cache first.
constexpr std::size_t cacheWorthIt = 64;

// An item of a menu or of the menu bar.
bool isMenuItem(std::string_view role) { return role == AXRoles::menuItem || role == AXRoles::menuBarItem; }

// The logger is a function's static: it is built at the first use, and C++ makes that first use
// sound from several threads at once.
const Logger& logger() {
    static const Logger log("org.lanternfly.platform", "atspi");
    return log;
}

// The element's object on the bus, or what it stands for, and the
// connection to the bus it was met on: a bus started again gives its
// connections' unique names anew, so an object of an earlier bus is none
// of the new one's.
class AtspiElementRef : public ElementRef {
public:
    // The kind decides what identity means: all system-wide elements are one, applications are
    // told apart by pid, and objects by bus name, path and connection.
    enum class Kind { systemWide, application, object };
    AtspiElementRef(Kind kind, pid_t32 pid, ObjectRef object, std::uint64_t link = 0)
        : kind(kind), pid(pid), link_(link), object_(std::move(object)) {}

    // Reads `object_` and `link_` without the mutex. Equality reaches them for objects alone, and
    // there they stay as constructed, because `found` is called on application elements. A call of
    // `found` on an object would need the lock here and in `hash`.
    bool equals(const ElementRef& other) const override {
        auto* o = dynamic_cast<const AtspiElementRef*>(&other);
        if (!o || o->kind != kind) return false;
        if (kind == Kind::systemWide) return true;
        if (kind == Kind::application) return o->pid == pid;
        return o->object_ == object_ && o->link_ == link_;
    }
    // Agrees with `equals`: an application hashes by pid alone, so its hash stays the same before
    // and after its root is found. The connection is left out, so the same name and path met on
    // two buses hash alike though they are not equal.
    std::size_t hash() const override {
        if (kind == Kind::application) return std::hash<pid_t32>()(pid) ^ 0x9e3779b9u;
        return std::hash<std::string>()(object_.bus) * 31 + std::hash<std::string>()(object_.path);
    }
    // The object: fixed for an object, found by pid for an application.
    [[nodiscard]] ObjectRef object() const {
        // Taken because an application's root can be filled in by another thread's call while this
        // one copies it.
        std::lock_guard lock(mutex_);
        return object_;
    }
    // Const with mutable fields, since finding an application's root changes neither its equality
    // nor its hash. `begin` also calls it with an empty object and 0, which makes the next step
    // look the app up again by pid.
    void found(ObjectRef object, std::uint64_t link) const {
        std::lock_guard lock(mutex_);
        object_ = std::move(object);
        link_ = link;
    }
    // The connection it was met on; 0: none yet.
    [[nodiscard]] std::uint64_t link() const {
        // Read apart from `object`, so the two are not one snapshot. `begin` compares the link
        // first and takes the object afterwards.
        std::lock_guard lock(mutex_);
        return link_;
    }

    // The kind and the pid are const, so they are read without the mutex from any thread.
    const Kind kind;
    const pid_t32 pid;
    // In seconds. 0 means the element has no time-out of its own and `begin` takes the global one.
    std::atomic<float> timeout{0};

private:
    // Guards the two fields below, which `found` writes together, so that no reader meets the
    // object half written.
    mutable std::mutex mutex_;
    mutable std::uint64_t link_;
    mutable ObjectRef object_;
};

// What one round of requests learnt about one accessible; absent fields
// were not asked or not answered.
struct Facts {
    // Callers look at this first: once it is set, the other fields may be partly filled or empty
    // and are not to be answered from.
    AXError error = AXErrors::success;
    // The AT-SPI role number. Where it was not learnt, the methods below go on with
    // ATSPI_ROLE_UNKNOWN.
    std::optional<std::uint32_t> role;
    // Enabled, focused, showing, modal and the like are answered from these bits without a request
    // of their own.
    States states;
    std::optional<std::string> name, description, roleName, accessibleId, text, documentUrl;
    // Empty both for an accessible that has none and for one that did not tell, so `has` says no
    // in either case and nothing more is asked of it.
    std::vector<std::string> interfaces;
    // In screen coordinates, as the toolkit reports them. For a window `answerOf` puts the X
    // client's frame in their place before answering.
    std::optional<Rect> extents;
    // Start and end as character offsets, not UTF-16 units or bytes. They are converted where a
    // range or a piece of text is answered or written.
    std::optional<std::pair<std::int32_t, std::int32_t>> selection;
    // The caret is a character offset too. It is a double because it is read through the reader
    // that serves number properties in general.
    std::optional<double> caret, value, minValue, maxValue;
    std::map<std::string, std::string> attributes;
    // Absent and empty differ: absent means the children are not known, empty means a known leaf.
    // The trees keep this distinction, and `learnChildRoles` reads the children where they are
    // absent.
    std::optional<std::vector<ObjectRef>> children;
    // Whether the read asked for the children (else those told are the kept ones).
    bool childrenAsked = false;
    // Filled from the app's cache, from a request for the parent, or for the roles whose meaning
    // depends on it. When it is known, `topLevel` follows from its path.
    std::optional<ObjectRef> parent;
    // A direct child of its app, as its parent or the app's windows tell.
    std::optional<bool> topLevel;
    // The parent's role, known for a menu (a menu bar's menu is its item).
    std::optional<std::uint32_t> parentRole;
    // The children's roles, known for a group (one of radio buttons is a
    // radio group) and a combo box, and for a combo box whether each shows.
    std::vector<std::uint32_t> childRoles;
    // Runs parallel to `children`, index for index, as `childRoles` and `childHidden` do. A reader
    // compares the sizes before indexing, because the vector stays empty where the states were not
    // asked.
    std::vector<bool> childShows;
    // Which children are hidden and show no children of their own: they are
    // left out of its children (AtspiExposure.h). Empty: none asked.
    std::vector<bool> childHidden;
    // A pop-up button's list of options, or one of them.
    bool inPopUpMenu = false;
    // The position in this list is the number that DoAction takes, so the order the toolkit told
    // must be kept, with duplicates and unknown names left in place.
    std::vector<std::string> actions;
    std::vector<std::string> keyBindings;  // the actions', in their order

    // Either state is enough, since the two are set differently by different toolkits. An
    // accessible with neither is taken as disabled and `act` leaves it alone.
    [[nodiscard]] bool isEnabled() const {
        return states.has(ATSPI_STATE_SENSITIVE) || states.has(ATSPI_STATE_ENABLED);
    }
    // A linear search over the few names an accessible has. The name must match whole, as in
    // "org.a11y.atspi.Text".
    [[nodiscard]] bool has(std::string_view interface) const {
        return std::find(interfaces.begin(), interfaces.end(), interface) != interfaces.end();
    }
    // A direct child of its app is a window, whatever its toolkit calls it
    // (a Qt window of plain widgets is a filler).
    [[nodiscard]] bool isWindow() const {
        // Two grounds, either enough: the role itself, or its place directly under the app's root.
        // Where the place is not known, the role alone decides.
        return isWindowRole(role.value_or(ATSPI_ROLE_UNKNOWN)) || topLevel.value_or(false);
    }
    // The one place where a role becomes an AX role. It depends on the parent's role, the
    // children's roles, the editable state and the pop-up note, so it can answer differently
    // before and after those are learnt, and the order of the steps in `readAll` matters.
    [[nodiscard]] const RoleRow& row() const {
        const RoleRow& own = roleRow(role.value_or(ATSPI_ROLE_UNKNOWN), {.parentRole = parentRole,
                                                                         .childRoles = childRoles,
                                                                         .editable = states.has(ATSPI_STATE_EDITABLE),
                                                                         .inPopUpMenu = inPopUpMenu});
        // A window that its toolkit calls something else takes the row of a frame. A top-level
        // filler, for example, is a window by its place and its own row is not a window's, so it
        // is served as one. A role that stands alone as itself keeps its row even there.
        return isWindow() && !standsAloneAsItself(role.value_or(ATSPI_ROLE_UNKNOWN)) && own.role != AXRoles::window
                   ? roleRow(ATSPI_ROLE_FRAME)
                   : own;
    }
};

// What a request round asks, besides role, state and interfaces.
enum Need : std::uint32_t {
    // Each need is one bit, so those of several attributes are joined with or: the title and the
    // position give 1 | 4 = 5. The same bits label the requests in `readAll` and come back in
    // `answered`, which tells what may be kept.
    needName = 1u << 0,
    needDescription = 1u << 1,
    needExtents = 1u << 2,
    needText = 1u << 3,
    needSelection = 1u << 4,
    needValue = 1u << 5,
    needAttributes = 1u << 6,
    needId = 1u << 7,
    needChildren = 1u << 8,
    needParent = 1u << 9,
    needActions = 1u << 10,
    needRoleName = 1u << 11,
    needUrl = 1u << 12,
    // This and the next are not labels of a request. They make `readAll` run a further step over
    // the children once the accessible itself has been read.
    needChildRoles = 1u << 13,
    needChildStates = 1u << 14,
    // Requests of a round that are not needs of their own.
    askState = 1u << 20,
    // The bits from `askState` on start well above the needs, so a label can be stored in the same
    // mask without meeting one. `fetchAll` tests the `askState` bit of `answered` before it keeps
    // a node.
    askRole = 1u << 21,
    askInterfaces = 1u << 22,
    askCaret = 1u << 23,
    askMinimum = 1u << 24,
    askMaximum = 1u << 25,
};

// What each attribute of an accessible needs asked.
struct AttributeNeed {
    // Matched whole and by linear search in `needOf`, so one attribute should stand in the table
    // once: the first row found is the one used.
    std::string_view attribute;
    std::uint32_t need;
};
// A need of 0 says that role, states and interfaces are enough, which a read learns anyway. Where
// the source depends on the role, which is not known before the read, the row asks for every
// candidate: a value may come from the text, the number or the name. The visible ranges ask for
// extents and parent because the clipping climbs from them.
constexpr AttributeNeed attributeNeeds[] = {
    {AXAttr::role, needChildRoles},
    {AXAttr::subrole, 0},
    {AXAttr::roleDescription, needRoleName},
    {AXAttr::title, needName},
    {AXAttr::description, needDescription | needName},
    {AXAttr::value, needText | needValue | needName},
    {AXAttr::placeholderValue, needAttributes},
    {AXAttr::position, needExtents},
    {AXAttr::size, needExtents},
    {AXAttr::frame, needExtents},
    {AXAttr::enabled, 0},
    {AXAttr::focused, 0},
    {AXAttr::selected, 0},
    {AXAttr::expanded, 0},
    {AXAttr::disclosing, 0},
    {AXAttr::disclosureLevel, needAttributes},
    {AXAttr::identifier, needId | needAttributes},
    {AXAttr::children, needChildren | needChildRoles | needChildStates},
    {AXAttr::parent, needParent},
    {AXAttr::window, needParent},
    {AXAttr::topLevelUIElement, needParent},
    {AXAttr::numberOfCharacters, needText},
    {AXAttr::selectedText, needText | needSelection},
    {AXAttr::selectedTextRange, needText | needSelection},
    {AXAttr::minValue, needValue},
    {AXAttr::maxValue, needValue},
    {AXAttr::url, needUrl},
    {AXAttr::main, 0},
    {AXAttr::minimized, 0},
    {AXAttr::modal, 0},
    {AXAttr::menuItemCmdChar, needActions | needName},
    {AXAttr::menuItemCmdModifiers, needActions | needName},
    {AXAttr::verticalScrollBar, needChildren},
    {AXAttr::horizontalScrollBar, needChildren},
    {AXAttr::orientation, needExtents},
    {AXAttr::visibleCharacterRange, needText | needExtents | needParent},
    {AXAttr::rows, needChildren},
    {AXAttr::visibleRows, needChildren | needExtents | needParent},
    {AXAttr::selectedRows, needChildren},
};

// An attribute that is not in the table needs nothing extra. The read still learns the role and
// the interfaces, and the list of supported names then tells whether the attribute is unsupported.
std::uint32_t needOf(std::string_view attribute) {
    for (const auto& n : attributeNeeds)
        if (n.attribute == attribute) return n.need;
    return 0;
}

// A method of the Accessible interface that takes no arguments. `type` is the signature of the
// reply's body, "(u)" for a role or "(a(so))" for a list of objects, each a bus name and a path.
Request accessible(const ObjectRef& o, const char* method, const char* type) {
    return {o.bus, o.path, accessibleInterface, method, nullptr, type};
}
// Properties go through the standard Get, so the reply is a variant. It has to be read by the
// readers for properties and not by the plain ones used for method replies.
Request property(const ObjectRef& o, const char* interface, const char* name) {
    return {o.bus, o.path, propertiesInterface, "Get", g_variant_new("(ss)", interface, name), "(v)"};
}

// UTF-16 units before the character `offset` of `text` (offsets past the end stop there).
std::int64_t utf16Before(const std::string& text, std::int64_t offset) {
    // Walks the UTF-8 text one character at a time. In "a😀b" with offset 2, the letter gives 1
    // unit and the emoji 2, so the answer is 3. AT-SPI counts characters, while AX ranges count
    // UTF-16 units.
    std::int64_t units = 0, characters = 0;
    for (std::size_t i = 0; i < text.size() && characters < offset; ++characters) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The first byte tells the length in bytes. If the last character is cut short, `i` moves
        // past the size and the loop condition ends the walk without another read.
        const std::size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        // Characters of four bytes lie beyond U+FFFF and take a surrogate pair in UTF-16. All
        // shorter ones take one unit.
        units += length == 4 ? 2 : 1;
        i += length;
    }
    return units;
}
// The character offset at `units` UTF-16 units into `text`.
std::int64_t charactersBefore(const std::string& text, std::int64_t units) {
    // The inverse of `utf16Before`. An offset inside a surrogate pair rounds up to the whole
    // character: 2 units into "a😀" counts the letter, then the emoji, and gives 2. Called with the
    // greatest integer, it counts all characters of the text.
    std::int64_t counted = 0, characters = 0;
    for (std::size_t i = 0; i < text.size() && counted < units; ++characters) {
        const auto c = static_cast<unsigned char>(text[i]);
        const std::size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        counted += length == 4 ? 2 : 1;
        i += length;
    }
    return characters;
}

// Declared ahead because the observer points back at the facility. The observer's methods that use
// it are defined below, once the class is complete.
class Facility;

// Facility and observer hold each other weakly, so the caller who created the observer decides how
// long it lives. Events come in on the bus thread through `tell`, and subscriptions change on the
// callers' threads, hence the mutex. The callback itself runs where the run loop puts it.
class AtspiObserver : public AXObserver, public std::enable_shared_from_this<AtspiObserver> {
public:
    // Nothing is subscribed and no run loop is set yet. Both have to be done before a callback can
    // come.
    AtspiObserver(std::weak_ptr<Facility> facility, pid_t32 pid, Callback callback)
        : facility_(std::move(facility)), pid_(pid), callback_(std::move(callback)) {}
    // Defined below, since it calls the facility, which is an incomplete type here.
    ~AtspiObserver() override;

    AXError addNotification(const Element& element, std::string_view notification) override;
    AXError removeNotification(const Element& element, std::string_view notification) override;
    // Events told before a run loop is set are dropped and not stored up, so the loop should be
    // added before the change to be seen is made.
    void addToRunLoop(RunLoop runLoop) override {
        std::lock_guard lock(mutex_);
        runLoop_ = std::move(runLoop);
    }
    // Stops the posting of further callbacks and keeps the subscriptions. Tasks that were handed
    // to the old run loop before are not called back.
    void removeFromRunLoop() override {
        std::lock_guard lock(mutex_);
        runLoop_ = nullptr;
    }

    // An event of this observer's app, told on the bus thread.
    void tell(const Element& element, const Element& application, std::string_view notification) {
        // The run loop is copied under the lock and called after it is released. A run loop that
        // runs its task at once could otherwise reach `addNotification` or `removeNotification`
        // with the mutex still held, and wait for itself.
        RunLoop runLoop;
        {
            std::lock_guard lock(mutex_);
            // A subscription is found by the element's hash and the notification's name, the same
            // pair that `addNotification` stored.
            const auto wanted = [&](const Element& on) {
                return subscriptions_.count({on.hash(), std::string(notification)}) != 0;
            };
            // A subscription on the application hears the notification from any element of the
            // app, one on an element hears that element's own. If both exist, the callback is
            // still posted once.
            if (!runLoop_ || !(wanted(application) || wanted(element))) return;
            runLoop = runLoop_;
        }
        // The task holds its own copies of the callback, the element and the name. It may run
        // after the observer has been destroyed and after the view `notification` has ended.
        auto callback = callback_;
        runLoop([callback, element, name = std::string(notification)] { callback(element, name); });
    }
    // The process observed. `heard` compares it with the event's sender, so that one app's events
    // do not reach the observer of another.
    [[nodiscard]] pid_t32 pid() const { return pid_; }

private:
    // Weak, so an observer the caller keeps does not keep the bus connection of a facility that
    // was let go.
    std::weak_ptr<Facility> facility_;
    const pid_t32 pid_;
    Callback callback_;
    std::mutex mutex_;
    // Empty while the observer is on no run loop, and `tell` then returns early. Guarded by the
    // mutex like the subscriptions.
    RunLoop runLoop_;
    // Pairs of an element's hash and a notification's name. Being a set, it holds a pair once
    // however often it is inserted.
    std::set<std::pair<std::size_t, std::string>> subscriptions_;
};

// The AX calls over one bus. Methods run on the callers' threads and `heard` on the bus thread, so
// the caches are shared and guarded by groups: traits and kinds, pids and roots, focus, observers,
// X. None of these mutexes is held across a request on the bus, and new code should keep to that,
// since the bus thread needs them to handle events.
class Facility : public Accessibility, public std::enable_shared_from_this<Facility> {
public:
    // The event handler is not set here, because `weak_from_this` gives nothing until a shared
    // pointer owns the object. The bus is opened from `choices_`, not from the moved parameter,
    // which works because `choices_` is declared before `bus_`.
    explicit Facility(AtspiChoices choices)
        : choices_(std::move(choices)),
          bus_(Bus::open({.sessionBus = choices_.sessionBus, .accessibilityBus = choices_.accessibilityBus})) {}
    // The bus is shared and may live longer than the facility, so its handler is taken off here.
    ~Facility() override { bus_->setEventHandler({}); }

    // To be called once, after a shared pointer owns the facility. Before that the handler's weak
    // pointer would be empty and it would drop all events.
    void start() {
        // Apps tell a role that changed, so a kept role is forgotten, and
        // every change the kept trees hear of.
        std::vector<std::string> events{std::string(roleChanged)};
        // The kept trees name the events they depend on themselves, so a new class added there is
        // registered here without a change.
        for (const auto& e : TreeCache::eventClasses()) events.push_back(e);
        // Registered up front and not when an observer asks, because the caches need these events
        // even when nobody observes.
        bus_->registerEvents(events);
        // The replies of a large batch come after the events sent before them.
        bus_->setHearingEvents(true);
        // Weak, since the facility owns the bus and the bus owns the handler: a strong pointer in
        // it would be a cycle that keeps both alive for good.
        std::weak_ptr<Facility> weak = weak_from_this();
        bus_->setEventHandler(
            [weak](const std::string& sender, const std::string& path, const std::string& event, std::int32_t detail1) {
                // The strong pointer keeps the facility whole while `heard` runs, even if its last
                // owner lets go in the meantime.
                auto self = weak.lock();
                if (!self) return;
                self->heard(sender, path, event, detail1);
                // The facility let go of meanwhile ends elsewhere: its bus's
                // thread, this one, cannot wait for itself to end.
                if (self.use_count() == 1) std::thread([last = std::move(self)] {}).detach();
            });
    }

    // Trust.
    bool isProcessTrusted() override { return bus_->link() != nullptr && bus_->toolkitAccessibilityOn(); }
    // Prompts only when trust is lacking and the caller asked for a prompt. Without a prompt
    // function the message goes to the log, so the reason is still told somewhere. The answer is
    // the state before the prompt.
    bool isProcessTrustedWithOptions(bool prompt) override {
        const bool trusted = isProcessTrusted();
        if (!trusted && prompt) {
            if (choices_.prompt)
                choices_.prompt(turnAccessibilityOn);
            else
                logger().notice(turnAccessibilityOn);
        }
        return trusted;
    }

    // Makes no request and cannot fail: the object stays empty and `begin` finds the app by pid at
    // the first use. A pid without an accessible app therefore shows as an invalid element in that
    // later call.
    Element applicationElement(pid_t32 pid) override {
        return Element(std::make_shared<AtspiElementRef>(AtspiElementRef::Kind::application, pid, ObjectRef{}));
    }
    // Stands for the registry's root, whose children are the apps. All elements made here are
    // equal to each other.
    Element systemWideElement() override {
        return Element(std::make_shared<AtspiElementRef>(AtspiElementRef::Kind::systemWide, 0,
                                                         ObjectRef{"org.a11y.atspi.Registry", rootPath}));
    }

    // 0 takes a setting back. On the system-wide element it restores the default for all elements
    // without a time-out of their own, elsewhere the element follows the global one again. With
    // the global set to 2.5 and an element to 0, that element's calls get 2500 ms. Negative and
    // non-finite values are refused before anything changes.
    AXError setMessagingTimeout(const Element& element, float seconds) override {
        auto* ref = element.refAs<AtspiElementRef>();
        if (!ref || seconds < 0 || !std::isfinite(seconds)) return AXErrors::illegalArgument;
        if (ref->kind == AtspiElementRef::Kind::systemWide) globalTimeout_ = seconds > 0 ? seconds : defaultTimeout;
        ref->timeout = seconds;
        return AXErrors::success;
    }

    // A read of several with one name. Stopping on errors turns an unsupported attribute into the
    // call's own failure instead of an error value inside the array, and a null becomes `noValue`.
    // Taking the front is sound, since one value is answered per name.
    AXResult<AttributeValue> copyAttributeValue(const Element& element, std::string_view attribute) override {
        auto many = copyMultipleAttributeValues(element, {std::string(attribute)}, true);
        if (!many.ok()) return AXResult<AttributeValue>::failed(many.error);
        const AttributeValue& v = many.value->front();
        if (v.is<AXNull>()) return AXResult<AttributeValue>::failed(AXErrors::noValue);
        return AXResult<AttributeValue>::success(v);
    }

    AXResult<AttributeValue::Array> copyMultipleAttributeValues(const Element& element, const Names& attributes,
                                                                bool stopOnError) override {
        using R = AXResult<AttributeValue::Array>;
        // Objects are read in one go with the needs of all attributes joined. The application and
        // the system-wide element have no facts of that sort, so they are answered one attribute
        // after another.
        Call call;
        if (AXError e = begin(element, call); e) return R::failed(e);
        if (call.ref->kind == AtspiElementRef::Kind::object) {
            auto answer = answerOf(call, fetch(call, call.object, needOfAll(attributes)), attributes, stopOnError);
            // Done after the replies and before the return, so a caller that reads a new value has
            // had the events leading to it handed on first.
            settle();
            return answer;
        }
        AttributeValue::Array out;
        out.reserve(attributes.size());
        std::optional<AppChildren> children;  // read once for all the attributes asked
        for (const auto& a : attributes) {
            auto v = containerAttribute(call, a, children);
            // `noValue` is not treated as an error: it becomes a null in the attribute's place
            // further down.
            if (!v.ok() && v.error != AXErrors::noValue) {
                // An app that is gone or does not answer fails the whole call even when errors are
                // not to stop it, because the attributes still to come would fare the same.
                if (v.error == AXErrors::cannotComplete || v.error == AXErrors::invalidUIElement || stopOnError)
                    return R::failed(v.error);
                // Takes the attribute's place in the array, so that value i goes on belonging to
                // name i.
                out.emplace_back(AXErrorValue{v.error});
                continue;
            }
            out.push_back(v.value ? std::move(*v.value) : AttributeValue(AXNull{}));
        }
        settle();
        return R::success(std::move(out));
    }

    // The objects among `elements` are read together; the others one by one.
    std::vector<AXResult<AttributeValue::Array>> copyMultipleAttributeValuesOfElements(
        const std::vector<Element>& elements, const Names& attributes) override {
        using R = AXResult<AttributeValue::Array>;
        // One slot per element, in the order given. The start value is overwritten on each path
        // below: by the failure of `begin`, by the single read, or by the batch.
        std::vector<R> out(elements.size(), R::failed(AXErrors::illegalArgument));
        // Maps places in the batch back to places in `elements`. If the second of three elements
        // is an application, the batch holds two objects and this holds 0 and 2.
        std::vector<std::size_t> objectsAt;
        std::vector<Call> calls;
        std::vector<ObjectRef> objects;
        int shortest = std::numeric_limits<int>::max();
        for (std::size_t i = 0; i < elements.size(); ++i) {
            Call call;
            if (AXError e = begin(elements[i], call); e) {
                out[i] = R::failed(e);
                continue;
            }
            if (call.ref->kind != AtspiElementRef::Kind::object) {
                // Applications and the system-wide element take the single path, which does not
                // stop on errors, in agreement with the batch below.
                out[i] = copyMultipleAttributeValues(elements[i], attributes, false);
                continue;
            }
            // The batch goes out as one, so it has to respect the shortest time-out among its
            // elements.
            shortest = std::min(shortest, call.timeoutMs);
            objectsAt.push_back(i);
            objects.push_back(call.object);
            calls.push_back(std::move(call));
        }
        if (objects.empty()) return out;
        // The first call lends its connection to the whole batch, while the time-out is the
        // shortest one and not that call's own.
        auto facts = fetchAll(calls.front(), objects, needOfAll(attributes), shortest);
        for (std::size_t k = 0; k < objects.size(); ++k)
            out[objectsAt[k]] = answerOf(calls[k], std::move(facts[k]), attributes, false);
        settle();
        return out;
    }

    AXResult<Names> copyAttributeNames(const Element& element) override {
        Call call;
        if (AXError e = begin(element, call); e) return AXResult<Names>::failed(e);
        // The two containers have fixed lists. An object's list depends on its role, states and
        // interfaces, so it costs a read, though one without further needs.
        if (call.ref->kind == AtspiElementRef::Kind::systemWide)
            return AXResult<Names>::success(Names{std::string(AXAttr::role), std::string(AXAttr::focusedApplication),
                                                  std::string(AXAttr::focusedUIElement)});
        if (call.ref->kind == AtspiElementRef::Kind::application) return AXResult<Names>::success(applicationNames());
        Facts facts = fetch(call, call.object, 0);
        if (facts.error) return AXResult<Names>::failed(facts.error);
        return AXResult<Names>::success(objectAttributeNames(facts));
    }

    AXResult<Names> copyActionNames(const Element& element) override {
        Call call;
        if (AXError e = begin(element, call); e) return AXResult<Names>::failed(e);
        // An application has no actions here and answers an empty list as a success, not as an
        // error.
        if (call.ref->kind != AtspiElementRef::Kind::object) return AXResult<Names>::success({});
        Facts facts = fetch(call, call.object, needActions);
        if (facts.error) return AXResult<Names>::failed(facts.error);
        Names names;
        auto add = [&](std::string_view n) {
            // Several toolkit names can stand for one AX action, so a name is added once. The
            // order is that of the first addition.
            if (std::find(names.begin(), names.end(), n) == names.end()) names.emplace_back(n);
        };
        // Toolkit actions without an AX counterpart are left out.
        for (const auto& toolkit : facts.actions)
            if (auto ax = axActionOf(toolkit)) add(*ax);
        // Adds a press where the toolkit's action is one that `act` would use for it. For a menu
        // item this includes showing the menu, so an item that offers only that is still listed as
        // something to press.
        for (const auto& toolkit : facts.actions)
            for (std::string_view pressed : toolkitActionsOf(facts, AXAction::press))
                if (toolkit == pressed) add(AXAction::press);
        // Offered to all accessibles with a value, since `act` steps the value itself where the
        // toolkit has no action for it.
        if (facts.has("org.a11y.atspi.Value")) {
            add(AXAction::increment);
            add(AXAction::decrement);
        }
        // Comes from the window manager and not from the toolkit, so it is listed whatever the app
        // says.
        if (facts.isWindow()) add(AXAction::raise);
        if (isMenuItem(facts.row().role) || facts.row().role == AXRoles::menu) add(AXAction::cancel);
        if (scrollsIntoView(facts)) add(AXAction::scrollToVisible);
        return AXResult<Names>::success(std::move(names));
    }

    AXResult<bool> isAttributeSettable(const Element& element, std::string_view attribute) override {
        Call call;
        if (AXError e = begin(element, call); e) return AXResult<bool>::failed(e);
        if (call.ref->kind != AtspiElementRef::Kind::object) return AXResult<bool>::success(false);
        // Role, states and interfaces decide here, so no value, text or extents are read.
        Facts facts = fetch(call, call.object, 0);
        if (facts.error) return AXResult<bool>::failed(facts.error);
        const Names names = objectAttributeNames(facts);
        // An attribute the element does not have is an error, while one it has but cannot be set
        // is a plain false.
        if (std::find(names.begin(), names.end(), attribute) == names.end())
            return AXResult<bool>::failed(AXErrors::attributeUnsupported);
        // False until one of the cases below says otherwise, so an attribute without a case is not
        // settable by default.
        bool settable = false;
        if (attribute == AXAttr::value)
            settable = (facts.has("org.a11y.atspi.EditableText") && facts.states.has(ATSPI_STATE_EDITABLE)) ||
                       facts.has("org.a11y.atspi.Value");
        else if (attribute == AXAttr::focused)
            settable = facts.states.has(ATSPI_STATE_FOCUSABLE);
        else if (attribute == AXAttr::selectedTextRange)
            settable = facts.has("org.a11y.atspi.Text");
        else if (attribute == AXAttr::selectedText)
            settable = facts.has("org.a11y.atspi.EditableText") && facts.states.has(ATSPI_STATE_EDITABLE);
        else if (attribute == AXAttr::selected)
            settable = facts.states.has(ATSPI_STATE_SELECTABLE);
        else if (attribute == AXAttr::selectedRows)
            settable = facts.has("org.a11y.atspi.Table");
        return AXResult<bool>::success(settable);
    }

    AXError setAttributeValue(const Element& element, std::string_view attribute,
                              const AttributeValue& value) override {
        Call call;
        if (AXError e = begin(element, call); e) return e;
        // Bringing an application forward is the one write an application takes. It goes by its
        // windows and not by the accessible's facts, so it leaves before the read.
        if (call.ref->kind == AtspiElementRef::Kind::application && attribute == AXAttr::frontmost)
            return bringApplicationForward(call, value);
        if (call.ref->kind != AtspiElementRef::Kind::object) return AXErrors::attributeUnsupported;
        // A bar's value is written as its place between its ends.
        Facts facts =
            fetch(call, call.object, attribute == AXAttr::value ? std::uint32_t{needValue} : needOf(attribute));
        // A failed read ends the call before anything is written, so the element is left as it
        // was.
        if (facts.error) return facts.error;
        // The facts are passed along so the write can check interfaces and convert offsets against
        // the text just read.
        const AXError result = write(call, facts, attribute, value);
        settle();
        return result;
    }

    AXError performAction(const Element& element, std::string_view action) override {
        Call call;
        if (AXError e = begin(element, call); e) return e;
        if (call.ref->kind != AtspiElementRef::Kind::object) return AXErrors::actionUnsupported;
        // The name and the extents are for raising, where the X window is matched by title and
        // place. The actions give the index that the toolkit's call takes.
        Facts facts = fetch(call, call.object, needActions | needName | needExtents);
        if (facts.error) return facts.error;
        const AXError result = act(call, facts, action);
        settle();
        return result;
    }

    AXResult<Element> copyElementAtPosition(const Element& application, float x, float y) override {
        using R = AXResult<Element>;
        Call call;
        if (AXError e = begin(application, call); e) return R::failed(e);
        if (!std::isfinite(x) || !std::isfinite(y)) return R::failed(AXErrors::illegalArgument);
        const Point at{x, y};
        // The windows holding the point, the active one first.
        std::vector<ObjectRef> apps;
        // The search covers all apps for the system-wide element, one app for an application, and
        // for an object the app it belongs to.
        if (call.ref->kind == AtspiElementRef::Kind::systemWide)
            apps = applications(call);
        else if (call.ref->kind == AtspiElementRef::Kind::application)
            apps = {call.object};
        else
            apps = {ObjectRef{call.object.bus, rootPath}};
        // The first window that holds the point and shows, replaced by an active one met later.
        // Among several windows that are not active, the order of the apps and of their windows
        // decides.
        std::optional<ObjectRef> chosen;
        bool chosenActive = false;
        for (const auto& app : apps)
            for (const auto& [window, facts] : windowsOf(call, app, needExtents)) {
                // A window with no extents cannot be tested and is passed over, as is one that
                // does not show.
                if (!facts.extents || !facts.extents->contains(at) || !facts.states.has(ATSPI_STATE_SHOWING)) continue;
                const bool active = facts.states.has(ATSPI_STATE_ACTIVE);
                if (!chosen || (active && !chosenActive)) {
                    chosen = window;
                    chosenActive = active;
                }
            }
        if (!chosen) return R::failed(AXErrors::noValue);
        ObjectRef deepestSoFar = *chosen;
        // Asks the window, then whatever it names, until the answer is empty, null or the object
        // itself. The bound stops the walk if two objects keep naming each other.
        for (int step = 0; step < deepest; ++step) {
            Reply r = bus_->call(
                *call.link,
                {deepestSoFar.bus, deepestSoFar.path, "org.a11y.atspi.Component", "GetAccessibleAtPoint",
                 g_variant_new("(iiu)", static_cast<gint32>(std::floor(x)), static_cast<gint32>(std::floor(y)), 0u),
                 "((so))"},
                call.timeoutMs);
            // A time-out fails the call, while another fault ends the descent: what was reached so
            // far holds the point and is a valid answer.
            if (r.fault == Fault::timedOut) return R::failed(AXErrors::cannotComplete);
            if (r.fault != Fault::none) break;
            auto next = readObject(r.value.get());
            if (!next || next->isNull() || *next == deepestSoFar) break;
            deepestSoFar = *next;
        }
        settle();
        // The pid is known only when an application was asked, and is 0 otherwise. This does no
        // harm to comparisons, because objects are equal by name, path and connection, and `pid`
        // asks for the process by bus name.
        return R::success(
            objectElement(deepestSoFar, call.ref->kind == AtspiElementRef::Kind::application ? call.ref->pid : 0));
    }

    AXResult<pid_t32> pid(const Element& element) override {
        Call call;
        if (AXError e = begin(element, call); e) return AXResult<pid_t32>::failed(e);
        if (call.ref->kind == AtspiElementRef::Kind::systemWide)
            return AXResult<pid_t32>::failed(AXErrors::illegalArgument);
        // `begin` has found the app on the bus by now, so the pid is answered for an app that was
        // met there and not for any number.
        if (call.ref->kind == AtspiElementRef::Kind::application) return AXResult<pid_t32>::success(call.ref->pid);
        if (auto p = pidOf(call, call.object.bus)) return AXResult<pid_t32>::success(*p);
        // A bus name without a process belongs to a connection that has gone, so the element is
        // told invalid.
        return AXResult<pid_t32>::failed(AXErrors::invalidUIElement);
    }

    bool hasGetWindow() override { return true; }

    AXResult<std::uint32_t> getWindow(const Element& window) override {
        using R = AXResult<std::uint32_t>;
        Call call;
        if (AXError e = begin(window, call); e) return R::failed(e);
        // What is not a window, or has no X window to match, answers 0 as a success. An error is
        // kept for elements that could not be read.
        if (call.ref->kind != AtspiElementRef::Kind::object) return R::success(0);
        Facts facts = fetch(call, call.object, needName | needExtents);
        if (facts.error) return R::failed(facts.error);
        if (!facts.isWindow()) return R::success(0);
        return R::success(xWindowOf(call, facts).value_or(0));
    }

    AXResult<std::shared_ptr<AXObserver>> createObserver(pid_t32 pid, AXObserver::Callback callback) override {
        using R = AXResult<std::shared_ptr<AXObserver>>;
        // Checked first, so that an observer with nothing to call is not created.
        if (!callback) return R::failed(AXErrors::illegalArgument);
        if (!isProcessTrusted()) return R::failed(AXErrors::apiDisabled);
        // Handed the facility as a weak pointer, which needs the facility to be owned by a shared
        // pointer already.
        auto observer = std::make_shared<AtspiObserver>(weak_from_this(), pid, std::move(callback));
        std::lock_guard lock(observersMutex_);
        // Kept as a weak pointer: the observer ends when the caller lets go of it, and its
        // destructor removes the entry.
        observers_.push_back(observer);
        // An atomic count beside the list, so `settle` can tell without a lock whether anyone is
        // listening.
        ++liveObservers_;
        return R::success(std::shared_ptr<AXObserver>(observer));
    }

    // Called from the observer's destructor, when weak pointers to it no longer lock, so its entry
    // goes as one of the expired ones. The count falls by one per observer, matching the one added
    // at its creation.
    void forget(const AtspiObserver* gone) {
        std::lock_guard lock(observersMutex_);
        observers_.erase(std::remove_if(observers_.begin(), observers_.end(),
                                        [&](const std::weak_ptr<AtspiObserver>& o) {
                                            auto held = o.lock();
                                            return !held || held.get() == gone;
                                        }),
                         observers_.end());
        --liveObservers_;
    }

    // The AT-SPI events behind `notification` sent from now on; false when none gives it.
    bool listen(std::string_view notification) {
        // One notification may need several AT-SPI events, and some need events that other
        // notifications use as well.
        const auto events = eventsFor(notification);
        if (events.empty()) return false;
        std::vector<std::string> classes;
        for (auto e : events) classes.emplace_back(e);
        (void)bus_->link();
        bus_->registerEvents(classes);
        return true;
    }
    // For checking an observer's element, without the trust and time-out checks of `begin`. An
    // application answers from its own pid, while an object's process is asked for with a fixed
    // bound.
    [[nodiscard]] std::optional<pid_t32> pidOfElement(const Element& element) {
        auto* ref = element.refAs<AtspiElementRef>();
        if (!ref || ref->kind == AtspiElementRef::Kind::systemWide) return std::nullopt;
        if (ref->kind == AtspiElementRef::Kind::application) return ref->pid;
        auto link = bus_->link();
        if (!link) return std::nullopt;
        Call call{.ref = ref, .link = link, .timeoutMs = 1000};
        return pidOf(call, ref->object().bus);
    }

private:
    // One call's parts: the element, the connection, the time-out, the object.
    struct Call {
        // Borrowed from the element that the caller passed in, which has to outlive the call. It
        // is null in the call that `heard` builds, which is handed to `pidOf` alone because that
        // does not look at it.
        AtspiElementRef* ref = nullptr;
        // Shared, so the connection stays usable to the end of the call even if the bus moves on
        // to a new one meanwhile.
        std::shared_ptr<Link> link;
        int timeoutMs = 6000;
        // For an application this is its root, filled in by `begin`. For an object it is a copy of
        // the element's own.
        ObjectRef object;
    };

    // The checks every call begins with; the app found by pid for an application element.
    AXError begin(const Element& element, Call& call) {
        // Elements made by another facility have a different reference type and give null here,
        // which is refused as an illegal argument.
        call.ref = element.refAs<AtspiElementRef>();
        if (!call.ref) return AXErrors::illegalArgument;
        call.link = bus_->link();
        if (!call.link || !bus_->toolkitAccessibilityOn()) {
            // With accessibility switched on, a lacking connection is a passing state and told as
            // such. Switched off, it is told as disabled, whatever the connection.
            if (!call.link && bus_->toolkitAccessibilityOn()) return AXErrors::cannotComplete;
            return AXErrors::apiDisabled;
        }
        // The element's own time-out goes first, the global one serves where it is 0.
        const float own = call.ref->timeout;
        const float seconds = own > 0 ? own : globalTimeout_.load();
        // At least 1 ms, so that a tiny setting does not turn into 0: 0.0001 seconds is 0.1 ms and
        // would round to nothing.
        call.timeoutMs = std::max(1, static_cast<int>(std::lround(seconds * 1000)));
        // What was learnt of an earlier bus's connections is of none of this one's.
        if (link_.exchange(call.link->number) != call.link->number) forgetTheBus();
        // 0 means an application not found yet. Any other number that is not the current one was
        // met on an earlier connection.
        const std::uint64_t met = call.ref->link();
        if (met != 0 && met != call.link->number) {
            // An object cannot be found again, since its bus name meant something on the old bus
            // only. An application can, by its pid, so its stale root is cleared and looked up
            // below.
            if (call.ref->kind == AtspiElementRef::Kind::object) return AXErrors::invalidUIElement;
            if (call.ref->kind == AtspiElementRef::Kind::application) call.ref->found({}, 0);
        }
        call.object = call.ref->object();
        // Runs after the stale root was dropped, so a kept root is used only with the connection
        // it came from.
        if (call.ref->kind == AtspiElementRef::Kind::application) {
            auto found = applicationOf(call, call.ref->pid);
            if (!found.ok()) return found.error;
            call.object = *found.value;
        }
        return AXErrors::success;
    }

    // Lets the events that came before the replies reach the observers first.
    void settle() {
        // The empty task returns once the bus thread has got through what was waiting before it.
        // Without observers nobody could tell the order, so the wait is saved.
        if (liveObservers_ > 0) (void)bus_->onBusThread([] {});
    }

    std::vector<ObjectRef> applications(const Call& call) {
        // The registry's root has one child per app, each given as the app's bus name and root
        // path.
        Reply r = bus_->call(*call.link, accessible({"org.a11y.atspi.Registry", rootPath}, "GetChildren", "(a(so))"),
                             call.timeoutMs);
        return readObjects(r.value.get());
    }

    // A process belongs to a bus name for as long as the name exists, so the answer is kept until
    // the bus changes. The lock is let go during the request: two threads may ask at once, and
    // both then store the same number.
    std::optional<pid_t32> pidOf(const Call& call, const std::string& busName) {
        {
            std::lock_guard lock(pidsMutex_);
            if (auto it = pids_.find(busName); it != pids_.end()) return it->second;
        }
        Reply r = bus_->call(*call.link,
                             {"org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                              "GetConnectionUnixProcessID", g_variant_new("(s)", busName.c_str()), "(u)"},
                             std::min(call.timeoutMs, 2000));
        // Answered by the bus itself and not by the app, so even an app that hangs can be told by
        // its pid. The wait is therefore held to 2 seconds at most. A failure is not stored and is
        // tried again next time.
        auto p = readUint(r.value.get());
        if (!p) return std::nullopt;
        std::lock_guard lock(pidsMutex_);
        pids_[busName] = static_cast<pid_t32>(*p);
        return static_cast<pid_t32>(*p);
    }

    // The app root of process `pid` on the bus: the one found before while
    // its name is owned, else the registry's first app of that process.
    AXResult<ObjectRef> applicationOf(const Call& call, pid_t32 pid) {
        // Three sources, cheapest first: the root this element already has, the one kept for the
        // process, then a search of the registry's apps. `begin` has emptied the first if it came
        // from another connection.
        ObjectRef known = call.ref->object();
        if (!known.bus.empty()) return AXResult<ObjectRef>::success(known);
        std::uint64_t goneBefore = 0;
        {
            std::lock_guard lock(pidsMutex_);
            // The connection is compared as well, so a root kept from an earlier bus is not handed
            // out before the caches are cleared.
            if (auto it = roots_.find(pid); it != roots_.end() && it->second.link == call.link->number) {
                call.ref->found(it->second.root, call.link->number);
                return AXResult<ObjectRef>::success(it->second.root);
            }
            // Remembered before the search starts, to notice names that lose their owner while it
            // runs.
            goneBefore = namesGone_;
        }
        const auto foundAt = [&](const ObjectRef& app) {
            // The element keeps its root in any case, while the shared table takes it only if no
            // name was lost since. Otherwise an entry could be stored just after the event that
            // should have removed it, and would then stay.
            call.ref->found(app, call.link->number);
            std::lock_guard lock(pidsMutex_);
            // An app gone during the search may be the one found: not kept.
            if (namesGone_ == goneBefore) roots_[pid] = {.root = app, .link = call.link->number};
            return AXResult<ObjectRef>::success(app);
        };
        Reply r = bus_->call(*call.link, accessible({"org.a11y.atspi.Registry", rootPath}, "GetChildren", "(a(so))"),
                             call.timeoutMs);
        // A registry that does not answer in time says nothing about the app, so this is told as
        // incomplete and not as an invalid element.
        if (r.fault == Fault::timedOut) return AXResult<ObjectRef>::failed(AXErrors::cannotComplete);
        std::vector<Request> asks;
        const auto apps = readObjects(r.value.get());
        // The apps whose process is not known yet, in step with `asks`: reply i belongs to entry
        // i.
        std::vector<ObjectRef> unknown;
        for (const auto& app : apps) {
            std::optional<pid_t32> cached;
            {
                std::lock_guard lock(pidsMutex_);
                if (auto it = pids_.find(app.bus); it != pids_.end()) cached = it->second;
            }
            if (cached) {
                // A match among the known apps ends the search without any of the process
                // requests.
                if (*cached == pid) return foundAt(app);
                continue;
            }
            unknown.push_back(app);
            asks.push_back({"org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                            "GetConnectionUnixProcessID", g_variant_new("(s)", app.bus.c_str()), "(u)"});
        }
        // Sent together, so the wait is about that of one request and not the sum over all apps.
        auto replies = bus_->callAll(*call.link, std::move(asks), std::min(call.timeoutMs, 2000));
        for (std::size_t i = 0; i < unknown.size(); ++i) {
            auto p = readUint(replies[i].value.get());
            // An app that left during the search has no process to tell and is passed over.
            if (!p) continue;
            {
                std::lock_guard lock(pidsMutex_);
                // Stored even where the process is another one, so that the next search knows this
                // app without asking.
                pids_[unknown[i].bus] = static_cast<pid_t32>(*p);
            }
            // The first match in the registry's order wins where a process has several
            // connections.
            if (static_cast<pid_t32>(*p) == pid) return foundAt(unknown[i]);
        }
        return AXResult<ObjectRef>::failed(AXErrors::invalidUIElement);
    }

    // What `need` asks of one accessible: fetchAll of one.
    Facts fetch(const Call& call, const ObjectRef& o, std::uint32_t need) {
        // `fetchAll` gives one result per object asked, so the front exists.
        return std::move(fetchAll(call, {o}, need, call.timeoutMs).front());
    }

    // What `need` asks of each of `objects`, every request of a round in
    // flight together, in as few rounds and requests as the apps allow:
    //  - the app's cache (GTK's, Chromium's) tells role, name, description,
    //    states, interfaces and children of all its accessibles in one
    //    answer, when many are asked and the app serves it (Qt's is empty);
    //  - then, for each, what the cache did not tell, one request each;
    //  - then what its interfaces hold (text, value, actions, address) and
    //    its role's name, once per app and role.
    // An app that has shown it lacks something (a cache, accessible ids)
    // is not asked for it again. Each round ends within `timeoutMs`.
    // What an earlier read kept of an accessible (AtspiTreeCache.h) is not
    // asked again: only its extents (else its state) and what its
    // interfaces hold; one told changed during the read is read again.
    std::vector<Facts> fetchAll(const Call& call, const std::vector<ObjectRef>& objects, std::uint32_t need,
                                int timeoutMs) {
        // Shared by the first reading and a possible second one, so both together keep to the
        // caller's time-out.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        // Taken before the caches are looked at. A change told at any moment after this counts as
        // a change during the read.
        const auto since = trees_.mark();
        // One slot per object: filled where the kept node serves all the needs, empty where the
        // object must be read in full.
        std::vector<std::optional<KeptNode>> kept(objects.size());
        bool anyKept = false;
        for (std::size_t i = 0; i < objects.size(); ++i)
            if (auto k = trees_.find(objects[i]); k && serves(*k, need, objects[i].bus)) {
                kept[i] = std::move(k);
                anyKept = true;
            }
        // Per object, the bits of the requests that had an answer. An unanswered one must not be
        // kept as though the app had said there is nothing.
        std::vector<std::uint32_t> answered;
        auto facts = readAll(call, objects, need, timeoutMs, kept, answered);
        // With nothing taken from the trees, all was asked anew, so neither the wait for events
        // nor the checks are needed.
        if (anyKept) {
            // The events sent before the replies are heard by now.
            (void)bus_->onBusThread([] {});
            std::vector<ObjectRef> again;
            std::vector<std::size_t> againAt;
            for (std::size_t i = 0; i < objects.size(); ++i) {
                // Compares the fresh children with the kept ones. A difference means the app
                // changed without telling, so what is kept below this accessible cannot be relied
                // on either.
                if (!kept[i] || !(answered[i] & needChildren) || facts[i].children == kept[i]->children) continue;
                trees_.forgetUnder(objects[i]);
            }
            // Two reasons to read again: the short check failed, or a change was told while the
            // requests were under way. In either case the kept part of the answer may be out of
            // date.
            for (std::size_t i = 0; i < objects.size(); ++i)
                if (kept[i] && (facts[i].error || trees_.changedSince(objects[i], since))) {
                    again.push_back(objects[i]);
                    againAt.push_back(i);
                }
            if (!again.empty()) {
                // What the first reading left of the time-out, with 1 ms as the least, so the
                // second one still gets a try. After 400 of 1000 ms, 600 are left.
                const auto left =
                    std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
                // No kept nodes this time, so each of these is asked for everything instead of
                // being filled in from the trees once more.
                std::vector<std::optional<KeptNode>> none(again.size());
                std::vector<std::uint32_t> answeredAgain;
                auto fresh = readAll(call, again, need, static_cast<int>(std::max<std::int64_t>(1, left.count())), none,
                                     answeredAgain);
                // Puts each fresh result back at its old place. Clearing `kept` there makes the
                // loop below store it like any other full read.
                for (std::size_t k = 0; k < again.size(); ++k) {
                    facts[againAt[k]] = std::move(fresh[k]);
                    kept[againAt[k]].reset();
                    answered[againAt[k]] = answeredAgain[k];
                }
            }
        }
        // Stored only after a full read without error whose role and state were both told. What
        // came out of the trees is not stored again, so it cannot hide a change under a newer
        // mark.
        for (std::size_t i = 0; i < objects.size(); ++i)
            if (!kept[i] && !facts[i].error && facts[i].role && (answered[i] & askState))
                trees_.keep(objects[i], keptOf(facts[i], answered[i]), since);
        // Lets `objectAttribute` tell children read just now from kept ones, and so decide whether
        // a menu item's submenu has to be looked for again.
        for (auto& f : facts) f.childrenAsked = (need & needChildren) != 0;
        return facts;
    }

    // Whether what is kept of an accessible of `app` serves every need of `need` it keeps.
    bool serves(const KeptNode& k, std::uint32_t need, const std::string& app) {
        // Checks the needs that a node can hold. Extents, text, numbers and actions are left out
        // because they are asked afresh even for a kept accessible. A node read earlier for its
        // role alone thus does not serve a title, and is read anew. A lacking id is accepted from
        // an app known to serve none.
        return (!(need & needName) || k.name) && (!(need & needDescription) || k.description) &&
               (!(need & needAttributes) || k.attributes) && (!(need & needChildren) || k.children) &&
               (!(need & needId) || k.accessibleId || traitsOf(app).servesNoIds);
    }
    // What a read learnt of an accessible, as kept: the fields it had answered.
    static KeptNode keptOf(const Facts& f, std::uint32_t answered) {
        // Copies a field only where its request was answered. If the name timed out, it stays
        // absent here, and `serves` then sends the next read for a title back to the app instead
        // of answering that there is none.
        KeptNode k;
        k.role = f.role.value_or(ATSPI_ROLE_UNKNOWN);
        k.interfaces = f.interfaces;
        k.states = f.states;
        if (answered & needName) k.name = f.name;
        if (answered & needDescription) k.description = f.description;
        if (answered & needId) k.accessibleId = f.accessibleId;
        if (answered & needAttributes) k.attributes = f.attributes;
        if (answered & needChildren) k.children = f.children;
        return k;
    }
    // What each of `kept` holds is taken from it, not asked; `answered`
    // tells per accessible which requests were answered.
    std::vector<Facts> readAll(const Call& call, const std::vector<ObjectRef>& objects, std::uint32_t need,
                               int timeoutMs, const std::vector<std::optional<KeptNode>>& kept,
                               std::vector<std::uint32_t>& answered) {
        std::vector<Facts> facts(objects.size());
        // Starts at 0 for each object. The cache's answers and the first round's replies add their
        // bits, which are what the trees are told afterwards.
        answered.assign(objects.size(), 0);
        // Each round gets what is left of the time-out.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        // The time left until the shared deadline, measured anew for each round and at least 1 ms.
        // A slow first round shortens the later ones instead of lengthening the call.
        const auto left = [&] {
            const auto ms =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            return static_cast<int>(std::max<std::int64_t>(1, ms.count()));
        };
        // The first counts all objects of an app, the second those not served by the trees. The
        // second decides whether the app's own cache is worth asking.
        std::unordered_map<std::string, std::size_t> perApp, unkept;
        for (std::size_t i = 0; i < objects.size(); ++i) {
            ++perApp[objects[i].bus];
            if (!kept[i]) ++unkept[objects[i].bus];
        }
        // What each app's cache told (none: not asked, or it serves none).
        std::unordered_map<std::string, std::unordered_map<std::string, const CacheItem*>> cached;
        // Owns the items that `cached` points to. The outer vector may grow, because moving an
        // inner vector keeps its buffer and so its items' addresses. The inner vectors themselves
        // must not change once they are indexed.
        std::vector<std::vector<CacheItem>> cacheAnswers;
        {
            std::vector<Request> asks;
            std::vector<std::string> asked;
            // Counts the unkept ones, so a list of 100 items of which 60 are kept asks for 40 one
            // by one and leaves the cache alone.
            for (const auto& [app, count] : unkept)
                if (count >= cacheWorthIt && !traitsOf(app).servesNoCache) {
                    asks.push_back(
                        {app, "/org/a11y/atspi/cache", "org.a11y.atspi.Cache", "GetItems", nullptr, nullptr});
                    asked.push_back(app);
                }
            auto replies = bus_->callAll(*call.link, std::move(asks), left());
            for (std::size_t i = 0; i < asked.size(); ++i) {
                auto items = readCacheItems(replies[i].value.get());
                if (items.empty()) {
                    // A cache that answers nothing is noted and not asked again. One that timed
                    // out is not noted, since a busy app may still have one.
                    if (replies[i].fault != Fault::timedOut) noteNoCache(asked[i]);
                    continue;
                }
                cacheAnswers.push_back(std::move(items));
                auto& byPath = cached[asked[i]];
                // Indexed by path, as all items of one answer are looked up under the app that
                // gave it.
                for (const auto& item : cacheAnswers.back()) byPath[item.object.path] = &item;
            }
        }
        // The children an app's cache tells, by parent, in their order.
        std::unordered_map<std::string, std::vector<std::pair<std::int32_t, ObjectRef>>> childrenInCache;
        if (need & needChildren)
            for (const auto& answer : cacheAnswers)
                for (const auto& item : answer)
                    if (item.index >= 0)
                        childrenInCache[item.parent.bus + item.parent.path].emplace_back(item.index, item.object);
        // Null where the app's cache was not asked, served nothing or does not know the
        // accessible. That one is then read by single requests.
        const auto cacheOf = [&](const ObjectRef& o) -> const CacheItem* {
            auto app = cached.find(o.bus);
            if (app == cached.end()) return nullptr;
            auto found = app->second.find(o.path);
            return found == app->second.end() ? nullptr : found->second;
        };

        // The requests of one round. `at` holds a label for each that goes through `ask`, in the
        // same order, so reply k belongs to label k.
        std::vector<Request> asks;
        std::vector<std::pair<std::size_t, std::uint32_t>> at;  // (object, what) per request
        // Adds the label and the request together. Requests that need no label are put straight
        // into `asks`, and must come after all labelled ones, or the places no longer agree.
        const auto ask = [&](std::size_t i, std::uint32_t what, Request r) {
            at.emplace_back(i, what);
            asks.push_back(std::move(r));
        };
        // What the interfaces of an accessible of known role and interfaces
        // hold, and its role's name; a menu's parent unless it is asked already.
        const auto askHeld = [&](std::size_t i, bool parentAsked) {
            // Needs the role and the interfaces, so it runs in the first round where they are
            // known beforehand and in the second where they had to be asked. That is what saves a
            // round for accessibles seen before.
            const ObjectRef& o = objects[i];
            Facts& f = facts[i];
            if ((need & needText) && f.has("org.a11y.atspi.Text"))
                ask(i, needText,
                    {o.bus, o.path, "org.a11y.atspi.Text", "GetText", g_variant_new("(ii)", 0, -1), "(s)"});
            // The caret is asked along with the selection, since without a selection it is the
            // caret that gives the place of the empty range.
            if ((need & needSelection) && f.has("org.a11y.atspi.Text")) {
                ask(i, needSelection,
                    {o.bus, o.path, "org.a11y.atspi.Text", "GetSelection", g_variant_new("(i)", 0), "(ii)"});
                ask(i, askCaret, property(o, "org.a11y.atspi.Text", "CaretOffset"));
            }
            // The ends are asked with the number itself, because a scroll bar's value is answered
            // and written as its place between them.
            if ((need & needValue) && f.has("org.a11y.atspi.Value")) {
                ask(i, needValue, property(o, "org.a11y.atspi.Value", "CurrentValue"));
                ask(i, askMinimum, property(o, "org.a11y.atspi.Value", "MinimumValue"));
                ask(i, askMaximum, property(o, "org.a11y.atspi.Value", "MaximumValue"));
            }
            if ((need & needActions) && f.has("org.a11y.atspi.Action"))
                ask(i, needActions, {o.bus, o.path, "org.a11y.atspi.Action", "GetActions", nullptr, "(a(sss))"});
            if ((need & needUrl) && f.has("org.a11y.atspi.Document"))
                ask(i, needUrl,
                    {o.bus, o.path, "org.a11y.atspi.Document", "GetAttributeValue", g_variant_new("(s)", "DocURL"),
                     "(s)"});
            // A menu's parent, to tell a menu bar's item; its role comes in a round of its own.
            if (!parentAsked && f.role && readsParentRole(*f.role) && !f.parentRole && !f.parent)
                ask(i, needParent, property(o, accessibleInterface, "Parent"));
            // The localized name depends on the app and the role, not on the single accessible, so
            // one answer serves all others of that role in the app.
            if ((need & needRoleName) && f.role) {
                if (auto known = roleNameOf(o.bus, *f.role))
                    f.roleName = std::move(*known);
                else
                    ask(i, needRoleName, accessible(o, "GetLocalizedRoleName", "(s)"));
            }
        };

        // The first round: what every accessible answers, less what the cache
        // told; with it, what the interfaces hold of those whose kind is known.
        std::vector<bool> heldAsked(objects.size(), false);
        for (std::size_t i = 0; i < objects.size(); ++i) {
            const ObjectRef& o = objects[i];
            // A kept accessible takes its facts from the tree and is asked just enough to show
            // that it still exists.
            if (kept[i]) {
                const KeptNode& k = *kept[i];
                Facts& f = facts[i];
                // Copied into the facts as though they had been read. If a change is told
                // meanwhile, `fetchAll` throws them away and reads anew.
                f.role = k.role;
                f.interfaces = k.interfaces;
                f.states = k.states;
                f.name = k.name;
                f.description = k.description;
                f.accessibleId = k.accessibleId;
                if (k.attributes) f.attributes = *k.attributes;
                f.children = k.children;
                // Its extents fresh, which also tell it is there still, else
                // its state; a container's children fresh (Qt tells no child
                // deleted). A read of children alone asks a leaf nothing: the
                // app's windows asked below order the events before the replies.
                const bool extents = (need & needExtents) && f.has("org.a11y.atspi.Component");
                const bool children = (need & needChildren) && k.children && !k.children->empty();
                // One request serves two ends here: the extents are wanted anyway, and their
                // failure shows that the accessible is gone. Without a Component interface, or
                // with no need of extents, the state does the same.
                if (extents)
                    ask(i, needExtents,
                        {o.bus, o.path, "org.a11y.atspi.Component", "GetExtents", g_variant_new("(u)", 0u),
                         "((iiii))"});
                else if (need != needChildren)
                    ask(i, askState, accessible(o, "GetState", "(au)"));
                // A container that had children is asked for them again, because a child can
                // vanish without an event. `fetchAll` compares the answer with the kept list.
                if (children) ask(i, needChildren, accessible(o, "GetChildren", "(a(so))"));
                if (need & needParent) ask(i, needParent, property(o, accessibleInterface, "Parent"));
                askHeld(i, (need & needParent) != 0);
                // Its role was known, so all it needs is already in this round.
                heldAsked[i] = true;
                continue;
            }
            const CacheItem* item = cacheOf(o);
            // Asked even where the app's cache knows the accessible, since this answer also
            // decides whether it is alive, defunct or silent.
            ask(i, askState, accessible(o, "GetState", "(au)"));
            if (item) {
                // Set before the round so that `askHeld` can run now. The same facts are filled in
                // again, with name and children, once the replies are in.
                facts[i].role = item->role;
                facts[i].interfaces = item->interfaces;
                facts[i].parent = item->parent;
                if (const CacheItem* parent = cacheOf(item->parent)) facts[i].parentRole = parent->role;
            } else {
                // The role and the interfaces were learnt in an earlier read, which saves two
                // requests and lets the interfaces' contents come in this round.
                if (auto kind = kindOf(o)) {
                    facts[i].role = kind->role;
                    facts[i].interfaces = kind->interfaces;
                } else {
                    // Nothing is known of this one, so what its interfaces hold has to wait for
                    // the second round.
                    ask(i, askRole, accessible(o, "GetRole", "(u)"));
                    ask(i, askInterfaces, accessible(o, "GetInterfaces", "(as)"));
                }
                if (need & needName) ask(i, needName, property(o, accessibleInterface, "Name"));
                if (need & needDescription) ask(i, needDescription, property(o, accessibleInterface, "Description"));
            }
            if (need & needExtents)
                ask(i, needExtents,
                    {o.bus, o.path, "org.a11y.atspi.Component", "GetExtents", g_variant_new("(u)", 0u), "((iiii))"});
            if (need & needAttributes) ask(i, needAttributes, accessible(o, "GetAttributes", "(a{ss})"));
            // Left out for apps that have shown they do not know the property, which would
            // otherwise cost a refused request per accessible.
            if ((need & needId) && !traitsOf(o.bus).servesNoIds)
                ask(i, needId, property(o, accessibleInterface, "AccessibleId"));
            if (need & needChildren) {
                // The cache's children count only when they are complete: a list, a count of 0, or
                // as many collected items as the count says. With a count of 3 and two items
                // found, the children are asked for.
                const bool told =
                    item && item->childCount >= 0 &&
                    (item->children || item->childCount == 0 ||
                     childrenInCache[o.bus + o.path].size() == static_cast<std::size_t>(item->childCount));
                if (!told) ask(i, needChildren, accessible(o, "GetChildren", "(a(so))"));
            }
            // The cache's item names the parent itself, so the request is made just for the
            // others.
            if ((need & needParent) && !item) ask(i, needParent, property(o, accessibleInterface, "Parent"));
            if (facts[i].role) {
                // The second argument tells whether the parent was requested already, so it is not
                // asked twice for a menu.
                askHeld(i, (need & needParent) && !item);
                heldAsked[i] = true;
            }
        }
        // A direct child of its app is a window: the app's windows, when no parent is asked.
        // With a parent asked, a kept accessible's app is pinged instead, so
        // that each app asked answers once at least.
        std::vector<std::string> windowsAsked;
        if (!(need & needParent))
            for (const auto& [app, count] : perApp) {
                asks.push_back(accessible({app, rootPath}, "GetChildren", "(a(so))"));
                windowsAsked.push_back(app);
            }
        else
            for (const auto& [app, count] : perApp)
                if (count != unkept[app])
                    asks.push_back({app, "/", "org.freedesktop.DBus.Peer", "Ping", nullptr, nullptr});
        // The labelled replies come first and then one per app. `left` is what remains after the
        // cache round.
        auto replies = bus_->callAll(*call.link, std::move(asks), left());
        std::unordered_map<std::string, std::vector<ObjectRef>> windowsOfApp;
        std::unordered_map<std::string, Fault> appFault;
        for (std::size_t i = 0; i < windowsAsked.size(); ++i) {
            // The unlabelled replies start right after the labelled ones: with 5 labels and two
            // apps they are at 5 and 6.
            windowsOfApp[windowsAsked[i]] = readObjects(replies[at.size() + i].value.get());
            appFault[windowsAsked[i]] = replies[at.size() + i].fault;
        }

        // An object marked here is left out of the later rounds, and its error is what the caller
        // gets.
        std::vector<bool> failed(objects.size(), false);
        // A kept accessible asked nothing of its own fails as its app's one request did.
        std::vector<bool> askedOwn(objects.size(), false);
        for (const auto& [i, what] : at) askedOwn[i] = true;
        for (std::size_t i = 0; i < objects.size(); ++i)
            if (kept[i] && !askedOwn[i])
                if (auto f = appFault.find(objects[i].bus); f != appFault.end() && f->second != Fault::none) {
                    // The app's window list stands in for the accessible's own check, so a
                    // time-out there leaves it open what became of it, while another fault means
                    // that the app has gone.
                    facts[i].error =
                        f->second == Fault::timedOut ? AXErrors::cannotComplete : AXErrors::invalidUIElement;
                    failed[i] = true;
                }
        for (std::size_t i = 0; i < objects.size(); ++i) {
            // Applied after the replies arrived but before they are read, so a fresh answer to a
            // labelled request has the last word over the cache.
            if (const CacheItem* item = cacheOf(objects[i])) {
                Facts& f = facts[i];
                f.role = item->role;
                f.interfaces = item->interfaces;
                f.name = item->name;
                f.description = item->description;
                f.parent = item->parent;
                if (const CacheItem* parent = cacheOf(item->parent)) f.parentRole = parent->role;
                if (item->children) {
                    f.children = *item->children;
                } else if (item->childCount == 0) {
                    f.children = std::vector<ObjectRef>{};
                } else if (auto kids = childrenInCache.find(objects[i].bus + objects[i].path);
                           kids != childrenInCache.end() &&
                           kids->second.size() == static_cast<std::size_t>(item->childCount)) {
                    // The items come in the cache's own order, so they are put in order by the
                    // index each has in its parent.
                    std::sort(kids->second.begin(), kids->second.end(),
                              [](const auto& a, const auto& b) { return a.first < b.first; });
                    std::vector<ObjectRef> ordered;
                    for (const auto& [index, child] : kids->second) ordered.push_back(child);
                    f.children = std::move(ordered);
                }
                // The cache told these as well as a request would, so they count as answered and
                // may be kept. The children count only if the list was complete.
                answered[i] |= needName | needDescription | (f.children ? std::uint32_t{needChildren} : 0u);
            }
        }
        for (std::size_t k = 0; k < at.size(); ++k) {
            const auto [i, what] = at[k];
            Facts& f = facts[i];
            const Reply& r = replies[k];
            GVariant* v = r.value.get();
            // The bit is set for a request without a fault, even if the reading of the value
            // yields nothing.
            if (r.fault == Fault::none) answered[i] |= what;
            // The one fresh request of a kept accessible: its failure is read again whole.
            if (kept[i] && what == needExtents && r.fault != Fault::none) {
                // Any error serves here, because `fetchAll` reads a kept accessible with an error
                // again in full. The error of that second reading is the one the caller sees.
                f.error = AXErrors::cannotComplete;
                failed[i] = true;
                continue;
            }
            if (what == askState) {
                // The state is every accessible's: its failure is the element's.
                if (r.fault != Fault::none) {
                    // A time-out leaves the element's fate open, a refusal is a plain failure, and
                    // the other faults mean there is nothing at that path any more.
                    f.error = r.fault == Fault::timedOut  ? AXErrors::cannotComplete
                              : r.fault == Fault::refused ? AXErrors::failure
                                                          : AXErrors::invalidUIElement;
                    // If the connection itself closed, all requests fail alike. That says nothing
                    // about the element, so it is not called invalid.
                    if (call.link->closed) f.error = AXErrors::cannotComplete;
                    failed[i] = true;
                    continue;
                }
                f.states = readStates(v).value_or(States{});
                // The toolkit still answers for an object whose widget has gone. It is treated
                // like one that no longer exists, so it is neither kept nor asked further.
                if (f.states.has(ATSPI_STATE_DEFUNCT)) {
                    f.error = AXErrors::invalidUIElement;
                    failed[i] = true;
                }
                continue;
            }
            // Only an answer that denies the property marks the app. A time-out does not, or a
            // slow moment would leave the app without ids for good.
            if (what == needId && (r.fault == Fault::unsupported || r.fault == Fault::refused))
                noteNoIds(objects[i].bus);
            // A reply without a value leaves its field absent, which the answers tell as no value.
            if (v) learn(f, what, v, objects[i].bus);
        }
        for (std::size_t i = 0; i < objects.size(); ++i) {
            Facts& f = facts[i];
            // Remembers role and interfaces for later reads. Those of the app's cache are left
            // out, and a failed read is too, as its role may be half learnt.
            if (!failed[i] && f.role && !cacheOf(objects[i])) noteKind(objects[i], *f.role, f.interfaces);
            // The parent is the better source where it is known, and otherwise the app's list of
            // windows decides. If neither was had, the field stays absent and the role alone tells
            // a window.
            if (f.parent)
                f.topLevel = f.parent->path == rootPath;
            else if (auto w = windowsOfApp.find(objects[i].bus); w != windowsOfApp.end())
                f.topLevel = std::find(w->second.begin(), w->second.end(), objects[i]) != w->second.end();
        }

        // The second round: what the interfaces hold of the others, and the role's name.
        asks.clear();
        // Cleared together with the requests, since both start again at 0 for the new round.
        at.clear();
        for (std::size_t i = 0; i < objects.size(); ++i)
            if (!failed[i] && !heldAsked[i]) askHeld(i, false);
        // With no requests there are no labels either, so the loop below does not run and the
        // first round's replies, still in `replies`, are not read by mistake.
        if (!asks.empty()) replies = bus_->callAll(*call.link, std::move(asks), left());
        for (std::size_t k = 0; k < at.size(); ++k) {
            const auto [i, what] = at[k];
            // Not noted in `answered`: text, numbers, actions and role names are not among the
            // things the trees keep.
            if (GVariant* v = replies[k].value.get()) learn(facts[i], what, v, objects[i].bus);
        }
        // The menus' parents' roles.
        asks.clear();
        at.clear();
        for (std::size_t i = 0; i < objects.size(); ++i)
            if (!failed[i] && facts[i].role && readsParentRole(*facts[i].role) && !facts[i].parentRole &&
                facts[i].parent && !facts[i].parent->isNull()) {
                // Often known from an earlier read, since a menu's parent is mostly read before
                // the menu. What is left goes out as one round, as it depends on parents learnt
                // just now.
                if (auto kind = kindOf(*facts[i].parent))
                    facts[i].parentRole = kind->role;
                else
                    ask(i, askRole, accessible(*facts[i].parent, "GetRole", "(u)"));
            }
        if (!asks.empty()) {
            replies = bus_->callAll(*call.link, std::move(asks), left());
            for (std::size_t k = 0; k < at.size(); ++k)
                facts[at[k].first].parentRole = readUint(replies[k].value.get());
        }
        // Runs before the hidden children are looked for, because the children's roles can change
        // what `row` says of the parent, and that row decides whether its children are offered.
        if (need & needChildRoles) learnChildRoles(call, objects, facts, failed, left);
        if (need & needChildStates) learnHiddenChildren(call, objects, facts, failed, left);
        for (std::size_t i = 0; i < objects.size(); ++i) {
            Facts& f = facts[i];
            // Comes last, since a combo box read in this same batch may have noted its list just
            // above.
            f.inPopUpMenu =
                isPopUpMenu(objects[i]) || (f.role == ATSPI_ROLE_LIST_ITEM && f.parent && isPopUpMenu(*f.parent));
        }
        // One entry per object, in their order, failed ones included, so callers can index it like
        // the list they passed.
        return facts;
    }

    // The roles of the children of each group and combo box among
    // `objects`, its children read first where they were not, and whether
    // each of a combo box's shows: a pop-up button's list of options is
    // noted as its menu. A group of many children is no radio group and is
    // not asked.
    void learnChildRoles(const Call& call, const std::vector<ObjectRef>& objects, std::vector<Facts>& facts,
                         const std::vector<bool>& failed, const std::function<int()>& left) {
        // Beyond this many children a group keeps its plain role, as `childRoles` stays empty for
        // it.
        constexpr std::size_t mostMembers = 64;
        std::vector<std::size_t> groups;
        std::vector<Request> asks;
        for (std::size_t i = 0; i < objects.size(); ++i) {
            const Facts& f = facts[i];
            // A window is passed over whatever its role: its place under the app has already
            // settled what it is.
            if (failed[i] || !f.role || !readsChildRoles(*f.role) || f.isWindow()) continue;
            groups.push_back(i);
            if (!f.children) asks.push_back(accessible(objects[i], "GetChildren", "(a(so))"));
        }
        if (groups.empty()) return;
        if (!asks.empty()) {
            auto replies = bus_->callAll(*call.link, std::move(asks), left());
            // Counts through the replies in the order the requests were pushed. It works because
            // both loops visit the same groups and apply the same test for lacking children.
            std::size_t k = 0;
            for (std::size_t i : groups)
                if (!facts[i].children) facts[i].children = readObjects(replies[k++].value.get());
        }
        asks.clear();
        // Which child of which group a request was for, and whether it asked the state or the
        // role.
        struct Asked {
            std::size_t group, child;
            bool state;
        };
        std::vector<Asked> at;
        for (std::size_t i : groups) {
            const auto& kids = *facts[i].children;
            // Leaves both child lists empty, and the loops and size checks further on then find
            // nothing to do.
            if (kids.size() > mostMembers) continue;
            const bool combo = facts[i].role == ATSPI_ROLE_COMBO_BOX;
            // Starts as unknown and as showing. A child that does not answer thus counts neither
            // as a radio button nor as a known part of the pop-up.
            facts[i].childRoles.assign(kids.size(), ATSPI_ROLE_UNKNOWN);
            if (combo) facts[i].childShows.assign(kids.size(), true);
            for (std::size_t c = 0; c < kids.size(); ++c) {
                if (combo) {
                    at.push_back({i, c, true});
                    asks.push_back(accessible(kids[c], "GetState", "(au)"));
                }
                // A child met before costs no role request. Its state is still asked for a combo
                // box, because showing changes and the role does not.
                if (auto kind = kindOf(kids[c])) {
                    facts[i].childRoles[c] = kind->role;
                    continue;
                }
                at.push_back({i, c, false});
                asks.push_back(accessible(kids[c], "GetRole", "(u)"));
            }
        }
        if (!asks.empty()) {
            auto replies = bus_->callAll(*call.link, std::move(asks), left());
            for (std::size_t k = 0; k < at.size(); ++k) {
                Facts& f = facts[at[k].group];
                GVariant* v = replies[k].value.get();
                if (at[k].state)
                    f.childShows[at[k].child] = readStates(v).value_or(States{}).has(ATSPI_STATE_SHOWING);
                else
                    f.childRoles[at[k].child] = readUint(v).value_or(ATSPI_ROLE_UNKNOWN);
            }
        }
        for (std::size_t i : groups) {
            // Asked only now that the children's roles are filled in, as `row` needs them to tell
            // a pop-up button from a combo box.
            if (facts[i].row().role != AXRoles::popUpButton) continue;
            for (std::size_t c = 0; c < facts[i].childRoles.size(); ++c)
                if (isPopUpsOptions(facts[i].childRoles[c])) notePopUpMenu((*facts[i].children)[c]);
        }
    }

    // Which children of each of `objects` that offers its children are
    // hidden and show none of their own, from their states and roles: what
    // an earlier read kept of them (asked again when told changed during
    // this one), else asked together (a child's role once: its kind is
    // noted, and what was asked is kept). A parent of more children than
    // `mostAsked`, or one that manages its descendants (a view of many
    // items), has them all listed unasked.
    void learnHiddenChildren(const Call& call, const std::vector<ObjectRef>& objects, std::vector<Facts>& facts,
                             const std::vector<bool>& failed, const std::function<int()>& left) {
        // Above this number no child is asked, so a long list is answered in full instead of
        // costing a request per item.
        constexpr std::size_t mostAsked = 256;
        // Its own mark, later than that of `fetchAll`: it has to cover the looking up of the
        // children just below.
        const auto since = trees_.mark();
        // Per child: its parent, its place, and what was kept of it, else its
        // first request (its state, then its role and interfaces unless its
        // kind is known).
        struct Asked {
            // `first` is the place of the child's first request. It means nothing for a kept
            // child, which has none.
            std::size_t parent, child, first;
            std::optional<Kind> kind;
            std::optional<KeptNode> kept;
        };
        std::vector<Asked> at;
        std::vector<Request> asks;
        for (std::size_t i = 0; i < objects.size(); ++i) {
            Facts& f = facts[i];
            if (failed[i] || !f.children || f.children->empty() || f.children->size() > mostAsked) continue;
            // A parent whose children are not offered at all needs no word on which of them are
            // hidden.
            if (f.states.has(ATSPI_STATE_MANAGES_DESCENDANTS) || hidesItsChildren(f.row(), f.states)) continue;
            // As long as the children from here on, which is how `objectAttribute` knows that the
            // question was asked.
            f.childHidden.assign(f.children->size(), false);
            for (std::size_t c = 0; c < f.children->size(); ++c) {
                const ObjectRef& kid = (*f.children)[c];
                if (kid.isNull()) continue;
                if (auto kept = trees_.find(kid)) {
                    at.push_back({i, c, 0, std::nullopt, std::move(kept)});
                    continue;
                }
                // The number of requests so far becomes the place of the state. Role and
                // interfaces follow at `first + 1` and `first + 2` when the kind is not known, so
                // these pushes must stay in this order.
                at.push_back({i, c, asks.size(), kindOf(kid), std::nullopt});
                asks.push_back(accessible(kid, "GetState", "(au)"));
                if (at.back().kind) continue;
                asks.push_back(accessible(kid, "GetRole", "(u)"));
                asks.push_back(accessible(kid, "GetInterfaces", "(as)"));
            }
        }
        if (at.empty()) return;
        auto replies = bus_->callAll(*call.link, std::move(asks), left());
        // The events sent before the replies are heard by now: a kept child
        // told changed during the read has its state asked again.
        std::vector<std::size_t> again;
        std::vector<Request> asksAgain;
        if (std::any_of(at.begin(), at.end(), [](const Asked& a) { return a.kept.has_value(); })) {
            (void)bus_->onBusThread([] {});
            for (std::size_t k = 0; k < at.size(); ++k)
                if (at[k].kept && trees_.changedSince((*facts[at[k].parent].children)[at[k].child], since)) {
                    // Holds places in `at`. A reply is found again by the position of that place
                    // in this list.
                    again.push_back(k);
                    asksAgain.push_back(accessible((*facts[at[k].parent].children)[at[k].child], "GetState", "(au)"));
                }
        }
        // Waited for before the children are judged, and made with no requests at all when no kept
        // child changed.
        auto repliesAgain = bus_->callAll(*call.link, std::move(asksAgain), left());
        for (std::size_t k = 0; k < at.size(); ++k) {
            const auto& [i, c, first, kind, kept] = at[k];
            Facts& f = facts[i];
            const ObjectRef& kid = (*f.children)[c];
            std::optional<std::uint32_t> role;
            std::optional<States> states;
            if (kept) {
                role = kept->role;
                states = kept->states;
                // Only the state is taken anew. The role stays the kept one.
                if (auto told = std::find(again.begin(), again.end(), k); told != again.end())
                    states = readStates(repliesAgain[static_cast<std::size_t>(told - again.begin())].value.get());
            } else {
                states = readStates(replies[first].value.get());
                std::vector<std::string> interfaces;
                bool told = true;
                if (kind) {
                    role = kind->role;
                    interfaces = kind->interfaces;
                } else {
                    role = readUint(replies[first + 1].value.get());
                    // Interfaces that did not come must not be stored as none, for the
                    // accessible's text or value would then not be asked for later.
                    told = replies[first + 2].fault == Fault::none;
                    interfaces = readStrings(replies[first + 2].value.get());
                    // Noted so that the next read of this child, often the very next step down the
                    // tree, can skip two requests.
                    if (role && told) noteKind(kid, *role, interfaces);
                }
                // All three have to be known. The node holds no name or children, so it serves
                // later reads of role and state and sends others back to the app.
                if (role && told && states)
                    trees_.keep(kid, KeptNode{.role = *role, .interfaces = interfaces, .states = *states}, since);
            }
            // One that did not answer is listed: a read of it tells what became of it.
            if (!states || !role) continue;
            // The child's role is judged with its parent's, since a menu under a menu bar is an
            // item and not a menu.
            const RoleRow& row = roleRow(*role, {.parentRole = f.role, .editable = states->has(ATSPI_STATE_EDITABLE)});
            f.childHidden[c] = hidesItsChildren(row, *states);
        }
    }

    // What the reply `v` to the request for `what` tells of an accessible of `app`.
    void learn(Facts& f, std::uint32_t what, GVariant* v, const std::string& app) {
        // Each label has one reader and one field. Method replies use the plain readers and
        // properties those that unpack the variant, so a new request must be paired with the right
        // one.
        switch (what) {
            case askRole:
                f.role = readUint(v);
                break;
            case askInterfaces:
                f.interfaces = readStrings(v);
                break;
            case needName:
                f.name = readStringProperty(v);
                break;
            case needDescription:
                f.description = readStringProperty(v);
                break;
            case needExtents:
                f.extents = readExtents(v);
                break;
            case needAttributes:
                f.attributes = readAttributes(v);
                break;
            case needId:
                f.accessibleId = readStringProperty(v);
                break;
            case needChildren:
                f.children = readObjects(v);
                break;
            case needParent:
                f.parent = readObjectProperty(v);
                break;
            case needText:
                f.text = readString(v);
                break;
            case needSelection:
                f.selection = readPair(v);
                break;
            case askCaret:
                f.caret = readNumberProperty(v);
                break;
            case needValue:
                f.value = readNumberProperty(v);
                break;
            case askMinimum:
                f.minValue = readNumberProperty(v);
                break;
            case askMaximum:
                f.maxValue = readNumberProperty(v);
                break;
            case needActions:
                // Names and key bindings come from one answer, so entry i of both lists is the
                // same action.
                f.actions = readActionNames(v);
                f.keyBindings = readActionKeyBindings(v);
                break;
            case needUrl:
                f.documentUrl = readString(v);
                break;
            case needRoleName:
                f.roleName = readString(v);
                // The role is known whenever this was asked, as `askHeld` requires it. Storing the
                // name here spares the app's next accessible of that role the request.
                if (f.roleName && f.role) noteRoleName(app, *f.role, *f.roleName);
                break;
            default:
                break;
        }
    }

    // Attributes that need the same request share its bit, so position, size and frame together
    // ask for the extents once.
    static std::uint32_t needOfAll(const Names& attributes) {
        std::uint32_t need = 0;
        for (const auto& a : attributes) need |= needOf(a);
        return need;
    }

    // The attributes of one accessible from what was learnt of it.
    AXResult<AttributeValue::Array> answerOf(const Call& call, const Facts& read, const Names& attributes,
                                             bool stopOnError) {
        using R = AXResult<AttributeValue::Array>;
        // A failed read fails the whole answer. Errors of single attributes are handled below.
        if (read.error) return R::failed(read.error);
        // A copy made for windows alone, because the facts passed in stay unchanged. Their frame
        // comes from X, so it matches what the window list tells.
        std::optional<Facts> window;
        if (read.row().role == AXRoles::window && read.extents) {
            window = read;
            window->extents = windowFrame(call, read);
        }
        const Facts& facts = window ? *window : read;
        // Computed once for all attributes. It is the test for whether one is supported, ahead of
        // any try at its value.
        const Names names = objectAttributeNames(facts);
        AttributeValue::Array out;
        out.reserve(attributes.size());
        for (const auto& a : attributes) {
            if (std::find(names.begin(), names.end(), a) == names.end()) {
                if (stopOnError) return R::failed(AXErrors::attributeUnsupported);
                out.emplace_back(AXErrorValue{AXErrors::attributeUnsupported});
                continue;
            }
            auto v = objectAttribute(call, facts, a);
            // Supported but without a value gives a null, unlike the unsupported case above. The
            // array stays as long as the list of names.
            out.push_back(v ? std::move(*v) : AttributeValue(AXNull{}));
        }
        return R::success(std::move(out));
    }

    Element objectElement(const ObjectRef& o, pid_t32 pid) {
        // Stamped with the connection of the latest call, so `begin` can refuse the element after
        // the bus was started again.
        return Element(std::make_shared<AtspiElementRef>(AtspiElementRef::Kind::object, pid, o, link_.load()));
    }

    Names objectAttributeNames(const Facts& f) {
        // What an accessible is said to have. `answerOf`, `isAttributeSettable` and `write` all go
        // by this list, so an attribute handled elsewhere but not named here is answered as
        // unsupported.
        Names names;
        for (auto a : {AXAttr::role, AXAttr::subrole, AXAttr::roleDescription, AXAttr::title, AXAttr::description,
                       AXAttr::enabled, AXAttr::focused, AXAttr::position, AXAttr::size, AXAttr::frame, AXAttr::parent,
                       AXAttr::children, AXAttr::window, AXAttr::topLevelUIElement, AXAttr::identifier,
                       AXAttr::selected, AXAttr::placeholderValue})
            names.emplace_back(a);
        const RoleRow& row = f.row();
        // Either the role's row gives a value a source, or an interface holds one. A label whose
        // value is its name thus has a value without serving any interface for it.
        if (row.value != ValueFrom::none || f.has("org.a11y.atspi.Text") || f.has("org.a11y.atspi.Value"))
            names.emplace_back(AXAttr::value);
        if (f.has("org.a11y.atspi.Text"))
            for (auto a : {AXAttr::numberOfCharacters, AXAttr::selectedText, AXAttr::selectedTextRange,
                           AXAttr::visibleCharacterRange})
                names.emplace_back(a);
        if (f.has("org.a11y.atspi.Value"))
            for (auto a : {AXAttr::minValue, AXAttr::maxValue}) names.emplace_back(a);
        // The state says that it can be expanded, not that it is, so a closed row has the
        // attribute too and answers false.
        if (f.states.has(ATSPI_STATE_EXPANDABLE)) {
            names.emplace_back(AXAttr::expanded);
            if (row.role == AXRoles::row) names.emplace_back(AXAttr::disclosing);
        }
        if (row.role == AXRoles::row) names.emplace_back(AXAttr::disclosureLevel);
        if (row.role == AXRoles::window)
            for (auto a : {AXAttr::main, AXAttr::minimized, AXAttr::modal}) names.emplace_back(a);
        if (row.role == AXRoles::webArea || row.role == AXRoles::link) names.emplace_back(AXAttr::url);
        if (row.role == AXRoles::menuItem)
            for (auto a : {AXAttr::menuItemCmdChar, AXAttr::menuItemCmdModifiers}) names.emplace_back(a);
        // Qt serves its scroll areas as plain containers of their bars.
        if (row.role == AXRoles::scrollArea || row.role == AXRoles::group)
            for (auto a : {AXAttr::verticalScrollBar, AXAttr::horizontalScrollBar}) names.emplace_back(a);
        if (row.role == AXRoles::scrollBar) names.emplace_back(AXAttr::orientation);
        if (row.role == AXRoles::list)
            for (auto a : {AXAttr::rows, AXAttr::visibleRows}) names.emplace_back(a);
        if (row.role == AXRoles::outline)
            for (auto a : {AXAttr::rows, AXAttr::visibleRows, AXAttr::selectedRows}) names.emplace_back(a);
        return names;
    }

    std::optional<AttributeValue> objectAttribute(const Call& call, const Facts& f, const std::string& a) {
        // Worked out once per attribute, as most of the cases below depend on what the element is
        // served as.
        const RoleRow& row = f.row();
        const bool secure = row.subrole == AXSubroles::secureTextField;
        if (a == AXAttr::role) {
            // Some roles have a second name for a one-line field. It is used when the text is not
            // multi-line and is either marked single-line or editable. A read-only text with
            // neither mark keeps the general role.
            if (!row.singleLine.empty() && !f.states.has(ATSPI_STATE_MULTI_LINE) &&
                (f.states.has(ATSPI_STATE_SINGLE_LINE) || f.states.has(ATSPI_STATE_EDITABLE)))
                return AttributeValue(std::string(row.singleLine));
            return AttributeValue(std::string(row.role));
        }
        if (a == AXAttr::subrole) {
            // Being modal is a state in AT-SPI and a subrole here, so it goes before the row's own
            // subrole.
            if (row.role == AXRoles::window && f.states.has(ATSPI_STATE_MODAL)) return std::string(AXSubroles::dialog);
            if (row.subrole.empty()) return std::nullopt;
            return AttributeValue(std::string(row.subrole));
        }
        if (a == AXAttr::roleDescription) return f.roleName ? std::optional<AttributeValue>(*f.roleName) : std::nullopt;
        if (a == AXAttr::title) {
            if (row.title == TitleFrom::none || !f.name) return std::nullopt;
            // Qt puts the shortcut into the item's name, so just the title part is told. The other
            // part serves the command key further down.
            if (isMenuItem(row.role)) return AttributeValue(std::string(menuItemName(*f.name).title));
            return AttributeValue(*f.name);
        }
        if (a == AXAttr::description) {
            // Works from both the description and the name, because rows differ in which of them
            // describes the element.
            auto told = descriptionOf(row, f.description, f.name);
            if (!told) return std::nullopt;
            return AttributeValue(std::move(*told));
        }
        if (a == AXAttr::value) {
            if (secure) return std::nullopt;
            switch (row.value) {
                // 0 is off, 1 is on and 2 is mixed. The mixed state is tested first, so a box that
                // is marked checked and indeterminate at once answers 2.
                case ValueFrom::toggle:
                    return AttributeValue(std::int64_t{f.states.has(ATSPI_STATE_INDETERMINATE) ? 2
                                                       : f.states.has(ATSPI_STATE_CHECKED)     ? 1
                                                                                               : 0});
                case ValueFrom::number:
                    // A bar's number is in the toolkit's own units, so it is turned into a place
                    // between its ends. Lacking ends count as 0.
                    if (f.value && row.role == AXRoles::scrollBar)
                        return AttributeValue(barFraction(*f.value, f.minValue.value_or(0), f.maxValue.value_or(0)));
                    if (f.value) return AttributeValue(*f.value);
                    return std::nullopt;
                case ValueFrom::name:
                    // An empty text falls back to the name here, while the text case below answers
                    // the empty text itself: an empty field does have a value.
                    if (f.text && !f.text->empty()) return AttributeValue(*f.text);
                    if (f.name) return AttributeValue(*f.name);
                    return std::nullopt;
                case ValueFrom::text:
                    if (f.text) return AttributeValue(*f.text);
                    if (f.name) return AttributeValue(*f.name);
                    return std::nullopt;
                case ValueFrom::none:
                    // The role has no source of its own, so the interfaces are tried, the number
                    // before the text.
                    if (f.value && f.has("org.a11y.atspi.Value")) return AttributeValue(*f.value);
                    if (f.text) return AttributeValue(*f.text);
                    return std::nullopt;
            }
        }
        if (a == AXAttr::placeholderValue) {
            auto it = f.attributes.find("placeholder-text");
            if (it == f.attributes.end()) return std::nullopt;
            return AttributeValue(it->second);
        }
        if (a == AXAttr::position) return f.extents ? std::optional<AttributeValue>(f.extents->origin) : std::nullopt;
        if (a == AXAttr::size) return f.extents ? std::optional<AttributeValue>(f.extents->size) : std::nullopt;
        if (a == AXAttr::frame) return f.extents ? std::optional<AttributeValue>(*f.extents) : std::nullopt;
        if (a == AXAttr::enabled) return AttributeValue(f.isEnabled());
        if (a == AXAttr::focused) return AttributeValue(f.states.has(ATSPI_STATE_FOCUSED));
        if (a == AXAttr::selected) {
            // An item's menu is open while its submenu is shown; the children
            // this read told are not asked again.
            if (isMenuItem(row.role)) {
                // Built for this one question. It refers to the facility and the call, so it must
                // not outlive either.
                BusMenus menus(*this, call);
                auto submenu =
                    f.childrenAsked && f.children ? submenuAmong(menus, *f.children) : submenuOf(menus, call.object);
                // For an item with a submenu, whether that shows is the whole answer. One without
                // goes on to the states below.
                if (submenu) return AttributeValue(submenu->shown);
            }
            // A menu's highlighted item: selected in GTK, the focused (active) one in Qt.
            return AttributeValue(f.states.has(ATSPI_STATE_SELECTED) ||
                                  (isMenuItem(row.role) && f.states.has(ATSPI_STATE_FOCUSED)));
        }
        if (a == AXAttr::expanded || a == AXAttr::disclosing) return AttributeValue(f.states.has(ATSPI_STATE_EXPANDED));
        if (a == AXAttr::disclosureLevel) {
            if (auto level = disclosureLevelOf(f.attributes)) return AttributeValue(*level);
            return std::nullopt;
        }
        if (a == AXAttr::main) return AttributeValue(f.states.has(ATSPI_STATE_ACTIVE));
        if (a == AXAttr::minimized) return AttributeValue(f.states.has(ATSPI_STATE_ICONIFIED));
        if (a == AXAttr::modal) return AttributeValue(f.states.has(ATSPI_STATE_MODAL));
        if (a == AXAttr::identifier) {
            // The id proper comes first, then the toolkit's "id" attribute. Empty strings count as
            // none in both places.
            if (f.accessibleId && !f.accessibleId->empty()) return AttributeValue(*f.accessibleId);
            if (auto it = f.attributes.find("id"); it != f.attributes.end() && !it->second.empty())
                return AttributeValue(it->second);
            return std::nullopt;
        }
        if (a == AXAttr::children) {
            // A leaf, and a parent that hides its children, answer an empty array and not an
            // absent value.
            AttributeValue::Array kids;
            if (f.children && !hidesItsChildren(f.row(), f.states)) {
                kids.reserve(f.children->size());
                // A pop-up's list of options is its child only while it shows, as a Mac's menu.
                const bool popUp = row.role == AXRoles::popUpButton && f.childShows.size() == f.children->size();
                for (std::size_t c = 0; c < f.children->size(); ++c) {
                    const auto& kid = (*f.children)[c];
                    if (kid.isNull()) continue;
                    if (popUp && !f.childShows[c] && isPopUpsOptions(f.childRoles[c])) continue;
                    // The sizes agree only where the children were looked into, so this also keeps
                    // an empty list from being indexed.
                    if (f.childHidden.size() == f.children->size() && f.childHidden[c]) continue;
                    // The children take over the pid this element was made with.
                    kids.emplace_back(objectElement(kid, call.ref->pid));
                }
            }
            return AttributeValue(std::move(kids));
        }
        if (a == AXAttr::parent) {
            if (!f.parent || f.parent->isNull()) return std::nullopt;
            // The root is served as the application element, so walking up from a window ends at
            // an element that is equal to the one made from the pid.
            if (f.parent->path == rootPath) return AttributeValue(applicationElementOf(call, f.parent->bus));
            // Where the bar lies in a container, its area is told as the parent. This matches the
            // area, which offers the bar as its own.
            if (row.role == AXRoles::scrollBar)
                if (auto area = areaOfBar(call, *f.parent)) return AttributeValue(objectElement(*area, call.ref->pid));
            return AttributeValue(objectElement(*f.parent, call.ref->pid));
        }
        if (a == AXAttr::window || a == AXAttr::topLevelUIElement) {
            // A window is in itself, so no walk is needed.
            if (row.role == AXRoles::window) return AttributeValue(objectElement(call.object, call.ref->pid));
            if (auto w = windowAbove(call, f)) return AttributeValue(objectElement(*w, call.ref->pid));
            return std::nullopt;
        }
        if (a == AXAttr::numberOfCharacters) {
            if (!f.text || secure) return std::nullopt;
            return AttributeValue(static_cast<std::int64_t>(Text::utf16Length(*f.text)));
        }
        if (a == AXAttr::selectedTextRange || a == AXAttr::selectedText) {
            if (!f.text) return std::nullopt;
            // A selection that is not empty goes first. Otherwise the caret gives an empty range
            // at its place, and with neither the range stays at 0.
            std::int64_t start = 0, end = 0;
            if (f.selection && f.selection->second > f.selection->first) {
                start = f.selection->first;
                end = f.selection->second;
            } else if (f.caret) {
                start = end = static_cast<std::int64_t>(*f.caret);
            }
            // From characters to UTF-16 units. In "é😀x" a selection of characters 1 to 2 becomes
            // units 1 to 3, so the range starts at 1 and has length 2.
            const auto from = utf16Before(*f.text, start), to = utf16Before(*f.text, end);
            if (a == AXAttr::selectedText) {
                // A second step, from units to bytes, as the text is UTF-8. In the same example
                // the emoji is cut out as bytes 2 to 6.
                const auto b = Text::utf16ToUTF8Offset(*f.text, static_cast<std::size_t>(from));
                const auto e = Text::utf16ToUTF8Offset(*f.text, static_cast<std::size_t>(to));
                return AttributeValue(f.text->substr(b, e - b));
            }
            return AttributeValue(TextRange{from, to - from});
        }
        if ((a == AXAttr::rows || a == AXAttr::visibleRows || a == AXAttr::selectedRows) &&
            row.role == AXRoles::outline)
            return outlineRows(call, f, a);
        // A list's rows are its items; those that show at all are visible.
        if ((a == AXAttr::rows || a == AXAttr::visibleRows) && row.role == AXRoles::list) {
            AttributeValue::Array rows;
            if (!f.children) return AttributeValue(std::move(rows));
            // The clipping climbs through the parents and costs requests, so it is done just for
            // the visible rows.
            const auto shown = a == AXAttr::visibleRows ? shownPart(call, f) : std::nullopt;
            // A list that is wholly out of sight has no visible rows, so its items are not asked
            // for their extents.
            if (a == AXAttr::visibleRows && !shown) return AttributeValue(std::move(rows));
            const auto items = a == AXAttr::visibleRows ? fetchAll(call, *f.children, needExtents, call.timeoutMs)
                                                        : std::vector<Facts>{};
            for (std::size_t i = 0; i < f.children->size(); ++i) {
                const ObjectRef& item = (*f.children)[i];
                if (item.isNull()) continue;
                // `items` is filled exactly when `shown` is set, so this test also guards the
                // indexing. A row that shows partly counts as visible.
                if (shown && (!items[i].extents || !intersection(*items[i].extents, *shown))) continue;
                rows.emplace_back(objectElement(item, call.ref->pid));
            }
            return AttributeValue(std::move(rows));
        }
        if (a == AXAttr::visibleCharacterRange) {
            if (!f.text || secure) return std::nullopt;
            if (auto range = visibleCharacters(call, f)) return AttributeValue(*range);
            return std::nullopt;
        }
        if (a == AXAttr::orientation) {
            if (auto o = orientationOf(f.states, f.extents)) return AttributeValue(std::string(*o));
            return std::nullopt;
        }
        if (a == AXAttr::verticalScrollBar || a == AXAttr::horizontalScrollBar) {
            const auto bar =
                barOf(call, f, a == AXAttr::verticalScrollBar ? AXOrientations::vertical : AXOrientations::horizontal);
            if (!bar) return std::nullopt;
            return AttributeValue(objectElement(*bar, call.ref->pid));
        }
        if (a == AXAttr::minValue) return f.minValue ? std::optional<AttributeValue>(*f.minValue) : std::nullopt;
        if (a == AXAttr::maxValue) return f.maxValue ? std::optional<AttributeValue>(*f.maxValue) : std::nullopt;
        if (a == AXAttr::menuItemCmdChar || a == AXAttr::menuItemCmdModifiers) {
            auto key = std::optional<KeyEquivalent>{};
            // The first binding that can be read as a key is kept, and those after it are not
            // looked at.
            for (const auto& binding : f.keyBindings)
                if (!key) key = keyEquivalentOf(binding);
            // Qt serves a shortcut shown after a tab in the item's name, not as its binding.
            if (!key && f.name) key = keyEquivalentOf(menuItemName(*f.name).shortcut);
            if (!key) return std::nullopt;
            return a == AXAttr::menuItemCmdChar ? AttributeValue(key->character) : AttributeValue(key->modifiers);
        }
        if (a == AXAttr::url) {
            if (!f.documentUrl || f.documentUrl->empty()) return std::nullopt;
            return AttributeValue(Url{*f.documentUrl});
        }
        // Reached when the attribute is supported but no case above gives it a value.
        return std::nullopt;
    }

    // The scroll area's bar of that orientation: a child of its, or of a
    // child that holds its bars (Qt's bar containers).
    std::optional<ObjectRef> barOf(const Call& call, const Facts& area, std::string_view orientation) {
        if (!area.children) return std::nullopt;
        // The elements looked at in one step: first the area's children, then what their plain
        // containers hold.
        std::vector<ObjectRef> level = *area.children;
        // Two levels and no more, which covers a bar held directly and one held in a container.
        // Children are asked for on the first level, as nothing below the second is looked at.
        for (int depth = 0; depth < 2 && !level.empty(); ++depth) {
            auto facts =
                fetchAll(call, level, (depth == 0 ? std::uint32_t{needChildren} : 0u) | needExtents, call.timeoutMs);
            std::vector<ObjectRef> next;
            for (std::size_t i = 0; i < level.size(); ++i) {
                const Facts& k = facts[i];
                if (k.error) continue;
                if (k.role == ATSPI_ROLE_SCROLL_BAR) {
                    // A bar that does not show counts as none, so an area whose content fits has
                    // no bar.
                    if (orientationOf(k.states, k.extents) == orientation && k.states.has(ATSPI_STATE_SHOWING))
                        return level[i];
                } else if (k.children && (k.role == ATSPI_ROLE_FILLER || k.role == ATSPI_ROLE_PANEL)) {
                    next.insert(next.end(), k.children->begin(), k.children->end());
                }
            }
            level = std::move(next);
        }
        return std::nullopt;
    }

    // The part of the element that shows: its extents clipped by those of
    // the elements it lies in, up to its window.
    std::optional<Rect> shownPart(const Call& call, const Facts& f) {
        // Without extents nothing can be said to show, and the callers treat that as nothing
        // visible.
        if (!f.extents) return std::nullopt;
        // Shrinks on the way up. A text 500 high in an area 200 high, both starting at 0, is left
        // with the first 200. Once nothing is left the loop ends and the answer is none.
        std::optional<Rect> shown = f.extents;
        std::optional<ObjectRef> up = f.parent;
        for (int step = 0; step < deepest && shown && up && !up->isNull() && up->path != rootPath; ++step) {
            Facts above = fetch(call, *up, needExtents | needParent);
            // An ancestor that cannot be read ends the climb with what was clipped so far, not
            // with a failure.
            if (above.error) break;
            if (above.extents) shown = intersection(*shown, *above.extents);
            // The window clips too, and nothing above it does.
            if (above.isWindow()) break;
            up = above.parent;
        }
        return shown;
    }

    // The characters whose boxes show, by their lines: from the first that
    // reaches below the shown part's top to the last that starts above its
    // bottom, in UTF-16 units. Toolkits hit-test only points on a character
    // (Qt answers -1 elsewhere), so the boxes are searched instead.
    std::optional<TextRange> visibleCharacters(const Call& call, const Facts& f) {
        const auto shown = shownPart(call, f);
        // Nothing shows, so the range is empty at the start, which is a value and not an absence.
        if (!shown) return TextRange{0, 0};
        const ObjectRef& o = call.object;
        // The length in characters, which is what the calls below count in. The limit passed lies
        // beyond any text, so the whole is counted.
        const std::int64_t count = charactersBefore(*f.text, std::numeric_limits<std::int64_t>::max());
        bool failed = false;
        // One request per character tried, which is why the edges are searched by halving: 1000
        // characters take about ten tries per edge.
        const auto box = [&](std::int64_t i) -> std::optional<Rect> {
            Reply r = bus_->call(*call.link,
                                 {o.bus, o.path, "org.a11y.atspi.Text", "GetCharacterExtents",
                                  g_variant_new("(iu)", static_cast<gint32>(i), 0u), "(iiii)"},
                                 call.timeoutMs);
            // A fault ends both searches and leaves the range untold, since a box that was not
            // read would send the search to the wrong half.
            if (r.fault != Fault::none) failed = true;
            return readCharacterExtents(r.value.get());
        };
        // The first character past which `before` no longer holds (count: none).
        const auto firstNot = [&](const std::function<bool(const Rect&)>& before) {
            // Relies on `before` holding for a first stretch of characters and for none after it,
            // as lines go down the page. A character that has no box counts as past the edge.
            std::int64_t low = 0, high = count;
            while (low < high && !failed) {
                const std::int64_t middle = low + (high - low) / 2;
                const auto b = box(middle);
                if (b && before(*b))
                    low = middle + 1;
                else
                    high = middle;
            }
            return low;
        };
        const std::int64_t first = firstNot([&](const Rect& b) { return b.maxY() <= shown->minY(); });
        const std::int64_t end = firstNot([&](const Rect& b) { return b.minY() < shown->maxY(); });
        if (failed) return std::nullopt;
        // The larger of the two is used, so the length cannot turn negative when no line lies in
        // the part.
        const std::int64_t from = utf16Before(*f.text, first), to = utf16Before(*f.text, std::max(first, end));
        return TextRange{from, to - from};
    }

    // The scroll area of a bar whose parent is the container Qt holds its bars in.
    std::optional<ObjectRef> areaOfBar(const Call& call, const ObjectRef& parent) {
        // The way back from what `barOf` finds in a container. A parent of another role is the
        // area itself or something unrelated, and the answer is then none, so the caller tells the
        // plain parent.
        Facts up = fetch(call, parent, needParent);
        if (up.error || (up.role != ATSPI_ROLE_FILLER && up.role != ATSPI_ROLE_PANEL) || !up.parent ||
            up.parent->isNull() || up.parent->path == rootPath)
            return std::nullopt;
        return up.parent;
    }

    Element applicationElementOf(const Call& call, const std::string& busName) {
        auto p = pidOf(call, busName).value_or(0);
        auto ref = std::make_shared<AtspiElementRef>(AtspiElementRef::Kind::application, p, ObjectRef{});
        // The root is set at once, so `begin` need not search for it, and the element works even
        // if the pid could not be learnt and is 0.
        ref->found({busName, rootPath}, link_.load());
        return Element(ref);
    }

    // The window the accessible is in, walking up its parents.
    std::optional<ObjectRef> windowAbove(const Call& call, const Facts& start) {
        std::optional<ObjectRef> up = start.parent;
        // Stops at the app's root, at a null parent or after the bound. An accessible that hangs
        // under no window thus has none.
        for (int step = 0; step < deepest && up && !up->isNull() && up->path != rootPath; ++step) {
            // Asks for the parent, which also settles whether this one lies directly under the app
            // and so is a window whatever its role.
            Facts f = fetch(call, *up, needParent);
            if (f.error) return std::nullopt;
            if (f.isWindow()) return up;
            up = f.parent;
        }
        return std::nullopt;
    }

    // The app's windows (its root's children of a window role), with what `need` asks of each.
    std::vector<std::pair<ObjectRef, Facts>> windowsOf(const Call& call, const ObjectRef& app, std::uint32_t need) {
        std::vector<std::pair<ObjectRef, Facts>> out;
        Reply r = bus_->call(*call.link, accessible({app.bus, rootPath}, "GetChildren", "(a(so))"), call.timeoutMs);
        for (const auto& child : readObjects(r.value.get())) {
            // Read one by one. Children that fail are left out, and the rest are not sorted by
            // role, as any direct child of the root counts as a window.
            Facts f = fetch(call, child, need);
            if (!f.error) out.emplace_back(child, std::move(f));
        }
        return out;
    }

    Names applicationNames() {
        Names names;
        for (auto a : {AXAttr::role, AXAttr::roleDescription, AXAttr::title, AXAttr::children, AXAttr::windows,
                       AXAttr::mainWindow, AXAttr::focusedWindow, AXAttr::focusedUIElement, AXAttr::frontmost,
                       AXAttr::enabled, AXAttr::menuBar})
            names.emplace_back(a);
        return names;
    }

    // An app's direct children, with the role and state of each.
    struct AppChildren {
        // Kept with the result, so a failed read is not tried again for the next attribute of the
        // same call.
        Fault fault = Fault::none;
        std::vector<ObjectRef> kids;
        std::vector<Reply> replies;  // each kid's role, then its state
    };
    const AppChildren& appChildren(const Call& call, std::optional<AppChildren>& read) {
        // Read once per call of several attributes: the windows, the main window and the focus
        // then all speak of the same moment.
        if (read) return *read;
        read.emplace();
        Reply r = bus_->call(*call.link, accessible(call.object, "GetChildren", "(a(so))"), call.timeoutMs);
        read->fault = r.fault;
        // The lists stay empty, and the fault tells this apart from an app without windows.
        if (r.fault != Fault::none) return *read;
        std::vector<Request> asks;
        read->kids = readObjects(r.value.get());
        for (const auto& k : read->kids) {
            // Two requests per child, so child i has its role at 2 * i and its state at 2 * i + 1.
            // All readers of `replies` depend on this.
            asks.push_back(accessible(k, "GetRole", "(u)"));
            asks.push_back(accessible(k, "GetState", "(au)"));
        }
        read->replies = bus_->callAll(*call.link, std::move(asks), call.timeoutMs);
        return *read;
    }

    // An attribute of the application or the system-wide element; the app's
    // children are read into `children` when first needed.
    AXResult<AttributeValue> containerAttribute(const Call& call, std::string_view a,
                                                std::optional<AppChildren>& children) {
        using R = AXResult<AttributeValue>;
        if (call.ref->kind == AtspiElementRef::Kind::systemWide) {
            if (a == AXAttr::role) return R::success(std::string(AXRoles::systemWide));
            if (a == AXAttr::focusedApplication || a == AXAttr::focusedUIElement) {
                // The app in front is the one with an active window. There is no single answer to
                // ask the registry for, so the apps are gone through until one is found.
                for (const auto& app : applications(call))
                    for (const auto& [window, facts] : windowsOf(call, app, 0))
                        if (facts.states.has(ATSPI_STATE_ACTIVE)) {
                            Element appElement = applicationElementOf(call, app.bus);
                            if (a == AXAttr::focusedApplication) return R::success(appElement);
                            // The same connection and time-out with the app in place of the
                            // registry, so the search for the focus runs as if the app had been
                            // asked. `appElement` owns the reference and stays alive until the
                            // return.
                            Call inner = call;
                            inner.object = app;
                            auto* ref = appElement.refAs<AtspiElementRef>();
                            inner.ref = ref;
                            std::optional<AppChildren> itsChildren;
                            return focusedIn(inner, itsChildren);
                        }
                return R::failed(AXErrors::noValue);
            }
            return R::failed(AXErrors::attributeUnsupported);
        }
        const auto names = applicationNames();
        // The same gate as for objects: a name that is not in the list is unsupported, so the code
        // below need not cover unknown ones.
        if (std::find(names.begin(), names.end(), a) == names.end()) return R::failed(AXErrors::attributeUnsupported);
        if (a == AXAttr::role || a == AXAttr::roleDescription || a == AXAttr::enabled) {
            // Answered here, once the app has shown it is still there.
            Reply alive = bus_->call(*call.link, accessible(call.object, "GetRole", "(u)"), call.timeoutMs);
            // Silence does not mean the app has gone, so it is told apart from the other faults.
            if (alive.fault == Fault::timedOut) return R::failed(AXErrors::cannotComplete);
            if (alive.fault != Fault::none) return R::failed(AXErrors::invalidUIElement);
        }
        if (a == AXAttr::role) return R::success(std::string(AXRoles::application));
        if (a == AXAttr::roleDescription) return R::success(std::string("application"));
        if (a == AXAttr::enabled) return R::success(true);
        if (a == AXAttr::title) {
            Reply r = bus_->call(*call.link, property(call.object, accessibleInterface, "Name"), call.timeoutMs);
            if (r.fault != Fault::none) return R::failed(errorOf(r.fault));
            auto name = readStringProperty(r.value.get());
            return name ? R::success(*name) : R::failed(AXErrors::noValue);
        }
        // These two walk the tree and deal with the app's children themselves, so they leave
        // before the windows are sorted out.
        if (a == AXAttr::focusedUIElement) return focusedIn(call, children);
        if (a == AXAttr::menuBar) return menuBarIn(call, children);
        // The windows themselves: children, windows, main, focused, frontmost.
        const AppChildren& read = appChildren(call, children);
        if (read.fault != Fault::none) return R::failed(errorOf(read.fault));
        const auto& kids = read.kids;
        const auto& replies = read.replies;
        AttributeValue::Array all, windows;
        std::optional<Element> active, shown;
        for (std::size_t i = 0; i < kids.size(); ++i) {
            if (kids[i].isNull()) continue;
            Element e = objectElement(kids[i], call.ref->pid);
            all.emplace_back(e);
            // A child that did not tell its role is still one of the children but not one of the
            // windows.
            if (replies[2 * i].fault != Fault::none) continue;
            const auto states = readStates(replies[2 * i + 1].value.get()).value_or(States{});
            windows.emplace_back(e);
            // The first of each kind is kept, so with several the order of the app's children
            // decides.
            if (states.has(ATSPI_STATE_ACTIVE) && !active) active = e;
            if (states.has(ATSPI_STATE_SHOWING) && !shown) shown = e;
        }
        if (a == AXAttr::children) return R::success(std::move(all));
        if (a == AXAttr::windows) return R::success(std::move(windows));
        // An app counts as in front when one of its windows is active. It answers false, not an
        // absent value, when none is.
        if (a == AXAttr::frontmost) return R::success(active.has_value());
        if (a == AXAttr::focusedWindow) return active ? R::success(*active) : R::failed(AXErrors::noValue);
        // The main window: the active one, else the first shown.
        if (active) return R::success(*active);
        if (shown) return R::success(*shown);
        return R::failed(AXErrors::noValue);
    }

    // The one table from bus faults to AX errors. Callers that mean something else by an
    // unsupported method turn that fault into another before or after it.
    static AXError errorOf(Fault fault) {
        switch (fault) {
            case Fault::none:
                return AXErrors::success;
            case Fault::timedOut:
                return AXErrors::cannotComplete;
            case Fault::gone:
                return AXErrors::invalidUIElement;
            case Fault::unsupported:
                return AXErrors::attributeUnsupported;
            case Fault::refused:
                return AXErrors::failure;
        }
        // For a value outside the enumerators, so that each path returns.
        return AXErrors::failure;
    }

    // The element that holds the focus as a Mac tells it: the row of an
    // outline that has it (Qt's focused cell of a tree) tells its outline,
    // since a Mac's outline holds the keys while its rows are selected.
    Element focusHolder(const Call& call, const ObjectRef& o, std::optional<std::uint32_t> role) {
        // The search in the tree knows no role, while the remembered element was asked for it
        // together with its state.
        if (!role) role = fetch(call, o, 0).role;
        if (role == ATSPI_ROLE_TABLE_CELL || role == ATSPI_ROLE_TREE_ITEM) {
            Facts f = fetch(call, o, needParent);
            if (!f.error && f.parent && !f.parent->isNull()) {
                // A parent's role is filled in only for some roles, so it is read where it is
                // lacking.
                const auto parentRole = f.parentRole ? f.parentRole : fetch(call, *f.parent, 0).role;
                if (parentRole && roleRow(*parentRole).role == AXRoles::outline)
                    return objectElement(*f.parent, call.ref->pid);
            }
        }
        return objectElement(o, call.ref->pid);
    }

    // The element with the keyboard focus in the app of `call`: the one last
    // told focused, while it still is, else found in its active window, a
    // level at a time, each level's states asked together; the app's
    // children are those of `children`, read there when first needed.
    AXResult<AttributeValue> focusedIn(const Call& call, std::optional<AppChildren>& children) {
        using R = AXResult<AttributeValue>;
        // What the last focus event named, or an earlier search found. It is a hint to be checked
        // and saves the walk through the window.
        std::optional<ObjectRef> told;
        {
            std::lock_guard lock(focusMutex_);
            if (auto it = focused_.find(call.object.bus); it != focused_.end()) told = it->second;
        }
        if (told) {
            auto replies =
                bus_->callAll(*call.link, {accessible(*told, "GetState", "(au)"), accessible(*told, "GetRole", "(u)")},
                              call.timeoutMs);
            // An app that does not answer for one element would not answer for a whole tree
            // either, so the search is not begun.
            if (replies[0].fault == Fault::timedOut) return R::failed(AXErrors::cannotComplete);
            // Trusted only while its state still says focused. One that lost the focus, or has
            // gone, leads to the search.
            if (auto s = readStates(replies[0].value.get()); s && s->has(ATSPI_STATE_FOCUSED))
                return R::success(focusHolder(call, *told, readUint(replies[1].value.get())));
        }
        const AppChildren& read = appChildren(call, children);
        if (read.fault == Fault::timedOut) return R::failed(AXErrors::cannotComplete);
        std::vector<ObjectRef> level = read.kids;
        // Counted after each level and tested before the next, so a level that was begun is
        // finished.
        std::size_t visited = 0;
        constexpr std::size_t mostVisited = 4000;
        while (!level.empty() && visited < mostVisited) {
            std::vector<Request> asks;
            for (const auto& o : level) {
                asks.push_back(accessible(o, "GetState", "(au)"));
                // The children are asked along with the state, before it is known whether they are
                // needed. This costs some replies but saves a round per level.
                asks.push_back(accessible(o, "GetChildren", "(a(so))"));
            }
            auto replies = bus_->callAll(*call.link, std::move(asks), call.timeoutMs);
            std::vector<ObjectRef> next;
            for (std::size_t i = 0; i < level.size(); ++i) {
                if (replies[2 * i].fault == Fault::timedOut) return R::failed(AXErrors::cannotComplete);
                const auto s = readStates(replies[2 * i].value.get()).value_or(States{});
                if (s.has(ATSPI_STATE_FOCUSED)) {
                    {
                        // Remembered for the next question. A focus event for this app overwrites
                        // it.
                        std::lock_guard lock(focusMutex_);
                        focused_[call.object.bus] = level[i];
                    }
                    return R::success(focusHolder(call, level[i], std::nullopt));
                }
                // Only what shows can hold the focus; a view of many items tells its own.
                if (!s.has(ATSPI_STATE_SHOWING) && !s.has(ATSPI_STATE_ACTIVE)) continue;
                if (s.has(ATSPI_STATE_MANAGES_DESCENDANTS)) continue;
                // Put into the next level, which is read as one batch. The depth of the tree thus
                // sets the number of rounds, not its size.
                for (auto& c : readObjects(replies[2 * i + 1].value.get()))
                    if (!c.isNull()) next.push_back(std::move(c));
            }
            visited += level.size();
            level = std::move(next);
        }
        return R::failed(AXErrors::noValue);
    }

    // The app's menu bar: GTK and Qt keep it in a window, so the first met
    // in its windows, a level at a time, the active window's first; the
    // windows and their states are those of `children`.
    AXResult<AttributeValue> menuBarIn(const Call& call, std::optional<AppChildren>& children) {
        using R = AXResult<AttributeValue>;
        // Its faults other than a time-out leave no children, and the search then ends with no
        // value.
        const AppChildren& read = appChildren(call, children);
        if (read.fault == Fault::timedOut) return R::failed(AXErrors::cannotComplete);
        const std::vector<ObjectRef>& windows = read.kids;
        std::vector<ObjectRef> level;
        // Two passes over the same windows, the active ones and then the others, so the active
        // window's bar is found first if both have one on the same level.
        for (bool active : {true, false})
            for (std::size_t i = 0; i < windows.size(); ++i) {
                // The test against the number of replies keeps a window without a state from
                // reading past them. It counts as not active.
                const auto states = i < read.replies.size() / 2
                                        ? readStates(read.replies[2 * i + 1].value.get()).value_or(States{})
                                        : States{};
                if (states.has(ATSPI_STATE_ACTIVE) == active) level.push_back(windows[i]);
            }
        constexpr int deepestMenuBar = 6;
        // Bars lie near the top of a window, so the search goes six levels deep and does not read
        // the whole content of an app without one.
        for (int depth = 0; depth < deepestMenuBar && !level.empty(); ++depth) {
            const auto facts = fetchAll(call, level, needChildren, call.timeoutMs);
            std::vector<ObjectRef> next;
            for (std::size_t i = 0; i < level.size(); ++i) {
                // The bar may lie in the part that did not answer, so a time-out is told as such
                // and not as having no menu bar. Other failed branches are just skipped.
                if (facts[i].error == AXErrors::cannotComplete) return R::failed(AXErrors::cannotComplete);
                if (facts[i].error) continue;
                if (facts[i].role == ATSPI_ROLE_MENU_BAR) return R::success(objectElement(level[i], call.ref->pid));
                // What the app's tree shows of it: no hidden container's children.
                if (facts[i].children && !facts[i].states.has(ATSPI_STATE_MANAGES_DESCENDANTS) &&
                    !hidesItsChildren(facts[i].row(), facts[i].states))
                    for (const auto& c : *facts[i].children)
                        if (!c.isNull()) next.push_back(c);
            }
            level = std::move(next);
        }
        return R::failed(AXErrors::noValue);
    }

    AXError write(const Call& call, const Facts& f, std::string_view attribute, const AttributeValue& value) {
        // An attribute the element does not have is refused before any value is looked at.
        const Names names = objectAttributeNames(f);
        if (std::find(names.begin(), names.end(), attribute) == names.end()) return AXErrors::attributeUnsupported;
        const ObjectRef& o = call.object;
        // `boolReply` is for the methods that say in their answer whether they worked. Setting a
        // property answers nothing, so there the lack of a fault is the success.
        auto done = [&](Reply r, bool boolReply) -> AXError {
            if (r.fault != Fault::none)
                return r.fault == Fault::unsupported ? AXErrors::attributeUnsupported : errorOf(r.fault);
            if (boolReply && readBool(r.value.get()) == false) return AXErrors::failure;
            return AXErrors::success;
        };
        if (attribute == AXAttr::value) {
            if (const auto* text = value.as<std::string>()) {
                // A number's value takes no text.
                if (!f.has("org.a11y.atspi.EditableText"))
                    return f.has("org.a11y.atspi.Value") ? AXErrors::illegalArgument : AXErrors::attributeUnsupported;
                // The text is made valid UTF-8 first, because GLib requires that of its strings.
                return done(bus_->call(*call.link,
                                       {o.bus, o.path, "org.a11y.atspi.EditableText", "SetTextContents",
                                        g_variant_new("(s)", validUtf8(*text).c_str()), "(b)"},
                                       call.timeoutMs),
                            true);
            }
            // A number goes to the Value interface, and any other type of value falls through to
            // the illegal argument.
            if (auto n = value.number(); n && f.has("org.a11y.atspi.Value")) {
                // A bar's value is its place from 0 to 1.
                const double set = f.row().role == AXRoles::scrollBar
                                       ? barValueAt(*n, f.minValue.value_or(0), f.maxValue.value_or(0))
                                       : *n;
                return done(bus_->call(*call.link,
                                       {o.bus, o.path, propertiesInterface, "Set",
                                        g_variant_new("(ssv)", "org.a11y.atspi.Value", "CurrentValue",
                                                      g_variant_new_double(set)),
                                        nullptr},
                                       call.timeoutMs),
                            false);
            }
            return AXErrors::illegalArgument;
        }
        if (attribute == AXAttr::selectedText) {
            const auto* text = value.as<std::string>();
            if (!text) return AXErrors::illegalArgument;
            if (!f.has("org.a11y.atspi.EditableText") || !f.text) return AXErrors::attributeUnsupported;
            return replaceSelection(call, f, validUtf8(*text));
        }
        if (attribute == AXAttr::focused) {
            const auto* on = value.as<bool>();
            if (!on) return AXErrors::illegalArgument;
            // AT-SPI can take the focus but not give it up, so asking to drop it succeeds without
            // a request.
            if (!*on) return AXErrors::success;
            return done(bus_->call(*call.link, {o.bus, o.path, "org.a11y.atspi.Component", "GrabFocus", nullptr, "(b)"},
                                   call.timeoutMs),
                        true);
        }
        if (attribute == AXAttr::selectedTextRange) {
            const auto* range = value.as<TextRange>();
            if (!range || range->location < 0 || range->length < 0 || !f.text) return AXErrors::illegalArgument;
            // From UTF-16 units to characters, against the text as just read. In "a😀b" the range
            // at 1 of length 2 becomes characters 1 to 2.
            const auto start = static_cast<gint32>(charactersBefore(*f.text, range->location));
            const auto end = static_cast<gint32>(charactersBefore(*f.text, range->location + range->length));
            // A selection of nothing is a place for the caret, which has a method of its own.
            if (start == end)
                return done(bus_->call(*call.link,
                                       {o.bus, o.path, "org.a11y.atspi.Text", "SetCaretOffset",
                                        g_variant_new("(i)", start), "(b)"},
                                       call.timeoutMs),
                            true);
            // Changes selection 0, which works where one exists. Where there is none yet, the
            // toolkit answers no and the range is added as a new selection instead.
            Reply set = bus_->call(
                *call.link,
                {o.bus, o.path, "org.a11y.atspi.Text", "SetSelection", g_variant_new("(iii)", 0, start, end), "(b)"},
                call.timeoutMs);
            if (set.fault == Fault::none && readBool(set.value.get()) == true) return AXErrors::success;
            return done(bus_->call(*call.link,
                                   {o.bus, o.path, "org.a11y.atspi.Text", "AddSelection",
                                    g_variant_new("(ii)", start, end), "(b)"},
                                   call.timeoutMs),
                        true);
        }
        if (attribute == AXAttr::selectedRows) {
            const auto* rows = value.as<AttributeValue::Array>();
            if (!f.has("org.a11y.atspi.Table")) return AXErrors::attributeUnsupported;
            if (!rows) return AXErrors::illegalArgument;
            std::vector<ObjectRef> objects;
            for (const auto& r : *rows) {
                const auto* e = r.as<Element>();
                const auto* ref = e ? e->refAs<AtspiElementRef>() : nullptr;
                // Rows have to be objects met on this very connection. One from an earlier bus
                // could carry a name that now belongs to another app.
                if (!ref || ref->kind != AtspiElementRef::Kind::object || ref->link() != call.link->number)
                    return AXErrors::illegalArgument;
                objects.push_back(ref->object());
            }
            BusRows table(*this, call, o);
            return setSelectedRows(table, objects);
        }
        if (attribute == AXAttr::selected) {
            const auto* on = value.as<bool>();
            if (!on) return AXErrors::illegalArgument;
            Facts up = fetch(call, o, needParent);
            // Selecting goes through the parent, so an element without one cannot be selected.
            if (!up.parent || up.parent->isNull()) return AXErrors::cannotComplete;
            // An outline's row is selected through its table (Qt's trees serve no Selection).
            if (Facts outline = fetch(call, *up.parent, 0); outline.row().role == AXRoles::outline &&
                                                            !outline.has("org.a11y.atspi.Selection") &&
                                                            outline.has("org.a11y.atspi.Table")) {
                BusRows table(*this, call, *up.parent);
                return setRowSelected(table, o, *on);
            }
            Reply index = bus_->call(*call.link, accessible(o, "GetIndexInParent", "(i)"), call.timeoutMs);
            auto i = readInt(index.value.get());
            // An answer without a fault but also without an index is treated as a refusal, so that
            // no success is told for something not done.
            if (!i) return errorOf(index.fault == Fault::none ? Fault::refused : index.fault);
            // The parent selects by the child's place, so the index is asked right before it is
            // used.
            return done(bus_->call(*call.link,
                                   {up.parent->bus, up.parent->path, "org.a11y.atspi.Selection",
                                    *on ? "SelectChild" : "DeselectChild", g_variant_new("(i)", *i), "(b)"},
                                   call.timeoutMs),
                        true);
        }
        return AXErrors::attributeUnsupported;
    }

    // The selection (or at the caret) replaced by `text`, the caret left
    // after it. InsertText's length counts bytes in GTK and UTF-16 units in
    // Qt (which reads that many, past the text's end if it is shorter), so
    // it is used only where the two agree; other text goes in with the
    // whole content set anew.
    AXError replaceSelection(const Call& call, const Facts& f, const std::string& text) {
        const ObjectRef& o = call.object;
        // Character offsets, as the facts hold them. With neither selection nor caret the text
        // goes in at the start.
        std::int32_t start = 0, end = 0;
        if (f.selection && f.selection->second > f.selection->first)
            std::tie(start, end) = *f.selection;
        else if (f.caret)
            start = end = static_cast<std::int32_t>(*f.caret);
        // Counted in characters for placing the caret at the end, whichever way the text goes in.
        const auto inserted = static_cast<gint32>(charactersBefore(text, std::numeric_limits<std::int64_t>::max()));
        auto failed = [&](const Reply& r) -> std::optional<AXError> {
            if (r.fault != Fault::none)
                return r.fault == Fault::unsupported ? AXErrors::attributeUnsupported : errorOf(r.fault);
            if (readBool(r.value.get()) == false) return AXErrors::failure;
            return std::nullopt;
        };
        const auto editable = [&](const char* method, GVariant* arguments) {
            return failed(bus_->call(
                *call.link, {o.bus, o.path, "org.a11y.atspi.EditableText", method, arguments, "(b)"}, call.timeoutMs));
        };
        // The two lengths agree exactly for ASCII: "abc" has 3 units and 3 bytes, "é" has 1 and 2,
        // an emoji 2 and 4. The length sent thus means the same to a toolkit that counts bytes and
        // to one that counts units.
        if (static_cast<std::size_t>(Text::utf16Length(text)) == text.size()) {
            // Deleted first, after which the insertion goes to the start of the gap. The other
            // order would shift the offsets of the part to be deleted.
            if (end > start)
                if (auto e = editable("DeleteText", g_variant_new("(ii)", start, end))) return *e;
            if (!text.empty())
                if (auto e = editable("InsertText",
                                      g_variant_new("(isi)", start, text.c_str(), static_cast<gint32>(text.size()))))
                    return *e;
        } else {
            // Character offsets become UTF-16 units and then bytes, so the content is cut between
            // characters and not inside one.
            const auto from = Text::utf16ToUTF8Offset(*f.text, static_cast<std::size_t>(utf16Before(*f.text, start)));
            const auto to = Text::utf16ToUTF8Offset(*f.text, static_cast<std::size_t>(utf16Before(*f.text, end)));
            const std::string whole = f.text->substr(0, from) + text + f.text->substr(to);
            if (auto e = editable("SetTextContents", g_variant_new("(s)", whole.c_str()))) return *e;
        }
        // In "hello world" with characters 6 to 11 replaced by "you", the caret goes to 6 + 3 = 9.
        Reply caret = bus_->call(
            *call.link,
            {o.bus, o.path, "org.a11y.atspi.Text", "SetCaretOffset", g_variant_new("(i)", start + inserted), "(b)"},
            call.timeoutMs);
        return failed(caret).value_or(AXErrors::success);
    }

    // Once the window manager has made the window active, the app tells so
    // a moment later: the raise answers when it has (its keys go there
    // then), or at the time-out.
    AXError awaitActive(const Call& call) {
        // The state is tested before the deadline, so even a very short time-out gets one look at
        // the window.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(call.timeoutMs);
        while (true) {
            const Facts now = fetch(call, call.object, 0);
            if (now.error) return now.error;
            if (now.states.has(ATSPI_STATE_ACTIVE)) return AXErrors::success;
            if (std::chrono::steady_clock::now() >= deadline) return AXErrors::cannotComplete;
            // A short pause between the reads, so the wait does not flood the app with requests
            // while it is busy becoming active.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    // An item of a list, a table or a tree: what scrolls into view.
    static bool scrollsIntoView(const Facts& f) {
        // Decides whether scrolling is listed among the actions. The role is the toolkit's own and
        // not the AX one, as a cell may be served as a row.
        const auto role = f.role.value_or(ATSPI_ROLE_UNKNOWN);
        return role == ATSPI_ROLE_LIST_ITEM || role == ATSPI_ROLE_TABLE_CELL || role == ATSPI_ROLE_TREE_ITEM ||
               role == ATSPI_ROLE_TABLE_ROW;
    }

    // The element scrolled into view: by the toolkit where it can, else by
    // the vertical bar of the nearest scroll area above it, each step
    // measured, since a bar's units need not be points.
    AXError scrollIntoView(const Call& call, const Facts& f) {
        const ObjectRef& o = call.object;
        Reply own = bus_->call(*call.link,
                               {o.bus, o.path, "org.a11y.atspi.Component", "ScrollTo",
                                g_variant_new("(u)", static_cast<guint32>(ATSPI_SCROLL_ANYWHERE)), "(b)"},
                               call.timeoutMs);
        // The toolkit may still be scrolling, so the bar is not moved on top of it. A refusal or
        // an unsupported method goes on to the bar.
        if (own.fault == Fault::timedOut) return AXErrors::cannotComplete;
        if (own.fault == Fault::none && readBool(own.value.get()) == true) return AXErrors::success;
        std::optional<ObjectRef> bar;
        std::optional<Rect> area;
        std::optional<ObjectRef> up = f.parent;
        if (!up) up = fetch(call, o, needParent).parent;
        // Climbs until an ancestor has a vertical bar of its own. The window ends it, since
        // nothing outside the window scrolls the element.
        for (int step = 0; step < deepest && !bar && up && !up->isNull() && up->path != rootPath; ++step) {
            Facts above = fetch(call, *up, needChildren | needExtents | needParent);
            if (above.error || above.isWindow()) break;
            if (above.extents) {
                bar = barOf(call, above, AXOrientations::vertical);
                // Set together with the bar, so when the loop ends on one, this is the part that
                // the element has to lie in.
                area = above.extents;
            }
            up = above.parent;
        }
        // A first guess. It is corrected after a step from how far the element really moved.
        double unitsPerPoint = 1;
        for (int attempt = 0; attempt < 4; ++attempt) {
            const Facts now = fetch(call, o, needExtents);
            if (now.error) return now.error;
            if (!now.extents) return AXErrors::cannotComplete;
            // Negative when the element lies above the area, positive when below. For an area from
            // 100 to 300 and an item from 350 to 380, it is the smaller of 80 and 250. For an item
            // from 150 to 400 it is 50 and not 100, so the top of an item that does not fit stays
            // in sight.
            double off = 0;
            if (area && now.extents->minY() < area->minY())
                off = now.extents->minY() - area->minY();
            else if (area && now.extents->maxY() > area->maxY())
                off = std::min(now.extents->maxY() - area->maxY(), now.extents->minY() - area->minY());
            if (off == 0) return AXErrors::success;
            if (!bar) return AXErrors::cannotComplete;
            const Facts b = fetch(call, *bar, needValue);
            if (!b.value) return AXErrors::cannotComplete;
            // Held between the bar's ends. Where no upper end was told, the goal itself is used,
            // so nothing is cut off there.
            const double next = std::clamp(*b.value + off * unitsPerPoint, b.minValue.value_or(0),
                                           b.maxValue.value_or(*b.value + off * unitsPerPoint));
            // The bar is at its end already and another step would change nothing.
            if (next == *b.value) return AXErrors::cannotComplete;
            Reply set = bus_->call(
                *call.link,
                {bar->bus, bar->path, propertiesInterface, "Set",
                 g_variant_new("(ssv)", "org.a11y.atspi.Value", "CurrentValue", g_variant_new_double(next)), nullptr},
                call.timeoutMs);
            if (set.fault != Fault::none) return errorOf(set.fault);
            const Facts moved = fetch(call, o, needExtents);
            // Compared before the division, as an element that stayed in place would make it a
            // division by 0. If 80 units moved it by 40 points, the next step counts 2 units to
            // the point.
            if (moved.extents && moved.extents->minY() != now.extents->minY())
                unitsPerPoint = (next - *b.value) / (now.extents->minY() - moved.extents->minY());
        }
        return AXErrors::success;
    }

    AXError act(const Call& call, const Facts& f, std::string_view action) {
        const ObjectRef& o = call.object;
        if (action == AXAction::scrollToVisible) return scrollIntoView(call, f);
        if (action == AXAction::raise) {
            if (!f.isWindow()) return AXErrors::actionUnsupported;
            // The window manager knows X windows and not accessibles, so the frame has to be
            // matched before it can be raised.
            auto window = xWindowOf(call, f);
            if (!window) return AXErrors::cannotComplete;
            auto front = frontWindow();
            if (!front) return AXErrors::cannotComplete;
            if (!front->activate({.window = *window, .pid = pidOf(call, o.bus)})) return AXErrors::cannotComplete;
            return awaitActive(call);
        }
        // A disabled element does nothing, as a Mac's: Qt runs a disabled
        // combo box's Press over AT-SPI and opens its list.
        if (!f.isEnabled()) return AXErrors::cannotComplete;
        BusMenus menus(*this, call);
        if (action == AXAction::cancel) return cancelMenu(menus, o);
        const bool menuPress = action == AXAction::press && isMenuItem(f.row().role);
        // Looked for only when a menu item is pressed, as it costs a read of the item's children.
        const auto submenu = menuPress ? submenuOf(menus, o) : std::nullopt;
        // A title whose menu is open stays open (Qt's would close it).
        if (submenu && submenu->shown) return AXErrors::success;
        // An empty answer means the toolkit offers no such action and the search goes on. An
        // action that was tried ends here, with its failure if it had one.
        if (auto done = doToolkitAction(call, o, f, toolkitActionsOf(f, action))) {
            // An item that opens a submenu must leave the menus open, so they are closed just
            // after a press that worked on an item without one.
            if (menuPress && !submenu && *done == AXErrors::success && enabled(f)) closeMenusAbove(menus, o);
            return *done;
        }
        // A value steps by its increment where the toolkit has no action for it.
        if ((action == AXAction::increment || action == AXAction::decrement) && f.has("org.a11y.atspi.Value")) {
            // Read afresh and not from the facts, which were asked for actions, name and extents
            // and hold no number.
            auto replies = bus_->callAll(*call.link,
                                         {property(o, "org.a11y.atspi.Value", "CurrentValue"),
                                          property(o, "org.a11y.atspi.Value", "MinimumIncrement")},
                                         call.timeoutMs);
            auto now = readNumberProperty(replies[0].value.get());
            if (!now) return errorOf(replies[0].fault == Fault::none ? Fault::refused : replies[0].fault);
            // Many widgets tell no increment or 0, and a step of 0 would do nothing, so 1 is
            // taken. A negative one would turn the direction round and is replaced too.
            double step = readNumberProperty(replies[1].value.get()).value_or(1);
            if (step <= 0) step = 1;
            const double next = *now + (action == AXAction::increment ? step : -step);
            Reply set = bus_->call(
                *call.link,
                {o.bus, o.path, propertiesInterface, "Set",
                 g_variant_new("(ssv)", "org.a11y.atspi.Value", "CurrentValue", g_variant_new_double(next)), nullptr},
                call.timeoutMs);
            return errorOf(set.fault);
        }
        return AXErrors::actionUnsupported;
    }

    // The first of `wanted` the object's toolkit offers, done; none when it offers none.
    std::optional<AXError> doToolkitAction(const Call& call, const ObjectRef& o, const Facts& f,
                                           const std::vector<std::string_view>& wanted) {
        // Goes by the order of `wanted`, so the preferred action wins even if the toolkit lists it
        // last.
        for (std::string_view name : wanted) {
            const auto it = std::find(f.actions.begin(), f.actions.end(), name);
            if (it == f.actions.end()) continue;
            // DoAction takes the action's place in the toolkit's own list, which is why that list
            // is kept as it was told.
            const auto index = static_cast<gint32>(it - f.actions.begin());
            Reply r = bus_->call(
                *call.link, {o.bus, o.path, "org.a11y.atspi.Action", "DoAction", g_variant_new("(i)", index), "(b)"},
                call.timeoutMs);
            // The toolkit listed the action, so an unsupported call is told as a failure of the
            // action and not as an unsupported attribute.
            if (r.fault != Fault::none) return errorOf(r.fault == Fault::unsupported ? Fault::refused : r.fault);
            return readBool(r.value.get()) == false ? AXErrors::failure : AXErrors::success;
        }
        // Tells the caller that nothing was done, which lets it try another way.
        return std::nullopt;
    }

    static bool enabled(const Facts& f) {
        return f.states.has(ATSPI_STATE_SENSITIVE) || f.states.has(ATSPI_STATE_ENABLED);
    }

    // The menu rules' reads and actions (AtspiMenus.h) over the bus of one call.
    class BusMenus : public MenuTree {
    public:
        // Holds references alone, so it lives within the method that made it and costs nothing to
        // create.
        BusMenus(Facility& facility, const Call& call) : facility_(facility), call_(call) {}
        std::vector<std::optional<Node>> nodes(const std::vector<ObjectRef>& objects) override {
            std::vector<std::optional<Node>> out;
            if (objects.empty()) return out;
            // Through the common read, so the menu rules gain from the kept trees and see the same
            // roles as the AX answers.
            for (auto& f : facility_.fetchAll(call_, objects, needChildren | needParent, call_.timeoutMs)) {
                if (f.error) {
                    // An empty entry keeps the places in step with the objects asked, so the rules
                    // can tell which one did not answer.
                    out.emplace_back();
                    continue;
                }
                out.push_back(Node{.role = std::string(f.row().role),
                                   .shown = f.states.has(ATSPI_STATE_SHOWING),
                                   .enabled = enabled(f),
                                   .parent = f.parent,
                                   .children = f.children.value_or(std::vector<ObjectRef>{})});
            }
            return out;
        }
        AXError toggle(const ObjectRef& item) override {
            // Just the actions are needed: showing a menu is done through the toolkit's action for
            // it, which opens and closes alike.
            Facts f = facility_.fetch(call_, item, needActions);
            if (f.error) return f.error;
            const auto shows = toolkitActions(AXAction::showMenu);
            return facility_.doToolkitAction(call_, item, f, {shows.begin(), shows.end()})
                .value_or(AXErrors::actionUnsupported);
        }

    private:
        Facility& facility_;
        const Call& call_;
    };

    // One outline's rows as the bus serves them (AtspiRows).
    class BusRows : public OutlineTable {
    public:
        // Takes the outline by value, since its callers pass references to parts of facts, and
        // keeps references to the facility and the call.
        BusRows(Facility& facility, const Call& call, ObjectRef outline)
            : facility_(facility), call_(call), outline_(std::move(outline)) {}
        std::optional<std::vector<OutlineChild>> children() override {
            Facts f = facility_.fetch(call_, outline_, needChildren);
            // Unreadable children are told as none at all, apart from an outline that has no
            // children.
            if (f.error || !f.children) return std::nullopt;
            return childrenOf(facility_.fetchAll(call_, *f.children, 0, call_.timeoutMs));
        }
        std::optional<std::int32_t> columns() override {
            Reply r = facility_.bus_->call(*call_.link, property(outline_, "org.a11y.atspi.Table", "NColumns"),
                                           call_.timeoutMs);
            // The property is read as a general number and cut to a whole one.
            const auto n = readNumberProperty(r.value.get());
            if (!n) return std::nullopt;
            return static_cast<std::int32_t>(*n);
        }
        std::optional<std::int32_t> placeOf(const ObjectRef& object) override {
            // An object of another app cannot be a child of this outline, so it is refused without
            // a request.
            if (object.bus != outline_.bus) return std::nullopt;
            auto replies = facility_.bus_->callAll(
                *call_.link,
                {property(object, accessibleInterface, "Parent"), accessible(object, "GetIndexInParent", "(i)")},
                call_.timeoutMs);
            const auto parent = readObjectProperty(replies[0].value.get());
            // The place is told only for a direct child of this very outline. Otherwise an index
            // in some other parent would be taken for a row here.
            if (!parent || !(*parent == outline_)) return std::nullopt;
            return readInt(replies[1].value.get());
        }
        AXError selectRow(std::int32_t row, bool selected) override {
            Reply r = facility_.bus_->call(
                *call_.link,
                {outline_.bus, outline_.path, "org.a11y.atspi.Table",
                 selected ? "AddRowSelection" : "RemoveRowSelection", g_variant_new("(i)", row), "(b)"},
                call_.timeoutMs);
            // A fault goes first. Then only a clear yes counts as success, so an answer that
            // cannot be read is a failure.
            if (r.fault != Fault::none) return errorOf(r.fault);
            return readBool(r.value.get()) == true ? AXErrors::success : AXErrors::failure;
        }

        // The children's roles and states as the row rules read them.
        static std::vector<OutlineChild> childrenOf(const std::vector<Facts>& facts) {
            std::vector<OutlineChild> out;
            out.reserve(facts.size());
            // A child that failed is entered with role 0 and not left out, because rows are worked
            // out from the places of the children.
            for (const Facts& k : facts) out.push_back({k.error ? 0u : k.role.value_or(0u), k.states});
            return out;
        }

    private:
        Facility& facility_;
        const Call& call_;
        ObjectRef outline_;
    };

    // An outline's rows, those that show at all (visible), or those
    // selected: the items of its first column (AtspiRows).
    AttributeValue outlineRows(const Call& call, const Facts& f, std::string_view a) {
        AttributeValue::Array rows;
        if (!f.children || f.children->empty()) return AttributeValue(std::move(rows));
        // Decides what is asked: extents for the visible rows, no more than role and state for the
        // others.
        const bool visible = a == AXAttr::visibleRows;
        const auto shown = visible ? shownPart(call, f) : std::nullopt;
        if (visible && !shown) return AttributeValue(std::move(rows));
        const auto kids = fetchAll(call, *f.children, visible ? std::uint32_t{needExtents} : 0u, call.timeoutMs);
        BusRows table(*this, call, call.object);
        // A table that tells no columns, and an outline without the Table interface, are taken as
        // having one, so that each item is a row of its own.
        const auto columns = f.has("org.a11y.atspi.Table") ? table.columns().value_or(1) : 1;
        // An outline's children are its cells, all columns in one list. The places given are those
        // of the first column, one per row.
        for (std::size_t place : rowPlaces(BusRows::childrenOf(kids), columns)) {
            const ObjectRef& item = (*f.children)[place];
            if (item.isNull()) continue;
            // The same test as for a list, so a row that shows partly counts as visible.
            if (visible && (!kids[place].extents || !intersection(*kids[place].extents, *shown))) continue;
            if (a == AXAttr::selectedRows && !kids[place].states.has(ATSPI_STATE_SELECTED)) continue;
            rows.emplace_back(objectElement(item, call.ref->pid));
        }
        return AttributeValue(std::move(rows));
    }

    // The toolkit's actions that do `action` on the element, best first: a
    // menu's item pressed opens its submenu where the toolkit offers only
    // that (Qt's items with a submenu show it and have no press).
    static std::vector<std::string_view> toolkitActionsOf(const Facts& f, std::string_view action) {
        const auto own = toolkitActions(action);
        // A copy, since the menu's case adds to it. The press itself stays in front, so showing
        // the menu is used only where no press is offered.
        std::vector<std::string_view> out(own.begin(), own.end());
        if (action == AXAction::press && isMenuItem(f.row().role))
            for (std::string_view shows : toolkitActions(AXAction::showMenu)) out.push_back(shows);
        return out;
    }

    // AXFrontmost set on an application: its active window, else its first
    // shown one, brought forward as AXRaise brings a window. Set false, it
    // stays as it is.
    AXError bringApplicationForward(const Call& call, const AttributeValue& value) {
        const bool* on = value.as<bool>();
        if (!on) return AXErrors::illegalArgument;
        // An app cannot be sent back, so false is accepted and changes nothing.
        if (!*on) return AXErrors::success;
        std::optional<Facts> chosen;
        // Name and extents are read because `xWindowOf` matches the chosen window by them.
        for (auto& [window, facts] : windowsOf(call, call.object, needName | needExtents)) {
            if (!facts.isWindow() || !facts.states.has(ATSPI_STATE_SHOWING)) continue;
            // The first window that shows is taken, and replaced when an active one follows. An
            // active one once chosen stays.
            if (!chosen || (facts.states.has(ATSPI_STATE_ACTIVE) && !chosen->states.has(ATSPI_STATE_ACTIVE)))
                chosen = std::move(facts);
        }
        if (!chosen) return AXErrors::cannotComplete;
        const auto window = xWindowOf(call, *chosen);
        const auto front = frontWindow();
        if (!window || !front) return AXErrors::cannotComplete;
        // Opened before the window is activated, so a change that comes at once is not missed.
        // Where it cannot be opened, the activation's own answer is used.
        const auto wait = XActiveWait::open(choices_.display);
        const bool done = front->activate({.window = *window, .pid = pidOf(call, call.object.bus)}) &&
                          (!wait || wait->until(*window, activationBound));
        settle();
        return done ? AXErrors::success : AXErrors::cannotComplete;
    }

    std::shared_ptr<FrontWindow> frontWindow() {
        std::lock_guard lock(xMutex_);
        // Opened at first use and shared afterwards. A failed try leaves it empty and the next
        // call tries again.
        if (!front_) front_ = FrontWindow::open(choices_.display);
        return front_;
    }

    // The X window of a frame: the top-level window of its process with its
    // title, and, of several, the one whose place is the frame's.
    std::optional<std::uint32_t> xWindowOf(const Call& call, const Facts& f) {
        // Asked before the lock is taken, as it may go over the bus. Callers must not hold
        // `xMutex_`, which is not recursive.
        const auto owner = pidOf(call, call.object.bus);
        if (!owner) return std::nullopt;
        std::lock_guard lock(xMutex_);
        // Opened again when the X connection has broken, so a restarted display is found without a
        // new facility.
        if (!x_ || !x_->usable()) x_ = XConnection::open(choices_.display);
        if (!x_) return std::nullopt;
        const auto clients = x_->cardinals(x_->root(), x_->atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW);
        const xcb_atom_t pidAtom = x_->atom("_NET_WM_PID"), nameAtom = x_->atom("_NET_WM_NAME"),
                         utf8 = x_->atom("UTF8_STRING");
        // Windows of the process with the frame's title, and all windows of the process. The
        // second list serves when the title differs from what the window manager was told.
        std::vector<std::uint32_t> titled, owned;
        for (auto w : clients) {
            const auto p = x_->cardinals(w, pidAtom, XCB_ATOM_CARDINAL);
            // A window that gives no process cannot be matched and is left out.
            if (p.empty() || static_cast<pid_t32>(p.front()) != *owner) continue;
            owned.push_back(w);
            if (f.name && x_->text(w, nameAtom, utf8) == *f.name) titled.push_back(w);
        }
        const auto& candidates = titled.empty() ? owned : titled;
        // A single candidate needs no comparing, and without extents there is nothing to compare
        // with, so the first has to do.
        if (candidates.size() == 1 || (!candidates.empty() && !f.extents)) return candidates.front();
        // The toolkit's extents are the client's (Qt) or the frame's around it (GTK).
        for (auto w : candidates)
            if (auto at = clientFrame(static_cast<xcb_window_t>(w)); at && f.extents->contains(at->origin)) return w;
        // None lies at the told place, perhaps because it just moved, so the first with the title
        // or the process is used.
        if (!candidates.empty()) return candidates.front();
        return std::nullopt;
    }

    // The client window's frame in root coordinates, as the window list has
    // it; none once it has gone. Under xMutex_.
    std::optional<Rect> clientFrame(xcb_window_t w) {
        // Both requests are sent before either reply is waited for, which costs one trip to the
        // server instead of two. Translating the window's own corner gives its place on the root
        // even when the window manager has put it into a frame of its own.
        auto place = xcb_translate_coordinates(x_->get(), w, x_->root(), 0, 0);
        auto size = xcb_get_geometry(x_->get(), w);
        auto* at = xcb_translate_coordinates_reply(x_->get(), place, nullptr);
        auto* geometry = xcb_get_geometry_reply(x_->get(), size, nullptr);
        std::optional<Rect> out;
        // Either reply is null if the window went away meanwhile, and then there is no frame.
        if (at && geometry)
            out = Rect{{static_cast<double>(at->dst_x), static_cast<double>(at->dst_y)},
                       {static_cast<double>(geometry->width), static_cast<double>(geometry->height)}};
        // XCB hands over replies to be freed by the caller. Freeing null is allowed, so both cases
        // come through here.
        std::free(at);
        std::free(geometry);
        return out;
    }

    // A window's frame: its X window's, as the window list tells it, so every
    // toolkit's window stands where the window manager shows its client; the
    // toolkit's extents when it has none there.
    std::optional<Rect> windowFrame(const Call& call, const Facts& f) {
        // Bus name and path together name the accessible, in the same way as in the other caches.
        const std::string key = call.object.bus + call.object.path;
        std::optional<std::uint32_t> window;
        {
            std::lock_guard lock(xMutex_);
            if (auto known = xWindows_.find(key); known != xWindows_.end()) window = known->second;
        }
        // Called without the lock, since `xWindowOf` takes it itself. The search through all
        // clients is needed just the first time.
        if (!window) window = xWindowOf(call, f);
        if (!window) return f.extents;
        std::lock_guard lock(xMutex_);
        if (!x_) return f.extents;
        auto frame = clientFrame(static_cast<xcb_window_t>(*window));
        if (!frame) {
            // The X window has gone, so the match is dropped and the next read searches again.
            // This one answers with the toolkit's extents.
            xWindows_.erase(key);
            return f.extents;
        }
        // Emptied as a whole when full. What is still in use is matched and entered anew.
        if (xWindows_.size() >= kindsKept) xWindows_.clear();
        xWindows_[key] = *window;
        return frame;
    }

    // An AT-SPI event, on the bus thread.
    void heard(const std::string& sender, const std::string& path, const std::string& event, std::int32_t detail1) {
        // For this event `path` carries the bus name that changed and not an object path.
        if (event == Bus::nameOwnerChanged) {
            forgetRootsOf(path);
            // An app gone, or the registry started again (which knows no listener of ours).
            if (path == registryName) {
                trees_.forgetAll();
                // The new registry has to be told again which events are wanted, or none would
                // come any more.
                bus_->registerAgain();
            } else {
                trees_.forgetApp(path);
            }
            return;
        }
        // The caches are brought up to date before any observer is told, so a callback that reads
        // the element does not get the old values.
        trees_.heard(sender, path, event);
        if (event == roleChanged) forgetKind(sender, path);
        // `detail1` is 1 for gaining and 0 for losing the state. The loss is not noted, since
        // `focusedIn` checks the remembered element before using it.
        if (event == "object:state-changed:focused" && detail1 != 0) {
            std::lock_guard lock(focusMutex_);
            focused_[sender] = {sender, path};
        }
        // The observers are held here past the end of the lock. If one of these is the last
        // pointer to an observer, it is destroyed when this list ends, and its destructor can then
        // take the mutex that is free again.
        std::vector<std::shared_ptr<AtspiObserver>> listening;
        {
            std::lock_guard lock(observersMutex_);
            for (const auto& o : observers_)
                if (auto held = o.lock()) listening.push_back(std::move(held));
        }
        // The rest serves observers alone, so without any the event costs no requests.
        if (listening.empty()) return;
        std::optional<pid_t32> owner;
        {
            std::lock_guard lock(pidsMutex_);
            if (auto it = pids_.find(sender); it != pids_.end()) owner = it->second;
        }
        auto link = bus_->link();
        if (!link) return;
        // Known from earlier reads as a rule. It is asked otherwise with a short wait, because the
        // bus thread has other events to handle.
        if (!owner) {
            Call call{.ref = nullptr, .link = link, .timeoutMs = 500};
            owner = pidOf(call, sender);
        }
        if (!owner) return;
        // Where an element's value is its name, as for a label, a changed name is a changed value.
        // The role is asked only for this event, as no other depends on it.
        bool valueFromName = false;
        if (event == "object:property-change:accessible-name") {
            Reply r = bus_->call(*link, accessible({sender, path}, "GetRole", "(u)"), 250);
            if (auto role = readUint(r.value.get())) valueFromName = roleRow(*role).value == ValueFrom::name;
        }
        const auto notification = notificationOf(event, detail1, valueFromName);
        // Many events are heard for the caches and mean nothing to an observer.
        if (!notification) return;
        // An event of the root is one of the application itself, so the element has to be the kind
        // that equals the one made from a pid.
        Element element = path == rootPath
                              ? Element(std::make_shared<AtspiElementRef>(AtspiElementRef::Kind::application, *owner,
                                                                          ObjectRef{sender, path}, link->number))
                              : objectElement({sender, path}, *owner);
        Element application(std::make_shared<AtspiElementRef>(AtspiElementRef::Kind::application, *owner,
                                                              ObjectRef{sender, rootPath}, link->number));
        for (const auto& o : listening) {
            // An observer hears its own process and no other, whatever it subscribed to.
            if (o->pid() != *owner) continue;
            o->tell(element, application, *notification);
            // There is one event for both, so the change of the main window is told along with
            // that of the focused one. `tell` passes on just what was subscribed.
            if (*notification == AXNotification::focusedWindowChanged)
                o->tell(element, application, AXNotification::mainWindowChanged);
        }
    }

    // What an app has shown it does not serve, and its roles' names as it
    // words them; by unique name, which is never reused.
    struct AppTraits {
        // Set once the app's cache was asked and gave nothing. It holds until the bus changes.
        bool servesNoCache = false;
        bool servesNoIds = false;
        std::unordered_map<std::uint32_t, std::string> roleNames;
    };
    AppTraits traitsOf(const std::string& app) {
        std::lock_guard lock(traitsMutex_);
        // Looked up without entering the app, so asking leaves the table as it is.
        auto found = traits_.find(app);
        return found == traits_.end() ? AppTraits{}
                                      : AppTraits{found->second.servesNoCache, found->second.servesNoIds, {}};
    }
    void noteNoCache(const std::string& app) {
        std::lock_guard lock(traitsMutex_);
        // Enters the app if it is new, with its other traits at their defaults.
        traits_[app].servesNoCache = true;
    }
    void noteNoIds(const std::string& app) {
        std::lock_guard lock(traitsMutex_);
        traits_[app].servesNoIds = true;
    }
    std::optional<std::string> roleNameOf(const std::string& app, std::uint32_t role) {
        std::lock_guard lock(traitsMutex_);
        auto found = traits_.find(app);
        if (found == traits_.end()) return std::nullopt;
        // Answers none both for an unknown app and for a role whose name was not told yet, and the
        // name is then asked for.
        auto name = found->second.roleNames.find(role);
        if (name == found->second.roleNames.end()) return std::nullopt;
        return name->second;
    }
    void noteRoleName(const std::string& app, std::uint32_t role, const std::string& name) {
        std::lock_guard lock(traitsMutex_);
        traits_[app].roleNames[role] = name;
    }

    // An accessible's role and interfaces, which stay as they are while it
    // lives (its path is never another's): asked once, forgotten when its
    // app tells its role changed.
    struct Kind {
        // The AT-SPI number, before any AX meaning is given to it.
        std::uint32_t role = 0;
        std::vector<std::string> interfaces;
    };
    // The bound shared by the kinds, the pop-up lists and the matched X windows. A full table is
    // emptied whole and fills again from later reads, so it costs requests and not correctness.
    static constexpr std::size_t kindsKept = 200000;
    std::optional<Kind> kindOf(const ObjectRef& o) {
        std::lock_guard lock(traitsMutex_);
        auto found = kinds_.find(o.bus + o.path);
        if (found == kinds_.end()) return std::nullopt;
        // A copy, so the caller can use it after the lock is gone and the table may change.
        return found->second;
    }
    void noteKind(const ObjectRef& o, std::uint32_t role, const std::vector<std::string>& interfaces) {
        std::lock_guard lock(traitsMutex_);
        if (kinds_.size() >= kindsKept) kinds_.clear();
        kinds_[o.bus + o.path] = Kind{role, interfaces};
    }
    void forgetKind(const std::string& bus, const std::string& path) {
        std::lock_guard lock(traitsMutex_);
        // Both go together, since the note on a pop-up's list rests on its role as well.
        kinds_.erase(bus + path);
        popUpMenus_.erase(bus + path);
    }
    // The pop-up buttons' lists of options met, noted as their button is
    // read (an app's tree is read from the top); forgotten with their kind.
    void notePopUpMenu(const ObjectRef& o) {
        std::lock_guard lock(traitsMutex_);
        if (popUpMenus_.size() >= kindsKept) popUpMenus_.clear();
        // Bus name and path, as in `kinds_`, so `forgetKind` finds both by one key.
        popUpMenus_.insert(o.bus + o.path);
    }
    [[nodiscard]] bool isPopUpMenu(const ObjectRef& o) {
        std::lock_guard lock(traitsMutex_);
        return popUpMenus_.count(o.bus + o.path) != 0;
    }

    // A name that lost its owner: the app roots it held are found again; the
    // registry's, all of them.
    void forgetRootsOf(const std::string& name) {
        std::lock_guard lock(pidsMutex_);
        // Counted for any name, before the table is cleaned. A search under way compares the count
        // and does not store a root that may have gone.
        ++namesGone_;
        if (name == registryName) {
            roots_.clear();
            return;
        }
        // Goes through all entries, because they are held by pid and not by bus name.
        std::erase_if(roots_, [&](const auto& entry) { return entry.second.root.bus == name; });
    }

    // Unique names, pids, windows and focus of an earlier bus's apps, forgotten.
    void forgetTheBus() {
        {
            // The groups are cleared one after another, each under its own mutex and with no two
            // held at once, so there is no order of locks to keep. Another call may see some
            // cleared and others not yet.
            std::lock_guard lock(traitsMutex_);
            traits_.clear();
            kinds_.clear();
            popUpMenus_.clear();
        }
        trees_.forgetAll();
        {
            std::lock_guard lock(pidsMutex_);
            pids_.clear();
            roots_.clear();
            // Counted here too, so that a search begun on the old bus does not put its root into
            // the emptied table.
            ++namesGone_;
        }
        {
            std::lock_guard lock(focusMutex_);
            focused_.clear();
        }
        std::lock_guard lock(xMutex_);
        // Held by bus names that mean nothing on the new bus. The X connection itself is kept.
        xWindows_.clear();
    }

    // Declared before `bus_`, which is opened from it in the constructor.
    AtspiChoices choices_;
    // Shared, and told by the destructor to forget the handler before it is let go.
    std::shared_ptr<Bus> bus_;
    std::atomic<std::uint64_t> link_{0};  // the connection the last call went over
    // By bus name and path together. Guarded by `traitsMutex_`, as are the pop-up lists and the
    // traits.
    std::unordered_map<std::string, Kind> kinds_;
    std::set<std::string> popUpMenus_;
    // Used from callers' threads and from the bus thread with no lock of this class around it.
    TreeCache trees_;
    std::mutex traitsMutex_;
    std::unordered_map<std::string, AppTraits> traits_;
    // Atomic, since it is set through the system-wide element while other threads begin their
    // calls.
    std::atomic<float> globalTimeout_{defaultTimeout};
    // Guards the pids, the roots and the count of lost names, which have to be compared and stored
    // in one step.
    std::mutex pidsMutex_;
    std::unordered_map<std::string, pid_t32> pids_;  // unique names are never reused on one bus
    // The app root found for each process, on the connection it was found on.
    struct FoundRoot {
        ObjectRef root;
        // The number of the connection the root was found on. 0 matches no current one.
        std::uint64_t link = 0;
    };
    std::unordered_map<pid_t32, FoundRoot> roots_;
    std::uint64_t namesGone_ = 0;  // the names that lost their owner, counted
    std::mutex focusMutex_;
    // The last focused element by the app's bus name, from events and from searches. It is checked
    // before each use.
    std::unordered_map<std::string, ObjectRef> focused_;
    std::mutex observersMutex_;
    std::vector<std::weak_ptr<AtspiObserver>> observers_;
    // How many observers live. It is read without `observersMutex_`.
    std::atomic<int> liveObservers_{0};
    // Guards the X connection, the matched windows and the opening of `front_`. It is held during
    // requests to the X server, unlike the others during those on the bus.
    std::mutex xMutex_;
    std::unique_ptr<XConnection> x_;
    std::unordered_map<std::string, std::uint32_t> xWindows_;  // a window accessible's X window
    // Handed out as a shared pointer, so it is used after the lock is let go.
    std::shared_ptr<FrontWindow> front_;
};

AtspiObserver::~AtspiObserver() {
    // If the facility ended first there is no list left to be removed from.
    if (auto f = facility_.lock()) f->forget(this);
}

AXError AtspiObserver::addNotification(const Element& element, std::string_view notification) {
    // The strong pointer keeps the facility for the length of this call.
    auto f = facility_.lock();
    if (!f) return AXErrors::invalidUIElementObserver;
    if (!element.refAs<AtspiElementRef>()) return AXErrors::illegalArgument;
    if (!f->isProcessTrusted()) return AXErrors::apiDisabled;
    // An observer belongs to one process, so an element of another, or one whose process cannot be
    // told, is refused. The system-wide element has no process and is refused by this too.
    if (f->pidOfElement(element) != pid_) return AXErrors::invalidUIElement;
    {
        // Held only for the look-up, because the next step goes to the bus, and events arriving
        // meanwhile need the mutex in `tell`.
        std::lock_guard lock(mutex_);
        if (subscriptions_.count({element.hash(), std::string(notification)}))
            return AXErrors::notificationAlreadyRegistered;
    }
    // Before the entry is made, so that a notification without an event behind it leaves no
    // subscription that could not be met.
    if (!f->listen(notification)) return AXErrors::notificationUnsupported;
    std::lock_guard lock(mutex_);
    // Another thread may have added the same pair since the check. The set then stays as it is and
    // both calls succeed.
    subscriptions_.insert({element.hash(), std::string(notification)});
    return AXErrors::success;
}

AXError AtspiObserver::removeNotification(const Element& element, std::string_view notification) {
    std::lock_guard lock(mutex_);
    // The event classes stay registered on the bus, as the caches or other observers may need
    // them. The events are just no longer passed on for this pair.
    return subscriptions_.erase({element.hash(), std::string(notification)}) ? AXErrors::success
                                                                             : AXErrors::notificationNotRegistered;
}

}  // namespace

std::shared_ptr<Accessibility> makeAtspiAccessibility(AtspiChoices choices) {
    // Copied before `choices` is moved into the facility, since the title-bar part below needs the
    // display too.
    std::optional<std::string> display = choices.display;
    auto facility = std::make_shared<Facility>(std::move(choices));
    // After the shared pointer exists, as `start` takes a weak pointer to the facility for its
    // handler.
    facility->start();
    // The window manager draws the title bars, outside every app's tree.
    return withTitleBarButtons(std::move(facility), std::move(display));
}

std::optional<AtspiObject> atspiObjectOf(const Element& element) {
    auto* ref = element.refAs<AtspiElementRef>();
    if (!ref || ref->kind == AtspiElementRef::Kind::systemWide) return std::nullopt;
    // No search is made here: an application answers its root once some call has found it, and
    // none before that. An object answers from the start.
    ObjectRef o = ref->object();
    if (o.bus.empty()) return std::nullopt;
    return AtspiObject{o.bus, o.path};
}

}  // namespace ToviPlatform::Linux
