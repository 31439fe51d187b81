#pragma once
// This machine's desktop as a contract harness: an X stage of the harness's
// own (Xvfb, openbox, a session bus and its accessibility bus), the fixture
// app showing the suite's scene, and the host's facilities on that display:
// accessibility over AT-SPI, input through XTest, the window list and
// displays, keyboard layouts, hot keys, permissions and the pasteboards, and the
// workspace when asked. The person's keys come through XTest on a
// connection of their own, as another program's.
//
// Qt 6.4 serves no accessible ids, so the harness tells the identifiers the
// scene gives (the app names each element's object path) as a toolkit that
// serves ids would; every other answer is the back-end's own. A test the
// host cannot stage is named with its reason, and the suite skips it.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ToviPlatform/Desktop/AXNames.h"
#include "ToviPlatform/Desktop/tests/ContractHarness.h"
#include "ToviPlatform/Linux/AtspiAccessibility.h"
#include "ToviPlatform/Linux/HostDesktop.h"
#include "ToviPlatform/Linux/tests/AppHandledEvents.h"
#include "ToviPlatform/Linux/tests/FixtureApp.h"
#include "ToviPlatform/Linux/tests/XStage.h"
#include "ToviPlatform/Linux/tests/XTestKeyboard.h"
#include "ToviTesting/BoundedWaits.h"

namespace ToviPlatform::Linux {

// The host's accessibility with the scenes' identifiers told: AXIdentifier
// of an element an app named, every other call the back-end's. With
// `freshPaths`, an element of no known path has the apps' paths read again
// (a scene whose elements come and go). An item of a view has no lasting
// path; it is told by its text under that view, as the bus serves them.
class IdentifiedAccessibility : public Accessibility {
public:
    // What each app (by its pid) identifies: its object paths with the
    // identifiers they stand for, and its views' items.
    struct Shown {
        std::map<std::string, std::string> idOfPath;
        std::vector<FixtureApp::Item> items;
    };
    using Identified = std::map<pid_t32, Shown>;
    IdentifiedAccessibility(std::shared_ptr<Accessibility> real, Identified identified,
                            std::function<Identified()> freshPaths = {})
        : real_(std::move(real)), identified_(std::move(identified)), freshPaths_(std::move(freshPaths)) {}

