#pragma once
// The element tree on the installed desktop: the accessibility port over
// the desktop's accessibility facility, the observer port of the tree
// watcher, the port of the web-accessibility switch, and the names of the
// live types.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ToviAX/Registry/AXElementRegistry.h"
#include "ToviPlatform/Desktop/Desktop.h"
#include "ToviSense/Tree/AXPort.h"
#include "ToviSense/Tree/LiveAXSource.h"
#include "ToviSense/Tree/TreeReader.h"
#include "ToviSense/Tree/TreeWatcher.h"
#include "ToviSense/Tree/WebAccessibility.h"

namespace ToviSense {

using AXElement = ToviPlatform::Element;
using LiveSource = LiveAXSource<AXElement>;
using LiveSnapshot = TreeSnapshot<AXElement>;

// A desktop attribute value as the tree source reads it; absent for the
// null placeholder, an error marker or an empty element.
AXSlot<AXElement> slotOf(const ToviPlatform::AttributeValue& value);

// The accessibility port over ToviPlatform::desktop().accessibility(), read
// afresh on every call so it follows the installed desktop.
class DesktopAXPort : public AXPort<AXElement> {
public:
    AXElement application(std::int32_t pid, float timeout) override;
    void setTimeout(const AXElement& element, float seconds) override;
    AXBatch<AXElement> copyMultiple(const AXElement& element, const std::vector<std::string>& names) override;
    std::vector<AXBatch<AXElement>> copyMany(const std::vector<AXElement>& elements,
                                             const std::vector<std::string>& names) override;
    bool equal(const AXElement& a, const AXElement& b) const override { return a == b; }
    std::size_t hash(const AXElement& element) const override { return element.hash(); }
    std::optional<std::uint32_t> windowID(const AXElement& window) override;

    static std::shared_ptr<DesktopAXPort> shared();
};

class DesktopObserverPort : public ObserverPort {
public:
    // `runLoop` is where the desktop delivers notifications; the watcher
    // moves each onto its own thread.
    explicit DesktopObserverPort(ToviPlatform::RunLoop runLoop = ToviPlatform::inlineRunLoop())
        : runLoop_(std::move(runLoop)) {}
    bool isTrusted() override;
    std::unique_ptr<Subscription> subscribe(std::int32_t pid, const std::vector<std::string>& names, double timeout,
                                            Callback callback) override;

private:
    ToviPlatform::RunLoop runLoop_;
};

class DesktopWebAXPort : public WebAXPort {
public:
    std::optional<bool> manualAccessibility(std::int32_t pid) override;
    int setManualAccessibility(std::int32_t pid, bool on) override;
    bool isRunning(std::int32_t pid) override;
    bool exists(const std::string& path) override;
};

// The running application as the web switch considers it.
WebAccessibility::App webApp(const ToviPlatform::RunningApplication& app);

// The pieces perception holds, on the installed desktop.
std::shared_ptr<TreeWatcher> makeDesktopTreeWatcher(const ToviCore::Clock& clock);
std::unique_ptr<WebAccessibility> makeDesktopWebAccessibility();
// One tree read of the front application (TreeReader::read on the desktop).
[[nodiscard]] LiveSnapshot readTree(const TreeReader::ReadArgs& args);
// The identity function of one look (LiveIdentity::describe on the
// desktop), as the element registry stores it with the look.
[[nodiscard]] std::function<std::optional<ToviAX::AXElementRegistry::Identity>(const AXElement&)> describeLook(
    const ToviCore::Rect& screen, const std::vector<std::pair<AXElement, ElementIdentity::Known>>& known);

}  // namespace ToviSense
