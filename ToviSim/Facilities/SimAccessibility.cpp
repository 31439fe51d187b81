// The accessibility facility over the world: attributes are computed from
// the nodes, windows and apps; requests to a hung or slow app wait on the
// clock and fail with -25204 past the messaging time-out. A slow app still
// carries out the sets and performs it answered late; a hung one never does.
#include <algorithm>
#include <map>

#include "ToviPlatform/Desktop/AXNames.h"
#include "ToviSim/Facilities/internal/Facilities.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviSim {
namespace {

using Names = std::vector<std::string>;

bool in(const std::string& role, std::initializer_list<std::string_view> roles) {
    return std::find(roles.begin(), roles.end(), role) != roles.end();
}

// Tells whether the scene gives this node its own reaction to a trigger. perform() asks this
// before cancel and showMenu, so that a declared behaviour replaces the built-in one.
bool hasBehaviour(const Node& n, std::string_view trigger) {
    return std::any_of(n.spec.behaviours.begin(), n.spec.behaviours.end(),
                       [&](const Behaviour& b) { return b.on == trigger; });
}

// Either the role or the subrole can mark a secure field, and both must be tested: read() and
// readText() rely on this answer to hold back the text.
bool isSecure(const Node& n) {
    return n.spec.role == AXSubroles::secureTextField || n.spec.subrole == AXSubroles::secureTextField;
}

// The system's role descriptions for the common roles.
std::string roleDescription(const Node& n) {
    // Built once, on the first call. The map holds views and not copies, so the role constants
    // used as keys must live as long as the program.
    static const std::map<std::string_view, std::string_view, std::less<>> words = {
        {AXRoles::application, "application"},
        {AXRoles::window, "standard window"},
        {AXRoles::sheet, "sheet"},
        {AXRoles::button, "button"},
        {AXRoles::checkBox, "check box"},
        {AXRoles::radioButton, "radio button"},
        {AXRoles::textField, "text field"},
        {AXRoles::textArea, "text entry area"},
        {AXRoles::staticText, "text"},
        {AXRoles::link, "link"},
        {AXRoles::group, "group"},
        {AXRoles::scrollArea, "scroll area"},
        {AXRoles::webArea, "HTML content"},
        {AXRoles::slider, "slider"},
        {AXRoles::outline, "outline"},
        {AXRoles::row, "row"},
        {AXRoles::cell, "cell"},
        {AXRoles::list, "list"},
        {AXRoles::popUpButton, "pop up button"},
        {AXRoles::menuBar, "menu bar"},
        {AXRoles::menuBarItem, "menu bar item"},
        {AXRoles::menu, "menu"},
        {AXRoles::menuItem, "menu item"},
        {AXRoles::dockItem, "application dock item"},
        {AXRoles::image, "image"},
        {AXRoles::table, "table"},
        {AXRoles::toolbar, "toolbar"},
        {AXRoles::comboBox, "combo box"},
        {AXRoles::tabGroup, "tab group"},
        {AXRoles::searchField, "search text field"},
    };
    // Subroles are tested before the role because they say more: a text field with the search
    // subrole reads "search text field", not "text field". A role missing from the table reads
    // "unknown".
    if (n.spec.subrole == AXSubroles::secureTextField) return "secure text field";
    if (n.spec.subrole == AXSubroles::searchField) return "search text field";
    if (n.spec.subrole == AXSubroles::dialog) return "dialog";
    auto it = words.find(n.spec.role);
    return std::string(it == words.end() ? "unknown" : it->second);
}

// A client's handle on a subscription record that it shares with the world's observers map. Its
// methods change the record inside a World::Tx, so that they never overlap with other work on the
// world. The handle's lifetime is the registration's: destroying it takes the record out of the
// map.
class SimObserver : public AXObserver {
public:
    SimObserver(std::shared_ptr<World> world, std::shared_ptr<ObserverRecord> record)
        : world_(std::move(world)), record_(std::move(record)) {}
    ~SimObserver() override {
        World::Tx tx(*world_);
        // Erasing drops only the map's share of the record. The flag tells anyone who still holds
        // another share that the observer behind it is gone.
        record_->alive = false;
        world_->observers.erase(record_->id);
    }

    AXError addNotification(const Element& element, std::string_view notification) override {
        return change(element, notification, true);
    }
    AXError removeNotification(const Element& element, std::string_view notification) override {
        return change(element, notification, false);
    }
    void addToRunLoop(RunLoop runLoop) override {
        World::Tx tx(*world_);
        record_->runLoop = std::move(runLoop);
    }
    void removeFromRunLoop() override {
        World::Tx tx(*world_);
        // Only the run loop is dropped. The subscriptions stay in the record, so adding a run loop
        // again needs no new registration.
        record_->runLoop = nullptr;
    }

private:
    // Adding and removing share these checks, so both report the same error for the same bad
    // element or name. The set of subscriptions is touched only after all of them have passed.
    AXError change(const Element& element, std::string_view notification, bool add) {
        auto ref = element.refAs<SimElementRef>();
        if (!ref) return AXErrors::illegalArgument;
        World::Tx tx(*world_);
        if (!world_->trusted()) return AXErrors::apiDisabled;
        Node* n = world_->node(ref->node);
        App* a = n ? world_->app(n->pid) : nullptr;
        // An observer is bound to the app it was created for. A live element of another app is
        // refused just like one that no longer exists.
        if (!n || !a || a->terminated || n->pid != record_->pid) return AXErrors::invalidUIElement;
        // The name needs the AX prefix and at least one character after it, so "AX" alone is
        // unsupported. Whether such a notification is ever sent is not looked at.
        if (notification.size() < 3 || notification.substr(0, 2) != "AX") return AXErrors::notificationUnsupported;
        std::pair<NodeId, std::string> key{ref->node, std::string(notification)};
        if (add) {
            // insert() reports false in its second part when the pair is already there, so
            // registering twice is an error and leaves one subscription. The removal below works
            // the same way: erase() gives 0 for a pair that was never added.
            if (!record_->subscriptions.insert(key).second) return AXErrors::notificationAlreadyRegistered;
        } else if (!record_->subscriptions.erase(key)) {
            return AXErrors::notificationNotRegistered;
        }
        return AXErrors::success;
    }

    std::shared_ptr<World> world_;
    std::shared_ptr<ObserverRecord> record_;
};

// Most requests follow one path: reach() waits for the target app without holding the lock, a
// World::Tx then takes it, check() decides whether the element can still be served, and the work
// is done on the node. Sets and performs go through act(), which may also queue the work for
// later. That queue holds a weak pointer from weak_from_this(), so the object must be owned by a
// shared_ptr, as makeAccessibility() arranges; otherwise the pointer is empty and late acts are
// silently dropped.
class SimAccessibility : public Accessibility, public std::enable_shared_from_this<SimAccessibility> {
public:
    explicit SimAccessibility(std::shared_ptr<World> world) : world_(std::move(world)) {}

    bool isProcessTrusted() override {
        World::Tx tx(*world_, World::Tx::Intent::read);
        return world_->trusted();
    }
    bool isProcessTrustedWithOptions(bool prompt) override {
        World::Tx tx(*world_);
        // The prompt is logged only while the permission is missing. Without a prompt, or with the
        // permission already given, the call falls through to the plain question of trust.
        if (prompt && !world_->permissions.accessibility) {
            world_->notificationLog.emplace_back(0, "trust prompt");
            // The permission changes at once, yet this call still answers false. A caller sees the
            // grant only by asking again.
            if (world_->permissions.grantOnPrompt) world_->permissions.accessibility = true;
            return false;  // the answer comes later, in System Settings
        }
        return world_->trusted();
    }

    Element applicationElement(pid_t32 pid) override {
        World::Tx tx(*world_);
        App* a = world_->app(pid);
        // A pid with no app still gives an element; calls on it fail.
        return Element(std::make_shared<SimElementRef>(world_, a ? a->node : 0, pid, false));
    }
    // Node and pid are both 0 here, so code must test systemWide before it looks up either of
    // them.
    Element systemWideElement() override { return Element(std::make_shared<SimElementRef>(world_, 0, 0, true)); }