    bool isProcessTrusted() override { return real_->isProcessTrusted(); }
    bool isProcessTrustedWithOptions(bool prompt) override { return real_->isProcessTrustedWithOptions(prompt); }
    Element applicationElement(pid_t32 pid) override { return real_->applicationElement(pid); }
    Element systemWideElement() override { return real_->systemWideElement(); }
    AXError setMessagingTimeout(const Element& e, float seconds) override {
        return real_->setMessagingTimeout(e, seconds);
    }
    AXResult<AttributeValue> copyAttributeValue(const Element& e, std::string_view attribute) override {
        if (attribute == AXAttr::identifier)
            if (auto id = idOf(e)) return AXResult<AttributeValue>::success(AttributeValue(*id));
        return real_->copyAttributeValue(e, attribute);
    }
    AXResult<AttributeValue::Array> copyMultipleAttributeValues(const Element& e,
                                                                const std::vector<std::string>& attributes,
                                                                bool stopOnError) override {
        return told(e, real_->copyMultipleAttributeValues(e, attributes, stopOnError), attributes);
    }
    std::vector<AXResult<AttributeValue::Array>> copyMultipleAttributeValuesOfElements(
        const std::vector<Element>& elements, const std::vector<std::string>& attributes) override {
        auto out = real_->copyMultipleAttributeValuesOfElements(elements, attributes);
        for (std::size_t i = 0; i < out.size() && i < elements.size(); ++i)
            out[i] = told(elements[i], std::move(out[i]), attributes);
        return out;
    }
    AXResult<std::vector<std::string>> copyAttributeNames(const Element& e) override {
        return real_->copyAttributeNames(e);
    }
    AXResult<std::vector<std::string>> copyActionNames(const Element& e) override { return real_->copyActionNames(e); }
    AXResult<bool> isAttributeSettable(const Element& e, std::string_view attribute) override {
        return real_->isAttributeSettable(e, attribute);
    }
    AXError setAttributeValue(const Element& e, std::string_view attribute, const AttributeValue& value) override {
        return real_->setAttributeValue(e, attribute, value);
    }
    AXError performAction(const Element& e, std::string_view action) override {
        return real_->performAction(e, action);
    }
    AXResult<Element> copyElementAtPosition(const Element& application, float x, float y) override {
        return real_->copyElementAtPosition(application, x, y);
    }
    AXResult<pid_t32> pid(const Element& e) override { return real_->pid(e); }
    bool hasGetWindow() override { return real_->hasGetWindow(); }
    AXResult<std::uint32_t> getWindow(const Element& window) override { return real_->getWindow(window); }
    AXResult<std::shared_ptr<AXObserver>> createObserver(pid_t32 pid, AXObserver::Callback callback) override {
        return real_->createObserver(pid, std::move(callback));
    }

private:
    std::optional<std::string> idOf(const Element& e) {
        auto object = atspiObjectOf(e);
        if (!object) return std::nullopt;
        std::lock_guard lock(mutex_);
        if (!named(object->path) && freshPaths_) identified_ = freshPaths_();
        if (!named(object->path)) return itemOf(e);
        return idIn(e, object->path);
    }
    // Whether some scene identifies `path`; the app is asked only then. Under mutex_.
    bool named(const std::string& path) const {
        return std::any_of(identified_.begin(), identified_.end(),
                           [&](const auto& app) { return app.second.idOfPath.count(path) > 0; });
    }
    // What `e`, at `path`, stands for in its own app's scene. Under mutex_.
    std::optional<std::string> idIn(const Element& e, const std::string& path) {
        const Shown* shown = appOf(e);
        if (!shown) return std::nullopt;
        const auto found = shown->idOfPath.find(path);
        if (found == shown->idOfPath.end()) return std::nullopt;
        return found->second;
    }
    const Shown* appOf(const Element& e) {
        const auto pid = real_->pid(e);
        if (!pid.ok() || !pid.value) return nullptr;
        const auto app = identified_.find(*pid.value);
        return app == identified_.end() ? nullptr : &app->second;
    }
    // The item `e` is: its parent the item's view, its value or title the item's text. Under mutex_.
    std::optional<std::string> itemOf(const Element& e) {
        const bool anyItems = std::any_of(identified_.begin(), identified_.end(),
                                          [](const auto& app) { return !app.second.items.empty(); });
        if (!anyItems) return std::nullopt;
        auto parent = real_->copyAttributeValue(e, AXAttr::parent);
        if (!parent.ok() || !parent.value->template as<Element>()) return std::nullopt;
        const Element& viewElement = *parent.value->template as<Element>();
        auto view = atspiObjectOf(viewElement);
        if (!view || !named(view->path)) return std::nullopt;
        const auto viewId = idIn(viewElement, view->path);
        const Shown* shown = appOf(e);
        if (!viewId || !shown) return std::nullopt;
        auto read =
            real_->copyMultipleAttributeValues(e, {std::string(AXAttr::value), std::string(AXAttr::title)}, false);
        if (!read.ok()) return std::nullopt;
        for (const auto& item : shown->items)
            if (item.view == *viewId)
                for (const auto& v : *read.value)
                    if (const auto* text = v.template as<std::string>(); text && *text == item.text) return item.id;
        return std::nullopt;
    }
    AXResult<AttributeValue::Array> told(const Element& e, AXResult<AttributeValue::Array> answer,
                                         const std::vector<std::string>& attributes) {
        if (!answer.ok() || !answer.value) return answer;
        const auto id = idOf(e);
        if (!id) return answer;
        for (std::size_t i = 0; i < attributes.size() && i < answer.value->size(); ++i)
            if (attributes[i] == AXAttr::identifier) (*answer.value)[i] = AttributeValue(*id);
        return answer;
    }

