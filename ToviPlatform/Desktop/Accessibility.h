#pragma once
// The accessibility facility: reading and driving other applications'
// user interfaces through their element trees, in the system's own terms.
//
// - Every call answers with the system's AXError (AXTypes.h); reads give an
//   AXResult. Nothing throws.
// - Names are the system's words (AXNames.h): "AXRole", "AXPress", ...
// - Each element reference has a messaging time-out (seconds; 0 means the
//   process-wide default, set through the system-wide element). A call to an
//   application that does not answer within it fails with cannotComplete
//   (-25204) once that time has passed on the back-end's clock.
// - A process that is not trusted gets apiDisabled (-25211) from every
//   call that touches another application.
// - Observers deliver notifications on the RunLoop they are added to.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ToviPlatform/Desktop/AXTypes.h"
#include "ToviPlatform/Desktop/RunLoop.h"

namespace ToviPlatform {

// An accessibility observer of one process (AXObserverRef).
class AXObserver {
public:
    // (the element that sent it, the notification name)
    using Callback = std::function<void(const Element& element, const std::string& notification)>;

    virtual ~AXObserver() = default;
    // Subscribes to `notification` on `element` (usually the application
    // element). notificationUnsupported, notificationAlreadyRegistered,
    // invalidUIElement, cannotComplete are the usual failures.
    virtual AXError addNotification(const Element& element, std::string_view notification) = 0;
    virtual AXError removeNotification(const Element& element, std::string_view notification) = 0;
    // The observer's run-loop source: deliveries start once it is added to
    // a run loop and stop when it is removed or the observer is destroyed.
    virtual void addToRunLoop(RunLoop runLoop) = 0;
    virtual void removeFromRunLoop() = 0;
};

class Accessibility {
public:
    virtual ~Accessibility() = default;

    // AXIsProcessTrusted.
    [[nodiscard]] virtual bool isProcessTrusted() = 0;
    // AXIsProcessTrustedWithOptions; with `prompt` the system shows its
    // permission prompt when the process is not trusted yet.
    virtual bool isProcessTrustedWithOptions(bool prompt) = 0;

    // AXUIElementCreateApplication / AXUIElementCreateSystemWide. Never
    // fail: a bad pid shows up as errors on later calls.
    [[nodiscard]] virtual Element applicationElement(pid_t32 pid) = 0;
    [[nodiscard]] virtual Element systemWideElement() = 0;

    // AXUIElementSetMessagingTimeout: seconds, 0 = default. On the
    // system-wide element it sets the default for every element.
    virtual AXError setMessagingTimeout(const Element& element, float seconds) = 0;

    // AXUIElementCopyAttributeValue.
    virtual AXResult<AttributeValue> copyAttributeValue(const Element& element, std::string_view attribute) = 0;
    // AXUIElementCopyMultipleAttributeValues: one request for several
    // attributes. With `stopOnError` false (options 0) a failing attribute
    // leaves an AXErrorValue in its slot and the others are read; an
    // attribute with no value gives AXNull. The whole call fails (and gives
    // no array) when the element or its application cannot be reached.
    virtual AXResult<AttributeValue::Array> copyMultipleAttributeValues(const Element& element,
                                                                        const std::vector<std::string>& attributes,
                                                                        bool stopOnError = false) = 0;
    // Several elements' attributes at once: for each element, in order,
    // what copyMultipleAttributeValues answers for it (options 0). It has no
    // call of the system's behind it: it is the bulk read a tree walk makes
    // of a whole level, which a back-end serves with its requests in flight
    // together, so that it costs about one answer of each app it asks, not
    // one per element. It ends within the shortest messaging time-out of
    // its elements. This default asks each element in turn.
    virtual std::vector<AXResult<AttributeValue::Array>> copyMultipleAttributeValuesOfElements(
        const std::vector<Element>& elements, const std::vector<std::string>& attributes) {
        std::vector<AXResult<AttributeValue::Array>> out;
        out.reserve(elements.size());
        for (const auto& element : elements) out.push_back(copyMultipleAttributeValues(element, attributes, false));
        return out;
    }
    // AXUIElementCopyAttributeNames / AXUIElementCopyActionNames.
    virtual AXResult<std::vector<std::string>> copyAttributeNames(const Element& element) = 0;
    virtual AXResult<std::vector<std::string>> copyActionNames(const Element& element) = 0;
    // AXUIElementIsAttributeSettable.
    virtual AXResult<bool> isAttributeSettable(const Element& element, std::string_view attribute) = 0;
    // AXUIElementSetAttributeValue.
    virtual AXError setAttributeValue(const Element& element, std::string_view attribute,
                                      const AttributeValue& value) = 0;
    // AXUIElementPerformAction.
    virtual AXError performAction(const Element& element, std::string_view action) = 0;
    // AXUIElementCopyElementAtPosition: the deepest element at a global
    // point, asked of an application element (or the system-wide element).
    virtual AXResult<Element> copyElementAtPosition(const Element& application, float x, float y) = 0;
    // AXUIElementGetPid.
    virtual AXResult<pid_t32> pid(const Element& element) = 0;

    // The private element→window-number call ("_AXUIElementGetWindow").
    // Optional: a back-end without it answers false here, and getWindow is
    // then never to be called.
    [[nodiscard]] virtual bool hasGetWindow() = 0;
    // The window server's number of the window element; success with 0
    // when the element has none.
    virtual AXResult<std::uint32_t> getWindow(const Element& window) = 0;

    // AXObserverCreate for one process.
    virtual AXResult<std::shared_ptr<AXObserver>> createObserver(pid_t32 pid, AXObserver::Callback callback) = 0;
};

}  // namespace ToviPlatform