    AXError setMessagingTimeout(const Element& element, float seconds) override {
        auto ref = element.refAs<SimElementRef>();
        if (!ref || seconds < 0) return AXErrors::illegalArgument;
        if (ref->systemWide) {
            World::Tx tx(*world_);
            // On the system-wide element the number also becomes the world's default. Passing 2
            // makes that default 2 seconds, and passing 0 brings back 6 seconds.
            world_->globalTimeout = seconds > 0 ? seconds : 6.0f;
        }
        // Stored in the reference itself, also for the system-wide element, and loaded again by
        // each later request through it. A 0 is kept as it is and counts as no time-out of its own
        // where several elements are compared.
        ref->timeout = seconds;
        return AXErrors::success;
    }

    AXResult<AttributeValue> copyAttributeValue(const Element& element, std::string_view attribute) override {
        auto ref = element.refAs<SimElementRef>();
        if (!ref) return AXResult<AttributeValue>::failed(AXErrors::illegalArgument);
        // The wait comes before the transaction, so a hung app does not lock the world for
        // everybody else. The app may quit or the window close during the wait, which is why
        // check() runs only afterwards, under the lock. The attribute's name is passed on because
        // it decides which app a system-wide request waits for.
        if (AXError e = reach(*ref, attribute); e) return AXResult<AttributeValue>::failed(e);
        World::Tx tx(*world_);
        if (AXError e = check(*ref); e) return AXResult<AttributeValue>::failed(e);
        // read() takes the supported names as an argument so that a caller with many attributes
        // builds the list once. The system-wide element gets an empty list because read() answers
        // for it before it looks at the names.
        return read(*ref, std::string(attribute), ref->systemWide ? Names{} : attributeNames(*ref));
    }

    AXResult<AttributeValue::Array> copyMultipleAttributeValues(const Element& element, const Names& attributes,
                                                                bool stopOnError) override {
        using R = AXResult<AttributeValue::Array>;
        auto ref = element.refAs<SimElementRef>();
        if (!ref) return R::failed(AXErrors::illegalArgument);
        if (AXError e = reach(*ref, {}); e) return R::failed(e);
        World::Tx tx(*world_);
        return readMany(*ref, attributes, stopOnError);
    }

    // Each app is waited for once, with the shortest time-out of its
    // elements, as one answer for all of them; then all are read together.
    std::vector<AXResult<AttributeValue::Array>> copyMultipleAttributeValuesOfElements(
        const std::vector<Element>& elements, const Names& attributes) override {
        using R = AXResult<AttributeValue::Array>;
        // Results stay in the order of the elements, one for each. The initial value is already
        // the right answer for an element of a foreign kind, so the loops below simply pass over
        // it.
        std::vector<R> out(elements.size(), R::failed(AXErrors::illegalArgument));
        std::map<pid_t32, float> shortest;
        for (const auto& element : elements)
            if (auto ref = element.refAs<SimElementRef>()) {
                const pid_t32 target = targetOf(*ref, {});
                const float timeout = ref->timeout.load();
                auto [at, fresh] = shortest.emplace(target, timeout);
                // A time-out of 0 or less means that the element has none of its own, and it gives
                // way to a positive one. Time-outs of 0, 3 and 1 for the same app become 0, then
                // 3, then 1.
                if (!fresh && timeout > 0 && (at->second <= 0 || timeout < at->second)) at->second = timeout;
            }
        std::map<pid_t32, AXError> reached;
        // The apps are waited for one after another, in the order of their pids and before the
        // lock is taken. Each outcome is kept by pid, so an app that does not answer fails its own
        // elements and leaves the others readable.
        for (const auto& [target, timeout] : shortest) reached[target] = world_->awaitAnswer(target, timeout).error;
        World::Tx tx(*world_);
        for (std::size_t i = 0; i < elements.size(); ++i) {
            auto ref = elements[i].refAs<SimElementRef>();
            if (!ref) continue;
            // With an empty name targetOf() depends on the element alone. It gives the same key as
            // in the first loop, and it does not take the mutex while the transaction is open.
            if (AXError e = reached[targetOf(*ref, {})]; e)
                out[i] = R::failed(e);
            else
                out[i] = readMany(*ref, attributes, false);
        }
        return out;
    }

    // Under the world's lock: the attributes of one element that has answered.
    AXResult<AttributeValue::Array> readMany(const SimElementRef& element, const Names& attributes, bool stopOnError) {
        using R = AXResult<AttributeValue::Array>;
        const SimElementRef* ref = &element;
        // An app that answered can still hold elements that are gone. Of two elements in one app,
        // the one in a closed window fails here while the other is read.
        if (AXError e = check(*ref); e) return R::failed(e);
        AttributeValue::Array out;
        out.reserve(attributes.size());
        const Names names = ref->systemWide ? Names{} : attributeNames(*ref);
        for (const auto& name : attributes) {
            auto r = read(*ref, name, names);
            // The output keeps one slot for each requested name, so callers can match values by
            // position. A missing value becomes a null and another error becomes an error value: a
            // title followed by an unsupported name gives two entries, the text and the error.
            if (r.ok()) {
                out.push_back(r.value ? *r.value : AttributeValue(AXNull{}));
            } else if (r.error == AXErrors::noValue) {
                out.push_back(AttributeValue(AXNull{}));
            } else {
                // Stopping discards the values collected so far and returns the error alone. A
                // plain missing value does not count as an error for this purpose; it was handled
                // above.
                if (stopOnError) return R::failed(r.error);
                out.push_back(AttributeValue(AXErrorValue{r.error}));
            }
        }
        return R::success(std::move(out));
    }

    AXResult<Names> copyAttributeNames(const Element& element) override {
        auto ref = element.refAs<SimElementRef>();
        if (!ref) return AXResult<Names>::failed(AXErrors::illegalArgument);
        if (AXError e = reach(*ref, {}); e) return AXResult<Names>::failed(e);
        World::Tx tx(*world_);
        if (AXError e = check(*ref); e) return AXResult<Names>::failed(e);
        return AXResult<Names>::success(attributeNames(*ref));
    }

    AXResult<Names> copyActionNames(const Element& element) override {
        auto ref = element.refAs<SimElementRef>();
        if (!ref) return AXResult<Names>::failed(AXErrors::illegalArgument);
        if (AXError e = reach(*ref, {}); e) return AXResult<Names>::failed(e);
        World::Tx tx(*world_);
        if (AXError e = check(*ref); e) return AXResult<Names>::failed(e);
        // This has to come before the node is looked up. check() passes the system-wide element
        // without finding a node, so the dereference below holds only for other elements.
        if (ref->systemWide) return AXResult<Names>::success({});
        return AXResult<Names>::success(actionNames(*world_->node(ref->node)));
    }

    AXResult<bool> isAttributeSettable(const Element& element, std::string_view attribute) override {
        auto ref = element.refAs<SimElementRef>();
        if (!ref) return AXResult<bool>::failed(AXErrors::illegalArgument);
        if (AXError e = reach(*ref, {}); e) return AXResult<bool>::failed(e);
        World::Tx tx(*world_);
        if (AXError e = check(*ref); e) return AXResult<bool>::failed(e);
        if (ref->systemWide) return AXResult<bool>::success(false);
        auto names = attributeNames(*ref);
        // Two kinds of no are kept apart: a name the element does not have is an error, while a
        // name it has but cannot change is a success holding false.
        if (std::find(names.begin(), names.end(), attribute) == names.end())
            return AXResult<bool>::failed(AXErrors::attributeUnsupported);
        return AXResult<bool>::success(settable(*world_->node(ref->node), std::string(attribute)));
    }