    std::shared_ptr<Accessibility> real_;
    std::mutex mutex_;
    Identified identified_;
    std::function<Identified()> freshPaths_;
};

// What a harness shows: the suite's scene, and what stands with it.
struct HostScene {
    std::string scene;
    // The scenes of other apps, started first so they stand behind it.
    std::vector<std::string> behind;
    // The scenes of other apps started after it, as a panel of another app
    // that takes the keyboard while the suite's app stays in front.
    std::vector<std::string> after;
    // The desktop entries of the stage's applications folder (file name, its
    // lines after the group's header), so the workspace names the apps.
    std::vector<std::pair<std::string, std::string>> entries;
    // Whether the desktop has this host's workspace as well.
    bool workspace = false;
};

// What a host harness does beyond showing its scene.
struct HostStaging {
    // Each post returns once the fixture apps have handled it.
    bool waitsForTheApp = false;
    // The scene's elements come and go (rows disclosed, a button revealed,
    // a tool tip): an element of no known path has the paths read again.
    bool pathsChange = false;
};

// `Base` is the harness interface of the suite (ContractHarness or one that adds to it).
template <class Base = Contract::ContractHarness>
class BasicHostHarness : public Base {
public:
    // The tests of the suite this host cannot stage, each with its reason.
    using Unstaged = std::map<std::string, std::string, std::less<>>;

    // Why no harness can be had here; nothing when it can.
    [[nodiscard]] static std::optional<std::string> missingPiece() { return XStage::missingPiece(); }

    BasicHostHarness(const std::string& scene, Unstaged unstaged, HostStaging staging = {})
        : BasicHostHarness(HostScene{.scene = scene}, std::move(unstaged), staging) {}
    BasicHostHarness(const HostScene& scene, Unstaged unstaged, HostStaging staging = {})
        : unstaged_(std::move(unstaged)), staging_(staging) {
        stage_.adoptEnvironment();
        const auto applications = stage_.scratch() / "data" / "applications";
        std::filesystem::create_directories(applications);
        for (const auto& [file, lines] : scene.entries)
            std::ofstream(applications / file) << "[Desktop Entry]\nType=Application\n" << lines;
        for (const auto& other : scene.behind) behind_.emplace_back(stage_, other);
        app_.emplace(stage_, scene.scene);
        for (const auto& other : scene.after) after_.emplace_back(stage_, other);
        std::vector<Facility> lent = {Facility::accessibility,   Facility::events,  Facility::windows,
                                      Facility::keyboardLayouts, Facility::hotKeys, Facility::permissions,
                                      Facility::pasteboards};
        if (scene.workspace) lent.push_back(Facility::workspace);
        auto host = withHost(std::make_shared<Desktop>(), lent, {.display = stage_.display()});
        // The app is read once the bus knows it.
        auto& ax = host->accessibility();
        const Element application = ax.applicationElement(app_->pid());
        (void)ToviTesting::eventually([&] {
            auto windows = ax.copyAttributeValue(application, AXAttr::windows);
            return windows.ok() && !windows.value->template as<AttributeValue::Array>()->empty();
        });
        auto mixed = std::make_shared<Desktop>(*host);
        std::function<IdentifiedAccessibility::Identified()> freshPaths;
        if (staging.pathsChange) freshPaths = [this] { return identified(); };
        mixed->accessibilityFacility =
            std::make_shared<IdentifiedAccessibility>(host->accessibilityFacility, identified(), std::move(freshPaths));
        if (staging.waitsForTheApp) {
            mixed->eventsFacility =
                std::make_shared<AppHandledEvents>(host->eventsFacility, [this](std::uint64_t buttons) {
                    buttons_ = buttons;
                    waitForTheApps();
                });
            warmUp(*mixed->eventsFacility);
        }
        desktop_ = std::move(mixed);
    }

    std::shared_ptr<const Desktop> desktop() override { return desktop_; }
    pid_t32 appPid() override { return app_->pid(); }
    void personPressesKey(std::uint16_t keyCode) override {
        Testing::XTestKeyboard person(XConnection::open(stage_.display()));
        person.macKey(keyCode, true);
        person.macKey(keyCode, false);
        if (staging_.waitsForTheApp) waitForTheApps();
    }
    std::optional<std::string> cannotStage(std::string_view test) override {
        auto found = unstaged_.find(test);
        if (found == unstaged_.end()) return std::nullopt;
        return found->second;
    }

