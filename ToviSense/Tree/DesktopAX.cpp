/*
 * Connects the tree reader, the tree watcher and web accessibility to the installed desktop.
 * Attribute requests go out through DesktopAXPort, and the answers pass through batchOf, slotOf
 * and objectOf, which turn platform values into the generic objects the reader works on.
 * Notifications take another path: a subscription keeps an observer on the run loop and takes it
 * off when destroyed. The functions near the end put these ports together with a clock for their
 * callers.
 */
#include "ToviSense/Tree/DesktopAX.h"

#include <memory>

#include "ToviAX/Accessibility/AX.h"
#include "ToviCore/Runtime/Clock.h"
#include "ToviPlatform/Desktop/Desktop.h"
#include "ToviPlatform/Desktop/AXNames.h"
#include "ToviPlatform/System/Files.h"

namespace ToviSense {

namespace {

using ToviPlatform::AttributeValue;
using Obj = AXObject<AXElement>;

// Looked up on each call and not kept, so a request goes to the desktop installed at that moment.
ToviPlatform::Accessibility& ax() { return ToviPlatform::desktop().accessibility(); }

// Absent means there is no usable value: a null, an error or a null element. A value of an unknown
// type is present, with kind other.
std::optional<Obj> objectOf(const AttributeValue& v) {
    if (v.is<ToviPlatform::AXNull>() || v.is<ToviPlatform::AXErrorValue>()) return std::nullopt;
    // Tested before numbers, so a boolean keeps its own kind whatever number() would make of it.
    if (const auto* b = v.as<bool>()) return Obj::ofBool(*b);
    if (auto n = v.number()) return Obj::ofNumber(*n);
    if (const auto* s = v.as<std::string>()) return Obj::ofText(*s);
    if (const auto* a = v.as<ToviPlatform::AttributedString>())
        return Obj{.kind = Obj::Kind::styledText, .text = a->text};
    if (const auto* u = v.as<ToviPlatform::Url>()) return Obj{.kind = Obj::Kind::url, .text = u->absolute};
    if (const auto* p = v.as<ToviPlatform::Point>()) return Obj::ofPoint(p->x, p->y);
    if (const auto* z = v.as<ToviPlatform::Size>()) return Obj::ofSize(z->width, z->height);
    if (const auto* e = v.as<AXElement>()) {
        // A null reference counts as missing, so nobody is handed an element that cannot be
        // messaged.
        if (e->isNull()) return std::nullopt;
        return Obj::ofElement(*e);
    }
    if (const auto* list = v.as<AttributeValue::Array>()) {
        Obj out{.kind = Obj::Kind::array};
        out.items.reserve(list->size());
        // Absent items are left out, so positions inside an array value may shift: an element, a
        // null and a text give two items. The outer list of a batch keeps its gaps instead.
        for (const auto& item : *list)
            if (auto o = objectOf(item)) out.items.push_back(std::move(*o));
        return out;
    }
    return Obj{};
}

// Holds the observer's place on the run loop: subscribe adds it just before making this object,
// and the destructor removes it.
class DesktopSubscription : public ObserverPort::Subscription {
public:
    explicit DesktopSubscription(std::shared_ptr<ToviPlatform::AXObserver> observer) : observer_(std::move(observer)) {}
    ~DesktopSubscription() override { observer_->removeFromRunLoop(); }

private:
    std::shared_ptr<ToviPlatform::AXObserver> observer_;
};

}  // namespace

// A slot is the same optional that objectOf returns, so absence passes straight through.
AXSlot<AXElement> slotOf(const AttributeValue& value) { return objectOf(value); }

AXElement DesktopAXPort::application(std::int32_t pid, float timeout) { return ToviAX::AX::application(pid, timeout); }

void DesktopAXPort::setTimeout(const AXElement& element, float seconds) {
    (void)ax().setMessagingTimeout(element, seconds);
}

namespace {

// The error is copied in either case, but items are set only for a good result that carries an
// array. An empty answer thus stays distinct from none.
AXBatch<AXElement> batchOf(const ToviPlatform::AXResult<AttributeValue::Array>& result) {
    AXBatch<AXElement> batch;
    batch.error = result.error;
    if (result.ok() && result.value) {
        std::vector<AXSlot<AXElement>> slots;
        slots.reserve(result.value->size());
        // Each value gets a slot, even an absent one, so slot i answers name i. A text, an error
        // and the number 3 become a text, an empty slot and a number.
        for (const auto& v : *result.value) slots.push_back(slotOf(v));
        batch.items = std::move(slots);
    }
    return batch;
}

}  // namespace

AXBatch<AXElement> DesktopAXPort::copyMultiple(const AXElement& element, const std::vector<std::string>& names) {
    // The false asks the request not to stop at the first failing attribute, as the port promises.
    return batchOf(ax().copyMultipleAttributeValues(element, names, false));
}

std::vector<AXBatch<AXElement>> DesktopAXPort::copyMany(const std::vector<AXElement>& elements,
                                                        const std::vector<std::string>& names) {
    std::vector<AXBatch<AXElement>> out;
    // One call for all elements, so they are not asked one after another. Batches come out in the
    // order of the results.
    const auto results = ax().copyMultipleAttributeValuesOfElements(elements, names);
    out.reserve(results.size());
    for (const auto& r : results) out.push_back(batchOf(r));
    return out;
}

std::optional<std::uint32_t> DesktopAXPort::windowID(const AXElement& window) { return ToviAX::AXWindowID::of(window); }

std::shared_ptr<DesktopAXPort> DesktopAXPort::shared() {
    // Created on the first call, which the language makes safe between threads, and kept until the
    // program ends.
    static const auto port = std::make_shared<DesktopAXPort>();
    return port;
}

bool DesktopObserverPort::isTrusted() { return ToviAX::AX::isTrusted(); }

// Gives null when no observer could be made or none of the names was accepted; a single accepted
// name is enough for a subscription.
std::unique_ptr<ObserverPort::Subscription> DesktopObserverPort::subscribe(std::int32_t pid,
                                                                           const std::vector<std::string>& names,
                                                                           double timeout, Callback callback) {
    // The lambda holds its own copy of the callback, as notifications arrive after this call has
    // returned.
    auto created = ax().createObserver(
        pid, [callback](const AXElement&, const std::string& notification) { callback(notification); });
    // Three separate things can be missing: the call's success, the value, and the observer that
    // the value points to.
    if (!created.ok() || !created.value || !*created.value) return nullptr;
    auto observer = *created.value;
    AXElement app = ToviAX::AX::application(pid, static_cast<float>(timeout));
    bool any = false;
    // The call stands left of the "or", so it is made for every name. With any first, the names
    // after the first success would never be registered.
    for (const auto& name : names) any = observer->addNotification(app, name) == ToviPlatform::AXErrors::success || any;
    // The observer is not on the run loop yet, so letting go of it here needs no removal.
    if (!any) return nullptr;
    observer->addToRunLoop(runLoop_);
    return std::make_unique<DesktopSubscription>(std::move(observer));
}

std::optional<bool> DesktopWebAXPort::manualAccessibility(std::int32_t pid) {
    // The short time-out of 0.2 seconds limits how long an unresponsive application can hold up
    // the caller. The answer is optional, so an unreadable attribute need not pass for false.
    return ToviAX::AX::boolean(ToviAX::AX::application(pid, 0.2f), ToviPlatform::AXAttr::manualAccessibility);
}

int DesktopWebAXPort::setManualAccessibility(std::int32_t pid, bool on) {
    return ToviAX::AX::set(ToviAX::AX::application(pid, 0.2f), ToviPlatform::AXAttr::manualAccessibility,
                           AttributeValue(on));
}

bool DesktopWebAXPort::isRunning(std::int32_t pid) {
    auto app = ToviPlatform::desktop().workspace().runningApplication(pid);
    // An application the workspace no longer lists and one listed as terminated both count as not
    // running.
    return app && !app->terminated;
}

bool DesktopWebAXPort::exists(const std::string& path) { return ToviPlatform::Files::exists(path); }

WebAccessibility::App webApp(const ToviPlatform::RunningApplication& app) {
    return WebAccessibility::App{app.pid, app.bundleIdentifier, app.bundlePath};
}

std::shared_ptr<TreeWatcher> makeDesktopTreeWatcher(const ToviCore::Clock& clock) {
    return TreeWatcher::make(clock, std::make_shared<DesktopObserverPort>());
}

std::unique_ptr<WebAccessibility> makeDesktopWebAccessibility() {
    return std::make_unique<WebAccessibility>(std::make_shared<DesktopWebAXPort>());
}

LiveSnapshot readTree(const TreeReader::ReadArgs& args) {
    return TreeReader::read<AXElement>(*DesktopAXPort::shared(), args);
}

namespace {

// The installed desktop's clock as a Clock, kept alive by whoever holds it.
class TimebaseClock : public ToviCore::Clock {
public:
    explicit TimebaseClock(std::shared_ptr<ToviPlatform::Timebase> timebase) : timebase_(std::move(timebase)) {}
    [[nodiscard]] double now() const override { return timebase_->now(); }

private:
    std::shared_ptr<ToviPlatform::Timebase> timebase_;
};

std::shared_ptr<const ToviCore::Clock> desktopClock() {
    // The wrapper shares ownership of the timebase, so the clock stays valid for its holder even
    // if the desktop lets go of it.
    if (auto timebase = ToviPlatform::desktop().timebase) return std::make_shared<TimebaseClock>(std::move(timebase));
    // Without a timebase the system clock serves. It is not owned here, so the deleter does
    // nothing.
    return std::shared_ptr<const ToviCore::Clock>(&ToviCore::systemTime().clock, [](const ToviCore::Clock*) {});
}

}  // namespace

std::function<std::optional<ToviAX::AXElementRegistry::Identity>(const AXElement&)> describeLook(
    const ToviCore::Rect& screen, const std::vector<std::pair<AXElement, ElementIdentity::Known>>& known) {
    // Built once and captured by the returned function. The port and the clock are thus settled
    // now, not at each look.
    auto describe = LiveIdentity::describe<AXElement>(DesktopAXPort::shared(), desktopClock(), screen, known);
    return [describe](const AXElement& element) -> std::optional<ToviAX::AXElementRegistry::Identity> {
        auto found = describe(element);
        // An element that could not be described stays without an identity instead of getting an
        // empty one.
        if (!found) return std::nullopt;
        return ToviAX::AXElementRegistry::Identity{found->role, found->label};
    };
}

}  // namespace ToviSense