    AXError setAttributeValue(const Element& element, std::string_view attribute,
                              const AttributeValue& value) override {
        // The name and the value are captured as copies because the work may run long after this
        // call has returned, when the caller's string view may no longer be valid.
        return act(element, [name = std::string(attribute), value](SimAccessibility& self, World::Tx& tx,
                                                                   const SimElementRef& ref) {
            return self.set(tx, ref, name, value);
        });
    }

    AXError performAction(const Element& element, std::string_view action) override {
        return act(element,
                   [action = std::string(action)](SimAccessibility& self, World::Tx& tx, const SimElementRef& ref) {
                       return self.perform(tx, ref, action);
                   });
    }

    AXResult<Element> copyElementAtPosition(const Element& application, float x, float y) override {
        auto ref = application.refAs<SimElementRef>();
        if (!ref) return AXResult<Element>::failed(AXErrors::illegalArgument);
        if (AXError e = reach(*ref, {}); e) return AXResult<Element>::failed(e);
        World::Tx tx(*world_);
        if (AXError e = check(*ref); e) return AXResult<Element>::failed(e);
        // Left empty, the search covers all apps, as the system-wide element asks. Any other
        // element narrows it to its own app, so a window of another app lying in front does not
        // become the result.
        std::optional<pid_t32> only;
        if (!ref->systemWide) only = ref->pid;
        NodeId hit = world_->hitTest(Point{x, y}, only);
        // Nothing at that point is an ordinary outcome, reported as a missing value and not as a
        // bad request.
        if (!hit) return AXResult<Element>::failed(AXErrors::noValue);
        return AXResult<Element>::success(world_->elementFor(hit));
    }

    AXResult<pid_t32> pid(const Element& element) override {
        auto ref = element.refAs<SimElementRef>();
        if (!ref) return AXResult<pid_t32>::failed(AXErrors::illegalArgument);
        World::Tx tx(*world_);
        if (ref->systemWide) return AXResult<pid_t32>::success(0);
        Node* n = world_->node(ref->node);
        // The pid comes from the reference, so this call neither waits for the app nor asks for
        // trust. It fails only when both the node and the app are gone; an element removed from a
        // living app still tells its pid.
        if (!n && !world_->app(ref->pid)) return AXResult<pid_t32>::failed(AXErrors::invalidUIElement);
        return AXResult<pid_t32>::success(ref->pid);
    }

    bool hasGetWindow() override { return true; }

    AXResult<std::uint32_t> getWindow(const Element& window) override {
        auto ref = window.refAs<SimElementRef>();
        if (!ref) return AXResult<std::uint32_t>::failed(AXErrors::illegalArgument);
        World::Tx tx(*world_);
        if (AXError e = check(*ref); e) return AXResult<std::uint32_t>::failed(e);
        Node* n = world_->node(ref->node);
        // Only a node that is itself a window carries a number. A button inside a window gets an
        // error here, not the number of the window around it.
        if (!n || !n->window) return AXResult<std::uint32_t>::failed(AXErrors::illegalArgument);
        return AXResult<std::uint32_t>::success(n->window);
    }

    AXResult<std::shared_ptr<AXObserver>> createObserver(pid_t32 pid, AXObserver::Callback callback) override {
        using R = AXResult<std::shared_ptr<AXObserver>>;
        // The pid is checked for its range alone, so an observer can be created for a process with
        // no app. Its registrations then fail in change(), which looks for the app.
        if (!callback || pid <= 0) return R::failed(AXErrors::illegalArgument);
        World::Tx tx(*world_);
        auto record = std::make_shared<ObserverRecord>();
        record->id = world_->newId();
        record->pid = pid;
        record->callback = std::move(callback);
        // The world keeps a share of the record, and with it the callback, under the new id. The
        // handle returned below removes that entry when it is destroyed.
        world_->observers[record->id] = record;
        return R::success(std::make_shared<SimObserver>(world_, record));
    }

private:
    // The app a request goes to: the system answers for the focused app; only
    // the focused element asks the app itself (0: no app is asked).
    pid_t32 targetOf(const SimElementRef& ref, std::string_view attribute) {
        // An ordinary element carries its pid, so this path needs no lock. The two system-wide
        // cases below are the reason the attribute's name is passed in.
        if (!ref.systemWide) return ref.pid;
        if (attribute != AXAttr::focusedUIElement) return 0;
        // The mutex is held just for this lookup and is free again when awaitAnswer() starts to
        // wait. Callers that ask for the focused element therefore call this before they open
        // their transaction.
        std::lock_guard lock(world_->mutex);
        return world_->keyHolder();
    }

    // Waits, outside the lock, for the app the request goes to.
    AXError reach(const SimElementRef& ref, std::string_view attribute) {
        return world_->awaitAnswer(targetOf(ref, attribute), ref.timeout.load()).error;
    }

    using Act = std::function<AXError(SimAccessibility&, World::Tx&, const SimElementRef&)>;

    // Sets and performs reach the app first. Past the time-out a slow app
    // answers -25204 and still carries the act out when it gets to it.
    AXError act(const Element& element, Act work) {
        auto ref = element.refAs<SimElementRef>();
        if (!ref) return AXErrors::illegalArgument;
        const World::Answer answer = world_->awaitAnswer(targetOf(*ref, {}), ref->timeout.load());
        World::Tx tx(*world_);
        // A late answer means that the app will get to the request after the caller has given up.
        // The work is queued before the error is returned below; with the order reversed, the act
        // of a slow app would be lost.
        if (answer.lateBy) {
            world_->schedule(*answer.lateBy, [self = weak_from_this(), element, work](World::Tx& later) {
                // The weak pointer keeps a queued act from holding the facility alive, and the act
                // is dropped if the facility is gone. The element was captured by value and its
                // kind tested above, so the reference is there. The result is discarded because
                // the caller already has its answer.
                if (auto live = self.lock()) (void)work(*live, later, *element.refAs<SimElementRef>());
            });
        }
        // For a slow app the caller gets the failure although the act is still to come. Repeating
        // the request after this error can therefore carry it out twice.
        if (answer.error) return answer.error;
        return work(*this, tx, *ref);
    }

    AXError set(World::Tx& tx, const SimElementRef& ref, const std::string& name, const AttributeValue& value) {
        // Checked here and not in act(), because this also runs as a queued act: by then the app
        // may have quit or the window closed.
        if (AXError e = check(ref); e) return e;
        if (ref.systemWide) return AXErrors::illegalArgument;
        Node& n = *world_->node(ref.node);
        auto names = attributeNames(ref);
        if (std::find(names.begin(), names.end(), name) == names.end()) return AXErrors::attributeUnsupported;
        // The element has the attribute but it is read-only. The error differs from the one above,
        // so a caller can tell this from a name the element lacks.
        if (!settable(n, name)) return AXErrors::illegalArgument;
        return write(tx, n, name, value);
    }

