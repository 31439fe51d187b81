#pragma once
// This machine's desktop as a contract harness: an X stage of the harness's
// own (Xvfb, openbox, a session bus and its accessibility bus), the fixture
// app showing the suite's scene, and the host's facilities on that display:
// accessibility over AT-SPI, input through XTest, the window list and
// displays, keyboard layouts, hot keys and permissions. The person's keys
// come through XTest on a connection of their own, as another program's.
//
// Qt 6.4 serves no accessible ids, so the harness tells the identifiers the
// scene gives (the app names each element's object path) as a toolkit that
// serves ids would; every other answer is the back-end's own. A test the
// host cannot stage is named with its reason, and the suite skips it.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ToviPlatform/Desktop/AXNames.h"
#include "ToviPlatform/Desktop/tests/ContractHarness.h"
#include "ToviPlatform/Linux/AtspiAccessibility.h"
#include "ToviPlatform/Linux/HostDesktop.h"
#include "ToviPlatform/Linux/tests/FixtureApp.h"
#include "ToviPlatform/Linux/tests/XStage.h"
#include "ToviPlatform/Linux/tests/XTestKeyboard.h"
#include "ToviTesting/BoundedWaits.h"

namespace ToviPlatform::Linux {

// The host's accessibility with the scene's identifiers told: AXIdentifier
// of an element the app named, every other call the back-end's.
class IdentifiedAccessibility : public Accessibility {
public:
    IdentifiedAccessibility(std::shared_ptr<Accessibility> real, std::map<std::string, std::string> idOfPath)
        : real_(std::move(real)), idOfPath_(std::move(idOfPath)) {}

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
    std::optional<std::string> idOf(const Element& e) const {
        auto object = atspiObjectOf(e);
        if (!object) return std::nullopt;
        auto found = idOfPath_.find(object->path);
        if (found == idOfPath_.end()) return std::nullopt;
        return found->second;
    }
    AXResult<AttributeValue::Array> told(const Element& e, AXResult<AttributeValue::Array> answer,
                                         const std::vector<std::string>& attributes) const {
        if (!answer.ok() || !answer.value) return answer;
        const auto id = idOf(e);
        if (!id) return answer;
        for (std::size_t i = 0; i < attributes.size() && i < answer.value->size(); ++i)
            if (attributes[i] == AXAttr::identifier) (*answer.value)[i] = AttributeValue(*id);
        return answer;
    }

    std::shared_ptr<Accessibility> real_;
    std::map<std::string, std::string> idOfPath_;  // object path -> the scene's identifier
};

// `Base` is the harness interface of the suite (ContractHarness or one that adds to it).
template <class Base = Contract::ContractHarness>
class BasicHostHarness : public Base {
public:
    // The tests of the suite this host cannot stage, each with its reason.
    using Unstaged = std::map<std::string, std::string, std::less<>>;

    // Why no harness can be had here; nothing when it can.
    [[nodiscard]] static std::optional<std::string> missingPiece() { return XStage::missingPiece(); }

    BasicHostHarness(const std::string& scene, Unstaged unstaged) : unstaged_(std::move(unstaged)) {
        stage_.adoptEnvironment();
        app_.emplace(stage_, scene);
        const Facility lent[] = {Facility::accessibility,   Facility::events,  Facility::windows,
                                 Facility::keyboardLayouts, Facility::hotKeys, Facility::permissions};
        auto host = withHost(std::make_shared<Desktop>(), lent, {.display = stage_.display()});
        // The app is read once the bus knows it.
        auto& ax = host->accessibility();
        const Element application = ax.applicationElement(app_->pid());
        (void)ToviTesting::eventually([&] {
            auto windows = ax.copyAttributeValue(application, AXAttr::windows);
            return windows.ok() && !windows.value->template as<AttributeValue::Array>()->empty();
        });
        std::map<std::string, std::string> idOfPath;
        for (const auto& [id, path] : app_->paths()) idOfPath[path] = id;
        auto mixed = std::make_shared<Desktop>(*host);
        mixed->accessibilityFacility =
            std::make_shared<IdentifiedAccessibility>(host->accessibilityFacility, std::move(idOfPath));
        desktop_ = std::move(mixed);
    }

    std::shared_ptr<const Desktop> desktop() override { return desktop_; }
    pid_t32 appPid() override { return app_->pid(); }
    void personPressesKey(std::uint16_t keyCode) override {
        Testing::XTestKeyboard person(XConnection::open(stage_.display()));
        person.macKey(keyCode, true);
        person.macKey(keyCode, false);
    }
    std::optional<std::string> cannotStage(std::string_view test) override {
        auto found = unstaged_.find(test);
        if (found == unstaged_.end()) return std::nullopt;
        return found->second;
    }

    [[nodiscard]] FixtureApp& app() { return *app_; }
    [[nodiscard]] XStage& stage() { return stage_; }

private:
    XStage stage_;
    std::optional<FixtureApp> app_;
    std::shared_ptr<const Desktop> desktop_;
    Unstaged unstaged_;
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
inline std::unique_ptr<Contract::ContractHarness> hostHarness(const std::string& scene,
                                                              HostHarness::Unstaged unstaged) {
    if (auto missing = HostHarness::missingPiece()) return std::make_unique<UnstagedHarness>(*missing);
    return std::make_unique<HostHarness>(scene, std::move(unstaged));
}

// Why a test of the simulation's faults on virtual time cannot be staged here.
inline constexpr const char* noFaults = "this host cannot stage the simulation's faults on virtual time";

}  // namespace ToviPlatform::Linux