    // Trust is revoked as the person revokes it: toolkit accessibility
    // turned off in the desktop's settings.
    bool canFault() override { return true; }
    void setTrusted(bool on) override {
        stage_.setToolkitAccessibility(on);
        auto& ax = desktop_->accessibility();
        if (!ToviTesting::eventually([&] { return ax.isProcessTrusted() == on; }))
            throw std::runtime_error(std::string("the facility did not hear accessibility turned ") +
                                     (on ? "on" : "off"));
    }

    [[nodiscard]] FixtureApp& app() { return *app_; }
    [[nodiscard]] XStage& stage() { return stage_; }

private:
    std::vector<FixtureApp*> appsShown() {
        std::vector<FixtureApp*> out{&*app_};
        for (auto& other : behind_) out.push_back(&other);
        for (auto& other : after_) out.push_back(&other);
        return out;
    }
    // Once the suite's app has had the buttons posted (its scene's clicks
    // land on it) and every app has handled the input the server has.
    void waitForTheApps() {
        std::lock_guard lock(appMutex_);
        for (FixtureApp* shown : appsShown()) {
            const std::uint64_t buttons = shown == &*app_ ? buttons_.load() : 0;
            if (shown->ask("sync " + std::to_string(buttons)) != "synced")
                throw std::runtime_error("a fixture app did not sync");
        }
    }
    // The first key and pointer events from XTest's devices make the apps
    // load those devices anew (their keymap, their valuators), which Qt
    // does while later input waits: done before the suite.
    static void warmUp(Events& events) {
        Event shift = makeKeyboardEvent(nullptr, 56, true);
        shift.type = EventType::flagsChanged;
        shift.flags = EventFlags::shift;
        events.post(EventTapLocation::hid, shift);
        shift.flags = 0;
        events.post(EventTapLocation::hid, shift);
        events.post(EventTapLocation::hid, makeMouseEvent(nullptr, EventType::mouseMoved, {1, 1}, MouseButton::left));
    }
    IdentifiedAccessibility::Identified identified() {
        std::lock_guard lock(appMutex_);
        IdentifiedAccessibility::Identified out;
        for (FixtureApp* shown : appsShown()) {
            auto& app = out[shown->pid()];
            for (const auto& [id, path] : shown->paths()) app.idOfPath[path] = id;
            app.items = shown->items();
        }
        return out;
    }

    XStage stage_;
    std::list<FixtureApp> behind_;
    std::optional<FixtureApp> app_;
    std::list<FixtureApp> after_;
    std::mutex appMutex_;  // one question to an app at a time
    std::shared_ptr<const Desktop> desktop_;
    Unstaged unstaged_;
    HostStaging staging_;
    std::atomic<std::uint64_t> buttons_{0};  // presses and releases posted through the events facility
};

using HostHarness = BasicHostHarness<>;

// The skip of a whole harness: a stage that cannot stand here.
class UnstagedHarness : public Contract::ContractHarness {
public:
    explicit UnstagedHarness(std::string why) : why_(std::move(why)) {}
    std::shared_ptr<const Desktop> desktop() override { return nullptr; }
    pid_t32 appPid() override { return 0; }
    void personPressesKey(std::uint16_t) override {}
    std::optional<std::string> cannotStage(std::string_view) override { return why_; }

private:
    std::string why_;
};

// A host harness showing `scene`, or the skip of every test when no stage stands here.
inline std::unique_ptr<Contract::ContractHarness> hostHarness(const HostScene& scene, HostHarness::Unstaged unstaged,
                                                              HostStaging staging = {}) {
    if (auto missing = HostHarness::missingPiece()) return std::make_unique<UnstagedHarness>(*missing);
    return std::make_unique<HostHarness>(scene, std::move(unstaged), staging);
}
inline std::unique_ptr<Contract::ContractHarness> hostHarness(const std::string& scene, HostHarness::Unstaged unstaged,
                                                              HostStaging staging = {}) {
    return hostHarness(HostScene{.scene = scene}, std::move(unstaged), staging);
}

// Why a test of the simulation's faults on virtual time cannot be staged here.
inline constexpr const char* noFaults = "this host cannot stage the simulation's faults on virtual time";

}  // namespace ToviPlatform::Linux