    AXError perform(World::Tx& tx, const SimElementRef& ref, const std::string& action) {
        if (AXError e = check(ref); e) return e;
        if (ref.systemWide) return AXErrors::actionUnsupported;
        Node& n = *world_->node(ref.node);
        auto actions = actionNames(n);
        if (std::find(actions.begin(), actions.end(), action) == actions.end()) return AXErrors::actionUnsupported;
        // A disabled element still lists its actions, but each of them fails here, raising a
        // window included.
        if (!n.spec.enabled) return AXErrors::cannotComplete;
        if (action == AXAction::raise) {
            if (Win* w = world_->windowByNumber(n.window)) {
                // A minimized window is not brought back by raising it. Its minimized attribute
                // has to be set to false first.
                if (w->minimized) return AXErrors::cannotComplete;
                world_->raiseWindow(tx, *w);
            }
            return AXErrors::success;
        }
        // Pick means a press only inside menus. On another element that declares it, the action
        // goes to the last branch and fires under its own name.
        const bool inMenus = in(n.spec.role, {AXRoles::menu, AXRoles::menuItem, AXRoles::menuBarItem});
        if (action == AXAction::press || (action == AXAction::pick && inMenus)) {
            world_->press(tx, n.id);
        } else if (action == AXAction::increment || action == AXAction::decrement) {
            const bool up = action == AXAction::increment;
            if (n.spec.behaviours.empty() ||
                std::none_of(n.spec.behaviours.begin(), n.spec.behaviours.end(),
                             [&](const Behaviour& b) { return b.on == (up ? "increment" : "decrement"); })) {
                // Without a behaviour of its own the control moves by a tenth of its range.
                // Missing limits count as 0 and 100, which gives steps of 10; a slider from 0 to 5
                // moves by 0.5, and a decrement makes the step negative.
                double range = n.spec.maxValue.value_or(100) - n.spec.minValue.value_or(0);
                world_->applyEffect(tx, Effect::step({}, (up ? 1 : -1) * range / 10), n.id, n.pid);
            } else {
                world_->fire(tx, n.id, up ? "increment" : "decrement");
            }
        } else if (action == AXAction::open) {
            // Open is carried out as a double click, which matches actionNames(): a doubleClick
            // behaviour is what makes it offer this action.
            world_->fire(tx, n.id, "doubleClick");
        } else if (action == AXAction::cancel && inMenus && !hasBehaviour(n, "cancel")) {
            // The built-in closing applies only when the scene declares no cancel behaviour. With
            // one declared, the condition fails and the general cancel branch further down fires
            // it, so this narrower test has to stay first.
            world_->cancelMenu(tx, n);
        } else if (action == AXAction::showMenu && n.spec.role == AXRoles::popUpButton &&
                   !hasBehaviour(n, "showMenu")) {
            world_->pressControl(tx, n.id);  // its menu of options, as a press opens it
        } else if (action == AXAction::showMenu) {
            const auto f = world_->frameOf(n);
            // The menu opens at the middle of the element. An element without a frame has no
            // middle, and the cursor's place is used in its stead.
            world_->showContextMenu(tx, n.id, f ? f->center() : world_->cursor);
        } else if (action == AXAction::confirm) {
            world_->fire(tx, n.id, "confirm");
        } else if (action == AXAction::cancel) {
            world_->fire(tx, n.id, "cancel");
        } else if (action == AXAction::scrollToVisible) {
            world_->scrollToVisible(tx, n);
        } else {
            // What is left goes out under its full action name, unlike the built-in ones above,
            // which fire short triggers such as "confirm".
            world_->fire(tx, n.id, std::string(action));
        }
        return AXErrors::success;
    }

    // Lock held: whether the request can be served at all.
    AXError check(const SimElementRef& ref) {
        // Trust comes first, so without the permission even the system-wide element fails, and a
        // caller learns nothing about which apps or nodes exist. After a success on any other
        // element its node is known to exist, and the callers dereference it on that ground. That
        // holds only while the lock stays held.
        if (!world_->trusted()) return AXErrors::apiDisabled;
        if (ref.systemWide) return AXErrors::success;
        App* a = world_->app(ref.pid);
        if (!a || a->terminated) return AXErrors::invalidUIElement;
        // An app can be set to refuse accessibility by itself. It gives the same error as missing
        // trust, but for this one app.
        if (a->faults.axDisabled) return AXErrors::apiDisabled;
        Node* n = world_->node(ref.node);
        if (!n) return AXErrors::invalidUIElement;
        // An element of a closed window is gone.
        if (Win* w = world_->windowOfNode(n->id); w && !w->open) return AXErrors::invalidUIElement;
        return AXErrors::success;
    }

    // This list decides what an element supports: read(), set() and isAttributeSettable() refuse a
    // name that is not in it. A new attribute therefore needs an entry here and a branch in
    // read(), and if it can be changed also one in settable() and in write(). Except for the
    // system-wide element the node must exist, so check() comes first.
    Names attributeNames(const SimElementRef& ref) {
        if (ref.systemWide)
            return {std::string(AXAttr::role), std::string(AXAttr::focusedApplication),
                    std::string(AXAttr::focusedUIElement)};
        const Node& n = *world_->node(ref.node);
        Names names;
        auto add = [&](std::string_view a) { names.emplace_back(a); };
        const std::string& role = n.spec.role;
        // An app has a short list of its own. Asking it for a position or a parent gives
        // unsupported, where a listed name with nothing behind it gives a missing value.
        if (n.isApp) {
            for (auto a : {AXAttr::role, AXAttr::roleDescription, AXAttr::title, AXAttr::children, AXAttr::windows,
                           AXAttr::mainWindow, AXAttr::focusedWindow, AXAttr::focusedUIElement, AXAttr::frontmost,
                           AXAttr::hidden, AXAttr::menuBar, AXAttr::extrasMenuBar})
                add(a);
        } else {
            for (auto a :
                 {AXAttr::role, AXAttr::subrole, AXAttr::roleDescription, AXAttr::title, AXAttr::description,
                  AXAttr::help, AXAttr::parent, AXAttr::children, AXAttr::position, AXAttr::size, AXAttr::frame,
                  AXAttr::enabled, AXAttr::focused, AXAttr::window, AXAttr::topLevelUIElement, AXAttr::identifier})
                add(a);
            // Being listed promises no value. The document, the default button and the cancel
            // button are named for each window, but they read as missing unless the scene's own
            // attributes supply them.
            if (n.window)
                for (auto a : {AXAttr::main, AXAttr::minimized, AXAttr::modal, AXAttr::document, AXAttr::closeButton,
                               AXAttr::zoomButton, AXAttr::minimizeButton, AXAttr::fullScreenButton, AXAttr::fullScreen,
                               AXAttr::defaultButton, AXAttr::cancelButton})
                    add(a);
            // Text inputs get the value together with the attributes for ranges and selection.
            // Elsewhere the value comes with certain roles, or with any node that was given one,
            // so a group holding a value shows it too.
            if (isTextInput(role))
                for (auto a :
                     {AXAttr::value, AXAttr::placeholderValue, AXAttr::selectedText, AXAttr::selectedTextRange,
                      AXAttr::numberOfCharacters, AXAttr::visibleCharacterRange, AXAttr::insertionPointLineNumber})
                    add(a);
            else if (in(role, {AXRoles::checkBox, AXRoles::radioButton, AXRoles::slider, AXRoles::staticText,
                               AXRoles::popUpButton, AXRoles::scrollBar, AXRoles::progressIndicator,
                               AXRoles::incrementor, AXRoles::levelIndicator, AXRoles::valueIndicator,
                               AXRoles::switchButton, AXRoles::menuButton, AXRoles::tab}) ||
                     n.spec.value)
                add(AXAttr::value);
            // A slider lists both limits even when the scene sets neither, and they then read as
            // missing. On other roles a minimum is what brings in the pair.
            if (role == AXRoles::slider || n.spec.minValue) {
                add(AXAttr::minValue);
                add(AXAttr::maxValue);
            }
            // Options in a combo box's list can have any role, so they are recognised by where
            // they sit and not by what they are.
            if (in(role, {AXRoles::row, AXRoles::cell, AXRoles::tab, AXRoles::radioButton, AXRoles::menuBarItem,
                          AXRoles::menuItem, AXRoles::dockItem}) ||
                inComboList(n))
                add(AXAttr::selected);
            if (role == AXRoles::comboBox) add(AXAttr::expanded);
            if (role == AXRoles::row) {
                add(AXAttr::disclosing);
                add(AXAttr::disclosureLevel);
            }
            if (in(role, {AXRoles::outline, AXRoles::table, AXRoles::list, AXRoles::grid, AXRoles::browser}))
                for (auto a : {AXAttr::rows, AXAttr::selectedRows, AXAttr::visibleRows, AXAttr::selectedChildren,
                               AXAttr::visibleChildren})
                    add(a);
            if (in(role, {AXRoles::webArea, AXRoles::link}) || n.spec.url) add(AXAttr::url);
            if (role == AXRoles::menuItem)
                for (auto a : {AXAttr::menuItemCmdChar, AXAttr::menuItemCmdModifiers, AXAttr::menuItemCmdVirtualKey,
                               AXAttr::menuItemMarkChar})
                    add(a);
            if (role == AXRoles::scrollArea)
                for (auto a : {AXAttr::contents, AXAttr::verticalScrollBar, AXAttr::horizontalScrollBar}) add(a);
        }
        // The scene's own attributes join the built-in ones, with a name already present kept
        // once.
        for (const auto& [name, v] : n.spec.attributes)
            if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
        // Removal comes last so that it wins: a name the scene marks as unsupported disappears
        // whether it came from the role or from the scene's own attributes.
        std::erase_if(names, [&](const std::string& a) { return n.spec.unsupported.count(a) > 0; });
        return names;
    }

    // An option of a combo box's list.
    bool inComboList(const Node& n) {
        // The option's parent must be a list and the list's parent a combo box. Each lookup may
        // find nothing, and the answer is then no.
        Node* list = world_->node(n.parent);
        Node* combo = list && list->spec.role == AXRoles::list ? world_->node(list->parent) : nullptr;
        return combo && combo->spec.role == AXRoles::comboBox;
    }

    // Collects the actions from the role, the declared behaviours, the scene's extra names and the
    // surroundings. perform() refuses an action that is not in this list, so a new action has to
    // be offered here as well as handled there.
    Names actionNames(const Node& n) {
        Names actions;
        auto add = [&](std::string_view a) {
            // Several rules below can offer the same action, such as the role and a behaviour both
            // giving press. It is listed once, at its first place.
            if (std::find(actions.begin(), actions.end(), a) == actions.end()) actions.emplace_back(a);
        };
        const std::string& role = n.spec.role;
        if (n.window) add(AXAction::raise);
        if (in(role, {AXRoles::button, AXRoles::checkBox, AXRoles::radioButton, AXRoles::popUpButton,
                      AXRoles::menuButton, AXRoles::menuItem, AXRoles::menuBarItem, AXRoles::link, AXRoles::dockItem,
                      AXRoles::tab, AXRoles::disclosureTriangle, AXRoles::switchButton, AXRoles::toggle,
                      AXRoles::colorWell, AXRoles::incrementor}))
            add(AXAction::press);
        // These open a menu by their nature, so they offer it without a declared one. Other roles
        // get the action further down, if a context menu is found for them.
        if (in(role, {AXRoles::popUpButton, AXRoles::menuButton, AXRoles::dockItem})) add(AXAction::showMenu);
        if (in(role, {AXRoles::menu, AXRoles::menuItem, AXRoles::menuBarItem})) add(AXAction::cancel);
        if (role == AXRoles::menuItem) add(AXAction::pick);
        // An element with a context menu of its own shows it.
        if (!in(role, {AXRoles::menu, AXRoles::menuItem, AXRoles::menuBarItem, AXRoles::popUpButton}) &&
            world_->menuOf(n))
            add(AXAction::showMenu);
        if (in(role, {AXRoles::slider, AXRoles::incrementor, AXRoles::stepper})) {
            add(AXAction::increment);
            add(AXAction::decrement);
        }
        if (in(role, {AXRoles::comboBox, AXRoles::textField, AXRoles::searchField})) add(AXAction::confirm);
        if (role == AXRoles::menu) add(AXAction::cancel);
        // A declared behaviour makes the matching action available whatever the role, so a group
        // that reacts to a press can be pressed. The doubleClick trigger is the one offered under
        // another name, as open.
        for (const auto& b : n.spec.behaviours) {
            if (b.on == "doubleClick") add(AXAction::open);
            if (b.on == "press") add(AXAction::press);
            if (b.on == "showMenu") add(AXAction::showMenu);
            if (b.on == "confirm") add(AXAction::confirm);
            if (b.on == "cancel") add(AXAction::cancel);
            if (b.on == "increment") add(AXAction::increment);
            if (b.on == "decrement") add(AXAction::decrement);
        }
        for (const auto& a : n.spec.actions) add(a);
        // What lies in a scrolling area can be brought into view.
        for (Node* p = world_->node(n.parent); p && !n.window; p = world_->node(p->parent))
            if (world_->scrolls(*p)) {
                // The nearest scrolling ancestor settles it, so the walk upwards stops here. A
                // node that is itself a window never enters the loop.
                add(AXAction::scrollToVisible);
                break;
            }
        // Runs after everything has been added, so the scene can take away an action that the
        // role, a behaviour or its own list brought in.
        std::erase_if(actions, [&](const std::string& a) { return n.spec.withoutActions.count(a) > 0; });
        return actions;
    }

    // Says which of the listed attributes can be changed. A name allowed here should have a branch
    // in write() that gives it an effect; without one it ends in the plain storing at the end of
    // that method, or is turned down earlier for a window.
    bool settable(const Node& n, const std::string& name) {
        // The scene's word comes before all rules by role, so it can open an attribute that is
        // otherwise read-only. It cannot close one that the rules below allow.
        if (n.spec.settable.count(name)) return true;
        const std::string& role = n.spec.role;
        if (n.isApp) return name == AXAttr::frontmost || name == AXAttr::hidden || n.spec.settable.count(name) > 0;
        // A window is settled here whatever its role, and none of the role rules below apply to
        // it. Full screen is open to standard windows only, so a dialog cannot be switched to it.
        if (n.window)
            return name == AXAttr::position || name == AXAttr::size || name == AXAttr::main ||
                   name == AXAttr::minimized || name == AXAttr::focused ||
                   (name == AXAttr::fullScreen && n.spec.subrole == AXSubroles::standardWindow);
        // Tested ahead of the text rule, whose return would otherwise end the method without
        // considering this name.
        if (role == AXRoles::comboBox && name == AXAttr::expanded) return true;
        if (isTextInput(role))
            return name == AXAttr::value || name == AXAttr::selectedText || name == AXAttr::selectedTextRange ||
                   name == AXAttr::focused;
        if (role == AXRoles::slider) return name == AXAttr::value || name == AXAttr::focused;
        if (n.scrollBar != Axis::none) return name == AXAttr::value;
        if (role == AXRoles::row) return name == AXAttr::selected || name == AXAttr::disclosing;
        // An option can only be selected. Its role could match a rule below, which would then
        // offer focus in place of selection, so the place in the list is asked first.
        if (inComboList(n)) return name == AXAttr::selected;
        if (in(role, {AXRoles::outline, AXRoles::table, AXRoles::list}))
            return name == AXAttr::focused || name == AXAttr::selectedRows;
        // These can take the focus and nothing else. A check box lists a value that can be read,
        // yet setting it is refused unless the scene allows it.
        if (in(role, {AXRoles::button, AXRoles::checkBox, AXRoles::radioButton, AXRoles::popUpButton, AXRoles::link,
                      AXRoles::webArea}))
            return name == AXAttr::focused;
        return false;
    }

    AXResult<AttributeValue> ok(AttributeValue v) { return AXResult<AttributeValue>::success(std::move(v)); }
    // The answer for an attribute that exists but is empty right now. It counts as a failure with
    // its own code, and readMany() turns that code into a null entry.
    AXResult<AttributeValue> none() { return AXResult<AttributeValue>::failed(AXErrors::noValue); }
    // An id of 0 stands for no node, so an unset link such as the focused element reads as missing
    // without a test at each caller.
    AXResult<AttributeValue> element(NodeId id) { return id ? ok(world_->elementFor(id)) : none(); }

    AttributeValue::Array elements(const std::vector<NodeId>& ids) {
        AttributeValue::Array out;
        for (NodeId id : ids) out.push_back(world_->elementFor(id));
        return out;
    }

    // A menu item's submenu while it is closed: it is there, its items are not
    // read until it opens.
    static bool closedSubmenu(const Node& owner, const Node& child) {
        return owner.spec.role == AXRoles::menuItem && child.spec.role == AXRoles::menu && child.spec.hidden;
    }

    // Children as the tree shows them: hidden nodes and closed windows left
    // out, a closed submenu shown without its items.
    std::vector<NodeId> visibleChildren(const Node& n) {
        std::vector<NodeId> out;
        // This asks about the node itself: when it is a closed submenu, its items stay unread and
        // the list is empty. Its parent still shows it, through the exception in the loop below.
        if (const Node* owner = world_->node(n.parent); owner && closedSubmenu(*owner, n)) return out;
        for (NodeId c : n.children) {
            Node* cn = world_->node(c);
            // A hidden node is normally left out. The one exception is a menu directly under its
            // menu item, so a client can see that a submenu exists before it opens.
            if (!cn || (!world_->present(*cn) && !closedSubmenu(n, *cn))) continue;
            if (cn->window)
                if (Win* w = world_->windowByNumber(cn->window); w && !w->open) continue;
            out.push_back(c);
        }
        if (n.isApp) {
            // Windows in the app's front-to-back order first.
            std::vector<NodeId> ordered;
            // The windows come from the world's list and not from the node's children, because
            // that list is kept in front-to-back order. The second loop then adds what is not a
            // window, such as the menu bar, in its usual order.
            for (const auto& w : world_->windows)
                if (w.pid == n.pid && w.node && w.open) ordered.push_back(w.node);
            for (NodeId c : out)
                if (!world_->node(c)->window) ordered.push_back(c);
            return ordered;
        }
        return out;
    }

    // Answers one attribute under the lock, with check() already passed. The order of the tests
    // matters: support is settled first, then the scene's own values, then the computed ones, and
    // particular nodes such as scroll bars before the general value. The names must be the list
    // built for this same element.
    AXResult<AttributeValue> read(const SimElementRef& ref, const std::string& name, const Names& names) {
        World& w = *world_;
        if (ref.systemWide) {
            if (name == AXAttr::role) return ok(std::string(AXRoles::systemWide));
            // Both focus attributes follow the app that holds the keyboard. With no such app, or
            // none of its elements focused, they read as missing and not as unsupported.
            App* front = w.app(w.keyHolder());
            if (name == AXAttr::focusedApplication) return front ? element(front->node) : none();
            if (name == AXAttr::focusedUIElement) return front ? element(front->focused) : none();
            return AXResult<AttributeValue>::failed(AXErrors::attributeUnsupported);
        }
        Node& n = *w.node(ref.node);
        if (n.spec.unsupported.count(name) || std::find(names.begin(), names.end(), name) == names.end())
            return AXResult<AttributeValue>::failed(AXErrors::attributeUnsupported);
        // A value given by the scene wins over all that is computed below, the role included.
        // Values that write() merely stores are read back from here too.
        if (auto it = n.spec.attributes.find(name); it != n.spec.attributes.end()) return ok(it->second);
        App& a = *w.app(n.pid);
        const std::string& role = n.spec.role;
        if (name == AXAttr::role) return ok(role);
        if (name == AXAttr::subrole) return n.spec.subrole.empty() ? none() : ok(n.spec.subrole);
        if (name == AXAttr::roleDescription)
            return ok(n.spec.roleDescription.empty() ? roleDescription(n) : n.spec.roleDescription);
        if (name == AXAttr::title) {
            // The window's own record holds the current title. The node's title serves only when
            // no record is found.
            if (n.window)
                if (Win* win = w.windowByNumber(n.window)) return ok(win->title);
            // Title and description answer with an empty text when they are not set, while the
            // subrole, help, identifier and placeholder read as missing. Clients can tell the two
            // apart, so the difference has to be kept.
            return ok(n.spec.title);
        }
        if (name == AXAttr::description) return ok(n.spec.description);
        if (name == AXAttr::help) return n.spec.help.empty() ? none() : ok(n.spec.help);
        if (name == AXAttr::identifier) return n.spec.identifier.empty() ? none() : ok(n.spec.identifier);
        if (name == AXAttr::placeholderValue) return n.spec.placeholder.empty() ? none() : ok(n.spec.placeholder);
        if (name == AXAttr::children) return ok(elements(visibleChildren(n)));
        if (name == AXAttr::visibleChildren || name == AXAttr::rows || name == AXAttr::visibleRows) {
            // The visible ones are those that show inside the scrolling areas above them.
            const bool visible = name != AXAttr::rows;
            std::vector<NodeId> rows;
            for (NodeId c : visibleChildren(n)) {
                const Node& child = *w.node(c);
                // Visible children may have any role, but the two row attributes take rows only.
                // In a list of two rows and a heading, the heading counts among the children and
                // not among the rows.
                if (name != AXAttr::visibleChildren && child.spec.role != AXRoles::row) continue;
                // A child is dropped when it has a frame and no part of it shows. One without a
                // frame cannot be judged and is kept.
                if (visible && w.frameOf(child) && !w.visibleFrame(child)) continue;
                rows.push_back(c);
            }
            return ok(elements(rows));
        }
        if (name == AXAttr::selectedRows || name == AXAttr::selectedChildren) {
            std::vector<NodeId> sel;
            // The search goes through the visible children, so a selected row that is hidden at
            // the moment is not reported.
            for (NodeId c : visibleChildren(n))
                if (w.node(c)->spec.selected) sel.push_back(c);
            return ok(elements(sel));
        }
        if (name == AXAttr::parent) return n.isApp ? none() : element(n.parent);
        if (name == AXAttr::window || name == AXAttr::topLevelUIElement) {
            Win* win = w.windowOfNode(n.id);
            return win && win->node ? element(win->node) : none();
        }
        if (name == AXAttr::position || name == AXAttr::size || name == AXAttr::frame) {
            auto f = w.frameOf(n);
            // Position, size and frame come from one lookup, so they are present or missing
            // together.
            if (!f) return none();
            if (name == AXAttr::position) return ok(f->origin);
            if (name == AXAttr::size) return ok(f->size);
            return ok(*f);
        }
        if (name == AXAttr::enabled) return ok(n.spec.enabled);
        if (name == AXAttr::focused) {
            // A window counts as focused only when it is its app's key window and that app holds
            // the keyboard. For other elements the question stays within their own app, so one can
            // be focused there while the keyboard is elsewhere.
            if (n.window) return ok(w.keyWindowOf(a) == n.window && w.keyHolder() == n.pid);
            return ok(a.focused == n.id);
        }
        if (name == AXAttr::selected) return ok(n.spec.selected);
        // Not set means that the row cannot open or close at all. That reads as missing, since
        // false would say that it is closed.
        if (name == AXAttr::disclosing) return n.spec.disclosing ? ok(*n.spec.disclosing) : none();
        if (name == AXAttr::disclosureLevel)
            return n.spec.disclosureLevel ? ok(AttributeValue(*n.spec.disclosureLevel)) : none();
        if (name == AXAttr::url) return n.spec.url ? ok(Url{*n.spec.url}) : none();
        if (name == AXAttr::minValue) return n.spec.minValue ? ok(*n.spec.minValue) : none();
        if (name == AXAttr::maxValue) return n.spec.maxValue ? ok(*n.spec.maxValue) : none();
        // An empty result means that the name is not one of the menu item's, and the search goes
        // on. A result holding an error is a final answer, so the test here is for presence and
        // not for success.
        if (auto item = readMenuItem(n, name)) return *item;
        if (name == AXAttr::expanded) return ok(w.expanded(n));
        if (name == AXAttr::contents) {
            std::vector<NodeId> contents = visibleChildren(n);
            // The scroll bars are children of the area as well, but they are not part of its
            // contents and have attributes of their own.
            std::erase_if(contents, [&](NodeId c) { return w.node(c)->scrollBar != Axis::none; });
            return ok(elements(contents));
        }
        if (name == AXAttr::verticalScrollBar) return element(w.barOf(n, Axis::vertical));
        if (name == AXAttr::horizontalScrollBar) return element(w.barOf(n, Axis::horizontal));
        // A bar's or knob's value is worked out by barValue() at the time of asking. This must
        // precede the general case below, which would look for a stored value instead.
        if (name == AXAttr::value && (n.scrollBar != Axis::none || n.knob)) return ok(w.barValue(n));
        // Text.
        if (name == AXAttr::value) {
            if (isSecure(n)) return ok(std::string());  // never the secret
            return n.spec.value ? ok(*n.spec.value) : none();
        }
        if (isTextInput(role))
            if (auto text = readText(n, name)) return *text;
        // Windows.
        if (n.window) return readWindow(n, a, name);
        // The application.
        if (n.isApp) return readApp(n, a, name);
        // The list of names has already vouched for the attribute, so whatever no branch could
        // answer is reported as missing and not as unsupported.
        return none();
    }

    // The menu item's keys and mark; none for another name.
    std::optional<AXResult<AttributeValue>> readMenuItem(Node& n, const std::string& name) {
        World& w = *world_;
        if (name == AXAttr::menuItemCmdChar)
            return n.spec.shortcut ? ok(Text::uppercased(n.spec.shortcut->character)) : none();
        if (name == AXAttr::menuItemCmdModifiers) {
            // With no shortcut the mask must read as missing: a 0 would mean a shortcut with
            // Command alone.
            if (!n.spec.shortcut) return none();
            // The menu's own mask: 8 = no Command, 1 Shift, 2 Option, 4 Control.
            std::uint32_t m = n.spec.shortcut->modifiers;
            std::int64_t v = 0;
            if (m & CarbonModifier::shiftKey) v |= 1;
            if (m & CarbonModifier::optionKey) v |= 2;
            if (m & CarbonModifier::controlKey) v |= 4;
            // The bit for Command is inverted, and it is set when the key is absent. Command with
            // Shift gives 1, Command alone gives 0, and Control alone gives 4 + 8 = 12.
            if (!(m & CarbonModifier::cmdKey)) v |= 8;
            return ok(AttributeValue(v));
        }
        if (name == AXAttr::menuItemMarkChar) {
            // A pop-up's menu ticks the option it shows; another item its value of 1.
            Node* menu = w.node(n.parent);
            Node* control = menu ? w.node(menu->parent) : nullptr;
            // The item's menu must hang directly under a pop-up button whose value, as text,
            // equals the item's title. When it does not match, the item's own value still decides.
            if (control && control->spec.role == AXRoles::popUpButton && textOf(control->spec.value) == n.spec.title)
                return ok(std::string("✓"));
            // number() may hold nothing when the value is not numeric, and that compares unequal
            // to 1. Such an item has no mark.
            const bool checked = n.spec.value && n.spec.value->number() == 1;
            return checked ? ok(std::string("✓")) : none();
        }
        if (name == AXAttr::menuItemCmdVirtualKey) return none();
        // Tells read() to go on with its other branches. none() would end the search there with a
        // missing value.
        return std::nullopt;
    }

    // A text input's range attributes, a secure one's empty; none for another name.
    std::optional<AXResult<AttributeValue>> readText(Node& n, const std::string& name) {
        World& w = *world_;
        // For a secure field the text is emptied before anything is measured, so the count of
        // characters does not give away the length of the secret. Its selection is replaced by an
        // empty range for the same reason.
        const std::string value = isSecure(n) ? std::string() : textOf(n.spec.value);
        std::u16string u = Text::toUTF16(value);
        // Lengths and ranges count UTF-16 units, not bytes or visible characters. A letter
        // followed by an emoji outside the basic plane gives 3.
        auto len = static_cast<std::int64_t>(u.size());
        TextRange sel = isSecure(n) ? TextRange{0, 0} : n.selection;
        // The stored selection can lie beyond a text that has since become shorter. With a start
        // of 8 and a length of 5, a text of 10 units gives 8 and 2, and one of 6 gives 6 and 0.
        // Without this, substr() below would throw for a start past the end.
        sel.location = std::clamp<std::int64_t>(sel.location, 0, len);
        sel.length = std::clamp<std::int64_t>(sel.length, 0, len - sel.location);
        if (name == AXAttr::selectedTextRange) return ok(sel);
        if (name == AXAttr::numberOfCharacters) return ok(AttributeValue(len));
        if (name == AXAttr::visibleCharacterRange) return ok(isSecure(n) ? TextRange{0, 0} : w.visibleCharacters(n));
        if (name == AXAttr::insertionPointLineNumber) return ok(AttributeValue(w.lineAt(n, sel.location)));
        if (name == AXAttr::selectedText)
            return ok(Text::fromUTF16(
                u.substr(static_cast<std::size_t>(sel.location), static_cast<std::size_t>(sel.length))));
        return std::nullopt;
    }

    // A window's attributes.
    AXResult<AttributeValue> readWindow(Node& n, App& a, const std::string& name) {
        World& w = *world_;
        const std::string& role = n.spec.role;
        Win* win = w.windowByNumber(n.window);
        // Main is relative to the window's own app, so several apps can each have a main window at
        // once. If no window record is found, this and the other flags taken from it read as
        // false.
        if (name == AXAttr::main) return ok(win && a.mainWindow == win->number);
        if (name == AXAttr::minimized) return ok(win && win->minimized);
        // Not stored anywhere: sheets and dialogs are modal by their role or subrole.
        if (name == AXAttr::modal) return ok(role == AXRoles::sheet || n.spec.subrole == AXSubroles::dialog);
        if (name == AXAttr::fullScreen) return ok(win && win->fullScreen);
        // The title-bar buttons, by the subroles they carry.
        for (auto [attribute, subrole] : {std::pair{AXAttr::closeButton, AXSubroles::closeButton},
                                          std::pair{AXAttr::zoomButton, AXSubroles::zoomButton},
                                          std::pair{AXAttr::minimizeButton, AXSubroles::minimizeButton},
                                          std::pair{AXAttr::fullScreenButton, AXSubroles::fullScreenButton}})
            if (name == attribute) return win ? element(w.titleBarButton(*win, subrole)) : none();
        return none();
    }

    // An application's attributes.
    AXResult<AttributeValue> readApp(Node& n, App& a, const std::string& name) {
        World& w = *world_;
        if (name == AXAttr::windows) {
            std::vector<NodeId> ids;
            for (const auto& win : w.windows)
                if (win.pid == n.pid && win.node && win.open) ids.push_back(win.node);
            return ok(elements(ids));
        }
        if (name == AXAttr::mainWindow || name == AXAttr::focusedWindow) {
            // The two attributes differ just in which window number they look up. Either may point
            // to a window that has closed, which the next line reports as missing.
            Win* win = w.windowByNumber(name == AXAttr::mainWindow ? a.mainWindow : w.keyWindowOf(a));
            return win && win->open && win->node ? element(win->node) : none();
        }
        if (name == AXAttr::focusedUIElement) return element(a.focused);
        // This asks for the frontmost app, while the system-wide focus attributes ask for the
        // holder of the keyboard. The world answers the two separately, so one should not stand in
        // for the other.
        if (name == AXAttr::frontmost) return ok(w.frontmost == n.pid);
        if (name == AXAttr::hidden) return ok(a.hidden);
        if (name == AXAttr::menuBar) return element(a.menuBar);
        return none();
    }

    // Carries out a set that set() has already found supported and settable; what remains is to
    // check the type and to act. Each branch turns down a value of the wrong type before it
    // changes anything, so a refused set leaves the world as it was.
    AXError write(World::Tx& tx, Node& n, const std::string& name, const AttributeValue& value) {
        World& w = *world_;
        // Empty when the value is not a boolean. The branches for on-off attributes test this
        // first, and the others ignore it.
        auto flag = value.as<bool>();
        if (n.isApp && name != AXAttr::frontmost && name != AXAttr::hidden) {
            // An app reaches this only for a name the scene declared settable. The value is kept
            // among the node's attributes, where read() looks first, and no notification goes out.
            n.spec.attributes[name] = value;
            return AXErrors::success;
        }
        if (n.isApp) {
            if (!flag) return AXErrors::illegalArgument;
            if (name == AXAttr::frontmost) {
                // Writing false is accepted and changes nothing, since it does not say which app
                // should come to the front instead.
                if (*flag) w.activateBy(tx, n.pid, ActivationWay::frontmost);
                return AXErrors::success;
            }
            if (name == AXAttr::hidden) {
                w.app(n.pid)->hidden = *flag;
                // Sent on each write, also when the app was already in that state.
                w.notify(tx, n.pid, n.id, *flag ? AXNotification::applicationHidden : AXNotification::applicationShown);
                return AXErrors::success;
            }
        }
        if (n.window) {
            Win* win = w.windowByNumber(n.window);
            if (!win) return AXErrors::invalidUIElement;
            if (name == AXAttr::position) {
                auto p = value.as<Point>();
                if (!p) return AXErrors::illegalArgument;
                w.moveWindow(tx, *win, *p);
                return AXErrors::success;
            }
            if (name == AXAttr::size) {
                auto s = value.as<Size>();
                if (!s) return AXErrors::illegalArgument;
                w.resizeWindow(tx, *win, *s);
                return AXErrors::success;
            }
            // Position and size had to be dealt with above, because a point or a size holds no
            // flag and would be refused here.
            if (!flag) return AXErrors::illegalArgument;
            if (name == AXAttr::main || name == AXAttr::focused) {
                // Main and focused have the same effect, raising the window. False succeeds
                // without doing anything, as no other window is named to take its place.
                if (*flag) w.raiseWindow(tx, *win);
                return AXErrors::success;
            }
            if (name == AXAttr::minimized) {
                w.minimizeWindow(tx, *win, *flag);
                return AXErrors::success;
            }
            if (name == AXAttr::fullScreen) {
                w.setFullScreen(tx, *win, *flag);
                return AXErrors::success;
            }
        }
        if (name == AXAttr::focused) {
            if (!flag) return AXErrors::illegalArgument;
            // Focus can be given but not taken away: false is accepted and leaves the focus where
            // it is.
            if (*flag) w.focusElement(tx, n.id);
            return AXErrors::success;
        }
        // Must come before the general branch for this name. An option is chosen through the combo
        // box's own handling, where the other branch would only apply the select effect to the
        // node.
        if (name == AXAttr::selected && inComboList(n)) {
            if (!flag) return AXErrors::illegalArgument;
            if (*flag) w.chooseFromList(tx, n);
            return AXErrors::success;
        }
        if (name == AXAttr::expanded) {
            if (!flag) return AXErrors::illegalArgument;
            w.setExpanded(tx, n, *flag);
            return AXErrors::success;
        }
        if (name == AXAttr::selectedRows) {
            // The rows given, and no others, are selected.
            auto rows = value.as<AttributeValue::Array>();
            if (!rows) return AXErrors::illegalArgument;
            std::vector<NodeId> chosen;
            for (const auto& r : *rows) {
                auto e = r.as<Element>();
                auto ref = e ? e->refAs<SimElementRef>() : nullptr;
                Node* row = ref ? w.node(ref->node) : nullptr;
                // Each entry must be a row directly under this element. The whole array is checked
                // before any flag is changed, so one wrong entry leaves the old selection intact.
                if (!row || row->parent != n.id || row->spec.role != AXRoles::row) return AXErrors::illegalArgument;
                chosen.push_back(row->id);
            }
            // The old selection is cleared first, so an empty array deselects everything. The
            // flags are all in place before the notification goes out, and a listener sees the
            // finished selection.
            for (NodeId c : n.children) w.node(c)->spec.selected = false;
            for (NodeId c : chosen) w.node(c)->spec.selected = true;
            w.notify(tx, n.pid, n.id, AXNotification::selectedRowsChanged);
            // However many rows were given, only the first in the caller's order is reported as
            // selected this way.
            if (!chosen.empty()) w.rowSelected(tx, *w.node(chosen.front()));
            return AXErrors::success;
        }
        if (name == AXAttr::selected) {
            if (!flag) return AXErrors::illegalArgument;
            // Selecting goes through the effect, while deselecting just clears this node's flag
            // and sends no notification from here.
            if (*flag)
                w.applyEffect(tx, Effect::select(), n.id, n.pid);
            else
                n.spec.selected = false;
            return AXErrors::success;
        }
        if (name == AXAttr::disclosing) {
            if (!flag) return AXErrors::illegalArgument;
            // The effect carries no target state, so it is applied only when the present state
            // differs. Writing the same state again does nothing, and a row with no state yet
            // counts as closed.
            if (n.spec.disclosing.value_or(false) != *flag) w.applyEffect(tx, Effect::disclose(), n.id, n.pid);
            return AXErrors::success;
        }
        // A bar's value has to move what it scrolls, through setBarValue(). The general branch
        // below would merely store the number, so this test comes first.
        if (name == AXAttr::value && n.scrollBar != Axis::none) {
            if (!value.isNumber()) return AXErrors::illegalArgument;
            w.setBarValue(tx, n, *value.number());
            return AXErrors::success;
        }
        if (name == AXAttr::value) {
            if (isTextInput(n.spec.role)) {
                // Plain and attributed strings are both taken; a number is refused and not
                // converted into text.
                if (!value.as<std::string>() && !value.as<AttributedString>()) return AXErrors::illegalArgument;
                if (n.spec.ignoresInserts) return AXErrors::success;  // taken, and nothing changes
                w.setValueLocked(tx, n, AttributeValue(textOf(value)));
                return AXErrors::success;
            }
            if (!value.isNumber()) return AXErrors::illegalArgument;
            // Numbers outside the limits are pulled in and not refused: 9 on a slider from 0 to 5
            // sets 5. A missing limit is replaced by one so large that it has no effect in
            // practice.
            double v = std::clamp(*value.number(), n.spec.minValue.value_or(-1e300), n.spec.maxValue.value_or(1e300));
            w.setValueLocked(tx, n, AttributeValue(v));
            return AXErrors::success;
        }
        if (name == AXAttr::selectedText) {
            // Takes a plain string only, where the whole value above also accepts an attributed
            // one.
            if (!value.as<std::string>()) return AXErrors::illegalArgument;
            if (n.spec.ignoresInserts) return AXErrors::success;
            w.insertText(tx, n, *value.as<std::string>());
            return AXErrors::success;
        }
        if (name == AXAttr::selectedTextRange) {
            auto r = value.as<TextRange>();
            // Negative numbers are an error, but a range past the end is only shortened: on a text
            // of 10 units, a start of 8 with a length of 5 becomes 8 and 2. The length is limited
            // after the start, because it depends on where that ended up.
            if (!r || r->location < 0 || r->length < 0) return AXErrors::illegalArgument;
            auto len = static_cast<std::int64_t>(Text::utf16Length(textOf(n.spec.value)));
            n.selection.location = std::min(r->location, len);
            n.selection.length = std::min(r->length, len - n.selection.location);
            w.notify(tx, n.pid, n.id, AXNotification::selectedTextChanged);
            return AXErrors::success;
        }
        // A scene-declared settable attribute: stored as given.
        n.spec.attributes[name] = value;
        // The scene gives such an attribute no meaning of its own here, so the general
        // notification for a changed value is what listeners get.
        w.notify(tx, n.pid, n.id, AXNotification::valueChanged);
        return AXErrors::success;
    }

    std::shared_ptr<World> world_;
};

}  // namespace

// The facility is created by make_shared() because its late acts depend on weak_from_this(). The
// world is shared as well, and each element and observer handed out keeps its own share of it.
std::shared_ptr<Accessibility> makeAccessibility(std::shared_ptr<World> world) {
    return std::make_shared<SimAccessibility>(std::move(world));
}

}  // namespace ToviSim
